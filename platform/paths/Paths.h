#pragma once
// Where the program lives and where it may write. Both folders are UTF-8 and
// end with "/".
#include <memory>
#include <string>

namespace platform {

class iPaths {
public:
    virtual ~iPaths() = default;
    // The folder of the running executable.
    virtual std::string executableFolder() = 0;
    // The root of the per-user data folders: $XDG_DATA_HOME when it is an
    // absolute path, else ~/.local/share; empty without a home (no absolute
    // $HOME, and no passwd entry naming an absolute folder). Not created
    // here.
    virtual std::string commonFolderRoot() = 0;
    // The running executable's file name (without its folder); empty when
    // the system does not tell.
    virtual std::string executableName();
    // The root of the per-user cache folders (what may be deleted at any
    // time): $XDG_CACHE_HOME when it is an absolute path, else ~/.cache/;
    // empty without a home. Not created here.
    virtual std::string cacheFolderRoot();
};

iPaths& paths();
// Installs a backend; null restores the real one. Not thread-safe: call at
// start-up or between tests only.
void setPaths(std::unique_ptr<iPaths> backend);

// Test backend: answers the folders it was given.
// An empty executable name answers the real one.
class cFixedPaths : public iPaths {
public:
    cFixedPaths(std::string executable, std::string commonRoot, std::string executableName = {})
        : m_executable(std::move(executable)), m_commonRoot(std::move(commonRoot)), m_name(std::move(executableName)) {}
    std::string executableFolder() override { return m_executable; }
    std::string commonFolderRoot() override { return m_commonRoot; }
    std::string executableName() override { return m_name.empty() ? iPaths::executableName() : m_name; }

private:
    std::string m_executable;
    std::string m_commonRoot;
    std::string m_name;
};

}  // namespace platform
