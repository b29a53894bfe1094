#include "support/WindowTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "logic/Engine.h"
#include "platform/graphics/Device.h"
#include "platform/input/InputDevices.h"
#include "platform/instance/SingleInstance.h"
#include "platform/paths/Paths.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/window/Window.h"
#include "system/ErrorTrace.h"

namespace qvtest {

namespace fs = std::filesystem;

platform::image::sImage readImage(const fs::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    platform::image::sImage image;
    std::string error;
    EXPECT_TRUE(platform::image::decodeImage(data.data(), data.size(), image, error)) << _file << ": " << error;
    return image;
}

namespace {
int channel(Engine::UInt _argb, int _shift) { return static_cast<int>((_argb >> _shift) & 0xFF); }
}  // namespace

::testing::AssertionResult samePixel(Engine::UInt _seen, Engine::UInt _expected) {
    for (int shift : {0, 8, 16})
        if (std::abs(channel(_seen, shift) - channel(_expected, shift)) > 12)
            return ::testing::AssertionFailure() << std::hex << "seen " << _seen << " expected " << _expected;
    return ::testing::AssertionSuccess();
}

ProcessState::ProcessState() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME")) previousXdg = xdg, hadXdg = true;
    previousFolder = fs::current_path();
}

ProcessState::~ProcessState() {
    fs::current_path(previousFolder);
    if (hadXdg)
        setenv("XDG_DATA_HOME", previousXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    Engine::setGraphicsFactory(nullptr);
    platform::gfx::setGraphicsSystem(nullptr);
    platform::setWindow(nullptr);
    platform::setInputSystem(nullptr);
    platform::setSingleInstance(nullptr);
    platform::setSoundLibrary(nullptr);
    platform::setPaths(nullptr);
    Engine::clearErrorTrace();
}

}  // namespace qvtest
