// The depot's counts and its full mark on the demo data, as a player sees
// them in a level:
// - for every level of both modes, at every upgrade level of the depot of
//   its world, each box laid out with the widest count that upgrade can
//   hold: the digits lie on their plate, drawn over it, the plate inside
//   the box (the good's icon with the box picture under it), hiding at most
//   a third of its good's square and leaving three quarters of the good's
//   picture (its opaque pixels) in sight, and off every other box's good;
// - a full depot shows its mark, whose hover tip says how to make room in
//   that level (the car where a click on the depot opens the sell screen,
//   the upgrade while its button offers one) in place of the depot's own
//   tip; a click on it opens the sell screen; it goes when a good fits
//   again;
// - a depot with room for a small good but not for the larger one lying on
//   the field shows its mark too, from the moment that good lies there,
//   through the click it refuses and the blocking tip that click brings, its
//   tip saying there is no room for it; the mark goes once the good fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/goods/Product.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/vehicles/CarScreen.h"
#include "Ui/MultilineTextBox.h"
#include "support/GameDriver.h"
#include "support/ScreenRect.h"
#include "graphics/Mask.h"
#include "graphics/TextureMask.h"
#include "system/Decimal.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;
using qvtest::spriteRect;
using qvtest::sRect;
using qvtest::str;
using qvtest::textRect;

namespace {

// The demo catalogue's level whose market is open.
constexpr Int kMarketLevel = 2;
// Two rectangles touching by this much or less do not overlap.
constexpr Float kTouch = 1.0f;

// One row of the table: a level of a mode and the world its depot is of.
struct sDepotOfLevel {
    std::string level;
    Int world = 0;
};

// Every level of both catalogues, read as the game reads them.
std::vector<sDepotOfLevel> levelsOfBothModes() {
    std::vector<sDepotOfLevel> rows;
    cLevels& levels = *cLevels::getInstance();
    const Bool mode = isStoryMode;
    for (const Bool story : {false, true}) {
        isStoryMode = story;
        levels.loadXML();
        for (const cLevels::sLevel& record : levels.records)
            rows.push_back({std::string(story ? "story: " : "normal: ") + record.Name.narrow(), record.World});
    }
    isStoryMode = mode;
    levels.loadXML();
    return rows;
}

void empty(cDepot& _depot) {
    for (Int k = 0; k < PRODUCT_COUNT; ++k) _depot.removeProducts(static_cast<eProduct>(k), _depot.counts[k]);
}

// Of the counts 2.._capacity (what one kind can fill the depot with: the
// smallest good takes one unit), the one whose digits lay out widest.
UInt widestCount(const cTextLine& _proto, UInt _capacity) {
    cTextLine copy(_proto);
    UInt widest = 2;
    Float width = -1;
    for (UInt n = 2; n <= _capacity; ++n) {
        copy.setText(decimal(n));
        if (copy.getWidth() > width) {
            width = copy.getWidth();
            widest = n;
        }
    }
    return widest;
}

// Of the good's picture drawn in _icon, the share of its opaque pixels that
// _cover leaves in sight (sampled on a half-pixel grid); 1 for a picture
// whose alpha cannot be read.
Float shareInSight(const cControl& _good, const sRect& _icon, const sRect& _cover) {
    cMask grid;
    try {
        UI::loadTextureMask(_good.getPictureName(), grid);
    } catch (const std::string&) {
        return 1;
    }
    if (grid.getWidth() == 0 || grid.getHeight() == 0 || _icon.area() <= 0) return 1;
    constexpr Float kStep = 0.5f;
    Float opaque = 0, seen = 0;
    for (Float y = _icon.top + kStep / 2; y < _icon.bottom; y += kStep)
        for (Float x = _icon.left + kStep / 2; x < _icon.right; x += kStep) {
            Float u = (x - _icon.left) / _icon.width();
            if (_good.getInverseX()) u = 1 - u;
            const auto tx = static_cast<Int>(std::min(u, 0.999f) * static_cast<Float>(grid.getWidth()));
            const auto ty = static_cast<Int>(std::min((y - _icon.top) / _icon.height(), 0.999f) *
                                             static_cast<Float>(grid.getHeight()));
            if (!grid.isSet(tx, ty)) continue;
            opaque += 1;
            if (!_cover.containsPoint(x, y)) seen += 1;
        }
    return opaque > 0 ? seen / opaque : 1;
}

// What is wrong with the counts the depot shows now ("" when nothing is).
std::string countFaults(cDepot& _depot) {
    struct sBox {
        sRect icon, cell;
        const cBoxPic* box;
    };
    std::vector<sBox> boxes;
    for (cBoxPic* box : _depot.getBoxes()) {
        if (!box->isVisible()) continue;
        sBox b{spriteRect(box->getSprite()), spriteRect(box->getSprite()), box};
        const sRect under = spriteRect(box->getBoxPicture().getSprite());
        b.cell = {std::min(b.icon.left, under.left), std::min(b.icon.top, under.top),
                  std::max(b.icon.right, under.right), std::max(b.icon.bottom, under.bottom)};
        boxes.push_back(b);
    }
    std::string faults;
    size_t counted = 0;
    for (const sBox& b : boxes) {
        cTextLine* count = b.box->getCountText();
        if (!count || !count->isVisible()) continue;
        ++counted;
        const sRect digits = textRect(*count, count->getWidth(), count->getHeight());
        const cPicture* plate = b.box->getCountPlate();
        if (!plate || !plate->isVisible()) {
            faults += "count " + count->getText().narrow() + " " + str(digits) + " has no plate behind it; ";
            continue;
        }
        const sRect back = spriteRect(const_cast<cPicture*>(plate)->getSprite());
        if (!back.contains(digits, 0)) faults += "count " + str(digits) + " off its plate " + str(back) + "; ";
        if (!(plate->getDeep() > b.box->getDeep() && count->getDeep() > plate->getDeep()))
            faults += "count " + str(digits) + " not drawn over its plate over the good; ";
        // The good stays in sight: its plate hides at most a third of it.
        if (back.intersect(b.icon).area() > b.icon.area() / 3)
            faults += "plate " + str(back) + " hides its good " + str(b.icon) + "; ";
        // What a player recognises the good by is its picture: three
        // quarters of it stay in sight around the plate and its digits.
        sRect cover = back;
        cover.left = std::min(cover.left, digits.left);
        cover.top = std::min(cover.top, digits.top);
        cover.right = std::max(cover.right, digits.right);
        cover.bottom = std::max(cover.bottom, digits.bottom);
        if (const Float share = shareInSight(*b.box, b.icon, cover); share < 0.75f)
            faults += "plate " + str(back) + " leaves " + std::to_string(std::lround(share * 100)) + " % of its good " +
                      std::string(b.box->getPictureName()) + " " + str(b.icon) + " in sight; ";
        if (!b.cell.contains(back, 0)) faults += "plate " + str(back) + " outside its box " + str(b.cell) + "; ";
        for (const sBox& o : boxes)
            if (&o != &b && (o.icon.overlaps(back, kTouch) || o.icon.overlaps(digits, kTouch)))
                faults += "count " + str(digits) + " on " + str(back) + " over the next good " + str(o.icon) + "; ";
    }
    if (counted != boxes.size()) faults += std::to_string(boxes.size() - counted) + " boxes without a count; ";
    return faults;
}

TEST(DepotCountsDemo, EveryCountReadsOnItsPlateInsideItsBoxAtEveryUpgradeOfEveryLevel) {
    qvtest::GameDriver game;
    ASSERT_NE(game.startLevel(kMarketLevel), nullptr);
    cDepot& depot = *cDepot::getInstance();
    const std::vector<sDepotOfLevel> rows = levelsOfBothModes();
    ASSERT_GE(rows.size(), 2u);

    // The depots of the worlds the levels stand in, each checked once.
    std::map<Int, std::string> checked;
    for (const sDepotOfLevel& row : rows) {
        SCOPED_TRACE(row.level + " (world " + std::to_string(row.world) + ")");
        if (auto [at, fresh] = checked.try_emplace(row.world, row.level); !fresh) continue;
        const cResourceRef<iXML> xml(
            cResourceManager::getInstance()->getXML("Game/Service/w" + std::to_string(row.world) + "/Depot.xml"));
        empty(depot);
        depot.loadXML(xml.get());
        ASSERT_NE(depot.getCountProto(), nullptr);
        for (UInt upgrade = 0; upgrade < static_cast<UInt>(cLevel::UPGRADE_LEVELS); ++upgrade) {
            SCOPED_TRACE("upgrade " + std::to_string(upgrade));
            depot.setUpgrade(upgrade);
            empty(depot);
            // A kind on every place, each with the widest count the depot
            // holds at this upgrade, and one kind more: every box counts.
            const UInt count = widestCount(*depot.getCountProto(), depot.getCapacity(upgrade));
            size_t kinds = 0;
            for (Int k = 0; k < PRODUCT_COUNT && kinds <= depot.getProductPlaces().size(); ++k)
                if (!goodHas(k, GOOD_CAGED)) {
                    depot.addProduct(static_cast<eProduct>(k), count);
                    ++kinds;
                }
            ASSERT_TRUE(game.step());
            // Every kind shows, the one past the last place stacked on the first.
            ASSERT_EQ(depot.getBoxes().size(), kinds);
            EXPECT_EQ(countFaults(depot), "") << "count " << count;
        }
    }
    empty(depot);
    EXPECT_TRUE(game.leaveLevel());
}

// The middle of a control as it is drawn.
Vector2 middleOf(cControl& _control) {
    const sRect r = spriteRect(_control.getSprite());
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The texts of a hover tip that show, in their order.
std::vector<std::string> shownTexts(const cHouseTip& _tip) {
    std::vector<std::pair<Float, std::string>> lines;
    for (const auto& [tag, text] : _tip.getTexts())
        if (text->isVisible()) lines.emplace_back(text->getPosition().y, text->getText().narrow());
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(line.second);
    return out;
}

// Fills the depot of the running level to its last unit of room, then one
// good more; the mark shows only then.
void fillToTheBrim(qvtest::GameDriver& _game, cDepot& _depot) {
    empty(_depot);
    ASSERT_TRUE(_game.step());
    EXPECT_FALSE(_depot.getFullMark()->isVisible());
    while (_depot.canAddProduct(PRODUCT_WOOL, 2)) _depot.addProduct(PRODUCT_WOOL, 1);
    ASSERT_TRUE(_game.step());
    EXPECT_FALSE(_depot.isFull());
    EXPECT_FALSE(_depot.getFullMark()->isVisible());
    _depot.addProduct(PRODUCT_ORE, 1);
    ASSERT_TRUE(_game.step());
    ASSERT_TRUE(_depot.isFull());
    ASSERT_TRUE(_depot.getFullMark()->isVisible());
}

TEST(DepotCountsDemo, AFullDepotShowsItsMarkWhoseTipSaysHowToMakeRoom) {
    // The first level of the list has no sell screen; the market level has.
    struct Case {
        Int level;
        bool upgradeOffered;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {0, false, {"The depot is full", "Houses take goods from it as they work"}},
        {0, true, {"The depot is full", "Upgrade it to hold more goods"}},
        {kMarketLevel, false, {"The depot is full", "Click it to sell goods with the car"}},
        {kMarketLevel, true, {"The depot is full", "Sell goods with the car or upgrade it"}},
    };
    for (const Int levelIndex : {0, kMarketLevel}) {
        SCOPED_TRACE("level " + std::to_string(levelIndex));
        qvtest::GameDriver game;
        cGame* screen = game.startLevel(levelIndex);
        ASSERT_NE(screen, nullptr);
        cLevel& level = *screen->getLevel();
        cDepot& depot = *cDepot::getInstance();
        ASSERT_NE(depot.getFullMark(), nullptr);
        cDepotFullMark& mark = *depot.getFullMark();
        cUpgradeButton& upgrade = *depot.getUpgradeButton();
        fillToTheBrim(game, depot);
        EXPECT_GT(mark.getDeep(), depot.getDeep());
        EXPECT_EQ(mark.getLabel()->getText().narrow(), "FULL");

        // The pointer rests on the mark (over the depot): the mark's tip
        // shows, not the depot's, with the advice for this level.
        for (const Case& c : cases) {
            if (c.level != levelIndex) continue;
            SCOPED_TRACE(c.upgradeOffered ? "an upgrade offered" : "no upgrade offered");
            if (c.upgradeOffered)
                upgrade.show();
            else
                upgrade.hide();
            game.moveTo(0, 0);
            ASSERT_TRUE(game.runFor(0.5f));
            ASSERT_FALSE(mark.getTip().isVisible());
            const Vector2 at = middleOf(mark);
            game.moveTo(at.x, at.y);
            ASSERT_TRUE(game.runFor(1.0f));
            EXPECT_TRUE(mark.getTip().isVisible());
            EXPECT_EQ(shownTexts(mark.getTip()), c.lines);
            EXPECT_FALSE(depot.getTip().isVisible());
        }
        upgrade.updateButton();
        game.moveTo(0, 0);
        if (levelIndex == kMarketLevel) {
            // A click on the mark is the depot's: the sell screen opens.
            const Vector2 at = middleOf(mark);
            game.clickAt(at.x, at.y);
            cCarScreen& sell = *cCarScreen::getInstance();
            ASSERT_TRUE(game.until([&] { return sell.isReady(); }, 5, "the sell screen"));
            game.click(*sell.getProductLine(PRODUCT_ORE)->Sell1Button);
            game.click(*sell.getOkButton());
            ASSERT_TRUE(game.until([&] { return level.isReady(); }, 5, "the level back"));
        } else {
            depot.removeProducts(PRODUCT_ORE, 1);
            ASSERT_TRUE(game.step());
        }
        // A good fits again: the mark goes.
        EXPECT_FALSE(depot.isFull());
        EXPECT_FALSE(mark.isVisible());
        EXPECT_TRUE(game.leaveLevel());
    }
}

TEST(DepotCountsDemo, TheMarkStandsWhileAGoodOnTheFieldDoesNotFit) {
    // A new player: the blocking tip a refused good brings comes up.
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(kMarketLevel, u"Anne", {Tip_DepotIsFullness});
    ASSERT_NE(screen, nullptr);
    cDepot& depot = *cDepot::getInstance();
    cDepotFullMark& mark = *depot.getFullMark();
    // The smallest good and the largest, by the room each takes.
    eProduct small = PRODUCT_WOOL, large = PRODUCT_WOOL;
    for (Int k = 0; k < PRODUCT_COUNT; ++k) {
        if (goodHas(k, GOOD_CAGED) || goodHas(k, GOOD_FEED)) continue;
        const Float size = cProduct::productsInfo[k].DepotSize;
        if (size < cProduct::productsInfo[small].DepotSize) small = static_cast<eProduct>(k);
        if (size > cProduct::productsInfo[large].DepotSize) large = static_cast<eProduct>(k);
    }
    ASSERT_LT(cProduct::productsInfo[small].DepotSize, cProduct::productsInfo[large].DepotSize);
    empty(depot);
    while (depot.canAddProduct(large, 1)) depot.addProduct(small, 1);
    ASSERT_TRUE(depot.canAddProduct(small, 1));
    ASSERT_TRUE(game.step());
    // Nothing on the field is refused: no mark.
    EXPECT_FALSE(mark.isVisible());

    auto* good = new cProduct(large, true);
    good->setPosition(Vector2(400, 470));
    ASSERT_TRUE(game.step());
    EXPECT_TRUE(mark.isVisible()) << "a good that does not fit lies on the field";
    game.click(*good);
    ASSERT_TRUE(game.runFor(0.5f));
    ASSERT_TRUE(cProduct::isExist(good) && good->isVisible()) << "the depot took a good with no room for it";
    cTutorial& tutorial = *cTutorial::getInstance();
    ASSERT_TRUE(tutorial.getActiveTip() && tutorial.getActiveTipId() == Tip_DepotIsFullness);
    EXPECT_TRUE(mark.isVisible()) << "under the tip";
    game.seeTips();
    ASSERT_TRUE(game.runFor(0.5f));
    EXPECT_TRUE(mark.isVisible()) << "after the tip";

    // Its tip says there is no room for that good, and how to make room.
    const Vector2 at = middleOf(mark);
    game.moveTo(at.x, at.y);
    ASSERT_TRUE(game.runFor(1.0f));
    EXPECT_TRUE(mark.getTip().isVisible());
    const std::vector<std::string> lines = shownTexts(mark.getTip());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "No room for a good on the field");
    game.moveTo(0, 0);

    // Room made for it: the mark goes.
    while (!depot.canAddProduct(large, 1)) depot.removeProducts(small, 1);
    ASSERT_TRUE(game.step());
    EXPECT_FALSE(mark.isVisible());
    good->hide();
    empty(depot);
    EXPECT_TRUE(game.leaveLevel());
}

}  // namespace
