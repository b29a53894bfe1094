/*
 * Drives a scroll box with a simulated mouse and compares what its callbacks log with what a
 * press, drag, release or hide should report. make() builds a shown panel holding one box,
 * frameAt() moves the cursor and runs one frame, and both callbacks write to the shared g_log. A
 * drag is logged at once by the press, release or hide, while a changed value is reported by the
 * step that follows. Expected values place the cursor linearly along the track between Min and
 * Max.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Ui/Scavenger.h"
#include "Ui/ScrollBox.h"
#include "support/MouseHarness.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

using Events = std::vector<std::string>;
Events g_log;

// The stream prints six significant digits, so 7.5f is logged as "change 7.5" and 10 as "change
// 10". Tiny rounding errors do not show in the log, so tests that need the exact value ask the
// box.
void onChange(cView* v, Float value) {
    EXPECT_NE(dynamic_cast<cScrollBox*>(v), nullptr);
    std::ostringstream line;
    line << "change " << value;
    g_log.push_back(line.str());
}
void onDrag(cView*, Bool dragging) { g_log.push_back(dragging ? "drag on" : "drag off"); }

class ScrollBoxTest : public ::testing::Test {
protected:
    // The roots go before freeAll, so whatever their destruction leaves to the scavenger is freed
    // within the same test. The log is emptied last, because it is global and would carry events
    // into the next test.
    void TearDown() override {
        roots.clear();
        cScavenger::freeAll();
        g_log.clear();
    }

    // A box under a shown panel. The default track covers 150..250 at
    // y = 100 and maps it to 0..10; the thumb is 10 x 10.
    cScrollBox* make(const std::string& attributes = "position='200 100' size='100 10' Max='10' Min='0'") {
        panel = new cView(nullptr);
        roots.emplace_back(panel);
        panel->show();
        panel->enable();
        auto* box = new cScrollBox(panel);
        // The callbacks are set after loading and the log is emptied afterwards, so a test starts
        // with no events from the setup. The box is not put into roots: it belongs under the
        // panel, which is.
        box->loadXML(qvtest::parseXML("<s Visible='1' Enable='1' " + attributes +
                                      "><Slider Visible='1' Enable='1' size='10 10'/></s>")
                         .get());
        box->setOnChange(onChange);
        box->setOnDrag(onDrag);
        g_log.clear();
        return box;
    }

    // One frame: the movement, then the per-frame steps.
    Events frameAt(Float x, Float y) {
        // Emptied before the movement, so the result holds the events of this frame alone.
        g_log.clear();
        mouse.moveTo(x, y);
        mouse.step();
        return g_log;
    }

    // Members are destroyed in reverse order: roots still held go before the mouse, the timer and
    // the resources.
    qvtest::FakeResources resources;
    qvtest::ManualTimer timer{0.02f};
    qvtest::MouseHarness mouse;
    cView* panel = nullptr;
    std::vector<std::unique_ptr<cView>> roots;
};

}  // namespace

TEST_F(ScrollBoxTest, PressOnTheTrackMovesTheThumbUnderTheCursorAndReportsOnce) {
    cScrollBox* box = make();
    EXPECT_EQ(box->getSlider()->getPosition(), Vector2(150, 100));
    mouse.moveTo(225, 100);
    mouse.press();
    // The press alone starts the drag; the value has to wait for the next step.
    EXPECT_EQ(g_log, Events{"drag on"});
    EXPECT_TRUE(box->isDragging());
    // 225 is 75 of 100 units along the track, so the value is 0.75 * 10 = 7.5.
    EXPECT_EQ(frameAt(225, 100), Events{"change 7.5"});
    EXPECT_EQ(box->getValue(), 7.5f);
    EXPECT_EQ(box->getSlider()->getPosition(), Vector2(225, 100));
    // Holding still reports nothing.
    EXPECT_EQ(frameAt(225, 100), Events{});
    mouse.step();
    EXPECT_EQ(g_log, Events{});
}

TEST_F(ScrollBoxTest, DraggingBeyondTheEndsGivesExactlyMaxOrMinOnce) {
    struct Case {
        const char* attributes;
        Float along[5];  // cursor positions on the layout axis, one per frame
        Events expected;
    };
    // In the first case 240 gives 9, 400 is held at 10, 450 and 251 give 10 again and are not
    // reported, and 100 gives 0. In the second, 200 is half way: -1.7 + 0.5 * 2.4 = -0.5. In the
    // third, 75 is a quarter along y: -4 + 0.25 * 8 = -2.
    const Case cases[] = {
        {"position='200 100' size='100 10' Max='10' Min='0'",
         {240, 400, 450, 251, 100},
         {"change 9", "change 10", "change 0"}},
        // A range whose mapping does not round back to Max at the far end.
        {"position='200 100' size='100 10' Max='0.7' Min='-1.7'",
         {200, 300, 260, 250, 0},
         {"change -0.5", "change 0.7", "change -1.7"}},
        // Vertical: the track covers 50..150 on y.
        {"position='100 100' size='10 100' Max='4' Min='-4' Layout='1'",
         {75, 151, 500, 40, 10},
         {"change -2", "change 4", "change -4"}},
    };
    // The second position lies beyond the far end, the last beyond the near
    // end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        cScrollBox* box = make(c.attributes);
        const Bool vertical = box->getLayout() == 1;
        auto at = [&](Float v) { return vertical ? Vector2(100, v) : Vector2(v, 100); };
        // Press on the track itself, away from the thumb.
        const Vector2 start = box->getPosition() + (vertical ? Vector2(0, 20) : Vector2(20, 0));
        mouse.moveTo(start.x, start.y);
        mouse.press();
        // This step takes in the value change caused by the press itself; clearing the log after
        // it leaves just the five positions to compare.
        mouse.step();
        g_log.clear();
        Events all;
        for (size_t i = 0; i < 5; ++i) {
            const Events frame = frameAt(at(c.along[i]).x, at(c.along[i]).y);
            all.insert(all.end(), frame.begin(), frame.end());
            if (i == 1 || i == 2) {
                // Compared exactly, since the logged text would round a near miss such as
                // 0.69999999 to 0.7.
                EXPECT_EQ(box->getValue(), box->getMax());
            }
        }
        EXPECT_EQ(all, c.expected);
        EXPECT_EQ(box->getValue(), box->getMin());
        mouse.release();
        // Removes this case's panel, or the next case would have two boxes under the cursor.
        roots.clear();
    }
}

TEST_F(ScrollBoxTest, ReleaseAnywhereEndsTheDragOnce) {
    cScrollBox* box = make();
    mouse.moveTo(200, 100);
    mouse.press();
    // The cursor is far below the track here, and the drag still holds until the release.
    frameAt(230, 300);
    g_log.clear();
    mouse.moveTo(600, 500);
    mouse.release();
    // No step ran between the move to 600 and the release, so that position is not reported as a
    // value.
    EXPECT_EQ(g_log, Events{"drag off"});
    EXPECT_FALSE(box->isDragging());
    EXPECT_EQ(frameAt(160, 100), Events{});
}

TEST_F(ScrollBoxTest, PressOnTheThumbOverTheTrackStartsOneDrag) {
    cScrollBox* box = make();
    box->setPosition(5.0f);
    EXPECT_EQ(box->getSlider()->getPosition(), Vector2(200, 100));
    // 202 lies on the track and also on the thumb, which covers 195 to 205.
    mouse.moveTo(202, 100);
    mouse.press();
    // Both the track and the thumb took the press.
    EXPECT_EQ(box->getState(), BUTTON_PRESSED);
    EXPECT_EQ(box->getSlider()->getState(), BUTTON_PRESSED);
    EXPECT_EQ(g_log, Events{"drag on"});
    // The thumb's centre goes to the cursor: 60 of 100 units gives 6. Keeping the 2 units between
    // press and centre would give 5.8.
    EXPECT_EQ(frameAt(210, 100), Events{"change 6"});
    g_log.clear();
    mouse.release();
    EXPECT_EQ(g_log, Events{"drag off"});
}

TEST_F(ScrollBoxTest, SetPositionShowsAValueWithoutReportingOrClamping) {
    cScrollBox* box = make();
    box->setPosition(15.0f);
    EXPECT_EQ(box->getValue(), 15.0f);
    // 15 on a range of 0 to 10 is one and a half track lengths from 150, so the thumb lies 50
    // units past the far end.
    EXPECT_EQ(box->getSlider()->getPosition(), Vector2(300, 100));
    EXPECT_EQ(g_log, Events{});
}

TEST_F(ScrollBoxTest, HidingThePanelDuringADragEndsIt) {
    cScrollBox* box = make();
    mouse.moveTo(200, 100);
    mouse.press();
    g_log.clear();
    panel->hide();
    // Hiding ends the drag by itself, without a step or a release.
    EXPECT_EQ(g_log, Events{"drag off"});
    EXPECT_FALSE(box->isDragging());
    // The release finds the button no longer listening.
    mouse.release();
    EXPECT_EQ(g_log, Events{"drag off"});
}

TEST_F(ScrollBoxTest, BoxWithoutAValueMappingKeepsItsValue) {
    struct Case {
        const char* attributes;
        Vector2 thumb;
    };
    const Case cases[] = {
        // No range: the thumb sits on the near end.
        {"position='200 100' size='100 10' Max='3' Min='3' Value='3'", Vector2(150, 100)},
        {"position='200 100' size='100 10' Max='0' Min='0' Value='2'", Vector2(150, 100)},
        // Another layout: no axis, the thumb at the centre.
        {"position='200 100' size='100 10' Max='10' Min='0' Value='2' Layout='2'", Vector2(200, 100)},
        // A track of no length.
        {"position='200 100' size='0 10' Max='10' Min='0' Value='2'", Vector2(200, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        cScrollBox* box = make(c.attributes);
        const Float before = box->getValue();
        EXPECT_EQ(box->getSlider()->getPosition(), c.thumb);
        // Setting the value must also cope with a range or track of zero, where the mapping would
        // divide by zero; the NaN check below covers the same hazard while dragging.
        box->setPosition(before);
        // At 200 the cursor is within the track in the first three cases; on the track of no
        // length it is still over the thumb, 195 to 205.
        mouse.moveTo(200, 100);
        mouse.press();
        EXPECT_TRUE(box->isDragging());
        EXPECT_EQ(frameAt(230, 100), Events{});
        EXPECT_EQ(frameAt(900, 100), Events{});
        EXPECT_EQ(box->getValue(), before);
        EXPECT_FALSE(std::isnan(box->getSlider()->getPosition().x));
        mouse.release();
        roots.clear();
    }
}

TEST_F(ScrollBoxTest, LoadReadsValuesAndTheThumb) {
    cScrollBox* box = make("position='200 100' size='100 10' Max='20' Min='10' Value='15' Layout='0'");
    EXPECT_EQ(box->getMax(), 20);
    EXPECT_EQ(box->getMin(), 10);
    EXPECT_EQ(box->getValue(), 15);
    EXPECT_EQ(box->getSlider()->getSize(), Vector2(10, 10));
    // 15 is half way from 10 to 20, which is the centre of the track.
    EXPECT_EQ(box->getSlider()->getPosition(), Vector2(200, 100));
    EXPECT_EQ(box->getSlider()->getParent(), box);
    // Moving the box takes the thumb along.
    box->cButton::setPosition(Vector2(300, 200));
    EXPECT_EQ(box->getSlider()->getPosition(), Vector2(300, 200));
}
