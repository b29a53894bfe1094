#pragma once
// A test file system on the real disk that counts, and fails on demand, the
// calls the game makes into one folder (the per-user folder): the opens of
// its files, the reads, writes and syncs of what was opened there (a sync of
// the folder's own entries counts as a sync), the renames and the listings.
// Calls elsewhere (the game's Data, the logs) pass untouched and uncounted.
//
// Counting: every call is recorded in order, with its kind and its path
// relative to the folder, so that a sweep can fail each one in turn.
// Failing: call N of a kind (counted from 0 within that kind) and the next
// `times - 1` calls of that kind fail with the error, as the system fails
// them (-1 and errno; a listing answers false). Safe to call from the
// loader's worker and the main thread at once. Read-only: every call that
// would change the folder fails with EROFS (an open that may write or
// create, a write, a rename, a removal, a new folder), as a folder on a
// file system mounted read-only does; reads and listings pass. Removals
// can be made to fail alone (a file that cannot be removed).
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/OverDisk.h"

namespace qvtest {

enum class eCallKind { Open, Read, Write, Sync, Rename, List, Count };

inline const char* callName(eCallKind _kind) {
    switch (_kind) {
        case eCallKind::Open: return "open";
        case eCallKind::Read: return "read";
        case eCallKind::Write: return "write";
        case eCallKind::Sync: return "sync";
        case eCallKind::Rename: return "rename";
        case eCallKind::List: return "listing";
        case eCallKind::Count: break;
    }
    return "?";
}

// One call into the folder: its kind, its number within that kind, and
// the file it concerns (relative to the folder; a rename names its target).
struct sFolderCall {
    eCallKind kind;
    int number;
    std::string path;
};

class cCallFaults : public cOverDisk {
public:
    explicit cCallFaults(const std::filesystem::path& _folder) : m_folder(_folder.lexically_normal().string()) {}

    // Call `_number` of the kind and the `_times - 1` after it fail with
    // the error.
    void failAt(eCallKind _kind, int _number, int _error, int _times = 1) {
        const std::lock_guard lock(m_mutex);
        m_failKind = _kind;
        m_failFrom = _number;
        m_failTo = _number + _times;
        m_error = _error;
    }
    // Every call that would change the folder fails with EROFS.
    void readOnly(bool _on = true) { m_readOnly = _on; }
    // Every removal of a file in the folder fails with the error (0: none).
    void failRemovals(int _error) { m_unlinkError = _error; }
    // Stops failing and counting; the calls pass on to the disk.
    void passAll() {
        const std::lock_guard lock(m_mutex);
        m_failKind = eCallKind::Count;
        m_readOnly = false;
        m_unlinkError = 0;
        m_counting = false;
    }

    [[nodiscard]] std::vector<sFolderCall> calls() const {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // How many calls failed as asked.
    [[nodiscard]] int failed() const {
        const std::lock_guard lock(m_mutex);
        return m_failed;
    }

    int open(const std::string& path, unsigned flags) override {
        if (!inFolder(path)) return disk().open(path, flags);
        const bool changes = (flags & (platform::kOpenWrite | platform::kOpenCreate | platform::kOpenTruncate)) != 0;
        if (m_readOnly && changes) return refuse(EROFS);
        if (strike(eCallKind::Open, path)) return -1;
        const int fd = disk().open(path, flags);
        if (fd >= 0) {
            const std::lock_guard lock(m_mutex);
            m_ours[fd] = path;
        }
        return fd;
    }
    int close(int fd) override {
        {
            const std::lock_guard lock(m_mutex);
            m_ours.erase(fd);
        }
        return disk().close(fd);
    }
    std::int64_t read(int fd, void* buffer, std::size_t length) override {
        if (const std::string at = ourPath(fd); !at.empty() && strike(eCallKind::Read, at)) return -1;
        return disk().read(fd, buffer, length);
    }
    std::int64_t write(int fd, const void* data, std::size_t length) override {
        if (const std::string at = ourPath(fd); !at.empty()) {
            if (m_readOnly) return refuse(EROFS);
            if (strike(eCallKind::Write, at)) return -1;
        }
        return disk().write(fd, data, length);
    }
    int sync(int fd) override {
        if (const std::string at = ourPath(fd); !at.empty() && strike(eCallKind::Sync, at)) return -1;
        return disk().sync(fd);
    }
    int syncFolder(const std::string& folder) override {
        if (inFolder(folder) && strike(eCallKind::Sync, folder + "/")) return -1;
        return disk().syncFolder(folder);
    }
    int rename(const std::string& from, const std::string& to) override {
        if (inFolder(from) || inFolder(to)) {
            if (m_readOnly) return refuse(EROFS);
            if (strike(eCallKind::Rename, to)) return -1;
        }
        return disk().rename(from, to);
    }
    int unlink(const std::string& path) override {
        if (inFolder(path)) {
            if (m_readOnly) return refuse(EROFS);
            if (const int error = m_unlinkError.load(); error != 0) return refuse(error);
        }
        return disk().unlink(path);
    }
    int makeDirectory(const std::string& path) override {
        if (m_readOnly && inFolder(path)) return refuse(EROFS);
        return disk().makeDirectory(path);
    }
    bool list(const std::string& folder, std::vector<platform::sDirEntry>& entries) override {
        if (inFolder(folder) && strike(eCallKind::List, folder + "/")) return false;
        return disk().list(folder, entries);
    }

private:
    // The path names the folder or something beneath it (read as the
    // game gives it: absolute, or relative to the current folder).
    bool inFolder(const std::string& _path) const {
        const std::string at = std::filesystem::absolute(_path).lexically_normal().string();
        return at.compare(0, m_folder.size(), m_folder) == 0 &&
               (at.size() == m_folder.size() || at[m_folder.size()] == '/');
    }
    std::string relative(const std::string& _path) const {
        const std::string at = std::filesystem::absolute(_path).lexically_normal().string();
        return at.size() > m_folder.size() ? at.substr(m_folder.size() + 1) : std::string(".");
    }
    std::string ourPath(int _fd) const {
        const std::lock_guard lock(m_mutex);
        const auto ours = m_ours.find(_fd);
        return ours == m_ours.end() ? std::string() : ours->second;
    }
    int refuse(int _error) {
        {
            const std::lock_guard lock(m_mutex);
            ++m_failed;
        }
        errno = _error;
        return -1;
    }
    // Counts the call; true (errno set) when it is to fail.
    bool strike(eCallKind _kind, const std::string& _path) {
        int error = 0;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_counting) return false;
            const int number = m_count[static_cast<int>(_kind)]++;
            m_calls.push_back({_kind, number, relative(_path)});
            if (_kind != m_failKind || number < m_failFrom || number >= m_failTo) return false;
            error = m_error;
        }
        refuse(error);
        return true;
    }

    mutable std::mutex m_mutex;
    std::string m_folder;
    std::map<int, std::string> m_ours;
    std::vector<sFolderCall> m_calls;
    int m_count[static_cast<int>(eCallKind::Count)] = {};
    eCallKind m_failKind = eCallKind::Count;
    int m_failFrom = 0;
    int m_failTo = 0;
    int m_error = 0;
    int m_failed = 0;
    std::atomic<bool> m_readOnly{false};
    std::atomic<int> m_unlinkError{0};
    bool m_counting = true;
};

}  // namespace qvtest
