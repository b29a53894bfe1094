#pragma once
// Two game-side widgets on the engine's picture.
//
// cComposite: a picture that builds extra pictures, text lines, multi-line
// texts and particle effects under itself from the lists of its element
// (SubPictures, SubTexts, SubMultitexts, SubPyro; the children of each list
// are taken by position, whatever their tags) and passes a change of its
// alpha down to everything under it. The menu pages and the drop-in panels
// build on it.
//
// cFadeEffect: a screen cover whose alpha moves linearly toward a target and
// that calls a callback once on arrival. The main menu, the level screen, the
// map and the super-project screen keep one to open and close their screens.
// A fade is done (idle) after construction, busy from start until the frame
// after it reaches its target, and done again from then on; the callback runs
// in that frame, after done is set. A fade that ends at 0 hides and disables
// itself until the next start; one that ends above 0 stays shown as a cover.
//
// cScreenFade: the cover a full screen (the map, the super project) opens
// and closes with: from 1 to 0 in 0.33 s when the screen opens, the callback
// running on arrival, and back to 1 in 0.15 s when it closes.
//
// Main thread only.
#include <list>

#include "Ui/Picture.h"

class cComposite : public Engine::cPicture {
public:
    typedef std::list<Engine::cView*> SUB_VIEWS;

    explicit cComposite(Engine::cView* _parent);
    cComposite(const cComposite&) = delete;
    cComposite& operator=(const cComposite&) = delete;
    // The views go with the view tree.
    ~cComposite() override;

    // The picture's attributes, then the four lists; the particle effects
    // start at once.
    void loadXML(Engine::iXML* _xml) override;
    // The alpha of the composite and of every view under it.
    void setAlpha(const Engine::Float& _alpha) override;

    // Hands every view the lists made to the deferred deletion.
    void clear();

    // The views made from the lists, in creation order.
    const SUB_VIEWS& getSubViews() const { return m_subViews; }

private:
    SUB_VIEWS m_subViews;
};

// Called once when a fade arrives, with the user data of its start.
typedef void (*fFadeFinish)(void* _data);

struct sFadeParams {
    // The alpha to reach; kept within 0..1.
    Engine::Float m_target = 0;
    // Seconds from the current alpha to the target; 0 or less jumps there on
    // the next frame.
    Engine::Float m_duration = 0;
    fFadeFinish m_finish = nullptr;
    void* m_data = nullptr;
};

class cFadeEffect : public Engine::cPicture {
public:
    // A root view with that alpha (kept within 0..1): shown and enabled above
    // 0, hidden and disabled at 0.
    explicit cFadeEffect(Engine::Float _alpha);
    cFadeEffect(const cFadeEffect&) = delete;
    cFadeEffect& operator=(const cFadeEffect&) = delete;
    ~cFadeEffect() override;

    // The picture's step, then one step of the fade.
    void process() override;

    // Starts a fade from the current alpha; shows and enables the cover.
    void start(const sFadeParams& _params);

    // True when no fade runs.
    Engine::Bool isDone() const { return m_done; }
    Engine::Float getCurrent() const { return m_current; }
    Engine::Float getTarget() const { return m_target; }
    // Alpha per second: negative when fading down, 0 once arrived.
    Engine::Float getSpeed() const { return m_speed; }

private:
    Engine::Float m_speed = 0;
    Engine::Float m_current = 0;
    Engine::Float m_target = 0;
    fFadeFinish m_finish = nullptr;
    void* m_data = nullptr;
    Engine::Bool m_done = true;
};

class cScreenFade {
public:
    // The callback runs with the data when an opening fade arrives.
    cScreenFade(fFadeFinish _opened, void* _data);

    // The cover from the screen element's FadeEffect child; an element
    // without one throws an empty WString.
    void loadXML(Engine::iXML* _screenXml);
    // Starts the opening fade and shows the screen.
    void open(Engine::cView& _screen);
    // Starts the closing fade and disables the screen.
    void close(Engine::cView& _screen);
    // No fade of the cover runs and no view of the program is fading.
    Engine::Bool isIdle() const;

    cFadeEffect& getCover() { return m_cover; }

private:
    cFadeEffect m_cover{1.0f};
    sFadeParams m_in{0.0f, 0.33f, nullptr, nullptr};
    sFadeParams m_out{1.0f, 0.15f, nullptr, nullptr};
};
