// Play and Story on the demo data through the shared driver: the main menu
// re-reads the catalogue of the mode, the map opens and its main-menu button
// brings the main menu back; nothing crashes, and the exit writes the best
// times. In each mode the first level's screen is then built on the demo
// data and played through its start: the HUD, Escape into the game menu and
// back, and the exit's fade-out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Game/hud/AimButton.h"
#include "Game/hud/CarMinimap.h"
#include "Game/panels/GameAimPanel.h"
#include "Game/level/Game.h"
#include "Game/scenery/GameBack.h"
#include "Game/panels/GameMenu.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "Game/hud/StatusPanel.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Common/GameMode.h"
#include "Ui/Text.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "platform/input/DikCodes.h"
#include "progression/Map.h"
#include "Common/Loop.h"
#include "shell/MainLoop.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

constexpr Float kLong = 60;  // seconds of game time for any screen to settle

std::string readText(const fs::path& _path) {
    std::ifstream in(_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool mainScreenShown() {
    cMainMenu* menu = cMainMenu::getInstance();
    cMainLoop* loop = cMainLoop::getInstance();
    return menu && menu->isIdle() && menu->getMainScreen().isVisible() && loop &&
           loop->getCurrentLoop() == LOOP_MAIN_MENU;
}


// The mode's first level on the demo data, entered through the switcher: it
// fades in, drops its start panel, runs its clock after OK, opens the game
// menu on Escape and goes back to the main menu.
void playFirstLevel(qvtest::GameDriver& _game) {
    cGame* screen = _game.enterLevel(0);
    ASSERT_NE(screen, nullptr);
    EXPECT_GT(screen->getFade()->getCurrent(), cGame::START_PANEL_ALPHA);
    ASSERT_NE(screen->getBack(), nullptr);
    ASSERT_NE(cCarMinimap::getInstance(), nullptr);
    EXPECT_TRUE(_game.until([&] { return !screen->isStartPanelPending(); }, kLong, "the start panel"));
    EXPECT_LE(screen->getFade()->getCurrent(), cGame::START_PANEL_ALPHA);
    EXPECT_TRUE(_game.until([&] { return screen->isIdle(); }, kLong, "the idle screen"));
    EXPECT_FLOAT_EQ(screen->getLevel()->getLevelTime(), 0);

    // Escape stands until the level runs.
    cGameMenu* menu = cGameMenu::getInstance();
    _game.key(platform::dik::Escape);
    EXPECT_FALSE(menu->isVisible());

    EXPECT_TRUE(_game.until([] { return cLevelStartPanel::getInstance()->isAllLinesShown(); }, kLong, "the goals"));
    _game.click(*cLevelStartPanel::getInstance()->getOkButton());
    _game.step(20);
    EXPECT_GT(screen->getLevel()->getLevelTime(), 0);
    cStatusPanel* hud = cStatusPanel::getInstance();
    // The level's start money, as its catalogue gives it.
    const ULong start = cLevels::getInstance()->records[0].StartMoney;
    EXPECT_EQ(hud->getMoney(), start);
    EXPECT_EQ(hud->getMoneyText()->getText().narrow(), std::to_string(start));
    EXPECT_TRUE(hud->isEnabled());

    _game.key(platform::dik::Escape);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(screen->getLevel()->isEnabled());
    EXPECT_FALSE(hud->isEnabled());
    const Float stood = screen->getLevel()->getLevelTime();
    EXPECT_TRUE(_game.until([&] { return menu->isIdle(); }, kLong, "the game menu"));
    EXPECT_FLOAT_EQ(screen->getLevel()->getLevelTime(), stood);
    _game.click(*menu->getResumeButton());
    EXPECT_TRUE(screen->getLevel()->isEnabled());
    EXPECT_TRUE(hud->isEnabled());
    EXPECT_TRUE(_game.until([&] { return !menu->isVisible(); }, kLong, "the game menu to close"));

    // The HUD shows the time; a harvested good moves its goal's numbers.
    EXPECT_EQ(hud->getTimeText()->getText().size(), 5u);
    cAimButton* goals = hud->getAimButton();
    bool harvested = false;
    for (Int i = 0; i < cAimButton::BLOCKS && !harvested; ++i) {
        const sAimBlock& block = goals->getBlock(i);
        if (block.kind < GOAL_FIRST_PRODUCT || block.kind > GOAL_LAST_PRODUCT) continue;
        EXPECT_TRUE(block.Icon->isVisible());
        screen->getLevel()->goalCounter(static_cast<eProduct>(block.kind - GOAL_FIRST_PRODUCT)) += 1;
        hud->checkAim();
        EXPECT_EQ(block.PresentText->getText(), u"1");
        harvested = true;
    }
    EXPECT_TRUE(harvested) << "the first level has a goods goal";
    // The goals button stops the level and the HUD and opens the goals panel
    // (once the buildings have landed: one still falling may pass over it).
    EXPECT_TRUE(_game.until([&] { return !screen->getLevel()->isFallingObjects(); }, kLong, "the buildings landing"));
    cGameAimPanel* aims = cGameAimPanel::getInstance();
    _game.click(*goals);
    EXPECT_TRUE(aims->isShowing());
    EXPECT_FALSE(screen->getLevel()->isEnabled());
    EXPECT_FALSE(hud->isEnabled());
    _game.key(platform::dik::Escape);
    EXPECT_FALSE(menu->isVisible()) << "Escape stands while the HUD is disabled";
    EXPECT_TRUE(_game.until([&] { return aims->isIdle(); }, kLong, "the goals panel"));
    _game.click(*aims->getOkButton());
    EXPECT_TRUE(_game.until([&] { return !aims->isVisible(); }, kLong, "the goals panel to close"));
    EXPECT_TRUE(hud->isEnabled());

    screen->exitLevel(1);
    EXPECT_FALSE(screen->isIdle());
    EXPECT_TRUE(_game.until(mainScreenShown, kLong, "the main screen after the level"));
}

TEST(PlayStoryDemo, PlayAndStoryComeBackToTheMainMenuAndTheExitWritesTheBestTimes) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    fs::path root;
    {
        qvtest::GameDriver game;
        root = game.commonRoot();
        game.start();
        ASSERT_TRUE(game.until(
            [] {
                cFirstUser* panel = cFirstUser::getInstance();
                cMainMenu* menu = cMainMenu::getInstance();
                return menu && menu->isIdle() && panel && panel->isIdle() && panel->isVisible();
            },
            kLong, "the first-user panel"));
        game.type(u"Anne");
        game.key(platform::dik::Return);
        ASSERT_TRUE(game.until(mainScreenShown, kLong, "the main screen"));
        game.step(30);

        // Play: the normal catalogue, the map, its main-menu button.
        game.click(cMainMenu::getInstance()->getMainScreen().getPlayButton());
        ASSERT_TRUE(game.until([] { return !cLevels::getInstance()->records.empty(); }, kLong, "the catalogue"));
        ASSERT_TRUE(game.until(qvtest::GameDriver::mapReady, kLong, "the map"));
        game.click(*cMap::getInstance()->getMainMenuButton());
        ASSERT_TRUE(game.until(mainScreenShown, kLong, "the main screen after the map"));
        EXPECT_FALSE(isStoryMode);
        ASSERT_EQ(cLevels::getInstance()->records.size(), 9u);
        EXPECT_EQ(cLevels::getInstance()->records[0].Name, u"Meadow");
        EXPECT_EQ(cLevels::getInstance()->records[0].Prize, 550u);
        EXPECT_EQ(cLevels::getInstance()->firstMarketLevel, 1u);
        game.step(30);
        playFirstLevel(game);
        game.step(5);

        // Story: the comics when due (Escape pages through them), then the
        // map, and from there the main menu again.
        game.click(cMainMenu::getInstance()->getMainScreen().getStoryButton());
        ASSERT_TRUE(game.until([] { return isStoryMode && !cLevels::getInstance()->records[2].Accessibility.empty(); },
                               kLong, "the story catalogue"));
        for (int frames = 1; !qvtest::GameDriver::mapReady() && frames < 50 * 60; ++frames) {
            ASSERT_TRUE(game.step());
            if (game.loopId() == LOOP_COMICS && frames % 20 == 0) game.key(platform::dik::Escape);
        }
        ASSERT_TRUE(qvtest::GameDriver::mapReady());
        game.click(*cMap::getInstance()->getMainMenuButton());
        ASSERT_TRUE(game.until(mainScreenShown, kLong, "the main screen after the story map"));
        EXPECT_TRUE(isStoryMode);
        ASSERT_EQ(cLevels::getInstance()->records.size(), 9u);
        EXPECT_FALSE(cLevels::getInstance()->records[2].Accessibility.empty());
        playFirstLevel(game);
        game.stop();
        isStoryMode = false;
        const std::string log = readText(root.parent_path() / "error.log");
        EXPECT_EQ(log.find("Screen map does not exist yet"), std::string::npos) << log;
        EXPECT_EQ(log.find("cLevels"), std::string::npos) << log;
        EXPECT_TRUE(game.messageBoxes().boxes().empty());
        // The first start wrote the designers' times under the name " ".
        const fs::path times = root / "Quorvin Farm" / "besttimes.xml";
        ASSERT_TRUE(fs::exists(times));
        const std::string bytes = readText(times);
        std::string ascii;
        for (size_t i = 2; i < bytes.size(); i += 2) ascii += bytes[i];
        EXPECT_NE(ascii.find("<Normal><level time=\"300\" name=\" \" /><level time=\"360\" name=\" \" />"),
                  std::string::npos)
            << ascii;
    }
}

}  // namespace
