#pragma once
// Writes small zip archives (packs) for tests.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

struct ZipEntry {
    std::string name;  // "/" between folders; a name ending in "/" is a folder entry
    std::string data;
    bool deflate = true;
    // data is already a raw deflate stream, written as it is, and the entry
    // declares this uncompressed size and checksum (true or not).
    bool raw = false;
    std::uint64_t rawSize = 0;
    unsigned long rawCrc = 0;
};

// A raw deflate stream of `bytes` zero bytes made without holding them (the
// same compressed piece repeated), and their checksum: an entry that
// inflates to far more than the archive's size.
struct ZeroStream {
    std::string deflated;
    unsigned long crc = 0;
};
ZeroStream deflatedZeros(std::uint64_t bytes);

// Writes the archive and returns its bytes as written.
std::string writeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries);

// Offsets into an archive's bytes, for tests that damage it on purpose.
struct ZipLayout {
    size_t centralDirectory = 0;  // offset of the first central header
    size_t endRecord = 0;         // offset of the end-of-central-directory record
};
ZipLayout zipLayout(const std::string& bytes);

}  // namespace qvtest
