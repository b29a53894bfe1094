// The main menu's Awards button on the demo data, as a new player meets it:
// the gallery fades in over the menu with nothing presented, a hovered award
// shows its tip with the bar of its progress, and its Return brings the main
// screen back.
#include <gtest/gtest.h>

#include <string>

#include "Game/buildings/HouseProgress.h"
#include "MainMenu/MainMenu.h"
#include "platform/input/DikCodes.h"
#include "progression/Award.h"
#include "progression/AwardButton.h"
#include "progression/AwardManager.h"
#include "progression/Awards.h"
#include "support/GameDriver.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

using qvtest::kWait;

TEST(AwardsMenu, AwardsOpensTheGalleryAndReturnBringsTheMenuBack) {
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.until([] { return cMainMenu::getInstance() && cMainMenu::getInstance()->isIdle(); }, kWait,
                           "the main menu"));
    game.step(30);
    game.type(u"Ann");
    game.key(platform::dik::Return);
    cMainMenu& menu = *cMainMenu::getInstance();
    ASSERT_TRUE(game.until([&] { return menu.getMainScreen().isVisible(); }, kWait, "the main screen"));
    game.step(30);
    ASSERT_NE(cAwardManager::getInstance(), nullptr);

    game.click(menu.getMainScreen().getAwardsButton());
    ASSERT_TRUE(game.until(
        [] {
            return cAwards::getInstance() && cAwards::getInstance()->isVisible() &&
                   cAwards::getInstance()->getFadeState() == 0;
        },
        kWait, "the gallery"));
    cAwards& gallery = *cAwards::getInstance();
    EXPECT_EQ(gallery.m_onClose, &cMainMenu::onAwardsFinish);
    EXPECT_NE(gallery.m_onClose, &cAwardManager::onAwardsOk);
    // Earned goals while the menu shows the gallery present nothing.
    setAwardCounter(cAwardManager::AWARD_05, 1);
    game.step(30);
    EXPECT_EQ(cAwardManager::getInstance()->getCurrentAward(), nullptr);
    EXPECT_TRUE(gallery.isEnabled());
    EXPECT_TRUE(gallery.getButton(0)->isVisible());

    // Hovered, a progress award's tip draws its bar filled by the progress
    // over the goal, from the bar's left end: empty at no progress, and no
    // bar at all once the goal is reached.
    struct sTipCase {
        Int award;
        const char16_t* key;
        UInt progress;
        const char16_t* text;
        Float filled;  // -1: no bar
    };
    const sTipCase tips[] = {
        {1, u"LevelCompleteCount", 0, u"0/1", 0},        {2, u"ShopUpgradedItemsCount", 0, u"0/26", 0},
        {2, u"ShopUpgradedItemsCount", 13, u"13/26", 0.5f}, {2, u"ShopUpgradedItemsCount", 25, u"25/26", 25.0f / 26},
        {2, u"ShopUpgradedItemsCount", 26, u"", -1},
    };
    for (const sTipCase& c : tips) {
        SCOPED_TRACE(std::string("award ") + std::to_string(c.award) + " at " + std::to_string(c.progress));
        cProfile::setUInt(c.key, c.progress);
        cAwardButton& button = *gallery.getButton(c.award);
        game.moveTo(20, 300);
        game.moveTo(button.getPosition().x, button.getPosition().y);
        game.step(5);
        cAwardTip& tip = button.getTip();
        ASSERT_TRUE(tip.isShown());
        cHouseProgress& bar = tip.getProgress();
        if (c.filled < 0) {
            EXPECT_FALSE(bar.isShown());
            EXPECT_FALSE(tip.getProgressText().isShown());
            continue;
        }
        ASSERT_TRUE(bar.isShown());
        ASSERT_TRUE(bar.getSubstrate().isShown()) << "the bar's empty frame";
        EXPECT_EQ(tip.getProgressText().getText(), WString(c.text));
        const iGraphics::sSprite& drawn = bar.getSprite();
        const Float left = bar.getPosition().x - bar.getSize().x / 2;
        EXPECT_NEAR(drawn.m_topLeft.x, left, 0.01f);
        EXPECT_NEAR(drawn.m_topRight.x - drawn.m_topLeft.x, bar.getSize().x * c.filled, 0.01f);
        EXPECT_NEAR(drawn.m_right - drawn.m_left, c.filled, 0.001f) << "the picture is cut, not squeezed";
    }
    game.moveTo(20, 300);

    game.click(gallery.getReturnButton());
    ASSERT_TRUE(game.until([&] { return cAwards::getInstance() == nullptr && menu.getMainScreen().isVisible(); }, kWait,
                           "the main screen after the gallery"));
    game.stop();
}

}  // namespace
