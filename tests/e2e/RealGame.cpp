#include "e2e/RealGame.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "Game/level/SavedLevel.h"
#include "support/BuiltData.h"
#include "support/ChildProcess.h"
#include "support/WindowTestSupport.h"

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

// A file's bytes; empty when it cannot be read.
std::string fileText(const fs::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

RealGame::RealGame(XSession& _x) : RealGame(_x, {}) {}

RealGame::RealGame(XSession& _x, const std::map<std::string, std::string>& _files,
                   const std::map<std::string, std::string>& _userFiles,
                   const std::function<void(const std::filesystem::path&)>& _beforeStart)
    : m_x(&_x) {
    if (!m_x->failure().empty()) {
        m_failure = m_x->failure();
        return;
    }
    fs::path program = dataFolder().parent_path() / "quorvin";
    if (dataFolder().empty() || !fs::exists(program)) {
        m_failure = "no game program beside the data folder (QV_DATA_DIR): " + program.string();
        return;
    }
    if (!_files.empty()) {
        // The program finds its data beside its own file: a link of the file
        // (or a copy across file systems) in a folder of its own.
        const fs::path own = m_root.path() / "program" / "quorvin";
        fs::create_directories(own.parent_path());
        std::error_code linked;
        fs::create_hard_link(program, own, linked);
        if (linked) fs::copy_file(program, own);
        linkDataFolder(dataFolder(), own.parent_path() / "Data", _files);
        program = own;
    }
    const fs::path share = m_root.path() / "share";
    const fs::path runtime = m_root.path() / "run";
    fs::create_directories(share);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    if (_beforeStart) _beforeStart(share);
    for (const auto& [path, bytes] : _userFiles) m_root.write("share/Quorvin Farm/" + path, bytes);
    m_program = program;
    start();
}

bool RealGame::startAgain(XSession* _x) {
    if (_x) m_x = _x;
    int status = 0;
    if (!waitForExit(std::chrono::milliseconds(0), status)) {
        m_failure = "the game is still running";
        return false;
    }
    m_ended = false;
    m_pid = -1;
    m_failure.clear();
    start();
    return m_failure.empty();
}

void RealGame::start() {
    const fs::path share = m_root.path() / "share";
    const fs::path runtime = m_root.path() / "run";
    sProgramStart start;
    start.program = m_program;
    start.folder = m_root.path();
    start.output = m_root.path() / "output.txt";
    start.unset = {"WAYLAND_DISPLAY"};
    start.environment = {"DISPLAY=" + m_x->display(), "XDG_DATA_HOME=" + share.string(),
                         // A private runtime folder: another copy of the game
                         // on this machine must not hold the single-instance lock.
                         "XDG_RUNTIME_DIR=" + runtime.string(),
                         // A private cache: the programs the game keeps stay
                         // with the test (its later starts load them).
                         "XDG_CACHE_HOME=" + (m_root.path() / "cache").string(),
                         // The program's own leak report would count the GL
                         // driver's memory.
                         "ASAN_OPTIONS=detect_leaks=0", "SDL_AUDIODRIVER=dummy", "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    m_pid = startProgram(start, m_failure);
    if (m_pid <= 0) return;
    // Under the sanitizers and the software renderer, with other tests
    // running, the window may take a while.
    if (!waitFor([&] { return (m_window = m_x->findWindow(kTitle)) != 0; }, 90s))
        m_failure = "the game's window did not show within 90 s";
}

RealGame::~RealGame() {
    if (m_pid <= 0 || m_ended) return;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
}

sScreenRect RealGame::area() {
    if (const unsigned long w = m_x->findWindow(kTitle)) m_window = w;
    return m_x->geometry(m_window);
}

void RealGame::at(float _vx, float _vy, int& _sx, int& _sy) { at(area(), _vx, _vy, _sx, _sy); }

void RealGame::at(const sScreenRect& _area, float _vx, float _vy, int& _sx, int& _sy) {
    const sScreenRect& a = _area;
    const float scale = std::min(static_cast<float>(a.width) / 800.0f, static_cast<float>(a.height) / 600.0f);
    const float left = (static_cast<float>(a.width) - 800.0f * scale) / 2;
    const float top = (static_cast<float>(a.height) - 600.0f * scale) / 2;
    _sx = a.x + static_cast<int>(left + _vx * scale);
    _sy = a.y + static_cast<int>(top + _vy * scale);
}

void RealGame::moveTo(float _vx, float _vy) {
    int sx = 0, sy = 0;
    at(_vx, _vy, sx, sy);
    m_x->moveTo(sx, sy);
}

void RealGame::clickAt(float _vx, float _vy) {
    int sx = 0, sy = 0;
    at(_vx, _vy, sx, sy);
    // The pointer rests a moment first, as a hand's does: the button under it
    // sees it arrive before the press.
    m_x->moveTo(sx - 2, sy);
    std::this_thread::sleep_for(150ms);
    m_x->click(sx, sy);
}

void RealGame::dragFromTo(float _fromX, float _fromY, float _toX, float _toY) {
    int sx = 0, sy = 0;
    at(_fromX, _fromY, sx, sy);
    m_x->moveTo(sx - 2, sy);
    std::this_thread::sleep_for(150ms);
    m_x->moveTo(sx, sy);
    std::this_thread::sleep_for(150ms);
    m_x->button(1, true);
    std::this_thread::sleep_for(200ms);
    for (int step = 1; step <= 8; ++step) {
        const float t = static_cast<float>(step) / 8;
        at(_fromX + (_toX - _fromX) * t, _fromY + (_toY - _fromY) * t, sx, sy);
        m_x->moveTo(sx, sy);
        std::this_thread::sleep_for(80ms);
    }
    std::this_thread::sleep_for(200ms);
    m_x->button(1, false);
}

bool RealGame::shows(const sShownPicture& _picture) { return shows(_picture, area()); }

// The window's area is asked for once per picture: each question to the
// X server is a round trip, and the waits ask many times a second.
bool RealGame::shows(const sShownPicture& _picture, const sScreenRect& _area) {
    const platform::image::sImage& image = picture(_picture.file);
    if (image.pixels.empty()) return false;
    const int w = static_cast<int>(image.width);
    const int h = static_cast<int>(image.height);
    // Full-screen pictures: four spots across them; panels: their frame at
    // both sides and the top, where no button or text of theirs lies (the
    // main menu's buttons reach within 18 pixels of its sides).
    std::vector<std::pair<int, int>> spots;
    if (_picture.backdrop)
        spots = {{40, 40}, {w - 40, 40}, {40, h - 40}, {w / 2, h - 20}};
    else if (_picture.strip)
        spots = {{6, h / 2}, {w - 6, h / 2}, {w * 365 / 800, 6}, {w * 262 / 800, h / 2}};
    else if (w >= 800)
        spots = {{100, 100}, {400, 150}, {700, 500}, {400, 450}};
    else
        spots = {{10, h / 2}, {w - 10, h / 2}, {w / 2, 10}};
    for (const auto& [px, py] : spots) {
        int sx = 0, sy = 0;
        at(_area, _picture.x - static_cast<float>(w) / 2 + static_cast<float>(px),
           _picture.y - static_cast<float>(h) / 2 + static_cast<float>(py), sx, sy);
        const std::uint32_t expected =
            image.pixels[static_cast<std::size_t>(py) * image.width + static_cast<std::size_t>(px)];
        if (!samePixel(m_x->pixel(sx, sy), expected)) return false;
    }
    return true;
}

bool RealGame::waitUntilShown(const sShownPicture& _picture, std::chrono::milliseconds _limit) {
    return waitFor([&] { return shows(_picture); }, _limit);
}

bool RealGame::skipLogos(std::chrono::milliseconds _limit) {
    return waitFor(
        [&] {
            const sScreenRect a = area();
            if (shows(shown::firstUser, a) || shows(shown::menu, a)) return true;
            for (const sShownPicture& logo : {shown::logo1, shown::logo2, shown::logo3})
                if (shows(logo, a)) {
                    m_x->tap("space");
                    std::this_thread::sleep_for(300ms);
                    break;
                }
            return false;
        },
        _limit);
}

bool RealGame::enterFirstLevel(std::chrono::milliseconds _limit) {
    clickAt(400, kPlayY);
    if (!waitFor([&] { return showsMap(); }, _limit)) return false;
    // The first level's line (the map's middle one), left of its goals,
    // until the question comes; then Yes until the question has gone. Under
    // load a click can come while the map or the panel is still settling and
    // not take.
    if (!waitFor(
            [&] {
                if (shows(shown::firstUser)) return true;
                clickAt(150, 270);
                std::this_thread::sleep_for(1s);
                return shows(shown::firstUser);
            },
            _limit))
        return false;
    // The level's start panel is the same picture: the map going is the sign.
    return waitFor(
        [&] {
            if (!shows(shown::firstUser) || !showsMap()) return true;
            clickAt(310, 380);
            std::this_thread::sleep_for(1s);
            return !shows(shown::firstUser) || !showsMap();
        },
        _limit);
}

bool RealGame::startLevel(std::chrono::milliseconds _limit) {
    // The panel comes once the level is built; its first OK completes its
    // fade, the next one starts the level.
    if (!waitUntilShown(shown::firstUser, _limit)) return false;
    return waitFor(
        [&] {
            if (!shows(shown::firstUser)) return true;
            clickAt(400, 440);
            std::this_thread::sleep_for(700ms);
            return !shows(shown::firstUser);
        },
        _limit);
}

bool RealGame::waitForLevelClock(int _ticks, std::chrono::milliseconds _limit) {
    const auto end = std::chrono::steady_clock::now() + _limit;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    };
    if (!waitUntilShown(shown::levelBar, left())) return false;
    // The clock's text on the bar (PanelStatus.xml: 56 x 24 at 218, 32).
    const auto clock = [&] {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        at(190, 20, x0, y0);
        at(246, 44, x1, y1);
        return m_x->grab({x0, y0, x1 - x0, y1 - y0});
    };
    // A look of the clock counts once it has stayed this long: its text
    // changes once a second, a fade every frame. The screen is searched for
    // a tip as often while the clock stands.
    constexpr auto kSteady = 300ms;
    std::vector<std::uint32_t> counted;  // the last look that counted
    std::vector<std::uint32_t> seen = clock();
    auto seenSince = std::chrono::steady_clock::now();
    auto asked = seenSince;
    // The first look that stays is where the clock starts; each one after
    // it is a tick.
    for (int tick = -1; tick < _ticks;) {
        if (left() <= 0ms) return false;
        std::this_thread::sleep_for(50ms);
        std::vector<std::uint32_t> look = clock();
        const auto now = std::chrono::steady_clock::now();
        if (look != seen) {
            seen = std::move(look);
            seenSince = now;
        } else if (now - seenSince < kSteady) {
            // Not yet a look that stays.
        } else if (seen != counted) {
            counted = seen;
            ++tick;
        } else if (now - asked >= kSteady) {
            answerTip();
            asked = std::chrono::steady_clock::now();
        }
    }
    return true;
}

bool RealGame::answerTip() {
    // The OK button's first look (Tutorial/ok.png: four looks across, the
    // first the normal one) is a band whose colour changes from top to
    // bottom and not across: four columns of it, clear of the "OK" in its
    // middle, are looked for at the window's scale.
    const platform::image::sImage& image = picture("Tutorial/ok.png");
    if (image.pixels.empty()) return false;
    const int w = static_cast<int>(image.width) / 4;
    const int columns[] = {8, 20, w - 20, w - 8};
    const int rows[] = {9, 12, 18, 24};
    const sScreenRect a = area();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    at(a, 0, 0, x0, y0);
    at(a, 800, 600, x1, y1);
    const int width = x1 - x0, height = y1 - y0;
    if (width <= 0 || height <= 0) return false;
    const float scale = static_cast<float>(width) / 800.0f;
    const std::vector<std::uint32_t> screen = m_x->grab({x0, y0, width, height});
    if (screen.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return false;
    const auto scaled = [scale](int _v) { return static_cast<int>(static_cast<float>(_v) * scale); };
    const int spanX = scaled(w), spanY = scaled(static_cast<int>(image.height));
    const auto matches = [&](int _left, int _top) {
        for (const int px : columns)
            for (const int py : rows) {
                const std::uint32_t expected =
                    image.pixels[static_cast<std::size_t>(py) * image.width + static_cast<std::size_t>(px)];
                const std::size_t at = static_cast<std::size_t>(_top + scaled(py)) * static_cast<std::size_t>(width) +
                                       static_cast<std::size_t>(_left + scaled(px));
                if (!samePixel(screen[at], expected)) return false;
            }
        return true;
    };
    for (int top = 0; top + spanY < height; ++top)
        for (int leftX = 0; leftX + spanX < width; ++leftX) {
            if (!matches(leftX, top)) continue;
            const int cx = x0 + leftX + spanX / 2, cy = y0 + top + spanY / 2;
            // The pointer rests a moment first, as for clickAt.
            m_x->moveTo(cx - 2, cy);
            std::this_thread::sleep_for(150ms);
            m_x->click(cx, cy);
            // Then off the button, over the sky, where nothing has a tip: a
            // next tip's OK shows its normal look.
            std::this_thread::sleep_for(150ms);
            moveTo(400, 200);
            return true;
        }
    return false;
}

bool RealGame::showsMap() {
    // The picture of the map's Background and its position.
    static const std::pair<std::string, sShownPicture> map = [] {
        std::pair<std::string, sShownPicture> found{"", {nullptr, 0, 0}};
        std::ifstream in(dataFolder() / "Map" / "Map.xml", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string xml = bytes.str();
        const std::size_t background = xml.find("<Background");
        if (background == std::string::npos) return found;
        const std::size_t picture = xml.find(" Picture=\"", background);
        if (picture == std::string::npos) return found;
        const std::size_t at = xml.rfind('<', picture);
        const std::string tag = xml.substr(at, xml.find('>', at) - at);
        auto attribute = [&](const std::string& _name) {
            const std::size_t start = tag.find(" " + _name + "=\"");
            if (start == std::string::npos) return std::string();
            const std::size_t value = start + _name.size() + 3;
            return tag.substr(value, tag.find('"', value) - value);
        };
        std::istringstream position(attribute("position"));
        float x = 0, y = 0;
        found.first = attribute("Picture");
        if (found.first.empty() || !(position >> x >> y)) found.first.clear();
        found.second = {nullptr, x, y, true};
        return found;
    }();
    if (map.first.empty()) return false;
    // The level lines cover the middle and the bottom panel the foot of the
    // background, clouds drift over its top: compare its left and right
    // margins half way down.
    const platform::image::sImage& image = picture(map.first.c_str());
    if (image.pixels.empty()) return false;
    const int w = static_cast<int>(image.width);
    const int h = static_cast<int>(image.height);
    const sScreenRect a = area();
    for (const auto& [px, py] : std::vector<std::pair<int, int>>{{30, h / 2}, {w - 30, h / 2}, {30, h / 2 + 60}}) {
        int sx = 0, sy = 0;
        at(a, map.second.x - static_cast<float>(w) / 2 + static_cast<float>(px),
           map.second.y - static_cast<float>(h) / 2 + static_cast<float>(py), sx, sy);
        const std::uint32_t expected =
            image.pixels[static_cast<std::size_t>(py) * image.width + static_cast<std::size_t>(px)];
        if (!samePixel(m_x->pixel(sx, sy), expected)) return false;
    }
    return true;
}

bool RealGame::running() {
    int status = 0;
    return m_pid > 0 && !waitForExit(std::chrono::milliseconds(0), status);
}

std::vector<std::string> RealGame::otherWindows() {
    std::vector<std::string> titles = m_x->windowTitles();
    titles.erase(std::remove(titles.begin(), titles.end(), std::string(kTitle)), titles.end());
    return titles;
}

bool RealGame::waitForExit(std::chrono::milliseconds _limit, int& _status) {
    if (m_pid <= 0) return false;
    if (!m_ended) m_ended = waitFor([&] { return waitpid(m_pid, &m_status, WNOHANG) == m_pid; }, _limit);
    _status = m_status;
    return m_ended;
}

RealGame::sSecondCopy RealGame::runSecondCopy(bool _sameRuntime, bool _display, std::chrono::seconds _limit) {
    sSecondCopy copy;
    const fs::path runtime = m_root.path() / (_sameRuntime ? "run" : "run-second");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path output = m_root.path() / "second-output.txt";
    sProgramStart start;
    start.program = m_program;
    start.folder = m_root.path();
    start.output = output;
    start.unset = {"WAYLAND_DISPLAY"};
    if (!_display) start.unset.emplace_back("DISPLAY");
    start.environment = {"XDG_DATA_HOME=" + (m_root.path() / "share").string(),
                         "XDG_RUNTIME_DIR=" + runtime.string(),
                         "XDG_CACHE_HOME=" + (m_root.path() / "cache").string(),
                         "ASAN_OPTIONS=detect_leaks=0",
                         "SDL_AUDIODRIVER=dummy",
                         "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    if (_display) start.environment.push_back("DISPLAY=" + m_x->display());
    std::string why;
    const pid_t pid = startProgram(start, why);
    if (pid <= 0) {
        copy.output = why;
        return copy;
    }
    int status = 0;
    if (waitChild(pid, &status, _limit) == pid && WIFEXITED(status)) copy.status = WEXITSTATUS(status);
    copy.output = fileText(output);
    return copy;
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

bool RealGame::lowerTheSoundInTheOptions() {
    clickAt(400, kOptionsY);
    if (!waitUntilShown(shown::options, kPanel)) return false;
    // The sound slider: 240 units wide at (400, 245).
    dragFromTo(280 + 0.8f * 240, 245, 316, 245);
    clickAt(400, 470);
    return waitUntilShown(shown::menu, kPanel);
}

float RealGame::savedLevelTime() const {
    std::ifstream in(userFolder() / "profiles" / "00000001.save", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return -1;
    try {
        return readSavedLevel(reinterpret_cast<const Engine::Byte*>(bytes.data()), bytes.size(), false, 1000)
            .levelTime;
    } catch (...) {
        return -1;
    }
}

int RealGame::savedSoundVolume() const {
    const std::string settings = readText("sys/settings.xml");
    const std::size_t at = settings.find(" Sound=\"");
    if (at == std::string::npos) return -1;
    try {
        return std::stoi(settings.substr(at + 8));
    } catch (...) {
        return -1;
    }
}

std::string RealGame::output() const { return fileText(m_root.path() / "output.txt"); }

std::string RealGame::errorLog() const { return fileText(m_root.path() / "error.log"); }

void RealGame::keepScreen(const std::string& _name) {
    const char* info = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    m_x->saveScreen((fs::current_path() / (std::string(info) + "-" + _name + ".jpg")).string());
}

}  // namespace qvtest
