#pragma once
// A test file system that passes every call on to the real disk; a test's
// fake derives from it and overrides only the calls it changes, reaching the
// disk through disk().
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/filesystem/FileSystem.h"

namespace qvtest {

class cOverDisk : public platform::iFileSystem {
public:
    cOverDisk() : m_disk(platform::makeRealFileSystem()) {}

    int open(const std::string& path, unsigned flags) override { return m_disk->open(path, flags); }
    int close(int fd) override { return m_disk->close(fd); }
    std::int64_t read(int fd, void* buffer, std::size_t length) override { return m_disk->read(fd, buffer, length); }
    std::int64_t write(int fd, const void* data, std::size_t length) override {
        return m_disk->write(fd, data, length);
    }
    std::int64_t seek(int fd, std::int64_t offset, int whence) override { return m_disk->seek(fd, offset, whence); }
    int sync(int fd) override { return m_disk->sync(fd); }
    int makeDirectory(const std::string& path) override { return m_disk->makeDirectory(path); }
    int rename(const std::string& from, const std::string& to) override { return m_disk->rename(from, to); }
    int syncFolder(const std::string& folder) override { return m_disk->syncFolder(folder); }
    int unlink(const std::string& path) override { return m_disk->unlink(path); }
    platform::eFileKind kind(const std::string& path) override { return m_disk->kind(path); }
    bool list(const std::string& folder, std::vector<platform::sDirEntry>& entries) override {
        return m_disk->list(folder, entries);
    }

protected:
    platform::iFileSystem& disk() { return *m_disk; }

private:
    std::unique_ptr<platform::iFileSystem> m_disk;
};

}  // namespace qvtest
