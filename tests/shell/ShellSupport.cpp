/*
 * Runs the shell for tests on data files written beforehand, with screens, textures and dialogs
 * replaced by simple recorded ones. Building an installation writes the files, start() makes the
 * engine from them, and each frame() moves logic, shell and loader on by one step. The screen
 * lists, the live counts and the broken paths are static, so all tests in one process share them
 * until the next install() or TestTextures resets them. The engine is taken down before the
 * replacements it used.
 */
#include "ShellSupport.h"

#include <chrono>
#include <thread>

#include "Game/Tutorial/TutorialHook.h"
#include "Ui/Scavenger.h"
#include "graphics/PyroLibrary.h"
#include "graphics/Texture.h"
#include "logic/Logic.h"
#include "shell/MainLoop.h"
#include "shell/ResourceLoader.h"
#include "shell/Screens.h"
#include "shell/WinMain.h"

using namespace Engine;

namespace qvtest {

// The four pictures named here are the same four the installation writes as empty files under
// Loader, so the two lists change together.
const char* const LOADER_LAYOUT =
    "<Loader PicOffset='0 -46'>"
    "<Background><Pic Picture='Loader/background.png' position='400 300' size='800 600' Visible='1' "
    "Enable='1'/></Background>"
    "<Progress Picture='Loader/bar.png' position='400 512' size='400 24' deep='1' Side='1' "
    "ProgressMaxValue='100' Visible='1' Enable='1'>"
    "<Lid Picture='Loader/lid.png' size='12 32' deep='2' Visible='1' Enable='1'/></Progress>"
    "<LidPic Picture='Loader/runner.png' size='64 64' deep='3' Visible='1' Enable='1'/>"
    "</Loader>";

// ---------------------------------------------------------------- screens

std::set<Int> TestScreens::ids;
bool TestScreens::comicsDue = false;
std::vector<Int> TestScreens::created;
std::map<Int, int> TestScreens::live;

// An id keeps its entry at 0 after its last screen ends, while an id never created has no entry.
cTestScreen::cTestScreen(Int _id) : cView(nullptr), id(_id) {
    ++TestScreens::live[id];
    TestScreens::created.push_back(id);
}

// install() empties the counts, so a screen that outlived it would bring its id to -1.
cTestScreen::~cTestScreen() { --TestScreens::live[id]; }

namespace {

iLoop* createTestScreen(Int _id) { return TestScreens::ids.count(_id) ? new cTestScreen(_id) : nullptr; }
Bool testComicsDue() { return TestScreens::comicsDue; }

// The set is looked up at each creation, so a path counts as broken from the moment a test adds
// it. Add it after TestTextures is built, since the constructor empties the set.
iResourcePtr makeTexture(const String& _path) {
    if (TestTextures::broken.count(_path)) throw String("Broken picture.");
    return new cTexture(_path, 64, 64, 64, 64);
}

}  // namespace

void TestScreens::install(std::set<Int> _ids) {
    ids = std::move(_ids);
    // A test that wants comics due sets the flag after install(), not before.
    comicsDue = false;
    created.clear();
    live.clear();
    sScreenFactory factory;
    factory.create = createTestScreen;
    factory.isComicsDue = testComicsDue;
    setScreenFactory(factory);
}

// The created list and the live counts stay, so a test can still check them after the engine is
// gone.
void TestScreens::uninstall() {
    setScreenFactory(sScreenFactory{});
    ids.clear();
}

// ---------------------------------------------------------------- textures

std::set<std::string> TestTextures::broken;

// The old creator is read before the body replaces it. Nested objects must end in reverse order,
// or the wrong creator is put back.
TestTextures::TestTextures() : m_previous(cResourceManager::getCreator(RESOURCE_TEXTURE)) {
    broken.clear();
    cResourceManager::setCreator(RESOURCE_TEXTURE, makeTexture);
}

TestTextures::~TestTextures() {
    cResourceManager::setCreator(RESOURCE_TEXTURE, m_previous);
    broken.clear();
}

// ---------------------------------------------------------------- dialogs

RecordedDialogs::RecordedDialogs() {
    // The plain pointer is taken before the move, which leaves box null. The platform owns the
    // recorder from then on.
    auto box = std::make_unique<platform::cRecordingMessageBox>();
    boxes = box.get();
    platform::setMessageBox(std::move(box));
    auto opener = std::make_unique<platform::cRecordingLinkOpener>();
    links = opener.get();
    platform::setLinkOpener(std::move(opener));
}

RecordedDialogs::~RecordedDialogs() {
    platform::setMessageBox(nullptr);
    // Back to a recorder, not to the real opener: no test may ever start a
    // browser.
    platform::setLinkOpener(std::make_unique<platform::cRecordingLinkOpener>());
}

// ---------------------------------------------------------------- installation

ShellInstallation::ShellInstallation(const std::string& _gameKeys, const std::string& _sections) {
    // The keys land inside the game tag as attributes and the sections follow as elements of their
    // own: keys of a='1' give <game profiles='profiles' a='1'/>.
    inst.constants("<game profiles='profiles' " + _gameKeys + "/><Time MaxFps='50' MinFps='10'/>" + _sections);
    data("sys/settings.xml", "<main><graphics width='800' height='600' fullscreen='0'/></main>");
    data("sys/strings.xml", "<Strings/>");
    data("Loader/Loader.xml", LOADER_LAYOUT);
    files("Loader", {"background.png", "bar.png", "lid.png", "runner.png"});
    // The award manager, which the switcher creates for the main menu and a
    // level, needs its goals.
    std::string awards = "<AwardsScreen><Awards>";
    for (int n = 1; n <= 22; ++n) awards += "<Award" + std::to_string(n) + " AwardData='1'/>";
    data("Awards/Awards.xml", awards + "</Awards></AwardsScreen>");
    // The tutorial, which the switcher creates for the map and a level,
    // needs its texts.
    std::string tips = "<Tutorial><Tips>";
    for (Int tip = 0; tip < TIP_COUNT; ++tip)
        tips += "<" + WString(getTipName(tip)).narrow() + " String='tip " + std::to_string(tip) + "'/>";
    data("Tutorial/Tutorial.xml", tips + "</Tips></Tutorial>");
}

// The order matters: singletons go first, the particle library is detached before its member ends,
// and queued views are freed while the engine still exists. A library set by someone else is left
// in place.
ShellInstallation::~ShellInstallation() {
    destroyGameSingletons();
    if (getPyroLibrary() == &particles) setPyroLibrary(nullptr);
    // Views still queued for deletion hold resources of this engine.
    cScavenger::freeAll();
    engine.reset();
    TestScreens::uninstall();
}

void ShellInstallation::files(const std::string& _folder, const std::vector<std::string>& _names) const {
    const std::string folder = _folder + "/";
    for (const std::string& name : _names) data(folder + name, "");
}

cEngine& ShellInstallation::start() {
    engine = inst.start();
    if (!getPyroLibrary()) setPyroLibrary(&particles);
    return *engine;
}

void ShellInstallation::frame() {
    if (iLogic* logic = iLogic::getInstance()) logic->process();
    onEngineFrame(nullptr);
    waitForWorker();
}

void waitForWorker() {
    cResourceLoader* loader = cResourceLoader::getInstance();
    // One call sleeps a single millisecond at most and does not wait for the end: with 3 of 4
    // paths loaded it sleeps once, with 4 of 4 not at all. Tests run more frames until loading is
    // done.
    if (loader && loader->hasWorker() && loader->getLoadedCount() < loader->getWantedPaths().size())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace qvtest
