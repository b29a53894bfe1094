#pragma once
// cMoveSizeRotateEffect: a copy of a picture thrown in a ballistic arc under
// gravity through a peak height to an end point, turning in a random
// direction and shrinking to nothing over the last part of the flight.
#include "Ui/Picture.h"
#include "Ui/Task.h"
#include "system/Math.h"

class cMoveSizeRotateEffect : public Engine::cPicture, public Engine::cPersonage {
public:
    typedef void (*CALLBACK)(void*);

    cMoveSizeRotateEffect(Engine::cView* _parent, const Engine::cPicture* _proto, const Engine::Vector2& _start,
                          const Engine::Vector2& _end, Engine::Float _shrink_height, Engine::Float _peak_height,
                          Engine::Float _rotation_speed, Engine::Float _gravity, CALLBACK _callback, void* _data);
    ~cMoveSizeRotateEffect() override;

    void process() override;

    static Engine::Bool taskProcessingEffect(void* _data);
    static void taskEndEffect(void* _data);

    Engine::Float getFlightTime() const { return m_flightTime; }
    Engine::Float getShrinkTime() const { return m_shrinkTime; }
    const Engine::Vector2& getVelocity() const { return m_velocity; }
    Engine::Bool isTurnForward() const { return m_turnForward; }
    // Where the arc stands at a time after launch.
    Engine::Vector2 positionAt(Engine::Float _time) const;

private:
    CALLBACK m_callback;
    void* m_data;
    Engine::Vector2 m_position;
    Engine::Vector2 m_velocity;
    Engine::Vector2 m_sizeSpeed;
    Engine::Vector2 m_end;
    Engine::Vector2 m_start;
    Engine::Bool m_turnForward = false;
    // Set for an arc that cannot be flown (no gravity, or a flight no longer
    // than its shrink time): it lands on its end point at once.
    Engine::Bool m_landAtOnce = false;
    Engine::Float m_shrinkTime = 0;
    Engine::Float m_shrinkHeight;
    Engine::Float m_peakHeight;
    Engine::Float m_riseTime = 0;
    Engine::Float m_fallTime = 0;
    Engine::Float m_flightTime = 0;
    Engine::Float m_gravity;
    Engine::Float m_elapsed = 0;
    Engine::Float m_rotationSpeed;
};
