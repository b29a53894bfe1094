// The video backend over the FFmpeg libraries.
//
// The libraries (and the hundred others they bring) are loaded when the
// first clip opens, not with the program: most runs never play a clip, and
// loaded they cost some 18 MiB of resident memory.
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/video/Video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

// Every library function used below, with the library it comes from. Each
// becomes a function pointer of the same name and type in this namespace:
// the calls below read as plain calls and reach the pointer (an object
// found by name also keeps the global declaration out of the lookup).
#define QV_VIDEO_FUNCTIONS(X)                                                                                          \
    X(avutil, av_free)                                                                                                 \
    X(avutil, av_freep)                                                                                                \
    X(avutil, av_malloc)                                                                                               \
    X(avutil, av_mallocz)                                                                                              \
    X(avutil, av_frame_alloc)                                                                                          \
    X(avutil, av_frame_free)                                                                                           \
    X(avutil, av_frame_unref)                                                                                          \
    X(avutil, av_frame_move_ref)                                                                                       \
    X(avutil, av_image_check_size)                                                                                     \
    X(avutil, av_image_get_buffer_size)                                                                                \
    X(avutil, av_image_fill_arrays)                                                                                    \
    X(avutil, av_rescale_q)                                                                                            \
    X(avutil, av_rescale_q_rnd)                                                                                        \
    X(avcodec, av_packet_alloc)                                                                                        \
    X(avcodec, av_packet_free)                                                                                         \
    X(avcodec, av_packet_unref)                                                                                        \
    X(avcodec, avcodec_find_decoder)                                                                                   \
    X(avcodec, avcodec_alloc_context3)                                                                                 \
    X(avcodec, avcodec_free_context)                                                                                   \
    X(avcodec, avcodec_parameters_to_context)                                                                          \
    X(avcodec, avcodec_open2)                                                                                          \
    X(avcodec, avcodec_send_packet)                                                                                    \
    X(avcodec, avcodec_receive_frame)                                                                                  \
    X(avcodec, avcodec_flush_buffers)                                                                                  \
    X(avformat, av_probe_input_format)                                                                                 \
    X(avformat, avio_alloc_context)                                                                                    \
    X(avformat, avio_context_free)                                                                                     \
    X(avformat, avformat_alloc_context)                                                                                \
    X(avformat, avformat_open_input)                                                                                   \
    X(avformat, avformat_find_stream_info)                                                                             \
    X(avformat, avformat_close_input)                                                                                  \
    X(avformat, av_dump_format)                                                                                        \
    X(avformat, av_read_frame)                                                                                         \
    X(avformat, av_seek_frame)                                                                                         \
    X(swscale, sws_getContext)                                                                                         \
    X(swscale, sws_scale)                                                                                              \
    X(swscale, sws_freeContext)

#define QV_VIDEO_POINTER(library, name) decltype(&::name) name = nullptr;
QV_VIDEO_FUNCTIONS(QV_VIDEO_POINTER)
#undef QV_VIDEO_POINTER

#define QV_VIDEO_STRING(x) #x
#define QV_VIDEO_SONAME(library, major) "lib" #library ".so." QV_VIDEO_STRING(major)

// Loads the libraries and their functions, once; false (every time after)
// when one is missing. The libraries stay loaded to the end.
bool loadLibraries() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        // The versions the headers describe; each library loads the ones it
        // needs itself.
        void* avutil = dlopen(QV_VIDEO_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        void* avcodec = dlopen(QV_VIDEO_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        void* avformat = dlopen(QV_VIDEO_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        void* swscale = dlopen(QV_VIDEO_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        if (!avutil || !avcodec || !avformat || !swscale) return;
        bool all = true;
#define QV_VIDEO_LOAD(library, symbol)                                  \
    symbol = reinterpret_cast<decltype(symbol)>(dlsym(library, #symbol)); \
    all = all && symbol != nullptr;
        QV_VIDEO_FUNCTIONS(QV_VIDEO_LOAD)
#undef QV_VIDEO_LOAD
        loaded = all;
    });
    return loaded;
}

// The probe size and the size of the input buffer the library reads through.
constexpr int kBufferSize = 0x20000;

// The converted picture's rows start 64-byte aligned, and its buffer has
// room to spare after the last row: the scaler's vector code writes whole
// blocks of pixels and may run past the end of a row.
constexpr int kRowAlign = 64;
constexpr std::size_t kConvertSlack = 256;

struct sAvFree {
    void operator()(std::uint8_t* p) const { av_free(p); }
};

// Used when a stream gives no usable frame rate.
constexpr AVRational kDefaultRate{25, 1};

void report(const char* format) {
    std::fputs(format, stdout);
    std::fflush(stdout);
}

int readSource(void* opaque, std::uint8_t* buffer, int size) {
    const int n = static_cast<iVideoSource*>(opaque)->read(buffer, size);
    if (n < 0) return AVERROR(EIO);
    if (n == 0) return AVERROR_EOF;
    return n;
}

std::int64_t seekSource(void* opaque, std::int64_t offset, int whence) {
    auto* source = static_cast<iVideoSource*>(opaque);
    if (whence & AVSEEK_SIZE) {
        const std::int64_t size = source->size();
        return size < 0 ? AVERROR(ENOSYS) : size;
    }
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
    const std::int64_t position = source->seek(offset, whence);
    return position < 0 ? AVERROR(EIO) : position;
}

bool usableRate(AVRational rate) { return rate.num > 0 && rate.den > 0; }

class cFFmpegClip : public iVideoClip {
public:
    ~cFFmpegClip() override {
        avcodec_free_context(&m_decoder);
        av_frame_free(&m_frame);
        av_frame_free(&m_pending);
        av_frame_free(&m_scratch);
        av_packet_free(&m_packet);
        // With our own input the library leaves the input context to us.
        avformat_close_input(&m_format);
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
    }

    // The open steps in order; each failure prints its message and leaves
    // the partly made clip to its destructor.
    bool open(iVideoSource& source, const std::string& name);

    [[nodiscard]] const sVideoInfo& info() const override { return m_info; }
    bool decodeNextFrame() override;
    bool seek(std::uint32_t frame, std::uint32_t early) override;
    bool copyFrame(std::uint8_t* dst, std::size_t pitch, std::uint32_t width, std::uint32_t rows) override;

private:
    // The next picture of the decoder into `out`; false at the end.
    bool decodeInto(AVFrame* out);
    // The frame number of a decoded picture from its timestamp, or -1.
    std::int64_t frameNumber(const AVFrame* frame) const;

    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    AVCodecContext* m_decoder = nullptr;
    AVFrame* m_frame = nullptr;    // the current picture
    AVFrame* m_pending = nullptr;  // the picture a seek decoded ahead
    AVFrame* m_scratch = nullptr;
    AVPacket* m_packet = nullptr;
    std::unique_ptr<std::uint8_t, sAvFree> m_converted;
    int m_stream = -1;
    AVRational m_timeBase{1, 1};
    AVRational m_rate = kDefaultRate;
    std::int64_t m_start = 0;
    bool m_hasPicture = false;
    bool m_hasPending = false;
    bool m_inputEnded = false;
    sVideoInfo m_info;
};

bool cFFmpegClip::open(iVideoSource& source, const std::string& name) {
    // Format detection from the first bytes, without a file name.
    std::vector<std::uint8_t> probe(static_cast<std::size_t>(kBufferSize) + AVPROBE_PADDING_SIZE, 0);
    int probed = 0;
    while (probed < kBufferSize) {
        const int n = source.read(probe.data() + probed, kBufferSize - probed);
        if (n <= 0) break;
        probed += n;
    }
    AVProbeData probeData{};
    probeData.filename = "";
    probeData.buf = probe.data();
    probeData.buf_size = probed;
    const AVInputFormat* format = probed > 0 ? av_probe_input_format(&probeData, 1) : nullptr;
    if (!format || source.seek(0, SEEK_SET) != 0) {
        report(kVideoUnknownFormat);
        return false;
    }

    // The library reads the clip through the source, kBufferSize at a time.
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
    if (buffer) m_io = avio_alloc_context(buffer, kBufferSize, 0, &source, &readSource, nullptr, &seekSource);
    if (!m_io) av_free(buffer);
    m_format = m_io ? avformat_alloc_context() : nullptr;
    int result = AVERROR(ENOMEM);
    if (m_format) {
        m_format->pb = m_io;
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // On failure the library frees the context and nulls the pointer.
        result = avformat_open_input(&m_format, name.c_str(), format, nullptr);
    }
    if (result < 0) {
        std::printf(kVideoCantOpen, result);
        std::fflush(stdout);
        return false;
    }

    if (avformat_find_stream_info(m_format, nullptr) < 0) {
        report(kVideoNoStreamInfo);
        return false;
    }
    av_dump_format(m_format, 0, name.c_str(), 0);

    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (m_format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            m_stream = static_cast<int>(i);
            break;
        }
    }
    if (m_stream < 0) {
        std::printf(kVideoNoVideoStream, name.c_str());
        std::fflush(stdout);
        return false;
    }
    AVStream* stream = m_format->streams[m_stream];
    m_timeBase = stream->time_base;
    m_start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    m_rate = usableRate(stream->avg_frame_rate) ? stream->avg_frame_rate
             : usableRate(stream->r_frame_rate) ? stream->r_frame_rate
                                                : kDefaultRate;
    m_info.secondsPerFrame = static_cast<double>(m_rate.den) / static_cast<double>(m_rate.num);

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        report(kVideoNoCodec);
        return false;
    }
    m_decoder = avcodec_alloc_context3(codec);
    if (!m_decoder || avcodec_parameters_to_context(m_decoder, stream->codecpar) < 0 ||
        avcodec_open2(m_decoder, codec, nullptr) < 0) {
        report(kVideoCantOpenCodec);
        return false;
    }
    // Closed groups of pictures and the loop filter, as the player always
    // asked for; the library's truncated-packet mode no longer exists (its
    // parsers deliver whole pictures).
    m_decoder->flags |= AV_CODEC_FLAG_CLOSED_GOP | AV_CODEC_FLAG_LOOP_FILTER;

    m_info.width = m_decoder->width > 0 ? m_decoder->width : stream->codecpar->width;
    m_info.height = m_decoder->height > 0 ? m_decoder->height : stream->codecpar->height;
    // The size decides the allocations below: the library's own limits.
    if (m_info.width < 1 || m_info.height < 1 ||
        av_image_check_size(static_cast<unsigned>(m_info.width), static_cast<unsigned>(m_info.height), 0, nullptr) <
            0) {
        report(kVideoCantOpenCodec);
        return false;
    }
    m_info.keyFrameInterval = m_decoder->gop_size > 0 ? static_cast<std::uint32_t>(m_decoder->gop_size) : 0;

    m_frame = av_frame_alloc();
    m_pending = av_frame_alloc();
    m_scratch = av_frame_alloc();
    m_packet = av_packet_alloc();
    const int converted = av_image_get_buffer_size(AV_PIX_FMT_BGRA, m_info.width, m_info.height, kRowAlign);
    if (converted > 0) {
        auto* bytes = static_cast<std::uint8_t*>(av_mallocz(static_cast<std::size_t>(converted) + kConvertSlack));
        m_converted.reset(bytes);
    }
    if (!m_frame || !m_pending || !m_scratch || !m_packet || !m_converted) {
        report(kVideoCantOpenCodec);
        return false;
    }

    // Frame count: the container's, else the stream's duration times its
    // rate (some containers, Matroska among them, never count frames).
    std::int64_t frames = stream->nb_frames;
    if (frames <= 0) {
        double seconds = -1;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            seconds = static_cast<double>(stream->duration) * av_q2d(m_timeBase);
        else if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
            seconds = static_cast<double>(m_format->duration) / AV_TIME_BASE;
        frames = seconds > 0 ? std::llround(seconds / m_info.secondsPerFrame) : 0;
    }
    m_info.frameCount = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(frames, 0, std::numeric_limits<std::uint32_t>::max()));
    return true;
}

bool cFFmpegClip::decodeInto(AVFrame* out) {
    for (;;) {
        int result = avcodec_receive_frame(m_decoder, out);
        if (result == 0) return true;
        // AVERROR_EOF once drained; anything but "needs input" ends the clip.
        if (result != AVERROR(EAGAIN) || m_inputEnded) return false;
        result = av_read_frame(m_format, m_packet);
        if (result < 0) {
            // The end of the input: an empty packet makes the decoder give
            // the pictures it still holds back.
            m_inputEnded = true;
            if (avcodec_send_packet(m_decoder, nullptr) < 0) return false;
            continue;
        }
        // A packet the decoder refuses (damaged data) is skipped.
        if (m_packet->stream_index == m_stream) avcodec_send_packet(m_decoder, m_packet);
        av_packet_unref(m_packet);
    }
}

bool cFFmpegClip::decodeNextFrame() {
    if (m_hasPending) {
        av_frame_unref(m_frame);
        av_frame_move_ref(m_frame, m_pending);
        m_hasPending = false;
        m_hasPicture = true;
        return true;
    }
    if (!decodeInto(m_scratch)) return false;
    av_frame_unref(m_frame);
    av_frame_move_ref(m_frame, m_scratch);
    m_hasPicture = true;
    return true;
}

std::int64_t cFFmpegClip::frameNumber(const AVFrame* frame) const {
    const std::int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return -1;
    return av_rescale_q_rnd(pts - m_start, m_timeBase, av_inv_q(m_rate),
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

bool cFFmpegClip::seek(std::uint32_t frame, std::uint32_t early) {
    // Frame numbers become timestamps of the stream's own time base.
    const std::uint32_t land = frame - std::min(early, frame);
    const std::int64_t timestamp = m_start + av_rescale_q(land, av_inv_q(m_rate), m_timeBase);
    if (av_seek_frame(m_format, m_stream, timestamp, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(m_decoder);
    m_inputEnded = false;
    m_hasPending = false;
    av_frame_unref(m_pending);

    // Decode forward until the wanted picture; without timestamps the
    // pictures are counted from the landing point.
    std::int64_t counted = land;
    while (decodeInto(m_scratch)) {
        av_frame_unref(m_pending);
        av_frame_move_ref(m_pending, m_scratch);
        m_hasPending = true;
        std::int64_t number = frameNumber(m_pending);
        if (number < 0) number = counted;
        ++counted;
        if (number >= static_cast<std::int64_t>(frame)) break;
    }
    return true;
}

bool cFFmpegClip::copyFrame(std::uint8_t* dst, std::size_t pitch, std::uint32_t width, std::uint32_t rows) {
    if (!m_hasPicture || !m_frame->data[0] || m_frame->width < 1 || m_frame->height < 1) return false;
    // One conversion context per picture: the pictures may change their size
    // or format, the texture keeps the clip's.
    SwsContext* convert = sws_getContext(m_frame->width, m_frame->height, static_cast<AVPixelFormat>(m_frame->format),
                                         m_info.width, m_info.height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr,
                                         nullptr);
    if (!convert) return false;
    std::uint8_t* planes[4] = {};
    int strides[4] = {};
    av_image_fill_arrays(planes, strides, m_converted.get(), AV_PIX_FMT_BGRA, m_info.width, m_info.height, kRowAlign);
    sws_scale(convert, m_frame->data, m_frame->linesize, 0, m_frame->height, planes, strides);
    sws_freeContext(convert);

    width = std::min(width, static_cast<std::uint32_t>(m_info.width));
    rows = std::min(rows, static_cast<std::uint32_t>(m_info.height));
    for (std::uint32_t y = 0; y < rows; ++y)
        std::memcpy(dst + y * pitch, planes[0] + static_cast<std::size_t>(y) * static_cast<std::size_t>(strides[0]),
                    static_cast<std::size_t>(width) * 4);
    return true;
}

class cFFmpegVideoLibrary : public iVideoLibrary {
public:
    std::unique_ptr<iVideoClip> open(iVideoSource& source, const std::string& name) override {
        if (!loadLibraries()) {
            report(kVideoNoLibrary);
            return nullptr;
        }
        auto clip = std::make_unique<cFFmpegClip>();
        if (!clip->open(source, name)) return nullptr;
        return clip;
    }
};

}  // namespace

std::unique_ptr<iVideoLibrary> createFFmpegVideoLibrary() { return std::make_unique<cFFmpegVideoLibrary>(); }

}  // namespace platform
