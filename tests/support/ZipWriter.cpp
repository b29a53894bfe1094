#include "support/ZipWriter.h"

#include <minizip/zip.h>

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
        const int method = e.deflate ? Z_DEFLATED : 0;
        if (zipOpenNewFileInZip64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                  e.deflate ? Z_DEFAULT_COMPRESSION : 0, 0) != ZIP_OK)
            throw std::runtime_error("cannot add " + e.name);
        if (!e.data.empty() && zipWriteInFileInZip(zip, e.data.data(), unsigned(e.data.size())) != ZIP_OK)
            throw std::runtime_error("cannot write " + e.name);
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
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
