/*
 * Keeps the one current video library and implements the fake backend. The fake's open drains the
 * source up to the probe limit, parses the text header and hands the result to a clip, which
 * stores no pixels: it only counts picture numbers and derives the colour from the current number
 * when copying. Library and clips write to one shared log.
 */
#include "platform/video/Video.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace platform {

namespace {

// Returns the owning pointer by reference so that setVideo can replace it. The FFmpeg library is
// built on first use, even when that first use is setVideo.
std::unique_ptr<iVideoLibrary>& current() {
    static std::unique_ptr<iVideoLibrary> instance = createFFmpegVideoLibrary();
    return instance;
}

// The fake reads its description from the first bytes, as the real library
// probes them.
constexpr int kFakeProbeSize = 0x20000;

class cFakeVideoClip : public iVideoClip {
public:
    cFakeVideoClip(const sVideoInfo& info, std::uint32_t frames, std::shared_ptr<cFakeVideoLibrary::sLog> log)
        : m_info(info), m_frames(frames), m_log(std::move(log)) {}

    [[nodiscard]] const sVideoInfo& info() const override { return m_info; }

    bool decodeNextFrame() override {
        if (m_next >= m_frames) return false;
        m_current = static_cast<std::int64_t>(m_next++);
        ++m_log->decoded;
        return true;
    }

    bool seek(std::uint32_t frame, std::uint32_t early) override {
        // Logged before the empty-clip check, so a seek in a clip without frames is recorded too.
        m_log->seeks.emplace_back(frame, early);
        if (m_frames == 0) return true;
        // With 10 frames, a seek to 25 makes picture 9 next. The zero check above keeps m_frames -
        // 1 from wrapping around.
        m_next = std::min(frame, m_frames - 1);
        return true;
    }

    bool copyFrame(std::uint8_t* dst, std::size_t pitch, std::uint32_t width, std::uint32_t rows) override {
        if (m_current < 0) return false;
        const std::uint32_t pixel = cFakeVideoLibrary::pixelOf(static_cast<std::uint32_t>(m_current));
        // Shifts give the byte order B, G, R, A on any host: picture 258 is 0xFF5A0102, stored as
        // 02 01 5A FF.
        const std::uint8_t bgra[4] = {static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 8),
                                      static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 24)};
        width = std::min(width, static_cast<std::uint32_t>(m_info.width));
        rows = std::min(rows, static_cast<std::uint32_t>(m_info.height));
        for (std::uint32_t y = 0; y < rows; ++y) {
            std::uint8_t* row = dst + y * pitch;
            for (std::uint32_t x = 0; x < width; ++x) std::memcpy(row + x * 4, bgra, 4);
        }
        ++m_log->copies;
        return true;
    }

private:
    sVideoInfo m_info;
    // Frames that really decode; m_info.frameCount may differ.
    std::uint32_t m_frames;
    std::uint32_t m_next = 0;
    // -1 until the first decode; 64 bits wide so that every 32-bit frame number fits beside it.
    std::int64_t m_current = -1;
    std::shared_ptr<cFakeVideoLibrary::sLog> m_log;
};

}  // namespace

iVideoLibrary& video() { return *current(); }

void setVideo(std::unique_ptr<iVideoLibrary> library) {
    // Replacing destroys the previous library, so references obtained from video() before this
    // call dangle.
    current() = library ? std::move(library) : createFFmpegVideoLibrary();
}

std::unique_ptr<iVideoClip> cFakeVideoLibrary::open(iVideoSource& source, const std::string& name) {
    m_log->names.push_back(name);
    std::string bytes;
    std::uint8_t buffer[4096];
    // Short reads can overshoot the limit by up to 4095 bytes.
    while (bytes.size() < static_cast<std::size_t>(kFakeProbeSize)) {
        const int n = source.read(buffer, static_cast<int>(sizeof buffer));
        if (n <= 0) break;
        bytes.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    }
    m_log->lastBytes = bytes;

    std::istringstream in(bytes);
    std::string magic;
    int width = 0, height = 0;
    double fps = 0;
    long long frames = -1, reported = -1;
    in >> magic >> width >> height >> fps >> frames;
    const bool parsed = static_cast<bool>(in);
    // Must follow the saving of `parsed`, because a missing last number puts the stream in a
    // failed state. "FAKEVIDEO 64 48 25 100" reports 100 frames; a further 90 reports 90 while 100
    // still decode.
    if (parsed && !(in >> reported)) reported = frames;
    if (!parsed || magic != "FAKEVIDEO" || width < 1 || height < 1 || width > 4096 || height > 4096 || !(fps > 0) ||
        frames < 0 || frames > 1000000 || reported < 0 || reported > 1000000) {
        std::printf("%s", kVideoUnknownFormat);
        std::fflush(stdout);
        return nullptr;
    }
    sVideoInfo info;
    info.width = width;
    info.height = height;
    info.secondsPerFrame = 1.0 / fps;
    info.frameCount = static_cast<std::uint32_t>(reported);
    info.keyFrameInterval = 12;
    ++m_log->opened;
    return std::make_unique<cFakeVideoClip>(info, static_cast<std::uint32_t>(frames), m_log);
}

}  // namespace platform
