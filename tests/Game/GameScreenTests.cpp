// The level screen: it starts covered, the start panel drops in once the
// fade is down to 0.3, the clock stands until the panel's OK, and the exit
// fades out before the switcher may go on.
#include <gtest/gtest.h>

#include "Common/YesNoPanel.h"
#include "Game/Game.h"
#include "Game/GameMenu.h"
#include "Game/Level.h"
#include "Game/LevelFixtures.h"
#include "Game/LevelStartPanel.h"
#include "Game/StatusPanel.h"
#include "Ui/GameMode.h"
#include "Ui/TextButton.h"
#include "shell/ShellSupport.h"
#include "support/Thrown.h"
#include "system/FileManager.h"
#include "system/Profile.h"

using namespace Engine;
using qvtest::ShellInstallation;

namespace {

// Carries both mode sections because the first test builds the screen in normal and in story mode.
// The Music element has to be there: the refusal test leaves it out and the screen's constructor
// throws. The grass zone lies 20 units inside the moving zone on each side, for example 100 to 700
// across against 120 to 680.
const char* const GAME_XML =
    "<Game><FadeEffect Visible='1' Enable='1' Picture='Game/fade.png' position='400 300' size='800 600'/>"
    "<Music><w0 Mus=''/></Music>"
    "<w0><MovingZone OutsideRect='100 200 700 550' CutTopLeft='100 200' CutTopRight='700 200' "
    "CutBottomRight='700 550' CutBottomLeft='100 550'/>"
    "<GrassZone OutsideRect='120 220 680 530' CutTopLeft='120 220' CutTopRight='680 220' CutBottomRight='680 530' "
    "CutBottomLeft='120 530'/><StandartGame/><StorylineGame/></w0></Game>";

const char* const START_PANEL =
    "<PanelLevelStart><StyleCommon Visible='1' Enable='1' Picture='Common/panel.png' position='400 300' "
    "size='400 300'/><OkButton Visible='1' Enable='1' Picture='Common/button.png' position='400 390' "
    "size='160 48'/></PanelLevelStart>";

const char* const GAME_MENU =
    "<GameMenu><StyleCommon Visible='1' Enable='1' Picture='Common/panel.png' position='400 300' size='400 300'/>"
    "<ContinueButton Visible='1' Enable='1' Picture='Common/button.png' position='400 200' size='160 48'/>"
    "<RestartButton Visible='1' Enable='1' Picture='Common/button.png' position='400 260' size='160 48'/>"
    "<MapButton Visible='1' Enable='1' Picture='Common/button.png' position='400 320' size='160 48'/>"
    "<MainMenuButton Visible='1' Enable='1' Picture='Common/button.png' position='400 380' size='160 48'/>"
    "</GameMenu>";

const char* const YES_NO =
    "<PanelYesNo><StyleCommon Visible='1' Enable='1' Picture='Common/panel.png' position='400 300' size='400 300'/>"
    "<YesButton Visible='1' Enable='1' Picture='Common/button.png' position='310 380' size='160 48'/>"
    "<NoButton Visible='1' Enable='1' Picture='Common/button.png' position='490 380' size='160 48'/></PanelYesNo>";

// Declare it before the cGame in a test, so that the screen is destroyed first, while the
// installation and the level list still exist. Among its own members levels goes before shell, as
// members are destroyed in reverse order.
struct GameWorld {
    // The files are written before the shell starts, and the level list is loaded last, from the
    // catalogue written here. A test can swap Game.xml through _game, while the panel layouts stay
    // the same. The 210 of StartMoney is the sum the first test expects on the status panel.
    explicit GameWorld(const std::string& _game = GAME_XML) {
        qvtest::writeCatalogues(shell, qvtest::catalogueXml(qvtest::levelXml("Name='Meadow' StartMoney='210'")));
        shell.data("Game.xml", _game);
        shell.data("Game/Grass.xml", "<Grass/>");
        shell.data("Game/UI/PanelLevelStart.xml", START_PANEL);
        shell.data("Game/UI/GameMenu.xml", GAME_MENU);
        shell.data("Common/PanelYesNo.xml", YES_NO);
        shell.start();
        cProfile::clearProps();
        levels.loadXML();
    }
    // Tests build several worlds in one loop, so the mode and the profile properties are reset
    // here and not left to the start of the next test. The body runs before the members are
    // destroyed, so the shell is still there.
    ~GameWorld() {
        isStoryMode = false;
        cProfile::clearProps();
    }
    ShellInstallation shell;
    cLevels levels;
};

TEST(GameScreen, StartsCoveredDropsTheStartPanelAtAlphaPoint3AndRunsTheClockAfterOk) {
    for (Bool story : {false, true}) {
        SCOPED_TRACE(story ? "story" : "normal");
        GameWorld world;
        // The mode is set before the screen is constructed, so that the constructor and the level
        // it creates already run under it.
        isStoryMode = story;
        cGame game;
        cLevelStartPanel* panel = cLevelStartPanel::getInstance();
        ASSERT_NE(panel, nullptr);
        EXPECT_FLOAT_EQ(game.getFade()->getCurrent(), 1.0f);
        EXPECT_TRUE(game.isStartPanelPending());
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(cStatusPanel::getInstance()->getMoney(), 210u);
        EXPECT_FALSE(game.isIdle());

        // Holds the fade as it was one frame before the panel dropped. With the two checks after
        // the loop it pins the drop to the frame that crosses the limit: with a limit of 0.3,
        // going from 0.32 to 0.28 passes, while 0.28 to 0.26 would mean the panel came late. The
        // cap of 200 frames turns a panel that never comes into a failed assertion instead of an
        // endless loop.
        Float before = game.getFade()->getCurrent();
        int frames = 0;
        while (game.isStartPanelPending() && frames < 200) {
            before = game.getFade()->getCurrent();
            world.shell.frame();
            ++frames;
        }
        ASSERT_FALSE(game.isStartPanelPending());
        EXPECT_LE(game.getFade()->getCurrent(), cGame::START_PANEL_ALPHA);
        EXPECT_GT(before, cGame::START_PANEL_ALPHA);
        EXPECT_TRUE(panel->isShowing());
        EXPECT_TRUE(panel->isVisible());

        // The clock stands while the panel waits.
        world.shell.frames(60);
        EXPECT_FALSE(game.getLevel()->isStarted());
        EXPECT_FLOAT_EQ(game.getLevel()->getLevelTime(), 0);
        // A panel waiting for its OK counts as idle although the clock stands; the screen was not
        // idle at the start, while it was still covered.
        EXPECT_TRUE(game.isIdle());

        cLevelStartPanel::onOk(panel->getOkButton());
        EXPECT_TRUE(game.getLevel()->isStarted());
        world.shell.frames(30);
        EXPECT_GT(game.getLevel()->getLevelTime(), 0);
        EXPECT_EQ(game.getLevel()->getMedal(), 0);
        EXPECT_FALSE(panel->isVisible());
    }
}

// exitLevel hands the result over and fades out; the switcher waits for
// the fade (isIdle false meanwhile). Only 3 sets no-save.
TEST(GameScreen, ExitLevelFadesOutWithItsResult) {
    for (Int result : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(result);
        GameWorld world;
        cGame game;
        world.shell.frames(40);
        cLevelStartPanel::onOk(cLevelStartPanel::getInstance()->getOkButton());
        // The panel leaves meanwhile.
        EXPECT_FALSE(game.isIdle());
        world.shell.frames(20);
        // The screen must be idle before the exit, otherwise the false expected right after
        // exitLevel could come from the leaving start panel and would prove nothing about the
        // fade.
        ASSERT_TRUE(game.isIdle());
        game.exitLevel(result);
        EXPECT_TRUE(game.isLoopFinished());
        EXPECT_EQ(game.getLoopResult(), result);
        // Result 4 leaves the flag unset here, yet a story restart through the game menu ends with
        // 4 and the flag set, so on that path the flag does not come from exitLevel's result.
        EXPECT_EQ(game.getLevel()->isNoSave(), result == 3);
        EXPECT_FALSE(game.isIdle());
        // Taken before any further frame, so even one more step of the level clock during the fade
        // would show as a difference.
        const Float time = game.getLevel()->getLevelTime();
        world.shell.frames(3);
        EXPECT_FALSE(game.isIdle());
        // The level stopped with the exit.
        EXPECT_FLOAT_EQ(game.getLevel()->getLevelTime(), time);
        world.shell.frames(20);
        EXPECT_TRUE(game.isIdle());
        EXPECT_FLOAT_EQ(game.getFade()->getCurrent(), 1.0f);
    }
}

// The inner block destroys the first screen and its world before the second world is set up. A
// refused second screen must leave the instance pointer on the first one.
TEST(GameScreen, ASecondScreenAndAMissingMusicTagAreRefused) {
    {
        GameWorld world;
        cGame game;
        EXPECT_EQ(qvtest::thrownText([] { cGame second; }), "Object already exist.");
        EXPECT_EQ(cGame::getInstance(), &game);
        EXPECT_EQ(game.getMusic(), nullptr);
    }
    GameWorld world(
        "<Game><FadeEffect/><w0><MovingZone OutsideRect='0 0 10 10' CutTopRight='10 0' CutBottomRight='10 10' "
        "CutBottomLeft='0 10'/><GrassZone OutsideRect='0 0 10 10' CutTopRight='10 0' CutBottomRight='10 10' "
        "CutBottomLeft='0 10'/><StandartGame/></w0></Game>");
    // The expected text is the error followed by the functions it passed through, innermost first.
    // When a constructor throws, the object's own destructor does not run, so the null instances
    // checked next show that the failed construction cleared up the screen, the level and the
    // status panel by itself.
    EXPECT_EQ(qvtest::thrownText([] { cGame game; }), "Can't load music tag.\ncGame::loadXML\ncGame::cGame()");
    EXPECT_EQ(cGame::getInstance(), nullptr);
    EXPECT_EQ(cLevel::getInstance(), nullptr);
    EXPECT_EQ(cStatusPanel::getInstance(), nullptr);
}

// The game menu stops the level while open; its choices end the screen
// after a yes, a restart without saving and without the saved level.
TEST(GameScreen, TheGameMenuAsksThenLeavesOrRestarts) {
    // One row is one walk through the menu. A restart gives 3 in the normal game and 4 in the
    // story game, both without saving. In the "continue" row the answer is unused, because that
    // button opens no question.
    struct sCase {
        const char* name;
        bool story;
        bool answer;
        Int result;  // 0: the screen goes on
        bool noSave;
    } cases[] = {
        {"main menu", false, true, 1, false}, {"map", false, true, 2, false},   {"restart", false, true, 3, true},
        {"restart", true, true, 4, true},     {"restart", false, false, 0, false}, {"continue", false, true, 0, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.story ? " story" : "") + (c.answer ? "" : " no"));
        GameWorld world;
        isStoryMode = c.story;
        cProfile profile(u"Anne");
        profile.createProfile();
        const String saved = cLevel::makeStoredLevelFullFileName(c.story);
        iFileManager::getInstance()->writeFile(saved, "x", 1);
        cGame game;
        world.shell.frames(40);
        cLevelStartPanel::onOk(cLevelStartPanel::getInstance()->getOkButton());
        world.shell.frames(20);
        cGameMenu* menu = cGameMenu::getInstance();
        ASSERT_NE(menu, nullptr);
        menu->open();
        // Checked before the next frame: opening the menu disables the level at once, not when the
        // menu has finished appearing.
        EXPECT_FALSE(game.getLevel()->isEnabled());
        world.shell.frames(20);
        const std::string name = c.name;
        // The casts give the branches of the conditional one common type, the one onButton takes.
        // A name that matches none of the three falls through to the continue button, so a
        // misspelt row would quietly test that instead.
        cView* button = name == "main menu" ? static_cast<cView*>(menu->getMainMenuButton())
                        : name == "map"     ? static_cast<cView*>(menu->getMapButton())
                        : name == "restart" ? static_cast<cView*>(menu->getRestartButton())
                                            : static_cast<cView*>(menu->getContinueButton());
        cGameMenu::onButton(button);
        if (name != "continue") {
            ASSERT_NE(menu->getQuestion(), nullptr);
            // Choosing a button only raises the question; the loop may end no earlier than the
            // yes.
            EXPECT_FALSE(game.isLoopFinished());
            cYesNoPanel* question = menu->getQuestion();
            cYesNoPanel::onButton(c.answer ? static_cast<cView*>(question->getYesButton())
                                           : static_cast<cView*>(question->getNoButton()));
            // The menu lets go of the question within the answer call itself, for a yes as well as
            // a no.
            EXPECT_EQ(menu->getQuestion(), nullptr);
        }
        world.shell.frames(20);
        // The frames before this let a wrongly started exit show itself in the rows with result 0.
        // The result is compared just for the rows that leave the screen.
        EXPECT_EQ(game.isLoopFinished(), c.result != 0);
        if (c.result) {
            EXPECT_EQ(game.getLoopResult(), c.result);
        }
        EXPECT_EQ(game.getLevel()->isNoSave(), c.noSave);
        EXPECT_EQ(cLevel::isSavedStateExist(c.story), !c.noSave);
        if (name == "continue") {
            EXPECT_TRUE(game.getLevel()->isEnabled());
        }
    }
}

}  // namespace
