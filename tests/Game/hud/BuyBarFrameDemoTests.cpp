// The animal bar's frame against the buttons it holds, in every level of both
// catalogues: the frame the level picks leaves as much room right of its last
// button as left of its first, and the buttons stand one step apart, so no
// empty slot shows where a button the level does not sell would stand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/Levels.h"
#include "Ui/Picture.h"
#include "Ui/TextButton.h"
#include "support/GameDriver.h"
#include "support/ScreenRect.h"
#include "support/Unavailable.h"

using namespace Engine;

namespace {

qvtest::sRect rectOf(const cControl& _c) {
    const Vector2& p = _c.getPosition();
    const Vector2 half = _c.getSize() * 0.5f;
    return {p.x - half.x, p.y - half.y, p.x + half.x, p.y + half.y};
}

TEST(BuyBarFrameDemo, TheFrameFitsTheButtonsOfEveryLevel) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Bea"));
    cLevels& levels = *cLevels::getInstance();
    for (const bool story : {false, true}) {
        isStoryMode = story;
        levels.loadXML();
        ASSERT_FALSE(levels.records.empty()) << (story ? "story" : "normal");
        for (UInt index = 0; index < levels.records.size(); ++index) {
            const cLevels::sLevel& record = levels.records[index];
            SCOPED_TRACE(record.Name.narrow() + (story ? " (story)" : " (normal)"));
            levels.currentLevel = index;
            auto panel = std::make_unique<cStatusPanel>();
            const cPicture* frame = panel->getBuyPetsPanel();
            ASSERT_NE(frame, nullptr);
            std::vector<qvtest::sRect> shown;
            for (Int i = 0; i < cStatusPanel::BUY_BUTTONS; ++i) {
                const cTextAnimButton* button = panel->getBuyButton(i);
                EXPECT_EQ(button->isOwnVisible(), panel->isBuyButtonForSale(i)) << "buy button " << i;
                if (button->isOwnVisible()) shown.push_back(rectOf(*button));
            }
            ASSERT_GE(shown.size(), 2u);
            const qvtest::sRect box = rectOf(*frame);
            const Float left = shown.front().left - box.left;
            const Float right = box.right - shown.back().right;
            EXPECT_GT(left, 0) << "the first button " << qvtest::str(shown.front()) << " stands out of the frame "
                               << qvtest::str(box);
            EXPECT_NEAR(right, left, 2.0f)
                << "the frame " << qvtest::str(box) << " ends " << std::lround(right) << " px right of its last button "
                << qvtest::str(shown.back()) << ", its first stands " << std::lround(left) << " px in";
            const Float step = shown[1].left - shown[0].left;
            for (size_t b = 2; b < shown.size(); ++b)
                EXPECT_NEAR(shown[b].left - shown[b - 1].left, step, 1.0f)
                    << "between buttons " << b - 1 << " and " << b;
        }
    }
    isStoryMode = false;
}

}  // namespace
