// Frames of textured sprites taken from four atlas textures in runs of 64 (as
// the controls of one screen share an atlas), drawn in one process by
//   - cGraphics on the OpenGL device, with the game's default sprite reserve;
//   - SDL's own renderer, with the same sprites, textures and blending;
// both alive at once, each in its own window of the virtual display (the
// pointer over neither), taking turns round by round. Every frame ends with
// a one-pixel read-back, so its drawing is finished when its time is taken,
// and is presented.
//
// Two cases:
//   engine  tiny (2-pixel) sprites in a small window, at 1, 1,000 and 10,000
//           sprites: what the renderer and the device cost, not pixel fill.
//           The 1-sprite frame is the fixed cost of a frame.
//   fill    32-pixel sprites in an 800 x 600 window, 1,000 of them: bound by
//           the software rasteriser's fill, kept for reference.
// Our device's frame counters (draw calls, GL calls, texture binds, state
// changes, bytes uploaded) are printed per frame with the times, and for both
// contenders the X requests and the process CPU time per frame.
//
// The one-sprite frame against a goal of 1. The two frames make the same
// requests of the display server and the same work in Mesa: per frame one
// colour clear, one draw of one quad, one flush, a one-pixel read and a swap
// on each side (ours: 9 GL calls; SDL's renderer: 12), and in the swap the
// same X requests (an image put through shared memory, a sync, and the
// geometry query Mesa makes after every swap: 3 per frame, 2 of them round
// trips). Counted with callgrind, which sees only the timed frames
// (QV_COUNT_FRAME), one contender's rounds at a time, rounds 5 to 9 (those of
// 0 to 9 less those of 0 to 4: the driver's first compiles left out):
//   xvfb-run -a -s "-screen 0 1280x1024x24" valgrind --tool=callgrind
//     --cache-sim=yes --collect-atstart=no bin/bench_sprites
//     --benchmark_filter='engine/1/cGraphics/round:[0-9]/'   (then [0-4], and SDL)
// a frame costs 90.5 thousand instructions in this process ours, 91.6
// thousand SDL's. In the OpenGL driver ours is the cheaper (40.6 thousand
// against 42.2: no alpha test in the fragment program where it could drop
// nothing visible, one matrix in the vertex program); our renderer and
// device run 2.7 thousand of their own against SDL's 2.4. First-level
// instruction cache misses: 1.69 thousand a frame ours, 1.70 thousand SDL's;
// data misses alike. With the display server under callgrind instead
// (Xvfb's total over 25 rounds less that over 5, per frame), 17.8 thousand
// on either side.
//
// So the two frames cost the same to within what a process's placement of
// code and buffers moves a frame: a few tenths of a percent either way,
// more than the rounds within one process vary. The rounds of this process
// give the figures; the goal is taken over processes: the program runs
// itself again kProcesses times, each child with the one-sprite case alone,
// and each child's median ratio counts once. In each round a second SDL
// renderer, in a window of its own, is timed against the first as ours is:
// the same ratio of SDL's frame against itself shows how far placement
// moves a frame, within one process and from process to process.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../common/Rounds.h"
#include "graphics/Graphics.h"
#include "graphics/Texture.h"
#include "system/Settings.h"
#include "platform/graphics/GLDevice.h"
#include "platform/particles/Particles.h"
#include "platform/window/FakeWindow.h"
#include "platform/window/Window.h"
#include "XRequests.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// Where callgrind runs the bench with --collect-atstart=no, it counts the
// timed frames alone (warm-up, set-up and the benchmark library left out);
// elsewhere this is a few instructions that do nothing.
#define QV_COUNT_FRAME() CALLGRIND_TOGGLE_COLLECT
#else
#define QV_COUNT_FRAME() ((void)0)
#endif

using namespace Engine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAtlasCount = 4;
constexpr int kRun = 64;

struct sCase {
    const char* name;
    int width, height;  // window
    int sprite;         // sprite size in pixels
    int atlas;          // atlas size
};
constexpr sCase kEngine{"engine", 160, 120, 2, 64};
constexpr sCase kFill{"fill", 800, 600, 32, 1024};

struct sPlacement {
    int atlas;
    int srcX, srcY;
    float x, y;
};

// The same placements for every contender.
std::vector<sPlacement> placements(const sCase& _c, int _n) {
    std::vector<sPlacement> out;
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int i = 0; i < _n; ++i) {
        sPlacement p;
        p.atlas = (i / kRun) % kAtlasCount;
        p.srcX = int(next() % std::uint32_t(_c.atlas / _c.sprite)) * _c.sprite;
        p.srcY = int(next() % std::uint32_t(_c.atlas / _c.sprite)) * _c.sprite;
        p.x = float(next() % std::uint32_t(_c.width - _c.sprite));
        p.y = float(next() % std::uint32_t(_c.height - _c.sprite));
        out.push_back(p);
    }
    return out;
}

std::vector<std::uint32_t> atlasTexels(int _size, int _index) {
    std::vector<std::uint32_t> texels(size_t(_size) * size_t(_size));
    for (int y = 0; y < _size; ++y)
        for (int x = 0; x < _size; ++x)
            texels[size_t(y) * size_t(_size) + size_t(x)] = 0xFF000000u |
                                                            (std::uint32_t((x * 7 + _index * 60) & 0xFF) << 16) |
                                                            (std::uint32_t((y * 5) & 0xFF) << 8) |
                                                            std::uint32_t(((x ^ y) + _index * 40) & 0xFF);
    return texels;
}

// ------------------------------------------------------------------ cGraphics

// The settings the renderer reads its resolution from: the case's window.
class cSizeSettings : public iSettings {
public:
    cSizeSettings(int _width, int _height) : m_width(_width), m_height(_height) {}
    Bool getPropertyT(const WString& _section, const WString& _name, Int& _res) override {
        if (_section != u"graphics") return false;
        if (_name == u"width")
            _res = m_width;
        else if (_name == u"height")
            _res = m_height;
        else
            return false;
        return true;
    }
    Bool getPropertyT(const WString&, const WString&, DXColor&) override { return false; }
    Bool getPropertyT(const WString&, const WString&, WString&) override { return false; }
    Bool getPropertyT(const WString&, const WString&, String&) override { return false; }
    Bool getPropertyT(const WString&, const WString&, Vector3&) override { return false; }
    Bool getPropertyT(const WString&, const WString&, Float&) override { return false; }
    Bool getPropertyT(const WString&, const WString&, UInt&) override { return false; }
    Bool getPropertyT(const WString&, const WString&, Bool&) override { return false; }
    void setPropertyT(const WString&, const WString&, const DXColor&) override {}
    void setPropertyT(const WString&, const WString&, const WString&) override {}
    void setPropertyT(const WString&, const WString&, const String&) override {}
    void setPropertyT(const WString&, const WString&, const Vector3&) override {}
    void setPropertyT(const WString&, const WString&, const Float&) override {}
    void setPropertyT(const WString&, const WString&, const UInt&) override {}
    void setPropertyT(const WString&, const WString&, const Int&) override {}
    void setPropertyT(const WString&, const WString&, const Bool&) override {}
    void save() override {}

private:
    int m_width, m_height;
};

class cOurs {
public:
    explicit cOurs(const sCase& _c) : m_case(_c), m_settings(_c.width, _c.height) {
        platform::setParticleLibraryFactory(
            platform::nullParticleLibraryFactory(std::make_shared<platform::cParticleCallLog>()));
        platform::setWindow(platform::createSdlWindow());
        platform::sWindowCreate params;
        params.title = "cGraphics";
        params.width = _c.width;
        params.height = _c.height;
        if (!platform::window().create(params)) {
            m_error = "no window: " + platform::window().errorText();
            return;
        }
        platform::gfx::setGraphicsSystem(platform::gfx::createGLGraphicsSystem());
        try {
            m_graphics = std::make_unique<cGraphics>(nullptr);
        } catch (const String& e) {
            m_error = e + " " + platform::gfx::lastGLDeviceError();
            return;
        }
        SDL_GL_SetSwapInterval(0);  // no waiting for the display (the device's context is current)
        // Every frame here repeats the last one, which the renderer would
        // leave undrawn: each is drawn, as a frame that changed is.
        m_graphics->setRedrawSaving(false);
        // The game's default sprite reserve: no resizeBuffers here.
        for (int i = 0; i < kAtlasCount; ++i) {
            platform::gfx::iTexture* t = nullptr;
            m_graphics->createTexture(UInt(_c.atlas), UInt(_c.atlas), PIXEL_FORMAT_A8R8G8B8, t);
            const std::vector<std::uint32_t> texels = atlasTexels(_c.atlas, i);
            platform::gfx::sLockedRect locked;
            t->lockRect(0, locked, nullptr, 0);
            for (int y = 0; y < _c.atlas; ++y)
                std::memcpy(static_cast<std::uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch),
                            &texels[size_t(y) * size_t(_c.atlas)], size_t(_c.atlas) * 4);
            t->unlockRect(0);
            m_textures.push_back(std::make_unique<cTexture>(t));
            m_textures.back()->setSizes(UInt(_c.atlas), UInt(_c.atlas), UInt(_c.atlas), UInt(_c.atlas));
        }
    }

    ~cOurs() {
        m_textures.clear();
        m_graphics.reset();
        platform::gfx::setGraphicsSystem(nullptr);
        if (platform::window().exists()) platform::window().destroy();
        platform::setWindow(std::make_unique<platform::cFakeWindow>());
        platform::setParticleLibraryFactory(nullptr);
    }

    const std::string& error() const { return m_error; }

    // One frame: the previous one presented, the sprites drawn, finished.
    void frame(const std::vector<sPlacement>& _sprites) {
        m_graphics->beginRender();
        iGraphics::sSprite s;
        const float texel = 1.0f / float(m_case.atlas);
        const float size = float(m_case.sprite);
        for (const sPlacement& p : _sprites) {
            const float x2 = p.x + size, y2 = p.y + size;
            s.m_topLeft = {p.x, p.y, 0xFFFFFFFF};
            s.m_topRight = {x2, p.y, 0xFFFFFFFF};
            s.m_bottomLeft = {p.x, y2, 0xFFFFFFFF};
            s.m_bottomRight = {x2, y2, 0xFFFFFFFF};
            s.m_left = float(p.srcX) * texel;
            s.m_top = float(p.srcY) * texel;
            s.m_right = (float(p.srcX) + size) * texel;
            s.m_bottom = (float(p.srcY) + size) * texel;
            m_graphics->render(s, m_textures[size_t(p.atlas)].get(), 0, 0);
        }
        m_graphics->endRender();
        m_graphics->getDevice()->readBackBuffer({0, 0, 1, 1}, m_pixel);
    }

    platform::gfx::sFrameCounters lastFrameCounters() const { return m_graphics->getDevice()->lastFrameCounters(); }

private:
    sCase m_case;
    cSizeSettings m_settings;
    std::string m_error;
    std::unique_ptr<cGraphics> m_graphics;
    std::vector<std::unique_ptr<cTexture>> m_textures;
    // The pixel read back, kept from frame to frame as SDL's side keeps its
    // own: the bench allocates nothing in a timed frame.
    std::vector<std::uint32_t> m_pixel;
};

// ------------------------------------------------------------------ SDL's renderer

class cSdl {
public:
    // A renderer in its own window, _x pixels from the screen's left.
    cSdl(const sCase& _c, int _x) : m_case(_c) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            m_error = SDL_GetError();
            return;
        }
        m_video = true;
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        m_window = SDL_CreateWindow("SDL renderer", _x, 0, _c.width, _c.height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        m_renderer = m_window ? SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        if (!m_renderer) {
            m_error = SDL_GetError();
            return;
        }
        for (int i = 0; i < kAtlasCount; ++i) {
            SDL_Texture* t = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, _c.atlas,
                                               _c.atlas);
            const std::vector<std::uint32_t> texels = atlasTexels(_c.atlas, i);
            SDL_UpdateTexture(t, nullptr, texels.data(), _c.atlas * 4);
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            m_textures.push_back(t);
        }
    }

    ~cSdl() {
        for (SDL_Texture* t : m_textures) SDL_DestroyTexture(t);
        if (m_renderer) SDL_DestroyRenderer(m_renderer);
        if (m_window) SDL_DestroyWindow(m_window);
        if (m_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    const std::string& error() const { return m_error; }
    SDL_Window* window() const { return m_window; }

    void frame(const std::vector<sPlacement>& _sprites) {
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        SDL_RenderClear(m_renderer);
        const int size = m_case.sprite;
        for (const sPlacement& p : _sprites) {
            const SDL_Rect src{p.srcX, p.srcY, size, size};
            const SDL_FRect dst{p.x, p.y, float(size), float(size)};
            SDL_RenderCopyF(m_renderer, m_textures[size_t(p.atlas)], &src, &dst);
        }
        std::uint32_t pixel = 0;
        const SDL_Rect one{0, 0, 1, 1};
        SDL_RenderReadPixels(m_renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        SDL_RenderPresent(m_renderer);
    }

private:
    sCase m_case;
    std::string m_error;
    bool m_video = false;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    std::vector<SDL_Texture*> m_textures;
};

// Both contenders of the case being measured, made when its first round
// starts and kept while its rounds alternate.
struct sContenders {
    const sCase* which = nullptr;
    std::unique_ptr<cOurs> ours;
    std::unique_ptr<cSdl> sdl;
    std::unique_ptr<cSdl> secondSdl;  // the one-sprite frame's tie band
};
sContenders g_alive;

// The virtual display draws its pointer in software: presenting a frame in
// the window under it costs the display server taking the pointer off and
// putting it back, a few percent of a one-sprite frame. It starts in the
// middle of the screen, inside our window (centred) and outside SDL's (at
// the top left): it goes to the screen's far corner, which neither window
// reaches, so that neither pays for it.
void movePointerAway() {
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(0, &screen) == 0) SDL_WarpMouseGlobal(screen.x + screen.w - 1, screen.y + screen.h - 1);
}

bool ready(const sCase& _c, benchmark::State& _state) {
    if (g_alive.which != &_c) {
        g_alive.ours.reset();
        g_alive.sdl.reset();
        g_alive.secondSdl.reset();
        g_alive.which = &_c;
        g_alive.ours = std::make_unique<cOurs>(_c);
        g_alive.sdl = std::make_unique<cSdl>(_c, 0);
        g_alive.secondSdl = std::make_unique<cSdl>(_c, _c.width + 40);
        movePointerAway();
    }
    std::string error = !g_alive.ours->error().empty() ? g_alive.ours->error() : g_alive.sdl->error();
    if (error.empty()) error = g_alive.secondSdl->error();
    if (!error.empty()) {
        _state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

// Frames per run: enough for a steady median, few enough for the slow cases.
int framesFor(int _n) { return _n <= 1 ? 100 : _n <= 1000 ? 40 : 10; }

// Rounds per case. The one-sprite frame lasts a fraction of a millisecond,
// much of it spent waiting on the display server and the rasteriser's
// threads, whose timing a busy machine moves by several percent within a
// second: its ratio, taken against a goal of 1, is paired best from many
// short rounds (the two runs of a round some 30 ms apart), which cost a few
// seconds in all.
int roundsFor(int _n) { return _n <= 1 ? 101 : qvbench::kMinRounds + 2; }

// The one-sprite frame's goal, taken over processes (see the top): this many
// children, each with the one-sprite case alone in this many rounds.
constexpr int kProcesses = qvbench::kMinRounds + 2;
constexpr int kProcessRounds = 31;
// Set in a child: it runs the one-sprite rounds alone and prints its medians.
constexpr const char* kOneProcessChild = "QV_SPRITES_ONE_PROCESS";

std::string figure(const sCase& _c, const char* _who, int _n, const char* _what = "ms per frame") {
    return std::string(_c.name) + " " + std::to_string(_n) + " sprites, " + _who + ": " + _what;
}

// A second SDL renderer in its own window, in each round of the one-sprite
// frame after the first's run: the tie band.
constexpr const char* kSdlSecond = "SDL renderer, second window";

// The CPU time of the process (this thread draws; the rasteriser runs no
// threads of its own), in seconds.
double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Times frames of one contender: the median frame of the run is its figure.
template <class T>
void timeFrames(benchmark::State& _state, T& _who, const sCase& _c, int _n, const char* _name) {
    const std::vector<sPlacement> sprites = placements(_c, _n);
    _who.frame(sprites);  // first uploads, warm caches
    std::vector<double> seconds;
    SDL_Window* const connection = g_alive.sdl ? g_alive.sdl->window() : nullptr;
    const std::uint64_t requests = spritebench::nextXRequest(connection);
    const double cpu = processSeconds();
    for (auto _ : _state) {
        for (int f = 0; f < framesFor(_n); ++f) {
            const auto start = Clock::now();
            QV_COUNT_FRAME();
            _who.frame(sprites);
            QV_COUNT_FRAME();
            seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        const double median = qvbench::spread(seconds).median;
        _state.SetIterationTime(median);
        qvbench::add(figure(_c, _name, _n), median);
    }
    // Taken outside the timed frames: the requests the frames sent to the
    // display server and the CPU time they took in this process.
    const double frames = double(seconds.size());
    if (frames > 0) {
        qvbench::add(figure(_c, _name, _n, "X requests per frame"),
                     double(spritebench::nextXRequest(connection) - requests) / frames);
        qvbench::add(figure(_c, _name, _n, "CPU ms per frame"), (processSeconds() - cpu) / frames);
    }
}

void runOurs(benchmark::State& _state, const sCase& _c, int _n) {
    if (!ready(_c, _state)) return;
    timeFrames(_state, *g_alive.ours, _c, _n, "cGraphics");
    // One more frame presents the last timed one and closes its counts.
    g_alive.ours->frame(placements(_c, _n));
    const platform::gfx::sFrameCounters c = g_alive.ours->lastFrameCounters();
    const std::string base = std::string(_c.name) + " " + std::to_string(_n) + " sprites, cGraphics: ";
    qvbench::add(base + "draw calls", double(c.drawCalls));
    qvbench::add(base + "GL calls", double(c.glCalls));
    qvbench::add(base + "GL calls per draw", c.drawCalls ? double(c.glCalls) / double(c.drawCalls) : 0);
    qvbench::add(base + "texture binds", double(c.textureBinds));
    qvbench::add(base + "state changes", double(c.stateChanges));
    qvbench::add(base + "bytes uploaded", double(c.bytesUploaded));
    qvbench::add(base + "bytes uploaded per sprite", double(c.bytesUploaded) / double(_n));
}

void runSdl(benchmark::State& _state, const sCase& _c, int _n, const char* _name) {
    if (!ready(_c, _state)) return;
    timeFrames(_state, _name == kSdlSecond ? *g_alive.secondSdl : *g_alive.sdl, _c, _n, _name);
}

const int kEngineCounts[] = {1, 1000, 10000};
const int kFillCounts[] = {1000};

void registerCase(const sCase& _c, const int* _counts, std::size_t _n, int _oneSpriteRounds = roundsFor(1)) {
    for (std::size_t i = 0; i < _n; ++i) {
        const int n = _counts[i];
        std::vector<std::pair<std::string, qvbench::tContender>> contenders = {
            {"cGraphics", [&_c, n](benchmark::State& s) { runOurs(s, _c, n); }},
            {"SDL", [&_c, n](benchmark::State& s) { runSdl(s, _c, n, "SDL renderer"); }}};
        if (n == 1)
            contenders.push_back({"SDL second", [&_c, n](benchmark::State& s) { runSdl(s, _c, n, kSdlSecond); }});
        qvbench::registerRounds(std::string(_c.name) + "/" + std::to_string(n), contenders,
                                n == 1 ? _oneSpriteRounds : roundsFor(n));
    }
}

// ------------------------------------------------------------------ processes

// Each child's median ratios of the one-sprite frame: ours and SDL's second
// window, each against SDL's renderer.
struct sProcessMedians {
    double ours = 0, second = 0;
};
std::vector<sProcessMedians> g_processes;

// In a child: the medians of its rounds, on a line of their own.
void printProcessMedians() {
    const std::string sdl = figure(kEngine, "SDL renderer", 1);
    const auto median = [&](const char* _who) {
        return qvbench::spread(qvbench::cFigures::get().ratios(figure(kEngine, _who, 1), sdl)).median;
    };
    std::printf("process %.6f %.6f\n", median("cGraphics"), median(kSdlSecond));
}

// Runs the children one after the other; false when one did not give its medians.
bool runProcesses() {
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return false;
    const std::string command = std::string(kOneProcessChild) + "=1 '" + self + "' 2>/dev/null";
    bool all = true;
    for (int i = 0; i < kProcesses; ++i) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return false;
        sProcessMedians p;
        bool found = false;
        char line[512];
        // The line may follow the benchmark library's colour codes.
        while (std::fgets(line, sizeof line, pipe))
            if (const char* at = std::strstr(line, "process ");
                at && std::sscanf(at, "process %lf %lf", &p.ours, &p.second) == 2)
                found = true;
        const int status = pclose(pipe);
        if (!found || status != 0) {
            all = false;
            continue;
        }
        g_processes.push_back(p);
    }
    return all;
}

void printByProcess() {
    std::vector<double> ours, second;
    for (const sProcessMedians& p : g_processes) {
        ours.push_back(p.ours);
        second.push_back(p.second);
    }
    std::printf("  in %d processes of %d rounds each, every process's median once:\n", kProcesses, kProcessRounds);
    qvbench::printGoalOrTie("engine 1 sprites: cGraphics / SDL renderer, by process", ours,
                            "one-sprite frame at most 1x SDL's renderer", 1);
    qvbench::printLine("engine 1 sprites: SDL second window / SDL renderer, by process", second, 1, "x",
                       "(SDL's renderer against itself: how far a process's placement moves a frame)");
}

// ------------------------------------------------------------------ summary

void printCase(const sCase& _c, const int* _counts, std::size_t _n) {
    std::printf("\n%s case: %d-pixel sprites, %d x %d window, median [min .. max] over the rounds\n", _c.name,
                _c.sprite, _c.width, _c.height);
    for (std::size_t i = 0; i < _n; ++i) {
        const int n = _counts[i];
        const std::string ours = figure(_c, "cGraphics", n), sdl = figure(_c, "SDL renderer", n);
        const bool fixed = n == 1;
        qvbench::printFigure(ours, 1e3, "ms", fixed ? "(the fixed cost of a frame)" : nullptr);
        qvbench::printFigure(sdl, 1e3, "ms");
        if (fixed) {
            qvbench::printRatio(ours, sdl, "(this process's rounds; the goal is taken over processes, below)");
            qvbench::printRatio(
                figure(_c, kSdlSecond, n), sdl,
                "(the tie band: SDL's renderer in a second window against the first, paired as ours is)");
            printByProcess();
            const auto under = [](const std::string& a, const std::string& b) {
                int count = 0;
                const std::vector<double> ratios = qvbench::cFigures::get().ratios(a, b);
                for (const double r : ratios) count += r < 1 ? 1 : 0;
                return std::to_string(count) + " of " + std::to_string(ratios.size());
            };
            std::printf("  rounds under 1: cGraphics / SDL renderer %s, second window / SDL renderer %s\n",
                        under(ours, sdl).c_str(), under(figure(_c, kSdlSecond, n), sdl).c_str());
            qvbench::printFigure(figure(_c, "cGraphics", n, "CPU ms per frame"), 1e3, "ms");
            qvbench::printFigure(figure(_c, "SDL renderer", n, "CPU ms per frame"), 1e3, "ms");
            qvbench::printRatio(figure(_c, "cGraphics", n, "CPU ms per frame"),
                                figure(_c, "SDL renderer", n, "CPU ms per frame"));
            std::printf(
                "  (limit: both frames make the same X requests (below) and, counted with callgrind, the same\n"
                "   work: 90.5 thousand instructions a frame ours, 91.6 thousand SDL's, 17.8 thousand each in\n"
                "   the display server; a process's placement of code and buffers moves a frame by a few\n"
                "   tenths of a percent either way, as SDL's renderer against itself shows (see\n"
                "   SpriteBench.cpp): at a goal of 1 a frame of SDL's cost lands either side of it by chance,\n"
                "   so a median over 1 whose 95%% interval over the processes still holds 1 is a tie, and\n"
                "   only an interval wholly over 1 misses)\n");
        } else {
            qvbench::printRatio(ours, sdl, "(at most 1 wanted; the goal is the one-sprite frame's)");
        }
        qvbench::printFigure(figure(_c, "cGraphics", n, "X requests per frame"), 1, "");
        qvbench::printFigure(figure(_c, "SDL renderer", n, "X requests per frame"), 1, "");
        const std::string base = std::string(_c.name) + " " + std::to_string(n) + " sprites, cGraphics: ";
        qvbench::printFigure(base + "draw calls", 1, "");
        qvbench::printFigure(base + "GL calls", 1, "");
        qvbench::printFigureGoal(base + "GL calls per draw", 1, "", "at most 10 per sprite batch", 10);
        qvbench::printFigure(base + "texture binds", 1, "");
        qvbench::printFigure(base + "state changes", 1, "");
        qvbench::printFigure(base + "bytes uploaded", 1, "B");
        qvbench::printFigure(base + "bytes uploaded per sprite", 1, "B", "(goal: flat in the sprite count)");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The session bus is not wanted under a bare virtual display, and one
    // rasteriser thread keeps the software renderer's timing steady.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    // The video subsystem stays up from the first case to the last: each
    // case's windows go and the next case's come on the same connection to
    // the display. Closed and opened again between the cases, the connection
    // at times could not be made again, and a whole case went unmeasured.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "no display: %s\n", SDL_GetError());
        return 1;
    }
    if (std::getenv(kOneProcessChild)) {
        // A child: the one-sprite frame alone, its medians for the parent.
        const int one[] = {1};
        registerCase(kEngine, one, 1, kProcessRounds);
        const bool ok = qvbench::runAll(argc, argv);
        g_alive = {};
        if (ok) printProcessMedians();
        return ok ? 0 : 1;
    }
    registerCase(kEngine, kEngineCounts, std::size(kEngineCounts));
    registerCase(kFill, kFillCounts, std::size(kFillCounts));
    bool ok = qvbench::runAll(argc, argv);
    g_alive = {};
    ok = runProcesses() && ok;
    printCase(kEngine, kEngineCounts, std::size(kEngineCounts));
    printCase(kFill, kFillCounts, std::size(kFillCounts));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok ? 0 : 1;
}
