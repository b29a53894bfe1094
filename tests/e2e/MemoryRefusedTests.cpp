// The shipped program whose address space is capped for a few seconds (as
// another program taking the machine's memory, then giving it back, leaves
// it) as the player leaves a level or presses Play: the next screen's
// images cannot be decoded or sent to the graphics for a while, the game
// waits, and then that screen stands. No error box, no end, and at the end
// everything is saved.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/RealGame.h"

using namespace qvtest;
using namespace std::chrono_literals;

namespace {

// The bytes of address space the process maps now; 0 when unknown.
rlim_t mappedBytes(pid_t _pid) {
    std::ifstream status("/proc/" + std::to_string(_pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return rlim_t(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024;
    return 0;
}

// Until it goes: the process maps nothing more than it has.
class cCappedAddressSpace {
public:
    explicit cCappedAddressSpace(pid_t _pid) : m_pid(_pid) {
        const rlim_t now = mappedBytes(_pid);
        if (now == 0 || ::prlimit(_pid, RLIMIT_AS, nullptr, &m_before) != 0) return;
        const rlimit capped{now, m_before.rlim_max};
        m_capped = ::prlimit(_pid, RLIMIT_AS, &capped, nullptr) == 0;
    }
    ~cCappedAddressSpace() { lift(); }
    cCappedAddressSpace(const cCappedAddressSpace&) = delete;
    cCappedAddressSpace& operator=(const cCappedAddressSpace&) = delete;
    bool capped() const { return m_capped; }
    void lift() {
        if (m_capped) ::prlimit(m_pid, RLIMIT_AS, &m_before, nullptr);
        m_capped = false;
    }

private:
    pid_t m_pid;
    rlimit m_before{};
    bool m_capped = false;
};

// Memory refused from the player's click (Yes to leaving the first level
// when _leave, else Play on the main screen) for a few seconds.
void refusedForAFewSeconds(bool _leave) {
    XSession x;
    ASSERT_TRUE(x.failure().empty()) << x.failure();
    RealGame game(x, {},
                  {{"profiles/profiles.xml",
                    "<Profiles NextID='2' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/></Profiles>"},
                   {"profiles/00000001.xml",
                    "<Props Name='Ann'><prop Name='Level0' Val='-1' Type='Int'/>"
                    "<prop Name='GoldMoney' Val='4321' Type='ULong'/></Props>"}});
    ASSERT_TRUE(game.failure().empty()) << game.failure();
    ASSERT_TRUE(game.skipLogos(kScreen)) << "no main menu after the logos\n" << game.output() << game.errorLog();
    ASSERT_TRUE(game.waitUntilShown(shown::menu, kPanel));
    std::this_thread::sleep_for(1s);
    if (_leave) {
        ASSERT_TRUE(game.enterFirstLevel(kScreen)) << "no level";
        ASSERT_TRUE(game.startLevel(kScreen)) << "the level did not start";
        ASSERT_TRUE(game.waitForLevelClock(2, kScreen)) << "the level's clock did not go on";
        // Escape, Main menu: the question whether to leave (a tip that
        // holds the level is answered first, as a player would).
        ASSERT_TRUE(waitFor(
            [&] {
                game.answerTip();
                x.tap("Escape");
                std::this_thread::sleep_for(1s);
                game.clickAt(400, 326);
                std::this_thread::sleep_for(1s);
                return game.shows(shown::firstUser);
            },
            kScreen))
            << "no question whether to leave";
    }
    {
        cCappedAddressSpace capped(game.pid());
        ASSERT_TRUE(capped.capped()) << "the address space could not be capped";
        game.clickAt(_leave ? 310 : 400, _leave ? 380 : kPlayY);
        std::this_thread::sleep_for(4s);
        EXPECT_TRUE(game.running()) << game.output();
    }
    const bool came = _leave ? game.waitUntilShown(shown::menu, kScreen)
                             : waitFor([&] { return game.showsMap(); }, kScreen);
    ASSERT_TRUE(came) << (_leave ? "no main menu after the level\n" : "no map\n") << game.output() << "\n"
                      << game.errorLog();
    EXPECT_TRUE(game.otherWindows().empty()) << ::testing::PrintToString(game.otherWindows());
    ASSERT_EQ(::kill(game.pid(), SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(game.waitForExit(kExit, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << game.output();
    EXPECT_NE(game.readText("profiles/00000001.xml").find("\"4321\""), std::string::npos);
    if (_leave) {
        EXPECT_GT(game.savedLevelTime(), 0) << "the level left was not saved";
    }
}

}  // namespace

// Each in a test of its own, so that the two run side by side.
TEST(RealGameMemoryRefused, ForAFewSecondsAtTheLeaveOfALevelTheMainMenuComesOnceMemoryIsBack) {
    refusedForAFewSeconds(true);
}

TEST(RealGameMemoryRefused, ForAFewSecondsAtPlayTheMapComesOnceMemoryIsBack) { refusedForAFewSeconds(false); }
