/*
 * Copies a picture and moves it to the target with a task driven from process, which can also roll
 * the animation at its own speed. taskMove first waits out the delay, then steps until the target
 * is reached or passed, and taskFinish queues the deletion and calls back.
 */
#include "Game/effects/SimpleMoveEffect.h"

#include "Game/effects/EffectLevel.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cSimpleMoveEffect::cSimpleMoveEffect(cView* _parent, const cPicture* _proto, const Vector2& _target, Float _speed,
                                     CALLBACK _callback, void* _data, Bool _animate, Float _anim_speed,
                                     Float _delay) try
    : cPicture(*_proto),
      m_target(_target),
      m_speed(_speed),
      m_callback(_callback),
      m_data(_data),
      m_animate(_animate),
      m_animSpeed(_anim_speed),
      m_delay(_delay) {
    setParent(_parent);
    setTask(new cTask(&cSimpleMoveEffect::taskMove, this, nullptr, &cSimpleMoveEffect::taskFinish));
    iEffectLevel* level = getEffectLevel();
    // Under another parent the effect stays out of the level's objects. The destructor still asks
    // to leave in both cases, which works because the level ignores a view it doesn't hold.
    if (level && _parent && _parent == level->getLevelView()) level->addObject(this);
} catch (...) {
    rethrowWithTrace("cSimpleMoveEffect::cSimpleMoveEffect(...)");
}

cSimpleMoveEffect::~cSimpleMoveEffect() { leaveEffectLevel(this, "cSimpleMoveEffect::~cSimpleMoveEffect()"); }

void cSimpleMoveEffect::process() {
    QV_TRY
        if (m_animate) rollAnimation(m_animSpeed * UI::getDt());
        cPicture::process();
        cPersonage::process();
    QV_CATCH("void cSimpleMoveEffect::process()")
}

Bool cSimpleMoveEffect::taskMove(void* _data) {
    QV_TRY
        auto* self = static_cast<cSimpleMoveEffect*>(_data);
        const Float dt = UI::getDt();
        // Without this, a step of no length would pass the arrival test below.
        if (dt == 0) return false;
        // The delay ends on a whole frame and its overshoot is dropped: 0.05 with frames of 0.03
        // goes to 0.02, then -0.01, and the third frame is the first to move.
        if (self->m_delay > 0) {
            self->m_delay -= dt;
            return false;
        }
        Vector2 step = self->m_target - self->getPosition();
        step.setLength(self->m_speed * dt);
        const Vector2 position = self->getPosition() + step;
        self->setPosition(position);
        const Vector2 rest = self->m_target - position;
        // Zero or negative once the target is reached or passed: with 5 units left and a step of 6
        // the product is -1 * 6, and the picture is set exactly on the target.
        if (rest.x * step.x + rest.y * step.y <= 0) {
            self->setPosition(self->m_target);
            return true;
        }
        return false;
    QV_CATCH("Bool cSimpleMoveEffect::taskMove(void *_data)")
}

void cSimpleMoveEffect::taskFinish(void* _data) {
    QV_TRY
        auto* self = static_cast<cSimpleMoveEffect*>(_data);
        discard(self, String("Game/effects/SimpleMoveEffect.cpp taskFinish"));
        // The effect is queued but still alive here, so the callback can read its subject and
        // target.
        if (self->m_callback) self->m_callback(self, self->m_data);
    QV_CATCH("void cSimpleMoveEffect::taskFinish(void *_data)")
}
