#pragma once
// Helpers of the tests that run the game in a real window: reading the demo
// pictures back, comparing read-back pixels, and putting the process-wide
// services back afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/image/Image.h"
#include "system/Types.h"

namespace qvtest {

platform::image::sImage readImage(const std::filesystem::path& _file);

// Opaque pixels match within a tolerance for filtering and rounding.
::testing::AssertionResult samePixel(Engine::UInt _seen, Engine::UInt _expected);

// Restores the process-wide state a window test changes: the current folder,
// XDG_DATA_HOME, the error trace and every platform service it replaced.
struct ProcessState {
    ProcessState();
    ~ProcessState();
    std::string previousXdg;
    bool hadXdg = false;
    std::filesystem::path previousFolder;
};

}  // namespace qvtest
