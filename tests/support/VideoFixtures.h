#pragma once
// Video clips made by tests. Picture i shows the bits of i as eight vertical
// stripes (bit 0 leftmost, white for 1, black for 0), which survive lossy
// compression, so a decoded picture tells its own frame number.
#include <cstdint>
#include <string>

namespace qvtest {

struct ClipShape {
    int frames = 30;
    int fps = 15;
    int width = 64;   // at least 64 (eight stripes of 8 pixels), even
    int height = 48;  // even
    // "avi" counts its frames; "matroska" gives only a duration.
    std::string container = "avi";
    int keyInterval = 12;
};

// The clip's file bytes.
std::string makeClip(const ClipShape& shape);

// The frame number shown by a decoded picture of BGRA rows `pitch` bytes
// apart, or -1 when the stripes are unreadable.
int stripeNumber(const std::uint8_t* bgra, std::size_t pitch, int width, int height);

}  // namespace qvtest
