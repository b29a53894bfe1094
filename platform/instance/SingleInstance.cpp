#include "platform/instance/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

namespace platform {

namespace {

// What a second copy sends to the owner's socket.
constexpr char kRaiseRequest[] = "raise\n";
constexpr std::size_t kRaiseRequestLength = sizeof(kRaiseRequest) - 1;
// Connections that have not sent their request yet; older ones are dropped
// beyond this, so a stuck client cannot pile up descriptors.
constexpr std::size_t kMaxClients = 8;
// A second copy that finds the name locked tries this long to reach the owner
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

// The file-name stem for an instance name: letters, digits, '.', '_' and '-'
// are kept, anything else becomes '_'; a name that had to change, or is too
// long for a socket address, gets a hash of the whole name, so two names never
// share a stem by accident.
std::string fileStem(const std::string& name, std::size_t maxLength) {
    std::string stem;
    for (unsigned char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        stem += keep ? static_cast<char>(c) : '_';
    }
    if (!stem.empty() && stem[0] == '.') stem[0] = '_';  // no hidden files, no "." or ".."
    if (stem == name && stem.size() <= maxLength) return stem;

    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(name)));
    if (maxLength < 17) return {};
    const std::size_t keep = maxLength - 17;
    if (stem.size() > keep) stem.resize(keep);
    return stem + "-" + hash;
}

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

std::unique_ptr<iSingleInstance>& current() {
    static std::unique_ptr<iSingleInstance> instance = std::make_unique<cLocalSingleInstance>();
    return instance;
}

}  // namespace

iSingleInstance& singleInstance() { return *current(); }

void setSingleInstance(std::unique_ptr<iSingleInstance> backend) {
    current() = backend ? std::move(backend) : std::make_unique<cLocalSingleInstance>();
}

bool startSingleInstance(const std::string& name, bool enabled) {
    if (!enabled || name.empty()) return true;
    return singleInstance().claim(name) != eInstanceClaim::Running;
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

std::filesystem::path cLocalSingleInstance::folder() const {
    return m_folder.empty() ? defaultRuntimeFolder() : m_folder;
}

std::filesystem::path cLocalSingleInstance::lockPath(const std::string& name) const {
    const auto socket = socketPath(name);
    if (socket.empty()) return {};
    return socket.parent_path() / (socket.stem().native() + ".lock");
}

std::filesystem::path cLocalSingleInstance::socketPath(const std::string& name) const {
    const auto dir = folder();
    if (dir.empty() || name.empty()) return {};
    // The socket address holds at most sizeof(sun_path) - 1 bytes.
    constexpr std::size_t kMaxPath = sizeof(sockaddr_un{}.sun_path) - 1;
    const std::size_t used = dir.native().size() + 1 + std::strlen(".sock");
    if (used >= kMaxPath) return {};
    const std::string stem = fileStem(name, kMaxPath - used);
    if (stem.empty()) return {};
    return dir / (stem + ".sock");
}

cLocalSingleInstance::eLock cLocalSingleInstance::tryLock(const std::filesystem::path& path) {
    // Never follows a link: the folder is private, but the lock file is opened
    // for writing.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return eLock::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        closeFd(fd);
        return busy ? eLock::Busy : eLock::Failed;
    }
    // The owner's process id, for whoever looks at the folder.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    m_lockFd = fd;
    return eLock::Locked;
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

eInstanceClaim cLocalSingleInstance::claim(const std::string& name) {
    release();
    const auto lock = lockPath(name);
    const auto socket = socketPath(name);
    if (lock.empty() || socket.empty()) return eInstanceClaim::Unavailable;

    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        const eLock state = tryLock(lock);
        if (state == eLock::Locked) {
            // Owning the lock is what counts; a copy started later that cannot
            // reach us still exits (see below).
            listenOn(socket);
            return eInstanceClaim::First;
        }
        if (state == eLock::Failed) return eInstanceClaim::Unavailable;
        if (sendRaiseRequest(socket)) return eInstanceClaim::Running;
        std::this_thread::sleep_for(kConnectPause);
    }
    // A live process holds the name but does not answer: it still runs.
    return eInstanceClaim::Running;
}

bool cLocalSingleInstance::takeRaiseRequest() {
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
    // different files of the same name.
    closeFd(m_lockFd);
}

// ---- cFakeSingleInstance

namespace {

std::map<std::string, cFakeSingleInstance*>& fakeOwners() {
    static std::map<std::string, cFakeSingleInstance*> owners;
    return owners;
}

}  // namespace

cFakeSingleInstance::~cFakeSingleInstance() { release(); }

eInstanceClaim cFakeSingleInstance::claim(const std::string& name) {
    release();
    m_claims.push_back(name);
    if (m_unavailable || name.empty()) return eInstanceClaim::Unavailable;
    auto& owners = fakeOwners();
    if (auto it = owners.find(name); it != owners.end()) {
        ++it->second->m_raises;
        return eInstanceClaim::Running;
    }
    owners[name] = this;
    m_owned = name;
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
