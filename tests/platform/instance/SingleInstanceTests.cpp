// One copy per per-user folder: the real lock-and-socket backend with forked
// processes standing in for a second start of the program (with the runtime
// folder of the first, or one of its own: another desktop session), and the
// fake.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "support/ChildProcess.h"
#include "platform/instance/SingleInstance.h"
#include "support/TempDir.h"

namespace {

using platform::cLocalSingleInstance;
using platform::eInstanceClaim;
namespace fs = std::filesystem;

// Runs body in a forked child and answers its exit code (-1 when it did not
// exit normally). The child never returns into the test framework.
template <class F>
int inChild(F body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (pid < 0 || qvtest::waitChild(pid, &status) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Polls for a raise request for up to two seconds.
bool raiseArrives(platform::iSingleInstance& owner) {
    for (int i = 0; i < 200; ++i) {
        if (owner.takeRaiseRequest()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// What the program does at start-up: go on, or exit with code 0.
int startLikeTheProgram(const fs::path& runtime, const std::string& folder, bool singleInstanceFlag = true) {
    platform::setSingleInstance(std::make_unique<cLocalSingleInstance>(runtime));
    if (!platform::startSingleInstance(folder, singleInstanceFlag)) return 0;
    return 7;  // would go on building the engine
}

// A per-user folder and two runtime folders (two sessions of one user).
class SingleInstance : public ::testing::Test {
protected:
    [[nodiscard]] std::string folder() const { return m_user.path().string(); }
    [[nodiscard]] fs::path run() const { return m_run.path(); }
    [[nodiscard]] fs::path otherRun() const { return m_otherRun.path(); }
    // The process id the lock file names.
    [[nodiscard]] std::string lockOwner() const {
        std::ifstream in(cLocalSingleInstance::lockPath(folder()));
        std::string pid;
        std::getline(in, pid);
        return pid;
    }

    qvtest::TempDir m_user;
    qvtest::TempDir m_run;
    qvtest::TempDir m_otherRun;
};

TEST_F(SingleInstance, ASecondCopyOnTheFolderRaisesTheFirstAndIsToldToExitZero) {
    cLocalSingleInstance first(run());
    ASSERT_EQ(first.claim(folder()), eInstanceClaim::First);
    EXPECT_FALSE(first.takeRaiseRequest());
    EXPECT_EQ(lockOwner(), std::to_string(::getpid()));
    // The same session, another session (its own runtime folder), and a
    // copy that spells the folder otherwise.
    struct Case {
        const char* name;
        fs::path runtime;
        std::string folder;
    };
    const Case cases[] = {{"same runtime folder", run(), folder()},
                          {"other runtime folder", otherRun(), folder()},
                          {"folder spelled otherwise", otherRun(), folder() + "//"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inChild([&] {
                      cLocalSingleInstance second(c.runtime);
                      if (second.claim(c.folder) != eInstanceClaim::Running) return 1;
                      // It can say which process runs.
                      return second.runningPid() == static_cast<int>(::getppid()) ? 0 : 2;
                  }),
                  0);
        EXPECT_TRUE(raiseArrives(first));
        EXPECT_FALSE(first.takeRaiseRequest());  // one request, one raise
    }
}

TEST_F(SingleInstance, WithTheFlagOffBothRun) {
    cLocalSingleInstance first(run());
    ASSERT_EQ(first.claim(folder()), eInstanceClaim::First);
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(run(), folder(), false); }), 7);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(first.takeRaiseRequest());
}

TEST_F(SingleInstance, CopiesOnDifferentFoldersDoNotMeet) {
    qvtest::TempDir another;
    cLocalSingleInstance first(run());
    ASSERT_EQ(first.claim(folder()), eInstanceClaim::First);
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(run(), another.path().string()); }), 7);
}

TEST_F(SingleInstance, ALockLeftByAKilledCopyIsTakenOver) {
    // An owner that dies without cleaning up leaves its files behind, its
    // process id in the lock file.
    EXPECT_EQ(inChild([&] {
                  cLocalSingleInstance dying(run());
                  if (dying.claim(folder()) != eInstanceClaim::First) return 1;
                  ::raise(SIGKILL);
                  return 2;
              }),
              -1);
    const cLocalSingleInstance probe(run());
    ASSERT_TRUE(fs::exists(cLocalSingleInstance::lockPath(folder())));
    ASSERT_TRUE(fs::exists(fs::symlink_status(probe.socketPath(folder()))));

    cLocalSingleInstance heir(otherRun());
    ASSERT_EQ(heir.claim(folder()), eInstanceClaim::First);
    EXPECT_EQ(lockOwner(), std::to_string(::getpid()));
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(run(), folder()); }), 0);
    EXPECT_TRUE(raiseArrives(heir));
}

TEST_F(SingleInstance, AnythingLeftAtTheSocketPathIsReplaced) {
    cLocalSingleInstance owner(run());
    m_run.write(owner.socketPath(folder()).filename().string(), "not a socket");
    ASSERT_EQ(owner.claim(folder()), eInstanceClaim::First);
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(run(), folder()); }), 0);
    EXPECT_TRUE(raiseArrives(owner));
}

TEST_F(SingleInstance, ReleaseLetsTheNextCopyOwnTheFolder) {
    cLocalSingleInstance first(run());
    ASSERT_EQ(first.claim(folder()), eInstanceClaim::First);
    first.release();
    EXPECT_FALSE(fs::exists(fs::symlink_status(first.socketPath(folder()))));
    EXPECT_TRUE(fs::exists(cLocalSingleInstance::lockPath(folder())));  // kept: see release()
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(otherRun(), folder()); }), 7);
    cLocalSingleInstance second(run());
    EXPECT_EQ(second.claim(folder()), eInstanceClaim::First);
}

TEST_F(SingleInstance, ForkedChildDoesNotRemoveItsParentsSocket) {
    auto owner = std::make_unique<cLocalSingleInstance>(run());
    ASSERT_EQ(owner->claim(folder()), eInstanceClaim::First);
    const fs::path socket = owner->socketPath(folder());
    // The child gets a copy of the object and destroys it on the way out.
    EXPECT_EQ(inChild([&] {
                  owner.reset();
                  return 0;
              }),
              0);
    EXPECT_TRUE(fs::exists(fs::symlink_status(socket)));
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(otherRun(), folder()); }), 0);
    EXPECT_TRUE(raiseArrives(*owner));
}

TEST_F(SingleInstance, OnlyAProperRequestRaises) {
    cLocalSingleInstance owner(run());
    ASSERT_EQ(owner.claim(folder()), eInstanceClaim::First);
    const std::string path = owner.socketPath(folder()).string();

    auto connectAndSend = [&](const std::string& bytes) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (!bytes.empty()) {
            EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
        }
        return fd;
    };
    // Closed without a word, garbage, and a connection that stays silent:
    // none of them raises the window, and none makes the owner wait.
    ::close(connectAndSend(""));
    ::close(connectAndSend("hello, world\n"));
    const int silent = connectAndSend("");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(owner.takeRaiseRequest());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    // More silent connections than the owner keeps: the oldest are dropped.
    std::vector<int> many;
    for (int i = 0; i < 20; ++i) {
        many.push_back(connectAndSend(""));
        owner.takeRaiseRequest();
    }
    ::close(connectAndSend("raise\n"));
    EXPECT_TRUE(raiseArrives(owner));
    ::close(silent);
    for (int fd : many) ::close(fd);
}

TEST_F(SingleInstance, RuntimeFilesFitASocketAddressAndStayApartByFolder) {
    const cLocalSingleInstance owner(run());
    const std::string longName = folder() + "/" + std::string(300, 'q');
    for (const std::string& f :
         {folder(), longName, folder() + "/\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0", std::string("..")}) {
        SCOPED_TRACE(f);
        const fs::path file = owner.socketPath(f);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file.parent_path(), run());
        EXPECT_NE(file.filename().string()[0], '.');
        EXPECT_LT(file.string().size(), sizeof(sockaddr_un{}.sun_path));
    }
    // The lock itself lives in the folder, out of its listing.
    EXPECT_EQ(cLocalSingleInstance::lockPath(folder()), m_user.path() / ".running.lock");
    EXPECT_EQ(owner.socketPath(folder()), owner.socketPath(folder() + "/"));
    EXPECT_NE(owner.socketPath(folder()), owner.socketPath(longName));
    cLocalSingleInstance claimer(run());
    EXPECT_EQ(claimer.claim(""), eInstanceClaim::Unavailable);
}

// A lock file the game cannot use, whatever stands at its name: a link
// (never followed), a second name of another of the player's files (never
// emptied nor written), a pipe (never waited on), a folder, and a file of
// another user's (tests run as the administrator, who could open it; the
// owner is what counts). The folder itself is locked instead: a second copy
// in the same session and one in another session (its own runtime folder)
// both find the first, and the claim says why the file was not used. What
// stood at the name is left as it was.
TEST_F(SingleInstance, ALockFileThatCannotBeUsedLeavesTheFolderLockedForEverySession) {
    using Plant = std::function<void(const fs::path& at, const fs::path& other)>;
    const Plant link = [](const fs::path& at, const fs::path& other) { fs::create_symlink(other, at); };
    const Plant secondName = [](const fs::path& at, const fs::path& other) { fs::create_hard_link(other, at); };
    const Plant pipe = [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); };
    const Plant folder = [](const fs::path& at, const fs::path&) { fs::create_directory(at); };
    const Plant foreign = [](const fs::path& at, const fs::path&) {
        std::ofstream(at) << "4242\n";
        ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0) << std::strerror(errno);
        ASSERT_EQ(::chmod(at.c_str(), 0600), 0);
    };
    const struct {
        const char* what;
        const Plant* plant;
        const char* words;
    } cases[] = {
        {"a link", &link, "it is a symbolic link"},
        {"a second name of the best times", &secondName, "it has more than one name"},
        {"a pipe", &pipe, "it is no ordinary file"},
        {"a folder", &folder, "it is a folder"},
        {"another user's file", &foreign, "it belongs to another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir user;
        const std::string where = user.path().string();
        const fs::path times = user.write("besttimes.xml", "<BestTimes/>");
        const fs::path lock = cLocalSingleInstance::lockPath(where);
        (*c.plant)(lock, times);
        const fs::file_type before = fs::symlink_status(lock).type();

        cLocalSingleInstance first(run());
        ASSERT_EQ(first.claim(where), eInstanceClaim::First);
        const std::string trouble = first.lockTrouble();
        EXPECT_NE(trouble.find("\"" + lock.string() + "\""), std::string::npos) << trouble;
        EXPECT_NE(trouble.find(c.words), std::string::npos) << trouble;
        EXPECT_NE(trouble.find("The folder itself is locked instead"), std::string::npos) << trouble;
        for (const fs::path& session : {run(), otherRun()}) {
            SCOPED_TRACE(session.string());
            EXPECT_EQ(inChild([&] { return startLikeTheProgram(session, where); }), 0)
                << "a second copy ran on the same folder";
        }
        EXPECT_TRUE(raiseArrives(first)) << "the copy in the same session reaches the first";
        EXPECT_EQ(user.read("besttimes.xml"), "<BestTimes/>") << "another file was written";
        EXPECT_EQ(fs::symlink_status(lock).type(), before) << "what stood at the name stays";
        first.release();
        // Given up, the folder is free for the next copy.
        EXPECT_EQ(inChild([&] { return startLikeTheProgram(otherRun(), where); }), 7);
    }
}

// From here on in this process, every open that would make a file is
// refused with EROFS, as in a folder that takes no writes; opening what is
// there goes through. False when the kernel takes no such filter.
bool refuseMakingFiles() {
#if defined(__x86_64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    // The low word of openat's flags (both architectures are little-endian).
    constexpr std::uint32_t kFlags = offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlags),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_CREAT, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EROFS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A folder that takes no writes: a lock file left there by an earlier run is
// opened and locked as it is, and nothing is told; with none there, the
// folder itself is locked, and the player is told why the file was not used
// in the words of the folder, not of the name that is missing.
TEST_F(SingleInstance, AFolderThatTakesNoWritesIsToldAsSuch) {
    const fs::path lock = cLocalSingleInstance::lockPath(folder());
    const struct {
        const char* what;
        const char* left;  // what the lock file holds beforehand (null: none there)
    } cases[] = {
        {"no lock file there", nullptr},
        {"a lock file left there", "4242\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(lock);
        if (c.left) std::ofstream(lock) << c.left;
        int told[2];
        ASSERT_EQ(::pipe(told), 0) << std::strerror(errno);
        const int code = inChild([&] {
            ::close(told[0]);
            if (!refuseMakingFiles()) return 2;
            cLocalSingleInstance first(run());
            const bool claimed = first.claim(folder()) == eInstanceClaim::First;
            const std::string trouble = first.lockTrouble();
            if (::write(told[1], trouble.data(), trouble.size()) != static_cast<ssize_t>(trouble.size())) return 3;
            return claimed ? 0 : 1;
        });
        ::close(told[1]);
        std::string trouble;
        char buffer[512];
        for (ssize_t n; (n = ::read(told[0], buffer, sizeof buffer)) > 0;)
            trouble.append(buffer, static_cast<size_t>(n));
        ::close(told[0]);
        ASSERT_NE(code, 2) << "the kernel took no filter";
        EXPECT_EQ(code, 0) << "the folder was not claimed";
        if (c.left) {
            EXPECT_EQ(trouble, "") << "a lock file that is there is used as it is";
            EXPECT_EQ(lockOwner() + "\n", c.left) << "what the lock file held was written over";
            continue;
        }
        EXPECT_NE(trouble.find("read-only file system"), std::string::npos) << trouble;
        EXPECT_EQ(trouble.find("no such file"), std::string::npos) << trouble;
        EXPECT_NE(trouble.find("The folder itself is locked instead"), std::string::npos) << trouble;
        EXPECT_FALSE(fs::exists(lock));
    }
}

// Where neither the lock file nor the folder can be locked (here a folder
// that is not there), the program goes on, and the claim says that nothing
// keeps a second copy off; with a file in the folder's place, it says
// nothing.
TEST_F(SingleInstance, WithoutAnyLockTheProgramGoesOnAndIsTold) {
    const std::string missing = (m_user.path() / "missing").string();
    cLocalSingleInstance claimer(run());
    EXPECT_EQ(claimer.claim(missing), eInstanceClaim::Unavailable);
    EXPECT_NE(claimer.lockTrouble().find("Nor can the folder itself be locked"), std::string::npos)
        << claimer.lockTrouble();
    // A file where the folder should be takes no save at all: no copy can
    // write over another's there, and the lock says nothing of it (the file
    // manager tells the player that nothing can be saved there).
    const fs::path file = m_user.path() / "a file";
    std::ofstream(file) << "not a folder";
    EXPECT_EQ(claimer.claim(file.string()), eInstanceClaim::Unavailable);
    EXPECT_EQ(claimer.lockTrouble(), "");
    // A claim that works says nothing.
    EXPECT_EQ(claimer.claim(folder()), eInstanceClaim::First);
    EXPECT_EQ(claimer.lockTrouble(), "");
}

// The lock of the folder and the lock file are each enough: a copy that
// finds either held by a live process does not run.
TEST_F(SingleInstance, EitherLockHeldKeepsASecondCopyOff) {
    cLocalSingleInstance first(run());
    ASSERT_EQ(first.claim(folder()), eInstanceClaim::First);
    first.release();
    const struct {
        const char* what;
        fs::path path;
        int flags;
    } cases[] = {
        {"the folder", m_user.path(), O_RDONLY | O_DIRECTORY},
        {"the lock file", cLocalSingleInstance::lockPath(folder()), O_RDWR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int held = ::open(c.path.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(held, 0) << std::strerror(errno);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(inChild([&] { return startLikeTheProgram(otherRun(), folder()); }), 0);
        ::close(held);
    }
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(otherRun(), folder()); }), 7);
}

// Without a runtime folder the lock in the folder still holds; the second
// copy has no socket to reach and is told at once.
TEST_F(SingleInstance, WithoutARuntimeFolderTheFolderStillHoldsOneCopy) {
    cLocalSingleInstance first(run() / "missing");
    ASSERT_EQ(first.claim(folder()), eInstanceClaim::First);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(run() / "missing", folder()); }), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

namespace {

// A lock call that refuses the next few locks for want of locks (as a
// network file system's lock service that is busy for a moment does).
std::atomic<int> g_lockRefusals{0};
int refusingLock(int _fd, int _operation) {
    if (g_lockRefusals.load() > 0) {
        --g_lockRefusals;
        errno = ENOLCK;
        return -1;
    }
    return ::flock(_fd, _operation);
}

}  // namespace

// Both locks refused for want of locks at the start: the player is not told
// of a refusal that passes; the locks are tried again while the game runs,
// and once they are taken a second copy finds the first and does not run.
TEST_F(SingleInstance, ALockRefusedForAMomentIsTakenWhileTheGameRuns) {
    platform::setLockCallForTests(refusingLock);
    g_lockRefusals = 2;
    cLocalSingleInstance first(run());
    EXPECT_EQ(first.claim(folder()), eInstanceClaim::Unavailable);
    EXPECT_EQ(first.lockTrouble(), "") << "a refusal that passes is told";
    EXPECT_EQ(g_lockRefusals.load(), 0);
    // The frame loop's looks at the queue try again, at most once a second.
    const std::string self = std::to_string(::getpid());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (lockOwner() != self && std::chrono::steady_clock::now() < limit) {
        first.takeRaiseRequest();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    platform::setLockCallForTests(nullptr);
    ASSERT_EQ(lockOwner(), self) << "the lock was not taken again";
    EXPECT_EQ(first.takeLateTrouble(), "");
    for (const fs::path& session : {run(), otherRun()}) {
        SCOPED_TRACE(session.string());
        EXPECT_EQ(inChild([&] { return startLikeTheProgram(session, folder()); }), 0)
            << "a second copy ran on the same folder";
    }
    EXPECT_TRUE(raiseArrives(first)) << "the first copy listens once it holds the lock";
}

// A backup of the per-user folder made with hard links gives the lock file
// a second name. The file holds nothing of the player's: the game gives its
// name a file of its own and tells nothing; the backup keeps what it held.
TEST_F(SingleInstance, ALockFileWithASecondNameOfItsOwnIsMadeAnew) {
    const fs::path lock = cLocalSingleInstance::lockPath(folder());
    {
        cLocalSingleInstance earlier(run());
        ASSERT_EQ(earlier.claim(folder()), eInstanceClaim::First);
    }
    const std::string held = [&] {
        std::ifstream in(lock, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_FALSE(held.empty());
    qvtest::TempDir backup;
    fs::create_hard_link(lock, backup.path() / ".running.lock");

    cLocalSingleInstance first(run());
    ASSERT_EQ(first.claim(folder()), eInstanceClaim::First);
    EXPECT_EQ(first.lockTrouble(), "");
    EXPECT_EQ(fs::hard_link_count(lock), 1u);
    EXPECT_EQ(lockOwner(), std::to_string(::getpid()));
    EXPECT_EQ(backup.read(".running.lock"), held);
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(otherRun(), folder()); }), 0);
}

TEST_F(SingleInstance, RuntimeFolderIsPrivate) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved ? saved : "";

    ::setenv("XDG_RUNTIME_DIR", run().c_str(), 1);
    EXPECT_EQ(platform::defaultRuntimeFolder(), run());

    // A folder that others may write in, or a relative one, is not used.
    const fs::path open = run() / "open";
    fs::create_directory(open);
    ::chmod(open.c_str(), 0777);
    const fs::path fallback = "/tmp/quorvin-" + std::to_string(::getuid());
    for (const std::string& value : {open.string(), std::string("relative/run")}) {
        SCOPED_TRACE(value);
        ::setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
        const fs::path chosen = platform::defaultRuntimeFolder();
        EXPECT_EQ(chosen, fallback);
        struct stat st {};
        ASSERT_EQ(::lstat(chosen.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u);
    }

    if (saved)
        ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(FakeSingleInstance, ObjectsStandForProcesses) {
    const std::string folder = "/home/ann/.local/share/Quorvin Farm/";
    platform::cFakeSingleInstance first;
    platform::cFakeSingleInstance second;
    EXPECT_EQ(first.claim(folder), eInstanceClaim::First);
    EXPECT_EQ(second.claim(folder), eInstanceClaim::Running);
    EXPECT_EQ(second.claim(folder), eInstanceClaim::Running);
    EXPECT_TRUE(first.takeRaiseRequest());
    EXPECT_TRUE(first.takeRaiseRequest());
    EXPECT_FALSE(first.takeRaiseRequest());
    EXPECT_FALSE(second.takeRaiseRequest());
    first.release();
    EXPECT_EQ(second.claim(folder), eInstanceClaim::First);
    {
        platform::cFakeSingleInstance gone;
        EXPECT_EQ(gone.claim("/other/"), eInstanceClaim::First);
    }
    EXPECT_EQ(first.claim("/other/"), eInstanceClaim::First);
    EXPECT_EQ(second.claims(), (std::vector<std::string>{folder, folder, folder}));
}

}  // namespace
