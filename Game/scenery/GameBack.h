#pragma once
// cGameBack: the scenery behind a level, a child of the level screen. It is
// built from the world element ("w" + the current world, counted from 0) of
// "Game/Back/Back.xml", every part optional:
//   - the element's own view keys;
//   - BackPicture, the background composite;
//   - Waves, one texture animation per child;
//   - Clouds, Foams and TiledSky, one layer each;
//   - Swings, one swaying picture per child;
//   - Tremble, a picture whose colour swings between DownColor and UpColor
//     (AARRGGBB: a six-digit colour leaves alpha 0), HalfPeriod seconds per
//     sweep;
//   - Stars, pictures that twinkle: one pass of their animation shown, then
//     a random pause (the Stars element's Delay range) hidden. They run in
//     the absolute pass, so each star says AbsoluteEnable, and so does the
//     world element.
// A missing world element leaves the empty background only.
//
// Main thread only.
#include <list>

#include "Ui/Picture.h"
#include "Ui/View.h"
#include "system/Math.h"

class cComposite;
class cGameBack;

class cStar : public Engine::cPicture {
public:
    cStar(cGameBack* _owner, const Engine::Vector2& _delay_range);
    ~cStar() override;

    // Shown: one pass of the animation, then hidden. Hidden: the pause runs
    // down; once it is over the star shows from the animation's start and
    // draws the pause that follows this pass.
    void absoluteProcess() override;

    Engine::Float getDelay() const { return m_delay; }
    const Engine::Vector2& getDelayRange() const { return m_delayRange; }

private:
    Engine::Vector2 m_delayRange;
    Engine::Float m_delay = 0;
};

class cGameBack : public Engine::cView {
public:
    static constexpr const char* LAYOUT = "Game/Back/Back.xml";
    typedef std::list<cStar*> STARS;

    explicit cGameBack(Engine::cView* _parent);
    ~cGameBack() override;

    // The tremble colour's step.
    void process() override;
    void loadXML(Engine::iXML* _xml) override;

    cComposite* getBackground() const { return m_background; }
    Engine::cPicture* getTremble() const { return m_tremble; }
    const STARS& getStars() const { return m_stars; }
    const Engine::DXColor& getUpColor() const { return m_upColor; }
    const Engine::DXColor& getDownColor() const { return m_downColor; }
    const Engine::DXColor& getCurrentColor() const { return m_color; }
    Engine::Bool isRising() const { return m_rising; }

private:
    void loadTremble(Engine::iXML* _xml);
    void loadStars(Engine::iXML* _xml);

    cComposite* m_background = nullptr;
    STARS m_stars;
    Engine::cPicture* m_tremble = nullptr;
    Engine::DXColor m_upColor;
    Engine::DXColor m_downColor;
    Engine::DXColor m_step;
    Engine::DXColor m_color;
    Engine::Float m_halfPeriod = 0;
    Engine::Float m_timer = 0;
    Engine::Bool m_rising = true;
};
