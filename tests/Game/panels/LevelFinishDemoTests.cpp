// The end of a won level on the demo data through the shared driver: the
// finish panel counts the level money into the bank and runs the time down,
// and its OK (clicked where it is drawn) leads on: to the map in the normal
// game; in the story game to the upgrade panel of the level's two house
// upgrades and then to the super project, whose new items blink in.
#include <gtest/gtest.h>

#include <string>

#include "Common/AwardStore.h"
#include "Common/Composite.h"
#include "Common/GameMode.h"
#include "Common/Loop.h"
#include "Game/level/BestTimes.h"
#include "Game/level/GameKinds.h"
#include "Game/ScriptedPlayer.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "Game/hud/StatusPanel.h"
#include "Game/panels/SuperProject.h"
#include "Game/panels/UpgradePanel.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "MainMenu/SelectUser.h"
#include "Ui/ListBox.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "platform/input/DikCodes.h"
#include "progression/Map.h"
#include "shell/MainLoop.h"
#include "support/GameDriver.h"
#include "support/ScreenRect.h"
#include "support/Unavailable.h"
#include "system/Profile.h"
#include "system/UserFiles.h"

using namespace Engine;

namespace {

constexpr Float kLong = 60;

// A new player, then the map of the mode (comics paged through).
::testing::AssertionResult openMap(qvtest::GameDriver& _game, bool _story) {
    _game.start();
    auto named = _game.nameFirstPlayer(u"Anne");
    if (!named) return named;
    return _game.openMap(_story);
}

// The first level of the mode played through its start and won: what the
// level core writes at its end, then the finish panel. Checks the counting
// and gives the panel once the chain is complete.
cLevelFinishPanel* winFirstLevel(qvtest::GameDriver& _game, bool _story) {
    isStoryMode = _story;
    if (!_game.enterLevel(0)) return nullptr;
    EXPECT_TRUE(_game.confirmStartPanel());
    _game.runFor(2);
    cLevel* level = cLevel::getInstance();
    EXPECT_TRUE(level->isStarted());
    EXPECT_GT(level->getLevelTime(), 0);

    // The level's end: the time stands, the result and the new level are noted.
    level->setFinished(true);
    level->setLevelTime(95);
    level->updateLevelResult();
    cProfile::setInt(modeKey(u"Level0"), level->getMedal());
    Int newLevel = 0;
    cMainLoop::getInstance()->setNewCompletedLevel(newLevel);
    const ULong money = cStatusPanel::getInstance()->getMoney();
    const ULong bank = cProfile::getULong(modeKey(u"BankMoney"));
    EXPECT_GT(money, 0u);
    cLevelFinishPanel* panel = cLevelFinishPanel::getInstance();
    panel->startShowing();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->getLevelNameText()->getText(), u"Meadow");

    // The bank rises while the money runs down, then the time.
    bool midway = false;
    EXPECT_TRUE(_game.until(
        [&] {
            const ULong shown = std::stoul(panel->getBankmoneyTextValue()->getText().narrow());
            if (shown > bank && shown < bank + money) midway = true;
            return panel->isFlowsDone();
        },
        kLong, "the counting"));
    EXPECT_TRUE(midway);
    EXPECT_EQ(cProfile::getULong(modeKey(u"BankMoney")), bank + money);
    EXPECT_EQ(panel->getMoneyTextValue()->getText(), u"0");
    EXPECT_EQ(panel->getTimeTextValue()->getText(), u"00:00");
    EXPECT_TRUE(panel->getPrizeProto()->isOwnVisible());
    // The award the level's end made due (a level won without an upgrade)
    // comes over the panel; the player confirms it and is back at the panel.
    qvtest::closeAwards(_game, kLong, [](Int) {}, [] {});
    EXPECT_TRUE(panel->isEnabled());
    return panel;
}

TEST(LevelFinishDemo, TheNormalGameCountsAndOkGoesToTheMap) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(openMap(game, false));
    cLevelFinishPanel* panel = winFirstLevel(game, false);
    ASSERT_NE(panel, nullptr);
    cGame* screen = cGame::getInstance();
    game.click(*panel->getOkButton());
    EXPECT_TRUE(screen->isLoopFinished());
    EXPECT_EQ(screen->getLoopResult(), 2);
    // The demo's endless mode opens after its first level.
    EXPECT_TRUE(cProfile::getBool(u"EndlessAccesible"));
    EXPECT_TRUE(game.until(qvtest::GameDriver::mapReady, kLong, "the map"));
    isStoryMode = false;
}

TEST(LevelFinishDemo, TheStoryGameShowsTheUpgradesThenTheSuperProject) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    ASSERT_TRUE(openMap(game, true));
    cLevelFinishPanel* panel = winFirstLevel(game, true);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->hasNewUpgrades());
    cGame* screen = cGame::getInstance();
    game.click(*panel->getOkButton());
    EXPECT_FALSE(screen->isLoopFinished());
    cUpgradePanel* upgrades = cUpgradePanel::getInstance();
    ASSERT_NE(upgrades, nullptr);
    EXPECT_TRUE(upgrades->isVisible());
    // Meadow grants one upgrade, the Spinnery's second level: one OK ends
    // the level.
    const Int granted[] = {HOUSE_SPINNERY};
    for (Int type : granted) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(game.until([&] { return upgrades->isIdle(); }, kLong, "the upgrade panel"));
        EXPECT_EQ(upgrades->getEntryType(), type);
        EXPECT_EQ(upgrades->getEntryUpgrade(), 2);
        EXPECT_FALSE(upgrades->getContent()->getPictureName().empty());
        // The house and its texts stand over the panel, not under it.
        cComposite* content = upgrades->getContent();
        EXPECT_GT(content->getDeep(), upgrades->getDeep()) << "the granted upgrade lies under the panel";
        EXPECT_FALSE(content->getSubViews().empty()) << "nothing names the granted upgrade";
        for (Engine::cView* view : content->getSubViews()) {
            if (auto* control = dynamic_cast<Engine::cControl*>(view)) {
                EXPECT_GT(control->getDeep(), upgrades->getDeep()) << "a text of the upgrade under the panel";
            }
        }
        game.click(*upgrades->getOkButton());
    }
    EXPECT_TRUE(screen->isLoopFinished());
    EXPECT_EQ(screen->getLoopResult(), 5);

    // The super project opens (after a due comic) with Meadow's new items
    // blinking in.
    ASSERT_TRUE(game.until(
        [&] {
            if (game.loopId() == LOOP_COMICS) game.key(platform::dik::Escape);
            return cSuperProject::getInstance() != nullptr;
        },
        kLong, "the super project"));
    cSuperProject& project = *cSuperProject::getInstance();
    EXPECT_EQ(project.getCurrentWorld(), 0);
    EXPECT_TRUE(project.isBlinking());
    EXPECT_EQ(project.getAppearing().size(), 2u);
    EXPECT_TRUE(project.getDisappearing().empty());
    EXPECT_EQ(cMainLoop::getInstance()->getNewCompletedLevel(), -1);
    EXPECT_EQ(cProfile::getUInt(u"s_LevelCompleteCount"), 1u);
    isStoryMode = false;
}

// A new player's first win with gold, a level that also makes an award due
// (the first won without an upgrade): from the finish panel's first frame
// the best time reads the level's time and the player's name, in both modes,
// whatever comes over the panel next; the record is written by then.
TEST(LevelFinishDemo, TheFirstFrameShowsTheNewBestTimeAndThePlayersName) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    struct Case {
        const char* name;
        bool story;
    };
    const Case cases[] = {{"normal game", false}, {"story", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::GameDriver game;
        ASSERT_TRUE(openMap(game, c.story));
        isStoryMode = c.story;
        ASSERT_NE(game.enterLevel(0), nullptr);
        ASSERT_TRUE(game.confirmStartPanel());
        game.runFor(1);
        cLevel* level = cLevel::getInstance();
        ASSERT_NE(level, nullptr);
        const Float time = 64;
        ASSERT_LT(time, static_cast<Float>(level->getRecord().GoldTime));
        ASSERT_EQ(getAwardCounter(cAwardStore::AWARD_17), 0u);
        level->setLevelTime(time + 0.4f);
        level->preFinish();
        ASSERT_EQ(level->getMedal(), 0);
        // The award the level's end made due.
        EXPECT_GE(getAwardCounter(cAwardStore::AWARD_17), 1u);
        game.step();
        cLevelFinishPanel* panel = cLevelFinishPanel::getInstance();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
        EXPECT_FALSE(panel->isFlowsDone());
        EXPECT_TRUE(panel->getBestTimeTextValue()->isVisible());
        EXPECT_EQ(panel->getBestTimeTextValue()->getText(), u"01:04");
        EXPECT_EQ(panel->getBestNameTextValue()->getText(), u"Anne");
        const cBestTimes::sResult stored = cBestTimes::getInstance()->getResult(0);
        EXPECT_EQ(stored.name, u"Anne");
        EXPECT_EQ(stored.time, 64u);
        isStoryMode = false;
    }
}

// The longest name a player can type (the name field's widest letter until
// it refuses one more) lies inside the frame of every panel that shows it:
// the main menu's greeting on its board, the player list's row, the
// level's start panel as the holder of the level's best time, the finish
// panel as the holder of the new one. A name wider than its room there ends
// in "...".
TEST(LevelFinishDemo, TheLongestNameLiesInsideEveryPanelThatShowsIt) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.until(
        [] {
            cFirstUser* panel = cFirstUser::getInstance();
            return panel && panel->isVisible() && panel->isIdle();
        },
        kLong, "the first-user panel"));
    // The widest letter in the name field's font.
    cTextLine probe(cFirstUser::getInstance()->getNameEdit());
    probe.setLocalized(false);
    char16_t widest = u'W';
    Float most = 0;
    for (char16_t c = u'A'; c <= u'\u00FF'; ++c) {
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                            (c >= u'\u00C0' && c != u'\u00D7' && c != u'\u00F7');
        if (!letter) continue;
        probe.setText(WString(1, c));
        if (probe.getWidth() > most) most = probe.getWidth(), widest = c;
    }
    ASSERT_TRUE(game.nameFirstPlayer(std::u16string(400, widest)));
    const WString name = cProfile::getInstance()->getName();
    ASSERT_GT(name.size(), 5u);
    ASSERT_LT(name.size(), 400u) << "the field takes no more than its width";

    // Inside the frame's face, _inset in from its sides (the picture's rim,
    // or its thin inner line where it is drawn with one).
    auto inside = [](cTextLine& _text, const cControl& _frame, Float _inset) -> ::testing::AssertionResult {
        const qvtest::sRect shown = qvtest::textRect(_text, _text.getWidth(), _text.getHeight());
        const Vector2 at = _frame.getPosition(), size = _frame.getSize();
        const qvtest::sRect face{at.x - size.x / 2 + _inset, at.y - size.y / 2, at.x + size.x / 2 - _inset,
                                 at.y + size.y / 2};
        if (!_text.getText().empty() && face.contains(shown, 0)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << _text.getText().narrow() << "\" at " << qvtest::str(shown)
                                             << ", the frame's face " << qvtest::str(face);
    };
    // The board's rim (6.5 of 240).
    cMainScreen& menu = cMainMenu::getInstance()->getMainScreen();
    EXPECT_TRUE(inside(menu.getUserNameText(), menu, 6.5f)) << "the greeting";
    // The player list's row, inside the panel's inner line (14 of 460).
    game.click(menu.getChangeUserButton());
    cSelectUser* list = nullptr;
    ASSERT_TRUE(game.until(
        [&] {
            list = cSelectUser::getInstance();
            return list && list->isVisible() && list->isIdle();
        },
        kLong, "the player list"));
    ASSERT_EQ(list->getUserList().getRowCount(), 1u);
    EXPECT_TRUE(inside(*list->getUserList().getRows()[0]->getLabel(), *list, 14)) << "the player list";
    game.key(platform::dik::Escape);
    ASSERT_TRUE(
        game.until([&] { return !list->isVisible() && cMainMenu::getInstance()->isIdle(); }, kLong, "the main screen"));

    ASSERT_TRUE(game.openMap(false));
    cBestTimes::getInstance()->setResult(0, cBestTimes::sResult(name, 100));
    ASSERT_NE(game.pickOnMap(0), nullptr);
    cLevelStartPanel* start = cLevelStartPanel::getInstance();
    ASSERT_TRUE(game.until([&] { return start->isVisible() && start->isIdle(); }, kLong, "the start panel"));
    ASSERT_TRUE(start->getBestTime()->isVisible());
    // The panel's inner line (14 of 400, drawn at 440).
    EXPECT_TRUE(inside(*start->getBestName(), *start, 14 * 440 / 400.0f)) << "the start panel";
    EXPECT_EQ(start->getBestName()->getText().substr(0, 3), name.substr(0, 3));

    ASSERT_TRUE(game.confirmStartPanel());
    game.runFor(1);
    cLevel* level = cLevel::getInstance();
    ASSERT_NE(level, nullptr);
    level->setLevelTime(64.4f);
    level->preFinish();
    game.step();
    cLevelFinishPanel* finish = cLevelFinishPanel::getInstance();
    ASSERT_NE(finish, nullptr);
    ASSERT_TRUE(finish->isVisible());
    ASSERT_EQ(cBestTimes::getInstance()->getResult(0).time, 64u);
    EXPECT_EQ(cBestTimes::getInstance()->getResult(0).name, name) << "kept whole";
    // The face's rim (6.5 of 480).
    EXPECT_TRUE(inside(*finish->getBestNameTextValue(), *finish->getFace(), 6.5f)) << "the finish panel";
}

// The longest best time the store keeps shows whole, in minutes and seconds,
// inside the frame of every panel that shows a best time and clear of the
// name beside it.
TEST(LevelFinishDemo, TheLongestBestTimeLiesInsideEveryPanelThatShowsIt) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Ann"));
    const std::string longest =
        std::to_string(LONGEST_BEST_TIME / 60) + ":" + (LONGEST_BEST_TIME % 60 < 10 ? "0" : "") +
        std::to_string(LONGEST_BEST_TIME % 60);

    auto rect = [](cTextLine& _text) { return qvtest::textRect(_text, _text.getWidth(), _text.getHeight()); };
    // Shown whole, inside the frame's face (_inset in from its sides), and
    // ending before the name beside it begins.
    auto shown = [&](cTextLine& _time, cTextLine& _name, const cControl& _frame,
                     Float _inset) -> ::testing::AssertionResult {
        const qvtest::sRect time = rect(_time), name = rect(_name);
        const Vector2 at = _frame.getPosition(), size = _frame.getSize();
        const qvtest::sRect face{at.x - size.x / 2 + _inset, at.y - size.y / 2, at.x + size.x / 2 - _inset,
                                 at.y + size.y / 2};
        if (_time.getText().narrow() != longest)
            return ::testing::AssertionFailure() << "\"" << _time.getText().narrow() << "\" shown for " << longest;
        if (face.contains(time, 0) && time.right <= name.left) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << longest << "\" at " << qvtest::str(time) << ", the name at "
                                             << qvtest::str(name) << ", the frame's face " << qvtest::str(face);
    };

    ASSERT_TRUE(game.openMap(false));
    cBestTimes::getInstance()->setResult(0, cBestTimes::sResult(u"Ann", LONGEST_BEST_TIME));
    ASSERT_NE(game.pickOnMap(0), nullptr);
    cLevelStartPanel* start = cLevelStartPanel::getInstance();
    ASSERT_TRUE(game.until([&] { return start->isVisible() && start->isIdle(); }, kLong, "the start panel"));
    ASSERT_TRUE(start->getBestTime()->isVisible());
    // The panel's inner line (14 of 400, drawn at 440).
    EXPECT_TRUE(shown(*start->getBestTime(), *start->getBestName(), *start, 14 * 440 / 400.0f)) << "the start panel";

    ASSERT_TRUE(game.confirmStartPanel());
    game.runFor(1);
    cLevel* level = cLevel::getInstance();
    ASSERT_NE(level, nullptr);
    // As long as the record: the record stands.
    level->setLevelTime(static_cast<Float>(LONGEST_BEST_TIME) + 0.4f);
    level->preFinish();
    game.step();
    cLevelFinishPanel* finish = cLevelFinishPanel::getInstance();
    ASSERT_NE(finish, nullptr);
    ASSERT_TRUE(finish->isVisible());
    ASSERT_TRUE(finish->getBestTimeTextValue()->isOwnVisible());
    // The face's rim (6.5 of 480).
    EXPECT_TRUE(shown(*finish->getBestTimeTextValue(), *finish->getBestNameTextValue(), *finish->getFace(), 6.5f))
        << "the finish panel";
}

}  // namespace
