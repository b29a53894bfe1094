#pragma once
// Starting a thread of the program's own. The system may refuse one (a task
// limit reached: the user's other programs hold all but a few of the tasks
// the system allows): the refusal is thrown as a cNotMade, whose words say
// what could not be made and why ("a thread could not be made: resource
// temporarily unavailable"), so that whoever shows the error names its
// cause. Tests make the next starts fail as the system would.
#include <cerrno>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

// "<what> could not be made: <the system's words for the error, lower
// case>".
std::string notMadeWords(const char* what, int error);

// A thread, process or pipe the system would not make: the system's error,
// with "<what> could not be made: <the system's words, lower case>" as its
// text.
class cNotMade : public std::system_error {
public:
    cNotMade(const char* what, int error);
    [[nodiscard]] const char* what() const noexcept override { return m_words.c_str(); }

private:
    std::string m_words;
};

// Tests: after the next `skip` starts of a thread, `count` starts fail with
// the error, as the system's refusal would (a count of 0 makes them all
// start again).
void failThreadStarts(int count, int error = EAGAIN, int skip = 0);
// Takes one of the failures asked for above: its error, or 0 when none is
// left.
int takeThreadStartFailure() noexcept;

// A started thread that runs the work; throws cNotMade when the system (or
// a test) refuses it.
template <class F>
std::thread startThread(F&& work) {
    if (const int error = takeThreadStartFailure()) throw cNotMade("a thread", error);
    try {
        return std::thread(std::forward<F>(work));
    } catch (const std::system_error& refused) {
        throw cNotMade("a thread", refused.code().value());
    }
}

// The work run on a thread of its own at once, its result in the future;
// throws cNotMade as startThread does.
template <class F>
auto startTask(F&& work) {
    if (const int error = takeThreadStartFailure()) throw cNotMade("a thread", error);
    try {
        return std::async(std::launch::async, std::forward<F>(work));
    } catch (const std::system_error& refused) {
        throw cNotMade("a thread", refused.code().value());
    }
}

}  // namespace platform
