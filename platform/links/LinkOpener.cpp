/*
 * Hands web links to the desktop's opener through a replaceable backend. Callers reach the backend
 * through linkOpener, and setLinkOpener swaps it in the single slot that current holds. The
 * xdg-open backend checks a link with isWebLink before starting a process, while the recording one
 * stores whatever it is given.
 */
#include "platform/links/LinkOpener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/types.h>

extern char** environ;

namespace platform {

namespace {

class cXdgLinkOpener : public iLinkOpener {
public:
    bool open(const std::string& url) noexcept override {
        if (!isWebLink(url)) return false;
        posix_spawn_file_actions_t actions;
        if (posix_spawn_file_actions_init(&actions) != 0) return false;
        // The browser gets no terminal input from the game.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // argv needs writable char pointers, hence local copies that outlive the spawn call.
        std::string program = "xdg-open";
        std::string argument = url;
        char* argv[] = {program.data(), argument.data(), nullptr};
        // The game ignores SIGPIPE (see installTerminationHandlers); the
        // browser's helpers get the system's default back.
        posix_spawnattr_t attributes;
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return false;
        }
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // Without this flag the signal set above would be ignored.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        const int result = posix_spawnp(&pid, "xdg-open", &actions, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        // True means that the process was started, not that a page was shown.
        return result == 0;
    }
};

std::unique_ptr<iLinkOpener>& current() {
    static std::unique_ptr<iLinkOpener> instance = std::make_unique<cXdgLinkOpener>();
    return instance;
}

}  // namespace

iLinkOpener& linkOpener() { return *current(); }

// The earlier backend is destroyed here, so a reference kept from linkOpener() no longer holds.
void setLinkOpener(std::unique_ptr<iLinkOpener> backend) {
    current() = backend ? std::move(backend) : std::make_unique<cXdgLinkOpener>();
}

bool isWebLink(const std::string& url) {
    size_t scheme = 0;
    if (url.size() > 7 && strncasecmp(url.c_str(), "http://", 7) == 0)
        scheme = 7;
    else if (url.size() > 8 && strncasecmp(url.c_str(), "https://", 8) == 0)
        scheme = 8;
    if (scheme == 0) return false;
    // Unsigned, so that UTF-8 bytes from 0x80 up compare as large values and pass.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

bool cRecordingLinkOpener::open(const std::string& url) noexcept {
    try {
        m_links.push_back(url);
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace platform
