#pragma once
// Short video clips from pictures: MPEG-4 part 2 video (the encoder built
// into libavcodec) in an AVI or a Matroska container.
#include "Bytes.h"
#include "Image.h"

#include <string>
#include <vector>

namespace assets {

struct VideoOptions {
    int fps = 15;
    // "avi" (counts its frames in the header) or "matroska" (gives only a
    // duration).
    std::string container = "avi";
    // A key frame every this many pictures.
    int keyInterval = 12;
    // The encoder's quantiser, 2 (best) to 31.
    int quality = 4;
};

// Encodes the pictures in order, one per frame. All pictures have the same
// size, with even sides. The output repeats byte for byte for the same input.
// Throws std::invalid_argument for unusable input and std::runtime_error
// when the libraries refuse.
Bytes encodeVideo(const std::vector<Image>& frames, const VideoOptions& options = {});

}  // namespace assets
