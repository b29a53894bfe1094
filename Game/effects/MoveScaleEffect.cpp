/*
 * Copies a picture and works out how fast its size must change for the size and the position to
 * reach their ends together. The motion itself is a task driven from process: taskMove steps
 * position, size and angle until the target is reached, then taskFinish queues the deletion and
 * calls back.
 */
#include "Game/effects/MoveScaleEffect.h"

#include "Ui/Scavenger.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cMoveScaleEffect::cMoveScaleEffect(cView* _parent, const cPicture* _proto, const Vector2& _target,
                                   const Vector2& _end_size, Float _speed, Float _rotation_speed, CALLBACK _callback,
                                   void* _data) try
    : cPicture(*_proto),
      m_target(_target),
      m_endSize(_end_size),
      m_speed(_speed),
      m_rotationSpeed(_rotation_speed),
      m_callback(_callback),
      m_data(_data) {
    const Float distance = (m_target - getPosition()).length();
    const Float duration = distance / m_speed;
    const Vector2 size = getSize();
    if (duration > 0) {
        // A rate of loss, since taskMove subtracts it: a width going from 100 to 40 in 2 seconds
        // gives 30, and a picture that grows gets a negative rate.
        m_sizeSpeed = Vector2((size.x - m_endSize.x) / duration, (size.y - m_endSize.y) / duration);
    } else {
        // Made on its target: it arrives in its first moving frame, shown at
        // its end size rather than with an undefined size speed.
        setSize(m_endSize);
    }
    setParent(_parent);
    setTask(new cTask(&cMoveScaleEffect::taskMove, this, nullptr, &cMoveScaleEffect::taskFinish));
} catch (...) {
    rethrowWithTrace("cMoveScaleEffect::cMoveScaleEffect(...)");
}

cMoveScaleEffect::~cMoveScaleEffect() = default;

void cMoveScaleEffect::process() {
    QV_TRY
        rollAnimation(UI::getDt());
        cPicture::process();
        cPersonage::process();
    QV_CATCH("void cMoveScaleEffect::process()")
}

Bool cMoveScaleEffect::taskMove(void* _data) {
    QV_TRY
        auto* self = static_cast<cMoveScaleEffect*>(_data);
        const Float dt = UI::getDt();
        // A frame without time must leave here: its step would have no length, the product below
        // would be 0, and the flight would count as arrived.
        if (dt == 0) return false;
        Vector2 step = self->m_target - self->getPosition();
        step.setLength(self->m_speed * dt);
        const Vector2 position = self->getPosition() + step;
        self->setPosition(position);
        self->setSize(self->getSize() - self->m_sizeSpeed * dt);
        self->m_angle += self->m_rotationSpeed * dt;
        const Vector2 rest = self->m_target - position;
        // The product is positive while the target lies ahead and zero or negative once it is
        // reached or passed. With 10 units left and a step of 12 the rest is -2, the product -24,
        // and the picture is put back on the target.
        if (rest.x * step.x + rest.y * step.y <= 0) {
            self->setPosition(self->m_target);
            return true;
        }
        return false;
    QV_CATCH("Bool cMoveScaleEffect::taskMove(void *_data)")
}

void cMoveScaleEffect::taskFinish(void* _data) {
    QV_TRY
        auto* self = static_cast<cMoveScaleEffect*>(_data);
        discard(self, String("Game/effects/MoveScaleEffect.cpp taskFinish"));
        // Using self here relies on discard only queueing the deletion.
        if (self->m_callback) self->m_callback(self->m_data);
    QV_CATCH("void cMoveScaleEffect::taskFinish(void *_data)")
}
