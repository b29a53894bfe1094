#pragma once
// Packs: zip archives with the extension "pack" whose entries the game reads as
// files of its data folder.
#include "Bytes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace assets {

enum class PackMethod { Stored, Deflated };

struct PackEntry {
    std::string name;  // path inside the pack, '/' separators
    Bytes data;
    PackMethod method = PackMethod::Deflated;
};

// Writes the archive through a temporary name and renames it over the target.
// Entries carry a fixed time stamp, so a build repeats byte for byte. Throws
// std::invalid_argument for an entry name that is not a safe relative path or
// appears twice (ASCII case ignored, as the game looks entries up), and
// std::runtime_error when the archive cannot be written.
void writePack(const std::filesystem::path& path, const std::vector<PackEntry>& entries);

}  // namespace assets
