#pragma once
// cSimpleMoveEffect: a copy of a picture flying in a straight line at
// constant speed to a target, with an optional start delay and an optional
// extra animation speed; at arrival it queues itself for deletion and calls
// the caller's callback with itself and the user data.
#include "Ui/Picture.h"
#include "Ui/Task.h"
#include "Ui/ViewHandle.h"
#include "system/Math.h"

class cSimpleMoveEffect : public Engine::cPicture, public Engine::cPersonage {
public:
    typedef void (*CALLBACK)(cSimpleMoveEffect*, void*);

    cSimpleMoveEffect(Engine::cView* _parent, const Engine::cPicture* _proto, const Engine::Vector2& _target,
                      Engine::Float _speed, CALLBACK _callback, void* _data, Engine::Bool _animate,
                      Engine::Float _anim_speed, Engine::Float _delay);
    ~cSimpleMoveEffect() override;

    void process() override;

    static Engine::Bool taskMove(void* _data);
    static void taskFinish(void* _data);

    // The view the flight is about (the object whose copy flies), kept as a
    // handle: the callback asks getSubject, which is null once that view is
    // gone, even when another view was made at its address meanwhile.
    void setSubject(Engine::cView* _subject) { m_subject = _subject; }
    Engine::cView* getSubject() const { return m_subject.get(); }

    const Engine::Vector2& getTarget() const { return m_target; }
    Engine::Float getDelay() const { return m_delay; }

private:
    Engine::Vector2 m_target;
    Engine::Float m_speed;
    CALLBACK m_callback;
    void* m_data;
    Engine::Bool m_animate;
    Engine::Float m_animSpeed;
    Engine::Float m_delay;
    Engine::tViewHandle<Engine::cView> m_subject;
};
