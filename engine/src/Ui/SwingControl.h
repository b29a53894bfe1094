#pragma once
// Small shared widgets of the game's screens.
//
// cSwingControl: a picture that sways along a fixed curve around its rest
// position while it tilts back and forth (the backdrop's swings). Its motion
// is swingOffset, which also drives the waving of objects standing on the
// field.
//
// cTextureAnimation: a picture that flips through a list of whole textures
// over its animation cycle: "Picture", then "Picture1", "Picture2", ... up to
// the first missing number or the first picture that does not load.
#include <vector>

#include "Ui/Picture.h"
#include "system/Math.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/Types.h"

// One sway of `period` seconds goes from the rest position to wave_x to the
// right (an odd pass comes back), with one bump of +wave_y and one of -wave_y
// on the way; the tilt runs from +atan(swing) through 0 to -atan(swing) and
// back within each pass. Writes the tilt in degrees and the offset.
void swingOffset(Engine::Float wave_x, Engine::Float wave_y, Engine::Float time, Engine::Float period,
                 Engine::Float swing, Engine::Float& angle, Engine::Vector2& offset);

class cSwingControl : public Engine::cPicture {
public:
    explicit cSwingControl(Engine::cView* parent);

    // Places the control at its rest position plus the sway of the time so
    // far, tilted; a period of 0 or less leaves it alone.
    void process() override;
    // The picture's attributes, then wave_x, wave_y, waving_period and
    // wave_angle_swing. The sway starts half-way through a pass, around the
    // position just loaded.
    void loadXML(Engine::iXML* xml_doc) override;

    Engine::Float getWaveX() const { return m_waveX; }
    Engine::Float getWaveY() const { return m_waveY; }
    Engine::Float getWavingPeriod() const { return m_wavingPeriod; }
    Engine::Float getSwingTime() const { return m_swingTime; }
    Engine::Float getWaveAngleSwing() const { return m_waveAngleSwing; }
    const Engine::Vector2& getRestPosition() const { return m_restPosition; }

private:
    Engine::Float m_waveX = 0;
    Engine::Float m_waveY = 0;
    Engine::Float m_wavingPeriod = 0;
    Engine::Float m_swingTime = 0;
    Engine::Float m_waveAngleSwing = 0.4f;
    Engine::Vector2 m_restPosition;
};

class cTextureAnimation : public Engine::cPicture {
public:
    typedef std::vector<Engine::cResourceRef<Engine::iResource>> FRAMES;

    explicit cTextureAnimation(Engine::cView* parent);
    // Releases the reference held for every entry of the list.
    ~cTextureAnimation() override;

    // While ready and playing, picks the texture of the animation position.
    void process() override;
    // The picture's attributes; the list is the base picture (an empty
    // entry without one) and the numbered pictures that follow it.
    void loadXML(Engine::iXML* xml_doc) override;

    // Advances the animation position by dt (wrapped into the cycle) and
    // shows the list entry of that share of the cycle; at its end the last.
    void rollAnimation(Engine::Float dt);

    const FRAMES& getFrames() const { return m_frames; }

private:
    void clearFrames() noexcept;

    // One reference per entry (null entries hold none).
    FRAMES m_frames;
};
