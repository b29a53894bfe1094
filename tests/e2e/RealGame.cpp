#include "e2e/RealGame.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "support/WindowTestSupport.h"

extern char** environ;

namespace qvtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kTitle = "Quorvin Farm";

fs::path dataFolder() {
    const char* data = std::getenv("QV_DATA_DIR");
    return data ? fs::path(data) : fs::path();
}

const platform::image::sImage& picture(const char* _file) {
    static std::map<std::string, platform::image::sImage> cache;
    auto it = cache.find(_file);
    if (it == cache.end()) it = cache.emplace(_file, readImage(dataFolder() / _file)).first;
    return it->second;
}

}  // namespace

RealGame::RealGame(XSession& _x) : m_x(_x) {
    if (!m_x.failure().empty()) {
        m_failure = m_x.failure();
        return;
    }
    const fs::path program = dataFolder().parent_path() / "quorvin";
    if (dataFolder().empty() || !fs::exists(program)) {
        m_failure = "no game program beside the data folder (QV_DATA_DIR): " + program.string();
        return;
    }
    const fs::path share = m_root.path() / "share";
    const fs::path runtime = m_root.path() / "run";
    fs::create_directories(share);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_DATA_HOME=", "XDG_RUNTIME_DIR=", "ASAN_OPTIONS="})
            replaced |= entry.rfind(name, 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.push_back("DISPLAY=" + m_x.display());
    env.push_back("XDG_DATA_HOME=" + share.string());
    // A private runtime folder: another copy of the game on this machine
    // must not hold the single-instance lock.
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    // The program's own leak report would count the GL driver's memory.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, m_root.path().c_str());
    const std::string output = (m_root.path() / "output.txt").string();
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    const int spawned = posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        m_failure = "cannot start the game program";
        return;
    }
    // Under the sanitizers and the software renderer, with other tests
    // running, the window may take a while.
    if (!waitFor([&] { return (m_window = m_x.findWindow(kTitle)) != 0; }, 90s))
        m_failure = "the game's window did not show within 90 s";
}

RealGame::~RealGame() {
    if (m_pid <= 0 || m_ended) return;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
}

sScreenRect RealGame::area() {
    if (const unsigned long w = m_x.findWindow(kTitle)) m_window = w;
    return m_x.geometry(m_window);
}

void RealGame::at(float _vx, float _vy, int& _sx, int& _sy) {
    const sScreenRect a = area();
    const float scale = std::min(static_cast<float>(a.width) / 800.0f, static_cast<float>(a.height) / 600.0f);
    const float left = (static_cast<float>(a.width) - 800.0f * scale) / 2;
    const float top = (static_cast<float>(a.height) - 600.0f * scale) / 2;
    _sx = a.x + static_cast<int>(left + _vx * scale);
    _sy = a.y + static_cast<int>(top + _vy * scale);
}

void RealGame::moveTo(float _vx, float _vy) {
    int sx = 0, sy = 0;
    at(_vx, _vy, sx, sy);
    m_x.moveTo(sx, sy);
}

void RealGame::clickAt(float _vx, float _vy) {
    int sx = 0, sy = 0;
    at(_vx, _vy, sx, sy);
    // The pointer rests a moment first, as a hand's does: the button under it
    // sees it arrive before the press.
    m_x.moveTo(sx - 2, sy);
    std::this_thread::sleep_for(150ms);
    m_x.click(sx, sy);
}

void RealGame::dragFromTo(float _fromX, float _fromY, float _toX, float _toY) {
    int sx = 0, sy = 0;
    at(_fromX, _fromY, sx, sy);
    m_x.moveTo(sx - 2, sy);
    std::this_thread::sleep_for(150ms);
    m_x.moveTo(sx, sy);
    std::this_thread::sleep_for(150ms);
    m_x.button(1, true);
    std::this_thread::sleep_for(200ms);
    for (int step = 1; step <= 8; ++step) {
        const float t = static_cast<float>(step) / 8;
        at(_fromX + (_toX - _fromX) * t, _fromY + (_toY - _fromY) * t, sx, sy);
        m_x.moveTo(sx, sy);
        std::this_thread::sleep_for(80ms);
    }
    std::this_thread::sleep_for(200ms);
    m_x.button(1, false);
}

bool RealGame::shows(const sShownPicture& _picture) {
    const platform::image::sImage& image = picture(_picture.file);
    if (image.pixels.empty()) return false;
    const int w = static_cast<int>(image.width);
    const int h = static_cast<int>(image.height);
    // Full-screen pictures: four spots across them; panels: both sides and
    // the top, where no button or text of theirs lies.
    std::vector<std::pair<int, int>> spots;
    if (w >= 800)
        spots = {{100, 100}, {400, 150}, {700, 500}, {400, 450}};
    else
        spots = {{24, h / 2}, {w - 24, h / 2}, {w / 2, 12}};
    for (const auto& [px, py] : spots) {
        int sx = 0, sy = 0;
        at(_picture.x - static_cast<float>(w) / 2 + static_cast<float>(px),
           _picture.y - static_cast<float>(h) / 2 + static_cast<float>(py), sx, sy);
        const std::uint32_t expected = image.pixels[static_cast<std::size_t>(py) * image.width + static_cast<std::size_t>(px)];
        if (!samePixel(m_x.pixel(sx, sy), expected)) return false;
    }
    return true;
}

bool RealGame::waitUntilShown(const sShownPicture& _picture, std::chrono::milliseconds _limit) {
    return waitFor([&] { return shows(_picture); }, _limit);
}

bool RealGame::skipLogos(std::chrono::milliseconds _limit) {
    return waitFor(
        [&] {
            if (shows(shown::firstUser) || shows(shown::menu)) return true;
            for (const sShownPicture& logo : {shown::logo1, shown::logo2, shown::logo3})
                if (shows(logo)) {
                    m_x.tap("space");
                    std::this_thread::sleep_for(300ms);
                    break;
                }
            return false;
        },
        _limit);
}

bool RealGame::waitForExit(std::chrono::milliseconds _limit, int& _status) {
    if (m_pid <= 0) return false;
    if (!m_ended) m_ended = waitFor([&] { return waitpid(m_pid, &_status, WNOHANG) == m_pid; }, _limit);
    return m_ended;
}

fs::path RealGame::userFolder() const { return m_root.path() / "share" / "Quorvin Farm"; }

std::string RealGame::readText(const fs::path& _relative) const {
    std::ifstream in(userFolder() / _relative, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string text;
    for (char c : bytes.str())
        if (c != '\0') text += c;
    return text;
}

void RealGame::keepScreen(const std::string& _name) {
    const char* info = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    m_x.saveScreen((fs::current_path() / (std::string(info) + "-" + _name + ".jpg")).string());
}

}  // namespace qvtest
