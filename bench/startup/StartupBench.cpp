// Whole-process start-up figures of the game on the demo data (bin/Data).
//
// Every run starts a fresh copy of this program in one of two roles and
// reads the moments it reports on the monotonic clock:
//   game    the game's entry steps with the OpenGL renderer: engine, shell,
//           frames until the first one is drawn; then the main menu's
//           folders through the loader until the worker has loaded all of
//           them (the bar's own travel of about four seconds is left out);
//   window  the floor: a window, an OpenGL device, one cleared frame.
// The switch is also set against reading the same files with plain read().
// Timings are the median of several runs; the goals are at most 0.3 s to the
// first frame and 0.5 s per switch.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Common/ResourceLoader.h"
#include "graphics/Graphics.h"
#include "logic/Engine.h"
#include "logic/Logic.h"
#include "platform/graphics/GLDevice.h"
#include "platform/paths/Paths.h"
#include "platform/window/Window.h"
#include "shell/MainLoop.h"
#include "shell/WinMain.h"

extern char** environ;

using namespace Engine;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

void report(const char* _what) {
    std::printf("%s %.9f\n", _what, now());
    std::fflush(stdout);
}

bool pumpMessages() {
    platform::sWindowMessage message;
    while (platform::window().peekMessage(message)) {
        if (message.type == platform::eWindowMessage::Quit) return false;
        cEngine::windowProc(message);
    }
    return true;
}

// ---------------------------------------------------------------- roles

int runGame() {
    platform::gfx::setGraphicsSystem(platform::gfx::createGLGraphicsSystem());
    cGraphics::registerFactory();
    sContext context;
    context.m_dataFolder = "Data";
    try {
        createEngine(context);
        report("request");
        cMainLoop::create(LOOP_MAIN_MENU);
        bool drawn = false;
        const double limit = now() + 60;
        while (now() < limit && pumpMessages()) {
            iLogic::getInstance()->process();
            onEngineFrame(nullptr);
            if (!drawn) {
                // Waits until the device has really drawn the frame.
                std::vector<UInt> pixel;
                cGraphics::getInstance()->getDevice()->readBackBuffer({0, 0, 1, 1}, pixel);
                report("frame");
                drawn = true;
            }
            cResourceLoader* loader = cResourceLoader::getInstance();
            if (loader && loader->hasWorker() && loader->getLoadedCount() >= loader->getWantedPaths().size()) {
                report("loaded");
                break;
            }
        }
    } catch (const std::string& _text) {
        std::fprintf(stderr, "%s\n", _text.c_str());
    }
    shutdownGame();
    return 0;
}

int runWindow() {
    platform::iWindow& window = platform::window();
    platform::sWindowCreate params;
    params.title = "floor";
    params.width = 800;
    params.height = 600;
    if (!window.create(params)) return 1;
    std::unique_ptr<platform::gfx::iGraphicsSystem> system = platform::gfx::createGLGraphicsSystem();
    platform::gfx::sPresentParameters present;
    present.backBufferWidth = 800;
    present.backBufferHeight = 600;
    present.windowed = true;
    present.deviceWindow = window.nativeHandle();
    std::unique_ptr<platform::gfx::iGraphicsDevice> device;
    if (system->createDevice(window.nativeHandle(), present, device) != platform::gfx::kOk) return 1;
    window.show();
    device->beginScene();
    device->clear(platform::gfx::CLEAR_TARGET, 0xFF204060, 1, 0);
    device->endScene();
    device->present();
    std::vector<UInt> pixel;
    device->readBackBuffer({0, 0, 1, 1}, pixel);
    report("frame");
    window.hide();
    device.reset();
    window.destroy();
    return 0;
}

// ---------------------------------------------------------------- driver

fs::path g_self;
fs::path g_scratch;

// Starts this program in a role and collects the moments it reports; the
// start moment is "start".
std::map<std::string, double> runChild(const char* _role) {
    std::map<std::string, double> moments;
    int out[2];
    if (pipe(out) != 0) return moments;
    const fs::path share = g_scratch / "share";
    const fs::path runtime = g_scratch / "run";
    fs::create_directories(share);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 && std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
            env.push_back(*e);
    env.push_back("XDG_DATA_HOME=" + share.string());
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addchdir_np(&actions, g_scratch.c_str());
    std::string self = g_self.string();
    std::string role = _role;
    char* argv[] = {self.data(), role.data(), nullptr};
    pid_t pid = 0;
    moments["start"] = now();
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return {};
    }
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    char name[32];
    double value = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (std::sscanf(line.c_str(), "%31s %lf", name, &value) == 2) moments[name] = value;
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return moments;
}

std::map<std::string, std::vector<double>> g_samples;

void record(benchmark::State& _state, const char* _figure, double _seconds) {
    _state.SetIterationTime(_seconds);
    g_samples[_figure].push_back(_seconds);
}

void BM_GameFirstFrame(benchmark::State& _state) {
    for (auto _ : _state) {
        auto m = runChild("--game");
        if (!m.count("frame") || !m.count("loaded")) {
            _state.SkipWithError("the game reported no frame");
            return;
        }
        record(_state, "game: start to first frame", m["frame"] - m["start"]);
        g_samples["game: switch through the loader"].push_back(m["loaded"] - m["request"]);
    }
}

void BM_WindowFirstFrame(benchmark::State& _state) {
    for (auto _ : _state) {
        auto m = runChild("--window");
        if (!m.count("frame")) {
            _state.SkipWithError("the window reported no frame");
            return;
        }
        record(_state, "floor: window and device, first frame", m["frame"] - m["start"]);
    }
}

// The main menu's folders read with plain read(), as the floor of a switch.
void BM_ReadMenuFolders(benchmark::State& _state) {
    const fs::path data = g_self.parent_path() / "Data";
    std::vector<fs::path> files;
    for (const char* folder : {"Fonts", "Common", "Loader", "Music", "Sounds", "MainMenu", "Awards"}) {
        if (!fs::exists(data / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(data / folder))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::vector<char> buffer(1 << 16);
    for (auto _ : _state) {
        const double start = now();
        size_t total = 0;
        for (const fs::path& file : files) {
            const int fd = open(file.c_str(), O_RDONLY);
            if (fd < 0) continue;
            for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<size_t>(n);
            close(fd);
        }
        benchmark::DoNotOptimize(total);
        record(_state, "floor: read() of the same files", now() - start);
    }
}

double median(std::vector<double> _values) {
    if (_values.empty()) return 0;
    std::sort(_values.begin(), _values.end());
    return _values[_values.size() / 2];
}

}  // namespace

BENCHMARK(BM_GameFirstFrame)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFirstFrame)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMenuFolders)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--game") == 0) return runGame();
    if (argc == 2 && std::strcmp(argv[1], "--window") == 0) return runWindow();

    std::error_code error;
    g_self = fs::read_symlink("/proc/self/exe", error);
    char scratch[] = "/tmp/qv-startup-XXXXXX";
    if (!mkdtemp(scratch)) return 1;
    g_scratch = scratch;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double frame = median(g_samples["game: start to first frame"]);
    const double floorFrame = median(g_samples["floor: window and device, first frame"]);
    const double sw = median(g_samples["game: switch through the loader"]);
    const double floorRead = median(g_samples["floor: read() of the same files"]);
    std::printf("\nWhole-process figures, median of %zu runs:\n", g_samples["game: start to first frame"].size());
    std::printf("  start to first drawn frame       %7.3f s   (goal 0.3 s)  floor %7.3f s  ratio %.2f\n", frame,
                floorFrame, floorFrame > 0 ? frame / floorFrame : 0.0);
    std::printf("  switch to the main menu (loader) %7.3f s   (goal 0.5 s)  read() %6.3f s  ratio %.2f\n", sw,
                floorRead, floorRead > 0 ? sw / floorRead : 0.0);
    fs::remove_all(g_scratch, error);
    return 0;
}
