// The shipped program continuing a saved unfinished level that does not fit
// the level it names or its player, as a player meets it under X with real
// clicks: Play says in a box which file was set aside, the map stands, the
// first level is played from its card, new, and the game ends with code 0,
// every time.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Game/level/SavedLevel.h"
#include "e2e/RealGame.h"
#include "support/WindowTestSupport.h"

using namespace qvtest;
using namespace std::chrono_literals;

namespace {

// Ann, who has won nothing yet, and her saved level of the first level as
// the game writes one (an empty field), changed as the case says.
std::map<std::string, std::string> annWithSavedLevel(void (*_change)(sSavedLevel&)) {
    sSavedLevel r;
    r.money = 500;
    r.levelTime = 23;
    r.pets[PET_RAM] = 2;
    _change(r);
    const std::vector<Engine::Byte> image = writeSavedLevel(r);
    return {
        {"profiles/profiles.xml",
         "<Profiles NextID='2' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/>"
         "</Profiles>"},
        {"profiles/00000001.xml",
         "<Props Name='Ann'><prop Name='Level0' Val='-1' Type='Int'/>"
         "<prop Name='GoldMoney' Val='4321' Type='ULong'/></Props>"},
        {"profiles/00000001.save", std::string(image.begin(), image.end())},
    };
}

// Two starts, each on the same files: the same refusal, no fatal error.
void continueTwice(void (*_change)(sSavedLevel&)) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first start" : "second start");
        XSession x;
        ASSERT_TRUE(x.failure().empty()) << x.failure();
        RealGame game(x, {}, annWithSavedLevel(_change));
        ASSERT_TRUE(game.failure().empty()) << game.failure();
        ASSERT_TRUE(game.skipLogos(kScreen)) << "no main menu after the logos";
        ASSERT_TRUE(game.waitUntilShown(shown::menu, kPanel));
        std::this_thread::sleep_for(500ms);
        game.clickAt(400, kPlayY);
        // The box names the file; its OK sits in the middle of its foot.
        unsigned long box = 0;
        ASSERT_TRUE(waitFor([&] { return (box = x.findWindow("Saved games")) != 0; }, kScreen))
            << "no box; windows: " << ::testing::PrintToString(x.windowTitles()) << "\n"
            << game.errorLog();
        const std::string saved = (game.userFolder() / "profiles" / "00000001.save").string();
        EXPECT_NE(game.errorLog().find("Told the player: The saved file \"" + saved +
                                       "\" (the unfinished level) was damaged and could not be restored; the "
                                       "level starts anew. The damaged copy is kept beside it."),
                  std::string::npos)
            << game.errorLog();
        const sScreenRect r = x.geometry(box);
        x.click(r.x + r.width / 2, r.y + r.height - 24);
        ASSERT_TRUE(waitFor([&] { return x.findWindow("Saved games") == 0; }, kPanel)) << "the box did not close";
        ASSERT_TRUE(waitFor([&] { return game.showsMap(); }, kScreen)) << "no map";
        // The first level's card, and Yes: the level's start panel (a new
        // level) comes.
        ASSERT_TRUE(waitFor(
            [&] {
                game.clickAt(150, 270);
                std::this_thread::sleep_for(1s);
                return game.shows(shown::firstUser);
            },
            kScreen));
        ASSERT_TRUE(waitFor(
            [&] {
                if (!game.shows(shown::firstUser) || !game.showsMap()) return true;
                game.clickAt(310, 380);
                std::this_thread::sleep_for(1s);
                return !game.shows(shown::firstUser) || !game.showsMap();
            },
            kScreen));
        ASSERT_TRUE(game.waitUntilShown(shown::firstUser, kScreen)) << "no start panel of a new level";
        EXPECT_TRUE(game.otherWindows().empty()) << ::testing::PrintToString(game.otherWindows());
        EXPECT_TRUE(game.running());
        ASSERT_EQ(kill(game.pid(), SIGTERM), 0);
        int status = 0;
        ASSERT_TRUE(game.waitForExit(kExit, status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(std::filesystem::exists(saved + ".broken")) << "the refused file is not kept aside";
        EXPECT_NE(game.readText("profiles/00000001.xml").find("\"4321\""), std::string::npos)
            << game.readText("profiles/00000001.xml");
    }
}

}  // namespace

TEST(RealGameSavedLevel, AUnicornOnTheFirstWorldsFieldStartsTheFirstLevelAnewEveryTime) {
    continueTwice([](sSavedLevel& r) { r.pets[PET_UNICORN] = 1; });
}

TEST(RealGameSavedLevel, ALevelThePlayerHasNotOpenedIsNotPlayedAndTheFirstStartsAnew) {
    continueTwice([](sSavedLevel& r) { r.levelIndex = 5; });
}
