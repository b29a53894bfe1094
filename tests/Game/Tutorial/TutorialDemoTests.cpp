// The tutorial on the demo data, played as a new player would: the map's
// level-line tip points at the first level's open line in both games, stays
// (no auto-hide) and holds back the lines' goal tips while it is up; in the
// first level the
// upgrade button's tip stops the field until OK and never comes back, in the
// same level played again nor in the story game. The first boar that lands
// stops the field until OK, a good lying on the field gets its flying tip,
// and neither tip comes back in the next level nor in the story game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/level/Game.h"
#include "Game/hud/AimButton.h"
#include "Game/panels/GameAimPanel.h"
#include "Game/panels/GameMenu.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "Game/animals/Pet.h"
#include "Game/goods/Product.h"
#include "Game/hud/StatusPanel.h"
#include "Common/YesNoPanel.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Common/GameMode.h"
#include "Ui/TextButton.h"
#include "platform/input/DikCodes.h"
#include "progression/LevelInfo.h"
#include "progression/Map.h"
#include "shell/MainLoop.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

constexpr Float kLong = 60;

bool mapReady() {
    cMap* map = cMap::getInstance();
    return map && map->isIdle() && map->isEnabled();
}

eTip activeTipId() {
    cTutorial* tutorial = cTutorial::getInstance();
    return tutorial && tutorial->getActiveTip() ? tutorial->getActiveTipId() : TIP_NONE;
}

cGame* gameScreen() {
    cMainLoop* loop = cMainLoop::getInstance();
    return loop ? dynamic_cast<cGame*>(loop->getLoop()) : nullptr;
}

// From the map: the first level, its start panel confirmed.
::testing::AssertionResult startFirstLevel(qvtest::GameDriver& _game) {
    cMap& map = *cMap::getInstance();
    cLevelInfo* first = qvtest::GameDriver::mapLineOf(0);
    if (!first) return ::testing::AssertionFailure() << "no line of the map shows the first level";
    _game.click(*first);
    if (!map.getQuestion()) return ::testing::AssertionFailure() << "no begin question";
    auto asked = _game.until([&] { return map.getQuestion() && map.getQuestion()->isIdle(); }, kLong, "the question");
    if (!asked) return asked;
    _game.click(*map.getQuestion()->getYesButton());
    auto panel = _game.until(
        [] {
            cLevelStartPanel* start = cLevelStartPanel::getInstance();
            return start && start->isVisible() && gameScreen() && gameScreen()->isIdle();
        },
        kLong * 4, "the level's start panel");
    if (!panel) return panel;
    auto confirmed = _game.confirmStartPanel();
    if (!confirmed) return confirmed;
    return _game.until([] { return gameScreen()->getLevel()->isStarted(); }, kLong, "the level to start");
}

TEST(TutorialDemo, ANewPlayerMeetsTheMapTipAndABlockingTipOnce) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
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
    ASSERT_TRUE(game.until([] { return cMainMenu::getInstance()->getMainScreen().isVisible(); }, kLong, "the menu"));
    game.step(10);
    game.click(cMainMenu::getInstance()->getMainScreen().getPlayButton());
    ASSERT_TRUE(game.until(mapReady, kLong * 4, "the map"));

    // The map's level-line tip hangs on the map, with no auto-hide.
    ASSERT_TRUE(game.until([] { return activeTipId() == Tip_MapLevel; }, 5, "the map's tip"));
    iTip* mapTip = cTutorial::getInstance()->getActiveTip();
    EXPECT_EQ(mapTip->getParent(), cMap::getInstance());
    EXPECT_EQ(mapTip->getAutoHideTimer(), 0.0f);
    EXPECT_EQ(mapTip->getTimeLeft(), -1.0f);
    ASSERT_TRUE(game.runFor(20));
    EXPECT_EQ(activeTipId(), Tip_MapLevel);
    EXPECT_FLOAT_EQ(mapTip->getAlpha(), 1.0f);

    // A level line's goal tip waits while the tutorial's tip is up.
    ASSERT_NE(qvtest::GameDriver::mapLineOf(0), nullptr);
    const cLevelInfo& line = *qvtest::GameDriver::mapLineOf(0);
    const cLevelInfo::sSlot& slot = line.getSlot(0);
    // (The pointer may rest on another goal since the menu's click.)
    const Int hoveredBefore = line.getHoveredGoal();
    ASSERT_NE(hoveredBefore, slot.goal);
    cLevelInfo::onTaskHover(slot.sensor);
    EXPECT_EQ(line.getHoveredGoal(), hoveredBefore);
    cTutorial::getInstance()->hideTip(Tip_MapLevel, true);
    EXPECT_EQ(cTutorial::getInstance()->getActiveTip(), nullptr);
    cLevelInfo::onTaskHover(slot.sensor);
    EXPECT_EQ(line.getHoveredGoal(), slot.goal);
    EXPECT_TRUE(line.getProductTip()->isOwnVisible());
    cLevelInfo::onTaskUnhover(slot.sensor);
    game.step(30);
    // Shown once: the map does not offer it again.
    EXPECT_EQ(activeTipId(), TIP_NONE);
    EXPECT_TRUE(cTutorial::getInstance()->isShown(Tip_MapLevel));

    // Choosing a level force-hides the map's line tips.
    cMap& map = *cMap::getInstance();
    const Vector2 at = map.getLine(1)->getPosition();
    ASSERT_TRUE(cTutorial::getInstance()->tryShowTip(Tip_MapLevel, &map, &at, TIP_FLYING));
    game.click(*qvtest::GameDriver::mapLineOf(0));
    ASSERT_NE(map.getQuestion(), nullptr);
    EXPECT_EQ(cTutorial::getInstance()->getActiveTip(), nullptr);
    ASSERT_TRUE(game.until([&] { return map.getQuestion() && map.getQuestion()->isIdle(); }, kLong, "the question"));
    game.click(*map.getQuestion()->getNoButton());
    ASSERT_TRUE(game.until(mapReady, kLong, "the map again"));

    // The shop sold the depot's first upgrade, so its button is offered.
    // The animal shop's tips, met in a level before, leave the slot free.
    cProfile::setUInt(u"UpDepot", 1);
    for (eTip seen : {Tip_BuyPetsButton, Tip_BuyPetsButton2}) cTutorial::getInstance()->complete(seen);
    ASSERT_TRUE(startFirstLevel(game));

    // The first level: once its buildings stand, the upgrade button's tip
    // stops the field until OK.
    ASSERT_TRUE(game.until([] { return activeTipId() == Tip_UpgradeButton; }, 10, "the upgrade button's tip"));
    cLevel* level = gameScreen()->getLevel();
    auto* tip = dynamic_cast<cBlockingTip*>(cTutorial::getInstance()->getActiveTip());
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(game.until([&] { return cTutorial::getInstance()->getBlockedView() == level; }, 1, "the tip to stand"));
    EXPECT_FALSE(level->isEnabled());
    ASSERT_TRUE(game.runFor(1));
    const Float stood = level->getLevelTime();
    ASSERT_TRUE(game.runFor(3));
    EXPECT_FLOAT_EQ(level->getLevelTime(), stood);
    EXPECT_EQ(activeTipId(), Tip_UpgradeButton);
    game.click(*tip->getOkButton());
    EXPECT_TRUE(level->isEnabled());
    ASSERT_TRUE(game.runFor(1));
    EXPECT_GT(level->getLevelTime(), stood);
    // Another building's tip may follow; this one is done.
    EXPECT_TRUE(cTutorial::getInstance()->getActiveTip() == nullptr || activeTipId() != Tip_UpgradeButton);
    EXPECT_TRUE(cProfile::getBool(u"Tip_UpgradeButton"));

    // The same level again: the tip does not come back.
    std::vector<eTip> seen;
    for (int t = 0; t < TIP_COUNT; ++t)
        if (cTutorial::getInstance()->isShown(static_cast<eTip>(t))) seen.push_back(static_cast<eTip>(t));
    gameScreen()->exitLevel(3);
    // The new level may stand at the old one's address: it is new once its
    // clock starts again.
    ASSERT_TRUE(game.until(
        [&] {
            cGame* screen = gameScreen();
            const cLevel* now = screen ? screen->getLevel() : nullptr;
            return now && (now != level || now->getLevelTime() < stood);
        },
        kLong * 4, "the level again"));
    ASSERT_TRUE(game.until([] { return cLevelStartPanel::getInstance() && gameScreen()->isIdle(); }, kLong * 4,
                           "the start panel again"));
    ASSERT_TRUE(game.confirmStartPanel());
    ASSERT_TRUE(game.runFor(5));
    EXPECT_NE(activeTipId(), Tip_UpgradeButton);
    // No tip seen on the first visit comes back to stop the field; a tip
    // of this visit's own may (which one comes first follows the order the
    // buildings' checks run in).
    const bool again = std::find(seen.begin(), seen.end(), activeTipId()) != seen.end();
    EXPECT_TRUE(gameScreen()->getLevel()->isEnabled() || (cTutorial::getInstance()->getActiveTip() && !again))
        << "tip " << int(activeTipId());

    // The story game, with a new manager: the flags are the player's, in
    // both modes.
    gameScreen()->exitLevel(1);
    ASSERT_TRUE(game.until([] { return cMainMenu::getInstance() && cMainMenu::getInstance()->isIdle(); }, kLong * 4,
                           "the main menu"));
    ASSERT_TRUE(game.until([] { return cTutorial::getInstance() == nullptr; }, 2, "the tutorial's end"));
    game.step(10);
    game.click(cMainMenu::getInstance()->getMainScreen().getStoryButton());
    ASSERT_TRUE(game.until(
        [&] {
            if (game.loopId() == LOOP_COMICS) game.key(platform::dik::Escape);
            return mapReady();
        },
        kLong * 4, "the story map"));
    EXPECT_TRUE(isStoryMode);
    ASSERT_NE(cTutorial::getInstance(), nullptr);
    EXPECT_TRUE(cTutorial::getInstance()->isShown(Tip_UpgradeButton));
    EXPECT_FALSE(cTutorial::getInstance()->isPossible(Tip_MapLevel));
    game.stop();
    isStoryMode = false;
}

// A new player's first map, in either game: the level-line tip ("Click an
// open level to play it.") points at the line that shows the first level,
// an open card that answers a click, not at a locked or passed one.
TEST(TutorialDemo, TheMapsFirstTipPointsAtTheOpenLevel) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    for (const bool story : {false, true}) {
        SCOPED_TRACE(story ? "story game" : "normal game");
        qvtest::GameDriver game;
        game.start();
        ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
        ASSERT_TRUE(game.openMap(story));
        ASSERT_TRUE(game.until([] { return activeTipId() == Tip_MapLevel; }, 5, "the map's tip"));
        auto* tip = dynamic_cast<cFlyingTip*>(cTutorial::getInstance()->getActiveTip());
        ASSERT_NE(tip, nullptr);
        const Vector2 point(tip->getPosition().x - tip->getPointOffset().x,
                            tip->getPosition().y - tip->getPointOffset().y);
        const cMap& map = *cMap::getInstance();
        const cLevelInfo* pointed = nullptr;
        for (Int i = 0; i < cMap::LINES; ++i) {
            const Vector2& at = map.getLine(i)->getPosition();
            if (std::fabs(at.x - point.x) < 0.5f && std::fabs(at.y - point.y) < 0.5f) pointed = map.getLine(i);
        }
        ASSERT_NE(pointed, nullptr) << "the tip points at no line (" << point.x << ", " << point.y << ")";
        EXPECT_EQ(pointed->getLevel(), 0);
        EXPECT_TRUE(pointed->isShown());
        EXPECT_TRUE(pointed->isEnabled());
        game.stop();
        isStoryMode = false;
    }
}

// A boar made on the level's field, as one bought falls in.
cPet<cPicture>* dropBoar(cLevel& _level) {
    cPet<cPicture>* boar = _level.createPet(PET_BOAR);
    boar->setPosition(_level.getMovingZone().getRandPos());
    return boar;
}

// A level entered by a player who has seen every tip but _unseen, its start
// panel confirmed and everything on its field landed.
cLevel* startLevel(qvtest::GameDriver& _game, Int _index, const std::vector<Int>& _unseen) {
    cGame* screen = _game.enterLevel(_index, _unseen);
    if (!screen) return nullptr;
    EXPECT_TRUE(_game.until([&] { return screen->isIdle(); }, kLong, "the level screen"));
    EXPECT_TRUE(_game.confirmStartPanel());
    cLevel* level = screen->getLevel();
    EXPECT_TRUE(_game.until([&] { return !level->isFallingObjects(); }, 10, "the field landing"));
    return level;
}

// In a level where the boar's tip was shown before: a boar lands and the
// field runs on with no tip of it.
void expectNoBoarTip(qvtest::GameDriver& _game, cLevel& _level) {
    cPet<cPicture>* boar = dropBoar(_level);
    ASSERT_TRUE(_game.until([&] { return boar->isOnGround(); }, 10, "the boar landing"));
    ASSERT_TRUE(_game.runFor(2));
    EXPECT_NE(activeTipId(), Tip_Boar);
    EXPECT_TRUE(_level.isEnabled());
    EXPECT_TRUE(cTutorial::getInstance()->isShown(Tip_Boar));
}

TEST(TutorialDemo, TheFirstBoarStopsTheFieldUntilOkAndAGoodOnTheFieldGetsItsFlyingTip) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    cLevels::getInstance()->loadXML();
    EXPECT_FALSE(cProfile::getBool(u"Tip_Boar"));
    cLevel* level = startLevel(game, 0, {Tip_Boar, Tip_Product});
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(activeTipId(), TIP_NONE);

    // The boar lands: its tip points at it and the field stands still.
    cPet<cPicture>* boar = dropBoar(*level);
    EXPECT_NE(activeTipId(), Tip_Boar);
    ASSERT_TRUE(game.until([] { return activeTipId() == Tip_Boar; }, 10, "the boar's tip"));
    EXPECT_TRUE(boar->isOnGround());
    auto* tip = dynamic_cast<cBlockingTip*>(cTutorial::getInstance()->getActiveTip());
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(game.until([&] { return cTutorial::getInstance()->getBlockedView() == level; }, 1, "the tip to stand"));
    EXPECT_FALSE(level->isEnabled());
    EXPECT_TRUE(cProfile::getBool(u"Tip_Boar"));
    const Float stood = level->getLevelTime();
    ASSERT_TRUE(game.runFor(4));
    EXPECT_FLOAT_EQ(level->getLevelTime(), stood);
    EXPECT_EQ(activeTipId(), Tip_Boar);
    game.click(*tip->getOkButton());
    EXPECT_TRUE(level->isEnabled());
    ASSERT_TRUE(game.until([] { return cTutorial::getInstance()->getActiveTip() == nullptr; }, 3, "the tip's end"));
    ASSERT_TRUE(game.runFor(1));
    EXPECT_GT(level->getLevelTime(), stood);

    // A good lying on the field gets its flying tip after a second; picked
    // up, the tip goes and is done.
    auto* good = new cProduct(PRODUCT_ORE, true);
    good->setPosition(Vector2(420, 420));
    ASSERT_TRUE(game.runFor(0.5f));
    EXPECT_EQ(activeTipId(), TIP_NONE);
    ASSERT_TRUE(game.until([] { return activeTipId() == Tip_Product; }, 2, "the good's tip"));
    iTip* flying = cTutorial::getInstance()->getActiveTip();
    ASSERT_NE(dynamic_cast<cFlyingTip*>(flying), nullptr);
    EXPECT_EQ(flying->getParent(), good);
    EXPECT_TRUE(level->isEnabled());
    const Vector2 drawn = good->getGroundPos();
    game.clickAt(drawn.x, drawn.y);
    ASSERT_TRUE(game.until([] { return cTutorial::getInstance()->getActiveTip() == nullptr; }, 3, "the good's tip"));
    EXPECT_TRUE(cProfile::getBool(u"Tip_Product"));

    // The next level, with a new manager: the boar lands without its tip.
    // (Left unsaved: a saved level would come back instead of the next.)
    level->setNoSave(true);
    ASSERT_TRUE(game.leaveLevel());
    level = startLevel(game, 1, {Tip_Boar, Tip_Product});
    ASSERT_NE(level, nullptr);
    expectNoBoarTip(game, *level);

    // The story game shares the flags.
    level->setNoSave(true);
    ASSERT_TRUE(game.leaveLevel());
    isStoryMode = true;
    cLevels::getInstance()->loadXML();
    level = startLevel(game, 1, {Tip_Boar, Tip_Product});
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(isStoryMode);
    expectNoBoarTip(game, *level);
    game.stop();
    isStoryMode = false;
}

// The pause menu and the goals panel take the screen: the tip on it goes and
// the field it stopped comes back first.
TEST(TutorialDemo, ThePauseMenuAndTheGoalsPanelClearTheTip) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    cLevels::getInstance()->loadXML();
    cLevel* level = startLevel(game, 0, {});
    ASSERT_NE(level, nullptr);
    cTutorial& tutorial = *cTutorial::getInstance();
    cStatusPanel& panel = *cStatusPanel::getInstance();
    const Vector2 at(400, 400);

    struct Opening {
        const char* what;
        Engine::cControl* (*button)(cStatusPanel&);
        bool (*isOpen)();
        void (*close)();
    } openings[] = {
        {"the pause menu", [](cStatusPanel& _p) -> Engine::cControl* { return _p.getMenuButton(); },
         [] { return static_cast<const cView*>(cGameMenu::getInstance())->isReady(); },
         [] { cGameMenu::onResumeButton(cGameMenu::getInstance()->getResumeButton()); }},
        {"the goals panel", [](cStatusPanel& _p) -> Engine::cControl* { return _p.getAimButton(); },
         [] { return static_cast<const cView*>(cGameAimPanel::getInstance())->isReady(); },
         [] { cGameAimPanel::onOkButton(cGameAimPanel::getInstance()->getOkButton()); }},
    };
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.what);
        ASSERT_TRUE(game.until([&] { return panel.isEnabled() && level->isEnabled(); }, kLong, "the field"));
        // A flying tip, which leaves the field and its buttons live.
        ASSERT_TRUE(tutorial.tryShowTip(Tip_Product, level, &at, TIP_FLYING));
        game.step(2);
        game.click(*o.button(panel));
        EXPECT_EQ(tutorial.getActiveTip(), nullptr);
        ASSERT_TRUE(game.until(o.isOpen, kLong, o.what));
        EXPECT_EQ(tutorial.getActiveTip(), nullptr);
        // (Pressed until it takes: the screen may still be settling.)
        ASSERT_TRUE(game.until(
            [&] {
                if (!level->isEnabled()) o.close();
                return panel.isEnabled() && level->isEnabled();
            },
            kLong, "the field again"));
    }
    game.stop();
}

}  // namespace
