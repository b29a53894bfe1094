// The car's sell screen and its hold: lines, the animal window, loading,
// sending and giving back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/vehicles/Car.h"
#include "Game/hud/CarMinimap.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/vehicles/CarUI.h"
#include "Game/GoodsFixtures.h"
#include "Game/TradeFixtures.h"
#include "Ui/Picture.h"
#include "Ui/ScrollBox.h"
#include "Ui/Text.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "support/Thrown.h"

using namespace Engine;

namespace {

// Many expected numbers below come from these costs: three Ore make 15, thirty make 150, two
// CagedBear make 100 and one Wool makes 7. Changing a cost here means changing those literals as
// well.
const char* const PRICES =
    "<Ore SaleCost='5'/><Wool SaleCost='7'/><Wood SaleCost='2'/><Stone SaleCost='3'/><CagedBear SaleCost='50'/>"
    "<CagedYotun SaleCost='60'/>";

// The animals on the field as the screen's source reports them.
std::vector<cCarScreen::sFieldPet>& fieldPets() {
    // One list serves the tests, the fixture and reportFieldPets, which receives no fixture to
    // read from. TradeWorld clears it on construction and destruction, so only one TradeWorld may
    // be alive at a time.
    static std::vector<cCarScreen::sFieldPet> pets;
    return pets;
}

// Appends in the order the animals were added, which decides who leaves first when only part of a
// kind is sold. Views that are no longer valid are left out while their entries stay in the list;
// lost animals are still reported, with their flag.
void reportFieldPets(std::vector<cCarScreen::sFieldPet>& _out) {
    for (const cCarScreen::sFieldPet& pet : fieldPets())
        if (cView::isValid(pet.view)) _out.push_back(pet);
}

// A level (index 1) with priced goods, the test layouts of the screen and
// the hold, and animals a test puts on the field.
struct TradeWorld {
    // Only registers the layout data and the animal source; nothing is built yet. The layouts have
    // to be in place before build(), which is why a test passes its changed layout here and cannot
    // alter it later.
    explicit TradeWorld(const qvtest::CarHoldLayout& _hold = qvtest::CarHoldLayout(),
                        const qvtest::CarScreenLayout& _screen = qvtest::CarScreenLayout())
        : world(qvtest::goodsWorldXml(0, PRICES, PRICES)) {
        world.shell.data("Game/UI/Car.xml", qvtest::carHoldXml(_hold));
        world.shell.data("Game/UI/CarScreen.xml", qvtest::carScreenXml(_screen));
        fieldPets().clear();
        cCarScreen::setFieldPetSource(&reportFieldPets);
    }
    // Takes things down in a fixed order: the level first, then the animals nobody else will
    // delete, then the scavenger's queue, and last the list and the source that point at them.
    ~TradeWorld() {
        world.level.reset();
        // A view queued in the scavenger is left to freeAll() below; deleting it here too would
        // free it twice. Views already gone are skipped by the validity check.
        for (const cCarScreen::sFieldPet& pet : fieldPets())
            if (cView::isValid(pet.view) && !cScavenger::isQueued(pet.view)) delete pet.view;
        cScavenger::freeAll();
        fieldPets().clear();
        cCarScreen::setFieldPetSource(nullptr);
    }
    // Builds and shows level 1, then fetches the screen, hold and depot, which is why the three
    // pointers stay null until this has run. The trip time is cut to 0.2 s so that finishTrip()
    // needs few frames.
    void build() {
        world.start(1);
        try {
            world.build().show();
        } catch (const Engine::String& e) {
            // ADD_FAILURE records the text but does not stop the test; the rethrow does, before
            // any code uses the null pointers.
            ADD_FAILURE() << "the level: " << e;
            throw;
        }
        screen = cCarScreen::getInstance();
        hold = cCarUI::getInstance();
        depot = cDepot::getInstance();
        cCarMinimap::getInstance()->setTripTime(0.2f);
    }
    // The view has no parent, so the fixture's destructor deletes it unless the screen has queued
    // it for the scavenger. Entries go to the end of the list, so the first animal added is index
    // 0 of fieldPets().
    cView* addPet(ePet _kind, bool _lost = false) {
        cView* view = new cView(nullptr);
        fieldPets().push_back({_kind, view, _lost});
        return view;
    }
    // Goods and animals put in place before this call are in the lines once it returns. A test
    // that adds goods to an open screen calls update(true) afterwards.
    void open() {
        screen->show();
        screen->enable();
    }
    // Asks the panel for the price, so the tests hold no animal prices of their own; PRICES covers
    // goods only.
    [[nodiscard]] UInt petCost(ePet _kind) const { return UInt(world.panel->getPetSellCost(_kind)); }
    // A Sell button's click, through the callback its line gave it.
    static void press(cTextAnimButton* _button) {
        if (dynamic_cast<cCarScreen::cProductLine*>(_button->getParent()))
            cCarScreen::onProdSellButton(_button);
        else
            cCarScreen::onPetSellButton(_button);
    }
    // Runs the car's trip (0.2 s long) until it ends.
    void finishTrip() {
        // The cap of 20 frames keeps a trip that never ends from hanging the run. The strip is
        // processed by hand after each tick, and the scavenger is emptied so that sold animals are
        // really freed during the trip.
        cCarMinimap* strip = cCarMinimap::getInstance();
        for (int frame = 0; frame < 20 && strip->isTripActive(); ++frame) {
            world.tick(100);
            strip->process();
            cScavenger::freeAll();
        }
        // A fatal assertion in a helper returns from the helper only; the calling test goes on
        // with its next line.
        ASSERT_FALSE(strip->isTripActive());
    }
    // Collects the lines by rising index, so entry i of the result can be compared with row i of
    // the animal window.
    [[nodiscard]] std::vector<cCarScreen::cPetLine*> visibleAnimalLines() const {
        std::vector<cCarScreen::cPetLine*> lines;
        for (UInt i = 0; i < cCarScreen::PET_KINDS; ++i)
            if (screen->getAnimalLine(i)->isOwnVisible()) lines.push_back(screen->getAnimalLine(i));
        return lines;
    }

    qvtest::GoodsWorld world;
    // These three are borrowed, never deleted here. A test that starts the world without build()
    // must not use them.
    cCarScreen* screen = nullptr;
    cCarUI* hold = nullptr;
    cDepot* depot = nullptr;
};

// Narrowed to std::string so a line's text compares directly with literals such as "15" and with
// std::to_string.
std::string text(const cTextLine* _line) { return WString(_line->getText()).narrow(); }

}  // namespace

TEST(CarScreen, ProductLinesFollowTheStockAndMoveGoodsIntoTheHold) {
    TradeWorld t;
    t.build();
    t.open();
    // With an empty depot no product line may show, and OK stays disabled because there is nothing
    // to send.
    for (UInt k = 0; k < cCarScreen::PRODUCT_LINES; ++k) EXPECT_FALSE(t.screen->getProductLine(k)->isOwnVisible());
    EXPECT_FALSE(t.screen->getScroll()->isOwnVisible());
    EXPECT_EQ(text(t.screen->getMoneyText()), "0");
    EXPECT_FALSE(t.screen->getOkButton()->isOwnEnabled());

    t.depot->addProduct(PRODUCT_ORE, 3);
    t.depot->addProduct(PRODUCT_WOOL, 2);
    t.screen->update(true);
    cCarScreen::cProductLine* ore = t.screen->getProductLine(PRODUCT_ORE);
    cCarScreen::cProductLine* wool = t.screen->getProductLine(PRODUCT_WOOL);
    ASSERT_TRUE(ore->isOwnVisible());
    ASSERT_TRUE(wool->isOwnVisible());
    EXPECT_EQ(text(ore->CountText), "3");
    EXPECT_EQ(text(ore->CostText), "5");
    // Product rows are 20 apart: Ore takes place 0 at y 0 and Wool place 1 at y 20. Places go to
    // visible lines only, so Wool moves to y 0 once Ore has sold out.
    EXPECT_EQ(ore->Sell1Button->getPosition(), Vector2(100, 0)) << "place 0 plus the button's offset";
    EXPECT_EQ(wool->Sell1Button->getPosition(), Vector2(100, 20)) << "place 1";

    TradeWorld::press(ore->Sell1Button);
    EXPECT_EQ(t.depot->counts[PRODUCT_ORE], 2u);
    EXPECT_EQ(text(ore->CountText), "2");
    EXPECT_EQ(text(t.screen->getMoneyText()), "5");
    EXPECT_TRUE(t.screen->getOkButton()->isOwnEnabled());

    // Two Ore are left after the single sale, so the hold ends with three at 5 each, 15 in all. An
    // empty stock hides the line and disables its button.
    TradeWorld::press(ore->SellAllButton);
    EXPECT_EQ(t.depot->counts[PRODUCT_ORE], 0u);
    EXPECT_EQ(t.hold->total, 15u);
    EXPECT_FALSE(ore->isOwnVisible());
    EXPECT_FALSE(ore->Sell1Button->isOwnEnabled());
    EXPECT_EQ(wool->Sell1Button->getPosition(), Vector2(100, 0)) << "the line below moved up";
}

TEST(CarScreen, SellAllMovesExactlyTheRoomOfTheHold) {
    // Three places of capacity 10: 30 items of one kind fit.
    TradeWorld t;
    t.build();
    t.depot->addProduct(PRODUCT_ORE, 40);
    t.open();
    // Forty are offered and thirty fit, so ten stay in the depot and the hold is worth 30 * 5 =
    // 150.
    TradeWorld::press(t.screen->getProductLine(PRODUCT_ORE)->SellAllButton);
    EXPECT_EQ(t.depot->counts[PRODUCT_ORE], 10u);
    EXPECT_EQ(t.hold->getBoxes().size(), 3u);
    EXPECT_EQ(t.hold->total, 150u);
    // No room left: a press refreshes and nothing else.
    TradeWorld::press(t.screen->getProductLine(PRODUCT_ORE)->Sell1Button);
    EXPECT_EQ(t.depot->counts[PRODUCT_ORE], 10u);
}

TEST(CarScreen, AnimalLinesCountWhatIsLeftAndSellAllFillsTheRoom) {
    // One place of capacity 3: the fourth boar can never be loaded, which gives Sell All a limit
    // to run into.
    qvtest::CarHoldLayout layout;
    layout.capacity = 3;
    layout.maxStd[0] = 1;
    TradeWorld t(layout);
    t.build();
    for (int i = 0; i < 4; ++i) t.addPet(PET_BOAR);
    t.open();
    cCarScreen::cPetLine* boars = t.screen->getPetLine(PET_BOAR);
    ASSERT_TRUE(boars->isOwnVisible());
    EXPECT_EQ(text(boars->CountText), "4");
    EXPECT_EQ(text(boars->CostText), std::to_string(t.petCost(PET_BOAR)));
    TradeWorld::press(boars->Sell1Button);
    TradeWorld::press(boars->Sell1Button);
    // The line shows the animals on the field minus those loaded, 4 - 2. The animals themselves
    // stay on the field until OK; only loadedPets changes.
    EXPECT_EQ(text(boars->CountText), "2");
    EXPECT_EQ(t.screen->loadedPets[PET_BOAR], 2u);
    // One box of three: room for one more.
    TradeWorld::press(boars->SellAllButton);
    // Sell All would take the two boars left but finds room for one, so 4 - 3 = 1 remains on the
    // line.
    EXPECT_EQ(text(boars->CountText), "1");
    EXPECT_EQ(t.screen->loadedPets[PET_BOAR], 3u);
    EXPECT_EQ(t.hold->total, 3 * t.petCost(PET_BOAR));
    EXPECT_EQ(t.screen->getScrollFirst(), 0);
}

TEST(CarScreen, TheAnimalWindowScrollsByWheelAndScrollBox) {
    // The window shows five lines, so the first shown line runs from 0 to lines - 5. A wheel step
    // moves it by one and sets the box to first / (lines - 5): with eight lines, first 2 gives
    // 2/3. Moving the box goes the other way and cuts off the fraction: with ten lines, 0.5 * 5 =
    // 2.5 gives first 2.
    struct Step {
        const char* input;  // "down", "up", or "scroll" with value
        // Read for "scroll" steps only; wheel steps leave it at 0.
        Float value;
        int first;     // scrollFirst afterwards
        Float scroll;  // the scroll box's value afterwards (-1: not checked)
    };
    struct Case {
        int lines;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // Five lines: nothing to scroll either way.
        {5, {{"down", 0, 0, -1}, {"up", 0, 0, -1}}},
        // Six lines: one step down, then the end.
        {6, {{"down", 0, 1, 1.0f}, {"down", 0, 1, 1.0f}, {"up", 0, 0, 0.0f}, {"up", 0, 0, 0.0f}}},
        // Eight lines: three steps down, a step up puts the box at 2/3.
        {8,
         {{"down", 0, 1, 1.0f / 3},
          {"down", 0, 2, 2.0f / 3},
          {"down", 0, 3, 1.0f},
          {"down", 0, 3, 1.0f},
          {"up", 0, 2, 2.0f / 3}}},
        // Ten lines: the box at 0.5 shows lines from the third on (truncated 2.5).
        {10, {{"scroll", 0.5f, 2, -1}, {"scroll", 1.0f, 5, -1}, {"scroll", 0.0f, 0, -1}}},
    };
    // The order has to match the order of the screen's lines, because the check below expects row
    // i to show kinds[first + i]. The list must also be as long as the largest case, ten.
    const ePet kinds[] = {PET_BOAR,   PET_BOAR_UP, PET_RAM,     PET_RAM_UP,     PET_YAK,
                          PET_YAK_UP, PET_BULL,    PET_UNICORN, PET_INEY_HORSE, PET_FIRE_HORSE};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        TradeWorld t;
        t.build();
        for (int i = 0; i < c.lines; ++i) t.addPet(kinds[i]);
        t.open();
        EXPECT_EQ(t.screen->getAnimalLineCount(), c.lines);
        // The scroll box appears with the sixth line; five still fit the window.
        EXPECT_EQ(t.screen->getScroll()->isOwnVisible(), c.lines > 5);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(std::string(s.input) + " to " + std::to_string(s.first));
            const std::string input = s.input;
            if (input == "scroll")
                cCarScreen::onScroll(t.screen->getScroll(), s.value);
            else
                cCarScreen::onMouseWheel(CONTROL_MOUSE_WHEEL, input == "up" ? 120 : -120, t.screen);
            EXPECT_EQ(t.screen->getScrollFirst(), s.first);
            if (s.scroll >= 0) {
                // The thirds have no exact float value, hence a tolerance.
                EXPECT_NEAR(t.screen->getScroll()->getValue(), s.scroll, 1e-5);
            }
            const std::vector<cCarScreen::cPetLine*> shown = t.visibleAnimalLines();
            // Fatal on purpose: the loop below would otherwise index kinds and the rows with a
            // wrong count.
            ASSERT_EQ(int(shown.size()), std::min(5, c.lines));
            for (int i = 0; i < int(shown.size()); ++i) {
                EXPECT_EQ(shown[i]->kind, kinds[s.first + i]);
                // A button's place follows the row in the window, 30 apart from the top, and not
                // the line's index in the whole list.
                EXPECT_EQ(shown[i]->Sell1Button->getPosition(), Vector2(500, Float(30 * i)));
            }
        }
        // Another control than the wheel changes nothing.
        const int before = t.screen->getScrollFirst();
        cCarScreen::onMouseWheel(CONTROL_MOUSE_X, -120, t.screen);
        EXPECT_EQ(t.screen->getScrollFirst(), before);
    }
}

TEST(CarScreen, OkSendsTheLoadAndTheAnimals) {
    TradeWorld t;
    t.build();
    // The cat stands between the boars in the registry, so picking the first two boars has to go
    // by kind and not by position alone.
    cView* boar1 = t.addPet(PET_BOAR);
    cView* cat = t.addPet(PET_CAT);
    cView* boar2 = t.addPet(PET_BOAR);
    cView* boar3 = t.addPet(PET_BOAR);
    t.depot->addProduct(PRODUCT_CAGED_BEAR, 2);
    t.world.panel->changeMoney(1000);
    t.open();
    TradeWorld::press(t.screen->getPetLine(PET_BOAR)->Sell1Button);
    TradeWorld::press(t.screen->getPetLine(PET_BOAR)->Sell1Button);
    TradeWorld::press(t.screen->getCatLine()->Sell1Button);
    TradeWorld::press(t.screen->getProductLine(PRODUCT_CAGED_BEAR)->SellAllButton);
    // Read before OK, which empties the hold and sets its total to 0. The 100 in the check is two
    // CagedBear at 50.
    const UInt total = t.hold->total;
    EXPECT_EQ(total, 2 * t.petCost(PET_BOAR) + t.petCost(PET_CAT) + 100);
    cCarScreen::onOkButton(t.screen->getOkButton());
    // The first loaded boars of the registry leave, the third stays.
    EXPECT_TRUE(cScavenger::isQueued(boar1));
    EXPECT_TRUE(cScavenger::isQueued(boar2));
    EXPECT_FALSE(cScavenger::isQueued(boar3));
    EXPECT_TRUE(cScavenger::isQueued(cat));
    cCarMinimap* strip = cCarMinimap::getInstance();
    EXPECT_TRUE(strip->isTripActive());
    EXPECT_EQ(strip->getTripCost(), total);
    // The next test sends boars alone and expects 0 here, so loaded boars do not raise this count.
    EXPECT_EQ(t.world.level->getCarLoadCount(), 1);
    EXPECT_EQ(t.world.level->getCarLoadCats(), 1);
    EXPECT_EQ(t.world.level->getCarLoadDogs(), 0);
    EXPECT_TRUE(t.hold->getBoxes().empty());
    EXPECT_EQ(t.hold->total, 0u);
    EXPECT_EQ(t.world.panel->getMoney(), 1000u) << "paid when the trip ends";
    // OK also closes the screen: it is disabled and the level takes input again.
    EXPECT_FALSE(t.screen->isOwnEnabled());
    EXPECT_TRUE(t.world.level->isOwnEnabled());
    t.finishTrip();
    // The money arrives only when the trip ends, and it is the total that stood in the hold when
    // OK was pressed.
    EXPECT_EQ(t.world.panel->getMoney(), 1000u + total);
}

TEST(CarScreen, AnAnimalLostBeforeOkIsNotPaid) {
    TradeWorld t;
    t.build();
    t.addPet(PET_BOAR);
    cView* doomed = t.addPet(PET_BOAR);
    t.open();
    TradeWorld::press(t.screen->getPetLine(PET_BOAR)->SellAllButton);
    ASSERT_EQ(t.hold->total, 2 * t.petCost(PET_BOAR));
    // Taken by an enemy: marked lost, then gone from the registry.
    fieldPets()[1].lost = true;
    cCarScreen::onOkButton(t.screen->getOkButton());
    // The lost boar is not queued by the screen, so the fixture still deletes it at the end.
    EXPECT_FALSE(cScavenger::isQueued(doomed));
    EXPECT_EQ(cCarMinimap::getInstance()->getTripCost(), t.petCost(PET_BOAR));
    EXPECT_EQ(t.world.level->getCarLoadCount(), 0);
}

TEST(CarScreen, WoodAndStoneLoadsSetOneFlagAndAMixedLoadClearsTheOther) {
    TradeWorld t;
    t.build();
    cLevel& level = *t.world.level;
    EXPECT_FALSE(level.isWoodStoneLoadSent());
    // This flag starts out true with nothing sent, so it says something only together with
    // isWoodStoneLoadSent().
    EXPECT_TRUE(level.isOnlyWoodStoneLoads());
    struct Load {
        std::vector<eProduct> goods;
        bool sent;
        bool only;
    };
    // The loads go out one after another on the same level, so the flags add up. The Ore in the
    // second load clears the "only" flag, and the pure Stone load after it does not set it again.
    const Load loads[] = {
        {{PRODUCT_WOOD, PRODUCT_STONE}, true, true},
        {{PRODUCT_WOOD, PRODUCT_ORE}, true, false},
        {{PRODUCT_STONE}, true, false},
    };
    for (const Load& load : loads) {
        for (eProduct kind : load.goods) t.depot->addProduct(kind, 1);
        t.open();
        for (eProduct kind : load.goods) TradeWorld::press(t.screen->getProductLine(kind)->Sell1Button);
        cCarScreen::onOkButton(t.screen->getOkButton());
        EXPECT_EQ(level.isWoodStoneLoadSent(), load.sent);
        EXPECT_EQ(level.isOnlyWoodStoneLoads(), load.only);
        // The trip must end before the next load, since the Sell buttons are disabled while the
        // car is away.
        t.finishTrip();
    }
}

TEST(CarScreen, CancelAndLeavingGiveEverythingBack) {
    qvtest::CarHoldLayout layout;
    // Four places are exactly enough: twelve Ore take two boxes (10 + 2), the Wool one and the
    // boar one.
    layout.maxStd[0] = 4;
    TradeWorld t(layout);
    t.build();
    t.addPet(PET_BOAR);
    t.addPet(PET_BOAR);
    t.depot->addProduct(PRODUCT_ORE, 12);
    t.depot->addProduct(PRODUCT_WOOL, 3);
    t.open();
    TradeWorld::press(t.screen->getProductLine(PRODUCT_ORE)->SellAllButton);
    TradeWorld::press(t.screen->getProductLine(PRODUCT_WOOL)->Sell1Button);
    TradeWorld::press(t.screen->getPetLine(PET_BOAR)->Sell1Button);
    ASSERT_EQ(t.hold->getBoxes().size(), 4u);
    // The depot fills up while the screen is open: Cancel still ends and
    // loses nothing.
    t.depot->addProduct(PRODUCT_STONE, 100 - 2);
    ASSERT_FALSE(t.depot->canAddProduct(PRODUCT_ORE, 1));
    cCarScreen::onCancelButton(t.screen->getCancelButton());
    EXPECT_TRUE(t.hold->getBoxes().empty());
    EXPECT_EQ(t.hold->total, 0u);
    EXPECT_EQ(t.depot->counts[PRODUCT_ORE], 12u);
    EXPECT_EQ(t.depot->counts[PRODUCT_WOOL], 3u);
    EXPECT_FALSE(cCarMinimap::getInstance()->isTripActive());
    // Cancel gives animals back by forgetting that they were loaded; none of them may have been
    // queued for deletion.
    for (const cCarScreen::sFieldPet& pet : fieldPets()) EXPECT_FALSE(cScavenger::isQueued(pet.view));
    // Reopened: the same counts.
    t.screen->hide();
    t.open();
    EXPECT_EQ(text(t.screen->getPetLine(PET_BOAR)->CountText), "2");
    EXPECT_EQ(text(t.screen->getProductLine(PRODUCT_ORE)->CountText), "12");

    // A level left (or saved) with a loaded hold gives the goods back first.
    TradeWorld::press(t.screen->getProductLine(PRODUCT_WOOL)->SellAllButton);
    TradeWorld::press(t.screen->getPetLine(PET_BOAR)->Sell1Button);
    ASSERT_EQ(t.depot->counts[PRODUCT_WOOL], 0u);
    // Called with the screen still open and without Cancel. Goods go back to the depot, and the
    // loaded animal counts return to 0.
    cCarScreen::returnOpenLoad();
    EXPECT_EQ(t.depot->counts[PRODUCT_WOOL], 3u);
    EXPECT_TRUE(t.hold->getBoxes().empty());
    EXPECT_EQ(t.screen->loadedPets[PET_BOAR], 0u);
    TradeWorld::press(t.screen->getProductLine(PRODUCT_WOOL)->Sell1Button);
    t.world.level.reset();  // teardown with a loaded hold: no leak, no crash
}

TEST(CarScreen, FromTheDepotWhileTheCarIsAwayOnlyTheStockShows) {
    TradeWorld t;
    t.build();
    t.depot->addProduct(PRODUCT_ORE, 2);
    t.addPet(PET_RAM);
    // The horse on the strip is what makes the car count as away. The stock line still shows, but
    // its buttons are disabled, and the hold and the money text are hidden.
    cCarMinimap::getInstance()->addHorse(10, 0);
    t.open();
    cCarScreen::cProductLine* ore = t.screen->getProductLine(PRODUCT_ORE);
    EXPECT_TRUE(ore->isOwnVisible());
    EXPECT_FALSE(ore->Sell1Button->isOwnEnabled());
    EXPECT_FALSE(ore->SellAllButton->isOwnEnabled());
    EXPECT_FALSE(t.screen->getPetLine(PET_RAM)->Sell1Button->isOwnEnabled());
    EXPECT_FALSE(t.hold->isOwnVisible());
    EXPECT_FALSE(t.screen->getMoneyText()->isOwnVisible());
}

TEST(CarScreen, CatAndDogLooksFollowTheShopLevelOfTheMode) {
    struct Case {
        bool story;
        UInt level;
        int look;
    };
    // The look is the level capped at 3, so level 7 shows picture 3.
    const Case cases[] = {{false, 0, 0}, {false, 2, 2}, {true, 1, 1}, {false, 3, 3}, {false, 7, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + (c.story ? " story" : ""));
        TradeWorld t;
        t.build();
        // The mode is set before modeKey() is called because the key depends on it. The levels are
        // written after build(), so the screen has to read them when it opens or later.
        isStoryMode = c.story;
        cProfile::setUInt(modeKey(u"UpCat"), c.level);
        cProfile::setUInt(modeKey(u"UpDog"), c.level);
        // The other mode's key is not read.
        isStoryMode = !c.story;
        // The other mode gets a level that would show a different picture: 1 when the tested level
        // is 0, otherwise 0. Reading the wrong key therefore fails the test.
        cProfile::setUInt(modeKey(u"UpCat"), 1 - std::min<UInt>(c.level, 1));
        isStoryMode = c.story;
        t.addPet(PET_CAT);
        t.addPet(PET_DOG);
        t.open();
        const std::string look = std::to_string(c.look) + ".png";
        cCarScreen::cCatLine* cats = t.screen->getCatLine();
        EXPECT_EQ(cats->Icon->getPictureName(), "cat" + look);
        EXPECT_EQ(t.screen->getDogLine()->Icon->getPictureName(), "dog" + look);
        TradeWorld::press(cats->Sell1Button);
        TradeWorld::press(t.screen->getDogLine()->Sell1Button);
        ASSERT_EQ(t.hold->getBoxes().size(), 2u);
        // The cat was pressed first, so its box is at the front of the hold and the dog's at the
        // back.
        const cCarUI::cProductBox* catBox = t.hold->getBoxes().front();
        const cCarUI::cProductBox* dogBox = t.hold->getBoxes().back();
        EXPECT_EQ(catBox->getPictureName(), "catbox" + look);
        EXPECT_EQ(dogBox->getPictureName(), "dogbox" + look);
        // The mode is a global; it is set back so the next case and later tests start from false.
        isStoryMode = false;
    }
}

TEST(CarUI, BoxesFillInHoldOrderAndCloseUpWhenOneLeaves) {
    TradeWorld t;
    t.build();
    cCarUI& hold = *t.hold;
    EXPECT_EQ(hold.getPlacesCount(), 3u);
    EXPECT_TRUE(hold.isOnlyWoodAndStone());
    EXPECT_EQ(hold.getEnemyInside(), 0u);
    // Eleven items: a full box and one on the next place.
    for (int i = 0; i < 11; ++i) hold.addProduct(PRODUCT_ORE);
    ASSERT_EQ(hold.getBoxes().size(), 2u);
    // Places start at x 100 and are 50 apart, so the second box stands at 150.
    EXPECT_EQ(hold.getBoxes().back()->getPosition(), Vector2(150, 400));
    EXPECT_EQ(hold.getBoxes().back()->count, 1u);
    hold.addProduct(PRODUCT_WOOL);
    // All places taken: only the kind whose box is not full fits.
    EXPECT_TRUE(hold.canAddProduct(PRODUCT_ORE));
    EXPECT_TRUE(hold.canAddProduct(PRODUCT_WOOL));
    EXPECT_FALSE(hold.canAddProduct(PRODUCT_STONE));
    EXPECT_FALSE(hold.canAddPet(PET_BOAR));
    // Pressing the middle box (one Ore) puts it back and closes the gap.
    cCarUI::cProductBox* middle = *std::next(hold.getBoxes().begin());
    // Kept to show that the Wool box itself moves: the same object is still last afterwards, now
    // on the second place.
    cCarUI::cProductBox* last = hold.getBoxes().back();
    middle->clicked();
    ASSERT_EQ(hold.getBoxes().size(), 2u);
    EXPECT_EQ(hold.getBoxes().back(), last);
    EXPECT_EQ(last->getPosition(), Vector2(150, 400));
    // Depth follows the place: it grows with x and falls with y. At y 400 the front box (x 100)
    // gets base + 0.61 and the moved one (x 150) base + 0.615, so closing the gap must set the
    // depth anew along with the position.
    const Float base = hold.getProductPrototype(PRODUCT_ORE)->getDeep();
    EXPECT_FLOAT_EQ(hold.getBoxes().front()->getDeep(), base + 1 + 0.0001f * 100 - 0.001f * 400);
    EXPECT_FLOAT_EQ(last->getDeep(), base + 1 + 0.0001f * 150 - 0.001f * 400);
    EXPECT_EQ(t.depot->counts[PRODUCT_ORE], 1u);
    // A box of ten comes back whole while the depot has room for one.
    t.depot->addProduct(PRODUCT_STONE, 100 - 1 - 10);
    ASSERT_TRUE(t.depot->canAddProduct(PRODUCT_ORE, 1));
    hold.getBoxes().front()->clicked();
    EXPECT_EQ(t.depot->counts[PRODUCT_ORE], 11u);
    // With no room a press leaves the box where it is.
    hold.getBoxes().front()->clicked();
    EXPECT_EQ(hold.getBoxes().size(), 1u);
    // The box that stays is the single Wool at 7.
    EXPECT_EQ(hold.total, 7u);
}

TEST(CarUI, AwardQueriesCountBoxes) {
    struct Case {
        std::vector<eProduct> goods;
        std::vector<ePet> pets;
        UInt enemies;
        UInt cats;
        bool onlyWoodStone;
    };
    const eProduct bear = PRODUCT_CAGED_BEAR;
    const eProduct yotun = PRODUCT_CAGED_YOTUN;
    // The queries count boxes, not items: ten bears fill one box and give 1, twelve cats need two
    // (10 + 2) and give 2. Bear, yotun, bear gives 2 because the bears share a box. An empty hold
    // counts as only wood and stone, and a single cat ends that.
    const Case cases[] = {
        {{}, {}, 0, 0, true},
        {{PRODUCT_WOOD, PRODUCT_STONE, PRODUCT_WOOD}, {}, 0, 0, true},
        {{PRODUCT_WOOD}, {PET_CAT}, 0, 1, false},
        {{PRODUCT_ORE}, {}, 0, 0, false},
        // Thirteen caged enemies in two boxes; twelve cats in two boxes.
        {std::vector<eProduct>(10, bear), std::vector<ePet>(12, PET_CAT), 1, 2, false},
        {{bear, yotun, bear}, {}, 2, 0, false},
    };
    qvtest::CarHoldLayout layout;
    layout.maxStd[0] = 4;
    for (const Case& c : cases) {
        TradeWorld t(layout);
        t.build();
        for (eProduct kind : c.goods) t.hold->addProduct(kind);
        for (ePet kind : c.pets) t.hold->addPet(kind);
        EXPECT_EQ(t.hold->getEnemyInside(), c.enemies);
        EXPECT_EQ(t.hold->getPetBoxCount(PET_CAT), c.cats);
        EXPECT_EQ(t.hold->getPetBoxCount(PET_DOG), 0u);
        EXPECT_EQ(t.hold->isOnlyWoodAndStone(), c.onlyWoodStone);
        t.hold->clear();
        EXPECT_TRUE(t.hold->getBoxes().empty());
        EXPECT_EQ(t.hold->total, 0u);
    }
}

TEST(CarUI, AnAnimalBoxPressReleasesItsAnimals) {
    TradeWorld t;
    t.build();
    for (int i = 0; i < 3; ++i) t.addPet(PET_RAM);
    t.open();
    TradeWorld::press(t.screen->getPetLine(PET_RAM)->SellAllButton);
    ASSERT_EQ(t.screen->loadedPets[PET_RAM], 3u);
    // One press releases the whole box of three, and the hold passes it on to the screen: the
    // loaded count drops to 0 and the line shows 3 again.
    t.hold->getBoxes().front()->clicked();
    EXPECT_EQ(t.screen->loadedPets[PET_RAM], 0u);
    EXPECT_EQ(t.hold->total, 0u);
    EXPECT_EQ(text(t.screen->getPetLine(PET_RAM)->CountText), "3");
}

TEST(CarUI, PlacesAndSlotPicturesFollowTheCarLevel) {
    struct Case {
        UInt carLevel;
        UInt places;
    };
    // Level 0: three of four places; level 1: five of six.
    const Case cases[] = {{0, 3}, {1, 5}};
    // Both cases run in one world, so the second also checks the change from level 0 to level 1,
    // including that the old level's picture goes away.
    TradeWorld t;
    t.build();
    for (const Case& c : cases) {
        cCar::getInstance()->setUpgrade(c.carLevel);
        // The screen is closed and opened again after the upgrade, so the hold is checked as it
        // looks on a fresh opening.
        t.screen->hide();
        t.open();
        EXPECT_EQ(t.hold->getPlacesCount(), c.places);
        EXPECT_TRUE(t.hold->getLevelPicture(c.carLevel)->isOwnVisible());
        // 1 - carLevel names the other level only while the cases are 0 and 1.
        EXPECT_FALSE(t.hold->getLevelPicture(1 - c.carLevel)->isOwnVisible());
        UInt shown = 0;
        for (cPicture* slot : t.hold->getSlotPictures(c.carLevel)) shown += slot->isOwnVisible() ? 1 : 0;
        EXPECT_EQ(shown, c.places);
    }
}

TEST(CarUI, LayoutLimitsAreKept) {
    struct Case {
        const char* what;
        int levels;
        int places0;
        int maxStd0;
        bool maxStdGiven;
        UInt placesCount;
    };
    // The place count is the smaller of the standard places and the places laid out: 5 and 2 give
    // 2, 3 and 4 give 3. In the "unset" case the 3 is not written into the layout, so it does not
    // count.
    const Case cases[] = {
        // More standard places than the level lays out: capped.
        {"few places", 1, 2, 5, true, 2},
        // No MaxStdProductPlaces: none.
        {"unset", 1, 4, 3, false, 0},
        // Seven levels: the last two ignored.
        {"many levels", 7, 4, 3, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::CarHoldLayout layout;
        layout.levels = c.levels;
        layout.places[0] = c.places0;
        layout.maxStd[0] = c.maxStd0;
        layout.maxStdGiven = c.maxStdGiven;
        TradeWorld t(layout);
        t.build();
        EXPECT_EQ(t.hold->getPlacesCount(), c.placesCount);
    }
}

TEST(CarScreen, MissingRequiredLayoutElementsAreNamed) {
    struct Case {
        const char* name;
        qvtest::CarScreenLayout screen;
        qvtest::CarHoldLayout hold;
    };
    // Each case starts from the complete default layouts and breaks a single thing, so the name in
    // the error can come from that element only.
    std::vector<Case> cases(9);
    cases[0] = {"ProductLines", {}, {}};
    cases[0].screen.productLines = 44;
    cases[1] = {"CatLine", {}, {}};
    cases[1].screen.catLine = false;
    cases[2] = {"DogLine", {}, {}};
    cases[2].screen.dogLine = false;
    cases[3] = {"States", {}, {}};
    cases[3].screen.lineStates = false;
    cases[4] = {"PetPlaces", {}, {}};
    cases[4].screen.petPlaces = 6;
    cases[5] = {"ProductBoxes", {}, {}};
    cases[5].hold.productBoxes = 44;
    cases[6] = {"CatStates", {}, {}};
    cases[6].hold.catStates = false;
    cases[7] = {"DogStates", {}, {}};
    cases[7].hold.dogStates = false;
    cases[8] = {"ProductPlaces", {}, {}};
    cases[8].screen.productPlacesGiven = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeWorld t(c.hold, c.screen);
        // Started and built by hand: TradeWorld::build() would record the expected exception as a
        // failure.
        t.world.start(1);
        const std::string thrown = qvtest::thrownText([&] { t.world.build(); });
        // Only the first line of the message is compared; a message without a line break is
        // compared whole.
        EXPECT_EQ(thrown.substr(0, thrown.find('\n')), c.name);
    }
}

TEST(CarScreen, MoreProductPlacesThanLinesAreIgnoredAndASecondScreenIsRefused) {
    qvtest::CarScreenLayout layout;
    layout.productPlaces = 50;
    TradeWorld t(qvtest::CarHoldLayout(), layout);
    t.build();
    // The layout gives 50 places and the screen keeps 45, dropping the extra ones without an
    // error.
    EXPECT_EQ(t.screen->getProductPlaces().size(), 45u);
    // build() has already made a screen, so this constructor throws. The new expression then
    // releases the memory itself, and there is nothing to delete.
    const std::string thrown = qvtest::thrownText([] { new cCarScreen(nullptr); });
    EXPECT_EQ(thrown.substr(0, thrown.find('\n')), "Object already exist.");
}
