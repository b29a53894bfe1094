#pragma once
// cTipButton<_BaseClass, _TipClass>: a button that explains itself in a popup
// while the cursor rests on it. It derives from any button class and holds
// one popup of the tip class (the game's house tip) as a member, built with
// the button as its parent: the popup is a child view that moves and hides
// with the button.
//
// Hovering asks the popup to appear (after its own delay, then fading in),
// unless the tutorial shows one of its tips at that moment; leaving lets it
// fade out; hiding or disabling the button hides it at once. What the popup
// shows is filled in by the owner through getTip().
//
// Of the tip class the template uses: a constructor taking the parent view,
// loadXML, showTip, setFadeDirection, updatePos and the view operations.
//
// Main thread only.
#include "Ui/View.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

// Whether the tutorial shows one of its tips now. The tutorial installs its
// query while it exists; without a query there is no tutorial tip.
typedef Engine::Bool (*fTutorialTipQuery)();
void setTutorialTipQuery(fTutorialTipQuery _query);
Engine::Bool isTutorialTipActive();

template <class _BaseClass, class _TipClass>
class cTipButton : public _BaseClass {
public:
    explicit cTipButton(Engine::cView* _parent) : _BaseClass(_parent), m_tip(this) {}
    cTipButton(const cTipButton&) = delete;
    cTipButton& operator=(const cTipButton&) = delete;
    // The tip (a member) hides itself and leaves the button first.
    ~cTipButton() override = default;

    // The button's attributes; with a child element Tip the popup is loaded
    // from it, enabled (so that it runs its own steps) and placed beside the
    // button.
    void loadXML(Engine::iXML* _xml) override {
        QV_TRY
            _BaseClass::loadXML(_xml);
            Engine::iXML* tip = nullptr;
            if (_xml->get(Engine::String("Tip"), tip)) {
                m_tip.loadXML(tip);
                m_tip.enable();
                m_tip.updatePos(this->getPosition(), false);
            }
        QV_CATCH("void cTipButton::loadXML(iXML *xml_doc)")
    }

    void hid() override {
        QV_TRY
            _BaseClass::hid();
            closeTip();
        QV_CATCH("void cTipButton::hid()")
    }

    void disabled() override {
        QV_TRY
            _BaseClass::disabled();
            closeTip();
        QV_CATCH("void cTipButton::disabled()")
    }

    void hovered() override {
        QV_TRY
            _BaseClass::hovered();
            if (!isTutorialTipActive()) m_tip.showTip();
        QV_CATCH("void cTipButton::hovered()")
    }

    // The popup fades out once its delay, if any, has run out.
    void unhovered() override {
        QV_TRY
            _BaseClass::unhovered();
            m_tip.setFadeDirection(-1);
        QV_CATCH("void cTipButton::unhovered()")
    }

    _TipClass& getTip() { return m_tip; }
    const _TipClass& getTip() const { return m_tip; }

private:
    void closeTip() {
        m_tip.setFadeDirection(-1);
        m_tip.hide();
    }

    _TipClass m_tip;
};
