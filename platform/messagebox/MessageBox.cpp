/*
 * Routes message boxes to one replaceable backend and lays out text for dialogs. Callers go
 * through messageBox; until setMessageBox installs something else, the box is printed to standard
 * error. The recording backend keeps shown and written-out boxes apart and can refuse a set number
 * of them. wrapLines and dialogColumns share no state with the backends.
 */
#include "platform/messagebox/MessageBox.h"

#include <cstdio>
#include <utility>

namespace platform {

namespace {

class cStderrMessageBox : public iMessageBox {
public:
    void show(const sMessageBox& box) noexcept override { writeToStandardError(box, std::string()); }
};

std::unique_ptr<iMessageBox>& current() {
    static std::unique_ptr<iMessageBox> instance = std::make_unique<cStderrMessageBox>();
    return instance;
}

}  // namespace

void writeToStandardError(const sMessageBox& box, const std::string& why) noexcept {
    std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
    if (!why.empty()) std::fprintf(stderr, "(This was not shown in a box: %s.)\n", why.c_str());
    std::fflush(stderr);
}

void iMessageBox::writeOut(const sMessageBox& box, const std::string& why) noexcept { writeToStandardError(box, why); }

iMessageBox& messageBox() { return *current(); }

void setMessageBox(std::unique_ptr<iMessageBox> backend) {
    current() = backend ? std::move(backend) : std::make_unique<cStderrMessageBox>();
}

// Keeps the text's own line breaks and cuts each line by itself; 0 columns means no wrapping. With
// 8 columns "hello world" is scanned up to "hello wo", goes back to the blank and gives "hello"
// and "world".
std::string wrapLines(const std::string& text, std::size_t columns) {
    if (columns == 0) return text;
    std::string out;
    out.reserve(text.size() + text.size() / columns + 1);
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        // One line: cut into pieces of at most the columns.
        std::size_t at = begin;
        while (at < end) {
            std::size_t chars = 0, cut = at, lastBreak = std::string::npos;
            // Counts a UTF-8 character once by stepping over its continuation bytes, so a cut
            // never splits one. lastBreak is the position after the separator, which keeps a slash
            // at the end of its piece.
            while (cut < end && chars < columns) {
                const unsigned char c = static_cast<unsigned char>(text[cut]);
                ++cut;
                while (cut < end && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
                ++chars;
                if (c == ' ' || c == '/' || c == '\\') lastBreak = cut;
            }
            std::size_t pieceEnd = cut;
            std::size_t next = cut;
            if (cut < end && text[cut] == ' ') {
                // With 5 columns, "hello" fills the piece and the next one starts at "world".
                next = cut + 1;  // the piece fits exactly; the blank after it goes
            } else if (cut < end && lastBreak != std::string::npos && lastBreak > at) {
                pieceEnd = next = lastBreak;
                // A blank at the break goes with it.
                while (pieceEnd > at && text[pieceEnd - 1] == ' ') --pieceEnd;
            }
            out.append(text, at, pieceEnd - at);
            at = next;
            if (at < end) out += '\n';
        }
        if (end >= text.size()) break;
        out += '\n';
        begin = end + 1;
    }
    return out;
}

std::size_t dialogColumns(int screenWidth) {
    const int usable = screenWidth - 160;
    const int columns = usable / 9;
    // A width of 1024 gives 864 / 9 = 96 columns; 400 gives 26, raised to 40, and 1920 gives 195,
    // lowered to 150.
    return static_cast<std::size_t>(columns < 40 ? 40 : columns > 150 ? 150 : columns);
}

void cRecordingMessageBox::show(const sMessageBox& box) noexcept {
    try {
        m_boxes.push_back(box);
    } catch (...) {
    }
}

// Refusals are used up before anything is recorded, and a refused box enters neither list. If
// copying the reason fails, the box still counts as refused.
bool cRecordingMessageBox::showUnlessRefused(const sMessageBox& box, std::string& _why) noexcept {
    if (m_toRefuse > 0) {
        --m_toRefuse;
        ++m_refused;
        try {
            _why = m_why;
        } catch (...) {
        }
        return false;
    }
    show(box);
    return true;
}

void cRecordingMessageBox::writeOut(const sMessageBox& box, const std::string& why) noexcept {
    (void)why;
    try {
        m_writtenOut.push_back(box);
    } catch (...) {
    }
}

// Replaces what was left of an earlier request; a negative count acts as 0. The total in m_refused
// goes on.
void cRecordingMessageBox::refuse(int count, std::string why) {
    m_toRefuse = count > 0 ? count : 0;
    m_why = std::move(why);
}

}  // namespace platform
