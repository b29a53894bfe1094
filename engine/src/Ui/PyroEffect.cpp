/*
 * Plays a particle effect as a control. createFromFile makes the library's effect file and
 * emitter, start sets the clocks, and process passes frame time through processPyroEffect until
 * the life time runs out. m_owedTime collects time not yet given to the emitter, while m_lifeTime
 * counts down what remains. The record m_data holds a plain pointer to the emitter that m_emitter
 * owns, so the pointer must be cleared before the emitter goes and set again when a new one is
 * made.
 */
#include "Ui/PyroEffect.h"

#include <cmath>
#include <string>

#include "Ui/Scavenger.h"
#include "graphics/FilePyro.h"
#include "graphics/PyroLibrary.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/File.h"
#include "system/FileManager.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

namespace Engine {

// The try block covers the base constructor as well. Bases and members are already destroyed when
// the handler runs, so it must not touch them.
cPyroEffect::cPyroEffect(cView* parent, const String& xml_file) try : cControl(parent) {
    if (!xml_file.empty()) {
        iResourceManager* resources = iResourceManager::getInstance();
        if (!resources) throw "Resource manager not created.";
        const cResourceRef<iXML> doc(resources->getXML(xml_file));
        if (!doc) throw String("File \"" + xml_file + "\" not found.");
        // During construction this reaches the loadXML of this class, even when the object being
        // built is of a derived class.
        loadXML(doc.get());
    }
} catch (...) {
    rethrowWithTrace("Engine::cPyroEffect::cPyroEffect( cView* parent, String xml_file )");
}

cPyroEffect::cPyroEffect(const cPyroEffect& proto) try
    : cControl(proto),
      m_effectPath(proto.m_effectPath),
      m_liveTime(proto.m_liveTime),
      m_timeDelta(proto.m_timeDelta),
      m_timeOffset(proto.m_timeOffset) {
    m_data.m_useOffset = proto.m_data.m_useOffset;
    // The copy gets its own emitter, so the two effects run independently. The finish callback and
    // the clocks are not copied and keep their initial values.
    createFromFile();
    if (m_emitter) {
        m_data.m_x = proto.m_data.m_x;
        m_data.m_y = proto.m_data.m_y;
        m_data.m_z = proto.m_data.m_z;
        m_data.m_offsetX = proto.m_data.m_offsetX;
        m_data.m_offsetY = proto.m_data.m_offsetY;
        m_data.m_placementZ = proto.m_data.m_placementZ;
        m_data.m_scale = proto.m_data.m_scale;
    }
    if (proto.isVisible()) {
        show();
    } else {
        hide();
    }
} catch (...) {
    rethrowWithTrace("Engine::cPyroEffect::cPyroEffect( const cPyroEffect& proto )");
}

cPyroEffect::~cPyroEffect() { freeEffect(); }

void cPyroEffect::freeEffect() noexcept {
    try {
        // The order matters: first the record lets go of the emitter, then the emitter is
        // destroyed, and only then the effect file that created it.
        m_data.m_emitter = nullptr;
        m_emitter.reset();
        if (m_effectFile) {
            m_effectFile->destroyResources();
            m_effectFile.reset();
        }
    } catch (...) {
        // This also runs from the destructor, and an exception leaving a noexcept function would
        // end the program, so the error is logged and goes no further.
        logErrorOf([] { return "Engine::cPyroEffect::~cPyroEffect(): " + errorTrace(); });
        clearErrorTrace();
    }
}

Int cPyroEffect::getType() const { return 5; }

void cPyroEffect::loadXML(iXML* xml_doc) {
    QV_TRY
        cControl::loadXML(xml_doc);
        const iXML& xml = *xml_doc;
        fromString(m_effectPath, xml[u"pyro_file"]);
        createFromFile();
        if (m_effectFile && m_emitter) {
            m_data.m_x = m_position.x;
            m_data.m_y = m_position.y;
            fromString(m_liveTime, xml[u"LiveTime"]);
            fromString(m_timeDelta, xml[u"TimeDelta"]);
            fromString(m_timeOffset, xml[u"TimeOffset"]);
            fromString(m_data.m_scale, xml[u"PyroScale"]);
            fromString(m_data.m_useOffset, xml[u"UseOffset"]);
            m_data.m_emitter = m_emitter.get();
            m_data.m_dirty = true;
        }
    QV_CATCH("void Engine::cPyroEffect::loadXML( iXML* xml_doc )")
}

void cPyroEffect::createFromFile() {
    QV_TRY
        freeEffect();
        // The earlier effect is already gone here, so a throw below leaves the control with
        // neither effect file nor emitter.
        platform::iParticleLibrary* library = getPyroLibrary();
        if (!library) throw "Particle library not created.";
        iFileManager* files = iFileManager::getInstance();
        if (!files) throw "File manager not created.";
        {
            // The library reads the whole file while it loads it; the file
            // is closed at once, so that no descriptor stays open for the
            // effect's life (a field of animals holds hundreds of effects).
            const std::unique_ptr<iFile> file(files->open(m_effectPath));
            if (!file) throw String("File \"" + m_effectPath + "\" not found.");
            cFilePyro adapter(file.get());
            std::string error;
            m_effectFile = library->loadEffectFile(adapter, error);
        }
        // A file that opens but does not load ends quietly without an emitter, whereas a file that
        // cannot be opened throws.
        if (!m_effectFile) return;
        (void)m_effectFile->createResources();
        if (const platform::iEmitterDefinition* definition = m_effectFile->emitterDefinition(0)) {
            m_emitter = m_effectFile->createEmitter(definition->name());
        }
        m_data.m_emitter = m_emitter.get();
    QV_CATCH("void Engine::cPyroEffect::createFromFile()")
}

void cPyroEffect::start(Bool discard_at_end, Float time, FINISH_CALLBACK finish, void* data) {
    QV_TRY
        m_discardAtEnd = discard_at_end;
        if (m_effectFile && m_emitter) {
            m_started = true;
            m_lifeTime = time > 0 ? time : (m_liveTime > 0 ? m_liveTime : 0);
            m_data.m_emitterTime = 0;
            m_data.m_dirty = true;
            m_owedTime = 0;
            // With a life time of 5, an offset of 2 is passed to the emitter at once and leaves 3
            // seconds. A negative offset delays instead: -1 makes the owed time negative, so the
            // emitter waits about a second, and the life time grows to 6.
            if (m_timeOffset != 0) {
                processPyroEffect(m_timeOffset, false);
                if (m_lifeTime > 0) m_lifeTime -= m_timeOffset;
            }
        }
        // A callback kept from an earlier start may point at data that is
        // gone by now: only this start's callback may be called at the end.
        if (discard_at_end && m_lifeTime > 0) {
            m_finish = finish;
            m_callbackData = data;
        } else {
            m_finish = nullptr;
            m_callbackData = nullptr;
        }
    QV_CATCH("void cPyroEffect::start( Float time )")
}

void cPyroEffect::processPyroEffect(Float dt, Bool force) {
    QV_TRY
        m_owedTime += dt;
        // With a TimeDelta of 0.017 and frames of 0.01, the first frame only adds to the debt and
        // the second hands over 0.02.
        if (!force && m_owedTime < m_timeDelta) return;
        const Float owed = m_owedTime;
        // Cleared before the check below, so that a frame time that is not finite is dropped and
        // does not spoil later sums.
        m_owedTime = 0;
        // A time that is not a number cannot be handed out in steps.
        if (!std::isfinite(owed)) return;
        if (m_emitter) {
            Float t = m_data.m_emitterTime;
            Float left = owed;
            // An owed time of 0.12 goes out as steps of about 0.05, 0.05 and 0.02, each starting
            // where the last one ended.
            while (left > 0) {
                const Float step = left < MAX_SUB_STEP ? left : MAX_SUB_STEP;
                m_emitter->prepare(t, step);
                m_emitter->move(t, step, m_data.m_x, m_data.m_y, m_data.m_z, true);
                t += step;
                // Taking 0.05 from a Float of 10000000 changes nothing, and without the check
                // below the loop would never end.
                const Float next = left - step;
                if (!(next < left)) break;  // too large to count down in steps
                left = next;
            }
        }
        m_data.m_emitterTime += owed;
    QV_CATCH("void cPyroEffect::processPyroEffect( Float dt, Bool force )")
}

void cPyroEffect::process() {
    QV_TRY
        cControl::process();
        if (!m_started) return;
        const Float dt = UI::getDt();
        processPyroEffect(dt, false);
        // A life time of 0 means no end, so an endless effect leaves here in every frame.
        if (!(m_lifeTime > 0)) return;
        m_lifeTime -= dt;
        if (m_lifeTime > 0) return;

        // End of the life time. What is still owed goes to the emitter once.
        m_lifeTime = 0;
        // Adds no time; force pushes out a remainder still below TimeDelta.
        if (m_owedTime > 0) processPyroEffect(0, true);
        // start keeps a callback only for a run that discards itself, so a looping or simply
        // stopping effect has none here.
        if (m_finish) m_finish(m_callbackData);
        if (m_discardAtEnd) {
            // Cleared before discard, so the control no longer counts as active, and nothing below
            // touches it afterwards.
            m_started = false;
            discard(this, String(".\\UI\\PyroEffect234"));
        } else if (getAnimLoop()) {
            restart();
            // Later rounds last LiveTime, not the time given to start: started for 2 seconds with
            // a LiveTime of 5, the effect runs 2 and then 5 each round. TimeOffset is not applied
            // again, and a LiveTime of 0 makes the second round endless.
            m_lifeTime = m_liveTime;
            m_data.m_emitterTime = 0;
            m_data.m_dirty = true;
            m_owedTime = 0;
        } else {
            m_started = false;
        }
    QV_CATCH("void Engine::cPyroEffect::process()")
}

void cPyroEffect::setPosition(const Vector2& _position) {
    QV_TRY
        cControl::setPosition(_position);
        // Taken from m_position and not from the argument, so the record follows what the base
        // class stored.
        m_data.m_x = m_position.x;
        m_data.m_y = m_position.y;
        m_data.m_dirty = true;
    QV_CATCH("void cPyroEffect::setPosition( const Vector2& _position )")
}

void cPyroEffect::setPyroScale(Float scale) {
    QV_TRY
        m_data.m_scale = scale;
        m_data.m_dirty = true;
    QV_CATCH("void cPyroEffect::setPyroScale( Float scale )")
}

void cPyroEffect::setOffset(const Vector2& _offset) {
    m_data.m_offsetX = _offset.x;
    m_data.m_offsetY = _offset.y;
    m_data.m_dirty = true;
}

void cPyroEffect::restart() {
    // The pointer is null when no emitter could be made, and the call then does nothing. The
    // clocks stay as they are, which is why process resets them itself when it loops.
    if (m_data.m_emitter) m_data.m_emitter->restart();
}

Bool cPyroEffect::isActive() const { return isEnabled() && m_started; }

void cPyroEffect::enabled() {
    QV_TRY
        cControl::enabled();
    QV_CATCH("void cPyroEffect::enabled()")
}

void cPyroEffect::disabled() {
    QV_TRY
        cControl::disabled();
    QV_CATCH("void cPyroEffect::disabled()")
}

}  // namespace Engine
