// A level whose build fails part-way (a level-screen layout or a service
// definition that cannot be read, after the effects' prototypes were made)
// leaves nothing allocated behind. The builds run in a copy of this test
// program with leak checking on in its process, whatever the caller's
// sanitizer options; the copy runs only LevelBuildLeaks.DISABLED_Copy and is
// told its part through the environment.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "platform/Sanitizers.h"
#include "support/ChildProcess.h"
#include "support/GameDriver.h"
#include "support/TempDir.h"
#include "support/Unavailable.h"
#include "support/Thrown.h"

using namespace Engine;

// The checker comes with the address sanitizer (the sanitizer tree of `make
// test`): a build without it has no such test, rather than one that passes by
// skipping.
#if QV_ADDRESS_SANITIZER

namespace {

// The damaged files, each in a driver of its own: the first screen the level
// makes after its effects, a later one, and the service definitions of the
// first level's world, read last.
struct sDamage {
    const char* file;
    const char* bytes;
};
const sDamage kDamages[] = {
    {"Game/UI/CarScreen.xml", "<Layout><Unclosed"},
    {"Game/UI/Help.xml", ""},
    {"Game/Service/w0/Car.xml", "<Car><Unclosed"},
    {"Game/Service/w0/Airplane.xml", ""},
};

// Runs the copy with leak checking on; answers its exit code (-1: it did not
// end by itself, or by a signal) and fills _output with what it printed.
int runCopy(const std::string& _part, std::string& _output) {
    qvtest::TempDir dir;
    const std::filesystem::path out = dir.path() / "copy.out";
    qvtest::sProgramStart start;
    start.program = "/proc/self/exe";
    start.arguments = {"--gtest_filter=LevelBuildLeaks.DISABLED_Copy", "--gtest_also_run_disabled_tests"};
    start.environment = {"QV_LEAK_COPY_PART=" + _part, "ASAN_OPTIONS=detect_leaks=1:exitcode=23"};
    start.output = out;
    std::string why;
    const pid_t pid = qvtest::startProgram(start, why);
    if (pid < 0) {
        _output = why;
        return -1;
    }
    int status = 0;
    const bool ended = qvtest::waitChild(pid, &status, std::chrono::seconds(240)) == pid;
    std::ifstream in(out);
    _output.assign(std::istreambuf_iterator<char>(in), {});
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The copy's part: "control" drops an allocation on purpose (the checker must
// see it); "builds" builds the first level once per damaged file.
TEST(LevelBuildLeaks, DISABLED_Copy) {
    const char* part = std::getenv("QV_LEAK_COPY_PART");
    ASSERT_NE(part, nullptr) << "run by LevelBuildLeaks.FailedBuildsLeaveNothingAllocated only";
    if (std::string(part) == "control") {
        // Printed, so that the allocation is made; then nothing holds it.
        std::printf("dropped %p\n", static_cast<void*>(new int[16]{1}));
        return;
    }
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no built demo data";
    for (const sDamage& d : kDamages) {
        SCOPED_TRACE(d.file);
        qvtest::GameDriver::sOptions options;
        options.files[d.file] = d.bytes;
        qvtest::GameDriver game(options);
        game.start();
        ASSERT_TRUE(game.nameFirstPlayer(u"Leaky"));
        cLevels::getInstance()->loadXML();
        cLevels::getInstance()->currentLevel = 0;
        const std::string thrown = qvtest::thrownText([] { cLevel level; });
        // The file is named in the letter case it has on disk (an XML file) or
        // as the file manager keeps it, in lower case (the other readers).
        const auto lower = [](std::string _text) {
            for (char& c : _text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return _text;
        };
        EXPECT_NE(lower(thrown).find(lower(d.file)), std::string::npos) << thrown;
        EXPECT_NE(thrown.find("cLevel::cLevel"), std::string::npos) << thrown;
        EXPECT_EQ(cLevel::getInstance(), nullptr);
    }
}

TEST(LevelBuildLeaks, FailedBuildsLeaveNothingAllocated) {
    std::string output;
    // The checker is on in the copy: a dropped allocation fails it.
    EXPECT_EQ(runCopy("control", output), 23) << output;
    EXPECT_NE(output.find("LeakSanitizer"), std::string::npos) << output;

    const int code = runCopy("builds", output);
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

#endif  // QV_ADDRESS_SANITIZER
