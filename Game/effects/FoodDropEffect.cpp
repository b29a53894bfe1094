/*
 * Flies a picture by stepping its velocity and gravity frame by frame, and ends the flight on a
 * countdown instead of testing the position. Both constructors join the level, load the parameters
 * and only then launch, because the flight time and horizontal speed are worked out from the
 * loaded start, gravity and vertical speed. When the countdown runs out, process reveals the
 * grass, plays the sound and queues the drop for deletion.
 */
#include "Game/effects/FoodDropEffect.h"

#include <cmath>

#include "Game/effects/EffectLevel.h"
#include "Ui/Scavenger.h"
#include "system/Resource.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/ResourceRef.h"
#include "system/String.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The document of a path from the resource manager; its error when missing.
cResourceRef<iXML> fetchXML(const String& _path) {
    iResourceManager* resources = iResourceManager::getInstance();
    cResourceRef<iXML> xml(resources ? resources->getXML(_path) : nullptr);
    if (!xml) throw String("Cannot read ") + _path;
    return xml;
}

}  // namespace

cFoodDropEffect::cFoodDropEffect(cView* _parent, const Vector2& _target, cView* _grass) try
    : cPicture(_parent), m_target(_target), m_grass(_grass) {
    if (iEffectLevel* level = getEffectLevel()) level->addObject(this);
    const cResourceRef<iXML> xml = fetchXML("Game/Effects/FoodDropEffects.xml");
    loadXML(xml.get());
    launch();
} catch (...) {
    rethrowWithTrace("cFoodDropEffect::cFoodDropEffect");
}

cFoodDropEffect::cFoodDropEffect(cView* _parent, const Vector2& _target, cView* _grass, iXML* _parameters) try
    : cPicture(_parent), m_target(_target), m_grass(_grass) {
    if (iEffectLevel* level = getEffectLevel()) level->addObject(this);
    loadXML(_parameters);
    launch();
} catch (...) {
    rethrowWithTrace("cFoodDropEffect::cFoodDropEffect");
}

cFoodDropEffect::~cFoodDropEffect() { leaveEffectLevel(this, "cFoodDropEffect::~cFoodDropEffect"); }

void cFoodDropEffect::loadXML(iXML* _xml) {
    QV_TRY
        cPicture::loadXML(_xml);
        fromString(m_startPos, (*_xml)[u"StartPos"]);
        fromString(m_gravity, (*_xml)[u"Gravity"]);
        fromString(m_velocity, (*_xml)[u"StartVerticalSpeed"]);
    QV_CATCH("void cFoodDropEffect::loadXML(iXML *_xml)")
}

Float cFoodDropEffect::flightTime(const Vector2& _start, const Vector2& _target, Float _vertical_speed,
                                  Float _gravity) {
    const Float v = _vertical_speed;
    const Float g = _gravity;
    // Discriminant of start.y + v*t + g*t*t/2 = target.y, with y growing along gravity. With v =
    // -100, g = 200 and a target 200 below the start it is 10000 + 80000 = 90000, so t = (300 +
    // 100) / 200 = 2.
    const Float root = v * v - 2 * g * (_start.y - _target.y);
    // The negated comparison also turns away a NaN, which a plain root < 0 would let through.
    if (g == 0 || !(root >= 0)) return 0;
    const Float t = (fastSqrt(root) - v) / g;
    return std::isfinite(t) && t > 0 ? t : 0;
}

void cFoodDropEffect::launch() {
    m_timeLeft = flightTime(m_startPos, m_target, m_velocity.y, m_gravity.y);
    m_velocity.x = m_timeLeft > 0 ? (m_target.x - m_startPos.x) / m_timeLeft : 0;
    setPosition(m_startPos);
}

void cFoodDropEffect::process() {
    QV_TRY
        cPicture::process();
        const Float dt = UI::getDt();
        m_timeLeft -= dt;
        if (m_timeLeft <= 0) {
            // The tuft may have ended while the drop flew.
            if (cView* grass = m_grass.get()) {
                // Cleared before the reveal, so another process call before the deletion finds no
                // grass and can't reveal it or play its sound twice.
                m_grass.reset();
                grass->enable();
                grass->show();
                if (s_dropSound) s_dropSound(grass);
            }
            discard(this, String("Game/effects/FoodDropEffect.cpp process"));
            return;
        }
        // The move uses the velocity from before this frame's gravity is added.
        setPosition(getPosition() + m_velocity * dt);
        m_velocity += m_gravity * dt;
    QV_CATCH("void cFoodDropEffect::process()")
}
