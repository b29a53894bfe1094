#pragma once
// cParticleSystem: the engine's own emitter of short-lived views, used for
// dust puffs and the flying pieces of broken things. The system draws nothing
// itself: each particle is a view of its own (a picture), a child of the
// system, drawn and processed by the view tree like any other control. The
// template decides when particles are made, keeps the live ones in emission
// order, asks the destroy-verification function every frame whether each one
// has finished, hands finished ones to discard and discards itself right
// after its last particle has gone.
//
// Emission turns whole periods (1 / frequency) of the time owed into
// particles:
//   - time mode (activate with t > 0): one particle at once, then one per
//     period until the emissions add up to t;
//   - endless mode (activate with 0): one per period for as long as the
//     system lives;
//   - count mode (mode 0, not selected by activate): until the number of
//     particles is reached.
// A frequency that is not a positive finite number gives no period at all:
// such a system emits nothing (it would otherwise never leave its loop).
//
// Particles are never reused. Main thread only.
#include <cmath>
#include <limits>
#include <list>

#include "Ui/Scavenger.h"
#include "Ui/View.h"
#include "system/ErrorTrace.h"
#include "system/Math.h"
#include "system/Types.h"

namespace Engine {

template <class _Particle>
class cParticleSystem : public cView {
public:
    typedef _Particle* (*GENERATE_FUNC)(Vector2* _position);
    typedef Bool (*DESTROY_FUNC)(_Particle* _particle);
    typedef std::list<_Particle*> PARTICLES;

    static constexpr Int MODE_COUNT = 0;
    static constexpr Int MODE_TIME = 1;

    // Created inactive, in count mode, with all times and counts 0.
    cParticleSystem(cView* _parent, GENERATE_FUNC _generate, DESTROY_FUNC _destroy, Float _particles_frequency) try
        : cView(_parent), m_period(periodOf(_particles_frequency)), m_generate(_generate), m_destroy(_destroy) {
    } catch (...) {
        rethrowWithTrace("cParticleSystem::cParticleSystem(UInt _particles_num, Float _particles_frequency)");
    }

    // Copies the view, the particles number, the period, the active flag,
    // both callbacks and the mode; times, counts and the particle list start
    // empty. The creator normally activates the copy at once.
    cParticleSystem(const cParticleSystem& _ps) try
        : cView(_ps),
          m_particlesNum(_ps.m_particlesNum),
          m_period(_ps.m_period),
          m_active(_ps.m_active),
          m_generate(_ps.m_generate),
          m_destroy(_ps.m_destroy),
          m_mode(_ps.m_mode) {
    } catch (...) {
        rethrowWithTrace("cParticleSystem<_Particle>::cParticleSystem(const cParticleSystem& _ps)");
    }

    cParticleSystem& operator=(const cParticleSystem&) = delete;

    // Hands the particles still listed to discard; the view's destructor
    // then deletes them with the other children.
    ~cParticleSystem() override {
        try {
            for (_Particle* particle : m_particles) discard(particle, String(".\\logic\\ParticleSystem57"));
            m_particles.clear();
        } catch (...) {
            clearErrorTrace();
            m_particles.clear();
        }
    }

    // Starts time mode (endless for 0). The first process emits at once.
    void activate(Float _activation_time) {
        QV_TRY
            m_mode = MODE_TIME;
            m_endless = _activation_time == 0;
            m_activationTime = _activation_time;
            m_active = true;
            m_owedTime = hasPeriod() ? m_period : 0;
            m_elapsedTime = 0;
        QV_CATCH("void cParticleSystem<_Particle>::activate(Float _activation_time)")
    }

    // One frame: emission while active, then the finished particles leave;
    // the removal that empties the list discards the system, even while it
    // is still active.
    void process() override {
        QV_TRY
            if (m_active) {
                m_owedTime += UI::getDt();
                if (m_endless) {
                    endlessProcess();
                } else if (m_mode == MODE_COUNT) {
                    countProcess();
                } else if (m_mode == MODE_TIME) {
                    timeProcess();
                }
            }
            if (!m_destroy) throw "Not set destroy verification function.";
            for (auto it = m_particles.begin(); it != m_particles.end();) {
                _Particle* particle = *it;
                if (!m_destroy(particle)) {
                    ++it;
                    continue;
                }
                it = m_particles.erase(it);
                discard(particle, String(".\\logic\\ParticleSystem134"));
                if (m_particles.empty()) discard(this, String(".\\logic\\ParticleSystem137"));
            }
        QV_CATCH("void cParticleSystem<_Particle>::process()")
    }

    virtual UInt& getParticlesNum() { return m_particlesNum; }
    virtual void setParticlesNum(const UInt& _num) { m_particlesNum = _num; }

    // One new particle, or null. The default asks the generate callback with
    // the emitter position. An override returns a particle that is already a
    // child of the system, shown and enabled.
    virtual _Particle* generateParticle() { return m_generate ? m_generate(&m_emitterPosition) : nullptr; }

    // Replaces the period by 1 / frequency (none for a frequency that is not
    // a positive finite number).
    void setParticlesFrequency(Float _particles_frequency) { m_period = periodOf(_particles_frequency); }
    // Seconds between two emissions; infinite when there is none.
    Float getPeriod() const { return m_period; }

    const Vector2& getEmitterPosition() const { return m_emitterPosition; }
    void setEmitterPosition(const Vector2& _position) { m_emitterPosition = _position; }
    const PARTICLES& getParticles() const { return m_particles; }
    Bool isActive() const { return m_active; }
    Bool isEndless() const { return m_endless; }
    Int getMode() const { return m_mode; }
    void setMode(Int _mode) { m_mode = _mode; }
    UInt getEmittedCount() const { return m_emittedCount; }
    Float getElapsedTime() const { return m_elapsedTime; }
    Float getOwedTime() const { return m_owedTime; }

protected:
    static Float periodOf(Float _frequency) {
        if (!(_frequency > 0) || !std::isfinite(_frequency)) return std::numeric_limits<Float>::infinity();
        return 1.0f / _frequency;
    }
    // True while one more period can be spent. A period so small against
    // the owed time that spending it changes nothing counts as none, so the
    // loops always end.
    Bool duePeriod() const { return hasPeriod() && m_period <= m_owedTime && m_owedTime - m_period < m_owedTime; }
    Bool hasPeriod() const { return std::isfinite(m_period) && m_period > 0; }

    void endlessProcess() {
        QV_TRY
            while (duePeriod()) {
                m_owedTime -= m_period;
                if (_Particle* particle = generateParticle()) m_particles.push_back(particle);
            }
        QV_CATCH("void cParticleSystem<_Particle>::endlessProcess()")
    }

    // Emitted time advances by one period per emission, not by the frame
    // time; once it reaches the activation time emission stops, but the
    // periods already owed in this frame are still spent.
    void timeProcess() {
        QV_TRY
            while (duePeriod()) {
                if (_Particle* particle = generateParticle()) m_particles.push_back(particle);
                m_owedTime -= m_period;
                m_elapsedTime += m_period;
                if (m_elapsedTime >= m_activationTime) m_active = false;
            }
        QV_CATCH("void cParticleSystem<_Particle>::timeProcess()")
    }

    void countProcess() {
        QV_TRY
            while (duePeriod()) {
                _Particle* particle = generateParticle();
                m_owedTime -= m_period;
                if (!particle) continue;
                m_particles.push_back(particle);
                ++m_emittedCount;
                if (m_emittedCount >= m_particlesNum) {
                    m_active = false;
                    break;
                }
            }
        QV_CATCH("void cParticleSystem<_Particle>::countProcess()")
    }

    Float m_owedTime = 0;
    UInt m_particlesNum = 0;
    UInt m_emittedCount = 0;
    Vector2 m_emitterPosition;
    PARTICLES m_particles;
    Float m_period;
    Float m_activationTime = 0;
    Float m_elapsedTime = 0;
    Bool m_active = false;
    Bool m_endless = false;
    GENERATE_FUNC m_generate;
    DESTROY_FUNC m_destroy;
    Int m_mode = MODE_COUNT;
};

}  // namespace Engine
