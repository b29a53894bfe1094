// Feeds arbitrary bytes to the image decoders: by content, then to each
// decoder directly so every one sees every input. A decoded image must hold
// exactly width × height pixels.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/image/Image.h"

using namespace platform::image;

namespace {

void check(bool ok, const sImage& img, const std::string& error) {
    if (ok && img.pixels.size() != std::size_t(img.width) * img.height) std::abort();
    if (!ok && (error.empty() || !img.pixels.empty())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tDecoder = bool (*)(const void*, std::size_t, sImage&, std::string&);
    static const tDecoder decoders[] = {decodeImage, decodePng, decodeJng, decodeJpeg, decodeTga, decodeBmp, decodeDds};
    for (tDecoder decode : decoders) {
        sImage img;
        std::string error;
        check(decode(data, size, img, error), img, error);
    }
    return 0;
}
