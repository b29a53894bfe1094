#pragma once
// Helpers of the shell's tests: the engine on test backends with the data
// files the shell reads, device-less textures, recorded message boxes and
// links, and screens that the switcher's creation point hands out.
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Ui/View.h"
#include "engine/src/logic/EngineTestSupport.h"
#include "graphics/ResourceManager.h"
#include "platform/links/LinkOpener.h"
#include "platform/messagebox/MessageBox.h"
#include "shell/Loop.h"

namespace qvtest {

// A screen: a root view with the loop contract. Counts the live screens per
// loop id.
class cTestScreen : public Engine::cView, public iLoop {
public:
    explicit cTestScreen(Engine::Int _id);
    ~cTestScreen() override;

    Engine::Bool isIdle() override { return idle; }

    Engine::Int id;
    Engine::Bool idle = true;
};

// The switcher's creation point while installed: screens for the ids
// given, null for the others; comicsDue answers isComicsDue.
struct TestScreens {
    static void install(std::set<Engine::Int> _ids);
    static void uninstall();
    static std::set<Engine::Int> ids;
    static bool comicsDue;
    static std::vector<Engine::Int> created;
    static std::map<Engine::Int, int> live;
};

// Textures made without a device; a path listed in `broken` fails with
// "Broken picture.".
class TestTextures {
public:
    TestTextures();
    ~TestTextures();
    static std::set<std::string> broken;

private:
    Engine::cResourceManager::CREATOR m_previous;
};

// Message boxes and links recorded for the object's life.
class RecordedDialogs {
public:
    RecordedDialogs();
    ~RecordedDialogs();
    platform::cRecordingMessageBox* boxes = nullptr;
    platform::cRecordingLinkOpener* links = nullptr;
};

// The engine's installation with the files the shell needs: constants (a
// game section, Time with 50 frames per second, the given sections),
// settings, strings and the loader's layout with its pictures.
class ShellInstallation {
public:
    explicit ShellInstallation(const std::string& _gameKeys = "", const std::string& _sections = "");
    ~ShellInstallation();

    void data(const std::string& _relative, const std::string& _bytes) const { inst.data(_relative, _bytes); }
    // Empty files under a folder of the data folder.
    void files(const std::string& _folder, const std::vector<std::string>& _names) const;
    // Builds the engine (no renderer).
    Engine::cEngine& start();
    // One engine frame and the switcher's step.
    void frame();
    void frames(int _count) {
        for (int i = 0; i < _count; ++i) frame();
    }

    EngineInstallation inst;
    TestTextures textures;
    RecordedDialogs dialogs;
    std::unique_ptr<Engine::cEngine> engine;
};

// Gives the loader's worker some real time while it still loads: the test
// clock makes frames take no time at all.
void waitForWorker();

// The loader's layout used by the tests (the demo layout's shape).
extern const char* const LOADER_LAYOUT;

}  // namespace qvtest
