#pragma once
// cTradeScreen: what the car's sell screen and the airplane's buy screen
// share: a root view built from its layout's background groups with an OK
// and a Cancel button. A vehicle opens it by fading the level out and the
// screen in; OK and Cancel fade it out and give the level back. The lines of
// goods come with the trade itself.
//
// Main thread only.
#include "Game/Tutorial/TutorialHook.h"
#include "Ui/Back.h"

namespace Engine {
class cTextAnimButton;
}

class cTradeScreen : public Engine::cBack {
public:
    explicit cTradeScreen(Engine::cView* _parent);
    ~cTradeScreen() override;

    // The background groups, then OkButton and CancelButton.
    void loadXML(Engine::iXML* _xml) override;
    // While the screen is up, its tutorial tip once.
    void process() override;

    // Fades the level out and the screen in.
    void open();
    // Hides the tutorial tip shown for the screen at once, then fades the
    // screen out and the level in.
    void close();

    Engine::cTextAnimButton* getOkButton() const { return m_okButton; }
    Engine::cTextAnimButton* getCancelButton() const { return m_cancelButton; }

protected:
    Engine::cTextAnimButton* m_okButton = nullptr;
    Engine::cTextAnimButton* m_cancelButton = nullptr;
    // The screen's simple tip; each screen names its own.
    cTutorialHook m_insideTip;
};
