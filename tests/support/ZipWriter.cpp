#include "support/ZipWriter.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qvtest {

std::string writeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
    std::filesystem::create_directories(file.parent_path());
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    if (!zip) throw std::runtime_error("cannot create " + file.string());
    for (const auto& e : entries) {
        zip_fileinfo info{};
        const int method = e.deflate || e.raw ? Z_DEFLATED : 0;
        if (zipOpenNewFileInZip2_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                    e.deflate ? Z_DEFAULT_COMPRESSION : 0, e.raw ? 1 : 0, 0) != ZIP_OK)
            throw std::runtime_error("cannot add " + e.name);
        if (!e.data.empty() && zipWriteInFileInZip(zip, e.data.data(), unsigned(e.data.size())) != ZIP_OK)
            throw std::runtime_error("cannot write " + e.name);
        if (e.raw)
            zipCloseFileInZipRaw64(zip, e.rawSize, e.rawCrc);
        else
            zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ZeroStream deflatedZeros(std::uint64_t bytes) {
    // Each piece is flushed in full: it starts with no history, so every
    // piece of zeros compresses to the same bytes, and the pieces follow one
    // another as one stream.
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    const std::string zeros(kPiece, '\0');
    const auto compress = [](const std::string& in, int flush) {
        z_stream z{};
        if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("no deflate");
        std::string out(deflateBound(&z, uLong(in.size())) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = uInt(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        deflateEnd(&z);
        return out;
    };
    const std::string piece = compress(zeros, Z_FULL_FLUSH);
    ZeroStream stream;
    const unsigned long pieceCrc = crc32(0L, reinterpret_cast<const Bytef*>(zeros.data()), uInt(kPiece));
    stream.crc = crc32(0L, Z_NULL, 0);
    std::uint64_t left = bytes;
    for (; left >= kPiece; left -= kPiece) {
        stream.deflated += piece;
        stream.crc = crc32_combine(stream.crc, pieceCrc, z_off_t(kPiece));
    }
    const std::string tail(std::size_t(left), '\0');
    stream.deflated += compress(tail, Z_FINISH);
    stream.crc = crc32(stream.crc, reinterpret_cast<const Bytef*>(tail.data()), uInt(tail.size()));
    return stream;
}

ZipLayout zipLayout(const std::string& bytes) {
    ZipLayout layout;
    const size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) throw std::runtime_error("no end record");
    layout.endRecord = end;
    const auto u32 = [&](size_t at) {
        return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8 | size_t(uint8_t(bytes[at + 2])) << 16 |
               size_t(uint8_t(bytes[at + 3])) << 24;
    };
    layout.centralDirectory = u32(end + 16);
    return layout;
}

}  // namespace qvtest
