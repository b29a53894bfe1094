/*
 * Collects typed characters in one static text that outlives the object; the constructor binds the
 * handler and the destructor unbinds it and empties the text.
 */
#include "shell/Cheats.h"

#include "input/Input.h"
#include "system/ErrorTrace.h"

using namespace Engine;

namespace {

WString& buffer() {
    static WString text;
    return text;
}

}  // namespace

cCheats::cCheats() {
    QV_TRY
        if (cInput* input = cInput::getInstance()) input->bindKeyboard(onCheat, nullptr);
    QV_CATCH("cCheats::cCheats")
}

cCheats::~cCheats() {
    if (cInput* input = cInput::getInstance()) input->unbindKeyboard(onCheat, nullptr);
    buffer().clear();
}

void cCheats::onCheat(char16_t _chr, void*) {
    WString& text = buffer();
    text.push_back(_chr);
    // A 21st character makes the size 21, so one is erased from the front and the newest 20 stay.
    if (text.size() > BUFFER_LENGTH) text.erase(0, text.size() - BUFFER_LENGTH);
}

const WString& cCheats::getBuffer() { return buffer(); }
