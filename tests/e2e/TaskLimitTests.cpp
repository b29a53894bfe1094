// The shipped program started under a task limit that leaves it few or no
// threads, as a user whose other programs hold nearly all the tasks the
// system allows them: whatever fails (a thread of its own, a worker of the
// graphics driver), the game ends by itself within seconds, a termination
// asking it to, and its lock on the per-user folder goes with it.
//
// The limit counts every task of the user: the test runs the game as a user
// of its own that has no other task (root, as in CI, ignores the limit
// itself); a test run by an ordinary user counts that user's tasks first.
// That user may not enter the folders the build lies in (a checkout in
// root's home, or in any folder of mode 0700): it runs a copy of the program
// and its data folder, in a temporary folder every user may enter.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/XSession.h"
#include "support/TempDir.h"

extern char** environ;

using namespace qvtest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

fs::path taskLimitProgram() {
    const char* data = std::getenv("QV_DATA_DIR");
    return data ? fs::path(data).parent_path() / "quorvin" : fs::path();
}

// The program and its Data folder copied into `_folder`, which every user may
// enter and read (as may its files); the copy of the program.
fs::path copyForAnyUser(const fs::path& _program, const fs::path& _folder) {
    fs::permissions(_folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    const fs::path copy = _folder / _program.filename();
    fs::copy_file(_program, copy);
    fs::copy(_program.parent_path() / "Data", _folder / "Data", fs::copy_options::recursive);
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms enterable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    for (const auto& entry : fs::recursive_directory_iterator(_folder / "Data"))
        fs::permissions(entry.path(), entry.is_directory() ? readable | enterable : readable, fs::perm_options::add);
    fs::permissions(copy, readable | enterable, fs::perm_options::add);
    return copy;
}

// The tasks (threads) a user runs now.
long tasksOf(uid_t _uid) {
    long count = 0;
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code gone;
        fs::directory_iterator tasks(process.path() / "task", gone);
        if (gone) continue;
        struct stat info {};
        if (::stat(process.path().c_str(), &info) != 0 || info.st_uid != _uid) continue;
        for (const auto& task : tasks) {
            (void)task;
            ++count;
        }
    }
    return count;
}

std::string fileText(const fs::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the lock the game holds on its per-user folder is free: its lock
// file can be locked (or was never made).
bool lockFree(const fs::path& _folder) {
    const int fd = ::open((_folder / ".running.lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace

TEST(RealGameTaskLimit, AStartWithoutThreadsToSpareEndsByItselfAndFreesTheLock) {
    XSession x;
    ASSERT_TRUE(x.failure().empty()) << x.failure();
    const fs::path built = taskLimitProgram();
    ASSERT_TRUE(fs::exists(built)) << "no game program beside the data folder (QV_DATA_DIR): " << built;
    const TempDir installed;
    const fs::path program = copyForAnyUser(built, installed.path());
    const bool root = ::geteuid() == 0;
    // Threads beside its main one that the game may make: none, one.
    for (const int spare : {0, 1}) {
        SCOPED_TRACE(std::to_string(spare) + " thread(s) to spare");
        const TempDir home;
        const fs::path share = home.path() / "share";
        fs::create_directories(share);
        fs::create_directories(home.path() / "run");
        fs::create_directories(home.path() / "cache");
        const uid_t user = root ? static_cast<uid_t>(61000 + (::getpid() % 4000) * 2 + spare) : ::getuid();
        if (root) {
            ASSERT_EQ(tasksOf(user), 0) << "the test's user " << user << " runs tasks already";
            for (const auto& entry : fs::recursive_directory_iterator(home.path()))
                ASSERT_EQ(::chown(entry.path().c_str(), user, user), 0) << entry.path();
            ASSERT_EQ(::chown(home.path().c_str(), user, user), 0);
        }
        const fs::path output = home.path() / "output.txt";
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ASSERT_GE(out, 0);
        std::vector<std::string> env = {"DISPLAY=" + x.display(),
                                        "HOME=" + home.path().string(),
                                        "XDG_DATA_HOME=" + share.string(),
                                        "XDG_RUNTIME_DIR=" + (home.path() / "run").string(),
                                        "XDG_CACHE_HOME=" + (home.path() / "cache").string(),
                                        "PATH=/usr/bin:/bin",
                                        "ASAN_OPTIONS=detect_leaks=0",
                                        "SDL_AUDIODRIVER=dummy",
                                        "DBUS_SESSION_BUS_ADDRESS=disabled:"};
        std::vector<char*> envp;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string path = program.string();
        char* argv[] = {path.data(), nullptr};
        // Before the fork: the child only calls what is safe after one.
        const long limit = (root ? 1 : tasksOf(user) + 1) + spare;
        const auto started = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (::chdir(home.path().c_str()) != 0) ::_exit(120);
            if (root && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)) ::_exit(121);
            const rlimit tasks{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            if (::setrlimit(RLIMIT_NPROC, &tasks) != 0) ::_exit(122);
            ::execve(argv[0], argv, envp.data());
            ::_exit(123);
        }
        ::close(out);
        // Either the start fails and the game ends by itself, or it gets its
        // window up under the limit and a termination asks it to end.
        int status = 0;
        pid_t ended = 0;
        bool asked = false;
        while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() - started < 120s) {
            if (!asked && x.findWindow("Quorvin Farm") != 0) {
                ::kill(pid, SIGTERM);
                asked = true;
                break;
            }
            ::usleep(50000);
        }
        if (ended == 0) {
            // From here on, within seconds: the fatal end's teardown, or the
            // end a termination asked for.
            const auto deadline = std::chrono::steady_clock::now() + (asked ? 30s : 10s);
            while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
                ::usleep(50000);
        }
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the game did not end by itself" << (asked ? " after SIGTERM" : "")
                          << "; it wrote:\n"
                          << fileText(output);
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "; it wrote:\n" << fileText(output);
        EXPECT_LT(WEXITSTATUS(status), 120) << "the test could not start it";
        EXPECT_EQ(WEXITSTATUS(status), asked ? 0 : 1) << fileText(output);
        EXPECT_TRUE(lockFree(share / "Quorvin Farm"));
        // No process of the game is left behind to hold the lock.
        if (root) {
            EXPECT_EQ(tasksOf(user), 0);
        }
    }
}
