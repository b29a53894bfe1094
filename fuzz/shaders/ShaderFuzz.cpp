// Feeds arbitrary bytes to the vertex-shader reader and translator, once with
// each set of options. A translation that succeeds gives GLSL and no error, a
// failing one an error that names the shader and no GLSL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/graphics/vs11/Vs11.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    for (int variant = 0; variant < 2; ++variant) {
        platform::sVs11Options options;
        options.name = "fuzz.vsh";
        options.remapDepth = variant == 0;
        options.flipY = variant == 1;
        std::string glsl, error;
        platform::sVs11Info info;
        const bool ok = platform::translateVs11Bytes(data, size, options, glsl, error, &info);
        if (ok && (glsl.empty() || !error.empty())) std::abort();
        if (!ok && (!glsl.empty() || error.find("fuzz.vsh") == std::string::npos)) std::abort();
    }
    return 0;
}
