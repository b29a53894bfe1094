// A still screen under the real frame driver and timer: after a still frame
// the wait ends at the next picture of an animation shown, so a screen with
// one slow animation wakes at the animation's rate, not at the draw rate,
// while the animation keeps its pace and no game time is lost; the wait is
// one that an event ends.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "EngineTestSupport.h"
#include "Ui/Picture.h"
#include "Ui/Scavenger.h"
#include "support/UiSupport.h"
#include "system/NextChange.h"

using namespace Engine;

namespace {

// A renderer that finds a frame still when it draws the same pictures at the
// same places as the frame before, as the real one does by comparing.
class ComparingGraphics : public qvtest::RecordingGraphics {
public:
    void beginRender() override { m_frame.clear(); }
    void render(const sSprite& _sprite, cTexture* _texture, UInt, Byte) override {
        m_frame.emplace_back(_sprite.m_left, _sprite.m_top, _sprite.m_topLeft.x, _texture);
    }
    void endRender() override {
        m_saved = m_frame == m_shown;
        m_shown = m_frame;
    }
    [[nodiscard]] Bool wasFrameSaved() const override { return m_saved; }

private:
    using tRecord = std::tuple<Float, Float, Float, cTexture*>;
    std::vector<tRecord> m_frame, m_shown;
    Bool m_saved = false;
};

// A manual clock that tells the waits an event would end (idle) from plain
// sleeps.
class WaitClock : public platform::cManualClock {
public:
    using cManualClock::cManualClock;
    void idle(std::uint32_t _ms) override {
        ++idles;
        advance(_ms);
    }
    int idles = 0;
};

class StillWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setWindow(std::make_unique<platform::cFakeWindow>());
        auto clock = std::make_unique<WaitClock>(5000);
        m_clock = clock.get();
        platform::setClock(std::move(clock));
        m_timer = std::make_unique<cTimer>();
        m_graphics = std::make_unique<ComparingGraphics>();
        m_logic = std::make_unique<cLogic>();
        takeNextChange();
    }
    void TearDown() override {
        m_picture.reset();
        cScavenger::freeAll();
        m_logic.reset();
        m_graphics.reset();
        m_timer.reset();
        platform::setClock(nullptr);
        platform::setWindow(nullptr);
        takeNextChange();
        clearErrorTrace();
    }

    qvtest::FakeResources m_resources;
    WaitClock* m_clock = nullptr;
    std::unique_ptr<cTimer> m_timer;
    std::unique_ptr<ComparingGraphics> m_graphics;
    std::unique_ptr<cLogic> m_logic;
    std::unique_ptr<cPicture> m_picture;
};

}  // namespace

// A looping four-picture animation on an otherwise still screen, for three
// seconds of clock time: every picture is seen within 2 ms of when it is due,
// the game is handed all of the clock's time, and the frames number about
// two a picture (the change, then a wait for the next) plus the wakes the
// longest allowed wait forces, fewer than at the draw rate (180 in three
// seconds).
TEST_F(StillWaitTest, AStillScreenWakesForItsAnimationsNextPicture) {
    struct Case {
        const char* attributes;
        Float minFps;
        Float pictureSeconds;
        int mostFrames;
    };
    const Case cases[] = {
        // Longest wait 0.375 s: only the animation wakes the screen.
        {"anim_length='1.2'", 2, 0.3f, 24},
        // Longest wait 0.05 s (the game's own bound): a wake every 50 ms.
        {"anim_length='1.2'", 15, 0.3f, 90},
        // Twice as fast, played backwards.
        {"anim_length='0.6' AnimFlow='4'", 2, 0.15f, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + ", MinFps " + std::to_string(c.minFps));
        m_timer.reset();
        m_timer = std::make_unique<cTimer>();
        m_timer->setMinFps(c.minFps);
        m_picture = std::make_unique<cPicture>(nullptr);
        m_picture->loadXML(qvtest::parseXML(std::string("<p Visible='1' Enable='1' Picture='a.png' size='64 64' "
                                                        "PlayAnimation='1' frames_count='4' anim_columns='4' ") +
                                            c.attributes + "/>")
                               .get());
        m_picture->show();
        m_picture->enable();
        // Settle into the loop: the timer's first rate, the first still frame.
        for (int i = 0; i < 100 && !m_timer->isStill(); ++i) m_logic->process();
        ASSERT_TRUE(m_timer->isStill());
        const std::uint32_t start = m_clock->milliseconds();
        Float gameTime = 0;  // the steps the game was handed
        const bool backward = std::string(c.attributes).find("AnimFlow") != std::string::npos;
        UInt shown = m_picture->getAnimFrame();
        int frames = 0, changes = 0;
        const int idlesBefore = m_clock->idles;
        while (m_clock->milliseconds() - start < 3000) {
            m_logic->process();
            ++frames;
            gameTime += m_timer->getDt();
            const UInt now = m_picture->getAnimFrame();
            if (now == shown) continue;
            shown = now;
            ++changes;
            // How long ago the animation's clock crossed into this picture.
            const Float cell = c.pictureSeconds;
            const Float into = std::fmod(std::fmod(m_picture->getAnimPosition(), cell) + cell, cell);
            const Float late = backward ? cell - into : into;
            EXPECT_LT(late, 0.0025f) << "picture " << changes;
        }
        EXPECT_NEAR(changes, 3.0f / c.pictureSeconds, 1);
        EXPECT_LE(frames, c.mostFrames);
        EXPECT_GT(m_clock->idles - idlesBefore, frames / 3);
        EXPECT_NEAR(gameTime, static_cast<Float>(m_clock->milliseconds() - start) * 0.001f, 1e-3);
        m_picture.reset();
    }
}

// Nothing told: a still screen waits one draw tick, as before; a change told
// during a frame counts for the next wait only; the earliest change told wins.
TEST_F(StillWaitTest, TheEarliestChangeToldEndsTheNextWaitOnly) {
    struct Case {
        std::vector<Float> told;  // changes told during the frame, in game seconds
        Float timeScale;
        std::uint32_t waitMs;
    };
    const Case cases[] = {
        {{}, 1, 16},
        {{0.03f}, 1, 31},
        {{0.2f, 0.03f, 0.04f}, 1, 31},
        {{0.2f}, 1, 50},     // at most 3/4 of the longest step
        {{0.002f}, 1, 16},   // at least one draw tick
        {{-1.0f}, 1, 16},    // already due
        {{0.06f}, 2, 31},    // game time runs twice as fast
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.told) + " at time scale " + std::to_string(c.timeScale));
        m_timer->setTimeScale(c.timeScale);
        m_timer->setStill(true);
        for (Float t : c.told) changeWithin(t);
        const std::uint32_t before = m_clock->milliseconds();
        const int idles = m_clock->idles;
        m_timer->update();
        EXPECT_EQ(m_clock->milliseconds() - before, c.waitMs);
        EXPECT_EQ(m_clock->idles, idles + 1);
        // Told once: the next still frame waits one draw tick again.
        const std::uint32_t next = m_clock->milliseconds();
        m_timer->update();
        EXPECT_EQ(m_clock->milliseconds() - next, 16u);
    }
    // A frame that moved paces at the highest frame rate, whatever was told.
    m_timer->setTimeScale(1);
    m_timer->setStill(false);
    changeWithin(0.03f);
    const std::uint32_t before = m_clock->milliseconds();
    m_timer->update();
    EXPECT_EQ(m_clock->milliseconds() - before, 5u);
}
