#include "shell/LoadProgress.h"

#include "Ui/Picture.h"
#include "Ui/ProgressFloat.h"
#include "Ui/PyroEffect.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

cLoadProgress::cLoadProgress(CLOSE_CALLBACK _callback, Float _barTime)
    : cBack(nullptr), m_callback(_callback), m_barTime(_barTime) {
    QV_TRY
        m_bar = treeOwned(new cProgressFloat(this));
        m_lidPicture = treeOwned(new cPicture(this));
        const cResourceRef<iXML> layout(cResourceManager::getInstance()->getXML(LAYOUT_FILE));
        loadXML(layout.get());
        show();
        enable();
    QV_CATCH("cLoadProgress::cLoadProgress")
}

cLoadProgress::~cLoadProgress() {
    try {
        hide();
        disable();
        if (m_callback) m_callback(this);
    } catch (...) {
        logError(errorTrace());
        clearErrorTrace();
    }
}

void cLoadProgress::loadXML(iXML* _xml) {
    QV_TRY
        cBack::loadXML(_xml);
        iXML* child = nullptr;
        if (_xml->get("Progress", child) && child) m_bar->loadXML(child);
        child = nullptr;
        if (_xml->get("LidPic", child) && child) m_lidPicture->loadXML(child);

        // Everything below is placed on the bar's moving edge.
        cPicture* lid = m_bar->getLid();
        if (!lid) throw String(String("The progress bar in \"") + LAYOUT_FILE + "\" has no Lid.");
        lid->enable();

        child = nullptr;
        if (_xml->get("Effects", child) && child) {
            const UInt count = child->getNodeCount();
            for (UInt i = 0; i < count; ++i) {
                iXML* item = nullptr;
                if (!child->get(i, item) || !item) continue;
                cPyroEffect* effect = treeOwned(new cPyroEffect(lid));
                effect->loadXML(item);
                effect->start(false, 0, nullptr, nullptr);
                Vector2 offset(0, 0);
                fromString(offset, (*item)[u"EffectOffset"]);
                effect->setPosition(lid->getPosition() + offset);
            }
        }

        m_picOffset = Vector2(0, 0);
        fromString(m_picOffset, (*_xml)[u"PicOffset"]);
    QV_CATCH("cLoadProgress::loadXML")
}

void cLoadProgress::process() {
    QV_TRY
        cBack::process();
        // The game's step is cut short after a long frame (the timer's
        // longest step), which would slow the bar down on a busy machine
        // while the player waits on the wall clock: the bar takes the real
        // time since its last step when that is longer.
        Float dt = UI::getDt();
        if (iTimer* timer = iTimer::getInstance()) {
            const Float now = timer->getTime();
            if (m_steps++ > 0 && now - m_lastTime > dt) dt = now - m_lastTime;
            m_lastTime = now;
        }
        const Float current = m_bar->getCurrentValue();
        const Float maximum = m_bar->getMaxValue();
        const Float distance = m_target - current;
        // A bar without length has nothing to animate. The time left is the
        // planned arrival's, counted down frame by frame: taken afresh from
        // the distance each frame it would shrink with the distance, and the
        // bar would arrive ever later (a whole bar in 1.4 bar times).
        if (maximum > 0 && distance > 0) {
            // Overdue (a frame longer than the time left): this frame arrives.
            const Float time = m_timeLeft > dt ? m_timeLeft : dt;
            if (time > 0.001f) {
                const Float accel = 2 * (distance - time * m_speed) / (time * time);
                m_speed += accel * dt;
            }
        }
        m_timeLeft = m_timeLeft > dt ? m_timeLeft - dt : 0;
        if (m_speed < 0) m_speed = 0;
        Float value = current + dt * m_speed;
        if (value > m_target) value = m_target;
        m_bar->setCurrentValue(value);
        if (cPicture* lid = m_bar->getLid()) m_lidPicture->setPosition(lid->getPosition() + m_picOffset);
    QV_CATCH("cLoadProgress::process")
}

void cLoadProgress::setProgress(Float _fraction) {
    const Float maximum = m_bar->getMaxValue();
    const Float target = maximum * _fraction;
    // Each stretch the target moves ahead adds its share of the bar time to
    // the planned arrival: reports faster than the bar bring it to its end
    // one bar time after the first, never later.
    if (target > m_target && maximum > 0) m_timeLeft += m_barTime * (target - m_target) / maximum;
    m_target = target;
}

Bool cLoadProgress::isDone() const { return m_bar->getMaxValue() <= m_bar->getCurrentValue(); }
