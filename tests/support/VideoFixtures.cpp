#include "support/VideoFixtures.h"

#include <vector>

#include "assetlib/Video.h"

namespace qvtest {

std::string makeClip(const ClipShape& shape) {
    std::vector<assets::Image> pictures;
    for (int i = 0; i < shape.frames; ++i) {
        assets::Image picture(shape.width, shape.height, assets::Color::rgb(0x000000));
        for (int bit = 0; bit < 8; ++bit)
            if (i >> bit & 1)
                picture.fillRect({static_cast<float>(bit * 8), 0, 8, static_cast<float>(shape.height)},
                                 assets::Color::rgb(0xFFFFFF));
        pictures.push_back(std::move(picture));
    }
    assets::VideoOptions options;
    options.fps = shape.fps;
    options.container = shape.container;
    options.keyInterval = shape.keyInterval;
    options.quality = 2;
    const assets::Bytes bytes = assets::encodeVideo(pictures, options);
    return std::string(bytes.begin(), bytes.end());
}

int stripeNumber(const std::uint8_t* bgra, std::size_t pitch, int width, int height) {
    if (width < 64 || height < 1) return -1;
    const std::uint8_t* row = bgra + static_cast<std::size_t>(height / 2) * pitch;
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const std::uint8_t* pixel = row + static_cast<std::size_t>(bit * 8 + 4) * 4;
        const int level = (pixel[0] + pixel[1] + pixel[2]) / 3;
        if (level > 170) {
            number |= 1 << bit;
        } else if (level > 85) {
            return -1;
        }
    }
    return number;
}

}  // namespace qvtest
