/*
 * Builds test audio entirely in memory: a generator fills an interleaved 16-bit sample vector, and
 * two encoders each turn such a vector into the bytes of a complete file. The wav path writes its
 * header fields by hand through two little-endian helpers. The Ogg path pushes float samples
 * through the Vorbis analysis state and collects finished pages in a string.
 */
#include "support/SoundFixtures.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qvtest {

namespace {

// Appends the low 16 bits of v, low byte first, as RIFF wants on any host; 0x1234 goes out as 34
// 12.
void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

}  // namespace

// Amplitude must stay within 32767 to fit the sample type. At rate 8000, 2000 Hz and amplitude
// 1000, the frames run 0, 1000, 0, -1000.
std::vector<std::int16_t> sineWave(std::size_t frames, int channels, int rate, double hz, int amplitude,
                                   int onlyChannel) {
    // The vector starts out zeroed, so channels skipped because of onlyChannel stay silent.
    std::vector<std::int16_t> out(frames * static_cast<std::size_t>(channels));
    const double pi = std::acos(-1.0);
    for (std::size_t f = 0; f < frames; ++f) {
        const double v = amplitude * std::sin(2.0 * pi * hz * static_cast<double>(f) / rate);
        for (int c = 0; c < channels; ++c)
            if (onlyChannel < 0 || onlyChannel == c)
                out[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = static_cast<std::int16_t>(
                    std::lround(v));
    }
    return out;
}

std::string makeWav(int channels, int bits, int rate, const std::vector<std::int16_t>& samples) {
    const std::uint32_t bytesPer = static_cast<std::uint32_t>(bits / 8);
    const std::uint32_t dataSize = static_cast<std::uint32_t>(samples.size()) * bytesPer;
    std::string s = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36. With 100 mono 16-bit samples, dataSize is 200 and this field 236.
    put32(s, 36 + dataSize);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, static_cast<unsigned>(channels));
    put32(s, static_cast<std::uint32_t>(rate));
    // Bytes per second, then bytes per frame: 16-bit stereo at 44100 gives 176400 and 4.
    put32(s, static_cast<std::uint32_t>(rate) * static_cast<std::uint32_t>(channels) * bytesPer);
    put16(s, static_cast<unsigned>(channels) * bytesPer);
    put16(s, static_cast<unsigned>(bits));
    s += "data";
    put32(s, dataSize);
    for (std::int16_t v : samples) {
        // 8-bit wav samples are unsigned around 128, so -32768 becomes 0, 0 becomes 128 and 32767
        // becomes 255.
        if (bits == 8)
            s += static_cast<char>((v >> 8) + 128);
        else
            put16(s, static_cast<std::uint16_t>(v));
    }
    return s;
}

std::string makeOgg(int channels, int rate, const std::vector<std::int16_t>& samples) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.6f) != 0) throw std::runtime_error("vorbis_encode_init_vbr");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // The fixed serial number keeps the stream's identity the same from run to run.
    ogg_stream_init(&os, 20240601);

    std::string out;
    ogg_page og;
    const auto appendPage = [&] {
        out.append(reinterpret_cast<const char*>(og.header), static_cast<std::size_t>(og.header_len));
        out.append(reinterpret_cast<const char*>(og.body), static_cast<std::size_t>(og.body_len));
    };
    ogg_packet header, comments, codebooks;
    // Vorbis needs its three header packets first and in this order. The flush after them closes
    // their page early, so that audio begins on a fresh one.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    while (ogg_stream_flush(&os, &og)) appendPage();

    // Samples left over after the last whole frame are dropped.
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    // Encodes each block that is ready. Pageout gives only pages the library considers full, so
    // the rest waits for the final flush.
    const auto drain = [&] {
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) appendPage();
            }
        }
    };
    constexpr std::size_t chunk = 4096;
    // 10000 frames go in as 4096, 4096 and 1808.
    for (std::size_t at = 0; at < frames; at += chunk) {
        const std::size_t n = std::min(chunk, frames - at);
        float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
        for (std::size_t f = 0; f < n; ++f)
            for (int c = 0; c < channels; ++c)
                buffer[c][f] = samples[(at + f) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] /
                               32768.0f;
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        drain();
    }
    // Zero frames tell the encoder that the input has ended; the drain after it gets the last
    // blocks, with the end-of-stream mark.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &og)) appendPage();

    // Cleared in reverse order of setup, because the block refers to the dsp state and that to vi.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace qvtest
