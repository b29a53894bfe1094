#pragma once
// cSuperProject: the super-project screen (loop 7). Five world pictures,
// one shown at a time, each a background group with an optional cloud
// layer; a button per world (enabled while the world has a completed or an
// open level) with a highlight under the current one; the return button
// finishes the screen with result 2. The decoration items of the shown
// world fade in and out a few times when they are new (the blink); the
// items themselves are laid out by the project's model.
//
// Layout "SuperProject/SuperProject.xml": the background groups and Music
// on the root; FadeEffect (required), ReturnButton, Subst, ItemBlinkEffect
// (ChangeTime, PauseTime, BlinkNumber), Back0..Back4 (each with an optional
// Clouds child), Button0..Button4.
#include <list>

#include "Common/Composite.h"
#include "Ui/Back.h"
#include "Ui/Picture.h"
#include "shell/Loop.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/Singleton.h"

namespace Engine {
class cTextAnimButton;
}
class cClouds;

class cSuperProject : public Engine::cBack, public Engine::cSingleton<cSuperProject>, public iLoop {
public:
    static constexpr Engine::Int WORLDS = 5;
    typedef std::list<Engine::cView*> VIEWS;

    static cSuperProject* getInstance() { return Engine::cSingleton<cSuperProject>::getInstance(); }

    explicit cSuperProject(Engine::cView* _parent);
    cSuperProject(const cSuperProject&) = delete;
    cSuperProject& operator=(const cSuperProject&) = delete;
    ~cSuperProject() override;

    void process() override;
    void loadXML(Engine::iXML* _xml) override;
    void showed() override;
    void hid() override;
    void enabled() override;
    void disabled() override;
    Engine::Bool isIdle() override;

    void startShowing();
    void startHiding();
    static void onFinishFadeIn(void* _screen);
    static void onButton(Engine::cView* _sender);
    static void onWorldButton(Engine::cView* _sender);
    void onWorldClick(Engine::Int _world);
    void updateButtons();
    // One step of the blink of new and removed items.
    void processBlink();
    // Starts the blink over the given item views (appearing fade in,
    // disappearing fade out); the model calls it for a new level's items.
    void startBlink(const VIEWS& _appearing, const VIEWS& _disappearing);

    Engine::Int getCurrentWorld() const { return m_currentWorld; }
    Engine::cTextAnimButton* getReturnButton() const { return m_returnButton; }
    Engine::cTextAnimButton* getWorldButton(Engine::Int _i) const { return m_worldButtons[_i]; }
    Engine::cBack* getWorldBack(Engine::Int _i) const { return m_worldBacks[_i]; }
    cClouds* getClouds(Engine::Int _i) const { return m_clouds[_i]; }
    Engine::cPicture* getSubst() const { return m_subst; }
    Engine::Float getBlinkSpeed() const { return m_blinkSpeed; }
    Engine::Float getPauseTime() const { return m_pauseTime; }
    Engine::UInt getBlinkNumber() const { return m_blinkNumber; }
    Engine::Float getBlinkValue() const { return m_blinkValue; }
    Engine::UInt getBlinkCount() const { return m_blinkCount; }
    Engine::Bool isBlinking() const { return m_isBlinking; }
    cFadeEffect& getFade() { return m_fade; }
    Engine::iResourcePtr getMusic() const { return m_music.get(); }

private:
    void placeSubst();

    Engine::cTextAnimButton* m_returnButton = nullptr;
    Engine::cTextAnimButton* m_worldButtons[WORLDS] = {};
    Engine::cBack* m_worldBacks[WORLDS] = {};
    cClouds* m_clouds[WORLDS] = {};
    Engine::cPicture* m_subst = nullptr;
    Engine::cResourceRef<Engine::iResource> m_music;
    cFadeEffect m_fade;
    sFadeParams m_fadeIn{0.0f, 0.33f, &cSuperProject::onFinishFadeIn, nullptr};
    sFadeParams m_fadeOut{1.0f, 0.15f, nullptr, nullptr};
    // One fade per second unless the layout says otherwise.
    Engine::Float m_blinkSpeed = 1.0f;
    Engine::Float m_pauseTime = 0;
    Engine::UInt m_blinkNumber = 0;
    Engine::Float m_blinkValue = 0;
    Engine::Float m_blinkDirection = 1;
    Engine::Float m_pauseLeft = 0;
    Engine::UInt m_blinkCount = 0;
    Engine::Bool m_isBlinking = false;
    VIEWS m_appearing;
    VIEWS m_disappearing;
    Engine::Int m_currentWorld = 0;
};
