#pragma once
// Child processes of a test: waiting for one with a bound (a child that hangs
// is killed and the wait fails, instead of holding up the test until its
// time-out), ending one, and starting a program with an environment of the
// test's choosing.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

// The child's pid once it has ended (its status in _status), or -1 when it
// was still running after _limit (it is then killed and reaped).
inline pid_t waitChild(pid_t _pid, int* _status, std::chrono::seconds _limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + _limit;
    for (;;) {
        const pid_t done = ::waitpid(_pid, _status, WNOHANG);
        if (done != 0) return done;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, _status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Asks a child to end (SIGTERM) and reaps it; one still running after _grace
// is killed. Nothing for a pid <= 0.
void stopChild(pid_t _pid, std::chrono::seconds _grace = std::chrono::seconds(5));

// A program to start as a child of the test.
struct sProgramStart {
    std::filesystem::path program;
    std::vector<std::string> arguments;  // after the program's own name
    std::filesystem::path folder;        // its current folder (empty: the test's)
    // "NAME=value" entries that replace the test's own of that name.
    std::vector<std::string> environment;
    // Names of the test's environment the program does not get (gtest's
    // sharding variables are never passed on).
    std::vector<std::string> unset;
    // Where its standard output and error go (empty: the test's own).
    std::filesystem::path output;
    // Starts it with descriptors 0, 1 and 2 closed (output is then unused).
    bool closeStandard = false;
};

// The child's pid, or -1 with the reason in _why.
pid_t startProgram(const sProgramStart& _start, std::string& _why);

// What a child wrote to a file (its output, its log), the zero bytes of
// UTF-16 text left out; empty when the file cannot be read.
std::string writtenText(const std::filesystem::path& _file);

}  // namespace qvtest
