#pragma once
// cBonusEffect: a decorative particle effect of the level finish panel. It
// stands at the first point of its PtList (or at the origin without one),
// waits PreDelay seconds, then plays for the file's LiveTime and discards
// itself. With fewer than two points it also ends after Delay seconds,
// whichever comes first; a negative PreDelay never starts the particles.
//
// File keys: the pyro keys, PreDelay, Delay and Speed (seconds, seconds,
// kept for the points) and PtList, whose children (any tag, the first 16)
// give the points by their position attribute, relative to the origin.
//
// Main thread only.
#include <array>

#include "Ui/PyroEffect.h"
#include "system/Math.h"
#include "system/String.h"

class cBonusEffect : public Engine::cPyroEffect {
public:
    static constexpr Engine::Int MAX_POINTS = 16;

    cBonusEffect(Engine::cView* parent, const Engine::Vector2& origin, const Engine::String& xml_path);
    cBonusEffect(const cBonusEffect&) = delete;
    cBonusEffect& operator=(const cBonusEffect&) = delete;
    ~cBonusEffect() override;

    void process() override;
    void loadXML(Engine::iXML* xml) override;

    Engine::Int getPointCount() const { return m_pointCount; }
    const Engine::Vector2& getPoint(Engine::Int _index) const { return m_points[static_cast<size_t>(_index)]; }
    Engine::Float getDelay() const { return m_delay; }
    Engine::Float getPreDelay() const { return m_preDelay; }
    Engine::Float getSpeed() const { return m_speed; }

private:
    Engine::Int m_pointCount = 0;
    Engine::Float m_delay = 0;
    Engine::Float m_preDelay = 0;
    Engine::Float m_speed = 0;
    std::array<Engine::Vector2, MAX_POINTS> m_points{};
    // The particles were started: PreDelay has run out.
    Engine::Bool m_begun = false;
};
