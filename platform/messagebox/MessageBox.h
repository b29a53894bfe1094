#pragma once
// Modal message boxes. The real backend (installed by the window layer when a
// display exists) shows a dialog; the default writes to standard error; the
// recording backend keeps every box for tests.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class eMessageIcon { None, Information, Warning, Error };

struct sMessageBox {
    std::string caption;  // UTF-8
    std::string text;     // UTF-8
    eMessageIcon icon = eMessageIcon::None;
};

class iMessageBox {
public:
    virtual ~iMessageBox() = default;
    // Blocks until the user closes the box. Must never throw.
    virtual void show(const sMessageBox& box) noexcept = 0;
    // Whether a box shown now waits for the player to close it (a dialog on
    // a display), rather than only being written out.
    virtual bool waitsForThePlayer() const noexcept { return false; }
};

iMessageBox& messageBox();
// Installs a backend; null restores the standard-error one.
void setMessageBox(std::unique_ptr<iMessageBox> backend);

// Whether a display is there to show dialogs on ($DISPLAY or $WAYLAND_DISPLAY).
bool displayAvailable();
// Installs the dialog backend (SDL's message box, falling back to standard
// error when a dialog cannot be shown) when a display is available; answers
// whether it did. Start-up calls it before anything can fail.
bool installDisplayMessageBox();

// The text with every line longer than the columns (characters, not
// bytes) broken at its last blank, "/" or "\\" within them (or, with none,
// right at the limit); lines that fit stay as they are. A dialog's lines
// then fit a screen of that many characters' width.
std::string wrapLines(const std::string& text, std::size_t columns);
// The columns of a dialog on a screen that many pixels wide, margins
// counted, for the dialog's font (at most 9 pixels a character).
std::size_t dialogColumns(int screenWidth);

class cRecordingMessageBox : public iMessageBox {
public:
    void show(const sMessageBox& box) noexcept override;
    const std::vector<sMessageBox>& boxes() const { return m_boxes; }

private:
    std::vector<sMessageBox> m_boxes;
};

}  // namespace platform
