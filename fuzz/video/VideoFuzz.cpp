// Feeds arbitrary bytes to the video library as a clip read through the
// engine's byte source (the library's own I/O context over iVideoSource, as
// the video control uses it): open, decode a few pictures, seek, copy out.
// A clip that opens reports a usable size and frame period.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/video/Video.h"

namespace {

// The bytes as the engine's file source hands them over: reads at the
// position, seeks from the start, the position or the end, a known size.
class cMemorySource : public platform::iVideoSource {
public:
    cMemorySource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(std::int64_t(size)) {}
    int read(std::uint8_t* buffer, int size) override {
        if (size <= 0 || m_pos >= m_size) return 0;
        const std::int64_t n = std::min<std::int64_t>(size, m_size - m_pos);
        std::memcpy(buffer, m_data + m_pos, std::size_t(n));
        m_pos += n;
        return int(n);
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        const std::int64_t base = whence == 1 ? m_pos : whence == 2 ? m_size : 0;
        if (offset < -base || base + offset > 0xFFFFFFFELL) return -1;
        m_pos = base + offset;
        return m_pos;
    }
    std::int64_t size() override { return m_size; }

private:
    const std::uint8_t* m_data;
    std::int64_t m_size;
    std::int64_t m_pos = 0;
};

std::unique_ptr<platform::iVideoLibrary>& library() {
    static std::unique_ptr<platform::iVideoLibrary> made = platform::createFFmpegVideoLibrary();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    cMemorySource source(data, size);
    std::unique_ptr<platform::iVideoClip> clip = library()->open(source, "fuzz.clip");
    if (!clip) return 0;
    const platform::sVideoInfo& info = clip->info();
    if (info.width < 1 || info.height < 1 || !(info.secondsPerFrame > 0)) std::abort();
    const std::uint32_t width = std::min(info.width, 64);
    const std::uint32_t rows = std::min(info.height, 64);
    std::vector<std::uint8_t> picture(std::size_t(width) * 4 * rows);
    for (int i = 0; i < 4 && clip->decodeNextFrame(); ++i) (void)clip->copyFrame(picture.data(), width * 4, width, rows);
    if (clip->seek(1, 1)) (void)clip->decodeNextFrame();
    (void)clip->copyFrame(picture.data(), width * 4, width, rows);
    return 0;
}
