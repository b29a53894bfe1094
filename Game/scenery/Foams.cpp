/*
 * Slides pieces of foam along straight lines with evenly changing speed and fades them over the
 * cycle. Each child element becomes a cFoam, whose loadXML reads the attributes and then has setUp
 * derive times, velocity and acceleration from them. After that rollAnim works out position and
 * alpha afresh from m_timer, so rounding errors do not pile up in the position from frame to
 * frame.
 */
#include "Game/scenery/Foams.h"

#include <algorithm>
#include <cmath>

#include "system/ErrorTrace.h"
#include "system/String.h"
#include "system/XML.h"

using namespace Engine;

cFoams::cFoams(cView* _parent) : cView(_parent) {}

cFoams::~cFoams() = default;

void cFoams::loadXML(iXML* _xml) {
    QV_TRY
        cView::loadXML(_xml);
        for (UInt index = 0;; ++index) {
            iXML* child = nullptr;
            if (!_xml->get(index, child) || !child) break;
            auto* foam = treeOwned(new cFoam(this));
            foam->loadXML(child);
        }
    QV_CATCH("void cFoams::loadXML(iXML *_xml)")
}

cFoams::cFoam::cFoam(cFoams* _owner) : cPicture(_owner) {}

cFoams::cFoam::~cFoam() = default;

void cFoams::cFoam::loadXML(iXML* _xml) {
    QV_TRY
        cPicture::loadXML(_xml);
        Float animOffset = 0;
        readAttribute(_xml, u"From", m_from);
        readAttribute(_xml, u"To", m_to);
        readAttribute(_xml, u"Delay", m_delay);
        readAttribute(_xml, u"BackTime", m_backTimeFactor);
        readAttribute(_xml, u"StartTime", m_startTimeFactor);
        readAttribute(_xml, u"BaseSpeed", m_baseSpeed);
        readAttribute(_xml, u"AnimOffset", animOffset);
        setUp(animOffset);
    QV_CATCH("void cFoams::cFoam::loadXML(iXML *_xml)")
}

void cFoams::cFoam::setUp(Float _anim_offset) {
    Vector2 direction = m_to - m_from;
    const Float distance = direction.length();
    setPosition(m_from);
    m_timer = 0;
    // Guards the divisions by distance and by a below; a NaN or infinite value also counts as not
    // moving.
    m_moving = m_baseSpeed > 0 && distance > 0 && std::isfinite(distance) && std::isfinite(m_baseSpeed);
    if (!m_moving) {
        // Nothing to slide along: the piece stays hidden at From.
        setAlpha(0.0f);
        m_velocity = m_acceleration = Vector2();
        m_cycle = m_outTime = m_backTime = m_startTime = 0;
        rollAnimation(_anim_offset);
        return;
    }
    direction = direction * (1 / distance);
    // acos covers only 0 to 180 degrees, so the sign of y picks the side. Direction (0, -1) ends
    // at angle 0, (1, 0) at -90 and (0, 1) at -180.
    Float theta = safeAcos(direction.x);
    if (direction.y > 0) theta = -theta;
    setAngle(theta * 180 / kPi - 90);
    // The braking that brings BaseSpeed to zero exactly at To. Speed 100 over distance 50 gives a
    // = -100 and an out time of 1; max keeps rounding from putting a negative number under the
    // root.
    const Float a = -m_baseSpeed * m_baseSpeed / (2 * distance);
    m_outTime = (fastSqrt(std::max(0.0f, 2 * a * distance + m_baseSpeed * m_baseSpeed)) - m_baseSpeed) / a;
    // Both factors are shares of the out time: for 1 second, BackTime 0.5 and StartTime 0.2 give
    // 0.5 and 0.2 seconds and a cycle of 1.5.
    m_backTime = m_outTime * m_backTimeFactor;
    m_startTime = m_outTime * m_startTimeFactor;
    m_cycle = m_outTime + m_backTime;
    m_velocity = direction * m_baseSpeed;
    m_acceleration = direction * a;
    // The offset advances the timer too, so a piece can start part way through its cycle.
    rollAnim(_anim_offset);
}

void cFoams::cFoam::process() {
    QV_TRY
        cPicture::process();
        rollAnim(UI::getDt());
    QV_CATCH("void cFoams::cFoam::process()")
}

void cFoams::cFoam::rollAnim(Float _dt) {
    QV_TRY
        rollAnimation(_dt);
        if (!m_moving) return;
        m_timer += _dt;
        const Float period = m_delay + m_cycle;
        // The wrap runs only for a positive period, so it always ends.
        if (period > 0 && std::isfinite(period)) {
            // After a huge step fmod does the bulk, which bounds the subtraction loop below.
            if (m_timer >= 1024 * period) m_timer = std::fmod(m_timer, period);
            while (m_timer >= period) m_timer -= period;
        }
        const Float t = m_timer;
        if (t <= m_startTime) {
            // With a zero start time this avoids 0 / 0 at t = 0. The cube keeps the piece faint at
            // first: halfway through the fade alpha is 0.125.
            const Float k = m_startTime > 0 ? t / m_startTime : 1.0f;
            setAlpha(k * k * k);
            setPosition(m_from + m_velocity * t + m_acceleration * (t * t / 2));
        } else if (t <= m_outTime) {
            const Float k = (t - m_startTime) / (m_cycle - m_startTime);
            setAlpha(1 - k * k * k);
            setPosition(m_from + m_velocity * t + m_acceleration * (t * t / 2));
        } else if (t <= m_cycle) {
            const Float k = t / m_cycle;
            setAlpha(1 - k * k * k);
            // The way back starts from rest at To, with the acceleration pointing to From: at a =
            // -100, half a second covers 12.5.
            const Float b = t - m_outTime;
            setPosition(m_to + m_acceleration * (b * b / 2));
        } else {
            // The rest of the period is Delay, spent hidden.
            setAlpha(0.0f);
        }
    QV_CATCH("void cFoams::cFoam::rollAnim(Float _dt)")
}
