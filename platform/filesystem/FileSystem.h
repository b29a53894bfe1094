#pragma once
// Disk access for the engine's files. Paths are UTF-8. The calls follow the
// POSIX conventions (a negative result with errno set on failure), so the
// callers keep their own retry and error-text rules; the test backend injects
// failures without touching the disk's behaviour otherwise.
//
// Folders made here are private to the user (0700), files created here 0600.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Flags of iFileSystem::open; they combine.
enum eOpenFlags : unsigned {
    kOpenRead = 1u,        // read access
    kOpenWrite = 2u,       // write access (with kOpenRead: both)
    kOpenCreate = 4u,      // create a missing file (mode 0600)
    kOpenTruncate = 8u,    // empty an existing file
    kOpenExclusive = 16u,  // with kOpenCreate: fail when the file exists
    kOpenNoFollow = 32u,   // fail when the last part of the path is a symbolic link (every open does)
    kOpenAppend = 64u,     // every write goes to the end of the file
    kOpenOneName = 128u,   // fail when the file has other names too (hard links), also for
                           // reading; writing or emptying always asks for one name
};

// The one way a file is opened, by every backend and by the logs: the last
// part of the path is never followed when it is a symbolic link, the open
// never waits (a pipe or a device at the name: O_NONBLOCK, cleared again
// once the file is known to be ordinary), and anything but an ordinary file
// is refused before a byte is read or written, and before an existing file
// is emptied. An open that may write or empty the file (kOpenWrite,
// kOpenTruncate) also refuses a file with more than one name: a hard link
// planted at the name would otherwise let the write change another of the
// user's files. Reading through a second name is allowed (it changes
// nothing) unless kOpenOneName asks otherwise. A descriptor, or -1 with
// errno set; a refusal sets
//   ELOOP   a symbolic link stands at the name,
//   EISDIR  a folder stands there,
//   ENXIO   anything else that is no ordinary file (a pipe, a socket, a device),
//   EMLINK  the file has more than one name, where the open writes or empties
//           it, or kOpenOneName is given.
int openOrdinaryFile(const std::string& path, unsigned flags);

// What stands at a path where an ordinary file was refused, in words, from
// the error of openOrdinaryFile ("it is a symbolic link, which is never
// followed"); for any other error the system's text, lower case.
std::string openFailureWords(int error);

enum class eFileKind { Missing, File, Directory, Other };

// Why replaceFile failed: the error, and the path it concerns (the target,
// the temporary name, or the folder when that is missing). `replaced`: the
// new file took the target's place and only the folder's sync failed.
struct sReplaceFailure {
    int error = 0;
    std::string path;
    bool replaced = false;
};

// Writes bytes into a new file at temp (never through a link, never into a
// file that was there), syncs it, renames it over target and syncs the
// folder, so that a crash or a power loss leaves either the old file or the
// new one. Goes through fileSystem(). On failure the temporary file is gone;
// error 0 on success.
sReplaceFailure replaceFile(const std::string& temp, const std::string& target, const std::string& folder,
                            const void* data, std::uint64_t length);

struct sDirEntry {
    std::string name;  // no folder part
    bool directory = false;
};

class iFileSystem {
public:
    virtual ~iFileSystem() = default;
    // A descriptor, or -1 with errno set. The real backend opens through
    // openOrdinaryFile: only ordinary files, no link followed, never waiting.
    virtual int open(const std::string& path, unsigned flags) = 0;
    virtual int close(int fd) = 0;
    // Bytes transferred (0 at the end of a file), or -1 with errno set.
    virtual std::int64_t read(int fd, void* buffer, std::size_t length) = 0;
    virtual std::int64_t write(int fd, const void* data, std::size_t length) = 0;
    // whence: 0 from the beginning, 1 from the current position, 2 from the end.
    // The new position, or -1 with errno set.
    virtual std::int64_t seek(int fd, std::int64_t offset, int whence) = 0;
    // Flushes the file's data to the disk.
    virtual int sync(int fd) = 0;
    // Creates one folder with mode 0700.
    virtual int makeDirectory(const std::string& path) = 0;
    // Replaces the target atomically when it exists.
    virtual int rename(const std::string& from, const std::string& to) = 0;
    // Flushes a folder's entries (names made, renamed or removed in it) to
    // the disk; an empty path is the current folder.
    virtual int syncFolder(const std::string& folder) = 0;
    virtual int unlink(const std::string& path) = 0;
    // What the path names, following symbolic links.
    virtual eFileKind kind(const std::string& path) = 0;
    // The names in a folder, without "." and "..", sorted by their bytes.
    // False (and entries untouched) when the folder cannot be read.
    [[nodiscard]] virtual bool list(const std::string& folder, std::vector<sDirEntry>& entries) = 0;
};

// The current file system (the real one unless a test installed another).
iFileSystem& fileSystem();
// Installs a backend; null restores the real one. Not thread-safe: call at
// start-up or between tests only.
void setFileSystem(std::unique_ptr<iFileSystem> backend);
// A new real backend, for wrapping.
std::unique_ptr<iFileSystem> makeRealFileSystem();

// Test backend: forwards every call to the real disk, but fails the next calls
// of a kind as told, and can cut writes short.
class cFaultyFileSystem : public iFileSystem {
public:
    enum class eOp { Open, Close, Read, Write, Seek, Sync, Rename, Unlink, MakeDirectory, SyncFolder, Count };

    cFaultyFileSystem();

    // After `after` more calls of op succeed, the next `times` fail with
    // errno = error.
    void failNext(eOp op, int error, int times = 1, int after = 0);
    // Every open that would create a file fails with errno = error, as in a
    // read-only folder (0: no longer).
    void failCreates(int error) { m_createError = error; }
    // The folder (a path without its final "/") acts as one the user may not
    // enter, as at mode 000 or another user's 0700 folder, whoever runs the
    // test: listing it fails with errno = error, and so does every call on
    // a path beneath it, whose kind reads as missing (0: no longer).
    void denyFolder(std::string folder, int error) {
        m_deniedFolder = std::move(folder);
        m_deniedError = error;
    }
    // Every write transfers at most this many bytes (0: no limit).
    void limitWrites(std::size_t bytes) { m_writeLimit = bytes; }
    // How many calls of op were made so far.
    int calls(eOp op) const { return m_calls[static_cast<int>(op)]; }

    int open(const std::string& path, unsigned flags) override;
    int close(int fd) override;
    std::int64_t read(int fd, void* buffer, std::size_t length) override;
    std::int64_t write(int fd, const void* data, std::size_t length) override;
    std::int64_t seek(int fd, std::int64_t offset, int whence) override;
    int sync(int fd) override;
    int makeDirectory(const std::string& path) override;
    int rename(const std::string& from, const std::string& to) override;
    int syncFolder(const std::string& folder) override;
    int unlink(const std::string& path) override;
    eFileKind kind(const std::string& path) override;
    [[nodiscard]] bool list(const std::string& folder, std::vector<sDirEntry>& entries) override;

private:
    bool injected(eOp op);
    // Whether the path is beneath the denied folder (or the folder itself,
    // when itselfToo); sets errno when it is.
    bool denied(const std::string& path, bool itselfToo = false);

    std::unique_ptr<iFileSystem> m_real;
    int m_failCount[static_cast<int>(eOp::Count)] = {};
    int m_failAfter[static_cast<int>(eOp::Count)] = {};
    int m_failError[static_cast<int>(eOp::Count)] = {};
    int m_calls[static_cast<int>(eOp::Count)] = {};
    std::size_t m_writeLimit = 0;
    int m_createError = 0;
    std::string m_deniedFolder;
    int m_deniedError = 0;
};

}  // namespace platform
