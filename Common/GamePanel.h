#pragma once
// cGamePanel: the base of the modal panels that drop into the screen from
// above with a small bounce and leave by sliding down while fading out (the
// in-level panels, the yes/no question, the options, the player panels and
// the exit question). It runs the show and hide animations, locks the panel
// against the mouse while it moves, plays its showing sound and answers the
// owner's isIdle (false while an animation runs). It knows nothing of the
// panel's content.
//
// Drop-in: 1/3.3 s; the panel enters 60 units above its home position,
// overshoots 10 units below it at 66 % and settles home, fully opaque from
// half-way. Leave: 0.1 s, sliding 60 units down while fading out. A new
// start of either replaces whatever animation runs.
//
// Main thread only.
#include "Common/Composite.h"
#include "Common/Loop.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"

class cGamePanel : public cComposite, public iLoop {
public:
    explicit cGamePanel(Engine::cView* _parent);
    cGamePanel(const cGamePanel&) = delete;
    cGamePanel& operator=(const cGamePanel&) = delete;
    // Disables and hides the panel and releases the showing sound.
    ~cGamePanel() override;

    // The running animation step, then the picture's step.
    void process() override;
    // The composite's attributes; the position read becomes the home
    // position; ShowingSound names the sound of every drop-in.
    void loadXML(Engine::iXML* _xml) override;

    // Called once when the drop-in ends: unlocks the panel.
    virtual void onShowingFinish();
    // Called once when the leave ends: unlocks and disables the panel.
    virtual void onHidingFinish();

    // True when no animation runs.
    Engine::Bool isIdle() override;

    void startShowing();
    void startHiding();

    Engine::Float getProgress() const { return m_progress; }
    Engine::Float getSpeed() const { return m_speed; }
    const Engine::Vector2& getHomePosition() const { return m_home; }
    Engine::iResourcePtr getShowingSound() const { return m_showingSound.get(); }
    Engine::Bool isShowing() const { return m_step == &cGamePanel::processShowing; }
    Engine::Bool isHiding() const { return m_step == &cGamePanel::processHiding; }

private:
    typedef void (cGamePanel::*STEP)();

    void processShowing();
    void processHiding();

    STEP m_step = nullptr;
    Engine::Float m_progress = 0;
    Engine::Float m_speed = 1;
    Engine::Vector2 m_home{0, 0};
    Engine::cResourceRef<Engine::iResource> m_showingSound;
};
