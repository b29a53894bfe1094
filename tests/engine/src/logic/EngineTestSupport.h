/*
 * Lets a test run the engine against a temporary folder and replaceable platform backends, then
 * puts the process back as it was. A test creates an EngineInstallation, adjusts its context or
 * data files, and calls start(); the raw backend pointers let it steer and inspect the fakes while
 * the platform layer owns them. RecordingGraphics is independent of the installation and has to be
 * supplied by the test. Backends, working folder, environment and random seed are process-wide, so
 * only one installation may live at a time, and an engine from start() should be released before
 * it.
 */
#pragma once
// Stand-ins for the engine root's tests: a renderer that records what it is
// asked to do, and a throw-away installation (executable folder with its
// data folder, common folder, log folder) with test backends for the window,
// the single-instance check, the input devices, the sound library and the
// clock.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Sound/SoundManager.h"
#include "graphics/PyroData.h"
#include "graphics/Sprite.h"
#include "input/Input.h"
#include "logic/Engine.h"
#include "logic/Logic.h"
#include "platform/clock/Clock.h"
#include "platform/input/FakeInput.h"
#include "platform/instance/SingleInstance.h"
#include "platform/paths/Paths.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/window/FakeWindow.h"
#include "support/TempDir.h"
#include "system/Context.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/Log.h"
#include "system/Random.h"
#include "system/ResourceManager.h"
#include "system/Settings.h"
#include "system/StringManager.h"
#include "system/Timer.h"

namespace qvtest {

// Records every call as a short text in its own list and, when given, in a
// shared list of events.
class RecordingGraphics : public Engine::iGraphics {
public:
    struct Sprite {
        Engine::Float x;  // top-left corner
        // The pointer as it was passed, not owned; null for sprites drawn by texture name.
        Engine::cTexture* texture;
        Engine::UInt renderType;
        Engine::Byte alphaRef;
    };

    // The shared list is not owned and has to outlive this object. Handing the same list to other
    // recorders lets a test check the order of calls across them.
    explicit RecordingGraphics(std::vector<std::string>* events = nullptr) : m_events(events) {}

    void beginRender() override { add("begin"); }
    void endRender() override { add("end"); }
    void render(const sSprite& sprite, Engine::cTexture* texture, Engine::UInt renderType,
                Engine::Byte alphaRef) override {
        // The details go here and only the word "sprite" goes into the call list, so the n-th
        // "sprite" entry belongs to the n-th element.
        sprites.push_back({sprite.m_topLeft.x, texture, renderType, alphaRef});
        add("sprite");
    }
    void render(const sUnit&, Engine::UInt renderType, Engine::Byte alphaRef) override {
        // For example, render type 1 with alpha reference 8 gives "unit 1 8".
        add("unit " + std::to_string(renderType) + " " + std::to_string(alphaRef));
    }
    // The cast cuts off the fraction: an m_x of 12.7 is recorded as "pyro 12".
    void render(Engine::sPyroData& data) override { add("pyro " + std::to_string(static_cast<int>(data.m_x))); }
    void getScreenPosition(Engine::Rect& out) override { out = screen; }
    // Doubles client pixels, as a window of half the virtual size would.
    void screenToVirtual(const Engine::Vector2& in, Engine::Vector2& out) override {
        // A client point (30, 40) becomes (60, 80).
        out.x = in.x * 2;
        out.y = in.y * 2;
    }
    Engine::Bool fitsWorkArea(Engine::Bool) override {
        // The question itself is recorded, so a test can see when it was asked; the answer is
        // whatever the test put into fits, and the argument plays no part.
        add("fits?");
        return fits;
    }
    void setFullscreenRequest(Engine::Bool request) override { add(request ? "request 1" : "request 0"); }

    // The rest of the renderer's interface, unused by the engine root.
    platform::iParticleLibrary* getPyroLibrary() override { return nullptr; }
    Engine::sTextureLockedDat lockTexture(Engine::cTexturePtr) override { return {}; }
    void unlockTexture(Engine::cTexturePtr) override {}
    Engine::Int getHeight() override { return 600; }
    Engine::Int getWidth() override { return 800; }
    Engine::Bool getFullscreenRequest() override { return false; }
    Engine::UInt getSpriteReserve() override { return 1024; }
    void resizeBuffers(Engine::UInt) override {}
    void screenshot(const Engine::WString&, const Engine::Rect&) override {}
    void render(const sSprite& sprite, const Engine::String&, Engine::UInt renderType, Engine::Byte alphaRef) override {
        // Drops the texture name and takes the same path as the other overload, so such a sprite
        // appears in both lists with a null texture.
        render(sprite, static_cast<Engine::cTexture*>(nullptr), renderType, alphaRef);
    }
    void textOut(const Engine::WString&) override {}
    void showTriangles(Engine::Bool) override {}
    void getMask(const Engine::String&, Engine::cMask&) override {}
    void getColorMask(const Engine::String&, std::vector<Engine::DXColor>&, Engine::UInt&, Engine::UInt&) override {}
    // Copies the point unchanged, so it does not undo the doubling of screenToVirtual.
    void virtualToScreen(const Engine::Vector2& in, Engine::Vector2& out) override { out = in; }
    Engine::Bool isBorderShown() override { return false; }
    void showBorder(Engine::Bool) override {}
    const Engine::Matrix* getScreenMatrix() override { return &m_identity; }
    const Engine::Matrix* getProjectionMatrix() override { return &m_identity; }
    const Engine::Matrix* getViewMatrix() override { return &m_identity; }
    void createTexture(Engine::UInt, Engine::UInt, Engine::UInt, platform::gfx::iTexture*& texture) override {
        // Sets the caller's pointer even though nothing is created, so it never stays
        // uninitialised.
        texture = nullptr;
    }
    void addTextureMemory(Engine::UInt) override {}
    void removeTextureMemory(Engine::UInt) override {}
    Engine::UInt getTextureMemory() override { return 0; }

    std::vector<std::string> calls;
    std::vector<Sprite> sprites;
    // Read as left, top, right, bottom, this is 400 by 300, half of the 800 by 600 reported above,
    // which fits the factor 2 in screenToVirtual.
    Engine::Rect screen{100, 50, 500, 350};
    bool fits = true;

private:
    void add(const std::string& call) {
        calls.push_back(call);
        if (m_events) m_events->push_back(call);
    }

    std::vector<std::string>* m_events;
    Engine::Matrix m_identity;
};

// Deletes whatever engine services exist, in the engine's order (for tests
// whose engine failed half-way through its construction).
inline void deleteEngineServices() {
    // Deleting a null pointer does nothing, so services that were never created need no check.
    // Keep the order when adding a service: the logic goes first and the file manager last.
    delete Engine::iLogic::getInstance();
    delete Engine::iStringManager::getInstance();
    delete Engine::iSoundManager::getInstance();
    delete Engine::iTimer::getInstance();
    delete Engine::cInput::getInstance();
    delete Engine::iGraphics::getInstance();
    delete Engine::iSettings::getInstance();
    delete Engine::iConstants::getInstance();
    delete Engine::iResourceManager::getInstance();
    delete Engine::iFileManager::getInstance();
}

// The installation and the test backends, installed for the object's life.
class EngineInstallation {
public:
    // Shared by constants() and commonPath(), so the folder named in the XML and the one the tests
    // look into stay the same.
    static constexpr const char* kAppDirectory = "Engine Farm";

    explicit EngineInstallation(std::string executableName = "Game.exe") {
        // Copied before the setenv below, which may invalidate the returned pointer. The flag
        // tells an unset variable from an empty one, so the destructor can restore either state.
        if (const char* xdg = std::getenv("XDG_DATA_HOME")) {
            m_hadXdg = true;
            m_previousXdg = xdg;
        }
        std::filesystem::create_directories(m_root.path() / "bin" / "Data");
        std::filesystem::create_directories(m_root.path() / "share");
        ::setenv("XDG_DATA_HOME", (m_root.path() / "share").c_str(), 1);
        platform::setPaths(std::make_unique<platform::cFixedPaths>(
            (m_root.path() / "bin").string() + "/", (m_root.path() / "share").string() + "/", executableName));
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_root.path());  // logs land here
        // Closes logs that earlier tests left open in the former folder, so that new ones are
        // opened relative to this one.
        Engine::iLogManager::getInstance()->closeAll();

        auto fakeWindow = std::make_unique<platform::cFakeWindow>();
        // The raw pointer is taken before the move gives ownership to the platform layer; it is
        // valid until the destructor clears that backend. The other fakes below follow the same
        // pattern.
        window = fakeWindow.get();
        platform::setWindow(std::move(fakeWindow));
        auto fakeInstance = std::make_unique<platform::cFakeSingleInstance>();
        instance = fakeInstance.get();
        platform::setSingleInstance(std::move(fakeInstance));
        auto fakeInput = std::make_unique<platform::cFakeInputSystem>();
        input = fakeInput.get();
        platform::setInputSystem(std::move(fakeInput));
        auto library = std::make_unique<platform::cNullSoundLibrary>();
        sound = library.get();
        platform::setSoundLibrary(std::move(library));
        auto manual = std::make_unique<platform::cManualClock>(10000);
        clock = manual.get();
        platform::setClock(std::move(manual));

        // A fresh installation is a fresh run: the random sequence starts
        // where a new process starts it, whichever tests ran before.
        Engine::randomSeed(Engine::kRandomStartSeed);
        context.m_dataFolder = "Data";
        // A minimal pair of data files to start from. A test may write either again, as long as it
        // does so before start().
        constants("");
        data("sys/settings.xml", "<main></main>");
    }

    ~EngineInstallation() {
        // The services go first, while the backends they were built on still exist.
        deleteEngineServices();
        // Factory and hook are global too; left in place, they would carry this test's functions
        // into the next one.
        Engine::setGraphicsFactory(nullptr);
        Engine::setEngineStepHook(nullptr);
        platform::setClock(nullptr);
        platform::setSoundLibrary(nullptr);
        platform::setInputSystem(nullptr);
        platform::setSingleInstance(nullptr);
        platform::setWindow(nullptr);
        platform::setPaths(nullptr);
        Engine::iLogManager::getInstance()->closeAll();
        // Leaves the temporary folder before m_root is destroyed, which happens after this body.
        std::filesystem::current_path(m_previousFolder);
        if (m_hadXdg)
            ::setenv("XDG_DATA_HOME", m_previousXdg.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        Engine::clearErrorTrace();
    }

    // A copy would undo the same process-wide state a second time.
    EngineInstallation(const EngineInstallation&) = delete;
    EngineInstallation& operator=(const EngineInstallation&) = delete;

    // "sys/constants.xml": the game section with the common folder's name
    // and a title, then the given sections.
    void constants(const std::string& sections) {
        // The sections are placed inside main, after the game element. Each call writes the whole
        // file anew, so sections from an earlier call are lost.
        data("sys/constants.xml", std::string("<main><game app_directory='") + kAppDirectory +
                                      "' window_title='Test Farm'/>" + sections + "</main>");
    }
    void data(const std::string& relative, const std::string& bytes) const {
        m_root.write("bin/Data/" + relative, bytes);
    }
    std::filesystem::path commonPath() const { return m_root.path() / "share" / kAppDirectory; }
    std::filesystem::path root() const { return m_root.path(); }
    // The "error" log's text so far.
    std::string errorLog() const {
        // Closing the logs brings buffered text to disk before the read. When nothing was logged
        // there is no file, and the answer is an empty string.
        Engine::iLogManager::getInstance()->closeAll();
        return std::filesystem::exists(m_root.path() / "error.log") ? m_root.read("error.log") : std::string();
    }

    // The caller owns the engine. Changes to context belong before this call, since the engine is
    // created from it here.
    std::unique_ptr<Engine::cEngine> start() { return std::unique_ptr<Engine::cEngine>(Engine::createEngine(context)); }

    Engine::sContext context;
    platform::cFakeWindow* window = nullptr;
    platform::cFakeSingleInstance* instance = nullptr;
    platform::cFakeInputSystem* input = nullptr;
    platform::cNullSoundLibrary* sound = nullptr;
    platform::cManualClock* clock = nullptr;

private:
    TempDir m_root;
    std::filesystem::path m_previousFolder;
    std::string m_previousXdg;
    bool m_hadXdg = false;
};

}  // namespace qvtest
