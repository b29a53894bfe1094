#pragma once
// cScaleEffect: makes a button pulse. While active, its size swings around
// the size its XML gave it, from 1 towards the max scale, back through 1 to
// the min scale and back, once per period (a sine, growing first), and its
// render type carries the bit 0x80; inactive, size and render type are the
// ones from the XML again.
//
// The element may hold a child "ScaleEffect" with max_scale and min_scale
// (Vector2, defaults 1.2 and 0.8 on both axes) and period (seconds, 0.5).
#include <cmath>
#include <numbers>

#include "Ui/View.h"
#include "system/ErrorTrace.h"
#include "system/Math.h"
#include "system/String.h"
#include "system/XML.h"

template <class BUTTON>
class cScaleEffect : public BUTTON {
public:
    // The render-type bit of a pulsing button.
    static constexpr Engine::UInt PULSE_RENDER_BIT = 0x80;

    explicit cScaleEffect(Engine::cView* _parent) : BUTTON(_parent) {}

    // The button's attributes, then the optional ScaleEffect child; the size
    // and render type read become the ones the pulse returns to.
    void loadXML(Engine::iXML* _xml) override {
        QV_TRY
            BUTTON::loadXML(_xml);
            Engine::iXML* effect = nullptr;
            if (_xml->get(Engine::String("ScaleEffect"), effect)) {
                const Engine::iXML& xml = *effect;
                Engine::fromString(m_maxScale, xml[u"max_scale"]);
                Engine::fromString(m_minScale, xml[u"min_scale"]);
                Engine::fromString(m_period, xml[u"period"]);
            }
            m_baseSize = this->getSize();
            if (!m_active) m_savedRenderType = this->getRenderType();
        QV_CATCH("void cScaleEffect::loadXML( iXML* _xml )")
    }

    // The button's own step, then the pulse.
    void process() override {
        QV_TRY
            BUTTON::process();
            if (!m_active || !(m_period > 0)) return;
            m_time += Engine::UI::getDt();
            if (m_time >= m_period) m_time -= m_period;
            const Engine::Float s = std::sin(2 * std::numbers::pi_v<Engine::Float> * m_time / m_period);
            const Engine::Vector2 mid((m_maxScale.x + m_minScale.x) / 2, (m_maxScale.y + m_minScale.y) / 2);
            m_scale = Engine::Vector2(mid.x + (m_maxScale.x - mid.x) * s, mid.y + (m_maxScale.y - mid.y) * s);
            this->setSize(Engine::Vector2(m_baseSize.x * m_scale.x, m_baseSize.y * m_scale.y));
        QV_CATCH("void cScaleEffect::process()")
    }

    virtual void setActive(Engine::Bool _active) {
        QV_TRY
            if (_active) {
                // Activating twice keeps the render type from before the first.
                if (!m_active) m_savedRenderType = this->getRenderType();
                this->setRenderType(m_savedRenderType | PULSE_RENDER_BIT);
            } else {
                this->setSize(m_baseSize);
                this->setRenderType(m_savedRenderType);
            }
            m_active = _active;
        QV_CATCH("void cScaleEffect::setActive( Bool _active )")
    }

    Engine::Bool isActive() const { return m_active; }
    const Engine::Vector2& getMaxScale() const { return m_maxScale; }
    const Engine::Vector2& getMinScale() const { return m_minScale; }
    Engine::Float getPeriod() const { return m_period; }
    const Engine::Vector2& getBaseSize() const { return m_baseSize; }
    const Engine::Vector2& getCurrentScale() const { return m_scale; }

private:
    Engine::Bool m_active = false;
    Engine::Vector2 m_maxScale{1.2f, 1.2f};
    Engine::Vector2 m_minScale{0.8f, 0.8f};
    Engine::Float m_period = 0.5f;
    Engine::Vector2 m_baseSize;
    Engine::Vector2 m_scale{1, 1};
    Engine::Float m_time = 0;
    Engine::UInt m_savedRenderType = 0;
};
