// Feeds arbitrary bytes to the sample decoders. Built twice: QV_FUZZ_WAV
// feeds the WAV reader, QV_FUZZ_OGG the Ogg Vorbis reader; both also go
// through the detection by leading bytes. A decoded sample holds whole frames
// of one or two channels at a positive rate, within the size limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/sound/SampleDecoder.h"

namespace {

void check(std::int32_t result, const platform::sDecodedSample& sample) {
    if (result != 0) return;
    if (sample.channels != 1 && sample.channels != 2) std::abort();
    if (sample.rate <= 0 || sample.pcm.empty()) std::abort();
    if (sample.pcm.size() % std::size_t(sample.channels) != 0) std::abort();
    if (sample.pcm.size() * 2 > platform::kMaxDecodedSampleBytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    {
        platform::sDecodedSample sample;
#if defined(QV_FUZZ_WAV)
        check(platform::decodeWav(data, size, sample), sample);
#else
        check(platform::decodeOgg(data, size, sample), sample);
#endif
    }
    platform::sDecodedSample detected;
    check(platform::decodeSample(data, size, detected), detected);
    return 0;
}
