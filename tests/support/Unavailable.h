#pragma once
// A test that cannot run here (no display, no OpenGL, no demo data) skips
// itself with the reason:
//
//     if (!haveDisplay()) QV_UNAVAILABLE() << "no display";
//
// In CI nothing may pass by skipping: with QV_REQUIRE_ALL set (to anything
// but "" or "0"; .ci/run and `make test` set it) the same line fails the test
// with that reason instead. Like GTEST_SKIP it returns from the function, so
// it belongs in a test body or a fixture's SetUp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace qvtest {

inline bool requireAll() {
    const char* value = std::getenv("QV_REQUIRE_ALL");
    return value && *value && std::strcmp(value, "0") != 0;
}

inline ::testing::TestPartResult::Type unavailableResult() {
    return requireAll() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

inline const char* unavailableHeading() {
    return requireAll() ? "Failed: QV_REQUIRE_ALL is set, so this test must run here" : "Skipped";
}

}  // namespace qvtest

#define QV_UNAVAILABLE() return GTEST_MESSAGE_(::qvtest::unavailableHeading(), ::qvtest::unavailableResult())
