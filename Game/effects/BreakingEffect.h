#pragma once
// Breaking effects: a picture cut into a grid of pieces that fly apart under
// gravity, turn, fade below a line and vanish. cBrokeHouseEffect breaks a
// destroyed production house, cBrokeCageEffect the cage of an enemy that
// breaks out; both are made through their cStorage registries, so a waiting
// plot can tell whether the effect still runs.
#include <vector>

#include "Ui/Picture.h"
#include "logic/ParticleSystem.h"
#include "system/Math.h"

class cBreakingParticle : public Engine::cPicture {
public:
    explicit cBreakingParticle(Engine::cView* _parent);
    // Copies the picture and LimitByY, DisappearanceY, life, rotation speed
    // and gravity; the rest starts at zero.
    cBreakingParticle(const cBreakingParticle& _src);

    void process() override;
    // Reads the piece parameters (the picture keys are not read).
    void loadXML(Engine::iXML* _xml) override;

    virtual Engine::Vector2& getSpeed() { return m_speed; }
    virtual void setSpeed(const Engine::Vector2& _speed) { m_speed = _speed; }
    virtual Engine::Float& getLiveTime() { return m_life; }
    virtual void setLiveTime(const Engine::Float& _life) { m_life = _life; }

    Engine::Bool isFinished() const { return m_finished; }
    void setBasePoint(const Engine::Vector2& _point) { m_basePoint = _point; }
    const Engine::Vector2& getBasePoint() const { return m_basePoint; }
    Engine::UInt getCell() const { return m_cell; }
    void setCell(Engine::UInt _cell) { m_cell = _cell; }
    Engine::Float getRotationSpeed() const { return m_rotationSpeed; }
    Engine::Float getLimitByY() const { return m_limitByY; }

private:
    Engine::Vector2 m_speed;
    Engine::Bool m_finished = false;
    Engine::Vector2 m_basePoint;
    Engine::Float m_limitByY = 1000;
    Engine::Float m_disappearanceY = 0;
    Engine::Float m_life = 0;
    Engine::Float m_elapsed = 0;
    Engine::Float m_rotationSpeed = 0;
    Engine::Float m_gravity = 10;
    Engine::UInt m_cell = 0;
};

class cBreakingEffect : public Engine::cParticleSystem<cBreakingParticle> {
public:
    cBreakingEffect(Engine::cView* _parent, const Engine::cPicture* _proto);
    ~cBreakingEffect() override;

    void loadXML(Engine::iXML* _xml) override;
    // Cuts the picture into BreakColumns x BreakRows hidden pieces.
    void prepareParticles();
    // Hands out up to _count pieces; stops at the first null.
    void emitParticles(Engine::UInt _count);
    // The next prepared piece, launched; null past the last one.
    cBreakingParticle* generateParticle() override;

    static Engine::Bool destroyFunc(cBreakingParticle* _particle);

    Engine::UInt getBreakColumns() const { return m_breakColumns; }
    Engine::UInt getBreakRows() const { return m_breakRows; }
    const std::vector<cBreakingParticle*>& getPieces() const { return m_pieces; }
    cBreakingParticle* getPrototypeParticle() const { return m_protoParticle; }
    Engine::cPicture* getPicture() const { return m_picture; }
    Engine::UInt getFrame() const { return m_frame; }

private:
    Engine::cPicture* m_picture = nullptr;
    Engine::UInt m_frame = 0;
    cBreakingParticle* m_protoParticle = nullptr;
    std::vector<cBreakingParticle*> m_pieces;
    Engine::UInt m_nextPiece = 0;
    Engine::Float m_randAngle = 0;
    Engine::UInt m_breakColumns = 1;
    Engine::UInt m_breakRows = 1;
    Engine::Vector2 m_liveTime;
};

class cBrokeHouseEffect : public cBreakingEffect {
public:
    // Reads "Game/Effects/BrokeHouseEffect.xml".
    cBrokeHouseEffect(Engine::cView* _parent, const Engine::cPicture* _proto);
    ~cBrokeHouseEffect() override;
};

class cBrokeCageEffect : public cBreakingEffect {
public:
    // Reads "Game/Effects/BrokeCageEffect.xml".
    cBrokeCageEffect(Engine::cView* _parent, const Engine::cPicture* _proto);
    ~cBrokeCageEffect() override;
};

// The creators' steps: a registered effect of kind T under the parent over a
// copy of the picture, shown, enabled, with its emitter at _pos, every piece
// prepared and launched. The level's startBrokeHouseEffect passes the house
// and its ground position, the caged enemy its cage picture and position.
template <class T>
T* startBreakingEffect(Engine::cView* _parent, const Engine::cPicture* _proto, const Engine::Vector2& _pos);
