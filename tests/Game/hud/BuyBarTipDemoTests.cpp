// The animal shop's hover tips on the second demo level, through the real
// input path of the shared driver: the pointer resting on each buy button
// opens the tip that names it right under that button, centred on it and
// clear of every other buy button, and a click on the tip's words buys no
// animal (before, the dog's tip stood under the bull and the yak, and a click
// on "Buy: Dog" bought what lay beneath it).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Game/hud/StatusPanel.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Ui/TextButton.h"
#include "support/GameDriver.h"
#include "support/ScreenRect.h"

using namespace Engine;

namespace {

using qvtest::kWait;

qvtest::sRect rectOf(const cControl& _c) {
    const Vector2& p = _c.getPosition();
    const Vector2 half = _c.getSize() * 0.5f;
    return {p.x - half.x, p.y - half.y, p.x + half.x, p.y + half.y};
}

TEST(BuyBarTipDemo, EachBuyButtonsTipStandsUnderItAndTakesNoClick) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(1);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    cStatusPanel& panel = *cStatusPanel::getInstance();
    panel.changeMoney(100000);
    ASSERT_TRUE(game.runFor(0.5f));
    int visited = 0;
    for (Int i = 0; i < cStatusPanel::BUY_BUTTONS; ++i) {
        cTextAnimButton* button = panel.getBuyButton(i);
        cBuyPetSensor* sensor = panel.getBuySensor(i);
        if (!panel.isBuyButtonForSale(i) || !button || !sensor || !sensor->isShown()) continue;
        SCOPED_TRACE("buy button " + std::to_string(i));
        ++visited;
        const Vector2 at = sensor->getPosition();
        game.moveTo(at.x, at.y);
        cHouseTip& tip = sensor->getTip();
        ASSERT_TRUE(game.until([&] { return tip.isVisible() && tip.getAlpha() >= 1.0f; }, 3, "the tip"));
        const qvtest::sRect box = rectOf(tip);
        const qvtest::sRect own = rectOf(*button);
        EXPECT_NEAR((box.left + box.right) / 2, (own.left + own.right) / 2, 2.0f)
            << "the tip " << qvtest::str(box) << " is not centred under its button " << qvtest::str(own);
        EXPECT_GE(box.top, own.bottom - 1) << "the tip " << qvtest::str(box) << " covers its button";
        for (Int j = 0; j < cStatusPanel::BUY_BUTTONS; ++j) {
            cTextAnimButton* other = panel.getBuyButton(j);
            if (j == i || !other || !other->isVisible()) continue;
            EXPECT_FALSE(box.overlaps(rectOf(*other), 1.0f))
                << "the tip " << qvtest::str(box) << " covers buy button " << j << " " << qvtest::str(rectOf(*other));
        }
        // A click on the tip's words buys nothing.
        const ULong money = panel.getMoney();
        game.clickAt((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        ASSERT_TRUE(game.runFor(0.3f));
        EXPECT_EQ(panel.getMoney(), money) << "a click on the tip bought an animal";
        game.moveTo(400, 300);
        ASSERT_TRUE(game.until([&] { return !tip.isVisible(); }, 3, "the tip to go"));
    }
    EXPECT_GE(visited, 2);
    EXPECT_TRUE(level != nullptr);
    ASSERT_TRUE(game.leaveLevel());
}

}  // namespace
