#pragma once
// A fuzz target's scratch folder (its installation, the files it writes per
// input): made on first use in memory when the system has /dev/shm, else
// under /tmp, and removed with everything in it when the run ends.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <memory>
#include <system_error>

#include "platform/paths/Paths.h"
#include "system/ErrorLog.h"
#include "system/String.h"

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

// The program's installation in the scratch folder: its data folder with
// "sys" ("Data/sys") and the per-user folder ("user"), the paths pointing at
// them, and the error log quiet (a fuzz run refuses most of its inputs).
inline const std::filesystem::path& installInScratchFolder(const char* _target) {
    const std::filesystem::path& root = scratchFolder(_target);
    std::filesystem::create_directories(root / "Data/sys");
    std::filesystem::create_directories(root / "user");
    platform::setPaths(std::make_unique<platform::cFixedPaths>(root.string() + "/", (root / "user").string() + "/"));
    Engine::setErrorLogHook([](const Engine::String&) {});
    return root;
}

}  // namespace qvfuzz
