// The progress screen: the bar's travel towards the reported value, the
// pictures on its edge, its effects, a layout without the bar's lid, and the
// closing callback.
#include <gtest/gtest.h>

#include "ShellFixtures.h"
#include "Ui/Picture.h"
#include "Ui/ProgressFloat.h"
#include "Ui/PyroEffect.h"
#include "Ui/Scavenger.h"
#include "graphics/PyroLibrary.h"
#include "platform/particles/Particles.h"
#include "shell/LoadProgress.h"
#include "support/GameFolders.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

const char* const EFFECT_FILE = R"(<ParticleEffect version="1"><Emitter name="Sparks">
<Layer texture="pyro/spark.png" rate="40" life="1"/></Emitter></ParticleEffect>)";

int g_closed = 0;
const void* g_closedScreen = nullptr;
void onClosed(cLoadProgress* _closing) {
    ++g_closed;
    g_closedScreen = _closing;
}

class LoadProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_closed = 0;
        library = std::make_unique<platform::cNullParticleLibrary>(log, platform::sNullParticleOptions{});
        setPyroLibrary(library.get());
    }
    void TearDown() override {
        cScavenger::freeAll();
        setPyroLibrary(nullptr);
    }
    void start(const std::string& _layout = qvtest::LOADER_LAYOUT) {
        folders.data("Loader/Loader.xml", _layout);
        folders.data("pyro/spark.pyro", EFFECT_FILE);
        for (const char* name : {"background.png", "bar.png", "lid.png", "runner.png"})
            folders.data(std::string("Loader/") + name, "");
        folders.start();
    }
    // Seconds until the bar is done, checking every frame that it never
    // moves back or past the target.
    Float runToEnd(cLoadProgress& _progress, Float _limit = 60) {
        Float time = 0;
        Float last = _progress.getBar()->getCurrentValue();
        while (!_progress.isDone() && time < _limit) {
            UI::runProcessPass();
            time += timer.getDt();
            const Float value = _progress.getBar()->getCurrentValue();
            EXPECT_GE(value, last);
            EXPECT_LE(value, _progress.getTarget());
            last = value;
        }
        return time;
    }

    qvtest::cGameFolders folders;
    qvtest::TestTextures textures;
    qvtest::ManualTimer timer{0.02f};
    std::shared_ptr<platform::cParticleCallLog> log = std::make_shared<platform::cParticleCallLog>();
    std::unique_ptr<platform::iParticleLibrary> library;
};

}  // namespace

// The whole bar takes a time proportional to the bar time (a level's bar
// is slower than a screen's), and the runner follows the edge.
TEST_F(LoadProgressTest, BarTravelsInProportionToTheBarTime) {
    start();
    Float times[2] = {};
    const Float barTimes[2] = {3, 10};
    for (int i = 0; i < 2; ++i) {
        cLoadProgress progress(nullptr, barTimes[i]);
        EXPECT_TRUE(progress.isVisible());
        EXPECT_TRUE(progress.isEnabled());
        progress.setProgress(1);
        EXPECT_FLOAT_EQ(progress.getTarget(), 100);
        times[i] = runToEnd(progress);
        EXPECT_TRUE(progress.isDone());
        EXPECT_GE(times[i], barTimes[i]);
        EXPECT_LE(times[i], barTimes[i] + 0.1f);
        const Vector2 edge = progress.getBar()->getLid()->getPosition();
        const Vector2 runner = progress.getLidPicture()->getPosition();
        EXPECT_FLOAT_EQ(runner.x, edge.x);
        EXPECT_FLOAT_EQ(runner.y, edge.y - 46);
        EXPECT_FLOAT_EQ(edge.x, 600);  // the bar's right end
    }
    EXPECT_NEAR(times[1] / times[0], 10.0f / 3.0f, 0.05f);
}

// The loader reports a little more every frame: however the reports come,
// the bar is at its end one bar time after the first when the loading is
// quicker than the bar, and soon after the last report when it is slower.
TEST_F(LoadProgressTest, BarOfManySmallReportsKeepsTheBarTime) {
    start();
    const struct {
        Float loading;  // seconds until the report reaches 1
        Float most;     // the bar is done within
    } cases[] = {{0.5f, 10.1f}, {4, 10.1f}, {9.5f, 10.1f}, {14, 14.3f}};
    for (const auto& c : cases) {
        cLoadProgress progress(nullptr, 10);
        Float time = 0;
        while (!progress.isDone() && time < 60) {
            progress.setProgress(time < c.loading ? time / c.loading : 1);
            UI::runProcessPass();
            time += timer.getDt();
        }
        EXPECT_TRUE(progress.isDone()) << c.loading;
        EXPECT_GE(time, 10) << c.loading;
        EXPECT_LE(time, c.most) << c.loading;
    }
}

// A report that jumps ahead while the bar moves: the bar goes on towards
// the new target without ever passing it; at the target the speed is kept
// and the value clamped.
TEST_F(LoadProgressTest, BarFollowsReportsWithoutOvershooting) {
    start();
    cLoadProgress progress(nullptr, 3);
    progress.setProgress(0.2f);
    for (int i = 0; i < 10; ++i) UI::runProcessPass();
    const Float speed = progress.getSpeed();
    EXPECT_GT(speed, 0);
    progress.setProgress(0.8f);
    UI::runProcessPass();
    EXPECT_NE(progress.getSpeed(), speed);
    for (int i = 0; i < 600; ++i) {
        UI::runProcessPass();
        EXPECT_LE(progress.getBar()->getCurrentValue(), 80);
    }
    EXPECT_FLOAT_EQ(progress.getBar()->getCurrentValue(), 80);
    const Float resting = progress.getSpeed();
    UI::runProcessPass();
    EXPECT_FLOAT_EQ(progress.getSpeed(), resting);
    EXPECT_FLOAT_EQ(progress.getBar()->getCurrentValue(), 80);
    EXPECT_FALSE(progress.isDone());
}

TEST_F(LoadProgressTest, EffectsSitOnTheEdgeAndStart) {
    start(std::string(qvtest::LOADER_LAYOUT)
              .replace(std::string(qvtest::LOADER_LAYOUT).rfind("</Loader>"), 9,
                       "<Effects>"
                       "<E pyro_file='pyro/spark.pyro' Visible='1' Enable='1'/>"
                       "<E pyro_file='pyro/spark.pyro' EffectOffset='5 -7' Visible='1' "
                       "Enable='1'/>"
                       "<F pyro_file='pyro/spark.pyro' Visible='1' Enable='1'/>"
                       "</Effects></Loader>"));
    cLoadProgress progress(nullptr, 3);
    cPicture* lid = progress.getBar()->getLid();
    std::vector<cPyroEffect*> effects;
    for (cView* child : lid->getChildren())
        if (auto* effect = dynamic_cast<cPyroEffect*>(child)) effects.push_back(effect);
    ASSERT_EQ(effects.size(), 3u);
    int withOffset = 0;
    for (cPyroEffect* effect : effects) {
        EXPECT_TRUE(effect->isStarted());
        const Vector2 d = effect->getPosition() - lid->getPosition();
        if (d.x == 5 && d.y == -7)
            ++withOffset;
        else
            EXPECT_TRUE(d.x == 0 && d.y == 0);
    }
    EXPECT_EQ(withOffset, 1);
}

// The bar's lid carries everything else: a layout without it is refused
// with a text that names the layout file.
TEST_F(LoadProgressTest, LayoutWithoutLidIsAnError) {
    const std::string layouts[] = {
        "<Loader><Progress Picture='Loader/bar.png' Visible='1' Enable='1'/></Loader>",
        "<Loader><LidPic Picture='Loader/runner.png'/></Loader>",
    };
    for (const std::string& layout : layouts) {
        SCOPED_TRACE(layout);
        qvtest::cGameFolders local;
        local.data("Loader/Loader.xml", layout);
        local.data("Loader/bar.png", "");
        local.data("Loader/runner.png", "");
        local.start();
        try {
            cLoadProgress progress(onClosed, 3);
            ADD_FAILURE() << "no error";
        } catch (const std::string& _text) {
            EXPECT_NE(_text.find("\"Loader/Loader.xml\" has no Lid."), std::string::npos) << _text;
            EXPECT_NE(_text.find("cLoadProgress::loadXML"), std::string::npos) << _text;
        }
        local.stop();
    }
    clearErrorTrace();
}

TEST_F(LoadProgressTest, ClosingCallsTheCallbackOnce) {
    start();
    const void* screen = nullptr;
    {
        cLoadProgress progress(onClosed, 3);
        screen = &progress;
        EXPECT_EQ(g_closed, 0);
    }
    EXPECT_EQ(g_closed, 1);
    // The owner learns which screen closed: an old one deleted after a new
    // one was made must not make it forget the new one.
    EXPECT_EQ(g_closedScreen, screen);
}

// A bar without length: nothing moves and the bar counts as done.
TEST_F(LoadProgressTest, ZeroLengthBarIsDone) {
    std::string layout = qvtest::LOADER_LAYOUT;
    layout.replace(layout.find("ProgressMaxValue='100'"), 22, "ProgressMaxValue='0'");
    start(layout);
    cLoadProgress progress(nullptr, 3);
    progress.setProgress(1);
    for (int i = 0; i < 5; ++i) UI::runProcessPass();
    EXPECT_TRUE(progress.isDone());
    EXPECT_FLOAT_EQ(progress.getSpeed(), 0);
}
