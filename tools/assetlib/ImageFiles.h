#pragma once
// Picture files: PNG (8-bit RGBA, no time stamp, so a build repeats byte for
// byte) and baseline JPEG.
#include "Bytes.h"
#include "Image.h"

namespace assets {

Bytes encodePng(const Image& image);

// JPEG has no alpha: the picture is laid over an opaque background first.
Bytes encodeJpeg(const Image& image, int quality = 90, Color background = Color::rgb(0x000000));

}  // namespace assets
