#pragma once
// cCredits: the static credits page that the main menu's Credits button
// opens. Everything on it comes from its layout through the composite
// loader; it fades in on every opening, and its Return button hides it at
// once and brings the main screen back.
//
// The menu builds it without a parent: a root view, which fades as one and
// which hiding or disabling the menu does not reach.
//
// Layout "MainMenu/Credits.xml": the composite's attributes and lists (its
// own Visible, Enable and TranparencySpeed among them) and an optional
// ReturnButton.
#include "Common/Composite.h"
#include "Ui/TextButton.h"
#include "system/Singleton.h"

class cCredits : public cComposite, public Engine::cSingleton<cCredits> {
public:
    static cCredits* getInstance() { return Engine::cSingleton<cCredits>::getInstance(); }

    // What the Return button brings back (the main menu installs its main
    // screen); null: the page only hides.
    using fOnReturn = void (*)();

    // A second credits page throws "Object already exist.".
    explicit cCredits(Engine::cView* _parent, fOnReturn _onReturn = nullptr);
    ~cCredits() override;

    // The composite's attributes, then ReturnButton.
    void loadXML(Engine::iXML* _xml) override;
    // Fades the page in from transparent at its transparency speed.
    void startShowing();

    // Click callback of the return button: the page hides, then the
    // installed return step runs.
    static void onOkButton(Engine::cView* _sender);

    Engine::cTextAnimButton& getReturnButton() { return m_returnButton; }

private:
    Engine::cTextAnimButton m_returnButton;
    fOnReturn m_onReturn = nullptr;
};
