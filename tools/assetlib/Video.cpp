/*
 * Encodes equally sized pictures as an MPEG-4 clip held wholly in memory. Each picture is
 * flattened, converted from RGBA to YUV 4:2:0 and sent to the encoder; drain then passes finished
 * packets to the muxer, whose writes and seeks reach a growable buffer through two callbacks. The
 * order is fixed: header before packets, a null frame to flush the encoder before the trailer, and
 * an I/O flush before the bytes are taken. One Encoding object owns the library handles, so a
 * throw at any step releases them.
 */
#include "Video.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace assets {

namespace {

// The muxer writes into memory; AVI and Matroska go back to fill in sizes
// and indexes, so the output is seekable.
struct MemoryOutput {
    Bytes data;
    // Where the next write lands. It can be short of the end after the muxer has seeked back.
    std::size_t pos = 0;
};

int writeMemory(void* opaque, std::uint8_t* buffer, int size) {
    auto* out = static_cast<MemoryOutput*>(opaque);
    const std::size_t n = static_cast<std::size_t>(size);
    // Grows only for the part past the end and overwrites the rest: 20 bytes at position 90 of 100
    // extend the data to 110.
    if (out->pos + n > out->data.size()) out->data.resize(out->pos + n);
    std::memcpy(out->data.data() + out->pos, buffer, n);
    out->pos += n;
    return size;
}

std::int64_t seekMemory(void* opaque, std::int64_t offset, int whence) {
    auto* out = static_cast<MemoryOutput*>(opaque);
    // This is a query for the total size, and must not move the position.
    if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(out->data.size());
    // The force flag is only a hint; left in, it would make the comparisons below fail.
    whence &= ~AVSEEK_FORCE;
    std::int64_t base = whence == SEEK_CUR   ? static_cast<std::int64_t>(out->pos)
                        : whence == SEEK_END ? static_cast<std::int64_t>(out->data.size())
                                             : 0;
    // Positions before the start are refused. One past the end is accepted, and the next write
    // grows the data to reach it.
    if (base + offset < 0) return AVERROR(EINVAL);
    out->pos = static_cast<std::size_t>(base + offset);
    return static_cast<std::int64_t>(out->pos);
}

std::runtime_error failure(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::runtime_error(std::string("video encoder: ") + what + ": " + text);
}

// Everything the encoding holds, freed in one place whatever happens.
struct Encoding {
    // The I/O context keeps a pointer to this member, so an Encoding must stay where it was built.
    // Members are destroyed after the destructor's body, so the output outlives that context.
    MemoryOutput output;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* convert = nullptr;

    // The library's free functions accept null, so this also works when set-up stopped halfway.
    // The I/O context is custom, so freeing the format context leaves it to be released here.
    ~Encoding() {
        sws_freeContext(convert);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        avformat_free_context(format);
        if (io) {
            // libavformat may have replaced the buffer it was given, so the current pointer is
            // freed, and separately, because avio_context_free does not release it.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Hands every packet the encoder has ready to the muxer.
    void drain(AVStream* stream) {
        for (;;) {
            int result = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants another picture first; EOF comes once a flush has
            // delivered everything.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
            if (result < 0) throw failure("encoding", result);
            // The muxer may choose its own time base when the header is written. Picture 3 at 15
            // fps becomes 200 if that base is milliseconds.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the same one
            // serves the next round.
            result = av_interleaved_write_frame(format, packet);
            if (result < 0) throw failure("writing a packet", result);
        }
    }
};

}  // namespace

Bytes encodeVideo(const std::vector<Image>& frames, const VideoOptions& options) {
    if (frames.empty()) throw std::invalid_argument("a video needs at least one picture");
    const int width = frames.front().width();
    const int height = frames.front().height();
    // 4:2:0 video stores one colour sample for each 2 by 2 block, hence the even sides.
    if (width < 2 || height < 2 || width % 2 || height % 2 || width > 4096 || height > 4096)
        throw std::invalid_argument("video pictures need even sides of 2 to 4096 pixels");
    for (const Image& picture : frames)
        if (picture.width() != width || picture.height() != height)
            throw std::invalid_argument("all pictures of a video have the same size");
    if (options.fps < 1 || options.fps > 120 || options.keyInterval < 1 || options.quality < 2 || options.quality > 31)
        throw std::invalid_argument("unusable video options");

    Encoding e;
    const AVOutputFormat* container = av_guess_format(options.container.c_str(), nullptr, nullptr);
    if (!container) throw std::invalid_argument("unknown video container '" + options.container + "'");
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder) throw std::runtime_error("video encoder: no MPEG-4 encoder in this libavcodec");

    constexpr int kBufferSize = 0x10000;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
    if (!buffer) throw std::runtime_error("video encoder: out of memory");
    // The 1 makes the context writable, and there is no read callback. Until this succeeds nothing
    // else owns the buffer, so the failure branch frees it by hand.
    e.io = avio_alloc_context(buffer, kBufferSize, 1, &e.output, nullptr, &writeMemory, &seekMemory);
    if (!e.io) {
        av_free(buffer);
        throw std::runtime_error("video encoder: out of memory");
    }
    int result = avformat_alloc_output_context2(&e.format, container, nullptr, nullptr);
    if (result < 0) throw failure("container", result);
    e.format->pb = e.io;
    // The bit-exact flags here and on the codec keep out details such as library version strings,
    // which would make equal input give different bytes.
    e.format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

    AVStream* stream = avformat_new_stream(e.format, nullptr);
    e.codec = avcodec_alloc_context3(encoder);
    if (!stream || !e.codec) throw std::runtime_error("video encoder: out of memory");
    e.codec->width = width;
    e.codec->height = height;
    e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick lasts one picture, so a picture's index can serve directly as its timestamp.
    e.codec->time_base = AVRational{1, options.fps};
    e.codec->framerate = AVRational{options.fps, 1};
    e.codec->gop_size = options.keyInterval;
    // Without B-frames, packets leave the encoder in display order.
    e.codec->max_b_frames = 0;
    e.codec->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
    // With the QSCALE flag the quantiser is fixed and given in lambda units, 118 per step: quality
    // 4 becomes 472.
    e.codec->global_quality = FF_QP2LAMBDA * options.quality;
    // Some containers keep the codec's set-up data in their own header. The encoder has to know
    // this before it is opened.
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(e.codec, encoder, nullptr);
    if (result < 0) throw failure("opening the encoder", result);
    // Copied after opening, because the encoder produces its set-up data only then.
    result = avcodec_parameters_from_context(stream->codecpar, e.codec);
    if (result < 0) throw failure("stream parameters", result);
    // This is a request that avformat_write_header may change, which is why drain rescales
    // timestamps.
    stream->time_base = e.codec->time_base;
    stream->avg_frame_rate = e.codec->framerate;
    stream->r_frame_rate = e.codec->framerate;
    result = avformat_write_header(e.format, nullptr);
    if (result < 0) throw failure("writing the header", result);

    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!e.frame || !e.packet) throw std::runtime_error("video encoder: out of memory");
    e.frame->format = AV_PIX_FMT_YUV420P;
    e.frame->width = width;
    e.frame->height = height;
    result = av_frame_get_buffer(e.frame, 0);
    if (result < 0) throw failure("picture buffer", result);
    // Both sizes are equal, so only the pixel format changes. Accurate rounding and bit-exact mode
    // keep the result repeatable.
    e.convert = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                               SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (!e.convert) throw std::runtime_error("video encoder: no colour conversion");

    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& pixels = frames[i].pixels();
        for (std::size_t p = 0; p < pixels.size(); ++p) {
            // Video has no transparency: pictures are flattened onto black.
            const Color c = pixels[p];
            // Scales each channel by its alpha, rounding down: 200 at alpha 128 gives 100.
            rgba[p * 4 + 0] = static_cast<std::uint8_t>(c.r * c.a / 255);
            rgba[p * 4 + 1] = static_cast<std::uint8_t>(c.g * c.a / 255);
            rgba[p * 4 + 2] = static_cast<std::uint8_t>(c.b * c.a / 255);
            rgba[p * 4 + 3] = 255;
        }
        // The encoder may still hold a reference to the previous picture's buffer. This call gives
        // the frame a fresh one in that case, so the conversion cannot overwrite it.
        result = av_frame_make_writable(e.frame);
        if (result < 0) throw failure("picture buffer", result);
        const std::uint8_t* source[1] = {rgba.data()};
        const int sourceStride[1] = {width * 4};
        sws_scale(e.convert, source, sourceStride, 0, height, e.frame->data, e.frame->linesize);
        e.frame->pts = static_cast<std::int64_t>(i);
        result = avcodec_send_frame(e.codec, e.frame);
        if (result < 0) throw failure("encoding", result);
        e.drain(stream);
    }
    // A null frame tells the encoder that no more pictures follow, so the next drain runs until
    // EOF.
    result = avcodec_send_frame(e.codec, nullptr);
    if (result < 0) throw failure("encoding", result);
    e.drain(stream);
    // May seek back to fill in sizes and indexes, so every packet must have been written by now.
    result = av_write_trailer(e.format);
    if (result < 0) throw failure("writing the trailer", result);
    // Pushes the bytes still waiting in the I/O buffer through writeMemory; without it the end of
    // the clip could be lacking.
    avio_flush(e.io);
    // The data is a member, not a local variable, so a plain return would copy it.
    return std::move(e.output.data);
}

}  // namespace assets
