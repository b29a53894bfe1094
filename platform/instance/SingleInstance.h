#pragma once
// One running copy of the program per instance name.
//
// The first process to claim a name owns it until it ends; a later process
// that claims the same name finds the first, asks it to restore and raise its
// window, and is told to exit. The owner's window service picks the request
// up while it pumps messages (see iWindow::peekMessage).
//
// The real backend keeps, in the user's runtime folder, a lock file (held with
// an advisory lock, which the system drops when its owner dies, so a lock file
// left by a crash is simply taken over) and a local socket on which the owner
// listens.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class eInstanceClaim {
    First,        // this process owns the name now
    Running,      // another process owns it and was asked to come forward: exit with code 0
    Unavailable,  // the check could not be made (no usable runtime folder): go on
};

class iSingleInstance {
public:
    virtual ~iSingleInstance() = default;
    // Claims the name for this process. Claiming again while owning a name
    // first gives the old one up.
    virtual eInstanceClaim claim(const std::string& name) = 0;
    // True once per raise request that arrived since the last call; false
    // when nothing came or nothing is owned. Never waits.
    virtual bool takeRaiseRequest() = 0;
    // Gives the name up (also done when the object goes).
    virtual void release() = 0;
};

iSingleInstance& singleInstance();
// Installs a backend; null restores a fresh real one. Main thread only.
void setSingleInstance(std::unique_ptr<iSingleInstance> backend);

// The start-up check. True: this process goes on (it owns the name, the check
// is off, the name is empty, or the check could not be made). False: another
// copy runs and has been asked to come to the front; exit with code 0 before
// building anything.
bool startSingleInstance(const std::string& name, bool enabled);

// The per-user folder for the lock and the socket: $XDG_RUNTIME_DIR when it is
// a folder of ours, else /tmp/quorvin-<uid>, created 0700 and refused when
// someone else owns it or others may write in it. Empty when neither works.
std::filesystem::path defaultRuntimeFolder();

// Lock file plus local socket in a runtime folder.
class cLocalSingleInstance : public iSingleInstance {
public:
    // An empty folder means defaultRuntimeFolder(), looked up at claim time.
    explicit cLocalSingleInstance(std::filesystem::path runtimeFolder = {});
    ~cLocalSingleInstance() override;
    cLocalSingleInstance(const cLocalSingleInstance&) = delete;
    cLocalSingleInstance& operator=(const cLocalSingleInstance&) = delete;

    eInstanceClaim claim(const std::string& name) override;
    bool takeRaiseRequest() override;
    void release() override;

    // Where the files of a name go (file names made safe and short enough
    // for a socket address). Empty when there is no runtime folder.
    std::filesystem::path lockPath(const std::string& name) const;
    std::filesystem::path socketPath(const std::string& name) const;

private:
    enum class eLock { Locked, Busy, Failed };

    std::filesystem::path folder() const;
    eLock tryLock(const std::filesystem::path& path);
    bool listenOn(const std::filesystem::path& path);

    std::filesystem::path m_folder;
    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_ownerPid = 0;  // the process that made the socket (a forked child must not remove it)
    std::filesystem::path m_socketPath;
    std::vector<int> m_clients;  // accepted connections whose request has not arrived yet
    int m_pendingRaises = 0;
};

// Test backend: several objects in one process stand for several processes.
// The first to claim a name owns it; a later claim of that name marks a raise
// request on the owner and answers Running.
class cFakeSingleInstance : public iSingleInstance {
public:
    cFakeSingleInstance() = default;
    ~cFakeSingleInstance() override;
    cFakeSingleInstance(const cFakeSingleInstance&) = delete;
    cFakeSingleInstance& operator=(const cFakeSingleInstance&) = delete;

    eInstanceClaim claim(const std::string& name) override;
    bool takeRaiseRequest() override;
    void release() override;

    const std::vector<std::string>& claims() const { return m_claims; }
    int pendingRaises() const { return m_raises; }
    // Makes claim answer Unavailable, as when there is no runtime folder.
    void setUnavailable(bool on) { m_unavailable = on; }

private:
    std::string m_owned;
    std::vector<std::string> m_claims;
    int m_raises = 0;
    bool m_unavailable = false;
};

}  // namespace platform
