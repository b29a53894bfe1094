// The main menu's Awards button on the demo data, as a new player meets it:
// the gallery fades in over the menu with nothing presented, and its Return
// brings the main screen back.
#include <gtest/gtest.h>

#include "MainMenu/MainMenu.h"
#include "platform/input/DikCodes.h"
#include "progression/Award.h"
#include "progression/AwardButton.h"
#include "progression/AwardManager.h"
#include "progression/Awards.h"
#include "support/GameDriver.h"

using namespace Engine;

namespace {

constexpr Float kWait = 30;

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

    game.click(gallery.getReturnButton());
    ASSERT_TRUE(game.until([&] { return cAwards::getInstance() == nullptr && menu.getMainScreen().isVisible(); }, kWait,
                           "the main screen after the gallery"));
    game.stop();
}

}  // namespace
