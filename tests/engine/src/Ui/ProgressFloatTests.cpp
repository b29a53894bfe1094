/*
 * Checks that a progress bar, built from an XML element or in code, cuts its sprite at the filled
 * share and keeps its lid on the moving edge. The fixture makes and owns the bars, and the tests
 * compare sprite corners and texture coordinates with values worked out by hand. Bars whose
 * geometry is checked sit at 100,100 with size 40 by 20, so they cover 80..120 x 90..110. Loading,
 * the value setters and progressChanged refresh the sprite, while setSide alone leaves it as it
 * was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Ui/ProgressFloat.h"
#include "Ui/Scavenger.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

class ProgressTest : public ::testing::Test {
protected:
    // The owned bars go first and the scavenger queue is drained after them. A queued view that is
    // deleted by its owner drops out of the queue, so freeAll does not delete it a second time.
    void TearDown() override {
        roots.clear();
        cScavenger::freeAll();
    }

    // roots takes ownership before loading, so the bar is freed even if loadXML throws. The parsed
    // document is a temporary that dies at the end of its statement; the returned pointer stays
    // valid until TearDown.
    cProgressFloat* make(const std::string& xml) {
        auto* bar = new cProgressFloat(nullptr);
        roots.emplace_back(bar);
        bar->loadXML(qvtest::parseXML(xml).get());
        return bar;
    }

    qvtest::FakeResources resources;
    qvtest::ManualTimer timer{0.02f};
    std::vector<std::unique_ptr<cView>> roots;
};

// The sprite's corners and texture rectangle in one comparable record.
struct Quad {
    // quadOf and the expected tables fill these by position. All twelve have one type, so a
    // swapped pair would still compile.
    Float tlx, tly, trx, try_, blx, bly, brx, bry;
    Float left, top, right, bottom;
};

Quad quadOf(const iGraphics::sSprite& s) {
    return {s.m_topLeft.x,     s.m_topLeft.y,     s.m_topRight.x, s.m_topRight.y, s.m_bottomLeft.x, s.m_bottomLeft.y,
            s.m_bottomRight.x, s.m_bottomRight.y, s.m_left,       s.m_top,        s.m_right,        s.m_bottom};
}

void expectQuad(const Quad& a, const Quad& e) {
    // got, want and names must keep the same order, because the index pairs a number with its
    // label. EXPECT_NEAR does not stop the test, so one run reports every value that is off.
    const Float got[] = {a.tlx, a.tly, a.trx, a.try_, a.blx, a.bly, a.brx, a.bry, a.left, a.top, a.right, a.bottom};
    const Float want[] = {e.tlx, e.tly, e.trx, e.try_, e.blx, e.bly, e.brx, e.bry, e.left, e.top, e.right, e.bottom};
    const char* names[] = {"tl.x", "tl.y", "tr.x", "tr.y", "bl.x",  "bl.y",
                           "br.x", "br.y", "left", "top",  "right", "bottom"};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << names[i];
}

}  // namespace

TEST_F(ProgressTest, HalfValueCutsThePictureAtTheSide) {
    // The bar covers 80..120 x 90..110; the picture is cut, not squeezed:
    // the moving edge's texture coordinate moves by the same share.
    struct Case {
        UInt side;
        Quad expected;
    };
    const Case cases[] = {
        {0, {100, 90, 120, 90, 100, 110, 120, 110, 0.5f, 0, 1, 1}},  // fills from the right edge
        {1, {80, 90, 100, 90, 80, 110, 100, 110, 0, 0, 0.5f, 1}},    // from the left edge
        {2, {80, 100, 120, 100, 80, 110, 120, 110, 0, 0.5f, 1, 1}},  // lower half of the image, from the bottom
        {3, {80, 90, 120, 90, 80, 100, 120, 100, 0, 0, 1, 0.5f}},    // from the top
        {4, {80, 90, 120, 90, 80, 110, 120, 110, 0, 0, 1, 1}},       // no cut
        {7, {80, 90, 120, 90, 80, 110, 120, 110, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Side " << c.side);
        // 40 of 80 is a share of 0.5, so Side 0 moves the left edge from 80 to 80 + 0.5 * 40 = 100
        // and the texture's left from 0 to 0.5. A maximum other than the default 100 shows that
        // the share really uses it.
        cProgressFloat* bar = make("<p position='100 100' size='40 20' Side='" + std::to_string(c.side) +
                                   "' ProgressMaxValue='80' ProgressCurrentValue='40'/>");
        expectQuad(quadOf(bar->getSprite()), c.expected);
    }
}

TEST_F(ProgressTest, ValueIsClampedWhenDrawnAndAMaximumOfZeroOrBelowIsEmpty) {
    struct Case {
        Float max, value;
        Float stored;
        Float topY;  // Side 2: the top edge, 90 full to 110 empty
    };
    const Case cases[] = {
        {100, 150, 100, 90},                                     // above the maximum: full, stored as the maximum
        {100, -5, 0, 110},                                       // below 0: empty, stored as 0
        {100, 100, 100, 90}, {100, 0, 0, 110}, {0, 10, 0, 110},  // no maximum: empty, never a division by zero
        {0, 0, 0, 110},      {-10, 5, 0, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " of " << c.max);
        cProgressFloat* bar = make("<p position='100 100' size='40 20' Side='2'/>");
        // The maximum is set first, so the value is held against the row's own limit. No
        // progressChanged call follows: the setters have to refresh the sprite themselves.
        bar->setMaxValue(c.max);
        bar->setCurrentValue(c.value);
        EXPECT_EQ(bar->getCurrentValue(), c.stored);
        const iGraphics::sSprite& s = bar->getSprite();
        EXPECT_FLOAT_EQ(s.m_topLeft.y, c.topY);
        EXPECT_FLOAT_EQ(s.m_topRight.y, c.topY);
        EXPECT_FALSE(std::isnan(s.m_top));
        // The texture is cut by the same share as the height: an empty bar has its top at 110,
        // which gives (110 - 90) / 20 = 1, and a full one at 90 gives 0.
        EXPECT_FLOAT_EQ(s.m_top, (c.topY - 90) / 20);
    }
}

TEST_F(ProgressTest, DefaultSideDependsOnHowTheBarIsMade) {
    // From an element without Side: 0. Built in code: 2.
    EXPECT_EQ(make("<p/>")->getSide(), 0u);
    cProgressFloat code(nullptr);
    EXPECT_EQ(code.getSide(), 2u);
    EXPECT_EQ(code.getMaxValue(), 100);
    EXPECT_EQ(code.getCurrentValue(), 0);
    // setSide takes effect at the next change.
    cProgressFloat* bar = make("<p position='100 100' size='40 20' ProgressCurrentValue='50'/>");
    // With Side 0 and 50 of 100 the left edge is at 100, and it must still be there after the
    // setter.
    bar->setSide(1);
    EXPECT_FLOAT_EQ(bar->getSprite().m_topLeft.x, 100);
    bar->progressChanged();
    EXPECT_FLOAT_EQ(bar->getSprite().m_topLeft.x, 80);
    EXPECT_FLOAT_EQ(bar->getSprite().m_topRight.x, 100);
}

TEST_F(ProgressTest, FrameCellMirroringAndColour) {
    // 0.75 of 2 frames is 1.5, which selects frame 1 with the cell 0.5..1. Side 0 at half then
    // moves the left to 0.5 + 0.5 * 0.5 = 0.75.
    cProgressFloat* bar = make(
        "<p position='100 100' size='40 20' Side='0' ProgressCurrentValue='50' Picture='bar.png' anim_columns='2' "
        "frames_count='2' anim_position='0.75' alpha='0.5' Visible='1'/>");
    const iGraphics::sSprite& s = bar->getSprite();
    // Frame 1 is the right half of the picture; half of it is cut away.
    EXPECT_FLOAT_EQ(s.m_left, 0.75f);
    EXPECT_FLOAT_EQ(s.m_right, 1.0f);
    // 0.5 * 255 is 127.5, rounded up to 128, or 0x80, in the alpha byte; the colour bytes stay
    // white.
    EXPECT_EQ(s.m_topLeft.color, 0x80FFFFFFu);
    bar->setInverseY(true);
    bar->progressChanged();
    EXPECT_FLOAT_EQ(bar->getSprite().m_top, 1.0f);
    EXPECT_FLOAT_EQ(bar->getSprite().m_bottom, 0.0f);
}

TEST_F(ProgressTest, LidSitsOnTheMiddleOfTheMovingEdge) {
    struct Case {
        UInt side;
        Float angle;
        Vector2 lid;
    };
    // A quarter full (the empty share is 0.75) on a bar covering 80..120 x
    // 90..110.
    const Case cases[] = {
        {0, 0, Vector2(110, 100)},
        {1, 0, Vector2(90, 100)},
        {2, 0, Vector2(100, 105)},
        {3, 0, Vector2(100, 95)},
        // Turned a quarter: the top edge at local y = 5 lies at x = 105.
        {2, 90, Vector2(105, 100)},
        {0, 90, Vector2(100, 90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Side " << c.side << " angle " << c.angle);
        // Side 0 puts the left edge at 80 + 0.75 * 40 = 110. Turning by 90 takes an offset (x, y)
        // from the centre to (y, -x), so (10, 0) becomes (0, -10) and the lid lands on 100,90.
        cProgressFloat* bar = make("<p position='100 100' size='40 20' angle='" + std::to_string(c.angle) + "' Side='" +
                                   std::to_string(c.side) +
                                   "' ProgressCurrentValue='25'><Lid Picture='lid.png' size='6 6' deep='3'/></p>");
        ASSERT_NE(bar->getLid(), nullptr);
        EXPECT_EQ(bar->getLid()->getParent(), bar);
        EXPECT_NEAR(bar->getLid()->getPosition().x, c.lid.x, 1e-4f);
        EXPECT_NEAR(bar->getLid()->getPosition().y, c.lid.y, 1e-4f);
        EXPECT_EQ(bar->getLid()->getSize(), Vector2(6, 6));
    }
}

TEST_F(ProgressTest, CopyAndReloadKeepOneLidEach) {
    cProgressFloat* bar = make(
        "<p position='100 100' size='40 20' Side='2' ProgressMaxValue='10' ProgressCurrentValue='5'><Lid/></p>");
    // The copy needs a lid of its own, because a view deletes its children and a shared lid would
    // be deleted twice. Half of 10 puts the top edge at 90 + 0.5 * 20 = 100, hence the lid at
    // 100,100.
    auto* copy = new cProgressFloat(*bar);
    roots.emplace_back(copy);
    EXPECT_EQ(copy->getMaxValue(), 10);
    EXPECT_EQ(copy->getCurrentValue(), 5);
    EXPECT_EQ(copy->getSide(), 2u);
    ASSERT_NE(copy->getLid(), nullptr);
    EXPECT_NE(copy->getLid(), bar->getLid());
    EXPECT_EQ(copy->getLid()->getParent(), copy);
    EXPECT_EQ(copy->getLid()->getPosition(), Vector2(100, 100));
    EXPECT_EQ(bar->getChildren().size(), 1u);

    // A second load has to replace the old lid, not add another child beside it.
    bar->loadXML(qvtest::parseXML("<p position='100 100' size='40 20' Side='2'><Lid/></p>").get());
    EXPECT_EQ(bar->getChildren().size(), 1u);
    EXPECT_EQ(*bar->getChildren().begin(), bar->getLid());
}
