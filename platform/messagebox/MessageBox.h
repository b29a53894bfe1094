#pragma once
// Modal message boxes. The real backend (installed by the window layer when a
// display exists) shows a dialog; the default writes to standard error; the
// recording backend keeps every box for tests, and refuses boxes when told to
// as the real one does when the system has no descriptor or thread left.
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
    // Blocks until the user closes the box. Must never throw. A box that
    // cannot be shown is written out (see writeOut), with the reason.
    virtual void show(const sMessageBox& box) noexcept = 0;
    // Shows the box as show does, unless what a box needs cannot be made
    // now for a reason that passes (no descriptor, thread or memory left):
    // then nothing is shown or written out, _why gets the system's words
    // ("a pipe could not be made: too many open files") and the answer is
    // false, so that the caller can show it later. Must never throw.
    virtual bool showUnlessRefused(const sMessageBox& box, std::string& _why) noexcept {
        (void)_why;
        show(box);
        return true;
    }
    // Writes the box where it is read without a box (standard error), with
    // why it was not shown in one when there is a reason to give. Must never
    // throw.
    virtual void writeOut(const sMessageBox& box, const std::string& why) noexcept;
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

// Writes the box to standard error: "[<caption>] <text>", then "(This was
// not shown in a box: <why>.)" when why is not empty.
void writeToStandardError(const sMessageBox& box, const std::string& why) noexcept;

class cRecordingMessageBox : public iMessageBox {
public:
    void show(const sMessageBox& box) noexcept override;
    bool showUnlessRefused(const sMessageBox& box, std::string& _why) noexcept override;
    void writeOut(const sMessageBox& box, const std::string& why) noexcept override;
    // The boxes shown, in order.
    const std::vector<sMessageBox>& boxes() const { return m_boxes; }
    // The boxes written out instead, in order.
    const std::vector<sMessageBox>& writtenOut() const { return m_writtenOut; }
    // The next count boxes offered through showUnlessRefused are refused
    // with these words, as the real backend refuses them without a
    // descriptor left; 0 lets them all through again.
    void refuse(int count, std::string why = "a pipe could not be made: too many open files");
    // How many boxes were refused so far.
    [[nodiscard]] int refused() const { return m_refused; }

private:
    std::vector<sMessageBox> m_boxes;
    std::vector<sMessageBox> m_writtenOut;
    int m_toRefuse = 0;
    int m_refused = 0;
    std::string m_why;
};

}  // namespace platform
