/*
 * Flies a text on a circular arc while its alpha falls in a straight line from 1 to 0. start sets
 * the flight, process advances the clock and angle each frame, and updatePosition derives the
 * place from centre, radius and angle. When the time is up the object hands itself to discard, so
 * its holder must not count on it afterwards.
 */
#include "Game/hud/FlyMoneyText.h"

#include "Ui/Scavenger.h"
#include "system/ErrorTrace.h"
#include "system/Timer.h"

using namespace Engine;

cFlyMoneyText::cFlyMoneyText(const cTextLine& _prototype) : cTextLine(_prototype) {}

cFlyMoneyText::~cFlyMoneyText() = default;

void cFlyMoneyText::start(const Vector2& _center_pos, const Float& _radius, const Float _angle,
                          const Float _angle_speed, const Float _lifespan) {
    QV_TRY
        m_center = _center_pos;
        m_radius = _radius;
        m_angle = _angle;
        m_angleSpeed = _angle_speed;
        m_lifespan = _lifespan;
        m_elapsed = 0;
        updatePosition();
    QV_CATCH(
        "void cFlyMoneyText::start(const Vector2& _center_pos, const Float& _radius, const Float _angle, "
        "const Float _angle_speed, const Float _lifespan)")
}

void cFlyMoneyText::updatePosition() {
    QV_TRY
        Vector2 offset(0, m_radius);
        offset.rotate(m_angle);
        setPosition(m_center + offset);
    QV_CATCH("void cFlyMoneyText::updatePosition()")
}

void cFlyMoneyText::process() {
    QV_TRY
        cTextLine::process();
        // Once handed to discard, the text must not be moved or handed over a second time.
        if (m_discarded) return;
        iTimer* timer = iTimer::getInstance();
        const Float dt = timer ? timer->getDt() : 0;
        m_elapsed += dt;
        m_angle += dt * m_angleSpeed;
        // A lifespan of 0 or less ends the flight at once.
        const Float left = m_lifespan > 0 ? 1 - m_elapsed / m_lifespan : 0;
        if (left <= 0) {
            // Set before the call, so the flag already holds while discard runs.
            m_discarded = true;
            discard(this, String("cFlyMoneyText::process"));
            return;
        }
        setAlpha(left);
        updatePosition();
        setDirty();
    QV_CATCH("void cFlyMoneyText::process()")
}

void cFlyMoneyText::loadXML(iXML* _xml) {
    QV_TRY
        cTextLine::loadXML(_xml);
    QV_CATCH("void cFlyMoneyText::loadXML(iXML* xml_doc)")
}
