#include "MainMenu/AnimatedHouse.h"

#include <utility>

#include "Ui/Button.h"
#include "Ui/Random.h"
#include "system/ErrorTrace.h"
#include "system/NextChange.h"
#include "system/Random.h"
#include "system/XML.h"

using namespace Engine;

cAnimatedHouse::cAnimatedHouse(cView* _parent) : cPicture(_parent) {
    QV_TRY
        m_clickArea = treeOwned(new cAnimButton(this));
    QV_CATCH("cAnimatedHouse::cAnimatedHouse")
}

cAnimatedHouse::~cAnimatedHouse() = default;

Int cAnimatedHouse::drawPlayCount() const {
    const Float share = static_cast<Float>(randomNext()) / 32768.0f;
    const Float count = share * static_cast<Float>(m_playHigh - m_playLow) + static_cast<Float>(m_playLow);
    // A count of 0 or below would never be counted down to 0 and would hold
    // the house on its last frame for good.
    if (!(count >= 1.0f)) return 1;
    if (count >= 2147483647.0f) return 2147483647;
    return static_cast<Int>(count);
}

void cAnimatedHouse::loadXML(iXML* _xml) {
    QV_TRY
        cPicture::loadXML(_xml);
        const iXML& xml = *_xml;
        std::pair<Int, Int> plays(m_playLow, m_playHigh);
        fromString(plays, xml[u"PlayCicles"]);
        m_playLow = plays.first;
        m_playHigh = plays.second;
        Vector2 waits(m_waitLow, m_waitHigh);
        fromString(waits, xml[u"WaitInterval"]);
        m_waitLow = waits.x;
        m_waitHigh = waits.y;

        m_playCount = 0;
        m_wait = randomFloat(m_waitLow, m_waitHigh, 0);
        setAnimPosition(0.0f);
        setPlayAnimation(false);

        m_clickArea->setPosition(getPosition());
        m_clickArea->setAlpha(0.0f);
        m_clickArea->show();
        m_clickArea->enable();
        m_clickArea->setSize(getSize());
        m_clickArea->setOnClick(&cAnimatedHouse::onClick);
    QV_CATCH("cAnimatedHouse::loadXML")
}

void cAnimatedHouse::process() {
    QV_TRY
        cPicture::process();
        const Float dt = UI::getDt();
        if (m_wait > 0) {
            m_wait -= dt;
            if (m_wait <= 0)
                m_playCount = drawPlayCount();
            else
                changeWithin(m_wait);  // a resting house plays again when its rest runs out
        }
        if (m_wait <= 0) {
            rollAnimation(dt);
            if (getAnimPosition() >= getAnimLength()) {
                --m_playCount;
                // At or below 0, not only exactly 0: a house whose count was
                // never drawn (no rest after loading) must not play on its
                // last frame for good.
                if (m_playCount <= 0) {
                    m_wait = randomFloat(m_waitLow, m_waitHigh, 0);
                    setAnimPosition(0.0f);
                }
            }
        }
    QV_CATCH("cAnimatedHouse::process")
}

void cAnimatedHouse::onClick(cView* _sender) {
    QV_TRY
        // The click area is the house's own child.
        auto* house = _sender ? dynamic_cast<cAnimatedHouse*>(_sender->getParent()) : nullptr;
        if (!house || house->getAnimPosition() != 0.0f) return;
        house->m_wait = 0;
        house->m_playCount = house->drawPlayCount();
    QV_CATCH("cAnimatedHouse::onClick")
}
