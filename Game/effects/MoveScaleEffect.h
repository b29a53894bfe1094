#pragma once
// cMoveScaleEffect: a copy of a picture flying in a straight line at
// constant speed while its size changes linearly towards an end size and it
// turns at a constant rate; at arrival it queues itself for deletion and
// calls the caller's callback with the user data.
#include "Ui/Picture.h"
#include "Ui/Task.h"
#include "system/Math.h"

class cMoveScaleEffect : public Engine::cPicture, public Engine::cPersonage {
public:
    typedef void (*CALLBACK)(void*);

    cMoveScaleEffect(Engine::cView* _parent, const Engine::cPicture* _proto, const Engine::Vector2& _target,
                     const Engine::Vector2& _end_size, Engine::Float _speed, Engine::Float _rotation_speed,
                     CALLBACK _callback, void* _data);
    ~cMoveScaleEffect() override;

    void process() override;

    static Engine::Bool taskMove(void* _data);
    static void taskFinish(void* _data);

    const Engine::Vector2& getSizeSpeed() const { return m_sizeSpeed; }
    Engine::Float getSpeed() const { return m_speed; }

private:
    Engine::Vector2 m_target;
    Engine::Vector2 m_endSize;
    Engine::Float m_speed;
    Engine::Float m_rotationSpeed;
    CALLBACK m_callback;
    void* m_data;
    Engine::Vector2 m_sizeSpeed;
};
