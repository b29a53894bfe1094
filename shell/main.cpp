// The program's start: closed standard descriptors opened on /dev/null, the
// termination signals, the platform's dialog box
// for fatal errors and the OpenGL renderer, then the game's entry sequence.
// The command line is not read. QV_HEADLESS=<frames> runs the game without a
// display instead (see shell/Headless.h).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

#include "graphics/Graphics.h"
#include "platform/graphics/GLDevice.h"
#include "platform/links/LinkOpener.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/window/EndBound.h"
#include "platform/window/Window.h"
#include "shell/Headless.h"
#include "shell/WinMain.h"

namespace {

// A descriptor 0, 1 or 2 that whoever started the program left closed would
// be handed to the first file, socket or lock opened, and what is meant for
// standard output or error would be written into it: each closed one is
// opened on /dev/null before anything else is opened. False when that
// cannot be done.
bool openClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one, the ones below being open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) return false;
        if (opened != fd) {
            const int moved = ::dup2(opened, fd);
            ::close(opened);
            if (moved != fd) return false;
        }
    }
    return true;
}

// How long the exit may take after the game's end returned.
constexpr unsigned kExitTeardownSeconds = 10;

}  // namespace

int main() {
    if (!openClosedStandardDescriptors()) return 1;
    std::optional<long> headlessFrames;
    try {
        headlessFrames = headless::framesRequested(std::getenv("QV_HEADLESS"));
    } catch (const std::invalid_argument& _error) {
        std::fprintf(stderr, "%s\n", _error.what());
        return 2;
    }
    // SIGTERM, SIGINT and SIGHUP end the game as closing its window does:
    // settings and players are saved on the way out.
    platform::installTerminationHandlers();
    // Before anything can fail, so that a fatal error is seen as a dialog
    // (on standard error when there is no display).
    platform::installDisplayMessageBox();
    if (headlessFrames) {
        headless::install(*headlessFrames);
        // Nobody is there to read a page: a crash report opens no link.
        platform::setLinkOpener(std::make_unique<platform::cRecordingLinkOpener>());
    } else {
        platform::gfx::setGraphicsSystem(platform::gfx::createGLGraphicsSystem(platform::gfx::defaultProgramFolder()));
    }
    Engine::cGraphics::registerFactory();
    // The end, once everything is saved, never hangs on a teardown.
    platform::allowBoundedEnd(true);
    const int result = wWinMain(nullptr, nullptr, nullptr, 0);
    if (headlessFrames) std::printf("%s\n", headless::summary().c_str());
    // What is left of the exit (the graphics and video systems' teardown)
    // is bounded as well.
    platform::boundTheEnd(kExitTeardownSeconds, result);
    return result;
}
