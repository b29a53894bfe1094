// The renderer's frame protocol: deferred presentation, a lost device and its
// reset, a display that goes away during a frame, bounded reset retries,
// display-mode switch requests, device creation failures and the DirectX
// failure report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ostream>

#include <chrono>
#include <thread>

#include "GraphicsFixture.h"
#include "graphics/DirectXError.h"
#include "support/ChildProcess.h"
#include "system/ErrorTrace.h"
#include "system/Settings.h"

using namespace Engine;
using namespace platform::gfx;
using qvtest::cGraphicsTest;
using qvtest::rectSprite;
using qvtest::sGraphicsConfig;

namespace {

size_t countOf(cNullDevice& _d, eCall _call) { return _d.callsOf(_call).size(); }

void queueSprite(cGraphics& _g) { _g.render(rectSprite(0, 0, 10, 10), static_cast<cTexture*>(nullptr), 0, 0); }

TEST_F(cGraphicsTest, AFrameIsPresentedByTheNextBeginRender) {
    start();
    auto& d = device();
    d.clearLog();
    frame([&] { queueSprite(*graphics); });
    EXPECT_EQ(countOf(d, eCall::Present), 0u);
    EXPECT_EQ(countOf(d, eCall::DrawIndexedPrimitive), 1u);
    const auto clears = d.callsOf(eCall::Clear);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].a, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL);
    EXPECT_EQ(clears[0].b, 0xFF000000u);
    graphics->beginRender();
    EXPECT_EQ(countOf(d, eCall::Present), 1u);
    EXPECT_TRUE(graphics->isFrameBegun());
    graphics->endRender();
    // A frame that was not begun draws nothing and ends nothing.
    d.clearLog();
    graphics->endRender();
    queueSprite(*graphics);
    EXPECT_TRUE(d.calls().empty());
}

TEST_F(cGraphicsTest, ALostDeviceWaitsUntilItCanBeResetAndDrawsNothingMeanwhile) {
    start();
    auto& d = device();
    frame([&] { queueSprite(*graphics); });
    d.injectDeviceLoss(2);
    d.clearLog();
    // Two frames: the presentation fails, the device is not resettable yet:
    // a short sleep and no frame.
    for (int i = 0; i < 2; ++i) {
        frame([&] { queueSprite(*graphics); });
        EXPECT_FALSE(graphics->isFrameBegun());
    }
    EXPECT_EQ(countOf(d, eCall::Present), 2u);
    EXPECT_EQ(countOf(d, eCall::Reset), 0u);
    EXPECT_EQ(countOf(d, eCall::DrawIndexedPrimitive), 0u);
    EXPECT_EQ(clock->sleeps(), (std::vector<std::uint32_t>{10, 10}));
    // Now it can be reset: the frame goes on after the reset.
    frame([&] { queueSprite(*graphics); });
    EXPECT_EQ(countOf(d, eCall::Present), 3u);
    EXPECT_EQ(countOf(d, eCall::Reset), 1u);
    EXPECT_EQ(countOf(d, eCall::DrawIndexedPrimitive), 1u);
    EXPECT_FALSE(d.isLost());
    // The sprite buffers were made again, and the states set up again.
    EXPECT_EQ(countOf(d, eCall::CreateVertexBuffer), 1u);
    EXPECT_EQ(countOf(d, eCall::CreateIndexBuffer), 1u);
    UInt blend = 0;
    d.getRenderState(RS_ALPHABLENDENABLE, blend);
    EXPECT_EQ(blend, 1u);
    // The particle emitters were told to place themselves again.
    EXPECT_FALSE(graphics->isResetting());
}

// What reached the device from a frame whose display went away.
struct sReached {
    size_t clears = 0, scenes = 0, sceneEnds = 0, presents = 0;
    UInt primitives = 0;
    bool lost = false;
};

// The display goes away while a frame is queued; the renderer finds it out at
// its look before the frame's first part is drawn (a frame larger than the
// buffers is drawn in parts of 1024 sprites), and the OpenGL library, which
// may then clear a window buffer of any size, is given nothing more of the
// frame, nor of the next. The loss is the whole process's for good: each
// case runs in a child.
TEST_F(cGraphicsTest, AFrameWhoseDisplayWentAwayReachesTheDeviceNoFurther) {
    const struct {
        const char* name;
        UInt sprites;
        int look;  // the renderer's look that finds the display gone
        size_t clears;
        UInt primitives;  // two a sprite
    } cases[] = {
        {"a frame that fits the buffers", 10, 1, 0, 0},
        {"a frame larger than the buffers, gone before its first part", 5000, 1, 0, 0},
        {"a frame larger than the buffers, gone after two parts", 5000, 3, 1, 4096},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ends[0]);
            auto& d = device();
            // A frame shown before the loss, presented as the next begins.
            frame([&] { queueSprite(*graphics); });
            graphics->beginRender();
            d.clearLog();
            window->loseDisplayAtLook(c.look);
            for (UInt i = 0; i < c.sprites; ++i) queueSprite(*graphics);
            graphics->endRender();
            // And the next frame.
            frame([&] { queueSprite(*graphics); });
            sReached r;
            r.clears = countOf(d, eCall::Clear);
            r.scenes = countOf(d, eCall::BeginScene);
            r.sceneEnds = countOf(d, eCall::EndScene);
            r.presents = countOf(d, eCall::Present);
            for (const auto& draw : d.draws()) r.primitives += draw.primitiveCount;
            r.lost = platform::displayLost();
            const bool sent = ::write(ends[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
            ::_exit(sent ? 0 : 2);
        }
        ::close(ends[1]);
        int status = 0;
        const pid_t ended = qvtest::waitChild(pid, &status, std::chrono::seconds(30));
        // The few bytes wait in the pipe for the child's end.
        sReached r;
        const bool got = ended == pid && ::read(ends[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
        ::close(ends[0]);
        ASSERT_EQ(ended, pid) << "the frames never ended";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && got) << "the child failed, status " << status;
        EXPECT_TRUE(r.lost);
        EXPECT_EQ(r.clears, c.clears);
        EXPECT_EQ(r.scenes, c.clears);
        EXPECT_EQ(r.primitives, c.primitives);
        EXPECT_EQ(r.sceneEnds, 0u);
        EXPECT_EQ(r.presents, 0u);
    }
}

TEST_F(cGraphicsTest, ResetRetriesAreBoundedThenThePreviousModeIsTriedOnce) {
    start();
    auto& d = device();
    // The user asks for full screen; every reset into it fails.
    iSettings::getInstance()->setPropertyT(u"graphics", u"fullscreen", Bool(true));
    graphics->setFullscreenRequest(true);
    d.failResets(cGraphics::kResetAttempts);
    d.clearLog();
    frame([&] { queueSprite(*graphics); });
    const auto resets = d.callsOf(eCall::Reset);
    ASSERT_EQ(resets.size(), cGraphics::kResetAttempts + 1);
    for (UInt i = 0; i < cGraphics::kResetAttempts; ++i) EXPECT_EQ(resets[i].c, 0u) << "full screen attempt " << i;
    EXPECT_EQ(resets.back().c, 1u);  // back in a window
    EXPECT_EQ(clock->sleeps(), std::vector<std::uint32_t>(cGraphics::kResetAttempts, 100));
    EXPECT_FALSE(graphics->isFullScreen());
    EXPECT_FALSE(graphics->getFullscreenRequest());
    Bool stored = true;
    iSettings::getInstance()->getPropertyT(u"graphics", u"fullscreen", stored);
    EXPECT_FALSE(stored);
    EXPECT_EQ(countOf(d, eCall::DrawIndexedPrimitive), 1u);
}

TEST_F(cGraphicsTest, AResetThatNeverSucceedsRaisesTheDirectXError) {
    start();
    auto& d = device();
    graphics->setFullscreenRequest(true);
    d.failResets(cGraphics::kResetAttempts + 1, kErrOutOfVideoMemory);
    try {
        graphics->beginRender();
        FAIL() << "no error";
    } catch (const String& e) {
        EXPECT_EQ(e.rfind("Direct3D function call failed\nReset(...)\nD3DERR_OUTOFVIDEOMEMORY\n\nCall Stack:\n", 0), 0u)
            << e;
        EXPECT_NE(e.find("void cGraphics::reset()\nvoid cGraphics::beginRender()"), String::npos) << e;
    }
    EXPECT_EQ(countOf(d, eCall::Reset), cGraphics::kResetAttempts + 1);
}

struct sSwitchCase {
    const char* name;
    bool fullscreen;
    const char* constants;
    bool resets;
    friend void PrintTo(const sSwitchCase& _c, std::ostream* _os) { *_os << _c.name; }
};

class SwitchRequest : public cGraphicsTest, public ::testing::WithParamInterface<sSwitchCase> {};

TEST_P(SwitchRequest, IsCarriedOutUnlessTheConstantsRefuseIt) {
    const sSwitchCase& c = GetParam();
    sGraphicsConfig config;
    config.settings = c.fullscreen ? R"(fullscreen="1")" : R"(fullscreen="0")";
    config.constants = c.constants;
    start(config);
    auto& d = device();
    iSettings::getInstance()->setPropertyT(u"graphics", u"fullscreen", Bool(!c.fullscreen));
    graphics->setFullscreenRequest(true);
    d.clearLog();
    for (int i = 0; i < 3; ++i) frame([&] { queueSprite(*graphics); });
    EXPECT_EQ(countOf(d, eCall::Reset), c.resets ? 1u : 0u);
    EXPECT_EQ(graphics->isFullScreen(), c.resets ? !c.fullscreen : c.fullscreen);
    // A refused request stays pending and is examined on every frame.
    EXPECT_EQ(graphics->getFullscreenRequest(), !c.resets);
    EXPECT_EQ(countOf(d, eCall::DrawIndexedPrimitive), 3u);
    EXPECT_EQ(window->isFullscreen(), graphics->isFullScreen());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SwitchRequest,
    ::testing::Values(sSwitchCase{"WindowToFullScreen", false, "", true},
                      sSwitchCase{"WindowOnlyWindowed", false, R"(only_windowed="1")", false},
                      sSwitchCase{"WindowOnlyFullScreenStillSwitches", false, R"(only_fullscreen="1")", true},
                      sSwitchCase{"FullScreenToWindow", true, "", true},
                      sSwitchCase{"FullScreenOnlyFullScreen", true, R"(only_fullscreen="1")", false}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(cGraphicsTest, AFullScreenWithAWindowTooLargeForTheWorkAreaStays) {
    sGraphicsConfig config;
    config.settings = R"(width="1920" height="1080" fullscreen="1")";
    start(config);
    iSettings::getInstance()->setPropertyT(u"graphics", u"fullscreen", Bool(false));
    graphics->setFullscreenRequest(true);
    device().clearLog();
    frame([] {});
    EXPECT_EQ(countOf(device(), eCall::Reset), 0u);
    EXPECT_TRUE(graphics->getFullscreenRequest());
}

TEST_F(cGraphicsTest, AFailedDeviceCreationIsReported) {
    prepare({});
    system->failures().failCreateDevice = 1;
    try {
        cGraphics g(nullptr);
        FAIL() << "no error";
    } catch (const String& e) {
        EXPECT_EQ(e,
                  "Direct3D function call failed\nCreateDevice(...)\nD3DERR_NOTAVAILABLE\n\nCall Stack:\n"
                  "cGraphics::cGraphics(HWND _hwnd)");
    }
    // Nothing is left behind: the next renderer can be made.
    EXPECT_EQ(iGraphics::getInstance(), nullptr);
    graphics = std::make_unique<cGraphics>(nullptr);
    EXPECT_NE(graphics->getDevice(), nullptr);
}

TEST_F(cGraphicsTest, ADeviceWithoutStencilFormatsIsRefused) {
    prepare({});
    system->failures().depthFormats = {FMT_D16};
    try {
        cGraphics g(nullptr);
        FAIL() << "no error";
    } catch (const String& e) {
        EXPECT_EQ(e, "Default video card dosn't support stensil buffer.\ncGraphics::cGraphics(HWND _hwnd)");
    }
    system->failures().depthFormats = {FMT_D15S1};
    graphics = std::make_unique<cGraphics>(nullptr);
    EXPECT_EQ(device().getPresentParameters().autoDepthStencilFormat, UInt(FMT_D15S1));
}

TEST_F(cGraphicsTest, ASecondRendererIsRefused) {
    start();
    EXPECT_THROW(cGraphics second(nullptr), String);
    EXPECT_EQ(iGraphics::getInstance(), graphics.get());
}

// The report's layout, from the failing call up through its callers, and the
// same text on any thread.
void failingCall() {
    QV_TRY
        raiseDirectXError(kErrDeviceLost, "Present(...)");
    QV_CATCH("void failingCall()")
}

String reportOf() {
    try {
        QV_TRY
            failingCall();
        QV_CATCH("void caller()")
    } catch (const String& e) {
        return e;
    }
    return "";
}

TEST(DirectXError, TheReportNamesTheCallTheCodeAndTheCallStack) {
    const String expected =
        "Direct3D function call failed\nPresent(...)\nD3DERR_DEVICELOST\n\nCall Stack:\nvoid failingCall()\nvoid "
        "caller()";
    EXPECT_EQ(reportOf(), expected);
    EXPECT_EQ(errorTrace(), expected);
    String fromThread;
    std::thread([&] { fromThread = reportOf(); }).join();
    EXPECT_EQ(fromThread, expected);
    clearErrorTrace();
}

}  // namespace
