/*
 * Plans the whole arc in the constructor, from the three heights and gravity, and later computes
 * each position directly from the elapsed time, so uneven frames don't bend the path. Angle and
 * size are stepped per frame instead. Here y grows downwards, while a positive vertical velocity
 * points up. When the flight time has passed, or at once for an arc that can't be flown, the task
 * ends, queues the deletion and calls back.
 */
#include "Game/effects/MoveSizeRotateEffect.h"

#include <cmath>

#include "Game/effects/EffectLevel.h"
#include "Ui/Random.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cMoveSizeRotateEffect::cMoveSizeRotateEffect(cView* _parent, const cPicture* _proto, const Vector2& _start,
                                             const Vector2& _end, Float _shrink_height, Float _peak_height,
                                             Float _rotation_speed, Float _gravity, CALLBACK _callback, void* _data) try
    : cPicture(*_proto),
      m_callback(_callback),
      m_data(_data),
      m_end(_end),
      m_start(_start),
      m_shrinkHeight(_shrink_height),
      m_peakHeight(_peak_height),
      m_gravity(_gravity),
      m_rotationSpeed(_rotation_speed) {
    if (m_gravity > 0) {
        // A fall from rest over a height h takes sqrt(2h/g), and a rise to the peak takes the
        // same. With g = 400, a start 200 below the peak and an end 50 below it, the rise takes 1
        // second, the fall 0.5 and the flight 1.5.
        m_riseTime = fastSqrt(2 * std::abs(m_peakHeight - m_start.y) / m_gravity);
        m_fallTime = fastSqrt(2 * std::abs(m_peakHeight - m_end.y) / m_gravity);
        m_flightTime = m_riseTime + m_fallTime;
        // Counted from launch: the time of a fall from rest over the distance between the start
        // and the shrink height.
        m_shrinkTime = fastSqrt(2 * std::abs(m_shrinkHeight - m_start.y) / m_gravity);
    }
    // The negated tests catch NaN as well, and the strict comparison keeps the divisor of the size
    // speed above zero.
    m_landAtOnce = !(m_gravity > 0) || !std::isfinite(m_flightTime) || !(m_flightTime > m_shrinkTime);
    if (!m_landAtOnce) {
        m_velocity.x = (m_end.x - m_start.x) / m_flightTime;
        // Signed, so that an end below the start is reached as well as one
        // above it.
        m_velocity.y = (m_start.y - m_end.y) / m_flightTime + 0.5f * m_gravity * m_flightTime;
        const Vector2 size = getSize();
        // The full size is used up between the shrink time and the landing: a width of 60 with
        // times of 1 and 1.5 shrinks by 120 per second.
        m_sizeSpeed = Vector2(size.x / (m_flightTime - m_shrinkTime), size.y / (m_flightTime - m_shrinkTime));
    }
    m_turnForward = randomInt(0, 2, 0) == 1;
    setParent(_parent);
    setTask(
        new cTask(&cMoveSizeRotateEffect::taskProcessingEffect, this, nullptr, &cMoveSizeRotateEffect::taskEndEffect));
    // Joined last, because a constructor that throws never runs this class's destructor, which is
    // what takes the view out again.
    if (iEffectLevel* level = getEffectLevel()) level->addObject(this);
} catch (...) {
    rethrowWithTrace("cMoveSizeRotateEffect::cMoveSizeRotateEffect(...)");
}

cMoveSizeRotateEffect::~cMoveSizeRotateEffect() {
    // The effect usually goes before the level does, and the level must not keep, and later
    // delete, a view that is already gone.
    leaveEffectLevel(this, "cMoveSizeRotateEffect::~cMoveSizeRotateEffect()");
}

void cMoveSizeRotateEffect::process() {
    QV_TRY
        rollAnimation(UI::getDt());
        cPicture::process();
        cPersonage::process();
    QV_CATCH("void cMoveSizeRotateEffect::process()")
}

Vector2 cMoveSizeRotateEffect::positionAt(Float _time) const {
    return Vector2(m_start.x + m_velocity.x * _time,
                   m_start.y - m_velocity.y * _time + 0.5f * m_gravity * _time * _time);
}

Bool cMoveSizeRotateEffect::taskProcessingEffect(void* _data) {
    QV_TRY
        auto* self = static_cast<cMoveSizeRotateEffect*>(_data);
        if (self->m_landAtOnce) {
            self->setPosition(self->m_end);
            return true;
        }
        const Float dt = UI::getDt();
        self->m_elapsed += dt;
        if (self->m_elapsed > self->m_flightTime) return true;
        self->m_position = self->positionAt(self->m_elapsed);
        self->setPosition(self->m_position);
        self->m_angle += (self->m_turnForward ? 1.0f : -1.0f) * self->m_rotationSpeed * dt;
        if (self->m_elapsed > self->m_shrinkTime) self->setSize(self->getSize() - self->m_sizeSpeed * dt);
        return false;
    QV_CATCH("Bool cMoveSizeRotateEffect::taskProcessingEffect(void *_data)")
}

void cMoveSizeRotateEffect::taskEndEffect(void* _data) {
    QV_TRY
        auto* self = static_cast<cMoveSizeRotateEffect*>(_data);
        discard(self, String("Game/effects/MoveSizeRotateEffect.cpp taskEndEffect"));
        if (self->m_callback) self->m_callback(self->m_data);
    QV_CATCH("void cMoveSizeRotateEffect::taskEndEffect(void *_data)")
}
