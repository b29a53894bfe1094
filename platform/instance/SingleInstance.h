#pragma once
// One running copy of the program per per-user folder (the folder its
// players, settings and saved levels live in): two copies on one folder
// would each write their own stale view of it over the other's.
//
// The first process to claim a folder owns it until it ends; a later process
// that claims the same folder finds the first, asks it to restore and raise
// its window, and is told to exit. The owner's window service picks the
// request up while it pumps messages (see iWindow::peekMessage).
//
// The real backend holds advisory locks on the folder itself and on a lock
// file in it, so that copies meet whatever runtime folder each has (two
// desktop sessions, another account's environment, a desktop that sets
// none). The system drops a lock when its owner dies: a lock left by a
// killed copy is simply taken over. The owner listens on a local socket in
// its own runtime folder and writes its process id and the socket's path
// into the lock file, where a later copy finds them. The lock file is opened
// like every file of the game (platform/filesystem): only an ordinary file
// of this user's with no other name is locked and written. Where it cannot
// be used (another user's, a link, a folder, a pipe, a second name of
// another file) the lock of the folder still keeps a second copy off, every
// session's alike, and lockTrouble() says why the file was not used. A
// second name of a lock file of ours (as a backup made with hard links
// leaves) holds nothing of the player's: with the folder locked, the name
// gets a file of its own. A lock refused for a reason that passes is tried
// again while the program runs (see takeLateTrouble).
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class eInstanceClaim {
    First,        // this process owns the folder now
    Running,      // another process owns it and was asked to come forward: exit with code 0
    Unavailable,  // the check could not be made (no lock anywhere): go on
};

class iSingleInstance {
public:
    virtual ~iSingleInstance() = default;
    // Claims the folder (a path, UTF-8) for this process. Claiming again
    // while owning one first gives the old one up.
    virtual eInstanceClaim claim(const std::string& folder) = 0;
    // True once per raise request that arrived since the last call; false
    // when nothing came or nothing is owned. Never waits.
    virtual bool takeRaiseRequest() = 0;
    // Gives the folder up (also done when the object goes).
    virtual void release() = 0;
    // After a claim that answered Running: the running copy's process id as
    // it wrote it down, 0 when it is not known.
    virtual int runningPid() const { return 0; }
    // After a claim: why the lock could not be taken the usual way, in
    // words for the player (the system's reason, what holds instead, or
    // that nothing does); empty when it was.
    virtual std::string lockTrouble() const { return {}; }
    // While the program runs: words for the player, once, about the lock
    // that a claim could not take for a reason that passes (too few locks,
    // descriptors or memory just then) and that was not taken since, or
    // that a copy started meanwhile took; empty otherwise. Such a lock is
    // tried again here and by takeRaiseRequest, at most once a second,
    // never waiting; the words come once it was not taken for ten seconds,
    // and it is still tried after.
    virtual std::string takeLateTrouble() { return {}; }
};

iSingleInstance& singleInstance();
// Installs a backend; null restores a fresh real one. Main thread only.
void setSingleInstance(std::unique_ptr<iSingleInstance> backend);

// The start-up check. True: this process goes on (it owns the folder, the
// check is off, the folder is empty, or the check could not be made).
// False: another copy runs on the folder and has been asked to come to the
// front; exit with code 0 without writing anything.
bool startSingleInstance(const std::string& folder, bool enabled);

// Tests: the call that takes the locks (the system's flock when null).
void setLockCallForTests(int (*call)(int fd, int operation));

// The per-user folder for the sockets: $XDG_RUNTIME_DIR
// when it is a folder of ours, else /tmp/quorvin-<uid>, created 0700 and
// refused when someone else owns it or others may write in it. Empty when
// neither works.
std::filesystem::path defaultRuntimeFolder();

// Lock file in the folder plus local socket in a runtime folder.
class cLocalSingleInstance : public iSingleInstance {
public:
    // An empty runtime folder means defaultRuntimeFolder(), looked up at
    // claim time.
    explicit cLocalSingleInstance(std::filesystem::path runtimeFolder = {});
    ~cLocalSingleInstance() override;
    cLocalSingleInstance(const cLocalSingleInstance&) = delete;
    cLocalSingleInstance& operator=(const cLocalSingleInstance&) = delete;

    eInstanceClaim claim(const std::string& folder) override;
    bool takeRaiseRequest() override;
    void release() override;
    int runningPid() const override { return m_runningPid; }
    std::string lockTrouble() const override { return m_trouble; }
    std::string takeLateTrouble() override;

    // The lock file in the folder.
    static std::filesystem::path lockPath(const std::string& folder);
    // Where the owner's socket of a folder goes in the runtime folder (a
    // name made from the folder's path, short enough for a socket address).
    // Empty when there is no runtime folder.
    std::filesystem::path socketPath(const std::string& folder) const;

private:
    enum class eLock { Locked, Busy, Unusable };

    std::filesystem::path runtimeFolder() const;
    std::filesystem::path runtimeFile(const std::string& folder, const char* extension) const;
    eLock lockFolderItself(const std::string& folder);
    eLock tryLockFile(const std::filesystem::path& path);
    // The owner's process id and socket, into the lock file held.
    void writeOwner(const std::filesystem::path& socket);
    bool listenOn(const std::filesystem::path& path);
    // Why the lock file was not used, and what holds instead; empty when it
    // was locked.
    std::string troubleWords(const std::filesystem::path& lock, eLock folderLock, eLock fileLock) const;
    // Tries again a lock refused for a reason that passes (see
    // takeLateTrouble).
    void retryLock();

    std::filesystem::path m_folder;
    int m_lockFd = -1;
    bool m_lockWritable = false;  // the lock file was opened for writing
    int m_folderFd = -1;          // the folder itself, locked
    std::string m_lockFileWords;  // why the lock file was not used
    std::string m_folderWords;    // why the folder takes no lock
    std::string m_trouble;
    bool m_folderPasses = false;  // the folder's lock was refused for a reason that passes
    bool m_filePasses = false;    // and the lock file's
    // Something that is no folder stands at the folder's name.
    bool m_folderIsNoFolder = false;
    std::string m_retryFolder;    // the folder whose lock is tried again; empty: none
    std::chrono::steady_clock::time_point m_retrySince, m_lastTry;
    std::string m_untold;       // the trouble not told yet
    std::string m_lateTrouble;  // words for takeLateTrouble
    int m_listenFd = -1;
    int m_ownerPid = 0;  // the process that made the socket (a forked child must not remove it)
    int m_runningPid = 0;
    std::filesystem::path m_socketPath;
    std::vector<int> m_clients;  // accepted connections whose request has not arrived yet
    int m_pendingRaises = 0;
};

// Test backend: several objects in one process stand for several processes.
// The first to claim a folder owns it; a later claim of that folder marks a
// raise request on the owner and answers Running.
class cFakeSingleInstance : public iSingleInstance {
public:
    cFakeSingleInstance() = default;
    ~cFakeSingleInstance() override;
    cFakeSingleInstance(const cFakeSingleInstance&) = delete;
    cFakeSingleInstance& operator=(const cFakeSingleInstance&) = delete;

    eInstanceClaim claim(const std::string& folder) override;
    bool takeRaiseRequest() override;
    void release() override;

    const std::vector<std::string>& claims() const { return m_claims; }
    int pendingRaises() const { return m_raises; }
    // Makes claim answer Unavailable, as when no lock can be taken.
    void setUnavailable(bool on) { m_unavailable = on; }

private:
    std::string m_owned;
    std::vector<std::string> m_claims;
    int m_raises = 0;
    bool m_unavailable = false;
};

}  // namespace platform
