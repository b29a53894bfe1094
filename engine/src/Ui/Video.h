#pragma once
// cVideoControl: a control whose picture is a video clip. The clip is read
// through the file manager (a loose file or a pack entry, any letter case),
// decoded by the platform's video library one picture at a time at the clip's
// frame rate, and each new picture is copied into a texture of the control's
// own. That texture becomes the control's picture with the first picture of
// the clip, and the control draws like any picture (view kind 6).
//
// Playback is paced by the unscaled frame time, so scaling game time does not
// change a clip's speed; at most one picture is decoded per frame, so a slow
// game slows the clip down instead of skipping pictures.
//
// Frame events: callbacks registered for frame numbers run, in the order they
// were added, right after that frame has been decoded. A callback may pause,
// seek, add or clear events; the calls of the frame in progress still run.
//
// Frame numbers count from 0. After seek(f), frame f is the next one decoded
// (at once, by the next process) and its events fire then.
//
// Main thread only.
#include <memory>
#include <utility>
#include <vector>

#include "Ui/Control.h"
#include "system/String.h"
#include "system/Types.h"

namespace platform {
class iVideoClip;
class iVideoSource;
}  // namespace platform

namespace Engine {

class iFile;
class cTexture;

class cVideoControl : public cControl {
public:
    // A frame-event callback: the control and the data given with it.
    typedef void (*FRAME_EVENT)(cVideoControl* _video, void* _data);
    typedef std::pair<FRAME_EVENT, void*> EVENT_CALL;
    struct sFrameEvent {
        UInt m_frame = 0;
        std::vector<EVENT_CALL> m_calls;  // in the order they were added
    };
    typedef std::vector<sFrameEvent> FRAME_EVENTS;

    // Frames decoded forward after landing early in a seek.
    static constexpr UInt DEFAULT_SEEK_FACTOR = 30;

    explicit cVideoControl(cView* _parent);
    cVideoControl(const cVideoControl&) = delete;
    cVideoControl& operator=(const cVideoControl&) = delete;
    // Closes the clip and frees the frame texture.
    ~cVideoControl() override;

    Int getType() const override;
    // The control's step, then playback (see the file comment), then the
    // texture refill when a new picture was decoded.
    void process() override;
    // The control's attributes, then Video (its first word), Loop and
    // SeekFactor (4294967295: the clip's key-frame distance). The clip is not
    // opened here.
    void loadXML(iXML* _xml) override;

    virtual Bool& getLoop();
    // Sets the dirty flag when the value changes.
    virtual void setLoop(const Bool& _loop);

    // Opens the clip when it is not open (nothing happens when that fails;
    // a missing file throws the file manager's text), rewinds it when it is
    // at its end, and plays: the next process decodes at once.
    void play();
    // Frames stop; the current frame and the texture stay.
    void pause();
    void stop();
    Bool isPlaying() const { return m_playing; }
    // seek(0).
    void rewind();
    // Nothing unless open. The frame is limited to the last one; frame f is
    // decoded next, at once. The decoder lands SeekFactor frames early.
    void seek(UInt _frame);
    void seekTime(Float _time);

    // Frames of the clip (0 before it is opened or when it is unknown).
    UInt getFramesCount() const { return m_frameCount; }
    // Time over the frame period, truncated; 0 before the clip is open.
    UInt timeToFrame(Float _time) const;
    Float frameToTime(UInt _frame) const;
    Float getDuration() const;
    Float getCurrentTime() const;
    // The clip's size in pixels; (0, 0) when it is not open.
    Vector2 getVideoSize() const;

    // Adds a call for a frame; calls of one frame run in the order added.
    void addFrameEvent(UInt _frame, FRAME_EVENT _callback, void* _data);
    // Removes the (callback, null data) calls of a frame.
    void removeFrameEvent(UInt _frame, FRAME_EVENT _callback);
    void clearFrameEvents();
    const FRAME_EVENTS& getFrameEvents() const { return m_events; }

    void setNewFrame(Bool _new) { m_newFrame = _new; }
    Bool isOpened() const { return m_opened; }
    // The frame last decoded; -1 before the first one (and after seek(0)).
    Int getCurrentFrame() const { return m_currentFrame; }
    const String& getVideoPath() const { return m_videoPath; }
    void setVideoPath(const String& _path) { m_videoPath = _path; }
    UInt getSeekFactor() const { return m_seekFactor; }
    Float getSecondsPerFrame() const { return static_cast<Float>(m_secondsPerFrame); }
    // The clip ran out of pictures since it was opened or sought.
    Bool isEnded() const { return m_ended; }

protected:
    [[nodiscard]] Bool open();
    void close();
    [[nodiscard]] Bool decodeNextFrame();
    void updateTexture();
    void findNextFrameEvent();
    void fireFrameEvents();

private:
    String m_videoPath;
    Bool m_opened = false;
    Bool m_playing = false;
    Int m_currentFrame = -1;
    Bool m_loop = false;
    std::unique_ptr<iFile> m_file;
    std::unique_ptr<platform::iVideoSource> m_source;
    std::unique_ptr<platform::iVideoClip> m_clip;
    Float m_owedTime = 0;
    Bool m_decodeAtOnce = true;
    UInt m_seekFactor = DEFAULT_SEEK_FACTOR;
    Double m_secondsPerFrame = 0;
    UInt m_frameCount = 0;
    UInt m_nextEvent = 0;
    FRAME_EVENTS m_events;
    Bool m_newFrame = false;
    Bool m_ended = false;
    std::unique_ptr<cTexture> m_texture;
};

// The name the rest of the code base knows the control by.
using cVideo = cVideoControl;

}  // namespace Engine
