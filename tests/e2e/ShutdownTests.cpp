// How the shipped program ends when something outside it gives way: a full
// per-user folder, a kill after the options were confirmed, a link planted at
// its log's name, its window destroyed by another program, a termination
// signal while one of its boxes is up. Driven as RealGameTests drives it:
// real keys and clicks through XTest, files read back from the disk.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/RealGame.h"
#include "support/Unavailable.h"

using namespace qvtest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string fileBytes(const fs::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The processes that still carry this text in their environment (a game's
// private XDG_DATA_HOME names its processes, boxes included).
std::vector<pid_t> processesWith(const std::string& _entry) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string environment = fileBytes(entry.path() / "environ");
        if (environment.find(_entry + '\0') != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

// A small file system of its own mounted at a folder for the test's life
// (a tmpfs: filled up, it answers every write with ENOSPC, as a full disk
// does); unmounted when it goes.
class SmallDisk {
public:
    void mountAt(const fs::path& _folder) {
        if (::mount("tmpfs", _folder.c_str(), "tmpfs", 0, "size=2m,mode=0700") != 0) {
            m_failure = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
            return;
        }
        m_folder = _folder;
    }
    ~SmallDisk() {
        if (!m_folder.empty()) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    [[nodiscard]] const std::string& failure() const { return m_failure; }
    // Takes the last free byte.
    void fill() const {
        std::ofstream filler(m_folder / "filler", std::ios::binary);
        const std::string block(64 * 1024, 'x');
        for (int i = 0; i < 64 && filler; ++i) filler.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    void makeSpace() const { fs::remove(m_folder / "filler"); }

private:
    fs::path m_folder;
    std::string m_failure;
};

class ShutdownTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (HasFailure() && game) game->keepScreen("end");
        game.reset();
    }
    void start(const std::map<std::string, std::string>& _userFiles = {},
               const std::function<void(const fs::path&)>& _beforeStart = nullptr) {
        ASSERT_TRUE(x.failure().empty()) << x.failure();
        game = std::make_unique<RealGame>(x, std::map<std::string, std::string>{}, _userFiles, _beforeStart);
        ASSERT_TRUE(game->failure().empty()) << game->failure();
    }
    void namePlayer(const std::string& _name) {
        ASSERT_TRUE(game->skipLogos(kScreen)) << "no main menu after the logos";
        ASSERT_TRUE(game->waitUntilShown(shown::firstUser, kScreen)) << "no first-player panel";
        x.type(_name);
        x.tap("Return");
        ASSERT_TRUE(game->waitUntilShown(shown::menu, kPanel)) << "Return did not confirm the name";
    }
    void playFirstLevel() {
        ASSERT_TRUE(game->enterFirstLevel(kScreen)) << "Play, the first level's line and Yes did not lead to the level";
        ASSERT_TRUE(game->startLevel(kScreen)) << "the level's start panel did not go";
    }
    // The box of that title: waits for it and answers true once it came.
    bool waitForBox(const std::string& _title, std::chrono::milliseconds _limit) {
        return waitFor([&] { return x.findWindow(_title) != 0; }, _limit);
    }
    // Its OK, in the middle of its foot, until it has gone.
    bool closeBox(const std::string& _title) {
        return waitFor(
            [&] {
                const unsigned long box = x.findWindow(_title);
                if (!box) return true;
                const sScreenRect r = x.geometry(box);
                x.click(r.x + r.width / 2, r.y + r.height - 24);
                std::this_thread::sleep_for(500ms);
                return x.findWindow(_title) == 0;
            },
            kPanel);
    }
    void expectExitCode(int _code, const std::string& _notEnded) {
        int status = 0;
        ASSERT_TRUE(game->waitForExit(kExit, status)) << _notEnded;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), _code);
    }
    void expectExitCodeZero(const std::string& _notEnded) { expectExitCode(0, _notEnded); }
    // From the main menu (its player named) the first level goes on from
    // where it was saved; two turns of its clock, then SIGTERM: the level
    // saved then lies beyond the one continued.
    void continueFirstLevel(float _savedTime) {
        ASSERT_TRUE(game->skipLogos(kScreen)) << "no main menu after the logos";
        ASSERT_TRUE(game->waitUntilShown(shown::menu, kScreen));
        ASSERT_TRUE(game->enterFirstLevel(kScreen)) << "the map's question to continue did not lead to the level";
        // It loads and runs on from its saved time: its clock turns.
        ASSERT_TRUE(game->waitForLevelClock(2, kScreen)) << "the continued level's clock did not go on";
        ASSERT_EQ(kill(game->pid(), SIGTERM), 0);
        expectExitCodeZero("SIGTERM did not end the continued level");
        EXPECT_GT(game->savedLevelTime(), _savedTime) << "the level did not go on from its save\n" << game->errorLog();
        EXPECT_EQ(game->errorLog().find("The saved level \""), std::string::npos) << game->errorLog();
    }

    // The full disk's case, with or without space made at the end.
    void fullDisk(bool spaceMade);

    XSession x;
    std::unique_ptr<RealGame> game;
};

}  // namespace

// A full per-user folder: leaving the level says at once that the level was
// not saved, naming the folder and the reason, whatever was said before; the
// end says it again, before the game ends, with what else it could not save.
// Space made while that box is up saves everything (the level goes on in the
// next run); none made, what was not saved is lost, the log says so and the
// exit code is not 0. Each ending in a test of its own, so that the two run
// side by side.
void ShutdownTest::fullDisk(bool spaceMade) {
    SmallDisk disk;
    start({}, [&disk](const fs::path& _share) { disk.mountAt(_share); });
    if (!disk.failure().empty()) QV_UNAVAILABLE() << disk.failure();
    ASSERT_FALSE(HasFatalFailure());
    namePlayer("Ann");
    ASSERT_FALSE(HasFatalFailure());
    playFirstLevel();
    ASSERT_FALSE(HasFatalFailure());
    // A few seconds of the level.
    ASSERT_TRUE(game->waitForLevelClock(3, kScreen)) << "the level's clock did not go on";
    disk.fill();
    // Escape, Main menu, Yes; a tip that came up and holds the level (its
    // menu too) is answered first, as a player would.
    ASSERT_TRUE(waitFor(
        [&] {
            game->answerTip();
            x.tap("Escape");
            std::this_thread::sleep_for(1s);
            game->clickAt(400, 326);
            std::this_thread::sleep_for(1s);
            game->clickAt(310, 380);
            return waitForBox("Not saved", 3s);
        },
        kScreen))
        << "no box after the level was left\n"
        << game->errorLog();
    const std::string folder = (game->userFolder() / "profiles").string() + "/";
    const std::string left = "The unfinished level was not saved in the folder \"" + folder +
                             "\": the disk is full. It is kept while the game runs";
    EXPECT_NE(game->errorLog().find("Told the player: " + left), std::string::npos) << game->errorLog();
    ASSERT_TRUE(closeBox("Not saved"));
    // What else the full disk refused is said once, in a box of its own.
    if (waitForBox("Saved games", 5s)) {
        ASSERT_TRUE(closeBox("Saved games"));
    }
    ASSERT_TRUE(game->waitUntilShown(shown::menu, kScreen)) << "no main menu after the level";
    game->clickAt(400, kExitY);
    ASSERT_TRUE(game->waitUntilShown(shown::exitQuestion, kPanel)) << "no exit question";
    game->clickAt(305, 400);
    ASSERT_TRUE(waitForBox("Not saved", kScreen)) << "the end said nothing\n" << game->errorLog();
    const std::string log = game->errorLog();
    const std::string level = "The unfinished level was not saved in the folder \"" + folder + "\": the disk is full.";
    EXPECT_NE(log.find(level, log.find(left) + left.size()), std::string::npos) << log;
    EXPECT_NE(log.find("The game ends now. Make space there before you close this box"), std::string::npos) << log;
    EXPECT_TRUE(game->running()) << "the game ended before the player was told";
    if (spaceMade) disk.makeSpace();
    ASSERT_TRUE(closeBox("Not saved"));
    // Play lost at the end: a launcher can tell from the exit code (see
    // kExitPlayLost).
    expectExitCode(spaceMade ? 0 : 3, "the game did not end after the box");
    if (spaceMade) {
        EXPECT_NE(game->errorLog().find("The unfinished level was saved once space was made."), std::string::npos)
            << game->errorLog();
        const float saved = game->savedLevelTime();
        EXPECT_GT(saved, 0) << "the level was not saved once space was made";
        EXPECT_NE(game->readText("profiles/profiles.xml").find("Ann"), std::string::npos);
        ASSERT_TRUE(game->startAgain()) << game->failure();
        continueFirstLevel(saved);
    } else {
        EXPECT_NE(game->errorLog().find("the disk is full. It is lost."), std::string::npos) << game->errorLog();
    }
    // The game goes before its disk does.
    game.reset();
}

TEST_F(ShutdownTest, AFullDiskIsToldWhenTheLevelIsLeftAndAtTheEndAndSpaceMadeSavesTheLevel) { fullDisk(true); }

TEST_F(ShutdownTest, AFullDiskIsToldWhenTheLevelIsLeftAndAtTheEndAndNoSpaceMadeLosesTheLevel) { fullDisk(false); }

// OK in the options writes the settings: a kill right after keeps the
// change.
TEST_F(ShutdownTest, OptionsConfirmedByOkSurviveAKill) {
    start();
    namePlayer("Ann");
    ASSERT_TRUE(game->lowerTheSoundInTheOptions());
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(kill(game->pid(), SIGKILL), 0);
    int status = 0;
    ASSERT_TRUE(game->waitForExit(kExit, status));
    const int volume = game->savedSoundVolume();
    ASSERT_NE(volume, -1) << game->readText("sys/settings.xml");
    EXPECT_GE(volume, 8);
    EXPECT_LE(volume, 22);
}

// A link planted at the error log's name is not written through: the file
// it names stays as it was, and the log goes to the per-user folder, the
// user's alone.
TEST_F(ShutdownTest, ALinkPlantedAtTheErrorLogIsNotFollowed) {
    fs::path root;
    // Settings that give the log something to say at the start.
    start({{"sys/settings.xml", R"(<main><graphics width="800" height="-1" fullscreen="0"/></main>)"}},
          [&root](const fs::path& _share) {
              root = _share.parent_path();
              std::ofstream(root / "theirs.txt") << "theirs";
              fs::create_symlink(root / "theirs.txt", root / "error.log");
          });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitForBox("Settings", kPanel)) << game->output();
    ASSERT_TRUE(closeBox("Settings"));
    ASSERT_TRUE(game->waitUntilShown(shown::logo1, kScreen)) << "the game did not go on";
    ASSERT_EQ(kill(game->pid(), SIGTERM), 0);
    expectExitCodeZero("SIGTERM did not end the game");
    EXPECT_EQ(fileBytes(root / "theirs.txt"), "theirs");
    EXPECT_TRUE(fs::is_symlink(root / "error.log"));
    const fs::path log = game->userFolder() / "error.log";
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(log))) << "no log in the per-user folder";
    EXPECT_NE(fileBytes(log).find("The game's window cannot be made as the settings ask"), std::string::npos);
    struct stat made {};
    ASSERT_EQ(::stat(log.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0600u);
}

// Another program destroys the game's window mid-level: the game ends as
// when its display goes, with the level saved, and the level goes on from
// there in the next run.
TEST_F(ShutdownTest, AWindowDestroyedByAnotherProgramEndsTheGameWithTheLevelSaved) {
    start();
    namePlayer("Ann");
    playFirstLevel();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(game->waitForLevelClock(3, kScreen)) << "the level's clock did not go on";
    x.destroyWindow(x.findWindow("Quorvin Farm"));
    expectExitCodeZero("the game kept running without its window");
    EXPECT_NE(game->output().find("The game's window was destroyed by another program: the game ends."),
              std::string::npos)
        << game->output();
    const float saved = game->savedLevelTime();
    EXPECT_GT(saved, 0) << "the level was not saved";
    EXPECT_NE(game->readText("besttimes.xml").find("<BestTimes>"), std::string::npos) << "no best times";
    // The programs the game linked are kept, and the next start loads them
    // instead of writing them again.
    const auto programs = [&] {
        std::map<std::string, std::filesystem::file_time_type> written;
        std::error_code ec;
        for (const auto& file : std::filesystem::directory_iterator(game->programFolder(), ec))
            written[file.path().filename().string()] = file.last_write_time();
        return written;
    };
    const auto kept = programs();
    EXPECT_FALSE(kept.empty()) << "no program kept in " << game->programFolder();
    ASSERT_TRUE(game->startAgain()) << game->failure();
    continueFirstLevel(saved);
    EXPECT_EQ(programs(), kept);
}

// SIGTERM while a box is up: the box goes with the game, which ends with its
// save and code 0; no process of the box is left behind.
TEST_F(ShutdownTest, ASignalWhileABoxIsUpTakesTheBoxAndSaves) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // A window the settings ask for and no screen has: the box says so.
        start({{"sys/settings.xml", R"(<main><graphics width="800" height="-1" fullscreen="0"/></main>)"}});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitForBox("Settings", kPanel)) << game->output() << game->errorLog();
        const std::string share = "XDG_DATA_HOME=" + game->userFolder().parent_path().string();
        // The box's own process is there beside the game's.
        EXPECT_GE(processesWith(share).size(), 2u);
        ASSERT_EQ(kill(game->pid(), signal), 0);
        expectExitCodeZero("the signal did not end the game while its box was up");
        EXPECT_TRUE(waitFor([&] { return x.findWindow("Settings") == 0; }, kPanel)) << "the box stayed";
        EXPECT_TRUE(waitFor([&] { return processesWith(share).empty(); }, 10s)) << "a process of the box stayed";
        EXPECT_NE(game->readText("sys/settings.xml").find(R"(height="600")"), std::string::npos)
            << game->readText("sys/settings.xml");
        game.reset();
    }
}
