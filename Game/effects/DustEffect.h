#pragma once
// cDustEffect: a short burst of dust puffs raised where something lands on
// the field. Each puff (cDustParticle) drifts off in a random direction under
// gravity and grows and fades out in the second half of its life. Emission
// timing, the puff list and the self-removal are the particle system's.
#include "Ui/Picture.h"
#include "logic/ParticleSystem.h"
#include "system/Math.h"

class cDustEffect;

class cDustParticle : public Engine::cPicture {
public:
    explicit cDustParticle(cDustEffect* _owner);
    // Copies the picture, speed, Gravity, EndSize, start size and life; not
    // finished, nothing elapsed.
    cDustParticle(const cDustParticle& _src);

    void process() override;
    void loadXML(Engine::iXML* _xml) override;

    virtual Engine::Vector2& getSpeed() { return m_speed; }
    virtual void setSpeed(const Engine::Vector2& _speed) { m_speed = _speed; }
    virtual Engine::Float& getLiveTime() { return m_life; }
    virtual void setLiveTime(const Engine::Float& _life) { m_life = _life; }

    Engine::Bool isFinished() const { return m_finished; }
    const Engine::Vector2& getStartSize() const { return m_startSize; }
    const Engine::Vector2& getEndSize() const { return m_endSize; }
    Engine::Float getElapsed() const { return m_elapsed; }

private:
    Engine::Vector2 m_speed;
    Engine::Vector2 m_gravity;
    Engine::Vector2 m_endSize;
    Engine::Vector2 m_startSize;
    Engine::Bool m_finished = false;
    Engine::Float m_life = 0;
    Engine::Float m_elapsed = 0;
    Engine::Vector2 m_liveTime;
};

class cDustEffect : public Engine::cParticleSystem<cDustParticle> {
public:
    explicit cDustEffect(Engine::cView* _parent);
    cDustEffect(const cDustEffect& _proto);
    ~cDustEffect() override;

    void loadXML(Engine::iXML* _xml) override;
    cDustParticle* generateParticle() override;

    static Engine::Bool destroyFunc(cDustParticle* _particle);

    void setParticleDeep(Engine::Float _deep);
    virtual Engine::Float& getSpreadWidth() { return m_spreadWidth; }
    virtual void setSpreadWidth(const Engine::Float& _width) { m_spreadWidth = _width; }
    virtual Engine::Float& getSpreadHeight() { return m_spreadHeight; }
    virtual void setSpreadHeight(const Engine::Float& _height) { m_spreadHeight = _height; }

    cDustParticle* getPrototypeParticle() const { return m_proto; }
    // The file's emission rate (puffs per second per 100 units of width).
    Engine::Float getFrequency() const { return m_frequency; }
    Engine::Float getEffectTime() const { return m_effectTime; }

private:
    cDustParticle* m_proto = nullptr;
    Engine::Vector2 m_liveTime;
    Engine::Float m_randAngle = 0;
    Engine::Float m_effectTime = 0;
    Engine::Float m_frequency = 0;
    Engine::Float m_spreadWidth = 0;
    Engine::Float m_spreadHeight = 0;
};

// Starts a burst as a copy of a prototype, registered in
// cStorage<cDustEffect,0>, under the parent: the level's startDustEffect.
// The period is 1 / _frequency, or without one the prototype's Frequency per
// 100 units of _width; the emission time is _time, or without one the
// prototype's EffectTime (0 endless). A burst that cannot emit (no positive
// rate) would never end: it is not started and null is returned.
cDustEffect* startDustBurst(const cDustEffect& _proto, Engine::cView* _parent, const Engine::Vector2& _pos,
                            Engine::Float _deep, Engine::Float _width, Engine::Float _height, Engine::Float _time,
                            Engine::Float _frequency);
