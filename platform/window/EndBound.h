#pragma once
// The program's own end comes within a bound: once allowed (by the
// program's entry, never in a test process that runs games in itself),
// boundTheEnd arms a timer that ends the process at once with the status
// when it is still running after that many seconds (a graphics driver's
// teardown that waits for a worker it could not make never returns). A
// later call re-arms it; 0 seconds disarms it.
namespace platform {

void allowBoundedEnd(bool allow);
void boundTheEnd(unsigned seconds, int status) noexcept;

// While the end waits for what it could not save yet: a termination signal
// (SIGTERM, SIGINT, SIGHUP, SIGQUIT, however many came before) ends the
// process at once with the status, the words (what is then lost) written
// to standard error first. A later call replaces the words; null words put
// back what a signal did before the first call. Main thread.
void endAtOnceOnTermination(const char* words, int status) noexcept;

}  // namespace platform
