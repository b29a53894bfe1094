/*
 * Turns an uncompressed bitmap in memory into JPEG bytes and, if asked, into a file. writeJpeg
 * calls encodeJpeg first and touches the disk only once the whole image is compressed. Both report
 * failure by returning false and filling the optional error text through fail.
 */
#include "graphics/JpegFile.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/filesystem/FileSystem.h"
#include "platform/jpeg/JpegWriter.h"

namespace Engine {

namespace {

void fail(WString* _error, const String& _text) {
    if (_error) *_error = _text.widen();
}

// Only these three fields reach the encoder; the rest of the header, m_compression included, is
// not looked at.
platform::sBitmapHeader toPlatform(const sBitmapInfoHeader& _header) {
    platform::sBitmapHeader h;
    h.width = _header.m_width;
    h.height = _header.m_height;
    h.bitCount = _header.m_bitCount;
    return h;
}

// Writes all of _data to fd, retrying short writes and interruptions.
Bool writeAll(platform::iFileSystem& _fs, int _fd, const std::vector<Byte>& _data) {
    std::size_t done = 0;
    while (done < _data.size()) {
        const std::int64_t n = _fs.write(_fd, _data.data() + done, _data.size() - done);
        // An interrupted write moved nothing, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, otherwise the loop could spin without progress.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ULong bitmapStride(const sBitmapInfoHeader& _header) {
    return static_cast<ULong>(platform::jpegSourceStride(toPlatform(_header)));
}

Bool encodeJpeg(const sBitmapInfoHeader* _header, const void* _bits, UInt _quality, std::vector<Byte>& _out,
                WString* _error) {
    _out.clear();
    if (!_header || _quality > 100 || !_bits) {
        fail(_error, platform::kJpegInvalidInput);
        return false;
    }
    const UInt16 bits = _header->m_bitCount;
    // Tested before the stride, which is also 0 for these bit counts and would give the less exact
    // error.
    if (bits != 16 && bits != 24 && bits != 32) {
        fail(_error, platform::kJpegInvalidBitCount);
        return false;
    }
    const ULong stride = bitmapStride(*_header);
    if (stride == 0 || _header->m_height <= 0) {
        fail(_error, platform::kJpegInvalidInput);
        return false;
    }
    const platform::sBitmapHeader header = toPlatform(*_header);
    // Height is known to be positive here, so the cast cannot wrap. A 24-bit bitmap of 5 x 3 has
    // 15-byte rows padded to 16, giving 48 bytes.
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(_header->m_height);
    std::vector<std::uint8_t> out;
    std::string error;
    if (!platform::encodeJpeg(&header, _bits, size, _quality, out, error)) {
        fail(_error, String(error));
        return false;
    }
    _out.assign(out.begin(), out.end());
    if (_error) _error->clear();
    return true;
}

Bool writeJpeg(const sBitmapInfoHeader* _header, const void* _bits, UInt _quality, const WString& _path,
               WString* _error) {
    if (!_header || _quality > 100 || _path.empty()) {
        fail(_error, platform::kJpegInvalidInput);
        return false;
    }
    std::vector<Byte> data;
    if (!encodeJpeg(_header, _bits, _quality, data, _error)) return false;

    platform::iFileSystem& fs = platform::fileSystem();
    const String path = toUTF8(_path);
    // Sits beside the target, so the rename stays within one directory.
    const String temp = path + ".tmp";
    const int fd = fs.open(temp, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenTruncate);
    if (fd < 0) {
        fail(_error, "Cannot open " + _path.narrow());
        return false;
    }
    // Sync runs only after a complete write.
    const Bool written = writeAll(fs, fd, data) && fs.sync(fd) == 0;
    const int errorCode = errno;
    // Closed even after a failed write, so the descriptor is not leaked.
    const Bool closed = fs.close(fd) == 0;
    if (!written || !closed) {
        fs.unlink(temp);
        fail(_error, "Cannot write " + _path.narrow() + ": " + std::strerror(written ? errno : errorCode));
        return false;
    }
    if (fs.rename(temp, path) != 0) {
        // Saved first because unlink may overwrite errno.
        const int renameError = errno;
        fs.unlink(temp);
        fail(_error, "Cannot write " + _path.narrow() + ": " + std::strerror(renameError));
        return false;
    }
    if (_error) _error->clear();
    return true;
}

}  // namespace Engine
