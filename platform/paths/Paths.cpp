#include "platform/paths/Paths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The user's home: $HOME when it is an absolute path, else the one the
// user's passwd entry names when that is absolute; empty when neither is
// (an empty or relative value names no folder: taken as it stands it would
// be the current folder, wherever the game was started from).
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// The running executable's full path, or empty.
std::string executablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

class cSystemPaths : public iPaths {
public:
    std::string executableFolder() override {
        const std::string path = executablePath();
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    }

    std::string commonFolderRoot() override {
        // The base directory rules: a relative XDG_DATA_HOME is ignored.
        const char* xdg = std::getenv("XDG_DATA_HOME");
        if (xdg && xdg[0] == '/') return withSlash(xdg);
        const std::string home = homeFolder();
        if (home.empty()) return {};
        return withSlash(home) + ".local/share/";
    }
};

std::unique_ptr<iPaths>& current() {
    static std::unique_ptr<iPaths> instance = std::make_unique<cSystemPaths>();
    return instance;
}

}  // namespace

std::string iPaths::cacheFolderRoot() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return withSlash(xdg);
    const std::string home = homeFolder();
    if (home.empty()) return {};
    return withSlash(home) + ".cache/";
}

std::string iPaths::executableName() {
    const std::string path = executablePath();
    return path.substr(path.rfind('/') + 1);
}

iPaths& paths() { return *current(); }

void setPaths(std::unique_ptr<iPaths> backend) {
    current() = backend ? std::move(backend) : std::make_unique<cSystemPaths>();
}

}  // namespace platform
