#pragma once
// cSinusMoveEffect: a copy of a control flying along the straight line from
// a start point to a target, pushed sideways by a sine wave whose amplitude
// swells from nothing to full at half time and fades to nothing again.
#include "Ui/Control.h"
#include "Ui/Task.h"
#include "system/Math.h"

class cSinusMoveEffect : public Engine::cControl, public Engine::cPersonage {
public:
    typedef void (*CALLBACK)(void*);

    cSinusMoveEffect(Engine::cView* _parent, const Engine::cControl* _proto, const Engine::Vector2& _start,
                     const Engine::Vector2& _target, Engine::Float _speed, Engine::Float _amplitude,
                     Engine::Float _phase, Engine::Float _wavelength, CALLBACK _callback, void* _data,
                     Engine::Float _delay, Engine::Bool _animate);
    ~cSinusMoveEffect() override;

    void process() override;

    static Engine::Bool taskMove(void* _data);
    static void taskFinish(void* _data);

    Engine::Float getDuration() const { return m_duration; }
    Engine::Float getTime() const { return m_time; }
    // The sideways offset from the line at a time of the flight.
    Engine::Float offsetAt(Engine::Float _time) const;

private:
    Engine::Vector2 m_target;
    Engine::Vector2 m_start;
    Engine::Vector2 m_direction;
    Engine::Float m_speed;
    CALLBACK m_callback;
    void* m_data;
    Engine::Float m_amplitude;
    Engine::Float m_phase;
    Engine::Float m_wavelength;
    Engine::Float m_time = 0;
    Engine::Float m_duration = 0;
    Engine::Float m_distance = 0;
    Engine::Bool m_animate;
    Engine::Matrix3 m_pathFrame;
};
