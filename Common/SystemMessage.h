#pragma once
// cSystemMessage: a one-button message box whose whole content (text,
// pictures) comes from its layout. Its creator constructs it, shows and
// enables it and sets the OK callback; the first OK runs the callback once
// and hands the message to the deferred deletion, so it disappears at the
// end of the frame. It reacts to its OK button only, not to keys.
//
// Layout "MainMenu/SystemMessage.xml": the background's attributes and
// groups, and OkButton.
#include "Ui/Back.h"

namespace Engine {
class cTextAnimButton;
}

class cSystemMessage : public Engine::cBack {
public:
    typedef void (*fOkCallback)(void* _data);

    // Neither shown nor enabled.
    explicit cSystemMessage(Engine::cView* _parent);
    ~cSystemMessage() override;

    // The background's attributes and groups, then OkButton; the OK button
    // is enabled in any case.
    void loadXML(Engine::iXML* _xml) override;

    // Click callback of the OK button.
    static void onOkButton(Engine::cView* _sender);

    Engine::cTextAnimButton* getOkButton() const { return m_okButton; }
    Engine::Bool isClosed() const { return m_closed; }

    // Run once by the first OK.
    fOkCallback m_okCallback = nullptr;
    void* m_okData = nullptr;

private:
    // A child of the message: the view tree deletes it.
    Engine::cTextAnimButton* m_okButton = nullptr;
    Engine::Bool m_closed = false;
};

// Run once when the message's OK is pressed.
typedef void (*fMessageClosed)(void* _data);
// Shows a system message and returns it (null when none could be shown).
typedef Engine::cView* (*fMessageOpener)(fMessageClosed _onOk, void* _data);

// A new system message without a parent, shown and enabled, whose OK runs
// the callback with the data; the options panel raises one when it refuses
// to leave full screen. Tests may put a stand-in in its place.
Engine::cView* openSystemMessage(fMessageClosed _onOk, void* _data);
// The stand-in; null restores the real message.
void setMessageOpener(fMessageOpener _opener);
