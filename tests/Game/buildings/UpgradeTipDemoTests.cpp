// The hover tip of an upgrade the player cannot pay for, on the demo data:
// - the words for what is short and for the price, for every mix of money,
//   stone and wood;
// - every building of every world whose layout has an upgrade button (the
//   services and each kind of production house) has the tip's lines for an
//   upgrade out of reach;
// - in a level of each mode, every building offering an upgrade: with no
//   money, stone or wood its button is disabled, and the pointer resting on
//   it brings its tip, which says that money is short and the price in
//   words, never a bare number; once the player can pay, the tip says what
//   the upgrade does again;
// - every level of every upgrade of the cost table that takes goods shows
//   its whole price on its button's face: the money, and the picture and
//   count of each good in a row above it, the count of a good the depot
//   lacks in its own colour, every part inside the face and clear of the
//   others; a level that takes no goods keeps the button's own height.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/UpgradeFixtures.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/House.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/Game.h"
#include "Game/level/GameKinds.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Ui/MultilineTextBox.h"
#include "support/GameDriver.h"
#include "support/ScreenRect.h"
#include "support/Unavailable.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

namespace {

TEST(UpgradeTip, SaysWhatIsShortAndThePriceInWords) {
    struct Case {
        bool money, stone, wood;
        const char* lacking;
    };
    const Case shortCases[] = {
        {false, false, false, ""},
        {true, false, false, "Not enough money"},
        {false, true, false, "Not enough stone"},
        {false, false, true, "Not enough wood"},
        {true, true, false, "Not enough money and stone"},
        {false, true, true, "Not enough stone and wood"},
        {true, true, true, "Not enough money, stone and wood"},
    };
    for (const Case& c : shortCases) EXPECT_EQ(cUpgradeButton::shortText(c.money, c.stone, c.wood).narrow(), c.lacking);
    struct Price {
        ULong money;
        UInt stone, wood;
        const char* text;
    };
    const Price prices[] = {
        {600, 0, 0, "It costs 600 coins"},
        {1, 0, 0, "It costs 1 coin"},
        {600, 1, 0, "It costs 600 coins and 1 stone"},
        {600, 0, 2, "It costs 600 coins and 2 wood"},
        {1500, 4, 2, "It costs 1500 coins, 4 stone and 2 wood"},
        {0, 3, 0, "It costs 3 stone"},
    };
    for (const Price& p : prices) EXPECT_EQ(cUpgradeButton::priceText(p.money, p.stone, p.wood).narrow(), p.text);
}

// The tagged texts of a tip's layout.
std::vector<std::string> tipTags(iXML* _button) {
    std::vector<std::string> tags;
    iXML *tip = nullptr, *texts = nullptr, *text = nullptr;
    if (!_button->get(String("Tip"), tip) || !tip || !tip->get(String("Texts"), texts) || !texts) return tags;
    for (UInt i = 0; texts->get(i, text) && text; ++i) tags.push_back((*text)[u"Tag"].narrow());
    return tags;
}

TEST(UpgradeTipDemo, EveryBuildingWithAnUpgradeButtonHasTheLinesForAnUpgradeOutOfReach) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no built demo data";
    // The layouts as a level reads them.
    qvtest::GameDriver game;
    ASSERT_NE(game.startLevel(0), nullptr);
    std::vector<std::string> files;
    for (const char* service : {"Well", "Depot", "Car", "Airplane"})
        files.push_back(std::string("Game/Service/w#/") + service);
    for (Int kind = 0; kind < PROD_HOUSE_COUNT; ++kind)
        files.push_back(std::string("Game/Houses/w#/") + getProdHouseName(kind) + "House");
    size_t buttons = 0;
    for (Int world = 0; world < cLevels::WORLDS; ++world)
        for (std::string file : files) {
            file.replace(file.find('#'), 1, std::to_string(world));
            file += ".xml";
            SCOPED_TRACE(file);
            const cResourceRef<iXML> xml(cResourceManager::getInstance()->getXML(file));
            ASSERT_NE(xml.get(), nullptr);
            iXML* button = nullptr;
            if (!xml->get(String("UpgradeButton"), button) || !button) continue;
            ++buttons;
            const std::vector<std::string> tags = tipTags(button);
            for (const char* tag : {"Title", "Cost", "Short", "Price"})
                EXPECT_NE(std::find(tags.begin(), tags.end(), tag), tags.end()) << "no " << tag << " line";
            iXML* goods = nullptr;
            EXPECT_TRUE(button->get(String("Goods"), goods) && goods) << "no row for the goods of the price";
        }
    EXPECT_GT(buttons, files.size());
    EXPECT_TRUE(game.leaveLevel());
}

// The texts of a tip as they are drawn, top to bottom: each from the lines
// it is laid out in, shown and opaque.
std::vector<std::string> shownTexts(const cHouseTip& _tip) {
    std::vector<std::pair<Float, std::string>> lines;
    for (const auto& [tag, text] : _tip.getTexts()) {
        if (!text->isVisible()) continue;
        std::string drawn;
        for (const cTextLine* line : text->getLines())
            if (line->isVisible() && line->getAlpha() > 0.9f)
                drawn += (drawn.empty() ? "" : " ") + line->getText().narrow();
        if (!drawn.empty()) lines.emplace_back(text->getPosition().y, drawn);
    }
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(line.second);
    return out;
}

void rest(qvtest::GameDriver& _game, cControl& _on) {
    const qvtest::sRect r = qvtest::spriteRect(_on.getSprite());
    _game.moveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_TRUE(_game.runFor(1.0f));
}

TEST(UpgradeTipDemo, AnUpgradeOutOfReachSaysMoneyIsShortAndItsPrice) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no built demo data";
    struct Case {
        bool story;
        Int level;
    };
    for (const Case c : {Case{false, 2}, Case{true, 2}}) {
        SCOPED_TRACE(std::string(c.story ? "story" : "normal") + " level " + std::to_string(c.level));
        isStoryMode = c.story;
        qvtest::GameDriver game;
        cGame* screen = game.startLevel(c.level);
        ASSERT_NE(screen, nullptr);
        cLevel& level = *screen->getLevel();
        cStatusPanel& panel = *cStatusPanel::getInstance();
        cDepot& depot = *cDepot::getInstance();
        depot.removeProducts(PRODUCT_STONE, depot.counts[PRODUCT_STONE]);
        depot.removeProducts(PRODUCT_WOOD, depot.counts[PRODUCT_WOOD]);
        panel.changeMoney(0);
        // Every upgrade bought in the shop: each building offers its next
        // level (up to what a story level allows).
        size_t offered = 0;
        for (const auto& offer : qvtest::offerEveryUpgrade()) {
            cHouse* building = offer.first;
            cUpgradeButton* button = offer.second;
            ++offered;
            SCOPED_TRACE(cUpgrade::itemNames[building->getItem()].narrow());
            const Int index = static_cast<Int>(building->getUpgrade()) + (button->isNextLevel() ? 1 : 0);
            const cLevel::sUpgradeCost cost = level.getUpgradeCost(building->getItem(), index);
            button->updateButton();
            ASSERT_FALSE(button->isOwnEnabled());
            game.moveTo(0, 0);
            ASSERT_TRUE(game.runFor(0.5f));
            rest(game, *button);
            EXPECT_TRUE(button->getTip().isVisible()) << "no tip on a disabled upgrade";
            EXPECT_FLOAT_EQ(button->getTip().getAlpha(), 1.0f) << "the tip did not fade in";
            const std::vector<std::string> lines = shownTexts(button->getTip());
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0].rfind("Not enough money", 0), 0u) << lines[0];
            EXPECT_NE(lines[1].find(std::to_string(cost.money) + " coin"), std::string::npos) << lines[1];
            if (cost.stone != 0) {
                EXPECT_NE(lines[1].find(std::to_string(cost.stone) + " stone"), std::string::npos) << lines[1];
            }
            if (cost.wood != 0) {
                EXPECT_NE(lines[1].find(std::to_string(cost.wood) + " wood"), std::string::npos) << lines[1];
            }
            for (const std::string& line : lines)
                EXPECT_FALSE(!line.empty() && std::all_of(line.begin(), line.end(), ::isdigit)) << "a bare number";
            game.moveTo(0, 0);
            ASSERT_TRUE(game.runFor(1.0f));
            EXPECT_FALSE(button->getTip().isVisible());

            // Paid for: the tip says what the upgrade does.
            panel.changeMoney(cost.money);
            depot.addProduct(PRODUCT_STONE, cost.stone);
            depot.addProduct(PRODUCT_WOOD, cost.wood);
            button->updateButton();
            ASSERT_TRUE(button->isOwnEnabled());
            rest(game, *button);
            EXPECT_TRUE(button->getTip().isVisible());
            EXPECT_FLOAT_EQ(button->getTip().getAlpha(), 1.0f);
            const std::vector<std::string> paid = shownTexts(button->getTip());
            ASSERT_EQ(paid.size(), 2u);
            EXPECT_EQ(paid[0].rfind("Upgrade", 0), 0u) << paid[0];
            game.moveTo(0, 0);
            ASSERT_TRUE(game.runFor(1.0f));
            panel.changeMoney(0);
            depot.removeProducts(PRODUCT_STONE, depot.counts[PRODUCT_STONE]);
            depot.removeProducts(PRODUCT_WOOD, depot.counts[PRODUCT_WOOD]);
        }
        EXPECT_GT(offered, 0u);
        EXPECT_TRUE(game.leaveLevel());
    }
    isStoryMode = false;
}

// Each row of the cost table that takes stone or wood, for every building
// of a level of each mode that offers an upgrade: the building stands one
// level below the row, and its button shows the row's whole price.
TEST(UpgradeTipDemo, EveryUpgradeThatTakesGoodsShowsTheGoodsOfItsPriceOnItsButton) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no built demo data";
    using qvtest::str;
    for (const bool story : {false, true}) {
        SCOPED_TRACE(story ? "story" : "normal");
        isStoryMode = story;
        qvtest::GameDriver game;
        cGame* screen = game.startLevel(2);
        ASSERT_NE(screen, nullptr);
        cLevel& level = *screen->getLevel();
        cStatusPanel& panel = *cStatusPanel::getInstance();
        cDepot& depot = *cDepot::getInstance();
        size_t rows = 0;
        for (const auto& offer : qvtest::offerEveryUpgrade()) {
            cHouse* building = offer.first;
            cUpgradeButton* button = offer.second;
            ASSERT_TRUE(button->hasGoodsRow()) << cUpgrade::itemNames[building->getItem()].narrow();
            const UInt own = building->getUpgrade();
            for (Int index = 0; index < cLevel::UPGRADE_LEVELS; ++index) {
                const cLevel::sUpgradeCost cost = level.getUpgradeCost(building->getItem(), index);
                const Int below = index - (button->isNextLevel() ? 1 : 0);
                if ((cost.stone == 0 && cost.wood == 0) || below < 0) continue;
                building->setUpgrade(static_cast<UInt>(below));
                // The player holds one stone and no wood: a count short of
                // it shows in its own colour.
                panel.changeMoney(0);
                depot.removeProducts(PRODUCT_STONE, depot.counts[PRODUCT_STONE]);
                depot.removeProducts(PRODUCT_WOOD, depot.counts[PRODUCT_WOOD]);
                depot.addProduct(PRODUCT_STONE, 1);
                button->updateButton();
                if (!button->isVisible()) continue;
                ++rows;
                SCOPED_TRACE(cUpgrade::itemNames[building->getItem()].narrow() + " row " + std::to_string(index));
                game.step();
                EXPECT_EQ(button->getLabel()->getText().narrow(), std::to_string(cost.money));
                // The face of the generated button: 4 pixels in at the
                // sides, 3 at the top, 7 at the bottom, of its 30 rows.
                const qvtest::sRect picture = qvtest::spriteRect(button->getSprite());
                EXPECT_GT(button->getGrown(), 0) << "no room for the row of goods";
                const Float sy = picture.height() / (button->getSize().y - button->getGrown());
                const qvtest::sRect face{picture.left + 4, picture.top + 3 * sy, picture.right - 4,
                                         picture.bottom - 7 * sy};
                auto& label = *button->getLabel();
                const qvtest::sRect number = qvtest::textRect(label, label.getWidth(), label.getHeight());
                const qvtest::sRect coin = qvtest::spriteRect(label.getIcon().getSprite());
                EXPECT_TRUE(face.contains(number, 2)) << "number " << str(number) << ", face " << str(face);
                EXPECT_TRUE(face.contains(coin, 2)) << "coin " << str(coin) << ", face " << str(face);
                const UInt counts[cUpgradeButton::GOODS] = {cost.stone, cost.wood};
                const UInt held[cUpgradeButton::GOODS] = {1, 0};
                for (UInt g = 0; g < cUpgradeButton::GOODS; ++g) {
                    const cUpgradeButton::sGoodPrice& good = button->getGoodPrice(g);
                    SCOPED_TRACE(g == 0 ? "stone" : "wood");
                    EXPECT_EQ(good.icon->isVisible(), counts[g] != 0);
                    EXPECT_EQ(good.count->isVisible(), counts[g] != 0);
                    if (counts[g] == 0) continue;
                    EXPECT_EQ(good.count->getText().narrow(), std::to_string(counts[g]));
                    const DXColor color = good.count->getColor();
                    EXPECT_EQ(held[g] < counts[g], color.r > 0.6f && color.g < 0.3f)
                        << "the count of a good the depot " << (held[g] < counts[g] ? "lacks" : "holds");
                    const qvtest::sRect icon = qvtest::spriteRect(good.icon->getSprite());
                    const qvtest::sRect text =
                        qvtest::textRect(*good.count, good.count->getWidth(), good.count->getHeight());
                    for (const qvtest::sRect& part : {icon, text}) {
                        EXPECT_TRUE(face.contains(part, 2)) << str(part) << " leaves the face " << str(face);
                        EXPECT_FALSE(part.overlaps(number, 0)) << str(part) << " on the number " << str(number);
                        EXPECT_FALSE(part.overlaps(coin, 0)) << str(part) << " on the coin " << str(coin);
                    }
                    EXPECT_FALSE(icon.overlaps(text, 0)) << "icon " << str(icon) << ", count " << str(text);
                    EXPECT_GT(good.icon->getDeep(), button->getDeep());
                    EXPECT_GT(good.count->getDeep(), button->getDeep());
                }
            }
            // A level that takes no goods: the button at its own height.
            for (Int index = 0; index < cLevel::UPGRADE_LEVELS; ++index) {
                const cLevel::sUpgradeCost cost = level.getUpgradeCost(building->getItem(), index);
                const Int below = index - (button->isNextLevel() ? 1 : 0);
                if (cost.stone != 0 || cost.wood != 0 || below < 0) continue;
                building->setUpgrade(static_cast<UInt>(below));
                button->updateButton();
                EXPECT_EQ(button->getGrown(), 0);
                for (UInt g = 0; g < cUpgradeButton::GOODS; ++g)
                    EXPECT_FALSE(button->getGoodPrice(g).icon->isVisible());
                break;
            }
            building->setUpgrade(own);
        }
        EXPECT_GT(rows, 0u);
        EXPECT_TRUE(game.leaveLevel());
    }
    isStoryMode = false;
}

}  // namespace
