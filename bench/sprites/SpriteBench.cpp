// Frames of N textured sprites taken from four 1024 x 1024 atlas textures in
// runs of 64 (as controls of one screen share an atlas), drawn
//   - through cGraphics on the recording null device with recording off: the
//     renderer's own CPU cost per sprite;
//   - through cGraphics on the OpenGL device in a window of the virtual
//     display;
//   - by SDL's own renderer, on a window of the same display, with the same
//     sprites, textures and blending.
// Every OpenGL and SDL frame ends with a one-pixel read-back, so the drawing
// is finished when the frame's time is taken. The summary gives the sprites
// each can draw in a 60 Hz frame and the ratio.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/Texture.h"
#include "platform/graphics/GLDevice.h"
#include "platform/graphics/NullDevice.h"
#include "platform/particles/Particles.h"
#include "platform/window/FakeWindow.h"
#include "platform/window/Window.h"

using namespace Engine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAtlasCount = 4;
constexpr int kAtlasSize = 1024;
constexpr int kSpriteSize = 32;
constexpr int kRun = 64;
constexpr int kScreenW = 800, kScreenH = 600;

struct sPlacement {
    int atlas;
    int srcX, srcY;
    float x, y;
};

// The same placements for every contender.
std::vector<sPlacement> placements(int _n) {
    std::vector<sPlacement> out;
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int i = 0; i < _n; ++i) {
        sPlacement p;
        p.atlas = (i / kRun) % kAtlasCount;
        p.srcX = int(next() % (kAtlasSize / kSpriteSize)) * kSpriteSize;
        p.srcY = int(next() % (kAtlasSize / kSpriteSize)) * kSpriteSize;
        p.x = float(next() % (kScreenW - kSpriteSize));
        p.y = float(next() % (kScreenH - kSpriteSize));
        out.push_back(p);
    }
    return out;
}

std::vector<std::uint32_t> atlasTexels(int _index) {
    std::vector<std::uint32_t> texels(size_t(kAtlasSize) * kAtlasSize);
    for (int y = 0; y < kAtlasSize; ++y)
        for (int x = 0; x < kAtlasSize; ++x)
            texels[size_t(y) * kAtlasSize + x] =
                0xFF000000u | (std::uint32_t((x * 7 + _index * 60) & 0xFF) << 16) | (std::uint32_t((y * 5) & 0xFF) << 8) |
                std::uint32_t(((x ^ y) + _index * 40) & 0xFF);
    return texels;
}

// Seconds per frame measured by each contender at each sprite count.
std::map<std::string, std::map<int, double>> g_frameSeconds;

// ------------------------------------------------------------------ cGraphics

class cRendererSetup {
public:
    // gl false: the null device behind a fake window.
    explicit cRendererSetup(bool _gl) {
        platform::setParticleLibraryFactory(platform::nullParticleLibraryFactory(
            std::make_shared<platform::cParticleCallLog>()));
        if (_gl) {
            platform::setWindow(platform::createSdlWindow());
            platform::sWindowCreate params;
            params.title = "renderer";
            params.width = kScreenW;
            params.height = kScreenH;
            if (!platform::window().create(params)) {
                m_error = "no window: " + platform::window().errorText();
                return;
            }
            platform::gfx::setGraphicsSystem(platform::gfx::createGLGraphicsSystem());
        } else {
            auto window = std::make_unique<platform::cFakeWindow>();
            window->create({});
            platform::setWindow(std::move(window));
            platform::gfx::setGraphicsSystem(std::make_unique<platform::gfx::cNullGraphicsSystem>());
        }
        try {
            m_graphics = std::make_unique<cGraphics>(nullptr);
        } catch (const String& e) {
            m_error = e + " " + platform::gfx::lastGLDeviceError();
            return;
        }
        if (auto* null = dynamic_cast<platform::gfx::cNullDevice*>(m_graphics->getDevice()))
            null->setRecording(false);
        // No waiting for the display on either side: the device's context is
        // current here.
        if (_gl) SDL_GL_SetSwapInterval(0);
        m_graphics->resizeBuffers(16384);
        for (int i = 0; i < kAtlasCount; ++i) {
            platform::gfx::iTexture* t = nullptr;
            m_graphics->createTexture(kAtlasSize, kAtlasSize, PIXEL_FORMAT_A8R8G8B8, t);
            const std::vector<std::uint32_t> texels = atlasTexels(i);
            platform::gfx::sLockedRect locked;
            t->lockRect(0, locked, nullptr, 0);
            for (int y = 0; y < kAtlasSize; ++y)
                std::memcpy(static_cast<std::uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch),
                            &texels[size_t(y) * kAtlasSize], kAtlasSize * 4);
            t->unlockRect(0);
            m_textures.push_back(std::make_unique<cTexture>(t));
            m_textures.back()->setSizes(kAtlasSize, kAtlasSize, kAtlasSize, kAtlasSize);
        }
    }

    ~cRendererSetup() {
        m_textures.clear();
        m_graphics.reset();
        platform::gfx::setGraphicsSystem(nullptr);
        if (platform::window().exists()) platform::window().destroy();
        platform::setWindow(std::make_unique<platform::cFakeWindow>());
        platform::setParticleLibraryFactory(nullptr);
    }

    const std::string& error() const { return m_error; }

    void frame(const std::vector<sPlacement>& _sprites) {
        m_graphics->beginRender();
        iGraphics::sSprite s;
        const float texel = 1.0f / kAtlasSize;
        for (const sPlacement& p : _sprites) {
            const float x2 = p.x + kSpriteSize, y2 = p.y + kSpriteSize;
            s.m_topLeft = {p.x, p.y, 0xFFFFFFFF};
            s.m_topRight = {x2, p.y, 0xFFFFFFFF};
            s.m_bottomLeft = {p.x, y2, 0xFFFFFFFF};
            s.m_bottomRight = {x2, y2, 0xFFFFFFFF};
            s.m_left = float(p.srcX) * texel;
            s.m_top = float(p.srcY) * texel;
            s.m_right = float(p.srcX + kSpriteSize) * texel;
            s.m_bottom = float(p.srcY + kSpriteSize) * texel;
            m_graphics->render(s, m_textures[size_t(p.atlas)].get(), 0, 0);
        }
        m_graphics->endRender();
    }

    // Waits for the frame's drawing: a one-pixel read-back.
    void finish() {
        std::vector<std::uint32_t> px;
        m_graphics->getDevice()->readBackBuffer({0, 0, 1, 1}, px);
    }

private:
    std::string m_error;
    std::unique_ptr<cGraphics> m_graphics;
    std::vector<std::unique_ptr<cTexture>> m_textures;
};

void runRenderer(benchmark::State& _state, bool _gl, const char* _name) {
    const int n = int(_state.range(0));
    cRendererSetup setup(_gl);
    if (!setup.error().empty()) {
        _state.SkipWithError(setup.error().c_str());
        return;
    }
    const std::vector<sPlacement> sprites = placements(n);
    setup.frame(sprites);  // first uploads
    double total = 0;
    for (auto _ : _state) {
        const auto start = Clock::now();
        setup.frame(sprites);
        if (_gl) setup.finish();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        _state.SetIterationTime(seconds);
        total += seconds;
    }
    _state.SetItemsProcessed(_state.iterations() * n);
    g_frameSeconds[_name][n] = total / double(_state.iterations());
}

void BM_RendererNullDevice(benchmark::State& _state) { runRenderer(_state, false, "cGraphics on the null device"); }
void BM_RendererOpenGL(benchmark::State& _state) { runRenderer(_state, true, "cGraphics on OpenGL"); }

// ------------------------------------------------------------------ SDL's renderer

void BM_SdlRenderer(benchmark::State& _state) {
    const int n = int(_state.range(0));
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        _state.SkipWithError(SDL_GetError());
        return;
    }
    // Shown, as the renderer's window is, and without waiting for the display.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_Window* window =
        SDL_CreateWindow("SDL renderer", 0, 0, kScreenW, kScreenH, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!renderer) {
        _state.SkipWithError(SDL_GetError());
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    SDL_GL_SetSwapInterval(0);
    std::vector<SDL_Texture*> textures;
    for (int i = 0; i < kAtlasCount; ++i) {
        SDL_Texture* t =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kAtlasSize, kAtlasSize);
        const std::vector<std::uint32_t> texels = atlasTexels(i);
        SDL_UpdateTexture(t, nullptr, texels.data(), kAtlasSize * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        textures.push_back(t);
    }
    const std::vector<sPlacement> sprites = placements(n);
    auto frame = [&] {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const sPlacement& p : sprites) {
            const SDL_Rect src{p.srcX, p.srcY, kSpriteSize, kSpriteSize};
            const SDL_FRect dst{p.x, p.y, float(kSpriteSize), float(kSpriteSize)};
            SDL_RenderCopyF(renderer, textures[size_t(p.atlas)], &src, &dst);
        }
        std::uint32_t pixel = 0;
        const SDL_Rect one{0, 0, 1, 1};
        SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        SDL_RenderPresent(renderer);
    };
    frame();
    double total = 0;
    for (auto _ : _state) {
        const auto start = Clock::now();
        frame();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        _state.SetIterationTime(seconds);
        total += seconds;
    }
    _state.SetItemsProcessed(_state.iterations() * n);
    g_frameSeconds["SDL renderer"][n] = total / double(_state.iterations());
    for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The cGraphics OpenGL run comes before SDL's, each in its own window.
BENCHMARK(BM_RendererNullDevice)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RendererOpenGL)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlRenderer)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Sprites that fit a frame of the given seconds, from the cost per sprite
// between the two counts (fixed per-frame costs drop out).
double spritesPerFrame(const std::map<int, double>& _seconds, double _frame) {
    if (_seconds.size() < 2) return 0;
    const auto low = _seconds.begin(), high = std::prev(_seconds.end());
    const double perSprite = (high->second - low->second) / double(high->first - low->first);
    const double fixed = low->second - perSprite * low->first;
    return perSprite > 0 ? std::max(0.0, (_frame - fixed) / perSprite) : 0;
}

void printSummary() {
    constexpr double kFrame = 1.0 / 60;
    std::printf("\nSprites per 60 Hz frame (16.7 ms), from the cost per sprite between 1000 and 10000:\n");
    for (const auto& [name, seconds] : g_frameSeconds) {
        const auto high = std::prev(seconds.end());
        std::printf("  %-30s %10.0f sprites   (%.1f ns per sprite at %d)\n", name.c_str(),
                    spritesPerFrame(seconds, kFrame), high->second * 1e9 / high->first, high->first);
    }
    const auto ours = g_frameSeconds.find("cGraphics on OpenGL");
    const auto sdl = g_frameSeconds.find("SDL renderer");
    if (ours != g_frameSeconds.end() && sdl != g_frameSeconds.end()) {
        const double a = spritesPerFrame(ours->second, kFrame), b = spritesPerFrame(sdl->second, kFrame);
        if (b > 0) std::printf("  ratio cGraphics on OpenGL / SDL renderer: %.2f\n", a / b);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The session bus is not wanted under a bare virtual display, and one
    // rasteriser thread keeps the software renderer's timing steady.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
