// Feeds arbitrary bytes to the saved-level reader. The first byte picks the
// game mode (its lowest bit: the story game); the rest is the file image.
// The reader may refuse an image with its text; whatever it accepts must be
// written back to an image that reads again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Game/level/SavedLevel.h"

using namespace Engine;

namespace {
// Catalogue size the level index is checked against.
constexpr UInt LEVELS = 100;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Bool story = (data[0] & 1) != 0;
    const Byte* image = data + 1;
    const std::size_t length = size - 1;
    UInt index = 0;
    const Bool head = readSavedLevelIndex(image, length, LEVELS, index);
    try {
        const sSavedLevel record = readSavedLevel(image, length, story, LEVELS);
        if (!head || index != static_cast<UInt>(record.levelIndex)) std::abort();
        const std::vector<Byte> written = writeSavedLevel(record);
        const sSavedLevel again = readSavedLevel(written.data(), written.size(), story, LEVELS);
        if (writeSavedLevel(again) != written) std::abort();
        // Only the plot padding may differ from the input (a file of the
        // older form is written back in its own form, without award facts).
        if (written.size() != length) std::abort();
    } catch (const String&) {
        // Refused with its reason.
    }
    return 0;
}
