#pragma once
// Named pipes (FIFOs) planted where the game expects files, and a watch that
// keeps a test from hanging on one: code that opens such a pipe as a file
// waits for the other end for good. Past a moment (no opener that only looks
// holds a pipe that long) the watch gives whatever stands at a pipe's end
// the other end, which lets that code go on (a reader finds an empty file),
// and the test fails on waited() instead of hanging.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace qvtest {

// A named pipe at the path (what stood there removed first); fails the test
// when none can be made.
void makePipe(const std::filesystem::path& _at);

class cPipeWatch {
public:
    explicit cPipeWatch(std::vector<std::filesystem::path> _pipes,
                        std::chrono::milliseconds _limit = std::chrono::seconds(1));
    ~cPipeWatch();
    cPipeWatch(const cPipeWatch&) = delete;
    cPipeWatch& operator=(const cPipeWatch&) = delete;

    // The code under test had to be let go: past the limit it held one of
    // the pipes open, or waited in its open.
    [[nodiscard]] bool waited() const;

private:
    void watch();

    const std::vector<std::filesystem::path> m_pipes;
    const std::chrono::milliseconds m_limit;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_waited = false;
    std::thread m_thread;
};

}  // namespace qvtest
