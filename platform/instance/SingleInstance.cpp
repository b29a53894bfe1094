#include "platform/instance/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "platform/filesystem/FileSystem.h"

namespace platform {

namespace {

// What a second copy sends to the owner's socket.
constexpr char kRaiseRequest[] = "raise\n";
constexpr std::size_t kRaiseRequestLength = sizeof(kRaiseRequest) - 1;
// Connections that have not sent their request yet; older ones are dropped
// beyond this, so a stuck client cannot pile up descriptors.
constexpr std::size_t kMaxClients = 8;
// A second copy that finds the folder locked tries this long to reach the owner
// (which may be between taking the lock and listening).
constexpr int kConnectAttempts = 20;
constexpr auto kConnectPause = std::chrono::milliseconds(50);

// A folder that only this user can write in: a directory (not a link), owned
// by us, with no write or search rights for others.
bool isPrivateFolder(const std::filesystem::path& path, bool followLinks) {
    struct stat st {};
    const int r = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return r == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 022) == 0;
}

std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The lock file's name in the per-user folder: hidden, so that the folder's
// own listing leaves it out.
constexpr char kLockName[] = ".running.lock";
// The most of a lock file that is read: a process id and a socket's path.
constexpr std::size_t kMaxOwnerText = 512;

// The call that takes a lock: the system's, or a test's stand-in.
std::atomic<int (*)(int, int)> g_lockCall{nullptr};

int takeLock(int fd, int operation) {
    if (auto call = g_lockCall.load()) return call(fd, operation);
    return ::flock(fd, operation);
}

// Whether a lock refused (or a file for it not opened) for this reason may
// be taken a moment later: no locks, memory or descriptors to spare now, an
// interrupted call, an I/O error.
bool refusalPasses(int error) {
    switch (error) {
        case ENOLCK:
        case EINTR:
        case ENOMEM:
        case ENOBUFS:
        case EMFILE:
        case ENFILE:
        case EIO:
        case EBUSY:
        case ETIMEDOUT: return true;
        default: return false;
    }
}

// A lock refused for a reason that passes is tried again this often while
// the game runs, and the player is told once it was not taken for this long.
constexpr auto kRetryPeriod = std::chrono::seconds(1);
constexpr auto kTellAfter = std::chrono::seconds(10);

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool fillAddress(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Connects to the owner's socket and sends the raise request. Non-blocking:
// a full backlog fails at once instead of hanging the second copy.
bool sendRaiseRequest(const std::filesystem::path& path) {
    sockaddr_un address;
    if (!fillAddress(path, address)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool sent = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const ssize_t n = ::send(fd, kRaiseRequest, kRaiseRequestLength, MSG_NOSIGNAL);
        sent = n == static_cast<ssize_t>(kRaiseRequestLength);
    }
    closeFd(fd);
    return sent;
}

// What the owner wrote into its lock file: its process id on the first line,
// its socket's path on the second (absent where it has no socket).
struct sOwner {
    int pid = 0;
    std::filesystem::path socket;
};

sOwner readOwner(const std::filesystem::path& lock) {
    sOwner owner;
    if (lock.empty()) return owner;
    const int fd = openOrdinaryFile(lock.string(), kOpenRead | kOpenOneName);
    if (fd < 0) return owner;
    char text[kMaxOwnerText + 1];
    const ssize_t n = ::pread(fd, text, kMaxOwnerText, 0);
    ::close(fd);
    if (n <= 0) return owner;
    const std::string all(text, static_cast<std::size_t>(n));
    const std::size_t end = all.find('\n');
    if (end == std::string::npos) return owner;
    const std::string pid = all.substr(0, end);
    if (!pid.empty() && pid.size() < 10 && pid.find_first_not_of("0123456789") == std::string::npos)
        owner.pid = std::stoi(pid);
    const std::size_t next = all.find('\n', end + 1);
    if (next != std::string::npos && next > end + 1 && all[end + 1] == '/')
        owner.socket = all.substr(end + 1, next - end - 1);
    return owner;
}

// Whether the file at the path holds only what a lock file of ours holds
// (nothing, or a process id and a socket's path as writeOwner puts them):
// a second name of it then stands for nothing of the player's.
bool holdsOnlyALockFile(const std::filesystem::path& lock) {
    const int fd = openOrdinaryFile(lock.string(), kOpenRead);
    if (fd < 0) return false;
    char text[kMaxOwnerText + 1];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    ::close(fd);
    if (n < 0 || static_cast<std::size_t>(n) > kMaxOwnerText) return false;
    const std::string all(text, static_cast<std::size_t>(n));
    if (all.empty()) return true;
    const std::size_t end = all.find('\n');
    if (end == 0 || end == std::string::npos || end > 10 || all.find_first_not_of("0123456789") != end) return false;
    if (end + 1 == all.size()) return true;
    // The socket's path: absolute, one line, the last.
    return all[end + 1] == '/' && all.find('\n', end + 1) == all.size() - 1;
}

std::unique_ptr<iSingleInstance>& current() {
    static std::unique_ptr<iSingleInstance> instance = std::make_unique<cLocalSingleInstance>();
    return instance;
}

}  // namespace

iSingleInstance& singleInstance() { return *current(); }

void setSingleInstance(std::unique_ptr<iSingleInstance> backend) {
    current() = backend ? std::move(backend) : std::make_unique<cLocalSingleInstance>();
}

void setLockCallForTests(int (*call)(int fd, int operation)) { g_lockCall.store(call); }

bool startSingleInstance(const std::string& folder, bool enabled) {
    if (!enabled || folder.empty()) return true;
    return singleInstance().claim(folder) != eInstanceClaim::Running;
}

std::filesystem::path defaultRuntimeFolder() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
        if (isPrivateFolder(xdg, true)) return xdg;
    }
    std::filesystem::path folder = "/tmp/quorvin-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // An existing entry must be our own private folder, not something another
    // user placed there first.
    if (!isPrivateFolder(folder, false)) return {};
    return folder;
}

// ---- cLocalSingleInstance

cLocalSingleInstance::cLocalSingleInstance(std::filesystem::path runtimeFolder) : m_folder(std::move(runtimeFolder)) {}

cLocalSingleInstance::~cLocalSingleInstance() { release(); }

std::filesystem::path cLocalSingleInstance::runtimeFolder() const {
    return m_folder.empty() ? defaultRuntimeFolder() : m_folder;
}

std::filesystem::path cLocalSingleInstance::lockPath(const std::string& folder) {
    if (folder.empty()) return {};
    return std::filesystem::path(folder) / kLockName;
}

std::filesystem::path cLocalSingleInstance::runtimeFile(const std::string& folder, const char* extension) const {
    const auto dir = runtimeFolder();
    if (dir.empty() || folder.empty()) return {};
    // One folder however it is spelled ("a/b/", "a//b").
    std::string key = std::filesystem::path(folder).lexically_normal().native();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    char name[48];
    std::snprintf(name, sizeof name, "quorvin-%016llx%s", static_cast<unsigned long long>(fnv1a(key)), extension);
    // The socket address holds at most sizeof(sun_path) - 1 bytes.
    auto path = dir / name;
    if (path.native().size() >= sizeof(sockaddr_un{}.sun_path)) return {};
    return path;
}

std::filesystem::path cLocalSingleInstance::socketPath(const std::string& folder) const {
    return runtimeFile(folder, ".sock");
}

cLocalSingleInstance::eLock cLocalSingleInstance::lockFolderItself(const std::string& folder) {
    // Whatever each copy's runtime folder: the per-user folder is the one
    // thing every copy on it opens.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        m_folderIsNoFolder = errno == ENOTDIR;
        m_folderPasses = refusalPasses(errno);
        m_folderWords = openFailureWords(errno);
        return eLock::Unusable;
    }
    if (takeLock(fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK: a live owner. Anything else (ENOLCK, EOPNOTSUPP,
        // ENOSYS, EINVAL, EBADF on a file system that locks only files
        // open for writing): the folder takes no lock.
        const int error = errno;
        closeFd(fd);
        if (error == EWOULDBLOCK) return eLock::Busy;
        m_folderPasses = refusalPasses(error);
        m_folderWords = openFailureWords(error);
        return eLock::Unusable;
    }
    m_folderFd = fd;
    return eLock::Locked;
}

cLocalSingleInstance::eLock cLocalSingleInstance::tryLockFile(const std::filesystem::path& path) {
    // The one opener: an ordinary file with this name only (no link
    // followed, nothing waited on, never another of the player's files
    // through a second name). A read-only folder still takes a lock on a
    // lock file that is there; the owner is then not written down.
    int fd = openOrdinaryFile(path.string(), kOpenRead | kOpenWrite | kOpenCreate);
    if (fd < 0 && errno == EMLINK && m_folderFd >= 0 && holdsOnlyALockFile(path)) {
        // A second name of our own lock file (a backup made with hard
        // links): it holds nothing of the player's, and with the folder
        // locked no other copy holds it. The name is given a file of its
        // own; the other name keeps what it held.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::unlink(path.c_str()) == 0)
            fd = openOrdinaryFile(path.string(), kOpenRead | kOpenWrite | kOpenCreate | kOpenExclusive);
        if (fd < 0 && errno == EEXIST) errno = EMLINK;
    }
    m_lockWritable = fd >= 0;
    if (fd < 0 && errno == EROFS) {
        fd = openOrdinaryFile(path.string(), kOpenRead | kOpenOneName);
        // With no lock file there, what stood in the way is the folder that
        // takes no writes, not the missing name.
        if (fd < 0 && errno == ENOENT) errno = EROFS;
    }
    if (fd < 0) {
        m_filePasses = refusalPasses(errno);
        m_lockFileWords = openFailureWords(errno);
        return eLock::Unusable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        // Another user's file (one that can open it anyway, as the
        // administrator can): what this copy writes there is not ours to
        // write, nor is that user's lock ours to hold.
        m_lockFileWords = "it belongs to another user";
        closeFd(fd);
        return eLock::Unusable;
    }
    if (takeLock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        closeFd(fd);
        if (error == EWOULDBLOCK) return eLock::Busy;
        m_filePasses = refusalPasses(error);
        m_lockFileWords = openFailureWords(error);
        return eLock::Unusable;
    }
    m_lockFd = fd;
    return eLock::Locked;
}

void cLocalSingleInstance::writeOwner(const std::filesystem::path& socket) {
    std::string text = std::to_string(::getpid()) + "\n";
    if (!socket.empty()) text += socket.native() + "\n";
    // A lock file opened only for reading keeps what it held: the pid read
    // from it is then stale, which only words a message.
    if (m_lockFd < 0 || !m_lockWritable) return;
    if (::ftruncate(m_lockFd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(m_lockFd, text.data(), text.size(), 0);
    }
}

bool cLocalSingleInstance::listenOn(const std::filesystem::path& path) {
    sockaddr_un address;
    if (!fillAddress(path, address)) return false;
    // We hold the lock, so whatever is at the path was left by a dead owner.
    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, static_cast<int>(kMaxClients)) != 0) {
        closeFd(fd);
        return false;
    }
    m_listenFd = fd;
    m_socketPath = path;
    m_ownerPid = static_cast<int>(::getpid());
    return true;
}

eInstanceClaim cLocalSingleInstance::claim(const std::string& folder) {
    release();
    m_runningPid = 0;
    m_trouble.clear();
    if (folder.empty()) return eInstanceClaim::Unavailable;
    const auto socket = socketPath(folder);
    const std::filesystem::path lock = lockPath(folder);

    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        m_lockFileWords.clear();
        m_folderWords.clear();
        m_filePasses = m_folderPasses = m_folderIsNoFolder = false;
        // The folder first, then the lock file: a copy that finds the folder
        // held touches the lock file no more, so two copies never each hold
        // one of the two.
        const eLock folderLock = lockFolderItself(folder);
        const eLock fileLock = folderLock == eLock::Busy ? eLock::Busy : tryLockFile(lock);
        if (folderLock != eLock::Busy && fileLock != eLock::Busy) {
            m_trouble = troubleWords(lock, folderLock, fileLock);
            // A lock refused for a reason that passes is tried again while
            // the game runs (see retryLock): the player is told only if it
            // never comes.
            if (fileLock == eLock::Unusable && (m_filePasses || (folderLock == eLock::Unusable && m_folderPasses))) {
                m_retryFolder = folder;
                m_retrySince = m_lastTry = std::chrono::steady_clock::now();
                m_untold = m_trouble;
                m_trouble.clear();
            }
            if (fileLock == eLock::Unusable && folderLock == eLock::Unusable) return eInstanceClaim::Unavailable;
            // Owning the lock is what counts; a copy started later that cannot
            // reach us still exits (see below).
            if (!socket.empty()) listenOn(socket);
            writeOwner(m_listenFd >= 0 ? socket : std::filesystem::path());
            return eInstanceClaim::First;
        }
        // Another copy holds the folder: what this one took goes back.
        closeFd(m_lockFd);
        closeFd(m_folderFd);
        // The owner's socket as it wrote it down (its runtime folder may not
        // be ours), else where ours would be.
        const sOwner owner = readOwner(lock);
        if (owner.pid > 0) m_runningPid = owner.pid;
        if (sendRaiseRequest(owner.socket.empty() ? socket : owner.socket)) return eInstanceClaim::Running;
        // An owner that wrote itself down without a socket has none to wait for.
        if (owner.pid > 0 && owner.socket.empty()) return eInstanceClaim::Running;
        std::this_thread::sleep_for(kConnectPause);
    }
    // A live process holds the folder but does not answer (it has no socket,
    // or one on another machine): it still runs.
    return eInstanceClaim::Running;
}

std::string cLocalSingleInstance::troubleWords(const std::filesystem::path& lock, eLock folderLock,
                                               eLock fileLock) const {
    if (fileLock != eLock::Unusable) return {};
    // Something that is no folder stands where the folder should be: nothing
    // can be saved there, so no second copy can write over anything. The
    // file manager tells the player why nothing is saved.
    if (folderLock == eLock::Unusable && m_folderIsNoFolder) return {};
    std::string words = "The lock file \"" + lock.string() +
                        "\", which keeps a second copy of the game off the same saved games, cannot be used: " +
                        m_lockFileWords + ".";
    if (folderLock == eLock::Unusable)
        return words + " Nor can the folder itself be locked (" + m_folderWords +
               "): nothing keeps a second copy of the game off these saved games, and each copy would write over "
               "what the other saved.";
    return words + " The folder itself is locked instead, which keeps a second copy off as well.";
}

void cLocalSingleInstance::retryLock() {
    if (m_retryFolder.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastTry < kRetryPeriod) return;
    m_lastTry = now;
    m_lockFileWords.clear();
    m_folderWords.clear();
    m_filePasses = m_folderPasses = m_folderIsNoFolder = false;
    const std::string folder = m_retryFolder;
    const std::filesystem::path lock = lockPath(folder);
    // In the claim's order: the folder, then the lock file.
    const eLock folderLock = m_folderFd >= 0 ? eLock::Locked : lockFolderItself(folder);
    const eLock fileLock = folderLock == eLock::Busy ? eLock::Busy : tryLockFile(lock);
    if (folderLock == eLock::Busy || fileLock == eLock::Busy) {
        // A copy started meanwhile took what this one could not lock: the
        // two run on the same saved games, which the player must know now.
        m_retryFolder.clear();
        m_lateTrouble = "Another copy of the game started on the saved games in \"" + folder +
                        "\" while this one could not lock them: each copy would write over what the other "
                        "saved. Close one of them.";
        return;
    }
    if (fileLock == eLock::Locked) {
        m_retryFolder.clear();
        m_untold.clear();
        const auto socket = socketPath(folder);
        if (m_listenFd < 0 && !socket.empty()) listenOn(socket);
        writeOwner(m_listenFd >= 0 ? socket : std::filesystem::path());
        return;
    }
    const bool passes = m_filePasses || (folderLock == eLock::Unusable && m_folderPasses);
    if (!passes) {
        // The refusal no longer passes: told now, and not tried again.
        m_retryFolder.clear();
        m_lateTrouble = troubleWords(lock, folderLock, fileLock);
        return;
    }
    if (!m_untold.empty() && now - m_retrySince >= kTellAfter) {
        m_lateTrouble = troubleWords(lock, folderLock, fileLock) + " It is tried again while the game runs.";
        m_untold.clear();
    }
}

std::string cLocalSingleInstance::takeLateTrouble() {
    retryLock();
    std::string words;
    words.swap(m_lateTrouble);
    return words;
}

bool cLocalSingleInstance::takeRaiseRequest() {
    retryLock();
    if (m_listenFd < 0) return false;
    for (;;) {
        const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) break;
        m_clients.push_back(client);
        if (m_clients.size() > kMaxClients) {
            ::close(m_clients.front());
            m_clients.erase(m_clients.begin());
        }
    }
    int raises = 0;
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        char buffer[16];
        const ssize_t n = ::recv(*it, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            ++it;  // connected, request not here yet
            continue;
        }
        if (n >= static_cast<ssize_t>(kRaiseRequestLength) &&
            std::memcmp(buffer, kRaiseRequest, kRaiseRequestLength) == 0)
            ++raises;
        ::close(*it);
        it = m_clients.erase(it);
    }
    m_pendingRaises += raises;
    if (m_pendingRaises == 0) return false;
    --m_pendingRaises;
    return true;
}

void cLocalSingleInstance::release() {
    m_retryFolder.clear();
    m_untold.clear();
    m_lateTrouble.clear();
    for (int fd : m_clients) ::close(fd);
    m_clients.clear();
    m_pendingRaises = 0;
    if (m_listenFd >= 0) {
        closeFd(m_listenFd);
        // Removed while the lock is still held, so it never takes a newer
        // owner's socket with it. A forked child only closes its copies.
        if (m_ownerPid == static_cast<int>(::getpid())) ::unlink(m_socketPath.c_str());
    }
    m_socketPath.clear();
    m_ownerPid = 0;
    // The lock file stays: removing it could let two processes lock two
    // different files of the same name. What it says of us is out of date
    // once the lock is gone, which a later owner overwrites.
    closeFd(m_lockFd);
    closeFd(m_folderFd);
    m_lockWritable = false;
}

// ---- cFakeSingleInstance

namespace {

std::map<std::string, cFakeSingleInstance*>& fakeOwners() {
    static std::map<std::string, cFakeSingleInstance*> owners;
    return owners;
}

}  // namespace

cFakeSingleInstance::~cFakeSingleInstance() { release(); }

eInstanceClaim cFakeSingleInstance::claim(const std::string& folder) {
    release();
    m_claims.push_back(folder);
    if (m_unavailable || folder.empty()) return eInstanceClaim::Unavailable;
    auto& owners = fakeOwners();
    if (auto it = owners.find(folder); it != owners.end()) {
        ++it->second->m_raises;
        return eInstanceClaim::Running;
    }
    owners[folder] = this;
    m_owned = folder;
    return eInstanceClaim::First;
}

bool cFakeSingleInstance::takeRaiseRequest() {
    if (m_raises == 0) return false;
    --m_raises;
    return true;
}

void cFakeSingleInstance::release() {
    if (m_owned.empty()) return;
    auto& owners = fakeOwners();
    if (auto it = owners.find(m_owned); it != owners.end() && it->second == this) owners.erase(it);
    m_owned.clear();
    m_raises = 0;
}

}  // namespace platform
