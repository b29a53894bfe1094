/*
 * Raises dust by cloning a hidden prototype puff. A loaded cDustEffect serves as the pattern:
 * startDustBurst copies it, gives the copy its rate, time, place and spread, and shows it. The
 * particle system then calls generateParticle for new puffs, and each puff moves, grows and fades
 * in its own process() until destroyFunc reports it finished.
 */
#include "Game/effects/DustEffect.h"

#include <algorithm>
#include <cmath>

#include "Storage.h"
#include "Ui/Random.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/String.h"
#include "system/XML.h"

using namespace Engine;

// ---------------------------------------------------------------- cDustParticle

cDustParticle::cDustParticle(cDustEffect* _owner) : cPicture(_owner) {
    m_startSize = getSize();
    m_endSize = getSize();
}

cDustParticle::cDustParticle(const cDustParticle& _src)
    : cPicture(_src),
      m_speed(_src.m_speed),
      m_gravity(_src.m_gravity),
      m_endSize(_src.m_endSize),
      m_startSize(_src.m_startSize),
      m_life(_src.m_life),
      m_liveTime(_src.m_liveTime) {}

void cDustParticle::loadXML(iXML* _xml) {
    QV_TRY
        cPicture::loadXML(_xml);
        // Taken after the picture keys are loaded, so both sizes begin at the loaded size before
        // EndSize is read.
        m_startSize = getSize();
        m_endSize = getSize();
        readAttribute(_xml, u"LiveTime", m_liveTime);
        readAttribute(_xml, u"Speed", m_speed);
        readAttribute(_xml, u"Gravity", m_gravity);
        readAttribute(_xml, u"EndSize", m_endSize);
        m_life = randomFloat(m_liveTime.x, m_liveTime.y);
    QV_CATCH("void cDustParticle::loadXML(iXML *_xml)")
}

void cDustParticle::process() {
    QV_TRY
        const Float dt = UI::getDt();
        rollAnimation(dt);
        m_speed += m_gravity * dt;
        setPosition(getPosition() + m_speed * dt);
        m_elapsed += dt;
        // Stays at 1 for the first half of the life, then falls to 0. With a life of 2, an elapsed
        // time of 1.5 gives 0.5, and a puff going from size 10 to 30 is then 20 wide.
        const Float k = std::min(1.0f, 2 - 2 * m_elapsed / m_life);
        if (k < 1) {
            // The last frame can overshoot the life and make k negative: 2.1 of 2 gives -0.1.
            const Float alpha = std::max(0.0f, k);
            setAlpha(alpha);
            setSize(m_startSize + (m_endSize - m_startSize) * (1 - alpha));
        }
        if (m_life < m_elapsed) m_finished = true;
        cPicture::process();
    QV_CATCH("void cDustParticle::process()")
}

// ---------------------------------------------------------------- cDustEffect

cDustEffect::cDustEffect(cView* _parent) try : cParticleSystem
    <cDustParticle>(_parent, nullptr, &cDustEffect::destroyFunc, 15) {
        m_proto = treeOwned(new cDustParticle(this));
        m_proto->disable();
        m_proto->hide();
    }
catch (...) {
    rethrowWithTrace("cDustEffect::cDustEffect(cView *_parent)");
}

cDustEffect::cDustEffect(const cDustEffect& _proto) try : cParticleSystem
    <cDustParticle>(_proto), m_liveTime(_proto.m_liveTime), m_randAngle(_proto.m_randAngle),
        m_effectTime(_proto.m_effectTime), m_frequency(_proto.m_frequency) {
        // Each copy gets a prototype puff of its own, so setParticleDeep on a burst leaves the
        // pattern effect unchanged. The spread is not copied and starts at 0.
        m_proto = treeOwned(new cDustParticle(*_proto.m_proto));
        m_proto->setParent(this);
        m_proto->disable();
        m_proto->hide();
    }
catch (...) {
    rethrowWithTrace("cDustEffect::cDustEffect(const cDustEffect &_proto)");
}

cDustEffect::~cDustEffect() = default;

void cDustEffect::loadXML(iXML* _xml) {
    QV_TRY
        cView::loadXML(_xml);
        m_proto->loadXML(_xml);
        readAttribute(_xml, u"RandAngle", m_randAngle);
        readAttribute(_xml, u"LiveTime", m_liveTime);
        readAttribute(_xml, u"EffectTime", m_effectTime);
        // Cleared first so that a rate from an earlier load cannot linger.
        m_frequency = 0;
        readAttribute(_xml, u"Frequency", m_frequency);
        setParticlesFrequency(m_frequency);
        // Repeated after the load so that the prototype stays out of sight whatever the picture
        // keys have set.
        m_proto->disable();
        m_proto->hide();
    QV_CATCH("void cDustEffect::loadXML(iXML *_xml)")
}

Bool cDustEffect::destroyFunc(cDustParticle* _particle) { return _particle->isFinished(); }

void cDustEffect::setParticleDeep(Float _deep) { m_proto->setDeep(_deep); }

cDustParticle* cDustEffect::generateParticle() {
    QV_TRY
        auto* p = treeOwned(new cDustParticle(*m_proto));
        p->setParent(this);
        Vector2 v = m_proto->getSpeed();
        v.rotate(randomFloat(0, m_randAngle));
        // The rotation goes one way only, from 0 to RandAngle; the random sign mirrors it so that
        // puffs drift to both sides.
        v.x *= sign(Float(randomInt(-100, 100)));
        // Drawn anew for each puff; the life copied from the prototype would be the same for all.
        p->setLiveTime(randomFloat(m_liveTime.x, m_liveTime.y));
        p->setSpeed(v);
        // The spread is centred on the emitter: a width of 80 puts puffs from 40 left to 40 right
        // of it.
        p->setPosition(Vector2(m_emitterPosition.x + randomFloat(-m_spreadWidth / 2, m_spreadWidth / 2),
                               m_emitterPosition.y + randomFloat(-m_spreadHeight / 2, m_spreadHeight / 2)));
        p->setDeep(m_proto->getDeep());
        p->show();
        p->enable();
        return p;
    QV_CATCH("cDustParticle *cDustEffect::generateParticle()")
}

cDustEffect* startDustBurst(const cDustEffect& _proto, cView* _parent, const Vector2& _pos, Float _deep, Float _width,
                            Float _height, Float _time, Float _frequency) {
    QV_TRY
        const Float rate = _frequency != 0 ? _frequency : _proto.getFrequency() * _width * 0.01f;
        // A pattern Frequency of 5 and a width of 200 give 10 puffs per second. The negated
        // comparison also turns away NaN, which a plain rate <= 0 would let through. Callers must
        // expect null.
        if (!(rate > 0) || !std::isfinite(rate)) return nullptr;
        cDustEffect* burst = treeOwned(new cStorage<cDustEffect, 0>(_proto));
        burst->setParent(_parent);
        // Sets the emission rate alone; getFrequency on the burst still returns the pattern's
        // value.
        burst->setParticlesFrequency(rate);
        burst->activate(_time != 0 ? _time : _proto.getEffectTime());
        burst->setEmitterPosition(_pos);
        burst->setParticleDeep(_deep);
        burst->setSpreadWidth(_width);
        burst->setSpreadHeight(_height);
        burst->show();
        burst->enable();
        return burst;
    QV_CATCH("cDustEffect* startDustBurst")
}
