// The game program with its standard output and error on a pipe whose
// reader has gone (a launcher that ended): what it writes there is lost,
// and nothing else; and started with its standard descriptors closed. Run
// without a display, on a player list it must tell the player about.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/BuiltData.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/Unavailable.h"

namespace fs = std::filesystem;
using qvtest::writtenText;
using namespace std::chrono_literals;

namespace {

fs::path builtDataFolder() {
    const char* data = std::getenv("QV_DATA_DIR");
    return data ? fs::path(data) : fs::path();
}

}  // namespace

// The program installed in a folder of its own with the demo data (the menu
// without the logo), and a per-user folder whose player list names a current
// player who is not in it: the player is told at the start (on standard
// error, without a display), and the list is mended.
struct InstalledGame {
    void install() {
        const fs::path built = builtDataFolder();
        if (built.empty() || !fs::exists(built.parent_path() / "quorvin"))
            QV_UNAVAILABLE() << "no game program beside the data folder (QV_DATA_DIR)";
        // The program finds its data beside its own file: a link of the file in
        // a folder of its own, with data that shows the menu without the logo.
        ASSERT_TRUE(qvtest::installProgramWithoutLogo(built, program)) << "the built constants show no logo";

        fs::create_directories(profiles);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(profiles / "profiles.xml")
            << "<Profiles NextID='2' CurrentUser='Zoe' NowPlaying='0'><Profile Name='Ann' ID='1'/></Profiles>";
        std::ofstream(profiles / "00000001.xml")
            << "<Props Name='Ann'><prop Name='Level0' Val='2' Type='Int'/>"
               "<prop Name='GoldMoney' Val='4321' Type='ULong'/></Props>";
    }
    [[nodiscard]] qvtest::sProgramStart programStart() const {
        qvtest::sProgramStart start;
        start.program = program;
        start.folder = root.path();
        start.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        start.environment = {"XDG_DATA_HOME=" + share.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                             "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0", "QV_HEADLESS=100000000"};
        return start;
    }
    // Until the player was told (the log says so) or the program ended; then
    // SIGTERM. Whether it ended of itself goes to _ended.
    void tellThenEnd(pid_t _pid, int& _status) const {
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + 90s;
        while (!ended && writtenText(log).find("Told the player") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            ended = ::waitpid(_pid, &_status, WNOHANG) == _pid;
            std::this_thread::sleep_for(50ms);
        }
        if (!ended) {
            ASSERT_EQ(::kill(_pid, SIGTERM), 0);
            ASSERT_EQ(qvtest::waitChild(_pid, &_status, std::chrono::seconds(60)), _pid)
                << "SIGTERM did not end the game";
        }
    }

    qvtest::TempDir root;
    const fs::path program = root.path() / "program" / "quorvin";
    const fs::path share = root.path() / "share";
    const fs::path runtime = root.path() / "run";
    const fs::path profiles = share / "Quorvin Farm" / "profiles";
    const fs::path log = root.path() / "error.log";
};

TEST(GameProcess, AClosedOutputPipeLosesOnlyTheOutput) {
    InstalledGame game;
    game.install();
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    const auto& [root, program, share, runtime, profiles, log] = game;

    // The output: a pipe whose reader goes as soon as the program holds it.
    const fs::path pipe = root.path() / "output";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);

    qvtest::sProgramStart start = game.programStart();
    start.output = pipe;
    std::string why;
    const pid_t pid = qvtest::startProgram(start, why);
    ::close(reader);
    ASSERT_GT(pid, 0) << why;

    int status = 0;
    game.tellThenEnd(pid, status);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by " << strsignal(WTERMSIG(status)) << "\n" << writtenText(log);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(writtenText(log).find("named a current player who is not in it"), std::string::npos) << writtenText(log);
    // The mended list and the player's progress were saved at the end.
    EXPECT_NE(writtenText(profiles / "profiles.xml").find("CurrentUser=\"Ann\""), std::string::npos)
        << writtenText(profiles / "profiles.xml");
    EXPECT_NE(writtenText(profiles / "00000001.xml").find("Val=\"4321\""), std::string::npos);
    EXPECT_TRUE(fs::exists(share / "Quorvin Farm" / "sys" / "settings.xml"));
}

// Started with descriptors 0, 1 and 2 closed (a launcher that closed them):
// the program opens them on /dev/null before anything else, so that none of
// its files, sockets or locks gets those numbers and what it writes to
// standard error (here what it tells the player, without a display) goes
// nowhere rather than into one of them.
TEST(GameProcess, ClosedStandardDescriptorsGoToNothing) {
    InstalledGame game;
    game.install();
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    const auto& [root, program, share, runtime, profiles, log] = game;
    qvtest::sProgramStart start = game.programStart();
    start.closeStandard = true;
    std::string why;
    const pid_t pid = qvtest::startProgram(start, why);
    ASSERT_GT(pid, 0) << why;

    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!ended && writtenText(log).find("Told the player") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(ended) << "the game ended before it told the player\n" << writtenText(log);
    const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
    for (const char* fd : {"0", "1", "2"}) {
        std::error_code error;
        EXPECT_EQ(fs::read_symlink(fds / fd, error).string(), std::string("/dev/null")) << "descriptor " << fd;
    }
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(qvtest::waitChild(pid, &status, std::chrono::seconds(60)), pid) << "SIGTERM did not end the game";
    ASSERT_TRUE(WIFEXITED(status)) << writtenText(log);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The lock file names the program and its socket, nothing else; no file
    // the program wrote holds a line meant for standard error.
    const std::string lock = writtenText(share / "Quorvin Farm" / ".running.lock");
    EXPECT_EQ(lock.rfind(std::to_string(pid) + "\n/", 0), 0u) << lock;
    EXPECT_EQ(std::count(lock.begin(), lock.end(), '\n'), 2) << lock;
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
        if (!entry.is_regular_file() || entry.path().parent_path() == program.parent_path()) continue;
        if (entry.path().string().find("/Data/") != std::string::npos) continue;
        const std::string text = writtenText(entry.path());
        EXPECT_EQ(text.find("[Saved games]"), std::string::npos) << entry.path() << ":\n" << text;
    }
}
