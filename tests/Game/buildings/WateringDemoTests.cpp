// The first demo level on the shared driver: the player waters the field
// from the well until it is empty, the tufts show when their drops land, an
// empty well shows its arrow just above its roof, and a paid click refills
// it. A click on a building goes to the ground too wherever the meadow
// reaches under it: no
// building of the field, nor its buttons or the depot's goods, stands on it.
#include <gtest/gtest.h>

#include "Game/level/Game.h"
#include "Game/scenery/Grass.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/buildings/HouseProgress.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/Well.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/HousePlace.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/goods/Product.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/Car.h"
#include "Game/vehicles/CarScreen.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Storage.h"
#include "Ui/Picture.h"
#include "Ui/Scavenger.h"
#include "Ui/TextMoney.h"
#include "platform/input/DikCodes.h"
#include "support/GameDriver.h"
#include "support/ScreenRect.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "system/String.h"

using namespace Engine;

namespace {

using qvtest::kWait;

size_t shownTufts() {
    size_t shown = 0;
    for (const cGrass* grass : cRegistry<cGrass>::storage)
        if (grass->isOwnVisible()) ++shown;
    return shown;
}

TEST(WateringDemo, TheFirstLevelsWellWatersEmptiesAndRefills) {
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));

    cLevels::getInstance()->loadXML();
    cGame* screen = game.enterLevel(0);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    cWell* well = cWell::getInstance();
    ASSERT_TRUE(level && well);
    ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
    ASSERT_TRUE(game.confirmStartPanel());
    ASSERT_TRUE(game.until([&] { return !level->isFallingObjects(); }, 5, "the buildings landing"));
    game.step(2);
    const Float capacity = well->getCapacity();
    ASSERT_GT(capacity, 0);
    EXPECT_FLOAT_EQ(well->getWater(), capacity);
    EXPECT_TRUE(well->getWaterBar()->isVisible());
    // The hit test follows the water picture's mask.
    EXPECT_TRUE(well->hasMask());

    // The meadow between the rows of buildings, one tile apart.
    const Int presses = static_cast<Int>(capacity);
    for (Int i = 0; i < presses; ++i) {
        SCOPED_TRACE(i);
        const Float x = 200 + 40.0f * static_cast<Float>(i % 4) + (i >= 4 ? 200 : 0);
        const Float y = i % 2 ? 420 : 390;
        const size_t before = shownTufts();
        game.clickAt(x, y);
        EXPECT_FLOAT_EQ(well->getWater(), capacity - static_cast<Float>(i + 1));
        ASSERT_TRUE(game.until([&] { return shownTufts() > before; }, 3, "the drop landing"));
    }
    EXPECT_EQ(well->getStage(), 4);
    // Watering from the well spends nothing: the award for a win with no
    // house upgrades and no well refills still stands.
    EXPECT_FALSE(level->getBuildingUpgradedFlag());
    // Watering with an empty well: the arrow, and no water drawn.
    game.step(2);
    ASSERT_TRUE(well->canFill());
    EXPECT_TRUE(well->getCostText()->isVisible());
    game.clickAt(300, 440);
    EXPECT_TRUE(well->getArrow()->isVisible());
    {
        // The arrow stands at the well: over its picture, its point just
        // above the picture's top, not up among the animals.
        const cPicture& arrow = *well->getArrow();
        const Vector2 drawn = well->getGroundPos() + well->getFieldOffset();
        const Float top = drawn.y - well->getSize().y / 2;
        const Float point = arrow.getPosition().y + arrow.getSize().y / 2;
        EXPECT_NEAR(arrow.getPosition().x, drawn.x, well->getSize().x / 2);
        EXPECT_GE(point, top - 12) << "the arrow's point " << point << " far above the well's top " << top;
        EXPECT_LE(point, top + well->getSize().y / 3) << "the arrow's point " << point << " low on the well";
    }
    EXPECT_FLOAT_EQ(well->getWater(), 0);

    // A click on the well where it is drawn pays for the refill.
    const ULong money = cStatusPanel::getInstance()->getMoney();
    const UInt cost = well->getFillWellCost();
    ASSERT_GE(money, cost);
    const Vector2 drawn = well->getGroundPos() + well->getFieldOffset();
    game.clickAt(drawn.x, drawn.y);
    EXPECT_TRUE(well->isFilling());
    EXPECT_EQ(cStatusPanel::getInstance()->getMoney(), money - cost);
    EXPECT_FALSE(well->getArrow()->isVisible());
    // The refill ends that award for the level.
    EXPECT_TRUE(level->getBuildingUpgradedFlag());
    ASSERT_TRUE(game.until([&] { return !well->isFilling(); }, 10, "the refill"));
    EXPECT_FLOAT_EQ(well->getWater(), capacity);
    EXPECT_EQ(well->getStage(), 0);

    ASSERT_TRUE(game.leaveLevel());
    EXPECT_TRUE(cRegistry<cGrass>::storage.empty());
}

// Every control a player clicks on a building (the buildings, the plots,
// their upgrade buttons, the car's animal buttons) takes the click only
// where it is drawn and hit, and none of those points lies on the meadow;
// nor do the depot's goods. So a click meant for one never waters the
// ground under it: on the third level, where every building of the field
// stands, a click on the full well and one on the car grow no grass.
TEST(WateringDemo, NoBuildingOfTheFieldStandsOnTheMeadow) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(2);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    cWell* well = cWell::getInstance();
    cCar* car = cCar::getInstance();
    cDepot* depot = cDepot::getInstance();
    ASSERT_TRUE(well && car && depot && cAirplane::getInstance());
    game.seeTips();
    // The car's animal buttons and a depot with a good on every place.
    car->setUpgrade(2);
    car->showAnimalButtons(true);
    car->getPlusAnimalButton()->show();
    car->getMinusAnimalButton()->show();
    for (Int kind = 0; kind < 12; ++kind) depot->addProduct(static_cast<eProduct>(kind), 1);
    game.step(2);
    const cMovingZone& meadow = level->getGrassZone();

    std::vector<cButtonPrototype*> buttons;
    for (cHouse* house : cRegistry<cHouse>::storage) buttons.push_back(house);
    for (cHousePlace* plot : cHousePlace::allPlaces) buttons.push_back(plot);
    for (cHouse* house : cRegistry<cHouse>::storage) buttons.push_back(house->getUpgradeButton());
    buttons.push_back(car->getAnimalButton());
    buttons.push_back(car->getPlusAnimalButton());
    buttons.push_back(car->getMinusAnimalButton());
    size_t checked = 0;
    for (cButtonPrototype* button : buttons) {
        if (!button || !button->isVisible()) continue;
        ++checked;
        const iGraphics::sSprite& s = button->getSprite();
        for (Float y = std::min(s.m_topLeft.y, s.m_bottomRight.y); y <= std::max(s.m_topLeft.y, s.m_bottomRight.y);
             y += 2)
            for (Float x = std::min(s.m_topLeft.x, s.m_bottomRight.x); x <= std::max(s.m_topLeft.x, s.m_bottomRight.x);
                 x += 2)
                if (button->pointInRect(Vector2(x, y)) && meadow.isInside(Vector2(x, y))) {
                    ADD_FAILURE() << typeid(*button).name() << " at " << button->getPosition().x << ","
                                  << button->getPosition().y << " takes a click on the meadow at " << x << "," << y;
                    y = 1e9f;
                    break;
                }
    }
    EXPECT_GE(checked, 10u) << "the buildings, plot and car buttons of the third level";
    EXPECT_GE(depot->getBoxes().size(), 12u);
    for (const cBoxPic* box : depot->getBoxes()) {
        const Vector2 p = box->getPosition(), half = box->getSize() / 2;
        for (const Vector2& corner :
             {p - half, p + half, Vector2(p.x - half.x, p.y + half.y), Vector2(p.x + half.x, p.y - half.y)})
            EXPECT_FALSE(meadow.isInside(corner)) << "a good of the depot lies on the meadow at " << p.x << "," << p.y;
    }

    // The big tips of the grass (the feeding tip, the watering one) point
    // where a click grows grass, at no button of a building.
    cTutorial* tutorial = cTutorial::getInstance();
    ASSERT_NE(tutorial, nullptr);
    for (const eTipType type : {TIP_FISH_FEEDING, TIP_WATERING}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(tutorial->tryShowTip(Tip_Feeding, level, nullptr, type));
        const auto* tip = dynamic_cast<const cFlyingTip*>(tutorial->getActiveTip());
        ASSERT_TRUE(tip && tip->getArrow());
        // The arrow points down to the left: its lower left corner.
        const cPicture& arrow = *tip->getArrow();
        const Vector2 point = arrow.getPosition() + Vector2(-arrow.getSize().x / 2, arrow.getSize().y / 2);
        EXPECT_TRUE(meadow.isInside(point)) << "the arrow points at " << point.x << "," << point.y;
        for (cButtonPrototype* button : buttons)
            EXPECT_FALSE(button && button->isVisible() && button->pointInRect(point))
                << "the arrow points at " << typeid(*button).name() << " at " << point.x << "," << point.y;
        tutorial->hideTip(Tip_Feeding, true);
    }

    // The full well and the car clicked where they are drawn (the car's
    // sell screen opened and closed): no water drawn, no tuft.
    const Float water = well->getWater();
    ASSERT_GT(water, 0);
    const Vector2 atWell = well->getGroundPos() + well->getFieldOffset();
    game.clickAt(atWell.x, atWell.y);
    const Vector2 atCar = car->getGroundPos() + car->getFieldOffset();
    game.clickAt(atCar.x, atCar.y);
    ASSERT_TRUE(game.until([] { return cCarScreen::getInstance()->isReady(); }, 3, "the sell screen"));
    cCarScreen::onCancelButton(nullptr);
    ASSERT_TRUE(game.until([&] { return level->isReady(); }, 3, "the level again"));
    game.runFor(1);
    EXPECT_FLOAT_EQ(well->getWater(), water);
    EXPECT_TRUE(cRegistry<cGrass>::storage.empty());
    ASSERT_TRUE(game.leaveLevel());
}

// Every building that shows an arrow at itself (the empty well, the full
// depot) shows it where it is drawn: over its picture, the arrow's point
// just above the picture's top, not out on the field among the goods.
TEST(WateringDemo, ABuildingsArrowStandsJustAboveItsRoof) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(2);
    ASSERT_NE(screen, nullptr);
    cWell* well = cWell::getInstance();
    cDepot* depot = cDepot::getInstance();
    ASSERT_TRUE(well && depot);
    const struct {
        const char* name;
        cHouse* building;
        const cPicture* arrow;
        std::function<void()> show;
    } arrows[] = {
        {"the well", well, well->getArrow(), [&] { well->showArrowPointer(); }},
        {"the depot", depot, &depot->getArrowPointer(), [&] { depot->showArrowPointer(); }},
    };
    for (const auto& a : arrows) {
        SCOPED_TRACE(a.name);
        a.show();
        game.step(2);
        ASSERT_TRUE(a.arrow->isVisible());
        // The picture's top as drawn: its highest point that takes the
        // pointer (the hit test follows the picture's opaque pixels).
        const Vector2 drawn = a.building->getGroundPos() + a.building->getFieldOffset();
        const Vector2 half = a.building->getSize() / 2;
        Float top = drawn.y + half.y;
        for (Float y = drawn.y - half.y; y < top; ++y)
            for (Float x = drawn.x - half.x; x <= drawn.x + half.x; x += 2)
                if (a.building->pointInRect(Vector2(x, y))) {
                    top = y;
                    break;
                }
        const Float point = a.arrow->getPosition().y + a.arrow->getSize().y / 2;
        EXPECT_NEAR(a.arrow->getPosition().x, drawn.x, half.x);
        EXPECT_GE(point, top - 12) << "the arrow's point " << point << " far above the top " << top;
        EXPECT_LE(point, top + half.y * 2 / 3) << "the arrow's point " << point << " low on the building";
        // Clear of the building's upgrade button, which stands beside its roof.
        if (const cUpgradeButton* button = a.building->getUpgradeButton(); button && button->isVisible()) {
            const Vector2 gap = a.arrow->getPosition() - button->getPosition();
            const Vector2 reach = (a.arrow->getSize() + button->getSize()) / 2;
            EXPECT_FALSE(std::abs(gap.x) < reach.x && std::abs(gap.y) < reach.y)
                << "the arrow lies on the upgrade button";
        }
    }
    ASSERT_TRUE(game.leaveLevel());
}

// The empty well's price (its number and its coin) and the arrow that an
// empty well shows when the player waters are part of the well: the tip of
// the empty well says to click it and points there. A press at any of them
// pays for a refill, as a press on the well's picture does.
TEST(WateringDemo, APressAtTheEmptyWellsPriceOrArrowRefillsIt) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(0);
    ASSERT_NE(screen, nullptr);
    cWell* well = cWell::getInstance();
    cStatusPanel* panel = cStatusPanel::getInstance();
    ASSERT_TRUE(well && panel);
    cTextMoney& price = *well->getCostText();
    ASSERT_NE(price.getCoin(), nullptr);
    const struct {
        const char* name;
        std::function<Vector2()> at;
    } presses[] = {
        {"the price's number",
         [&] {
             const qvtest::sRect r = qvtest::textRect(price, price.getWidth(), price.getHeight());
             return Vector2((r.left + r.right) / 2, (r.top + r.bottom) / 2);
         }},
        {"the price's coin", [&] { return price.getCoin()->getPosition(); }},
        {"the arrow", [&] { return well->getArrow()->getPosition(); }},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.name);
        well->setWater(0);
        game.step(2);
        ASSERT_TRUE(well->canFill());
        // Watering with the empty well brings the arrow over it.
        game.clickAt(300, 440);
        game.step(2);
        ASSERT_TRUE(well->getArrow()->isVisible());
        ASSERT_TRUE(price.isVisible());
        const UInt cost = well->getFillWellCost();
        if (panel->getMoney() < cost) panel->changeMoney(cost);
        const ULong money = panel->getMoney();
        const Vector2 at = p.at();
        game.clickAt(at.x, at.y);
        EXPECT_TRUE(well->isFilling()) << "a press at " << at.x << "," << at.y;
        EXPECT_EQ(panel->getMoney(), money - cost);
        EXPECT_FALSE(well->getArrow()->isVisible());
        ASSERT_TRUE(game.until([&] { return !well->isFilling(); }, 10, "the refill"));
        EXPECT_FLOAT_EQ(well->getWater(), well->getCapacity());
    }
    ASSERT_TRUE(game.leaveLevel());
}

// A tip with an OK (the blocking tip and the simple one) lies over the
// meadow. A press on its panel, the OK's or one beside the OK, is the tip's:
// it draws no water and grows no tuft under the tip, whether the tip holds
// the level or not. A press on the meadow beside it waters as ever.
TEST(WateringDemo, APressOnATipIsTheTipsAndNotTheGrounds) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(0);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    cWell* well = cWell::getInstance();
    cTutorial* tutorial = cTutorial::getInstance();
    ASSERT_TRUE(level && well && tutorial);
    cView* house = nullptr;
    for (cHouse* any : cRegistry<cHouse>::storage)
        if (any != well) house = any;
    ASSERT_NE(house, nullptr);
    const cMovingZone& meadow = level->getGrassZone();
    // The tips' point on the meadow, below the middle: the tip stands above it.
    const Vector2 point(400, 430);
    for (const eTipType type : {TIP_BLOCKING, TIP_SIMPLE}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(tutorial->tryShowTip(Tip_Spinnery, house, &point, type));
        ASSERT_TRUE(game.until([&] { return !tutorial->isBlockPending(); }, 3, "the tip standing"));
        const auto* tip = dynamic_cast<const cBlockingTip*>(tutorial->getActiveTip());
        ASSERT_TRUE(tip && tip->getOkButton());
        const Vector2 ok = tip->getOkButton()->getPosition();
        const Vector2 beside = ok + Vector2(tip->getOkButton()->getSize().x / 2 + 12, 0);
        for (const Vector2& at : {beside, ok}) {
            ASSERT_TRUE(meadow.isInside(at)) << at.x << "," << at.y;
            const Float water = well->getWater();
            const size_t tufts = shownTufts();
            game.clickAt(at.x, at.y);
            game.runFor(1);
            EXPECT_FLOAT_EQ(well->getWater(), water) << "a press at " << at.x << "," << at.y;
            EXPECT_EQ(shownTufts(), tufts) << "a press at " << at.x << "," << at.y;
        }
        ASSERT_TRUE(game.until([&] { return tutorial->getActiveTip() == nullptr; }, 3, "the OK closing the tip"));
        tutorial->forget(Tip_Spinnery);
    }
    const Float water = well->getWater();
    game.clickAt(point.x, point.y);
    EXPECT_FLOAT_EQ(well->getWater(), water - well->getDeltaWater());
    ASSERT_TRUE(game.leaveLevel());
}

// A good lying on the meadow takes the click on it before the ground does:
// an ordinary good goes to the depot, a feed (left on the field for the
// animal that eats it, never picked by hand) stays where it lies; neither
// click draws water from the well or grows a tuft under the good.
TEST(WateringDemo, AClickOnAGoodIsTheGoodsAndNotTheGrounds) {
    struct sCase {
        const char* name;
        eProduct kind;
        bool picked;
    };
    const sCase cases[] = {{"wool", PRODUCT_WOOL, true}, {"wheat, a feed", PRODUCT_WHEAT, false}};
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(0);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    cWell* well = cWell::getInstance();
    cDepot* depot = cDepot::getInstance();
    ASSERT_TRUE(level && well && depot);
    const Vector2 point(400, 430);
    ASSERT_TRUE(level->getGrassZone().isInside(point));
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* good = new cProduct(c.kind, true);
        good->setPosition(point);
        good->show();
        good->enable();
        game.step(2);
        ASSERT_TRUE(level->getGrassZone().isInside(qvtest::GameDriver::drawnCentre(*good)));
        const Float water = well->getWater();
        ASSERT_GT(water, 0);
        const size_t tufts = shownTufts();
        const UInt stored = depot->counts[c.kind];
        game.click(*good);
        game.runFor(1);
        EXPECT_FLOAT_EQ(well->getWater(), water) << "the click watered the ground under the good";
        EXPECT_EQ(shownTufts(), tufts);
        EXPECT_EQ(depot->counts[c.kind], stored + (c.picked ? 1 : 0));
        if (!c.picked) {
            EXPECT_TRUE(good->isVisible());
            good->hide();
            discard(good, String("the test's good"));
        }
    }
    ASSERT_TRUE(game.leaveLevel());
}

}  // namespace
