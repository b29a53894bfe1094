#include "Game/ScriptedPlayer.h"

#include <algorithm>
#include <functional>
#include <set>

#include "progression/AwardButton.h"
#include "progression/AwardManager.h"
#include "progression/AwardPanel.h"
#include "Game/hud/AirMinimap.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/AirplaneScreen.h"
#include "Game/vehicles/AirplaneUI.h"
#include "Game/vehicles/Car.h"
#include "Game/hud/CarMinimap.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/vehicles/CarUI.h"
#include "Game/animals/Cat.h"
#include "Game/buildings/Depot.h"
#include "Game/animals/Dog.h"
#include "Game/animals/Enemy.h"
#include "Game/level/GameKinds.h"
#include "Game/scenery/Grass.h"
#include "Game/buildings/House.h"
#include "Game/buildings/HousePlace.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/goods/Product.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/animals/ProductionPet.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/Upgrade.h"
#include "Game/buildings/Well.h"
#include "Common/GameMode.h"
#include "Ui/View.h"
#include "progression/Award.h"
#include "progression/Awards.h"
#include "system/Profile.h"
#include "support/GameDriver.h"

using namespace Engine;

namespace qvtest {

namespace {

constexpr Float kLong = 60;
// The building places a level may fill.
constexpr UInt kPlaces = 4;

// A car load worth the trip while the money goal still misses more.
constexpr Long kCarLoad = 150;
// Goods bought at once for a house that turns them into money.
constexpr Long kAirLoad = 5;
// How deep a chain of houses the player follows.
constexpr Int kChain = 4;

bool isProductGoal(eGoal _goal) { return _goal >= GOAL_FIRST_PRODUCT && _goal <= GOAL_LAST_PRODUCT; }
bool isPetGoal(eGoal _goal) { return _goal >= GOAL_FIRST_PET && _goal <= GOAL_LAST_PET; }
bool isGood(Int _product) { return _product >= 0 && _product < PRODUCT_COUNT; }

// A house's input or output as the player weighs it: the good, or for an
// animal a value that names no good.
Int stuffCode(const sHouseStuff& _stuff) {
    return _stuff.isAnimal() ? -1 - static_cast<Int>(_stuff.animal) : static_cast<Int>(_stuff.good);
}

UInt saleCost(Int _product) { return isGood(_product) ? cProduct::productsInfo[_product].SaleCost : 0; }

// The shop's button that sells the animal kind in the world; -1 for none.
Int shopButton(Int _world, Int _kind) {
    for (Int i = 0; i < cStatusPanel::BUY_BUTTONS; ++i)
        if (cStatusPanel::getBuyKind(_world, i) == _kind) return i;
    return -1;
}

bool accessible(const cLevels::sLevel& _record, Int _product) {
    return std::find(_record.AccessProduct.begin(), _record.AccessProduct.end(), static_cast<eProduct>(_product)) !=
           _record.AccessProduct.end();
}

// Whether a point lies on a building's picture, where a click may reach the
// building instead of what lies in front of it.
bool hidden(const Vector2& _at) {
    for (cHouse* house : cRegistry<cHouse>::storage)
        if (house->isShown() && house->isPointInside(_at)) return true;
    return false;
}

// Whether a click there would reach a building that is no production house
// (the depot, the well, the vehicles open screens or cost money).
bool onService(const Vector2& _at) {
    for (cHouse* house : cRegistry<cHouse>::storage)
        if (!house->isProductionHouse() && house->isShown() && house->isPointInside(_at)) return true;
    return false;
}

bool near(const Vector2& _a, const Vector2& _b, Float _distance) {
    const Vector2 d = _a - _b;
    return d.x * d.x + d.y * d.y < _distance * _distance;
}

// Whether a click there lands on the bare ground: no building, good, enemy,
// cat or dog that would take it.
bool bareGround(const Vector2& _at) {
    if (hidden(_at)) return false;
    for (const cProduct* product : cProduct::liveProducts)
        if (product->isOwnVisible() && near(product->getGroundPos(), _at, 40)) return false;
    for (cEnemy* enemy : cRegistry<cEnemy>::storage)
        if (near(enemy->getGroundPos() + enemy->getFieldOffset(), _at, 70)) return false;
    for (cCat* cat : cCat::cats)
        if (near(cat->getGroundPos() + cat->getFieldOffset(), _at, 50)) return false;
    for (cDog* dog : cRegistry<cDog>::storage)
        if (near(dog->getGroundPos() + dog->getFieldOffset(), _at, 50)) return false;
    return true;
}

// Whether a plot may build the house: the story game builds every kind, the
// normal game those the shop sold.
bool buildable(eProdHouse _kind) {
    const cUpgrade::eItems item = HOUSE_TABLE[_kind].item;
    return isStoryMode || cProfile::getUInt(modeKey(cUpgrade::itemNames[item])) >= 1;
}

// Whether the house takes the good as one of its inputs.
bool takes(const cProductionHouse& _house, Int _product) {
    for (UInt slot = 0; slot < 4; ++slot)
        if (stuffCode(_house.getInput(slot)) == _product) return true;
    return false;
}

}  // namespace

void closeAwards(GameDriver& _game, Float _limit, const std::function<void(Int)>& _onPanel,
                 const std::function<void()>& _onGallery) {
    Float quiet = 0;
    for (Float waited = 0; waited < _limit && quiet < 2; waited += 0.1f) {
        _game.runFor(0.1f);
        cAwardManager* manager = cAwardManager::getInstance();
        cAward* award = manager ? manager->getCurrentAward() : nullptr;
        cAwards* gallery = cAwards::getInstance();
        quiet = award || gallery ? 0 : quiet + 0.1f;
        if (award && award->getMode() == cAward::MODE_PANEL) {
            for (cView* view : UI::getProcessViews())
                if (auto* panel = dynamic_cast<cAwardPanel*>(view); panel && panel->getFadeState() == 0) {
                    _onPanel(award->getAward());
                    _game.click(panel->getOkButton());
                    break;
                }
        } else if (!award && gallery && gallery->isVisible() && gallery->isEnabled() && gallery->getFadeState() == 0) {
            _onGallery();
            _game.click(gallery->getReturnButton());
        }
    }
}

std::set<Int> presentAwards(GameDriver& _game, Float _limit) {
    std::set<Int> seen;
    closeAwards(
        _game, _limit, [&](Int _award) { seen.insert(_award); },
        [&] {
            cAwards* gallery = cAwards::getInstance();
            for (Int won : seen) EXPECT_TRUE(gallery->getButton(won)->isObtained()) << "award " << won + 1;
        });
    // Checked once the OK was clicked: the award is won by then.
    for (Int award : seen) EXPECT_TRUE(isAwardWon(static_cast<cAwardManager::eAwardType>(award)));
    return seen;
}

ScriptedPlayer::ScriptedPlayer(GameDriver& _game, cLevel& _level, const cLevels::sLevel& _record)
    : m_game(_game), m_level(_level), m_record(_record) {
    for (const cLevels::sGoal& goal : _record.Goals) {
        if (isProductGoal(goal.Type)) m_targets[goal.Type - GOAL_FIRST_PRODUCT] = static_cast<Int>(goal.Val);
        if (isPetGoal(goal.Type)) m_petTargets[goal.Type - GOAL_FIRST_PET] = static_cast<Int>(goal.Val);
        if (goal.Type == GOAL_MONEY) {
            m_moneyGoal = true;
            m_moneyTarget = goal.Val;
        }
    }
}

bool ScriptedPlayer::canPlay(const cLevels::sLevel& _record) {
    const Int world = _record.World;
    // Goods the level's animals bring: those it starts with and those the
    // shop sells.
    std::set<Int> grown;
    for (ePet pet : _record.StartPets)
        if (animalIs(pet, ANIMAL_PRODUCTION | ANIMAL_SUPER)) grown.insert(animalKind(pet)->product);
    for (Int i = 0; i < cStatusPanel::BUY_BUTTONS; ++i) {
        const ePet pet = cStatusPanel::getBuyKind(world, i);
        if (animalIs(pet, ANIMAL_PRODUCTION | ANIMAL_SUPER)) grown.insert(animalKind(pet)->product);
    }
    // A good is at hand when an animal brings it, the market sells it or a
    // house makes it from goods at hand (a house standing or one the player
    // may build on its plot).
    std::function<bool(Int, Int)> atHand = [&](Int _product, Int _depth) {
        if (grown.count(_product) || accessible(_record, _product)) return true;
        if (_depth >= kChain) return false;
        for (const cLevels::sHouse& house : _record.Houses) {
            if (house.Upgrade < 0 || (house.Upgrade == 0 && !buildable(static_cast<eProdHouse>(house.Type)))) continue;
            if (stuffCode(HOUSE_TABLE[house.Type].output) != _product) continue;
            bool inputs = true;
            for (const sHouseStuff& input : HOUSE_TABLE[house.Type].inputs)
                if (!input.empty() && !atHand(stuffCode(input), _depth + 1)) inputs = false;
            if (inputs) return true;
        }
        return false;
    };
    for (const cLevels::sGoal& goal : _record.Goals) {
        if (goal.Type == GOAL_MONEY) {
            // Money comes from goods sold by car.
            if (grown.empty() && _record.AccessProduct.empty()) return false;
            continue;
        }
        if (isPetGoal(goal.Type)) {
            const Int kind = goal.Type - GOAL_FIRST_PET;
            Int start = 0;
            for (ePet pet : _record.StartPets) start += pet == kind ? 1 : 0;
            if (start < static_cast<Int>(goal.Val) && shopButton(world, kind) < 0) return false;
            continue;
        }
        if (!isProductGoal(goal.Type) || !atHand(goal.Type - GOAL_FIRST_PRODUCT, 0)) return false;
    }
    return true;
}

Int ScriptedPlayer::target(Int _product) const {
    const auto it = m_targets.find(_product);
    return it == m_targets.end() ? 0 : it->second;
}

bool ScriptedPlayer::needed(Int _product) const {
    return _product >= 0 && _product < PRODUCT_COUNT &&
           m_level.goalCounter(static_cast<eProduct>(_product)) < target(_product);
}

bool ScriptedPlayer::wantedAsInput(Int _product) const {
    for (UInt place = 0; place < kPlaces; ++place) {
        const cProductionHouse* house = m_level.findProdHouse(place);
        if (house && takes(*house, _product) && worthRunning(*house, 0)) return true;
    }
    return false;
}

bool ScriptedPlayer::moneyOpen() const { return m_moneyGoal && !m_level.isGoalDoneFlag(GOAL_MONEY); }

Long ScriptedPlayer::missingMoney() const {
    if (!moneyOpen()) return 0;
    const cStatusPanel* panel = cStatusPanel::getInstance();
    const cCarMinimap* strip = cCarMinimap::getInstance();
    Long have = panel ? static_cast<Long>(panel->getMoney()) : 0;
    if (strip && strip->isTripActive()) have += static_cast<Long>(strip->getTripCost());
    return std::max<Long>(0, static_cast<Long>(m_moneyTarget) - have);
}

bool ScriptedPlayer::worthRunning(const cProductionHouse& _house, Int _depth) const {
    const Int output = stuffCode(_house.getOutput());
    if (!isGood(output)) return false;
    if (useful(output, _depth + 1)) return true;
    if (!moneyOpen()) return false;
    UInt inputs = 0;
    for (UInt slot = 0; slot < 4; ++slot) inputs += saleCost(stuffCode(_house.getInput(slot)));
    return saleCost(output) > inputs;
}

bool ScriptedPlayer::useful(Int _product, Int _depth) const {
    if (needed(_product)) return true;
    if (_depth >= kChain) return false;
    for (UInt place = 0; place < kPlaces; ++place) {
        const cProductionHouse* house = m_level.findProdHouse(place);
        if (house && takes(*house, _product) && worthRunning(*house, _depth)) return true;
    }
    return false;
}

bool ScriptedPlayer::sellable(Int _product) const { return saleCost(_product) > 0 && !useful(_product); }

void ScriptedPlayer::act() {
    // An award earned on the way is confirmed first.
    if (cAwardManager* manager = cAwardManager::getInstance();
        (manager && manager->getCurrentAward()) || cAwards::getInstance()) {
        for (Int award : presentAwards(m_game, kLong)) m_awards.insert(award);
        return;
    }
    // A trade screen left open (a click that reached a vehicle or the
    // depot) is closed again.
    for (cTradeScreen* screen : {static_cast<cTradeScreen*>(cCarScreen::getInstance()),
                                 static_cast<cTradeScreen*>(cAirplaneScreen::getInstance())})
        if (screen && screen->isReady()) {
            m_game.click(*screen->getCancelButton());
            EXPECT_TRUE(m_game.until([&] { return m_level.isReady(); }, 5, "the level back"));
            return;
        }
    if (cageEnemy()) return;
    if (pickUp()) return;
    if (runHouse()) return;
    if (build()) return;
    if (feed()) return;
    if (sell()) return;
    if (buyAnimal()) return;
    if (buy()) return;
    m_game.step(5);
}

bool ScriptedPlayer::cageEnemy() {
    // An enemy that may break nothing is left alone.
    if (m_record.EnemyKillingNum == 0) return false;
    // The topmost first, as with the goods.
    cEnemy* best = nullptr;
    for (cEnemy* enemy : cRegistry<cEnemy>::storage) {
        if (enemy->isGone() || !enemy->isOnGround() || !enemy->isShown()) continue;
        if (!best || enemy->getGroundPos().y < best->getGroundPos().y) best = enemy;
    }
    if (!best) return false;
    const Vector2 at = best->getGroundPos() + best->getFieldOffset();
    m_game.clickAt(at.x, at.y);
    if (!cRegistry<cEnemy>::isAlive(best) || best->isGone()) ++m_result.enemiesCaged;
    return true;
}

bool ScriptedPlayer::pickUp() {
    // The topmost good first (then the leftmost): the same choice on every
    // run, whatever order the live set keeps. Goods in front of a building
    // come after the others: a click there may reach the building, and a
    // good that a click missed is not tried again.
    const cDepot* depot = cDepot::getInstance();
    cProduct* best = nullptr;
    Vector2 bestAt(0, 0);
    bool bestHidden = true;
    for (cProduct* product : cProduct::liveProducts) {
        const bool forSale = moneyOpen() && saleCost(product->type) > 0;
        if (target(product->type) == 0 && !wantedAsInput(product->type) && !forSale) continue;
        if (!product->isOwnVisible() || product->isParachuting() || product->isReserved()) continue;
        if (depot && !depot->canAddProduct(static_cast<eProduct>(product->type), 1)) continue;
        const Vector2 at = product->getGroundPos();
        const auto missed = m_missed.find(product->getCreationSerial());
        if (missed != m_missed.end() && missed->second.x == at.x && missed->second.y == at.y) continue;
        const bool behind = hidden(at);
        if (behind && onService(at + product->getFieldOffset())) continue;
        if (!best || (bestHidden && !behind) ||
            (bestHidden == behind && (at.y < bestAt.y || (at.y == bestAt.y && at.x < bestAt.x)))) {
            best = product;
            bestAt = at;
            bestHidden = behind;
        }
    }
    if (!best) return false;
    const eProduct kind = static_cast<eProduct>(best->type);
    const Int counted = m_level.goalCounter(kind);
    const Vector2 click = bestHidden ? bestAt + best->getFieldOffset() : bestAt;
    m_game.clickAt(click.x, click.y);
    m_game.step(3);
    if (m_level.goalCounter(kind) == counted) {
        m_missed[best->getCreationSerial()] = bestAt;
        ++m_result.missedPicks;
        return true;
    }
    ++m_result.picks;
    return true;
}

bool ScriptedPlayer::runHouse() {
    cDepot* depot = cDepot::getInstance();
    if (!depot) return false;
    for (UInt place = 0; place < kPlaces; ++place) {
        cProductionHouse* house = m_level.findProdHouse(place);
        if (!house || house->isFalling() || house->isLanding() || house->isProducing()) continue;
        if (!worthRunning(*house, 0)) continue;
        bool ready = true;
        for (UInt slot = 0; slot < 4; ++slot) {
            const Int input = stuffCode(house->getInput(slot));
            if (input != PRODUCT_NONE && (input < 0 || input >= PRODUCT_COUNT || depot->counts[input] == 0))
                ready = false;
        }
        if (!ready) continue;
        m_game.click(*house);
        m_game.step(3);
        if (house->isProducing()) {
            ++m_result.houseRuns;
            return true;
        }
    }
    return false;
}

bool ScriptedPlayer::build() {
    cStatusPanel* panel = cStatusPanel::getInstance();
    if (!panel) return false;
    // The plots in the order of their places.
    std::vector<cHousePlace*> plots(cHousePlace::allPlaces.begin(), cHousePlace::allPlaces.end());
    std::sort(plots.begin(), plots.end(),
              [](const cHousePlace* _a, const cHousePlace* _b) { return _a->getPlaceIndex() < _b->getPlaceIndex(); });
    for (cHousePlace* plot : plots) {
        if (!plot->isShown() || plot->isBroken() || plot->isBought() || plot->isFalling() || plot->isWork()) continue;
        if (!buildable(plot->getKind()) || panel->getMoney() < plot->getPrice()) continue;
        // Only a house whose goods a goal still needs.
        if (!useful(stuffCode(HOUSE_TABLE[plot->getKind()].output), 1)) continue;
        const Vector2 at = plot->getGroundPos() + plot->getFieldOffset();
        m_game.clickAt(at.x, at.y);
        m_game.step(2);
        EXPECT_TRUE(plot->isBought()) << "plot " << plot->getPlaceIndex();
        ++m_result.housesBuilt;
        return true;
    }
    return false;
}

bool ScriptedPlayer::feed() {
    cWell* well = cWell::getInstance();
    cStatusPanel* panel = cStatusPanel::getInstance();
    if (!well || !panel || well->isFalling()) return false;
    // The hungry animals, and the tufts left for them.
    std::vector<cProductionPet*> hungry;
    for (cProductionPet* pet : cProductionPet::REGISTRY::storage)
        if (pet->isHungry() && !pet->isDead() && pet->isOnGround()) hungry.push_back(pet);
    if (hungry.empty()) return false;
    size_t tufts = 0;
    for (cGrass* grass : cRegistry<cGrass>::storage) tufts += grass->getValue() > 0 ? 1 : 0;
    if (tufts >= hungry.size()) return false;
    // An empty well is filled first (when the money allows).
    if (well->getWater() < well->getDeltaWater()) {
        if (well->isFilling() || panel->getMoney() < well->getFillWellCost()) return false;
        const Vector2 at = well->getGroundPos() + well->getFieldOffset();
        m_game.clickAt(at.x, at.y);
        return well->isFilling();
    }
    // Grass beside the topmost hungry animal. The animals' places are taken
    // now: an animal may be gone (sold, eaten, caught) after a step below.
    std::vector<Vector2> places;
    places.reserve(hungry.size());
    for (const cProductionPet* pet : hungry) places.push_back(pet->getGroundPos());
    std::sort(places.begin(), places.end(),
              [](const Vector2& a, const Vector2& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); });
    const cMovingZone& zone = m_level.getGrassZone();
    static const Vector2 offsets[] = {{0, 60}, {60, 0}, {-60, 0}, {0, -60}, {60, 60}, {-60, 60}, {60, -60}, {-60, -60}};
    for (const Vector2& place : places) {
        for (const Vector2& offset : offsets) {
            const Vector2 at = place + offset;
            if (!zone.isInside(at) || !bareGround(at)) continue;
            const Float water = well->getWater();
            m_game.clickAt(at.x, at.y);
            m_game.step(2);
            if (well->getWater() < water) {
                ++m_result.waterings;
                return true;
            }
        }
    }
    return false;
}

bool ScriptedPlayer::sell() {
    if (!moneyOpen()) return false;
    cCar* car = cCar::getInstance();
    cCarMinimap* strip = cCarMinimap::getInstance();
    cDepot* depot = cDepot::getInstance();
    if (!car || !strip || !depot || strip->isTripActive() || car->isFalling() || !car->isShown()) return false;
    // Goods nothing needs any more, in the order of their kinds.
    std::vector<Int> goods;
    Long worth = 0;
    for (Int product = 0; product < PRODUCT_COUNT; ++product)
        if (depot->counts[product] > 0 && sellable(product)) {
            goods.push_back(product);
            worth += static_cast<Long>(depot->counts[product] * saleCost(product));
        }
    const Long missing = missingMoney();
    // A load that closes the gap, or one worth the trip.
    if (goods.empty() || missing == 0 || worth < std::min(missing, kCarLoad)) return false;
    const Vector2 at = car->getGroundPos() + car->getFieldOffset();
    m_game.clickAt(at.x, at.y);
    cCarScreen* screen = cCarScreen::getInstance();
    if (!m_game.until([&] { return screen->isReady(); }, 3, "the sell screen")) return false;
    cCarUI* hold = screen->getHold();
    for (Int product : goods) {
        cCarScreen::cProductLine* line = screen->getProductLine(static_cast<UInt>(product));
        if (!line->isOwnVisible() || !line->SellAllButton->isShown() || !line->SellAllButton->isEnabled()) continue;
        m_game.click(*line->SellAllButton);
        m_game.step(2);
    }
    EXPECT_GT(hold->total, 0u) << "nothing loaded";
    m_game.click(*screen->getOkButton());
    EXPECT_TRUE(m_game.until([&] { return strip->isTripActive(); }, 3, "the car leaving"));
    EXPECT_TRUE(m_game.until([&] { return m_level.isReady(); }, 5, "the level back"));
    ++m_result.carTrips;
    if (onTrip) onTrip(true);
    return true;
}

bool ScriptedPlayer::buyAnimal() {
    cStatusPanel* panel = cStatusPanel::getInstance();
    if (!panel || m_petTargets.empty()) return false;
    // The money goal first: its tick stays once it was reached.
    if (moneyOpen()) return false;
    for (const auto& [kind, count] : m_petTargets) {
        if (m_level.isGoalDoneFlag(static_cast<eGoal>(GOAL_FIRST_PET + kind))) continue;
        if (static_cast<Int>(cProductionPet::kindPets[kind].size()) >= count) continue;
        const Int button = shopButton(m_level.getRecord().World, kind);
        if (button < 0 || panel->getMoney() < panel->getCost(button)) continue;
        cControl* buy = panel->getBuyButton(button);
        if (!buy->isShown() || !buy->isEnabled()) continue;
        const size_t before = cProductionPet::kindPets[kind].size();
        m_game.click(*buy);
        m_game.step(2);
        EXPECT_GT(cProductionPet::kindPets[kind].size(), before) << "animal " << kind;
        ++m_result.animalsBought;
        return true;
    }
    return false;
}

bool ScriptedPlayer::buy() {
    // The goods the goals count, as many as the goal asks.
    for (const auto& [product, count] : m_targets) {
        if (!accessible(m_record, product) || !needed(product)) continue;
        const Int missing = count - m_bought[product];
        if (missing > 0) return buy(product, missing);
    }
    // A house's input that no goal counts: one run's worth at a time; while
    // the money falls short, a load the houses turn into more money, as far
    // as the money goes beside a refill of the well.
    cDepot* depot = cDepot::getInstance();
    const cStatusPanel* panel = cStatusPanel::getInstance();
    const cWell* well = cWell::getInstance();
    for (UInt place = 0; place < kPlaces && depot && panel; ++place) {
        const cProductionHouse* house = m_level.findProdHouse(place);
        if (!house || !worthRunning(*house, 0)) continue;
        for (UInt slot = 0; slot < 4; ++slot) {
            const Int input = stuffCode(house->getInput(slot));
            if (input == PRODUCT_NONE || target(input) > 0 || !accessible(m_record, input)) continue;
            if (input < 0 || input >= PRODUCT_COUNT || depot->counts[input] > 0) continue;
            bool onField = false;
            for (cProduct* product : cProduct::liveProducts) onField = onField || product->type == input;
            if (onField) continue;
            const Long price = cProduct::productsInfo[input].BuyCost;
            if (!moneyOpen() || saleCost(stuffCode(house->getOutput())) <= static_cast<UInt>(price)) return buy(input, 1);
            const Long spare = static_cast<Long>(panel->getMoney()) - 2 * (well ? well->getFillWellCost() : 0);
            const Int count = static_cast<Int>(std::min<Long>(kAirLoad, price > 0 ? spare / price : 0));
            if (count > 0) return buy(input, count);
        }
    }
    return false;
}

bool ScriptedPlayer::buy(Int _product, Int _count) {
    cAirMinimap* strip = cAirMinimap::getInstance();
    cAirplane* airplane = cAirplane::getInstance();
    if (!strip || !airplane || strip->isTripActive() || airplane->isFalling() || !m_level.isAirplaneAccessible())
        return false;
    const Vector2 at = airplane->getGroundPos() + airplane->getFieldOffset();
    m_game.clickAt(at.x, at.y);
    cAirplaneScreen* screen = cAirplaneScreen::getInstance();
    if (!m_game.until([&] { return screen->isReady(); }, 3, "the buy screen")) return false;
    cAirplaneScreen::cLine* line = screen->getLine(static_cast<eProduct>(_product));
    EXPECT_TRUE(line->isVisible()) << "good " << _product;
    // The largest Buy button that fits, until the hold has what is missing.
    const UInt price = cProduct::productsInfo[_product].BuyCost;
    for (Int guard = 0; guard < 20; ++guard) {
        const Int loaded = static_cast<Int>(cAirplaneUI::getInstance()->total / price);
        if (loaded >= _count) break;
        Int button = -1;
        for (Int i = cAirplaneScreen::BUY_BUTTONS - 1; i >= 0 && button < 0; --i)
            if (line->getTag(i) > 0 && line->getTag(i) <= _count - loaded) button = i;
        if (button < 0) break;
        m_game.click(*line->getBuyButton(button));
        m_game.step(2);
    }
    const Int loaded = static_cast<Int>(cAirplaneUI::getInstance()->total / price);
    EXPECT_EQ(loaded, _count) << "good " << _product;
    m_game.click(*screen->getOkButton());
    EXPECT_TRUE(m_game.until([&] { return strip->isTripActive(); }, 3, "the airplane leaving"));
    EXPECT_TRUE(m_game.until([&] { return m_level.isReady(); }, 5, "the level back"));
    m_bought[_product] += loaded;
    ++m_result.airplaneTrips;
    if (onTrip) onTrip(false);
    return true;
}

sPlayResult ScriptedPlayer::playToEnd(Float _limit) {
    cLevelFinishPanel* panel = cLevelFinishPanel::getInstance();
    while (!panel->isVisible() && m_level.getLevelTime() < _limit && !::testing::Test::HasFailure()) act();
    m_result.won = panel->isVisible();
    m_result.seconds = m_level.getLevelTime();
    m_result.medal = m_result.won ? m_level.getMedal() : -1;
    return m_result;
}

}  // namespace qvtest
