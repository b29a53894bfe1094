#pragma once
// cAwardButton: one award's button on the awards gallery. An obtained award
// is lit (a light button over it with a shadow and a looping effect; the
// light is locked, so the award button under it takes the pointer and passes
// its hover on to the light); the
// "ramka" frame highlights while hovered and the award tip opens on hover. A
// press on an award already shown re-shows its pop-up with its description.
//
// Its element (the award's Button of "Awards/Awards.xml"): the button keys,
// texture_hover_ or HoverPicture (the light), shadow, ramka and effect.
#include "Ui/Button.h"
#include "Ui/Picture.h"
#include "Ui/PyroEffect.h"

class cAward;
class cAwards;
class cAwardTip;

// The pop-up re-shown from the gallery, or null.
extern cAward* reshownAward;

class cAwardButton : public Engine::cButton {
public:
    // Alpha per second of the hover frame.
    static constexpr Engine::Float FRAME_SPEED = 5.0f;

    cAwardButton(cAwards* _parent, Engine::Int _award);
    ~cAwardButton() override;

    void process() override;
    void loadXML(Engine::iXML* _xml) override;
    void showed() override;
    void hid() override;
    void enabled() override;
    void disabled() override;
    void clicked() override;
    void unclicked() override {}
    void hovered() override;
    void unhovered() override;

    void setObtained(Engine::Bool _obtained);
    Engine::Bool isObtained() const { return m_obtained; }
    void updatePictureState();

    static void onAwardPanelOk(Engine::cView* _button);

    Engine::Int getAward() const { return m_award; }
    cAwardTip& getTip() { return *m_tip; }
    Engine::cLightButton& getLight() { return *m_light; }
    Engine::cPicture& getFrame() { return *m_frame; }
    Engine::cPyroEffect& getEffect() { return *m_effect; }

private:
    Engine::Int m_award;
    // Parentless: the button deletes it.
    gsl::owner<Engine::cLightButton*> m_light;
    Engine::cPicture* m_shadow;
    Engine::cPyroEffect* m_effect;
    Engine::cPicture* m_frame;
    cAwardTip* m_tip;
    Engine::Bool m_obtained = false;
};
