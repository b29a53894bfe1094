// Linked into every test program: each test starts with the main thread's
// error trace empty, as a new process has it. A test that caught an error on
// purpose leaves the trace of it behind (only places that go on clear it),
// and a test that checks that a run leaves no trace must not see another
// test's, whatever order the tests run in.
#include <gtest/gtest.h>

#include "system/ErrorTrace.h"

namespace {

class FreshErrorTrace : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { Engine::clearErrorTrace(); }
};

[[maybe_unused]] const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshErrorTrace);
    return true;
}();

}  // namespace
