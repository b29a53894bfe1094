/*
 * Reads and writes whole files for the asset tools and checks relative path names. Writing goes to
 * a temporary sibling that replaces the target only once it is complete, while reading collects
 * blocks until a short one arrives. Failures surface as exceptions that carry the path and the
 * system's error text.
 */
#include "Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace assets {

namespace {

std::runtime_error fileError(const char* what, const std::filesystem::path& path) {
    return std::runtime_error(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::filesystem::path temp = path;
    temp += ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw fileError("cannot create", temp);
    std::size_t done = 0;
    // write may take fewer bytes than offered, so the loop goes on from the first unwritten byte.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The error is built before close and unlink, since either may overwrite the errno it
            // reads.
            auto error = fileError("cannot write", temp);
            ::close(fd);
            ::unlink(temp.c_str());
            throw error;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        auto error = fileError("cannot close", temp);
        ::unlink(temp.c_str());
        throw error;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        auto error = fileError("cannot rename onto", path);
        ::unlink(temp.c_str());
        throw error;
    }
}

Bytes readFile(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw fileError("cannot open", path);
    Bytes out;
    std::uint8_t buffer[65536];
    for (;;) {
        std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        out.insert(out.end(), buffer, buffer + n);
        if (n < sizeof buffer) break;
    }
    // A short read means end of file or an error; ferror tells them apart and must be asked before
    // fclose.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) throw fileError("cannot read", path);
    return out;
}

bool isSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find('/', start);
        std::string_view segment = path.substr(start,
                                               end == std::string_view::npos ? std::string_view::npos : end - start);
        // Whole segments are compared, so "a..b" passes, while "a//b" and "a/" fail on an empty
        // segment.
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

}  // namespace assets
