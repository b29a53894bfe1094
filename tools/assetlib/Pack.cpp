/*
 * Writes a list of named byte blocks as one zip archive. All names are checked before the disk is
 * touched, so a rejected list leaves an existing pack alone. The entries then go one after another
 * into a sibling ".tmp" file, which takes the target's place only once the archive has closed
 * without error.
 */
#include "Pack.h"

#include "Files.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <zip.h>
#include <zlib.h>

namespace assets {

void writePack(const std::filesystem::path& path, const std::vector<PackEntry>& entries) {
    std::set<std::string> seen;
    for (const PackEntry& e : entries) {
        if (!isSafeRelativePath(e.name)) throw std::invalid_argument("unsafe pack entry name: " + e.name);
        std::string lower = e.name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The set holds lowercased names, so "A.png" and "a.png" collide; the archive keeps the
        // original spelling.
        if (!seen.insert(lower).second) throw std::invalid_argument("pack entry named twice: " + e.name);
    }

    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::filesystem::path temp = path;
    temp += ".tmp";
    zipFile zip = zipOpen64(temp.c_str(), APPEND_STATUS_CREATE);
    if (!zip) throw std::runtime_error("cannot create " + temp.string());
    bool ok = true;
    for (const PackEntry& e : entries) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2000;  // a fixed stamp: 2000-01-01 00:00:00
        info.tmz_date.tm_mday = 1;
        int method = e.method == PackMethod::Stored ? 0 : Z_DEFLATED;
        int level = e.method == PackMethod::Stored ? 0 : Z_BEST_COMPRESSION;
        // The chain stops at the first failing step; empty data skips the write but still yields
        // an entry.
        ok = zipOpenNewFileInZip(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level) ==
                 ZIP_OK &&
             (e.data.empty() ||
              zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())) == ZIP_OK) &&
             zipCloseFileInZip(zip) == ZIP_OK;
        if (!ok) break;
    }
    // zipClose stands first so that it runs, and releases the handle, even after a failed entry.
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::filesystem::remove(temp);
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace assets
