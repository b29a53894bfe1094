#pragma once
// Whole-file reads and writes for the generators.
#include "Bytes.h"

#include <filesystem>
#include <string_view>

namespace assets {

// Writes the bytes to a temporary name beside the target, checks that all of
// them reached the disk and renames over the target, so a failed run never
// leaves a half-written asset behind. Creates missing folders. Throws
// std::runtime_error with the path on failure.
void writeFile(const std::filesystem::path& path, const Bytes& bytes);

// Reads a whole file; throws std::runtime_error when it cannot.
Bytes readFile(const std::filesystem::path& path);

// True for a relative path with '/' separators and no empty, "." or ".."
// segment, no backslash and no NUL: the only kind of name the generators write
// and the only kind a pack entry may carry.
bool isSafeRelativePath(std::string_view path);

}  // namespace assets
