// A named pipe where the game reads a per-user file, which an open of a
// file would wait on for good (the game would never reach its menu, nor act
// on a signal): a pipe at the last good copy of a damaged per-user file (the
// list of players, a player's progress, the settings, the unfinished
// level). The game reaches its menu, or the level starts anew, and the
// player is told which file was not read and why. What the opener does with
// every kind of thing at a name is in the file system's own tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "MainMenu/MainMenu.h"
#include "shell/MainLoop.h"
#include "support/GameDriver.h"
#include "support/PipeWatch.h"
#include "support/Unavailable.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"

using namespace Engine;

namespace {

namespace fs = std::filesystem;

using qvtest::kWait;

const std::map<std::string, std::string> kPlayersFiles = {
    {"profiles/profiles.xml",
     "<Profiles NextID='2' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/></Profiles>"},
    {"profiles/00000001.xml",
     "<Props Name='Ann'><prop Name='Level0' Val='2' Type='Int'/><prop Name='GoldMoney' Val='3' Type='ULong'/></Props>"},
};

bool atMenu() {
    cMainMenu* menu = cMainMenu::getInstance();
    cMainLoop* loop = cMainLoop::getInstance();
    return menu && menu->isIdle() && loop && loop->getState() == cMainLoop::STATE_RUN;
}

std::string allTold(const qvtest::GameDriver& _game) {
    std::string all;
    for (const auto& box : _game.messageBoxes().boxes()) all += box.text + "\n";
    return all;
}

}  // namespace

// A damaged per-user file whose last good copy is a pipe: the file is set
// aside, the pipe is not opened as a file, the game reaches its menu and
// tells the player, naming the copy.
TEST(PipesAtFiles, APipeAtALastGoodCopyIsNotWaitedOn) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const struct {
        const char* what;
        const char* path;
        const char* damaged;
    } cases[] = {
        {"the list of players", "profiles/profiles.xml", "<Profiles"},
        {"a player's progress", "profiles/00000001.xml", "<Props Name='Ann'/>"},
        {"the settings", "sys/settings.xml", "<main/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetPlayerNotices();
        qvtest::GameDriver::sOptions options;
        options.commonFiles = kPlayersFiles;
        options.commonFiles[c.path] = c.damaged;
        qvtest::GameDriver game(options);
        const fs::path file = game.commonRoot() / "Quorvin Farm" / c.path;
        const fs::path last = file.string() + ".last";
        qvtest::makePipe(last);
        {
            const qvtest::cPipeWatch watch({last});
            game.start();
            EXPECT_TRUE(game.until(atMenu, kWait, "the main menu"));
            EXPECT_FALSE(watch.waited()) << "the game waited on the pipe";
            game.stop();
        }
        const std::string told = allTold(game);
        EXPECT_NE(told.find("The last good copy \"" + last.string() + "\""), std::string::npos) << told;
        EXPECT_NE(told.find("it is no ordinary file"), std::string::npos) << told;
        // Left as it is, or replaced by a copy the game wrote since.
        const fs::file_status now = fs::symlink_status(last);
        EXPECT_TRUE(fs::is_fifo(now) || fs::is_regular_file(now));
    }
}

// The unfinished level damaged, its last good copy a pipe: Continue starts
// the level anew without waiting, and the player is told of both files.
TEST(PipesAtFiles, APipeAtTheSavedLevelsLastGoodCopyIsNotWaitedOn) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    resetPlayerNotices();
    qvtest::GameDriver::sOptions options;
    options.commonFiles = kPlayersFiles;
    qvtest::GameDriver game(options);
    game.start();
    ASSERT_TRUE(game.until(atMenu, kWait, "the main menu"));
    cLevels::getInstance()->loadXML();
    iFileManager* files = iFileManager::getInstance();
    const String path = cLevel::makeStoredLevelFullFileName(false);
    files->writeFile(path, "x", 1);
    const fs::path disk = files->commonDiskPath(path);
    const fs::path last = disk.string() + ".last";
    qvtest::makePipe(last);
    cGame* screen = nullptr;
    {
        const qvtest::cPipeWatch watch({last});
        screen = game.enterLevel(0);
        EXPECT_FALSE(watch.waited()) << "the game waited on the pipe";
    }
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->getLevel()->isStarted()) << "a new level";
    const std::string told = allTold(game);
    EXPECT_NE(told.find("\"" + disk.string() + "\" (the unfinished level)"), std::string::npos) << told;
    EXPECT_NE(told.find("The last good copy \"" + last.string() +
                        "\" (of the unfinished level) cannot be read: it is "
                        "no ordinary file"),
              std::string::npos)
        << told;
}
