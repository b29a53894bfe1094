#pragma once
// cFlyMoneyText: a short-lived copy of a text line that travels along an arc
// of a circle and fades out, showing an amount of money beside the HUD's
// money. Made as Engine::cStorage<cFlyMoneyText>, so every live one is in
// the registry and the level can end them all at once.
//
// Main thread only.
#include "Ui/Text.h"
#include "system/Math.h"

class cFlyMoneyText : public Engine::cTextLine {
public:
    // A copy of the text line (no parent; its own visible and enabled
    // flags); flight fields 0.
    explicit cFlyMoneyText(const Engine::cTextLine& _prototype);
    ~cFlyMoneyText() override;

    // Stores the flight and places the text at once.
    void start(const Engine::Vector2& _center_pos, const Engine::Float& _radius, const Engine::Float _angle,
               const Engine::Float _angle_speed, const Engine::Float _lifespan);
    // Centre plus (0, radius) turned by the angle: angle 0 below the centre,
    // 90 right, 180 above, 270 left.
    void updatePosition();
    // Moves on and fades; handed to discard in the frame its alpha would
    // reach 0.
    void process() override;
    void loadXML(Engine::iXML* _xml) override;

    Engine::Float getElapsed() const { return m_elapsed; }
    Engine::Float getLifespan() const { return m_lifespan; }
    Engine::Float getFlightAngle() const { return m_angle; }
    Engine::Bool isDiscarded() const { return m_discarded; }

private:
    Engine::Float m_elapsed = 0;
    Engine::Float m_lifespan = 0;
    Engine::Vector2 m_center{0, 0};
    Engine::Float m_radius = 0;
    Engine::Float m_angleSpeed = 0;
    Engine::Float m_angle = 0;
    Engine::Bool m_discarded = false;
};
