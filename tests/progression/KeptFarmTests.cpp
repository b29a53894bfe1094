// The farm the game keeps of an unfinished level, one per player and mode,
// is never lost without the player's word: starting another level, from the
// map's line or from the archive, asks first and names the farm it replaces
// (No goes back and keeps it); the question to continue a kept farm names
// it and its No keeps it; the pause menu's leave question names what is
// kept, and its Restart asks about a restart. Played on the demo data in
// both modes, the farms left the way a player leaves them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Common/GameMode.h"
#include "Common/Loop.h"
#include "Common/YesNoPanel.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/buildings/Upgrade.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/level/SavedLevel.h"
#include "Game/panels/GameMenu.h"
#include "Game/panels/LevelStartPanel.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/TextButton.h"
#include "Ui/View.h"
#include "platform/input/DikCodes.h"
#include "progression/ArchivePanel.h"
#include "progression/AwardManager.h"
#include "progression/LevelInfo.h"
#include "progression/Map.h"
#include "support/BuiltData.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/FileManager.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;
using qvtest::GameDriver;

namespace {

using qvtest::kWait;

const char* modeName(bool _story) { return _story ? "story" : "normal"; }

std::string nameOf(Int _level) { return cLevels::getInstance()->records[static_cast<size_t>(_level)].Name.narrow(); }

// The level whose farm the mode keeps on disk, -1 for none.
Int keptLevel() {
    if (!cLevel::isSavedStateExist(isStoryMode)) return -1;
    const UInt level = cLevel::getSavedStateLevel(isStoryMode);
    return level == cLevel::NO_SAVED_LEVEL ? -1 : static_cast<Int>(level);
}

std::string shownQuestion(const cYesNoPanel* _panel) { return _panel ? _panel->getQuestion()->getText().narrow() : ""; }

bool says(const std::string& _text, const std::string& _part) { return _text.find(_part) != std::string::npos; }

// A player of the mode who won its first level (the archive lists it, the
// second level's line is open) and owns what the second level needs; every
// tip and award seen, so nothing stands over the map.
::testing::AssertionResult playerPastTheFirstLevel(GameDriver& _game, bool _story) {
    _game.start();
    auto named = _game.nameFirstPlayer(u"Anne");
    if (!named) return named;
    _game.step(10);
    auto map = _game.openMap(_story);
    if (!map) return map;
    for (Int a = 0; a < cAwardManager::AWARDS_COUNT; ++a) setAwardFlag(static_cast<cAwardManager::eAwardType>(a), true);
    _game.seeTips();
    cProfile::setInt(modeKey(u"Level0"), 0);
    for (const cLevels::sAccessibility& need : cLevels::getInstance()->records[1].Accessibility)
        cProfile::props<PROP_UINT>()[modeKey(cUpgrade::itemNames[cLevel::criteriaToUpgrade(need.CritID)])] = need.Value;
    cMap::getInstance()->update();
    cMap::getInstance()->showed();
    return ::testing::AssertionSuccess();
}

// The level screen stands, its start panel passed: the level runs.
::testing::AssertionResult levelRuns(GameDriver& _game, Int _level) {
    const Int loop = isStoryMode ? LOOP_STORY_GAME : LOOP_GAME;
    auto entered = _game.until(
        [&] {
            return _game.loopId() == loop && cGame::getInstance() && cGame::getInstance()->isIdle() &&
                   cLevelStartPanel::getInstance();
        },
        kWait * 4, "the level screen of " + nameOf(_level));
    if (!entered) return entered;
    _game.seeTips();
    if (cGame::getInstance()->getLevel()->getLevelIndex() != _level)
        return ::testing::AssertionFailure()
               << "the level screen runs " << nameOf(cGame::getInstance()->getLevel()->getLevelIndex()) << ", not "
               << nameOf(_level);
    auto started = _game.confirmStartPanel();
    if (!started) return started;
    return _game.until([] { return cGame::getInstance()->getLevel()->isStarted(); }, kWait, "the level's clock");
}

// The player past the first level (playerPastTheFirstLevel) with the second
// level picked on the map and running.
::testing::AssertionResult secondLevelRuns(GameDriver& _game, bool _story) {
    auto player = playerPastTheFirstLevel(_game, _story);
    if (!player) return player;
    if (!_game.pickOnMap(1)) return ::testing::AssertionFailure() << "the second level's line was not picked";
    return levelRuns(_game, 1);
}

// The pause menu's question for the button, standing.
cYesNoPanel* askPauseMenu(GameDriver& _game, Engine::cTextAnimButton* (cGameMenu::*_button)() const) {
    _game.key(platform::dik::Escape);
    if (!_game.until(GameDriver::pauseMenuReady, kWait, "the pause menu")) return nullptr;
    cGameMenu* menu = cGameMenu::getInstance();
    _game.click(*(menu->*_button)());
    if (!_game.until([&] { return menu->getQuestion() && menu->getQuestion()->isIdle(); }, kWait, "the question"))
        return nullptr;
    return menu->getQuestion();
}

// The running level is left for the map by the pause menu, as a player
// leaves it: its farm is kept.
::testing::AssertionResult leaveForTheMap(GameDriver& _game) {
    cYesNoPanel* question = askPauseMenu(_game, &cGameMenu::getMapButton);
    if (!question) return ::testing::AssertionFailure() << "the pause menu's Map asked nothing";
    _game.click(*question->getYesButton());
    return _game.throughComics(GameDriver::mapReady, kWait * 4, "the map after leaving");
}

// The map's question, standing.
cYesNoPanel* mapQuestion(GameDriver& _game) {
    cMap* map = cMap::getInstance();
    if (!_game.until([&] { return map->getQuestion() && map->getQuestion()->isIdle(); }, kWait, "the map's question"))
        return nullptr;
    return map->getQuestion();
}

// The archive open with level _level picked: its card and Play button.
::testing::AssertionResult archiveAt(GameDriver& _game, Int _level) {
    cMap& map = *cMap::getInstance();
    cArchivePanel& archive = *cArchivePanel::getInstance();
    if (!archive.isVisible()) {
        if (!map.getArchiveButton()->isEnabled()) return ::testing::AssertionFailure() << "the archive is shut";
        _game.click(*map.getArchiveButton());
    }
    auto open = _game.until(
        [&] { return archive.isVisible() && archive.isEnabled() && UI::getTransparenty().empty() && !map.isVisible(); },
        kWait, "the archive");
    if (!open) return open;
    for (cLevelPanel* row : archive.getRows())
        if (row && row->isShown() && row->getLevel() == _level) {
            _game.click(*row);
            return archive.getSelectedLevel() == _level ? ::testing::AssertionSuccess()
                                                        : ::testing::AssertionFailure() << "the row picked nothing";
        }
    return ::testing::AssertionFailure() << "the archive lists no " << nameOf(_level);
}

class KeptFarm : public ::testing::TestWithParam<bool> {};

// A farm kept in the second level; the first started from the archive asks
// before it replaces it, naming both, and No keeps it; then, the first
// level's farm kept, the second's line on the map asks the same way. Yes
// starts the level picked, whose farm is the one kept from then on.
TEST_P(KeptFarm, StartingAnotherLevelAsksBeforeItsFarmIsReplaced) {
    if (!GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const bool story = GetParam();
    SCOPED_TRACE(modeName(story));
    GameDriver game;
    // The second level played a while and left: its farm is kept.
    ASSERT_TRUE(secondLevelRuns(game, story));
    game.runFor(2);
    ASSERT_TRUE(leaveForTheMap(game));
    ASSERT_EQ(keptLevel(), 1);

    struct sRoute {
        const char* name;
        bool archive;
        Int picked;
        Int kept;
    } routes[] = {{"from the archive", true, 0, 1}, {"from the map", false, 1, 0}};
    for (const sRoute& r : routes) {
        SCOPED_TRACE(r.name);
        cMap* map = cMap::getInstance();
        cArchivePanel* archive = cArchivePanel::getInstance();
        auto pick = [&] {
            if (r.archive) {
                EXPECT_TRUE(archiveAt(game, r.picked));
                game.click(*archive->getPlayButton());
            } else {
                ASSERT_NE(GameDriver::mapLineOf(r.picked), nullptr);
                game.click(*GameDriver::mapLineOf(r.picked));
            }
        };
        pick();
        cYesNoPanel* question = mapQuestion(game);
        ASSERT_NE(question, nullptr);
        const std::string asked = shownQuestion(question);
        EXPECT_TRUE(says(asked, nameOf(r.picked))) << asked;
        EXPECT_TRUE(says(asked, "kept in " + nameOf(r.kept) + " will be replaced")) << asked;
        EXPECT_TRUE(says(asked, "No keeps it")) << asked;

        // No: back where the player was, the farm kept.
        game.click(*question->getNoButton());
        EXPECT_EQ(map->getQuestion(), nullptr);
        EXPECT_FALSE(map->isLoopFinished());
        if (r.archive)
            EXPECT_TRUE(game.until([&] { return archive->isVisible() && archive->isEnabled(); }, kWait, "the archive"));
        else
            EXPECT_TRUE(game.until(GameDriver::mapReady, kWait, "the map"));
        EXPECT_EQ(keptLevel(), r.kept);

        // Yes: the picked level starts anew; left, its farm is the one kept.
        pick();
        question = mapQuestion(game);
        ASSERT_NE(question, nullptr);
        game.click(*question->getYesButton());
        ASSERT_TRUE(levelRuns(game, r.picked));
        EXPECT_EQ(keptLevel(), -1);
        game.runFor(2);
        ASSERT_TRUE(leaveForTheMap(game));
        EXPECT_EQ(keptLevel(), r.picked);
    }
}

// The kept farm offered at the map's entry from the main menu, and again on
// its level's line: the question names the level and says what No does; No
// keeps the farm (its last good copy too) and closes the question.
TEST_P(KeptFarm, TheContinueQuestionNamesTheFarmAndItsNoKeepsIt) {
    if (!GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const bool story = GetParam();
    SCOPED_TRACE(modeName(story));
    GameDriver game;
    ASSERT_TRUE(secondLevelRuns(game, story));
    game.runFor(2);
    ASSERT_TRUE(leaveForTheMap(game));
    // Left twice: the farm has a last good copy beside it.
    cMap* map = cMap::getInstance();
    game.click(*GameDriver::mapLineOf(1));
    cYesNoPanel* question = mapQuestion(game);
    ASSERT_NE(question, nullptr);
    game.click(*question->getYesButton());
    ASSERT_TRUE(game.until(
        [] {
            return cGame::getInstance() && cGame::getInstance()->isIdle() &&
                   !cGame::getInstance()->getLevel()->isFallingIn();
        },
        kWait * 4, "the level again"));
    game.runFor(2);
    ASSERT_TRUE(leaveForTheMap(game));
    const std::filesystem::path last = iFileManager::getInstance()->commonDiskPath(
                                           cLevel::makeStoredLevelFullFileName(story)) +
                                       ".last";
    ASSERT_TRUE(std::filesystem::exists(last)) << last;

    // From the main menu: the map asks at its entry.
    map = cMap::getInstance();
    game.click(*map->getMainMenuButton());
    ASSERT_TRUE(game.until([] { return cMainMenu::getInstance() && cMainMenu::getInstance()->isIdle(); }, kWait * 4,
                           "the main menu"));
    game.step(10);
    cMainScreen& screen = cMainMenu::getInstance()->getMainScreen();
    game.click(story ? screen.getStoryButton() : screen.getPlayButton());
    ASSERT_TRUE(game.throughComics(
        [] {
            cMap* m = cMap::getInstance();
            return m && m->isIdle() && m->getQuestion() && m->getQuestion()->isIdle();
        },
        kWait * 4, "the continue question at the map's entry"));
    for (const char* when : {"at the map's entry", "on the level's line"}) {
        SCOPED_TRACE(when);
        map = cMap::getInstance();
        question = mapQuestion(game);
        ASSERT_NE(question, nullptr);
        const std::string asked = shownQuestion(question);
        EXPECT_TRUE(says(asked, "Continue your farm in " + nameOf(1))) << asked;
        EXPECT_TRUE(says(asked, "No keeps it")) << asked;
        game.click(*question->getNoButton());
        EXPECT_EQ(map->getQuestion(), nullptr);
        EXPECT_FALSE(map->isLoopFinished());
        ASSERT_TRUE(game.until(GameDriver::mapReady, kWait, "the map after No"));
        EXPECT_EQ(keptLevel(), 1);
        EXPECT_TRUE(std::filesystem::exists(last)) << last;
        game.click(*GameDriver::mapLineOf(1));
    }
    // Yes continues the farm.
    question = mapQuestion(game);
    ASSERT_NE(question, nullptr);
    game.click(*question->getYesButton());
    ASSERT_TRUE(game.until([] { return cGame::getInstance() && cGame::getInstance()->isIdle(); }, kWait * 4,
                           "the level continued"));
    EXPECT_EQ(cGame::getInstance()->getLevel()->getLevelIndex(), 1);
}

// The pause menu's questions: Map and Main menu name the level whose farm
// leaving keeps and where it is picked again, and the farm of another level
// that leaving replaces when one is kept; Restart asks about a restart,
// naming the level.
TEST_P(KeptFarm, ThePauseMenuAsksWhatItsButtonDoes) {
    if (!GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const bool story = GetParam();
    SCOPED_TRACE(modeName(story));
    GameDriver game;
    ASSERT_TRUE(secondLevelRuns(game, story));
    const std::string here = nameOf(1);
    // A level not won yet is picked again on its line of the map; a won one
    // has left the map's lines and is picked in the archive.
    const struct {
        const char* button;
        Engine::cTextAnimButton* (cGameMenu::*get)() const;
        bool otherKept;
        bool won;
        std::string says;
        std::string saysNot;
    } cases[] = {
        {"Map", &cGameMenu::getMapButton, false, false, "Your farm here is kept", "restart"},
        {"Map", &cGameMenu::getMapButton, false, false, "pick " + here + " on the map", "archive"},
        {"Main menu", &cGameMenu::getMainMenuButton, false, false, "Your farm here is kept", "restart"},
        {"Main menu", &cGameMenu::getMainMenuButton, false, false, "on the map", "archive"},
        {"Map", &cGameMenu::getMapButton, false, true, "pick " + here + " in the archive", "on the map"},
        {"Main menu", &cGameMenu::getMainMenuButton, false, true, "in the archive", "on the map"},
        {"Map", &cGameMenu::getMapButton, true, false, "replaces the farm kept in " + nameOf(0), "restart"},
        {"Restart", &cGameMenu::getRestartButton, false, false, "Restart " + here + "?", "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.otherKept ? ", another farm kept" : "") + (c.won ? ", won" : ""));
        const WString won = modeKey(u"Level1");
        if (c.won)
            cProfile::setInt(won, 0);
        else
            cProfile::props<PROP_INT>().erase(won);
        if (c.otherKept) {
            // What the game would hold had the farm of the first level
            // stayed: a saved level of it (an empty field).
            sSavedLevel kept;
            kept.story = story;
            const std::vector<Byte> image = writeSavedLevel(kept);
            iFileManager::getInstance()->writeFile(cLevel::makeStoredLevelFullFileName(story), image.data(),
                                                   static_cast<ULong>(image.size()));
        }
        cYesNoPanel* question = askPauseMenu(game, c.get);
        ASSERT_NE(question, nullptr);
        const std::string asked = shownQuestion(question);
        EXPECT_TRUE(says(asked, here)) << asked;
        EXPECT_TRUE(says(asked, c.says)) << asked;
        EXPECT_FALSE(says(asked, c.saysNot)) << asked;
        game.click(*question->getNoButton());
        ASSERT_TRUE(game.until(GameDriver::pauseMenuReady, kWait, "the menu after No"));
        game.click(*cGameMenu::getInstance()->getResumeButton());
        ASSERT_TRUE(game.until([] { return !cGameMenu::getInstance()->isVisible(); }, kWait, "the level again"));
    }
}

// The main menu's Exit ends the game and nothing else: its question says so
// and that the kept farm stays, and is not read as giving the farm up.
TEST(KeptFarmExit, TheExitQuestionSaysTheGameEndsAndTheFarmStays) {
    qvtest::BuiltData data;
    ASSERT_TRUE(data.mount()) << "QV_DATA_DIR names the built data folder";
    std::string asked;
    {
        const cResourceRef<iXML> doc(data.resources().getXML(String("MainMenu/YesNoExit.xml")));
        iXML* texts = nullptr;
        iXML* question = nullptr;
        if (doc.get() && doc->get(String("SubTexts"), texts) && texts && texts->get(String("Question"), question) &&
            question)
            asked = (*question)[u"String"].narrow();
    }
    data.unmount();
    ASSERT_FALSE(asked.empty()) << "the exit panel's question";
    EXPECT_TRUE(says(asked, "game")) << asked;
    EXPECT_TRUE(says(asked, "farm is kept")) << asked;
    EXPECT_FALSE(says(asked, "Leave the farm")) << asked;
}

INSTANTIATE_TEST_SUITE_P(BothModes, KeptFarm, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& _info) { return modeName(_info.param); });

}  // namespace
