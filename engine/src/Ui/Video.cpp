/*
 * Plays a video clip as the picture of a control. Opening builds a chain of an engine file, a
 * source that reads from it and a clip that decodes from the source. While playing, process adds
 * up real time, decodes at most one picture per call, runs the events of that frame and then
 * copies the picture into the frame texture. Seeking sets the current frame to one before the
 * target, and the index of the next event is worked out from that same number.
 */
#include "Ui/Video.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graphics/DynamicTexture.h"
#include "platform/video/Video.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/File.h"
#include "system/FileManager.h"
#include "system/Timer.h"
#include "system/XML.h"

namespace Engine {

namespace {

// The clip's bytes come through the engine's file, so a clip may lie in a
// pack and its name may use any letter case. The library calls these from C
// code: nothing may throw through it.
class cVideoFileSource : public platform::iVideoSource {
public:
    explicit cVideoFileSource(iFile* _file) : m_file(_file) {}

    int read(std::uint8_t* _buffer, int _size) override {
        if (_size <= 0) return 0;
        try {
            return static_cast<int>(m_file->read(_buffer, static_cast<ULong>(_size)));
        } catch (...) {
            // A damaged pack entry ends the clip where it breaks.
            try {
                // The exception is thrown again inside a try of its own, so it still ends in this
                // method. The trace is cleared after logging and does not run into that of a later
                // error.
                rethrowWithTrace("int cVideoFileSource::read");
            } catch (...) {
            }
            logError(errorTrace());
            clearErrorTrace();
            return -1;
        }
    }

    std::int64_t seek(std::int64_t _offset, int _whence) override {
        // An offset that Long cannot hold is refused; the cast below would change its value.
        if (_offset < std::numeric_limits<Long>::min() || _offset > std::numeric_limits<Long>::max()) return -1;
        // The numbers follow the C convention for seeking: 1 from the current position, 2 from the
        // end, anything else from the start.
        const eSeekFrom from = _whence == 1 ? SEEK_FROM_CURRENT : _whence == 2 ? SEEK_FROM_END : SEEK_FROM_BEGIN;
        try {
            const ULong position = m_file->seek(static_cast<Long>(_offset), from);
            // Widened as it stands, this result would look like the valid position 4294967295.
            return position == 0xFFFFFFFFu ? -1 : static_cast<std::int64_t>(position);
        } catch (...) {
            clearErrorTrace();
            return -1;
        }
    }

    std::int64_t size() override { return static_cast<std::int64_t>(m_file->getSize()); }

private:
    // Not owned: the control holds the file and frees it after this source.
    iFile* m_file;
};

// Without a timer no time passes, and the owed time does not grow.
Float realDt() {
    iTimer* timer = iTimer::getInstance();
    return timer ? timer->getRealDt() : 0.0f;
}

}  // namespace

cVideoControl::cVideoControl(cView* _parent) : cControl(_parent) {
    // The library needs no registration of its formats and codecs.
}

cVideoControl::~cVideoControl() {
    // An exception leaving a destructor would end the program, so a failure is logged and dropped.
    try {
        // The state lets the frame texture go before the texture ends.
        setPictureResource(nullptr);
        close();
    } catch (...) {
        logErrorOf([] { return "cVideoControl::~cVideoControl()\n" + errorTrace(); });
        clearErrorTrace();
    }
    m_events.clear();
    m_videoPath.clear();
}

Int cVideoControl::getType() const { return 6; }

void cVideoControl::loadXML(iXML* _xml) {
    QV_TRY
        cControl::loadXML(_xml);
        const iXML& xml = *_xml;
        fromString(m_videoPath, xml[u"Video"]);
        fromString(m_loop, xml[u"Loop"]);
        fromString(m_seekFactor, xml[u"SeekFactor"]);
    QV_CATCH("void cVideoControl::loadXML( iXML* _xml )")
}

Bool& cVideoControl::getLoop() { return m_loop; }

void cVideoControl::setLoop(const Bool& _loop) {
    if (m_loop == _loop) return;
    m_loop = _loop;
    setDirty();
}

// Throws when the file manager or the file is lacking, but returns false for a clip the library
// refuses. In that case close() has already let go of the file.
Bool cVideoControl::open() {
    QV_TRY
        iFileManager* files = iFileManager::getInstance();
        if (!files) throw "File manager not created.";
        m_file.reset(files->open(m_videoPath));
        if (!m_file) throw String("File \"" + m_videoPath + "\" not found.");
        // The full name only labels the clip in the library's messages.
        const String fullName = files->getDataDir().narrow() + m_videoPath;
        m_source = std::make_unique<cVideoFileSource>(m_file.get());
        m_clip = platform::video().open(*m_source, fullName);
        if (!m_clip) {
            // The clip is left out; the log says which file and why.
            logError("Video clip \"" + m_videoPath + "\" cannot be played: " +
                     (m_file->getSize() == 0 ? String("empty file")
                                             : String("not a clip the game plays (unknown format or damaged data)")));
            close();
            return false;
        }
        const platform::sVideoInfo& info = m_clip->info();
        m_secondsPerFrame = info.secondsPerFrame;
        m_frameCount = info.frameCount;
        m_opened = true;
        m_ended = false;
        // The number found replaces the marker; a clip that reports a key-frame interval of 0 gets
        // the default of 30.
        if (m_seekFactor == 0xFFFFFFFFu)
            m_seekFactor = info.keyFrameInterval ? info.keyFrameInterval : DEFAULT_SEEK_FACTOR;
        return true;
    QV_CATCH("Bool cVideoControl::open()")
}

// The order matters: the clip works on the source, and the source holds a bare pointer to the
// file. The current frame and the texture stay as they are.
void cVideoControl::close() {
    m_clip.reset();
    m_source.reset();
    m_file.reset();
    m_opened = false;
}

void cVideoControl::play() {
    QV_TRY
        if (!m_opened && !open()) return;
        // Time owed from before a pause is dropped, so it does not shorten the wait after the
        // first picture.
        m_owedTime = 0;
        m_playing = true;
        m_decodeAtOnce = true;
        // At its end the clip starts over.
        const Bool atLastFrame = m_frameCount > 0 && m_currentFrame + 1 >= static_cast<LongLong>(m_frameCount);
        // With 100 frames, current frame 99 counts as the last, since 99 + 1 reaches the count. A
        // count of 0 means it is unknown, which leaves the ended flag to tell.
        if (m_ended || atLastFrame) seek(0);
    QV_CATCH("void cVideoControl::play()")
}

void cVideoControl::pause() { m_playing = false; }

void cVideoControl::stop() {
    m_playing = false;
    m_currentFrame = 0;
}

void cVideoControl::rewind() { seek(0); }

void cVideoControl::seek(UInt _frame) {
    QV_TRY
        if (!m_opened) return;
        if (m_frameCount > 0) _frame = std::min(_frame, m_frameCount - 1);
        // Keeps the landing point from falling below frame 0: for frame 10 and a factor of 30 the
        // decoder lands 10 early, not 30.
        const UInt early = std::min(m_seekFactor, _frame);
        // A refused seek leaves position, timing and events untouched.
        if (!m_clip->seek(_frame, early)) return;
        // The next decode raises the number by one, to the target itself; a seek to frame 0
        // therefore stores -1.
        m_currentFrame = static_cast<Int>(_frame) - 1;
        m_decodeAtOnce = true;
        m_owedTime = 0;
        m_ended = false;
        findNextFrameEvent();
    QV_CATCH("void cVideoControl::seek( UInt _frame )")
}

void cVideoControl::seekTime(Float _time) { seek(timeToFrame(_time)); }

UInt cVideoControl::timeToFrame(Float _time) const {
    // Written as negated comparisons so that NaN gives 0 too. A period of 0, as before opening,
    // would otherwise be a divisor.
    if (!(m_secondsPerFrame > 0) || !(_time > 0)) return 0;
    const Double frame = std::trunc(static_cast<Double>(_time) / m_secondsPerFrame);
    // Converting a double beyond the range of UInt is undefined in C++, so long times are capped
    // first. A time of 1.1 with a period of 0.25 gives 4.4 and so frame 4.
    if (frame >= static_cast<Double>(std::numeric_limits<UInt>::max())) return std::numeric_limits<UInt>::max();
    return static_cast<UInt>(frame);
}

Float cVideoControl::frameToTime(UInt _frame) const {
    return static_cast<Float>(static_cast<Double>(_frame) * m_secondsPerFrame);
}

Float cVideoControl::getDuration() const { return frameToTime(m_frameCount); }

Float cVideoControl::getCurrentTime() const {
    // Cast to unsigned, -1 would become a huge frame number.
    return m_currentFrame < 0 ? 0.0f : frameToTime(static_cast<UInt>(m_currentFrame));
}

Vector2 cVideoControl::getVideoSize() const {
    if (!m_opened) return Vector2(0, 0);
    return Vector2(static_cast<Float>(m_clip->info().width), static_cast<Float>(m_clip->info().height));
}

Bool cVideoControl::decodeNextFrame() { return m_clip && m_clip->decodeNextFrame(); }

void cVideoControl::process() {
    QV_TRY
        cControl::process();
        if (m_playing) {
            m_owedTime += realDt();
            // With a period of 0.04 and steps of 0.016, the owed time reaches 0.048 on the third
            // step; one picture is decoded and 0.008 is carried over, which keeps the average
            // rate. A picture decoded at once is charged as well, so the owed time can drop below
            // 0 and the next picture waits its full period.
            if (m_decodeAtOnce || static_cast<Double>(m_owedTime) >= m_secondsPerFrame) {
                const Bool decoded = decodeNextFrame();
                // Settled before the events run: a callback that plays or
                // seeks gets its next picture at once.
                m_owedTime -= static_cast<Float>(m_secondsPerFrame);
                m_decodeAtOnce = false;
                if (decoded) {
                    ++m_currentFrame;
                    m_newFrame = true;
                    fireFrameEvents();
                } else {
                    // The end: a looping clip stays playing on its last picture.
                    m_ended = true;
                    if (!m_loop) m_playing = false;
                }
            }
        }
        // Outside the playing branch, because setNewFrame can ask for a refill while the clip is
        // paused.
        if (m_newFrame) {
            updateTexture();
            m_newFrame = false;
        }
    QV_CATCH("void cVideoControl::process()")
}

void cVideoControl::updateTexture() {
    QV_TRY
        if (!m_clip) return;
        const platform::sVideoInfo& info = m_clip->info();
        iDynamicTextures& textures = dynamicTextures();
        // Made once, at the clip's size, and refilled from then on. If creation fails, the next
        // new picture tries again.
        if (!m_texture) {
            m_texture = textures.createDynamic(static_cast<UInt>(info.width), static_cast<UInt>(info.height),
                                               PIXEL_FORMAT_A8R8G8B8);
            if (!m_texture) return;
            // The frame texture becomes the control's picture.
            setPictureResource(m_texture.get());
            setDirty();
        }
        sTextureLock lock;
        if (!textures.lockTexture(m_texture.get(), lock) || !lock.bits || lock.pitch <= 0) return;
        (void)m_clip->copyFrame(lock.bits, static_cast<std::size_t>(lock.pitch),
                          std::min(lock.width, static_cast<UInt>(info.width)),
                          std::min(lock.height, static_cast<UInt>(info.height)));
        textures.unlockTexture(m_texture.get());
    QV_CATCH("void cVideoControl::updateTexture()")
}

void cVideoControl::addFrameEvent(UInt _frame, FRAME_EVENT _callback, void* _data) {
    // The list stays sorted by frame with one entry per frame; findNextFrameEvent and the early
    // return in removeFrameEvent rely on this.
    size_t at = 0;
    while (at < m_events.size() && m_events[at].m_frame < _frame) ++at;
    if (at < m_events.size() && m_events[at].m_frame == _frame) {
        m_events[at].m_calls.emplace_back(_callback, _data);
        return;
    }
    sFrameEvent entry;
    entry.m_frame = _frame;
    entry.m_calls.emplace_back(_callback, _data);
    m_events.insert(m_events.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    // The next event index keeps pointing at the first frame still to come:
    // an entry inserted before it, or for a frame already played, moves it.
    const Bool passed = static_cast<LongLong>(_frame) <= static_cast<LongLong>(m_currentFrame);
    // With events at 10 and 20, current frame 15 and the index at 1, adding frame 12 inserts at 1.
    // Frame 12 has passed, so the index becomes 2 and still points at 20.
    if (at < m_nextEvent || (at == m_nextEvent && passed)) ++m_nextEvent;
}

void cVideoControl::removeFrameEvent(UInt _frame, FRAME_EVENT _callback) {
    for (size_t i = 0; i < m_events.size(); ++i) {
        if (m_events[i].m_frame != _frame) continue;
        auto& calls = m_events[i].m_calls;
        calls.erase(std::remove(calls.begin(), calls.end(), EVENT_CALL(_callback, nullptr)), calls.end());
        if (calls.empty()) {
            m_events.erase(m_events.begin() + static_cast<std::ptrdiff_t>(i));
            // Later entries have moved down by one, so the index follows to stay on the same
            // event.
            if (i < m_nextEvent) --m_nextEvent;
        }
        return;
    }
}

void cVideoControl::clearFrameEvents() {
    m_events.clear();
    m_nextEvent = 0;
}

void cVideoControl::findNextFrameEvent() {
    // The frames are compared as signed wide integers: as an unsigned number, a current frame of
    // -1 would lie beyond the events and skip them.
    UInt index = 0;
    while (index < m_events.size() &&
           static_cast<LongLong>(m_events[index].m_frame) <= static_cast<LongLong>(m_currentFrame))
        ++index;
    m_nextEvent = index;
}

void cVideoControl::fireFrameEvents() {
    QV_TRY
        if (m_nextEvent < m_events.size() &&
            static_cast<LongLong>(m_events[m_nextEvent].m_frame) == static_cast<LongLong>(m_currentFrame)) {
            // The calls run from a copy: a callback may change the events.
            const std::vector<EVENT_CALL> calls = m_events[m_nextEvent].m_calls;
            for (const EVENT_CALL& call : calls)
                if (call.first) call.first(this, call.second);
        }
        // Searched afresh, not just advanced, since a callback may have sought or changed the
        // list.
        findNextFrameEvent();
    QV_CATCH("void cVideoControl::fireFrameEvents()")
}

}  // namespace Engine
