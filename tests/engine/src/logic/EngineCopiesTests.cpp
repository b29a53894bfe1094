// Two copies of a program built on the engine, as separate processes with the
// real window and single-instance services (needs a display: the suite runs
// under a virtual X server). Each copy is this test program started again to
// run only EngineCopy.DISABLED_Run, told its part through the environment.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "logic/Engine.h"
#include "logic/Logic.h"
#include "platform/paths/Paths.h"
#include "platform/window/Window.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/OwnDisplay.h"
#include "support/Unavailable.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// Answers an empty string for an unset variable, because the callers build paths and strings from
// the result and must not do that from a null pointer.
const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The error_code overload makes a file system error read as "not there yet" instead of throwing,
// which matters because this is polled from the engine's idle callback.
bool fileExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// The temporary stream closes at the end of the statement, so the marker is on disk when the call
// returns. Only its existence carries meaning; nobody reads the content.
void touch(const fs::path& path) { std::ofstream(path) << "1"; }

// The SDL window, watched for the raise a second copy asks for.
class RaiseWatch : public platform::iWindow {
public:
    RaiseWatch() : m_inner(platform::createSdlWindow()) {}

    bool create(const platform::sWindowCreate& params) override { return m_inner->create(params); }
    void destroy() override { m_inner->destroy(); }
    [[nodiscard]] bool exists() const override { return m_inner->exists(); }
    [[nodiscard]] std::string errorText() const override { return m_inner->errorText(); }
    [[nodiscard]] void* nativeHandle() const override { return m_inner->nativeHandle(); }
    void setTitle(const std::string& title) override { m_inner->setTitle(title); }
    void setIcon(const std::uint32_t* argb, int width, int height) override { m_inner->setIcon(argb, width, height); }
    void show() override { m_inner->show(); }
    void hide() override { m_inner->hide(); }
    void minimize() override { m_inner->minimize(); }
    void restore() override { m_inner->restore(); }
    void raise() override {
        // The flag is set before the call is passed on, and copyIdle picks it up after the frame.
        // This is the one forwarded call that leaves a trace.
        raised = true;
        m_inner->raise();
    }
    [[nodiscard]] bool isVisible() const override { return m_inner->isVisible(); }
    [[nodiscard]] bool isMinimized() const override { return m_inner->isMinimized(); }
    void setClientSize(platform::sSize size) override { m_inner->setClientSize(size); }
    [[nodiscard]] platform::sSize clientSize() const override { return m_inner->clientSize(); }
    void setPosition(platform::sPoint position) override { m_inner->setPosition(position); }
    [[nodiscard]] platform::sPoint position() const override { return m_inner->position(); }
    [[nodiscard]] platform::sFrameExtents frameExtents() const override { return m_inner->frameExtents(); }
    void setFullscreen(bool on) override { m_inner->setFullscreen(on); }
    [[nodiscard]] bool isFullscreen() const override { return m_inner->isFullscreen(); }
    [[nodiscard]] platform::sRect desktopBounds() const override { return m_inner->desktopBounds(); }
    [[nodiscard]] platform::sRect workArea() const override { return m_inner->workArea(); }
    platform::tCursor arrowCursor() override { return m_inner->arrowCursor(); }
    platform::tCursor createCursor(const std::uint32_t* argb, int width, int height, int hotX, int hotY) override {
        return m_inner->createCursor(argb, width, height, hotX, hotY);
    }
    void destroyCursor(platform::tCursor cursor) override { m_inner->destroyCursor(cursor); }
    void setCursor(platform::tCursor cursor) override { m_inner->setCursor(cursor); }
    [[nodiscard]] platform::tCursor cursor() const override { return m_inner->cursor(); }
    void showCursor(bool show) override { m_inner->showCursor(show); }
    [[nodiscard]] platform::sPoint cursorPosition() const override { return m_inner->cursorPosition(); }

    bool raised = false;

protected:
    // Messages come from the inner window's public peekMessage, so the real SDL events still reach
    // the copy through this wrapper.
    bool pollMessage(platform::sWindowMessage& out) override { return m_inner->peekMessage(out); }

private:
    std::unique_ptr<platform::iWindow> m_inner;
};

// Does not own the window: platform::setWindow takes it over, so the pointer holds only until
// DISABLED_Run clears the window. These values are globals because copyIdle is a plain function
// and ignores its argument.
RaiseWatch* g_watch = nullptr;
fs::path g_dir;
std::string g_part;
std::chrono::steady_clock::time_point g_deadline;
bool g_timedOut = false;

// Runs after every frame of a copy: it ends when raised or told to stop.
void copyIdle(void*) {
    // The raise is tested before the stop file, so a copy that was raised leaves its marker even
    // when both are true. The marker is written before exit() so that it exists once the process
    // has ended.
    if (g_watch->raised) {
        touch(g_dir / (g_part + ".raised"));
        cLogic::getInstance()->exit();
    } else if (fileExists(g_dir / "stop")) {
        cLogic::getInstance()->exit();
    } else if (std::chrono::steady_clock::now() > g_deadline) {
        // A timeout still leaves the loop through exit(); the flag then fails the expectation
        // after process(), which turns it into a non-zero exit code.
        g_timedOut = true;
        cLogic::getInstance()->exit();
    }
}

// One copy of the program. Its part ("first", "second"), the shared folder,
// the window class and the single-instance flag come from the environment.
TEST(EngineCopy, DISABLED_Run) {
    g_dir = env("QV_COPY_DIR");
    g_part = env("QV_COPY_PART");
    // Stops a run of the disabled tests without the prepared environment before it creates folders
    // or opens a window.
    ASSERT_FALSE(g_dir.empty());
    ::setenv("XDG_DATA_HOME", (g_dir / "share").c_str(), 1);
    platform::setPaths(
        std::make_unique<platform::cFixedPaths>((g_dir / "bin").string() + "/", (g_dir / "share").string() + "/"));
    fs::create_directories(g_dir / g_part);
    // Each copy works in a folder of its own, so files written under relative names do not collide
    // between the two processes.
    fs::current_path(g_dir / g_part);
    auto watch = std::make_unique<RaiseWatch>();
    // Taken before the move below, which hands over ownership. The watch is installed before
    // createEngine so that the engine runs on it from the start.
    g_watch = watch.get();
    platform::setWindow(std::move(watch));

    // Static because the context keeps only a pointer into this string's buffer, which therefore
    // has to outlive the engine.
    static const std::u16string windowClass = fromUTF8(env("QV_COPY_CLASS"));
    static sContext context;
    context.m_dataFolder = "Data";
    context.m_noSound = true;
    context.m_windowClass = windowClass.c_str();
    context.m_singleInstance = std::string(env("QV_COPY_SINGLE")) == "1";

    // With the single-instance check on, a second copy is expected to end inside this call with
    // code 0. The ".built" marker comes after it, so its absence shows that the copy never got an
    // engine.
    std::unique_ptr<cEngine> engine(createEngine(context));
    touch(g_dir / (g_part + ".built"));
    platform::window().show();
    engine->m_idleCallback = copyIdle;
    // Counted from the end of the set-up, so a slow start does not use up the time. The 20 seconds
    // lie below waitCopy's default of 30, which lets the copy report its own timeout first.
    g_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    engine->process();
    EXPECT_FALSE(g_timedOut);
    // The engine goes before the window it was built on.
    engine.reset();
    platform::setWindow(nullptr);
}

// Starts this program again as one copy; answers its process id.
pid_t startCopy(const fs::path& dir, const std::string& part, const std::string& windowClass, bool single) {
    // Empties the stdio buffers before the fork; otherwise the child would inherit unwritten text
    // and print it a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // The parent leaves here, also with -1 when the fork failed. Everything below runs in the
    // child only.
    if (pid != 0) return pid;
    ::setenv("QV_COPY_DIR", dir.c_str(), 1);
    ::setenv("QV_COPY_PART", part.c_str(), 1);
    ::setenv("QV_COPY_CLASS", windowClass.c_str(), 1);
    ::setenv("QV_COPY_SINGLE", single ? "1" : "0", 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    const std::string out = (dir / (part + ".out")).string();
    if (FILE* f = std::freopen(out.c_str(), "w", stdout)) (void)f;
    ::dup2(::fileno(stdout), 2);
    // Both flags are needed, since a filter alone does not run a test with the DISABLED_ prefix.
    // If execv fails, the child ends with 127, which the tests see as a wrong exit code.
    const char* args[] = {"copy", "--gtest_filter=EngineCopy.DISABLED_Run", "--gtest_also_run_disabled_tests", nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(args));
    ::_exit(127);
}

// The copy's exit code, or -1 when it did not end by itself in time.
int waitCopy(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(30)) {
    int status = 0;
    if (qvtest::waitChild(pid, &status, limit) != pid) return -1;
    // A copy killed by a signal also gives -1, so a crash cannot pass for exit code 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool waitFor(const fs::path& path, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!fileExists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A file that cannot be opened yields an empty string, which is enough for its use as a failure
// message.
std::string output(const fs::path& dir, const std::string& part) {
    std::ifstream in(dir / (part + ".out"));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class EngineCopies : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
        m_root.write("bin/Data/sys/constants.xml",
                     "<main><game app_directory='Copies Farm' window_title='Copies Farm'/></main>");
        m_root.write("bin/Data/sys/settings.xml", "<main></main>");
        fs::create_directories(m_root.path() / "share");
        fs::create_directories(m_root.path() / "run");
        ::chmod((m_root.path() / "run").c_str(), 0700);
        // The process id keeps the window class apart from that of another run of the suite on the
        // same machine, so the copies meet only each other.
        m_class = "EngineCopies" + std::to_string(::getpid());
    }

    qvtest::TempDir m_root;
    std::string m_class;
};

TEST_F(EngineCopies, SecondCopyRaisesTheFirstAndExitsWithZero) {
    const fs::path dir = m_root.path();
    const pid_t first = startCopy(dir, "first", m_class, true);
    // The second copy starts only after the first has its engine; without this wait either one
    // could become the first instance.
    ASSERT_TRUE(waitFor(dir / "first.built")) << output(dir, "first");

    const pid_t second = startCopy(dir, "second", m_class, true);
    EXPECT_EQ(waitCopy(second), 0) << output(dir, "second");
    EXPECT_FALSE(fileExists(dir / "second.built"));

    // The first copy gets no stop file here, so it ends with 0 only through the raise; otherwise
    // it runs into its deadline and fails.
    EXPECT_EQ(waitCopy(first), 0) << output(dir, "first");
    EXPECT_TRUE(fileExists(dir / "first.raised")) << output(dir, "first");
}

TEST_F(EngineCopies, WithoutTheCheckBothCopiesRun) {
    const fs::path dir = m_root.path();
    const pid_t first = startCopy(dir, "first", m_class, false);
    ASSERT_TRUE(waitFor(dir / "first.built")) << output(dir, "first");
    const pid_t second = startCopy(dir, "second", m_class, false);
    // An expectation, not an assertion: on failure the test must still go on to write the stop
    // file and collect both processes.
    EXPECT_TRUE(waitFor(dir / "second.built")) << output(dir, "second");

    // Both are running now; let them end.
    touch(dir / "stop");
    EXPECT_EQ(waitCopy(first), 0) << output(dir, "first");
    EXPECT_EQ(waitCopy(second), 0) << output(dir, "second");
    // Checked after both copies have ended, when no late raise can add the marker any more.
    EXPECT_FALSE(fileExists(dir / "first.raised"));
}

}  // namespace
