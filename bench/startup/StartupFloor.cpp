// The start-up floor: a bare SDL window with an OpenGL context that clears
// and presents one frame, then exits. It links SDL2 and OpenGL and nothing
// else, so what it costs is what any such program costs.
//
// With "--present <seconds>" it presents a cleared frame at 60 Hz for that
// long instead and prints the CPU share it took ("cpu-share <fraction>"):
// the floor of an idle screen.
//
// With "--resident" it presents 60 cleared frames and prints its peak
// resident memory ("resident-mib <MiB>"): the floor of a window's memory.
//
// With "--program" it also compiles and links the smallest GLSL 3.3 program
// before its frame: what any program that draws with shaders pays before its
// first picture (the OpenGL library's shader compiler starting up), the
// floor of a renderer that draws with shaders, as the game's does.
#include <SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Compiles and links a textured-quad program of GLSL 3.3 in the current
// context; false when the OpenGL library cannot.
bool buildProgram() {
    using tCreateShader = unsigned (*)(unsigned);
    using tShaderSource = void (*)(unsigned, int, const char* const*, const int*);
    using tOne = void (*)(unsigned);
    using tCreateProgram = unsigned (*)();
    using tAttach = void (*)(unsigned, unsigned);
    using tGetiv = void (*)(unsigned, unsigned, int*);
    auto createShader = reinterpret_cast<tCreateShader>(SDL_GL_GetProcAddress("glCreateShader"));
    auto shaderSource = reinterpret_cast<tShaderSource>(SDL_GL_GetProcAddress("glShaderSource"));
    auto compileShader = reinterpret_cast<tOne>(SDL_GL_GetProcAddress("glCompileShader"));
    auto createProgram = reinterpret_cast<tCreateProgram>(SDL_GL_GetProcAddress("glCreateProgram"));
    auto attachShader = reinterpret_cast<tAttach>(SDL_GL_GetProcAddress("glAttachShader"));
    auto linkProgram = reinterpret_cast<tOne>(SDL_GL_GetProcAddress("glLinkProgram"));
    auto getProgramiv = reinterpret_cast<tGetiv>(SDL_GL_GetProcAddress("glGetProgramiv"));
    if (!createShader || !shaderSource || !compileShader || !createProgram || !attachShader || !linkProgram ||
        !getProgramiv)
        return false;
    const char* vertex =
        "#version 330\n"
        "layout(location = 0) in vec4 position;\n"
        "layout(location = 1) in vec2 uv;\n"
        "out vec2 v_uv;\n"
        "void main() { v_uv = uv; gl_Position = position; }\n";
    const char* fragment =
        "#version 330\n"
        "uniform sampler2D image;\n"
        "in vec2 v_uv;\n"
        "out vec4 color;\n"
        "void main() { color = texture(image, v_uv); }\n";
    const unsigned vs = createShader(0x8B31);  // GL_VERTEX_SHADER
    const unsigned fs = createShader(0x8B30);  // GL_FRAGMENT_SHADER
    shaderSource(vs, 1, &vertex, nullptr);
    shaderSource(fs, 1, &fragment, nullptr);
    compileShader(vs);
    compileShader(fs);
    const unsigned p = createProgram();
    attachShader(p, vs);
    attachShader(p, fs);
    linkProgram(p);
    int linked = 0;
    getProgramiv(p, 0x8B82, &linked);  // GL_LINK_STATUS
    return linked != 0;
}

// The floor: a bare window with an OpenGL context, one cleared frame presented.
int main(int argc, char** argv) {
    const double presentSeconds = argc == 3 && std::strcmp(argv[1], "--present") == 0 ? std::atof(argv[2]) : 0;
    const bool resident = argc == 2 && std::strcmp(argv[1], "--resident") == 0;
    const bool program = argc == 2 && std::strcmp(argv[1], "--program") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800, 600,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window) return 1;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return 1;
    using tClearColor = void (*)(float, float, float, float);
    using tClear = void (*)(unsigned);
    using tFinish = void (*)();
    auto clearColor = reinterpret_cast<tClearColor>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<tClear>(SDL_GL_GetProcAddress("glClear"));
    auto finish = reinterpret_cast<tFinish>(SDL_GL_GetProcAddress("glFinish"));
    if (!clearColor || !clear || !finish) return 1;
    if (program && !buildProgram()) return 1;
    if (resident) {
        for (int frame = 0; frame < 60; ++frame) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
            }
            clearColor(0.125f, 0.25f, 0.375f, 1);
            clear(0x00004000);
            SDL_GL_SwapWindow(window);
        }
        finish();
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        std::printf("resident-mib %f\n", double(u.ru_maxrss) / 1024.0);
        std::fflush(stdout);
        std::_Exit(0);
    }
    if (presentSeconds > 0) {
        using Clock = std::chrono::steady_clock;
        const auto cpu = [] {
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
        };
        const auto start = Clock::now();
        const double cpuStart = cpu();
        auto next = start;
        while (std::chrono::duration<double>(Clock::now() - start).count() < presentSeconds) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
            }
            clearColor(0.125f, 0.25f, 0.375f, 1);
            clear(0x00004000);
            SDL_GL_SwapWindow(window);
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("cpu-share %f\n", (cpu() - cpuStart) / seconds);
        std::fflush(stdout);
        std::_Exit(0);
    }
    clearColor(0.125f, 0.25f, 0.375f, 1);
    clear(0x00004000);  // GL_COLOR_BUFFER_BIT
    SDL_GL_SwapWindow(window);
    finish();
    std::_Exit(0);  // as the game does after its first frame
}

