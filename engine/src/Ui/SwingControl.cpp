/*
 * Moves two kinds of picture by the time that passes. cSwingControl adds up frame time and hands
 * the sum to swingOffset, which keeps no state, so each place is worked out afresh from the rest
 * position and rounding errors do not pile up. cTextureAnimation advances its animation position
 * and turns the share of the cycle into an index of its texture list. In both, loadXML supplies
 * what process works from, and the base class's process runs after the change, with the new place
 * or texture already set.
 */
#include "Ui/SwingControl.h"

#include <cmath>
#include <utility>

#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/NextChange.h"
#include "system/String.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {
const Float kTwoPi = 6.2831855f;
const Float kRadiansPerDegree = 0.017453292f;
}  // namespace

// The period must not be 0, as time is divided by it; cSwingControl::process checks this before it
// calls.
void swingOffset(Float wave_x, Float wave_y, Float time, Float period, Float swing, Float& angle, Vector2& offset) {
    // Whole passes so far, cut toward zero, kept in Float so that no time
    // is too long to count.
    const Float passes = std::trunc(time / period);
    Float rest = time - passes * period;
    const Bool odd = std::fmod(passes, 2.0f) > 0;
    // An odd pass runs the phase backwards from 1 to 0, so it starts where the even pass ended and
    // nothing jumps. With period 2 and time 2.5 there is 1 whole pass and 0.5 left over, which
    // becomes 1.5 and the phase 0.75.
    if (odd) rest = period - rest;
    const Float phase = rest / period;
    offset.x = phase * wave_x;
    offset.y = std::sin(kTwoPi * phase) * wave_y;
    // Without the flip the way back would retrace the way out. At phase 0.75 the sine is -1, so an
    // odd pass is at +wave_y where an even one is at -wave_y.
    if (odd) offset.y = -offset.y;
    // A swing of 0.4 tilts by at most atan(0.4), about 21.8 degrees.
    angle = std::atan(std::cos(kTwoPi * phase) * swing) / kRadiansPerDegree;
}

// ---------------------------------------------------------------- cSwingControl

cSwingControl::cSwingControl(cView* parent) : cPicture(parent) {}

void cSwingControl::loadXML(iXML* xml_doc) {
    QV_TRY
        cPicture::loadXML(xml_doc);
        const iXML& xml = *xml_doc;
        fromString(m_waveX, xml[u"wave_x"]);
        fromString(m_waveY, xml[u"wave_y"]);
        fromString(m_wavingPeriod, xml[u"waving_period"]);
        fromString(m_waveAngleSwing, xml[u"wave_angle_swing"]);
        // At phase 0.5 the offset is half of wave_x with no height, and the tilt is at its
        // negative end.
        m_swingTime = m_wavingPeriod * 0.5f;
        // Kept apart because process overwrites the position every frame; while the control sways,
        // a position set from outside lasts only until the next process.
        m_restPosition = getPosition();
    QV_CATCH("cSwingControl::loadXML")
}

void cSwingControl::process() {
    QV_TRY
        if (m_wavingPeriod > 0) {
            m_swingTime += UI::getDt();
            Float angle = 0;
            Vector2 offset;
            swingOffset(m_waveX, m_waveY, m_swingTime, m_wavingPeriod, m_waveAngleSwing, angle, offset);
            setAngle(angle);
            setPosition(m_restPosition + offset);
        }
        cPicture::process();
    QV_CATCH("cSwingControl::process")
}

// ---------------------------------------------------------------- cTextureAnimation

cTextureAnimation::cTextureAnimation(cView* parent) : cPicture(parent) {}

cTextureAnimation::~cTextureAnimation() { clearFrames(); }

void cTextureAnimation::clearFrames() noexcept { m_frames.clear(); }

void cTextureAnimation::loadXML(iXML* xml_doc) {
    QV_TRY
        cPicture::loadXML(xml_doc);
        // Loading again replaces the list instead of adding to it.
        clearFrames();
        const iXML& xml = *xml_doc;
        iResourcePtr base = getPicture();
        m_frames.emplace_back(base ? base->addRef() : nullptr);
        iResourceManager* resources = iResourceManager::getInstance();
        // Without a resource manager the loop does not run and the list holds just the base entry.
        for (Int c = 1; resources; ++c) {
            const WString& value = xml[u"Picture" + intToWString(c)];
            if (value.empty()) break;
            cResourceRef<iResource> texture;
            try {
                texture.reset(resources->getTexture(value.narrow()));
            } catch (...) {
                // A picture that does not load ends the list; it is no error.
                clearErrorTrace();
                break;
            }
            if (!texture) break;
            m_frames.push_back(std::move(texture));
        }
    QV_CATCH("void cTextureAnimation::loadXML")
}

void cTextureAnimation::process() {
    QV_TRY
        if (isReady() && getPlayAnimation()) rollAnimation(UI::getDt());
        cPicture::process();
    QV_CATCH("void cTextureAnimation::process")
}

void cTextureAnimation::rollAnimation(Float dt) {
    QV_TRY
        setAnimPosition(wrapAnimationTime(getAnimPosition() + dt));
        if (m_frames.empty()) return;
        const Float position = getAnimPosition();
        const Float length = getAnimLength();
        const size_t count = m_frames.size();
        // Stands when the position has reached the length, where the share would point one past
        // the list.
        size_t index = count - 1;
        if (position < length) {
            // With 4 textures and a length of 2, the position 1.1 gives 0.55 * 4 = 2.2 and so
            // entry 2.
            const Float share = position / length * static_cast<Float>(count);
            if (share > 0)
                index = static_cast<size_t>(share);
            else
                index = 0;
            // Catches a share that rounds up to the count just before the end.
            if (index >= count) index = count - 1;
        }
        setPictureResource(m_frames[index].get());
        // The next entry of the list, in game time: a still screen waits for it.
        const Float step = frameDt();
        const Float left = timeToNextCell(position, length, static_cast<UInt>(count), true);
        // The time left is counted in dt, so it is scaled to the frame's step: 0.3 left with dt
        // 0.04 and a step of 0.02 gives 0.15. A dt of 0 is kept out of the division, and a
        // negative time left announces nothing.
        if (dt > 0 && step > 0 && left >= 0) changeWithin(left * step / dt);
    QV_CATCH("void cTextureAnimation::rollAnimation")
}
