/*
 * Opens, replaces and lists files through one swappable backend, and reports failures through
 * errno. The real backend passes most calls straight to the system but opens through
 * openOrdinaryFile, which inspects the opened descriptor before handing it out. replaceFile works
 * only through the current backend, so a test backend can fail its steps one by one. That test
 * backend wraps a real one of its own and decides before each call whether to forward it or to set
 * errno and fail. Code that cleans up after an error saves errno first, because the cleanup call
 * may overwrite it.
 */
#include "platform/filesystem/FileSystem.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// The checks run on the open descriptor and not on the path, so the file that was checked is the
// file that gets used, even if the name changes in between.
int openOrdinaryFile(const std::string& path, unsigned flags) {
    int mode = O_RDONLY;
    if ((flags & kOpenWrite) != 0) mode = (flags & kOpenRead) != 0 ? O_RDWR : O_WRONLY;
    if ((flags & kOpenCreate) != 0) mode |= O_CREAT;
    if ((flags & kOpenExclusive) != 0) mode |= O_EXCL;
    if ((flags & kOpenAppend) != 0) mode |= O_APPEND;
    // O_TRUNC would empty what stands at the name before it is looked at
    // (another of the user's files, through a hard link): emptied below,
    // once the name is known to be an ordinary file's only one.
    int fd = -1;
    do {
        // The mode 0600 counts only when O_CREAT makes a new file; an existing one keeps its
        // permissions. O_CLOEXEC keeps the descriptor out of programs started later.
        fd = ::open(path.c_str(), mode | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A pipe opened for writing with no reader, a socket: no file either.
        if (errno == ENXIO || errno == EOPNOTSUPP) errno = ENXIO;
        return -1;
    }
    struct stat st {};
    // Holds the first reason to refuse, 0 while there is none. Each later step runs only while it
    // is 0, so a refused file is never emptied.
    int refusal = 0;
    if (::fstat(fd, &st) != 0)
        refusal = errno != 0 ? errno : EIO;
    else if (S_ISDIR(st.st_mode))
        refusal = EISDIR;
    else if (!S_ISREG(st.st_mode))
        refusal = ENXIO;
    else if ((flags & (kOpenOneName | kOpenWrite | kOpenTruncate)) != 0 && st.st_nlink != 1)
        refusal = EMLINK;  // what is written or emptied here would change another name's file too
    // F_SETFL replaces the status flags as a whole, so they are read first and only O_NONBLOCK is
    // taken out; O_APPEND stays set.
    const int status = refusal == 0 ? ::fcntl(fd, F_GETFL) : -1;
    if (refusal == 0 && (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)) refusal = errno;
    if (refusal == 0 && (flags & kOpenTruncate) != 0 && st.st_size != 0) {
        int result;
        do {
            result = ::ftruncate(fd, 0);
        } while (result != 0 && errno == EINTR);
        if (result != 0) refusal = errno;
    }
    if (refusal != 0) {
        ::close(fd);
        // Set again after the close, which may have changed errno.
        errno = refusal;
        return -1;
    }
    return fd;
}

namespace {
// Tries of a call that was interrupted or would block before it counts as failed.
constexpr int kReplaceRetries = 100;
}  // namespace

// The order carries the guarantee: the data is synced before the rename, so the target's name
// never points to contents that are not yet on the disk. Up to the rename, a failure leaves the
// old target as it was.
sReplaceFailure replaceFile(const std::string& temp, const std::string& target, const std::string& folder,
                            const void* data, std::uint64_t length) {
    auto& fs = fileSystem();
    (void)fs.unlink(temp);  // a leftover of a write that was cut short
    int fd = -1;
    for (int attempt = 0; attempt < kReplaceRetries; ++attempt) {
        // kOpenExclusive makes the open fail if something takes the temporary name again after the
        // unlink, so existing contents are never written into.
        fd = fs.open(temp, kOpenWrite | kOpenCreate | kOpenExclusive | kOpenNoFollow);
        if (fd >= 0 || (errno != EAGAIN && errno != EINTR)) break;
    }
    if (fd < 0) {
        const int error = errno != 0 ? errno : EIO;
        // Something the unlink above could not remove holds the temporary
        // name (a folder): that name is the one to clear.
        if ((error == EEXIST || error == EISDIR) && fs.kind(temp) == eFileKind::Directory) return {EISDIR, temp};
        // With kOpenCreate a missing file is no error, so ENOENT points to a missing folder, and
        // that path is reported instead of the target.
        return {error, error == ENOENT ? folder : target};
    }
    int error = 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint64_t written = 0;
    // Counts over the whole write and is not reset by progress: the hundredth interrupted or
    // blocked call ends it.
    int retries = 0;
    while (error == 0 && written < length) {
        // A write may take less than it was offered. With length 10 and a first result of 4, the
        // next call starts at byte 4 and offers 6.
        const std::int64_t n = fs.write(fd, bytes + written, length - written);
        if (n > 0) {
            written += static_cast<std::uint64_t>(n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR) || ++retries >= kReplaceRetries) {
            // A result of 0 sets no errno, so it is reported as a full disk; otherwise the loop
            // would never end.
            error = n == 0 ? ENOSPC : errno;
        }
    }
    if (error == 0 && fs.sync(fd) != 0) error = errno;
    // The close runs after a failed write or sync too, so the descriptor is not leaked. Its own
    // error counts only when nothing failed earlier, which keeps the first cause.
    if (fs.close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && fs.rename(temp, target) != 0) error = errno;
    if (error != 0) {
        (void)fs.unlink(temp);
        return {error != 0 ? error : EIO, target};
    }
    // The rename itself lasts only once the folder is on the disk.
    if (fs.syncFolder(folder) != 0) return {errno != 0 ? errno : EIO, target, true};
    return {};
}

std::string openFailureWords(int error) {
    switch (error) {
        case ELOOP: return "it is a symbolic link, which is never followed";
        case EISDIR: return "it is a folder";
        case ENXIO: return "it is no ordinary file (a pipe, a socket or a device)";
        case EMLINK: return "it has more than one name (a hard link to another file)";
        default: break;
    }
    char buffer[256];
    // This is the GNU strerror_r, which returns the text and may leave the buffer unused, so the
    // returned pointer is what gets copied.
    std::string words = error != 0 ? ::strerror_r(error, buffer, sizeof buffer) : "it cannot be opened";
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 can be where char is signed.
    for (char& c : words) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return words;
}

namespace {

class cPosixFileSystem : public iFileSystem {
public:
    int open(const std::string& path, unsigned flags) override { return openOrdinaryFile(path, flags); }
    int close(int fd) override { return ::close(fd); }
    std::int64_t read(int fd, void* buffer, std::size_t length) override { return ::read(fd, buffer, length); }
    std::int64_t write(int fd, const void* data, std::size_t length) override { return ::write(fd, data, length); }
    std::int64_t seek(int fd, std::int64_t offset, int whence) override {
        // Any value other than 1 or 2 counts from the beginning.
        const int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
        return ::lseek(fd, static_cast<off_t>(offset), w);
    }
    int sync(int fd) override { return ::fsync(fd); }
    int makeDirectory(const std::string& path) override { return ::mkdir(path.c_str(), 0700); }
    int rename(const std::string& from, const std::string& to) override { return ::rename(from.c_str(), to.c_str()); }
    int syncFolder(const std::string& folder) override {
        // O_DIRECTORY makes the open fail when the path is not a folder.
        const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return -1;
        const int result = ::fsync(fd);
        const int error = errno;
        ::close(fd);
        errno = error;
        return result;
    }
    int unlink(const std::string& path) override { return ::unlink(path.c_str()); }
    eFileKind kind(const std::string& path) override {
        struct stat st {};
        // Every stat failure reads as Missing, so a link whose target is gone and a path that may
        // not be searched look the same as no file.
        if (::stat(path.c_str(), &st) != 0) return eFileKind::Missing;
        if (S_ISREG(st.st_mode)) return eFileKind::File;
        if (S_ISDIR(st.st_mode)) return eFileKind::Directory;
        return eFileKind::Other;
    }
    bool list(const std::string& folder, std::vector<sDirEntry>& entries) override {
        DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
        if (!dir) return false;
        // Entries gather here first, so that an error halfway leaves the caller's vector
        // untouched.
        std::vector<sDirEntry> found;
        std::string base = folder;
        // The folder "a" becomes "a/" for joining names. An empty folder stays empty, as a slash
        // would turn the current folder into the root.
        if (!base.empty() && base.back() != '/') base += '/';
        for (;;) {
            // A listing cut short by an error is no listing: what it left
            // out would look missing.
            errno = 0;
            const dirent* e = ::readdir(dir);
            if (!e) {
                const int error = errno;
                if (error == 0) break;
                ::closedir(dir);
                errno = error;
                return false;
            }
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            sDirEntry entry;
            entry.name = name;
            if (e->d_type == DT_DIR) {
                entry.directory = true;
            } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
                // Some file systems do not report a type, and a link's own type says nothing about
                // its target. Both are looked up with kind, which follows links, so a link to a
                // folder counts as a folder.
                entry.directory = kind(base + name) == eFileKind::Directory;
            }
            found.push_back(std::move(entry));
        }
        ::closedir(dir);
        std::sort(found.begin(), found.end(), [](const sDirEntry& a, const sDirEntry& b) { return a.name < b.name; });
        // Appended after whatever the caller already had; only the new entries are sorted among
        // themselves.
        for (auto& e : found) entries.push_back(std::move(e));
        return true;
    }
};

std::unique_ptr<iFileSystem>& current() {
    static std::unique_ptr<iFileSystem> instance = std::make_unique<cPosixFileSystem>();
    return instance;
}

}  // namespace

iFileSystem& fileSystem() { return *current(); }

// The previous backend is destroyed here, so a reference from an earlier fileSystem() call is no
// longer valid.
void setFileSystem(std::unique_ptr<iFileSystem> backend) {
    current() = backend ? std::move(backend) : std::make_unique<cPosixFileSystem>();
}

std::unique_ptr<iFileSystem> makeRealFileSystem() { return std::make_unique<cPosixFileSystem>(); }

// ---------------------------------------------------------------------------

cFaultyFileSystem::cFaultyFileSystem() : m_real(makeRealFileSystem()) {}

// A new call for the same op replaces its earlier plan. With times 2 and after 1, the first call
// goes through, the second and third fail, and the fourth goes through again.
void cFaultyFileSystem::failNext(eOp op, int error, int times, int after) {
    m_failCount[static_cast<int>(op)] = times;
    m_failError[static_cast<int>(op)] = error;
    m_failAfter[static_cast<int>(op)] = after;
}

// Each call is counted, whether it fails or not. The calls to let through are used up before the
// failures, and only while failures are still planned.
bool cFaultyFileSystem::injected(eOp op) {
    const int i = static_cast<int>(op);
    ++m_calls[i];
    if (m_failCount[i] <= 0) return false;
    if (m_failAfter[i] > 0) {
        --m_failAfter[i];
        return false;
    }
    --m_failCount[i];
    errno = m_failError[i];
    return true;
}

// Compares text only, without resolving links or "..". With "/a/b" denied, "/a/b/c" has a slash at
// index 4 and is inside, while "/a/bc" has a "c" there and is not.
bool cFaultyFileSystem::denied(const std::string& path, bool itselfToo) {
    if (m_deniedError == 0 || m_deniedFolder.empty()) return false;
    std::string bare = path;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    const bool inside = bare.size() > m_deniedFolder.size() && bare[m_deniedFolder.size()] == '/' &&
                        bare.compare(0, m_deniedFolder.size(), m_deniedFolder) == 0;
    if (!inside && !(itselfToo && bare == m_deniedFolder)) return false;
    errno = m_deniedError;
    return true;
}

// The denied folder and the create failure come before the planned failures and use none of them
// up. They return before injected, so they count the call themselves.
int cFaultyFileSystem::open(const std::string& path, unsigned flags) {
    if (denied(path)) {
        ++m_calls[static_cast<int>(eOp::Open)];
        return -1;
    }
    if (m_createError != 0 && (flags & kOpenCreate) != 0) {
        ++m_calls[static_cast<int>(eOp::Open)];
        errno = m_createError;
        return -1;
    }
    return injected(eOp::Open) ? -1 : m_real->open(path, flags);
}
int cFaultyFileSystem::close(int fd) {
    if (injected(eOp::Close)) {
        // A failed close still releases the descriptor on Linux; do so, so
        // that tests leak nothing.
        const int error = errno;
        m_real->close(fd);
        errno = error;
        return -1;
    }
    return m_real->close(fd);
}
std::int64_t cFaultyFileSystem::read(int fd, void* buffer, std::size_t length) {
    return injected(eOp::Read) ? -1 : m_real->read(fd, buffer, length);
}
std::int64_t cFaultyFileSystem::write(int fd, const void* data, std::size_t length) {
    if (injected(eOp::Write)) return -1;
    // Forces short writes on the caller: with a limit of 3, ten bytes need four calls, of 3, 3, 3
    // and 1.
    if (m_writeLimit != 0 && length > m_writeLimit) length = m_writeLimit;
    return m_real->write(fd, data, length);
}
std::int64_t cFaultyFileSystem::seek(int fd, std::int64_t offset, int whence) {
    return injected(eOp::Seek) ? -1 : m_real->seek(fd, offset, whence);
}
int cFaultyFileSystem::sync(int fd) { return injected(eOp::Sync) ? -1 : m_real->sync(fd); }
int cFaultyFileSystem::makeDirectory(const std::string& path) {
    if (denied(path)) return -1;
    return injected(eOp::MakeDirectory) ? -1 : m_real->makeDirectory(path);
}
int cFaultyFileSystem::rename(const std::string& from, const std::string& to) {
    // Either end beneath the denied folder is enough, so nothing can be moved into it or out of
    // it.
    if (denied(from) || denied(to)) return -1;
    return injected(eOp::Rename) ? -1 : m_real->rename(from, to);
}
int cFaultyFileSystem::syncFolder(const std::string& folder) {
    return injected(eOp::SyncFolder) ? -1 : m_real->syncFolder(folder);
}
int cFaultyFileSystem::unlink(const std::string& path) {
    if (denied(path)) return -1;
    return injected(eOp::Unlink) ? -1 : m_real->unlink(path);
}
eFileKind cFaultyFileSystem::kind(const std::string& path) {
    return denied(path) ? eFileKind::Missing : m_real->kind(path);
}
bool cFaultyFileSystem::list(const std::string& folder, std::vector<sDirEntry>& entries) {
    // Listing is the one call refused for the denied folder itself as well as for the paths
    // beneath it.
    if (denied(folder, true)) return false;
    return m_real->list(folder, entries);
}

}  // namespace platform
