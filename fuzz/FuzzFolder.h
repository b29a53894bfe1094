#pragma once
// A fuzz target's scratch folder (its installation, the files it writes per
// input): made on first use in memory when the system has /dev/shm, else
// under /tmp, and removed with everything in it when the run ends.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qvfuzz {

inline const std::filesystem::path& scratchFolder(const char* _target) {
    // Never destroyed, so the removal at exit still has it.
    static const std::filesystem::path* const folder = [_target] {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/qvfuzz-" + _target + "-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return new std::filesystem::path(pattern);
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
        return true;
    }();
    (void)removedAtExit;
    return *folder;
}

}  // namespace qvfuzz
