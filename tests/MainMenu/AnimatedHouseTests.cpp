/*
 * Checks how a menu house alternates between resting on its first picture and playing its
 * animation. Each test loads a house from a short XML string holding the ranges under test, then
 * advances it by hand, one fixed time step per process pass, and observes its wait, play count and
 * animation position. Waits are drawn at random, so the seed is fixed to make runs repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "MainMenu/AnimatedHouse.h"
#include "Ui/Button.h"
#include "Ui/View.h"
#include "support/MouseHarness.h"
#include "support/UiSupport.h"
#include "system/ErrorTrace.h"
#include "system/Random.h"

using namespace Engine;

namespace {

// A sixteenth of a second is exact in binary, so sixteen steps add up to exactly 1.0 and positions
// can be compared with ==.
constexpr Float kDt = 1.0f / 16.0f;

// A four-frame strip of one second, at (200, 300), 100 x 80.
std::string houseXml(const char* ranges) {
    // The ranges go in as raw attribute text, so an empty string yields a house with neither
    // attribute.
    return std::string(
               "<House Visible='1' Enable='1' Picture='MainMenu/house_mill_anim.png' position='200 300'"
               " size='100 80' anim_length='1' frames_count='4' anim_columns='4' ") +
           ranges + "/>";
}

class AnimatedHouseTest : public ::testing::Test {
protected:
    void SetUp() override { randomSeed(1); }
    void TearDown() override {
        m_house.reset();
        clearErrorTrace();
    }
    void load(const char* ranges) {
        m_house = std::make_unique<cAnimatedHouse>(nullptr);
        auto xml = qvtest::parseXML(houseXml(ranges));
        m_house->loadXML(xml.get());
    }
    void frame() { UI::runProcessPass(); }

    // Frames until the house leaves its rest (its animation moves), at most
    // `limit`; the number of frames run.
    int restFrames(int limit) {
        int n = 0;
        while (n < limit && m_house->getAnimPosition() == 0.0f) {
            frame();
            ++n;
        }
        return n;
    }

    qvtest::ManualTimer m_timer{kDt};
    qvtest::FakeResources m_resources;
    qvtest::MouseHarness m_mouse;
    std::unique_ptr<cAnimatedHouse> m_house;
};

TEST_F(AnimatedHouseTest, LoadingReadsTheRangesAndRestsOnTheFirstFrame) {
    load("PlayCicles='2 4' WaitInterval='2.5 5'");
    EXPECT_EQ(m_house->getPlayCountLow(), 2);
    EXPECT_EQ(m_house->getPlayCountHigh(), 4);
    EXPECT_FLOAT_EQ(m_house->getWaitLow(), 2.5f);
    EXPECT_FLOAT_EQ(m_house->getWaitHigh(), 5.0f);
    EXPECT_EQ(m_house->getPlayCount(), 0);
    EXPECT_GE(m_house->getWait(), 2.5f);
    EXPECT_LE(m_house->getWait(), 5.0f);
    EXPECT_FALSE(m_house->getPlayAnimation());
    EXPECT_EQ(m_house->getAnimPosition(), 0.0f);
    cAnimButton* area = m_house->getClickArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->getParent(), m_house.get());
    EXPECT_EQ(area->getPosition(), Vector2(200, 300));
    EXPECT_EQ(area->getSize(), Vector2(100, 80));
    // Fully transparent yet visible and enabled, so the area can take clicks without showing.
    EXPECT_EQ(area->getAlpha(), 0.0f);
    EXPECT_TRUE(area->isVisible());
    EXPECT_TRUE(area->isEnabled());
}

TEST_F(AnimatedHouseTest, AHouseRestsPlaysItsCountAndRestsAgain) {
    struct Case {
        const char* ranges;
        // Plays counted down before the house rests again.
        int count;
    };
    const Case cases[] = {
        {"PlayCicles='1 1' WaitInterval='2 5'", 1},
        {"PlayCicles='3 3' WaitInterval='2 5'", 3},
        // A count range at or below 0: the count becomes 1 and the house
        // does not freeze on its last frame.
        {"PlayCicles='0 0' WaitInterval='2 5'", 1},
        {"PlayCicles='-3 0' WaitInterval='2 5'", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ranges);
        load(c.ranges);
        for (int round = 0; round < 2; ++round) {
            const Float wait = m_house->getWait();
            ASSERT_GE(wait, 2.0f);
            ASSERT_LE(wait, 5.0f);
            // Rests on frame 0 for the wait, to the frame; the frame that
            // ends the rest already plays.
            const int rest = restFrames(200);
            // A wait of 2.3 s is 36.8 steps, so the 37th frame uses it up and already plays; hence
            // the rounding up.
            EXPECT_EQ(rest, static_cast<int>(std::ceil(wait / kDt)));
            EXPECT_EQ(m_house->getPlayCount(), c.count);
            // The rest of the one-second play (15 frames), then the count
            // minus one more frames holding the last picture.
            int frames = 0;
            int atEnd = 0;
            while (m_house->getAnimPosition() != 0.0f && frames < 100) {
                frame();
                ++frames;
                if (m_house->getAnimPosition() >= 1.0f) {
                    ++atEnd;
                    EXPECT_EQ(m_house->getAnimFrame(), 3u);
                }
            }
            // The frame that ended the rest left the position at 1/16. With a count of 1, the
            // fifteenth further frame returns it to 0. With 3, the fifteenth and sixteenth hold at
            // the end and the seventeenth returns it, giving 17 frames, 2 of them at the end.
            EXPECT_EQ(frames, 14 + c.count);
            EXPECT_EQ(atEnd, c.count - 1);
            EXPECT_EQ(m_house->getAnimFrame(), 0u);
        }
    }
}

TEST_F(AnimatedHouseTest, AHouseWithoutRangesKeepsPlayingInsteadOfFreezing) {
    load("");
    EXPECT_EQ(m_house->getWait(), 0.0f);
    Float lastPosition = 0;
    int restarts = 0;
    for (int f = 0; f < 80; ++f) {
        frame();
        // The position falls only when the play starts over. Eighty frames are five seconds,
        // enough for at least four restarts of a one-second strip.
        if (m_house->getAnimPosition() < lastPosition) ++restarts;
        lastPosition = m_house->getAnimPosition();
    }
    EXPECT_GE(restarts, 4);
}

TEST_F(AnimatedHouseTest, AClickOnARestingHouseStartsItAndAClickWhileItPlaysIsIgnored) {
    load("PlayCicles='1 1' WaitInterval='30 30'");
    frame();
    ASSERT_GT(m_house->getWait(), 29.0f);
    m_mouse.moveTo(210, 310);
    m_mouse.click();
    // The click only ends the wait; the position first moves on the next frame.
    EXPECT_EQ(m_house->getWait(), 0.0f);
    EXPECT_EQ(m_house->getPlayCount(), 1);
    EXPECT_EQ(m_house->getAnimPosition(), 0.0f);
    frame();
    EXPECT_FLOAT_EQ(m_house->getAnimPosition(), kDt);
    for (int i = 0; i < 4; ++i) frame();
    m_mouse.click();
    EXPECT_EQ(m_house->getPlayCount(), 1);
    EXPECT_FLOAT_EQ(m_house->getAnimPosition(), 5 * kDt);
    // A click beside the house does nothing.
    for (int i = 0; i < 12; ++i) frame();
    // Five frames played plus twelve make seventeen, one more than the sixteen-step play, so the
    // house is resting again with a new wait near 30.
    ASSERT_EQ(m_house->getAnimPosition(), 0.0f);
    m_mouse.moveTo(400, 310);
    m_mouse.click();
    EXPECT_GT(m_house->getWait(), 29.0f);
}

}  // namespace
