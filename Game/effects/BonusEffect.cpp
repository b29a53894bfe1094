/*
 * Loads a particle effect from the file the caller names and runs it on two countdowns. The
 * constructor reads the file, shifts its points by the origin and places the effect. process()
 * then counts the first delay down, starts the particles and, with fewer than two points, counts a
 * second delay down to the discard.
 */
#include "Game/effects/BonusEffect.h"

#include <algorithm>

#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

cBonusEffect::cBonusEffect(cView* parent, const Vector2& origin, const String& xml_path) try : cPyroEffect(parent) {
    cResourceRef<iXML> doc(iResourceManager::getInstance()->getXML(xml_path));
    if (!doc.get()) throw String("Can't read ") + xml_path;
    loadXML(doc.get());
    // loadXML leaves the points relative, so the shift has to follow it, once per load.
    for (Int i = 0; i < m_pointCount; ++i) m_points[static_cast<size_t>(i)] += origin;
    cPyroEffect::setPosition(m_pointCount > 0 ? m_points[0] : origin);
} catch (...) {
    rethrowWithTrace("cBonusEffect::cBonusEffect");
}

cBonusEffect::~cBonusEffect() = default;

void cBonusEffect::loadXML(iXML* xml) {
    QV_TRY
        cPyroEffect::loadXML(xml);
        readAttribute(xml, u"PreDelay", m_preDelay);
        readAttribute(xml, u"Delay", m_delay);
        readAttribute(xml, u"Speed", m_speed);
        m_pointCount = 0;
        if (iXML* list = getChildXML(xml, u"PtList")) {
            // m_points has a fixed size, so 20 children give 16 points.
            m_pointCount = static_cast<Int>(std::min<UInt>(list->getNodeCount(), MAX_POINTS));
            for (Int i = 0; i < m_pointCount; ++i) {
                Vector2 point(0, 0);
                readAttribute(getChildXMLAt(list, static_cast<UInt>(i)), u"position", point);
                m_points[static_cast<size_t>(i)] = point;
            }
        }
    QV_CATCH("void cBonusEffect::loadXML(iXML* xml)")
}

void cBonusEffect::process() {
    QV_TRY
        cPyroEffect::process();
        const Float dt = UI::getDt();
        // Once started, the wait is over for good, also when it ran out
        // at exactly 0.
        if (!m_begun && m_preDelay >= 0) {
            m_preDelay -= dt;
            if (m_preDelay > 0) return;
            m_begun = true;
            start(true, 0);
        }
        if (m_pointCount < 2) {
            // Tested before it is lowered: a Delay of 0.05 with frames of 0.02 goes to 0.03, 0.01
            // and -0.01, and the discard comes in the fourth frame.
            if (m_delay <= 0)
                discard(this, String("Game/effects/BonusEffect.cpp process"));
            else
                m_delay -= dt;
        }
    QV_CATCH("void cBonusEffect::process()")
}
