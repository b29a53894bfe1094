// A test program that starts itself to run one test of its own (a copy
// with another environment or other limits) inside a sharded run: the copy
// runs the test its filter names, whichever share of the run the parent has.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// The copy's test: leaves a mark where the parent says.
TEST(ChildProcess, DISABLED_LeavesItsMark) {
    const char* mark = std::getenv("QV_CHILD_MARK");
    ASSERT_NE(mark, nullptr) << "run by ChildProcess.ACopyRunsTheTestItNamesInEveryShareOfASplitRun only";
    std::ofstream(mark) << "ran\n";
}

// Every share of a run split in two and in three: gtest deals the copy's one
// filtered test to the first share, so a copy that inherited a later share
// would run no test and still pass.
TEST(ChildProcess, ACopyRunsTheTestItNamesInEveryShareOfASplitRun) {
    const struct {
        const char* shares;
        const char* share;
    } kShares[] = {{"2", "0"}, {"2", "1"}, {"3", "2"}};
    for (const auto& split : kShares) {
        SCOPED_TRACE(std::string("share ") + split.share + " of " + split.shares);
        qvtest::TempDir dir;
        const std::filesystem::path mark = dir.path() / "mark";
        const qvtest::cScopedEnv shares("GTEST_TOTAL_SHARDS", split.shares);
        const qvtest::cScopedEnv share("GTEST_SHARD_INDEX", split.share);
        qvtest::sProgramStart start;
        start.program = "/proc/self/exe";
        start.arguments = {"--gtest_filter=ChildProcess.DISABLED_LeavesItsMark", "--gtest_also_run_disabled_tests"};
        start.environment = {"QV_CHILD_MARK=" + mark.string()};
        start.output = dir.path() / "copy.out";
        std::string why;
        const pid_t pid = qvtest::startProgram(start, why);
        ASSERT_GT(pid, 0) << why;
        int status = 0;
        ASSERT_EQ(qvtest::waitChild(pid, &status, std::chrono::seconds(60)), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_TRUE(std::filesystem::exists(mark)) << "the copy ran no test";
    }
}

}  // namespace
