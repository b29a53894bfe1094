#pragma once
// A virtual display of the test's own. Every test runs in a process of its
// own; a test that opens windows calls ownDisplay first, so that no other
// test's window can take the focus from its windows (or draw over them):
// focus changes then come only from what the test itself does, and the
// game's own focus handling runs as it would for a player.
#include <sys/types.h>

#include <chrono>
#include <string>

namespace qvtest {

// A virtual X server (Xvfb) of one screen of _width x _height at 24 bits,
// with the XTest extension, on a free display number, its output silenced.
// It ends with the process that started it, however that ends; stopChild
// (support/ChildProcess.h) ends it sooner.
struct sXvfb {
    pid_t pid = -1;
    std::string display;  // ":N"; empty when it did not start
    std::string why;      // why not, then
};
sXvfb startXvfb(int _width, int _height, std::chrono::seconds _limit);

// Starts Xvfb (1280x1024, 24 bits) on a free display number and points
// DISPLAY at it, once per process; later calls give the same answer. The
// server ends with the process. False, with the reason in _why, when it
// cannot be started; DISPLAY is then left as it was.
bool ownDisplay(std::string* _why = nullptr);

}  // namespace qvtest

namespace qvtest {

// The display a window test uses: its own (see ownDisplay), or else the one
// the environment names, except in CI (QV_REQUIRE_ALL set), where only a
// display of its own counts. False with the reason when there is none.
bool displayForTest(std::string& _why);

}  // namespace qvtest
