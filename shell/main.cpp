// The program's start: the platform's dialog box for fatal errors, then the
// game's entry sequence. The command line is not read.
#include "platform/messagebox/MessageBox.h"
#include "shell/WinMain.h"

int main() {
    // Before anything can fail, so that a fatal error is seen as a dialog.
    platform::installDisplayMessageBox();
    return wWinMain(nullptr, nullptr, nullptr, 0);
}
