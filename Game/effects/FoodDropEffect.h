#pragma once
// cFoodDropEffect: a water drop thrown from the well along a ballistic arc,
// timed to land on a target point, where it reveals a grass tile and plays
// the grass's drop sound. The level starts it while it grows grass from the
// well and passes the grass tile to reveal.
#include "Ui/Picture.h"
#include "Ui/ViewHandle.h"
#include "system/Math.h"

class cFoodDropEffect : public Engine::cPicture {
public:
    // Plays the drop sound of a grass tile; installed by the level (the
    // grass class is the level's).
    typedef void (*DROP_SOUND)(Engine::cView* _grass);

    // Reads "Game/Effects/FoodDropEffects.xml" and sets off from its StartPos.
    cFoodDropEffect(Engine::cView* _parent, const Engine::Vector2& _target, Engine::cView* _grass);
    ~cFoodDropEffect() override;

    void process() override;
    void loadXML(Engine::iXML* _xml) override;

    static void setDropSound(DROP_SOUND _sound) { s_dropSound = _sound; }

    Engine::Float getTimeLeft() const { return m_timeLeft; }
    const Engine::Vector2& getVelocity() const { return m_velocity; }
    // The flight time from StartPos to the target; 0 for one that cannot be
    // flown (no gravity, a target out of reach, a time that is not a
    // positive finite number): such a drop lands at once.
    static Engine::Float flightTime(const Engine::Vector2& _start, const Engine::Vector2& _target,
                                    Engine::Float _vertical_speed, Engine::Float _gravity);

protected:
    // For tests: the flight set up from parameters given directly.
    cFoodDropEffect(Engine::cView* _parent, const Engine::Vector2& _target, Engine::cView* _grass,
                    Engine::iXML* _parameters);

private:
    void launch();

    static inline DROP_SOUND s_dropSound = nullptr;

    Engine::Vector2 m_target;
    Engine::Vector2 m_startPos;
    Engine::Vector2 m_gravity;
    Engine::Vector2 m_velocity;
    Engine::Float m_timeLeft = 0;
    // The tuft may end while the drop flies and another view be made at its
    // address: the handle names only the tuft given.
    Engine::tViewHandle<Engine::cView> m_grass;
};
