#pragma once
// cPyroEffect: the control that plays one effect of the particle library. It
// reads the effect file named by its pyro_file attribute through the file
// manager, runs the file's first emitter, advances it each frame by the frame
// time in sub-steps of at most 0.05 seconds, and keeps the record sPyroData
// that the draw pass hands to the renderer instead of sprites (view kind 5).
// After its life time it stops, loops or discards itself, calling an optional
// finish callback.
//
// The renderer draws a record only while its control is active (enabled and
// started); it re-applies scale and position to the emitter when the record's
// dirty flag is up and clears it.
//
// Main thread only.
#include <memory>

#include "Ui/Control.h"
#include "graphics/PyroData.h"
#include "platform/particles/Particles.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class cPyroEffect : public cControl, public iPyroControl {
public:
    // Called when the life time ends; its result is not used.
    typedef Bool (*FINISH_CALLBACK)(void* _data);

    // Emitters are advanced in sub-steps of at most this many seconds, so a
    // long frame does not make the effect jump.
    static constexpr Float MAX_SUB_STEP = 0.05f;

    // With a non-empty xml_file: loads the control from that document of the
    // resource manager.
    explicit cPyroEffect(cView* parent, const String& xml_file = String());
    // Copies the control and the effect settings and loads the effect file
    // anew (no library object is shared); takes the prototype's placement
    // when that gave an emitter. Shown when the prototype is effectively
    // visible; not started.
    cPyroEffect(const cPyroEffect& proto);
    cPyroEffect& operator=(const cPyroEffect&) = delete;
    // Destroys the emitter, then frees and destroys the effect file.
    ~cPyroEffect() override;

    Int getType() const override;
    iPyroControl* asPyroControl() override { return this; }
    void process() override;
    // The control's attributes, then pyro_file (the effect file is loaded at
    // once) and, when it gave an emitter, LiveTime, TimeDelta, TimeOffset,
    // PyroScale and UseOffset.
    void loadXML(iXML* xml_doc) override;
    void setPosition(const Vector2& _position) override;
    void enabled() override;
    void disabled() override;

    // Reads the effect file through the file manager (the file is closed
    // again before this returns: an effect holds no open file) and makes
    // the emitter of its first emitter definition. Whatever an earlier call
    // made is ended first.
    void createFromFile();

    // Starts the effect for `time` seconds (0 or less: LiveTime; with that 0
    // too, without end), pre-rolled by TimeOffset. With discard_at_end and a
    // life time, the finish callback and its data are kept for its end and
    // the control discards itself then; any other start clears a callback
    // kept by an earlier one. Nothing starts without an emitter.
    void start(Bool discard_at_end, Float time, FINISH_CALLBACK finish = nullptr, void* data = nullptr);

    // Owes dt more to the emitter and, once TimeDelta is owed (or with
    // force), hands the owed time over in sub-steps.
    void processPyroEffect(Float dt, Bool force);

    // Asks the emitter to start its emission over; nothing else changes.
    void restart();
    // Enabled and started: only then is the effect advanced and drawn.
    Bool isActive() const override;

    void setPyroScale(Float scale);
    void setOffset(const Vector2& _offset);

    // Clearing the flag stops the effect at once (it stays, undrawn);
    // setting it again lets it go on.
    Bool isStarted() const { return m_started; }
    void setStarted(Bool _started) { m_started = _started; }

    sPyroData& getPyroData() override { return m_data; }
    const sPyroData& getPyroData() const { return m_data; }
    const String& getEffectPath() const { return m_effectPath; }
    Float getLifeTime() const { return m_lifeTime; }
    Float getLiveTime() const { return m_liveTime; }
    void setLiveTime(Float _time) { m_liveTime = _time; }
    Float getTimeDelta() const { return m_timeDelta; }
    Float getTimeOffset() const { return m_timeOffset; }
    Float getOwedTime() const { return m_owedTime; }
    Bool getDiscardAtEnd() const { return m_discardAtEnd; }
    FINISH_CALLBACK getFinishCallback() const { return m_finish; }
    void* getCallbackData() const { return m_callbackData; }
    platform::iParticleEmitter* getEmitter() const { return m_emitter.get(); }

private:
    // Ends the library objects: the emitter, then the effect file.
    void freeEffect() noexcept;

    String m_effectPath;
    std::unique_ptr<platform::iParticleEffectFile> m_effectFile;
    std::unique_ptr<platform::iParticleEmitter> m_emitter;
    FINISH_CALLBACK m_finish = nullptr;
    void* m_callbackData = nullptr;
    Bool m_started = false;
    // Remaining life time while started; 0 means no end.
    Float m_lifeTime = 0;
    Float m_liveTime = 0;
    Float m_timeDelta = 0.017f;
    Float m_owedTime = 0;
    Float m_timeOffset = 0;
    Bool m_discardAtEnd = false;
    sPyroData m_data;
};

}  // namespace Engine
