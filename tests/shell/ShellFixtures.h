#pragma once
// Helpers of the shell's tests that need no engine: screens that the
// switcher's creation point hands out, device-less textures, recorded
// message boxes and links, and the loader's layout.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/Loop.h"
#include "Ui/View.h"
#include "platform/links/LinkOpener.h"
#include "platform/messagebox/MessageBox.h"
#include "system/ResourceManager.h"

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

// The loader's layout used by the tests (the demo layout's shape).
extern const char* const LOADER_LAYOUT;

}  // namespace qvtest
