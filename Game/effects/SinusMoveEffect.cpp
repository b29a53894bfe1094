/*
 * Builds a frame of reference with one axis along the flight line and one across it, so a position
 * is just a distance along and an offset sideways, mapped into the parent's space. process moves
 * the clock before it runs the task, and taskMove reads that clock without changing it. At the end
 * taskFinish calls back, hides the control and queues its deletion.
 */
#include "Game/effects/SinusMoveEffect.h"

#include <cmath>

#include "Game/effects/EffectLevel.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cSinusMoveEffect::cSinusMoveEffect(cView* _parent, const cControl* _proto, const Vector2& _start,
                                   const Vector2& _target, Float _speed, Float _amplitude, Float _phase,
                                   Float _wavelength, CALLBACK _callback, void* _data, Float _delay, Bool _animate) try
    : cControl(*_proto),
      m_target(_target),
      m_start(_start),
      m_speed(_speed),
      m_callback(_callback),
      m_data(_data),
      m_amplitude(_amplitude),
      m_phase(_phase),
      m_wavelength(_wavelength),
      m_animate(_animate) {
    m_direction = m_target - m_start;
    m_distance = m_direction.length();
    // The delay is a clock that starts below zero: a delay of 0.5 starts at -0.5, and taskMove
    // holds the control at the start until the clock reaches 0.
    m_time = -_delay;
    // Without a distance there is no direction to normalize. The duration then stays 0, and the
    // task ends as soon as the delay is over.
    if (m_distance > 0) {
        m_direction.normalize();
        const Vector2 normal(-m_direction.y, m_direction.x);
        // Three triples: the line's direction, its normal and the start point. A local point (a,
        // b) lands at start + a * direction + b * normal.
        m_pathFrame.m[0] = m_direction.x;
        m_pathFrame.m[1] = m_direction.y;
        m_pathFrame.m[2] = 0;
        m_pathFrame.m[3] = normal.x;
        m_pathFrame.m[4] = normal.y;
        m_pathFrame.m[5] = 0;
        m_pathFrame.m[6] = m_start.x;
        m_pathFrame.m[7] = m_start.y;
        m_pathFrame.m[8] = 1;
        m_duration = m_distance / m_speed;
    }
    setPosition(m_start);
    setParent(_parent);
    setTask(new cTask(&cSinusMoveEffect::taskMove, this, nullptr, &cSinusMoveEffect::taskFinish));
    if (iEffectLevel* level = getEffectLevel()) level->addObject(this);
} catch (...) {
    rethrowWithTrace("cSinusMoveEffect::cSinusMoveEffect");
}

cSinusMoveEffect::~cSinusMoveEffect() { leaveEffectLevel(this, "cSinusMoveEffect::~cSinusMoveEffect()"); }

void cSinusMoveEffect::process() {
    QV_TRY
        const Float dt = UI::getDt();
        m_time += dt;
        if (m_animate) rollAnimation(dt);
        cControl::process();
        cPersonage::process();
    QV_CATCH("void cSinusMoveEffect::process()")
}

Float cSinusMoveEffect::offsetAt(Float _time) const {
    if (!(m_duration > 0)) return 0;
    // Rises from 0 to 1 at half time and falls back to 0, so the path meets the line at both ends
    // whatever the phase. For a duration of 2, time 0.5 gives 1 - |0.5 - 1| = 0.5.
    const Float envelope = 1 - std::abs(2 * _time / m_duration - 1);
    const Float along = m_distance * _time / m_duration;
    // The quotient is taken as radians, so a full wave spans 2 pi times m_wavelength: about 63
    // units for a value of 10.
    return m_amplitude * envelope * std::sin(along / m_wavelength + m_phase);
}

Bool cSinusMoveEffect::taskMove(void* _data) {
    QV_TRY
        auto* self = static_cast<cSinusMoveEffect*>(_data);
        if (self->m_time < 0) return false;
        // Also keeps a duration of 0 away from the division below.
        if (self->m_duration <= self->m_time) return true;
        const Float along = self->m_distance * self->m_time / self->m_duration;
        self->setPosition(self->m_pathFrame.transform(Vector2(along, self->offsetAt(self->m_time))));
        return false;
    QV_CATCH("Bool cSinusMoveEffect::taskMove(void *_data)")
}

void cSinusMoveEffect::taskFinish(void* _data) {
    QV_TRY
        auto* self = static_cast<cSinusMoveEffect*>(_data);
        // Called while the control is still shown and not yet queued for deletion.
        if (self->m_callback) self->m_callback(self->m_data);
        self->hide();
        discard(self, String("Game/effects/SinusMoveEffect.cpp taskFinish"));
    QV_CATCH("void cSinusMoveEffect::taskFinish(void *_data)")
}
