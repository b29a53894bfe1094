#pragma once
// Video clips: open a clip from a byte source, decode its first video stream
// picture by picture, seek by frame number and copy the current picture out
// as 32-bit BGRA rows (blue, green, red, alpha bytes).
//
// The clip's bytes come through iVideoSource, so the engine reads them with
// its own file interface (loose files and pack entries alike). The format is
// detected from the first 0x20000 bytes; the decoder then reads through an
// input buffer of the same size.
//
// Backends: the real one over the FFmpeg libraries (the default) and
// cFakeVideoLibrary, which decodes a tiny text description instead of a clip
// and records what it was asked, for tests of the code above it.
//
// Failures to open are reported the library's way: a message on standard
// output and no clip. Nothing here throws.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Bytes of one clip. Called only from inside open, decodeNextFrame and seek.
class iVideoSource {
public:
    virtual ~iVideoSource() = default;
    // Up to `size` bytes read at the position; 0 at the end; negative when
    // the read failed.
    virtual int read(std::uint8_t* buffer, int size) = 0;
    // Moves to `offset` counted from the beginning (0), the position (1) or
    // the end (2); the new position, or -1 when the move failed.
    virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
    // The size in bytes, or -1 when unknown.
    virtual std::int64_t size() = 0;
};

struct sVideoInfo {
    // Picture size in pixels (both at least 1).
    int width = 0;
    int height = 0;
    // The stream's frame period (always positive).
    double secondsPerFrame = 0;
    // Frames of the video stream: what the container says or, when it says
    // nothing, the stream's duration times its rate. 0 when neither is known.
    std::uint32_t frameCount = 0;
    // The decoder's distance between key frames; 0 when it has none.
    std::uint32_t keyFrameInterval = 0;
};

class iVideoClip {
public:
    virtual ~iVideoClip() = default;

    virtual const sVideoInfo& info() const = 0;

    // Decodes the next picture, which becomes the current one. False at the
    // end of the input, once the decoder has given every picture it still
    // held back; the current picture then stays.
    [[nodiscard]] virtual bool decodeNextFrame() = 0;

    // Positions the clip so that the next decodeNextFrame gives picture
    // `frame` (counted from 0 in the stream's frame rate). The seek lands at
    // least `early` frames before it, on a key frame, and decodes forward;
    // the current picture does not change. A frame past the end leaves the
    // last picture of the clip next. False when the clip cannot seek.
    virtual bool seek(std::uint32_t frame, std::uint32_t early) = 0;

    // Converts the current picture to BGRA and copies `rows` rows of `width`
    // pixels (each at most the clip's) into dst, `pitch` bytes apart. False,
    // with nothing copied, before the first picture.
    [[nodiscard]] virtual bool copyFrame(std::uint8_t* dst, std::size_t pitch, std::uint32_t width,
                                         std::uint32_t rows) = 0;
};

class iVideoLibrary {
public:
    virtual ~iVideoLibrary() = default;
    // Opens a clip read through `source`, which must outlive the clip. `name`
    // only labels the clip in messages. Null when the clip cannot be played;
    // the reason was printed.
    virtual std::unique_ptr<iVideoClip> open(iVideoSource& source, const std::string& name) = 0;
};

// The current library (the FFmpeg one unless a test installed another).
iVideoLibrary& video();
// Installs a library; null restores the FFmpeg one. Call at start-up or
// between tests only.
void setVideo(std::unique_ptr<iVideoLibrary> library);

// The FFmpeg backend, for tests that want it beside an installed fake.
std::unique_ptr<iVideoLibrary> createFFmpegVideoLibrary();

// The messages of a failed open, as they are printed.
inline constexpr const char* kVideoUnknownFormat = "Error: Unknown input format\n";
inline constexpr const char* kVideoCantOpen = "Error: Can't open video from stream: code %d\n";
inline constexpr const char* kVideoNoStreamInfo = "Error: Can't get stream info\n";
inline constexpr const char* kVideoNoVideoStream = "Error: Tthere are no video stream in file %s";
inline constexpr const char* kVideoNoCodec = "Error: can't find codec\n";
inline constexpr const char* kVideoCantOpenCodec = "Error: Can't open codec\n";
inline constexpr const char* kVideoNoLibrary = "Error: Can't load the video libraries\n";

// ---------------------------------------------------------------------------
// Test backend. A fake clip is a text file:
//
//   FAKEVIDEO <width> <height> <frames per second> <frames> [<reported frames>]
//
// It decodes <frames> pictures; its info reports <reported frames> (default
// <frames>). Every pixel of picture i is B = i & 0xFF, G = (i >> 8) & 0xFF,
// R = 0x5A, A = 0xFF, so a test can tell which picture was copied. Anything
// else fails like an unknown format.
class cFakeVideoLibrary : public iVideoLibrary {
public:
    struct sLog {
        int opened = 0;
        int decoded = 0;  // successful decodeNextFrame calls
        int copies = 0;   // successful copyFrame calls
        // (frame, early) of every seek, in order.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> seeks;
        // The names given to open, in order.
        std::vector<std::string> names;
        // What the source delivered to the last open.
        std::string lastBytes;
    };

    std::unique_ptr<iVideoClip> open(iVideoSource& source, const std::string& name) override;

    // Shared with the clips, so it outlives them and the library.
    const std::shared_ptr<sLog>& log() const { return m_log; }

    // The fake picture colour of frame i (0xAARRGGBB).
    static std::uint32_t pixelOf(std::uint32_t frame) {
        return 0xFF5A0000u | ((frame >> 8 & 0xFFu) << 8) | (frame & 0xFFu);
    }

private:
    std::shared_ptr<sLog> m_log = std::make_shared<sLog>();
};

}  // namespace platform
