#include "support/PipeWatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace qvtest {

namespace {

bool isPipe(int _fd) {
    struct stat st {};
    return ::fstat(_fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

void makePipe(const std::filesystem::path& _at) {
    std::error_code ignored;
    std::filesystem::remove_all(_at, ignored);
    std::filesystem::create_directories(_at.parent_path(), ignored);
    if (::mkfifo(_at.c_str(), 0600) != 0) ADD_FAILURE() << "no pipe at " << _at << ": " << std::strerror(errno);
}

cPipeWatch::cPipeWatch(std::vector<std::filesystem::path> _pipes, std::chrono::milliseconds _limit)
    : m_pipes(std::move(_pipes)), m_limit(_limit), m_thread([this] { watch(); }) {}

cPipeWatch::~cPipeWatch() {
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_done = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool cPipeWatch::waited() const {
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_waited;
}

void cPipeWatch::watch() {
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_changed.wait_for(hold, m_limit, [this] { return m_done; })) return;
    // Readers kept open (and emptied) once a writer was found on their pipe:
    // it then never blocks, nor dies of a pipe without a reader.
    std::vector<int> kept(m_pipes.size(), -1);
    while (!m_done) {
        hold.unlock();
        bool found = false;
        for (size_t i = 0; i < m_pipes.size(); ++i) {
            const char* pipe = m_pipes[i].c_str();
            char sink[4096];
            if (kept[i] >= 0) {
                while (::read(kept[i], sink, sizeof sink) > 0) {
                }
                continue;
            }
            // A writer there (open, or waiting in its open) leaves a reader
            // nothing to read yet rather than the end.
            // The game may have put a file of its own in the pipe's place.
            const int reader = ::open(pipe, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
            if (reader >= 0 && !isPipe(reader)) {
                ::close(reader);
                continue;
            }
            if (reader >= 0) {
                const ssize_t n = ::read(reader, sink, sizeof sink);
                if (n > 0 || (n < 0 && errno == EAGAIN)) {
                    kept[i] = reader;
                    found = true;
                    continue;
                }
                ::close(reader);
            }
            // A writer opens without waiting only where a reader stands (open,
            // or waiting in its open); closed at once, it lets that reader go
            // on, and its read finds the end.
            const int writer = ::open(pipe, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
            if (writer >= 0) {
                found = found || isPipe(writer);
                ::close(writer);
            }
        }
        hold.lock();
        m_waited = m_waited || found;
        m_changed.wait_for(hold, std::chrono::milliseconds(50), [this] { return m_done; });
    }
    for (const int fd : kept)
        if (fd >= 0) ::close(fd);
}

}  // namespace qvtest
