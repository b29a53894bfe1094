// What the main menu holds once it stands, over the assembled data: the
// images its first screen shows, not those of the panels opened from it (the
// award gallery, options, players, credits), nor the progress screen's
// background; a panel reads its images when it first opens and draws them
// from then on. A level holds the progress screen's full-screen background
// through its load only; the map holds it for the next level's.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "Common/Loop.h"
#include "Game/level/Game.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MenuPanels.h"
#include "graphics/Texture.h"
#include "platform/thread/ThreadStart.h"
#include "shell/MainLoop.h"
#include "shell/ResourceLoader.h"
#include "support/GameDriver.h"
#include "system/ResourceManager.h"
#include "system/TextConvert.h"

using namespace Engine;

namespace {

std::set<String> cachedNames() {
    std::set<String> names;
    cResourceManager::getInstance()->getResourceNames(names);
    return names;
}

String lower(String _path) {
    lowerAscii(_path);
    return _path;
}

// A cached image that the renderer can draw: in a page or on its own.
bool drawable(const String& _path) {
    iResourcePtr resource = cResourceManager::getInstance()->getTexture(_path);
    const auto* texture = dynamic_cast<const cTexture*>(resource);
    const bool ok = texture && (texture->isPacked() || texture->hasOwnDeviceTexture());
    if (resource) resource->release();
    return ok;
}

TEST(MenuLoad, PanelImagesWaitForTheirPanelAndDrawOnceItOpens) {
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.until(
        [] {
            cMainMenu* menu = cMainMenu::getInstance();
            return menu && menu->isIdle() && cMainLoop::getInstance()->getState() == cMainLoop::STATE_RUN;
        },
        30, "the main menu"));
    game.step(3);

    const std::set<String> atMenu = cachedNames();
    EXPECT_TRUE(atMenu.count("mainmenu/background.png"));
    EXPECT_TRUE(atMenu.count("mainmenu/menu_panel.png"));
    EXPECT_FALSE(atMenu.count("loader/background.png")) << "the progress screen's background outlived it";
    for (const String& name : atMenu) {
        if (cResourceManager::getExtensionType(name) == RESOURCE_TEXTURE) {
            EXPECT_NE(name.rfind("awards/", 0), 0u) << name << " held before the gallery opens";
        }
    }
    for (const String& image : laterPanelImages()) EXPECT_FALSE(atMenu.count(lower(image))) << image;

    // Each panel opened reads its images; they are drawable from its first
    // frames on.
    cMainMenu& menu = *cMainMenu::getInstance();
    for (const Int mode : {1, 0, 4, 0, 2, 0}) {
        menu.switchMode(mode);
        game.step(5);
    }
    const std::set<String> opened = cachedNames();
    for (const String& image : laterPanelImages()) {
        EXPECT_TRUE(opened.count(lower(image))) << image << " is shown by no panel opened from the menu";
        EXPECT_TRUE(drawable(image)) << image;
    }
    game.stop();
}

// The progress screen's images held while a screen runs, in lower case.
std::set<String> progressImages() {
    std::set<String> held;
    for (const String& name : cachedNames())
        if (name.rfind("loader/", 0) == 0 && cResourceManager::getExtensionType(name) == RESOURCE_TEXTURE)
            held.insert(name);
    return held;
}

TEST(MenuLoad, ALevelGivesTheProgressBackgroundBackOnceItsLoadEnds) {
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    ASSERT_TRUE(game.openMap(false));
    // The map holds them, so that a level's bar shows at once...
    EXPECT_TRUE(progressImages().count("loader/background.png"));
    cGame* level = game.pickOnMap(0);
    ASSERT_NE(level, nullptr);
    game.step(3);
    // ... and the level gives its full-screen background back with its bar:
    // it is not on the device while the level runs. The small images stay
    // in their page cells.
    EXPECT_FALSE(progressImages().count("loader/background.png")) << "held while the level runs";
    EXPECT_TRUE(progressImages().count("loader/bar.png"));
    // The map the level returns to reads them again for the next level.
    ASSERT_TRUE(game.switchTo(LOOP_MAP));
    EXPECT_TRUE(progressImages().count("loader/background.png"));
    EXPECT_TRUE(drawable("Loader/background.png"));
    game.stop();
}

}  // namespace

namespace {

// Every thread the game asks for is refused while it lives, as under a task
// limit reached for a moment.
struct sNoThreads {
    sNoThreads() { platform::failThreadStarts(1000000, EAGAIN); }
    ~sNoThreads() { platform::failThreadStarts(0); }
    sNoThreads(const sNoThreads&) = delete;
    sNoThreads& operator=(const sNoThreads&) = delete;
};

}  // namespace

// A thread refused for a moment (a task limit reached) where a screen loads:
// Play and the leave of a level still reach their screens, whose files then
// load on the main thread.
TEST(MenuLoad, AThreadRefusedForAMomentAtPlayOrAtTheLeaveOfALevelLetsTheGameGoOn) {
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    {
        const sNoThreads refused;
        ASSERT_TRUE(game.openMap(false)) << "Play";
        EXPECT_FALSE(cResourceLoader::getInstance()->hasWorker());
    }
    cGame* level = game.pickOnMap(0);
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(game.confirmStartPanel());
    ASSERT_TRUE(game.runFor(1));
    {
        const sNoThreads refused;
        ASSERT_TRUE(game.leaveLevel());
    }
    ASSERT_TRUE(game.until(
        [] {
            cMainMenu* menu = cMainMenu::getInstance();
            return menu && menu->isIdle() && menu->getMainScreen().isVisible();
        },
        30, "the main screen after the level"));
    game.stop();
}
