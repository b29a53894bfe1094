#pragma once
// JPEG files of device-independent bitmaps (the screenshots). The bitmap is
// what a bitmap header describes: bottom-up rows padded to a multiple of 4
// bytes, of 16-bit (5-5-5), 24-bit (blue, green, red) or 32-bit pixels.
#include <vector>

#include "system/String.h"
#include "system/Types.h"

namespace Engine {

// The fields of a bitmap info header, in its order.
struct sBitmapInfoHeader {
    UInt m_size = 40;
    Int m_width = 0;
    Int m_height = 0;  // positive: bottom-up rows
    UInt16 m_planes = 1;
    UInt16 m_bitCount = 0;
    UInt m_compression = 0;  // uncompressed RGB
    UInt m_sizeImage = 0;
    Int m_xPelsPerMeter = 0;
    Int m_yPelsPerMeter = 0;
    UInt m_clrUsed = 0;
    UInt m_clrImportant = 0;
};

constexpr UInt kScreenshotQuality = 80;

// Bytes of one padded row of the bitmap; 0 for a bit count other than 16,
// 24 and 32 or a width that is not positive.
ULong bitmapStride(const sBitmapInfoHeader& _header);

// Compresses the bitmap (quality 0..100, baseline RGB, top row first) into
// _out. False with the reason in _error (when given) on failure:
// "Invalid input data" (no header or bits, quality above 100, a size that is
// not positive), "Invalid bitmap bit count" (anything but 16, 24 or 32 bits:
// palette bitmaps are not converted).
Bool encodeJpeg(const sBitmapInfoHeader* _header, const void* _bits, UInt _quality, std::vector<Byte>& _out,
                WString* _error);

// Writes the bitmap as a JPEG file at _path (a disk path) with the checks of
// encodeJpeg; an empty path is "Invalid input data", a file that cannot be
// made "Cannot open " followed by the path. The file is written under a
// temporary name, checked, synced and renamed into place, so a failed write
// leaves an earlier file as it was. True when the file was written; the
// error text is then empty.
[[nodiscard]] Bool writeJpeg(const sBitmapInfoHeader* _header, const void* _bits, UInt _quality, const WString& _path,
                             WString* _error);

}  // namespace Engine
