// The game program run by a user the system names no home for (no passwd
// entry) and whose HOME names none either: there is no per-user folder, so
// the game says once that it cannot save and runs without saving. Nothing
// of the player's is made in the folder it was started from.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/BuiltData.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/Unavailable.h"

namespace fs = std::filesystem;
using qvtest::writtenText;

namespace {

// A user id the system has no passwd entry for.
uid_t uidWithoutEntry() {
    for (uid_t uid = 54321; uid < 60000; ++uid)
        if (!::getpwuid(uid)) return uid;
    return 0;
}

size_t countOf(const std::string& _text, const std::string& _part) {
    size_t count = 0;
    for (size_t at = _text.find(_part); at != std::string::npos; at = _text.find(_part, at + 1)) ++count;
    return count;
}

}  // namespace

TEST(GameProcess, WithoutAHomeTheGameSaysItCannotSaveAndWritesNothingWhereItStarted) {
    const char* data = std::getenv("QV_DATA_DIR");
    const fs::path built = data ? fs::path(data) : fs::path();
    if (built.empty() || !fs::exists(built.parent_path() / "quorvin"))
        QV_UNAVAILABLE() << "no game program beside the data folder (QV_DATA_DIR)";
    // Only root can become a user without a passwd entry.
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
        QV_UNAVAILABLE() << "needs root and setpriv to run the game as a user the system names no home for";
    const uid_t uid = uidWithoutEntry();
    ASSERT_NE(uid, 0u) << "no free user id";

    qvtest::TempDir root;
    // The user reaches the program and its data, and may write where it starts.
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    const fs::path program = root.path() / "program" / "quorvin";
    ASSERT_TRUE(qvtest::installProgramWithoutLogo(built, program)) << "the built constants show no logo";
    for (const auto& entry : fs::recursive_directory_iterator(program.parent_path()))
        if (entry.is_directory() && !entry.is_symlink()) ::chmod(entry.path().c_str(), 0755);
    ::chmod(program.parent_path().c_str(), 0755);

    const struct {
        const char* what;
        const char* home;  // null: unset
    } cases[] = {
        {"HOME unset", nullptr},
        {"HOME empty", "HOME="},
        {"HOME relative", "HOME=home"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path started = root.path() / (std::string("started-") + std::to_string(&c - cases));
        fs::create_directories(started);
        ASSERT_EQ(::chown(started.c_str(), uid, uid), 0);
        const fs::path output = root.path() / (started.filename().string() + ".out");

        qvtest::sProgramStart start;
        start.program = "/usr/bin/setpriv";
        start.arguments = {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid), "--clear-groups",
                           program.string()};
        start.folder = started;
        start.output = output;
        start.unset = {"HOME",    "XDG_DATA_HOME",  "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
                       "DISPLAY", "WAYLAND_DISPLAY"};
        start.environment = {"SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0", "QV_HEADLESS=300"};
        if (c.home) start.environment.emplace_back(c.home);
        std::string why;
        const pid_t pid = qvtest::startProgram(start, why);
        ASSERT_GT(pid, 0) << why;
        int status = 0;
        ASSERT_EQ(qvtest::waitChild(pid, &status, std::chrono::seconds(120)), pid) << "the game did not end";

        const std::string said = writtenText(output);
        ASSERT_TRUE(WIFEXITED(status)) << said;
        // Nothing the player had was lost: there was never a place to keep it.
        EXPECT_EQ(WEXITSTATUS(status), 0) << said;
        EXPECT_NE(said.find("headless: 300 frames"), std::string::npos) << said;
        EXPECT_EQ(countOf(said, "The game cannot save: it finds no home folder"), 1u) << said;
        // Only the logs, which go where the game was started.
        std::set<std::string> made;
        for (const auto& entry : fs::directory_iterator(started)) made.insert(entry.path().filename().string());
        made.erase("error.log");
        made.erase("LevelResults.log");
        EXPECT_TRUE(made.empty()) << "made where the game started: " << *made.begin();
    }
}
