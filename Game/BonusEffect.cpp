/*
 * Counts down a delay and then starts a particle effect once. The constructor loads the file that
 * supplies the delay and the offset, and process runs the countdown.
 */
#include "Game/BonusEffect.h"

#include "Game/LayoutFile.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

cBonusEffect::cBonusEffect(cView* _parent, const Vector2& _origin, const String& _xml_path) : cPyroEffect(_parent) {
    QV_TRY
        loadLayoutFile(this, _xml_path.c_str());
        // m_firstPoint is an offset read from the file, so the position can be set only after the
        // load.
        cPyroEffect::setPosition(_origin + m_firstPoint);
    QV_CATCH("cBonusEffect::cBonusEffect")
}

cBonusEffect::~cBonusEffect() = default;

void cBonusEffect::loadXML(iXML* _xml) {
    QV_TRY
        cPyroEffect::loadXML(_xml);
        readAttribute(_xml, u"PreDelay", m_preDelay);
        m_firstPoint = Vector2(0, 0);
        if (iXML* points = getChildXML(_xml, u"PtList"))
            if (iXML* first = getChildXMLAt(points, 0)) readAttribute(first, u"position", m_firstPoint);
    QV_CATCH("void cBonusEffect::loadXML(iXML*)")
}

void cBonusEffect::process() {
    QV_TRY
        cPyroEffect::process();
        if (m_preDelay >= 0) {
            iTimer* timer = iTimer::getInstance();
            m_preDelay -= timer ? timer->getDt() : 0.0f;
            // A delay of 0 with a step of 0.02 becomes -0.02 and starts on the first call; being
            // negative, it then fails the outer test, so there is no second start.
            if (m_preDelay < 0) start(true, 0);
        }
    QV_CATCH("void cBonusEffect::process()")
}
