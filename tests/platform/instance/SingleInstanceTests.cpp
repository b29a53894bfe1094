// One copy per instance name: the real lock-and-socket backend with forked
// processes standing in for a second start of the program, and the fake.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "support/ChildProcess.h"
#include "platform/instance/SingleInstance.h"
#include "support/TempDir.h"

namespace {

using platform::cLocalSingleInstance;
using platform::eInstanceClaim;
namespace fs = std::filesystem;

constexpr const char* kName = "quorvin_game.exe";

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
int startLikeTheProgram(const fs::path& folder, bool singleInstanceFlag) {
    platform::setSingleInstance(std::make_unique<cLocalSingleInstance>(folder));
    if (!platform::startSingleInstance(kName, singleInstanceFlag)) return 0;
    return 7;  // would go on building the engine
}

class SingleInstance : public ::testing::Test {
protected:
    qvtest::TempDir m_dir;
};

TEST_F(SingleInstance, SecondCopyRaisesTheFirstAndIsToldToExitZero) {
    cLocalSingleInstance first(m_dir.path());
    ASSERT_EQ(first.claim(kName), eInstanceClaim::First);
    EXPECT_FALSE(first.takeRaiseRequest());

    EXPECT_EQ(inChild([&] { return startLikeTheProgram(m_dir.path(), true); }), 0);
    EXPECT_TRUE(raiseArrives(first));
    EXPECT_FALSE(first.takeRaiseRequest());  // one request, one raise

    // Two more copies, two more requests.
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(m_dir.path(), true); }), 0);
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(m_dir.path(), true); }), 0);
    EXPECT_TRUE(raiseArrives(first));
    EXPECT_TRUE(raiseArrives(first));
}

TEST_F(SingleInstance, WithTheFlagOffBothRun) {
    cLocalSingleInstance first(m_dir.path());
    ASSERT_EQ(first.claim(kName), eInstanceClaim::First);
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(m_dir.path(), false); }), 7);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(first.takeRaiseRequest());
}

TEST_F(SingleInstance, DifferentNamesDoNotMeet) {
    cLocalSingleInstance first(m_dir.path());
    ASSERT_EQ(first.claim("quorvin_game.exe"), eInstanceClaim::First);
    EXPECT_EQ(inChild([&] {
                  cLocalSingleInstance other(m_dir.path());
                  return other.claim("quorvin_test") == eInstanceClaim::First ? 0 : 1;
              }),
              0);
}

TEST_F(SingleInstance, StaleFilesOfADeadOwnerAreTakenOver) {
    cLocalSingleInstance probe(m_dir.path());
    const fs::path lock = probe.lockPath(kName);
    const fs::path socket = probe.socketPath(kName);

    // An owner that dies without cleaning up leaves both files behind.
    EXPECT_EQ(inChild([&] {
                  cLocalSingleInstance dying(m_dir.path());
                  if (dying.claim(kName) != eInstanceClaim::First) return 1;
                  ::_exit(0);
              }),
              0);
    ASSERT_TRUE(fs::exists(lock));
    ASSERT_TRUE(fs::exists(fs::symlink_status(socket)));

    cLocalSingleInstance heir(m_dir.path());
    ASSERT_EQ(heir.claim(kName), eInstanceClaim::First);
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(m_dir.path(), true); }), 0);
    EXPECT_TRUE(raiseArrives(heir));
}

TEST_F(SingleInstance, AnythingLeftAtTheSocketPathIsReplaced) {
    cLocalSingleInstance owner(m_dir.path());
    m_dir.write(owner.socketPath(kName).filename().string(), "not a socket");
    ASSERT_EQ(owner.claim(kName), eInstanceClaim::First);
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(m_dir.path(), true); }), 0);
    EXPECT_TRUE(raiseArrives(owner));
}

TEST_F(SingleInstance, ReleaseLetsTheNextCopyOwnTheName) {
    cLocalSingleInstance first(m_dir.path());
    ASSERT_EQ(first.claim(kName), eInstanceClaim::First);
    first.release();
    EXPECT_FALSE(fs::exists(fs::symlink_status(first.socketPath(kName))));
    EXPECT_TRUE(fs::exists(first.lockPath(kName)));  // kept: see release()
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(m_dir.path(), true); }), 7);
    cLocalSingleInstance second(m_dir.path());
    EXPECT_EQ(second.claim(kName), eInstanceClaim::First);
}

TEST_F(SingleInstance, ForkedChildDoesNotRemoveItsParentsSocket) {
    auto owner = std::make_unique<cLocalSingleInstance>(m_dir.path());
    ASSERT_EQ(owner->claim(kName), eInstanceClaim::First);
    const fs::path socket = owner->socketPath(kName);
    // The child gets a copy of the object and destroys it on the way out.
    EXPECT_EQ(inChild([&] {
                  owner.reset();
                  return 0;
              }),
              0);
    EXPECT_TRUE(fs::exists(fs::symlink_status(socket)));
    EXPECT_EQ(inChild([&] { return startLikeTheProgram(m_dir.path(), true); }), 0);
    EXPECT_TRUE(raiseArrives(*owner));
}

TEST_F(SingleInstance, OnlyAProperRequestRaises) {
    cLocalSingleInstance owner(m_dir.path());
    ASSERT_EQ(owner.claim(kName), eInstanceClaim::First);
    const std::string path = owner.socketPath(kName).string();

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

TEST_F(SingleInstance, FileNamesStayInTheFolderAndFitASocketAddress) {
    cLocalSingleInstance owner(m_dir.path());
    const std::string longName(300, 'q');
    const struct {
        std::string name;
    } cases[] = {{kName}, {"../../etc/passwd"}, {".."}, {"quorvin_\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0"}, {longName}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path socket = owner.socketPath(c.name);
        const fs::path lock = owner.lockPath(c.name);
        ASSERT_FALSE(socket.empty());
        EXPECT_EQ(socket.parent_path(), m_dir.path());
        EXPECT_EQ(lock.parent_path(), m_dir.path());
        EXPECT_NE(socket.filename().string()[0], '.');
        EXPECT_LT(socket.string().size(), sizeof(sockaddr_un{}.sun_path));
        EXPECT_EQ(owner.claim(c.name), eInstanceClaim::First);
    }
    EXPECT_EQ(owner.socketPath(kName).filename(), "quorvin_game.exe.sock");
    EXPECT_EQ(owner.lockPath(kName).filename(), "quorvin_game.exe.lock");
    // Names that differ only in the characters that had to be replaced stay apart.
    EXPECT_NE(owner.socketPath("a b"), owner.socketPath("a_b"));
    EXPECT_NE(owner.socketPath(longName), owner.socketPath(longName + "x"));
    EXPECT_EQ(owner.claim(""), eInstanceClaim::Unavailable);
}

TEST_F(SingleInstance, RuntimeFolderIsPrivate) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved ? saved : "";

    ::setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1);
    EXPECT_EQ(platform::defaultRuntimeFolder(), m_dir.path());

    // A folder that others may write in, or a relative one, is not used.
    const fs::path open = m_dir.path() / "open";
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

TEST_F(SingleInstance, WithoutARuntimeFolderTheProgramGoesOn) {
    // A folder that is not there cannot hold the lock.
    platform::setSingleInstance(std::make_unique<cLocalSingleInstance>(m_dir.path() / "missing"));
    EXPECT_TRUE(platform::startSingleInstance(kName, true));
    EXPECT_EQ(platform::singleInstance().claim(kName), eInstanceClaim::Unavailable);
    platform::setSingleInstance(nullptr);
}

TEST(FakeSingleInstance, ObjectsStandForProcesses) {
    platform::cFakeSingleInstance first;
    platform::cFakeSingleInstance second;
    EXPECT_EQ(first.claim(kName), eInstanceClaim::First);
    EXPECT_EQ(second.claim(kName), eInstanceClaim::Running);
    EXPECT_EQ(second.claim(kName), eInstanceClaim::Running);
    EXPECT_TRUE(first.takeRaiseRequest());
    EXPECT_TRUE(first.takeRaiseRequest());
    EXPECT_FALSE(first.takeRaiseRequest());
    EXPECT_FALSE(second.takeRaiseRequest());
    first.release();
    EXPECT_EQ(second.claim(kName), eInstanceClaim::First);
    {
        platform::cFakeSingleInstance gone;
        EXPECT_EQ(gone.claim("quorvin_other"), eInstanceClaim::First);
    }
    EXPECT_EQ(first.claim("quorvin_other"), eInstanceClaim::First);
    EXPECT_EQ(second.claims(), (std::vector<std::string>{kName, kName, kName}));
}

}  // namespace
