// The shipped program, as a player meets it: started on the demo data in a
// private X server and driven by real keys and clicks through XTest, with no
// fake input anywhere in it. What it did is read back from the screen (the
// demo pictures where the panels are drawn) and from the files it keeps in
// the per-user folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/RealGame.h"
#include "support/WindowTestSupport.h"

using namespace qvtest;
using namespace std::chrono_literals;

namespace {

// A game that is up, its logos skipped and its first player named by typing
// and Return.
class RealGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.failure().empty()) << x.failure();
        game = std::make_unique<RealGame>(x);
        ASSERT_TRUE(game->failure().empty()) << game->failure();
    }
    void TearDown() override {
        if (HasFailure() && game) game->keepScreen("end");
        game.reset();
    }

    void reachFirstUserPanel() {
        ASSERT_TRUE(game->skipLogos(kScreen)) << "no main menu after the logos";
        ASSERT_TRUE(game->waitUntilShown(shown::firstUser, kScreen)) << "no first-player panel";
    }
    void namePlayer(const std::string& name) {
        reachFirstUserPanel();
        x.type(name);
        x.tap("Return");
        ASSERT_TRUE(game->waitUntilShown(shown::menu, kPanel)) << "Return did not confirm the name";
    }
    // Exit, then Yes: the program ends by itself with code 0.
    void exitByYes() {
        game->clickAt(400, kExitY);
        ASSERT_TRUE(game->waitUntilShown(shown::exitQuestion, kPanel)) << "no exit question";
        game->clickAt(305, 400);
        expectExitCodeZero("Yes did not end the game");
    }

    // Play or Story game: the menu fades out and the game then shows the map
    // or, while it has none, the main menu again (the story's comics first
    // when they are due, each page continued by its button). Never the error
    // box, and the game keeps running. True when the map came.
    bool startAGame(float y) {
        game->clickAt(400, y);
        EXPECT_TRUE(waitFor([&] { return !game->shows(shown::menu); }, kPanel)) << "the button did not answer";
        bool map = false;
        std::string trouble;
        const bool landed = waitFor(
            [&] {
                if (const std::vector<std::string> others = game->otherWindows(); !others.empty())
                    trouble = "a window titled \"" + others.front() + "\" came up";
                else if (!game->running())
                    trouble = "the game ended";
                if (!trouble.empty()) return true;
                if (game->shows(shown::comics)) {
                    game->clickAt(680, 544);
                    std::this_thread::sleep_for(500ms);
                    return false;
                }
                if (game->showsMap()) return map = true;
                return game->shows(shown::menu);
            },
            kScreen);
        EXPECT_EQ(trouble, "");
        EXPECT_TRUE(landed) << "neither the map nor the main menu came";
        return map;
    }

    // The signal (SIGTERM, SIGINT) ends the game wherever it is, with code 0.
    void endBySignal(int signal) {
        ASSERT_EQ(kill(game->pid(), signal), 0);
        expectExitCodeZero(std::string("signal ") + strsignal(signal) + " did not end the game");
    }
    void expectExitCodeZero(const std::string& notEnded) {
        int status = 0;
        ASSERT_TRUE(game->waitForExit(kExit, status)) << notEnded;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    // The player's list names the player, the player's own file is there,
    // and so are the settings.
    void expectPlayerKept(const std::string& name) {
        EXPECT_NE(game->readText("profiles/profiles.xml").find(name), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(game->userFolder() / "profiles" / "00000001.xml"));
        EXPECT_NE(game->readText("sys/settings.xml").find("<graphics"), std::string::npos);
    }

    XSession x;
    std::unique_ptr<RealGame> game;
};

}  // namespace

// The window is named after the game and shows the game's icon, the
// picture of the data folder.
TEST_F(RealGameTest, TheWindowShowsTheGamesTitleAndIcon) {
    const unsigned long window = x.findWindow("Quorvin Farm");
    ASSERT_NE(window, 0u) << "no window titled as the game";
    int width = 0, height = 0;
    const std::vector<std::uint32_t> shownIcon = x.icon(window, width, height);
    const platform::image::sImage expected = readImage(std::filesystem::path(std::getenv("QV_DATA_DIR")) / "icon.png");
    ASSERT_EQ(width, static_cast<int>(expected.width));
    ASSERT_EQ(height, static_cast<int>(expected.height));
    ASSERT_EQ(shownIcon.size(), expected.pixels.size());
    int opaque = 0;
    for (std::size_t i = 0; i < shownIcon.size(); ++i) {
        if ((expected.pixels[i] >> 24) != 0xFF) continue;
        ++opaque;
        EXPECT_TRUE(samePixel(shownIcon[i], expected.pixels[i])) << i;
    }
    EXPECT_GT(opaque, width * height / 4) << "an icon with hardly anything in it";
}

TEST_F(RealGameTest, LogosAreSkippedByAKeyAndByAClick) {
    // Each logo stays four seconds unless skipped (more than two once it is
    // fully shown); a skip shows at once. Only the time tells a skip from the
    // logo's own end, so these two bounds stay tight: a logo seen fully shown
    // would go by itself two seconds later at the earliest.
    ASSERT_TRUE(game->waitUntilShown(shown::logo1, kScreen)) << "no first logo";
    x.tap("space");
    EXPECT_TRUE(waitFor([&] { return !game->shows(shown::logo1); }, 2s)) << "the key did not skip the logo";
    ASSERT_TRUE(game->waitUntilShown(shown::logo2, kPanel)) << "no second logo";
    game->clickAt(400, 300);
    EXPECT_TRUE(waitFor([&] { return !game->shows(shown::logo2); }, 2s)) << "the click did not skip the logo";
    ASSERT_TRUE(game->waitUntilShown(shown::logo3, kPanel)) << "no third logo";
    x.tap("Return");
    EXPECT_TRUE(game->waitUntilShown(shown::firstUser, kScreen)) << "no first-player panel after the logos";
}

// The pointer rests on Exit while the name is typed and confirmed by Return:
// the menu that comes up under it answers a click there at once (a key is no
// double click whose second press the page must let pass).
TEST_F(RealGameTest, AFirstPlayerNamedAndConfirmedByReturnIsKeptAndExitYesEndsWithCodeZero) {
    reachFirstUserPanel();
    x.type("Ann");
    game->moveTo(400, kExitY);
    x.tap("Return");
    ASSERT_TRUE(game->waitUntilShown(shown::menu, kPanel)) << "Return did not confirm the name";
    x.button(1, true);
    std::this_thread::sleep_for(60ms);
    x.button(1, false);
    ASSERT_TRUE(game->waitUntilShown(shown::exitQuestion, kPanel))
        << "Exit, under the resting pointer as the menu came, did not answer the first click";
    game->clickAt(305, 400);
    expectExitCodeZero("Yes did not end the game");
    expectPlayerKept("Ann");
}

TEST_F(RealGameTest, AFirstPlayerNamedAndConfirmedByClickingOkIsKept) {
    reachFirstUserPanel();
    x.type("Bob");
    game->clickAt(400, 385);
    ASSERT_TRUE(game->waitUntilShown(shown::menu, kPanel)) << "OK did not confirm the name";
    exitByYes();
    expectPlayerKept("Bob");
}

TEST_F(RealGameTest, EachMainMenuButtonReachesItsPanelAndTheMenuComesBack) {
    namePlayer("Ann");
    struct Case {
        const char* name;
        float y;
        sShownPicture panel;
        float backX, backY;  // the panel's way back; 0: none (the menu stays)
    };
    const Case cases[] = {
        {"options", kOptionsY, shown::options, 400, 470}, {"awards", kAwardsY, shown::awards, 400, 550},
        {"credits", kCreditsY, shown::credits, 400, 490}, {"change player", kPlayersY, shown::players, 535, 470},
        {"exit", kExitY, shown::exitQuestion, 495, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->clickAt(400, c.y);
        ASSERT_TRUE(game->waitUntilShown(c.panel, kPanel)) << "the button did not answer";
        if (c.backX > 0)
            game->clickAt(c.backX, c.backY);
        else
            std::this_thread::sleep_for(1s);  // time to hide, were it to
        // Back on the menu, with the panel gone (several panels share the
        // menu's wooden look where they overlap it).
        ASSERT_TRUE(
            waitFor([&] { return game->shows(shown::menu) && (c.backX == 0 || !game->shows(c.panel)); }, kPanel))
            << "the menu did not come back";
        std::this_thread::sleep_for(300ms);
    }
    // Play and Story game lead to the map; a game that reached it is ended
    // there and the next button is tried in a new one.
    bool onMap = false;
    for (const auto& [name, y] : {std::pair{"play", kPlayY}, std::pair{"story game", kStoryY}}) {
        SCOPED_TRACE(name);
        if (onMap) {
            endBySignal(SIGTERM);
            game = std::make_unique<RealGame>(x);
            ASSERT_TRUE(game->failure().empty()) << game->failure();
            namePlayer("Cid");
        }
        onMap = startAGame(y);
        ASSERT_FALSE(HasFailure());
        std::this_thread::sleep_for(300ms);
    }
    if (onMap)
        endBySignal(SIGTERM);
    else
        exitByYes();
}

TEST_F(RealGameTest, DraggingTheSoundSliderChangesTheStoredVolume) {
    namePlayer("Ann");
    ASSERT_TRUE(game->lowerTheSoundInTheOptions());
    exitByYes();
    const int volume = game->savedSoundVolume();
    ASSERT_NE(volume, -1) << game->readText("sys/settings.xml");
    EXPECT_GE(volume, 8);
    EXPECT_LE(volume, 22);
}

TEST_F(RealGameTest, TheFullScreenBoxTurnsFullScreenOnAndOff) {
    namePlayer("Ann");
    game->clickAt(400, kOptionsY);
    ASSERT_TRUE(game->waitUntilShown(shown::options, kPanel));
    const sScreenRect windowed = x.geometry(x.findWindow("Quorvin Farm"));
    game->clickAt(330, 415);
    ASSERT_TRUE(waitFor(
        [&] {
            const sScreenRect r = x.geometry(x.findWindow("Quorvin Farm"));
            return r.width == x.width() && r.height == x.height();
        },
        kPanel))
        << "the window did not cover the screen";
    // The panel is where it belongs on the bigger screen, and the box answers.
    ASSERT_TRUE(game->waitUntilShown(shown::options, kPanel));
    game->clickAt(330, 415);
    ASSERT_TRUE(waitFor(
        [&] {
            const sScreenRect r = x.geometry(x.findWindow("Quorvin Farm"));
            return r.width == windowed.width && r.height == windowed.height;
        },
        kPanel))
        << "the window did not come back";
    ASSERT_TRUE(game->waitUntilShown(shown::options, kPanel));
    game->clickAt(400, 470);
    ASSERT_TRUE(game->waitUntilShown(shown::menu, kPanel));
    exitByYes();
    EXPECT_NE(game->readText("sys/settings.xml").find("fullscreen=\"0\""), std::string::npos);
}

// SIGTERM and SIGINT end the game as closing its window does, wherever it
// is: the players and settings are written and the exit code is 0.
TEST_F(RealGameTest, TerminationSignalsEndTheGameWithEverythingSaved) {
    namePlayer("Ann");
    game->clickAt(400, kOptionsY);
    ASSERT_TRUE(game->waitUntilShown(shown::options, kPanel));
    endBySignal(SIGTERM);
    expectPlayerKept("Ann");
}

TEST_F(RealGameTest, SigintDuringTheLogosEndsTheGameWithCodeZero) {
    ASSERT_TRUE(game->waitUntilShown(shown::logo1, kScreen)) << "no first logo";
    endBySignal(SIGINT);
    EXPECT_NE(game->readText("sys/settings.xml").find("<graphics"), std::string::npos);
}

// The display going away mid-level ends the game as a termination signal
// does, drawing nothing more: the unfinished level, the best times, the
// players and the settings are written, and the exit code is 0.
TEST_F(RealGameTest, LosingTheDisplayMidLevelEndsTheGameWithEverythingSaved) {
    namePlayer("Ann");
    ASSERT_TRUE(game->enterFirstLevel(kScreen)) << "Play, the first level's line and Yes did not lead to the level";
    ASSERT_TRUE(game->startLevel(kScreen)) << "the level's start panel did not go";
    ASSERT_TRUE(game->waitForLevelClock(2, kScreen)) << "the level's clock did not go on";
    x.killServer();
    expectExitCodeZero("the game kept running without its display");
    expectPlayerKept("Ann");
    const float saved = game->savedLevelTime();
    EXPECT_GT(saved, 0) << "the level was not saved";
    EXPECT_NE(game->readText("besttimes.xml").find("<BestTimes>"), std::string::npos) << "no best times";
    EXPECT_NE(game->output().find("The display connection was lost: the game ends."), std::string::npos)
        << game->output();
    // The next run, on a display of its own, continues the level from there.
    XSession next;
    ASSERT_TRUE(next.failure().empty()) << next.failure();
    // The game goes before its display does, whatever the test's end.
    struct EndsFirst {
        std::unique_ptr<RealGame>& game;
        ~EndsFirst() { game.reset(); }
    } endsFirst{game};
    ASSERT_TRUE(game->startAgain(&next)) << game->failure();
    ASSERT_TRUE(game->skipLogos(kScreen)) << "no main menu after the logos";
    ASSERT_TRUE(game->waitUntilShown(shown::menu, kScreen));
    ASSERT_TRUE(game->enterFirstLevel(kScreen)) << "the map's question to continue did not lead to the level";
    // It loads and runs on from its saved time: its clock turns.
    ASSERT_TRUE(game->waitForLevelClock(2, kScreen)) << "the continued level's clock did not go on";
    endBySignal(SIGTERM);
    EXPECT_GT(game->savedLevelTime(), saved) << "the level did not go on from its save\n" << game->errorLog();
    EXPECT_EQ(game->errorLog().find("The saved level \""), std::string::npos) << game->errorLog();
}

// A window size no screen has or none could be played in, one larger than
// the screen (1024 by 768 here) holds, or a full screen neither on nor off,
// in the player's own settings file: the game
// opens its default window instead and says so in a box naming the settings,
// goes on once the box is closed, and does not write the failed values back.
TEST(RealGameSettings, AWindowNoScreenHasGivesWayToTheDefaultWindowAndIsNotWrittenBack) {
    struct Case {
        const char* name;
        const char* asked;  // the graphics section's attributes
    };
    const Case cases[] = {
        {"huge width, negative height", R"(width="100000" height="-1" fullscreen="0")"},
        {"wider than the graphics make", R"(width="100000" height="600" fullscreen="0")"},
        {"one pixel, where nothing could be seen", R"(width="1" height="1" fullscreen="0")"},
        {"full screen neither 0 nor 1", R"(width="800" height="600" fullscreen="2")"},
        {"larger than the screen holds", R"(width="1920" height="1080" fullscreen="0")"},
        {"far larger than the screen holds", R"(width="16000" height="12000" fullscreen="0")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XSession x;
        ASSERT_TRUE(x.failure().empty()) << x.failure();
        RealGame game(x, {}, {{"sys/settings.xml", std::string("<main><graphics ") + c.asked + "/></main>"}});
        ASSERT_TRUE(game.failure().empty()) << game.failure();
        // The box, over the game's window; its OK sits in the middle of its
        // foot.
        unsigned long box = 0;
        ASSERT_TRUE(waitFor([&] { return (box = x.findWindow("Settings")) != 0; }, kPanel))
            << "no box; windows: " << ::testing::PrintToString(x.windowTitles()) << "\n"
            << game.output() << game.errorLog();
        const std::string log = game.errorLog();
        EXPECT_NE(log.find(std::string("The game's window cannot be made as the settings ask (") + c.asked + " in \"" +
                           (game.userFolder() / "sys" / "settings.xml").string() + "\")"),
                  std::string::npos)
            << log;
        const sScreenRect r = x.geometry(box);
        x.click(r.x + r.width / 2, r.y + r.height - 24);
        // The game goes on in its default window.
        ASSERT_TRUE(waitFor([&] { return x.findWindow("Settings") == 0; }, kPanel)) << "the box did not close";
        ASSERT_TRUE(game.waitUntilShown(shown::logo1, kScreen)) << "the game did not go on";
        const sScreenRect window = x.geometry(x.findWindow("Quorvin Farm"));
        EXPECT_EQ(window.width, 800);
        EXPECT_EQ(window.height, 600);
        ASSERT_EQ(kill(game.pid(), SIGTERM), 0);
        int status = 0;
        ASSERT_TRUE(game.waitForExit(kExit, status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string settings = game.readText("sys/settings.xml");
        EXPECT_NE(settings.find(R"(<graphics fullscreen="0" height="600" reserve_sprite_count="1024" width="800" />)"),
                  std::string::npos)
            << settings;
    }
}

// A second copy of the game on the same saved games, from the same session
// or another one (its own runtime folder), with a display or without: it
// says why it ends on standard error, ends with code 0, and the running copy
// comes to the front; the running copy goes on alone.
TEST(RealGameCopies, ASecondCopyOnTheSameSavedGamesSaysWhyAndRaisesTheFirst) {
    XSession x;
    ASSERT_TRUE(x.failure().empty()) << x.failure();
    RealGame game(x);
    ASSERT_TRUE(game.failure().empty()) << game.failure();
    const std::string told = "Another copy of the game is running on the same saved games (\"" +
                             game.userFolder().string() + "/\", process " + std::to_string(game.pid()) +
                             "): this copy ends, and the running one is asked to come to the front.";
    struct Case {
        const char* name;
        bool sameRuntime;
        bool display;
    };
    const Case cases[] = {
        {"same session", true, true},
        {"another session", false, true},
        {"another session without a display", false, false},
        {"same session without a display", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The running copy's window under one of ours: the raise brings it up.
        const sScreenRect area = x.geometry(x.findWindow("Quorvin Farm"));
        x.cover(area);
        const int cx = area.x + area.width / 2, cy = area.y + area.height / 2;
        ASSERT_EQ(x.pixel(cx, cy), XSession::kCoverColour);
        const RealGame::sSecondCopy second = game.runSecondCopy(c.sameRuntime, c.display, std::chrono::seconds(30));
        EXPECT_EQ(second.status, 0) << second.output;
        EXPECT_NE(second.output.find(told), std::string::npos) << second.output;
        EXPECT_TRUE(waitFor([&] { return x.pixel(cx, cy) != XSession::kCoverColour; }, kPanel))
            << "the running copy did not come to the front";
        EXPECT_TRUE(game.running());
        EXPECT_EQ(x.windowTitles(), std::vector<std::string>{"Quorvin Farm"});
        x.uncover();
    }
    ASSERT_EQ(kill(game.pid(), SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(game.waitForExit(kExit, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
