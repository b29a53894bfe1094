/*
 * Encodes short runs of small generated pictures and checks that equal input gives equal bytes and
 * that unusable input throws std::invalid_argument.
 */
#include "assetlib/Video.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace assets;

namespace {

std::vector<Image> pictures(int count, int w, int h) {
    std::vector<Image> out;
    for (int i = 0; i < count; ++i) {
        Image picture(w, h, Color::rgb(0x204060));
        // The dot moves one pixel to the right per picture, starting at x = 4, so the frames
        // differ from each other.
        picture.fillCircle(static_cast<float>(4 + i), static_cast<float>(h) / 2, 3, Color::rgb(0xFFEE00));
        out.push_back(std::move(picture));
    }
    return out;
}

TEST(VideoEncoder, RepeatsByteForByteInBothContainers) {
    for (const char* container : {"avi", "matroska"}) {
        SCOPED_TRACE(container);
        VideoOptions options;
        options.container = container;
        const Bytes first = encodeVideo(pictures(6, 32, 16), options);
        EXPECT_GT(first.size(), 100u);
        EXPECT_EQ(encodeVideo(pictures(6, 32, 16), options), first);
    }
}

TEST(VideoEncoder, RefusesUnusableInput) {
    struct Case {
        const char* what;
        std::vector<Image> frames;
        VideoOptions options;
    };
    VideoOptions mkv;
    mkv.container = "no such container";
    VideoOptions fast;
    fast.fps = 0;
    std::vector<Image> mixed = pictures(2, 32, 16);
    // Both sizes are even, so the mismatch with the 32 x 16 pictures is the only thing wrong with
    // this list.
    mixed.push_back(Image(16, 16));
    // Each case spoils one thing and keeps the other pictures and options usable, so the throw can
    // be traced to it.
    const Case cases[] = {
        {"no pictures", {}, {}},
        {"odd width", pictures(2, 31, 16), {}},
        {"sizes differ", mixed, {}},
        {"unknown container", pictures(2, 32, 16), mkv},
        {"no frame rate", pictures(2, 32, 16), fast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(encodeVideo(c.frames, c.options), std::invalid_argument);
    }
}

}  // namespace
