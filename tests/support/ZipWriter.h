#pragma once
// Writes small zip archives (packs) for tests.
#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

struct ZipEntry {
    std::string name;  // "/" between folders; a name ending in "/" is a folder entry
    std::string data;
    bool deflate = true;
};

// Writes the archive and returns its bytes as written.
std::string writeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries);

// Offsets into an archive's bytes, for tests that damage it on purpose.
struct ZipLayout {
    size_t centralDirectory = 0;  // offset of the first central header
    size_t endRecord = 0;         // offset of the end-of-central-directory record
};
ZipLayout zipLayout(const std::string& bytes);

}  // namespace qvtest
