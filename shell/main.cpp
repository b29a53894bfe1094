// The program's start: the termination signals, the platform's dialog box
// for fatal errors and the OpenGL renderer, then the game's entry sequence.
// The command line is not read.
#include "graphics/Graphics.h"
#include "platform/graphics/GLDevice.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/window/Window.h"
#include "shell/WinMain.h"

int main() {
    // SIGTERM and SIGINT end the game as closing its window does: settings
    // and players are saved on the way out.
    platform::installTerminationHandlers();
    // Before anything can fail, so that a fatal error is seen as a dialog.
    platform::installDisplayMessageBox();
    platform::gfx::setGraphicsSystem(platform::gfx::createGLGraphicsSystem());
    Engine::cGraphics::registerFactory();
    return wWinMain(nullptr, nullptr, nullptr, 0);
}
