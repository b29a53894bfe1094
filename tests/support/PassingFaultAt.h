#pragma once
// A test file system on the real disk whose troubles pass, for chosen files
// only: every open of such a file fails with too many open files, or every
// read of it with an I/O error or no memory (std::bad_alloc thrown inside
// the read, as a failed allocation would).
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <utility>

#include "support/OverDisk.h"

namespace qvtest {

enum class ePassing { TooManyFiles, IOError, NoMemory };

// Each trouble, with the system's error the game names for it.
struct sPassingAtFile {
    const char* what;
    ePassing how;
    int error;
};
inline constexpr sPassingAtFile kPassingAtFile[] = {
    {"too many open files", ePassing::TooManyFiles, EMFILE},
    {"an I/O error", ePassing::IOError, EIO},
    {"no memory", ePassing::NoMemory, ENOMEM},
};

// The files are named by their names alone ("00000003.xml"), in any folder.
class cPassingFaultAt : public cOverDisk {
public:
    cPassingFaultAt(ePassing _how, std::set<std::string> _names) : m_how(_how), m_names(std::move(_names)) {}
    int open(const std::string& path, unsigned flags) override {
        const bool struck = m_names.count(std::filesystem::path(path).filename().string()) != 0;
        if (struck && m_how == ePassing::TooManyFiles) {
            errno = EMFILE;
            return -1;
        }
        const int fd = disk().open(path, flags);
        if (fd >= 0 && struck) m_failing.insert(fd);
        return fd;
    }
    int close(int fd) override {
        m_failing.erase(fd);
        return disk().close(fd);
    }
    std::int64_t read(int fd, void* buffer, std::size_t length) override {
        if (m_failing.count(fd) == 0) return disk().read(fd, buffer, length);
        if (m_how == ePassing::NoMemory) throw std::bad_alloc();
        errno = EIO;
        return -1;
    }

private:
    ePassing m_how;
    std::set<std::string> m_names;
    std::set<int> m_failing;
};

}  // namespace qvtest
