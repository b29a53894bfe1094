// The level's building places: the production houses and the plots standing
// on them, their layout, creation and replacement.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "Common/Composite.h"
#include "Game/effects/BreakingEffect.h"
#include "Game/effects/DustEffect.h"
#include "Game/buildings/HousePlace.h"
#include "Game/level/Level.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/animals/ProductionPet.h"
#include "Game/hud/StatusPanel.h"
#include "Sound/SoundManager.h"
#include "Storage.h"
#include "Ui/Random.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"

using namespace Engine;

namespace {

// The sign is tested first, since a negative number cast to unsigned would become a huge one.
Bool validPlace(Int _place) { return _place >= 0 && static_cast<UInt>(_place) < cLevel::MAX_PLACES; }

}  // namespace

// The record's Upgrade picks what is made: -1 a broken plot, 0 a plain plot, and anything above a
// house one level lower, so 3 becomes setUpgrade(2). m_record must be set before the call.
void cLevel::loadHouses() {
    const std::vector<cLevels::sHouse>& houses = m_record->Houses;
    for (const cLevels::sHouse& entry : houses) {
        if (entry.PosIndex >= MAX_PLACES) {
            logError("Level houses: place index " + std::to_string(entry.PosIndex) + " out of range, ignored.");
            continue;
        }
        const UInt place = static_cast<UInt>(entry.PosIndex);
        const Float delay = randomFloat(m_housesFallDelay.x, m_housesFallDelay.y);
        if (entry.Upgrade == -1) {
            cHousePlace* plot = createHousePlace(entry.Type, place, true, false);
            plot->setFallingDelay(delay);
            plot->fallHousePlace(nullptr);
        } else if (entry.Upgrade > 0) {
            cProductionHouse* house = createProdHouse(entry.Type, place, nullptr);
            house->setUpgrade(static_cast<UInt>(entry.Upgrade - 1));
            house->setFallingDelay(delay);
            // createProdHouse has already called fallHouse once. It is called again here, when the
            // upgrade and the delay are set.
            house->fallHouse(nullptr);
        } else if (entry.Upgrade == 0) {
            // The whole record is searched, so rubble wins over a plain plot of the same place
            // whichever of them is listed first.
            Bool rubble = false;
            for (const cLevels::sHouse& other : houses)
                if (other.PosIndex == entry.PosIndex && other.Upgrade == -1) rubble = true;
            if (rubble) continue;
            cHousePlace* plot = createHousePlace(entry.Type, place, false, false);
            plot->setFallingDelay(delay);
            plot->fallHousePlace(nullptr);
        }
    }
}

// Both loops delete the first element until the set is empty, so they depend on a deleted view
// leaving its set. Exceptions are logged here, as none may leave a noexcept function.
void cLevel::deleteHouses() noexcept {
    try {
        while (!cHousePlace::allPlaces.empty()) deleteView(*cHousePlace::allPlaces.begin());
        while (!cProductionHouse::allHouses.empty()) deleteView(*cProductionHouse::allHouses.begin());
    } catch (...) {
        logError("cLevel::~cLevel(): " + errorTrace());
        clearErrorTrace();
    }
}

void cLevel::updateHousesPos() {
    // Houses are placed first and mark their places with 3; the plots then step each place's state
    // on. 0 is empty, 1 and 2 are that many plots, 3 is a house, 4 a house with one plot, 5 is
    // full and 6 is rubble.
    QV_TRY
        Int state[MAX_PLACES] = {};
        // The plots already placed are remembered, because each newcomer changes the layout and
        // they have to move again.
        cHousePlace* first[MAX_PLACES] = {};
        cHousePlace* second[MAX_PLACES] = {};
        for (cProductionHouse* house : cProductionHouse::allHouses) {
            const Int place = house->getPlaceIndex();
            if (!validPlace(place)) continue;
            house->setPosition(m_places[place].buildingPos);
            house->setEnemyCollisionRect(m_places[place].enemyCollisionRect);
            state[place] = 3;
        }
        const sPlaceRecord* places = m_places;
        auto move = [places](cHousePlace* _plot, UInt _place, UInt _slot) {
            _plot->setPosition(places[_place].bordPos[_slot]);
            _plot->setGrass(places[_place].bordPosX[_slot]);
        };
        for (cHousePlace* plot : cHousePlace::allPlaces) {
            const Int p = plot->getPlaceIndex();
            if (!validPlace(p)) continue;
            // Rubble overrides whatever the place held. Plots of the same place that come later
            // meet state 6 and are not moved.
            if (plot->isBroken()) {
                state[p] = 6;
                plot->setPosition(m_places[p].bordPos[0]);
                first[p] = plot;
                continue;
            }
            switch (state[p]) {
                case 0:
                    move(plot, p, 0);
                    state[p] = 1;
                    first[p] = plot;
                    break;
                // Slot 0 is for a lone plot. When a second comes, it takes slot 2 and the first
                // moves from 0 to 1.
                case 1:
                    move(plot, p, 2);
                    move(first[p], p, 1);
                    state[p] = 2;
                    second[p] = plot;
                    break;
                // Three plots use slots 3 to 5: the newcomer takes 5, the first moves from 1 to 4
                // and the second from 2 to 3.
                case 2:
                    move(plot, p, 5);
                    move(first[p], p, 4);
                    move(second[p], p, 3);
                    state[p] = 5;
                    break;
                case 3:
                    move(plot, p, 6);
                    state[p] = 4;
                    first[p] = plot;
                    break;
                // Beside a house a lone plot uses slot 6. With a second one the newcomer takes 8
                // and the first moves to 7.
                case 4:
                    move(plot, p, 8);
                    move(first[p], p, 7);
                    state[p] = 5;
                    break;
                // The place is full or holds rubble, so the plot keeps its position.
                default: break;
            }
            plot->updateHousePlace();
        }
    QV_CATCH("void cLevel::updateHousesPos()")
}

// The callback answers whether a place is still untouched rubble, and only then does its
// decoration stay. Nothing is shown again here, so one negative answer is enough to hide it.
void cLevel::hidePlaceDecorations(const std::function<Bool(UInt)>& _untouchedRubble) {
    if (!m_record) return;
    for (const cLevels::sHouse& entry : m_record->Houses) {
        if (entry.PosIndex >= MAX_PLACES || _untouchedRubble(entry.PosIndex)) continue;
        if (cComposite* decoration = m_placeViews[entry.PosIndex]) decoration->hide();
    }
}

void cLevel::updateHousePlacesVisibility() {
    QV_TRY
        hidePlaceDecorations([](UInt _place) {
            // The first plot found at the place decides. Its decoration stays while it is broken
            // and no work is under way; a place without a plot loses it.
            for (const cHousePlace* plot : cHousePlace::allPlaces)
                if (plot->getPlaceIndex() == static_cast<Int>(_place)) return plot->isBroken() && !plot->isWork();
            return false;
        });
    QV_CATCH("void cLevel::updateHousePlacesVisibility")
}

// Works out from the record alone which decorations end up hidden, without creating plots. The
// choice of entries must stay in step with loadHouses.
void cLevel::hidePlacesAsBuilt() {
    if (!m_record) return;
    const std::vector<cLevels::sHouse>& houses = m_record->Houses;
    auto rubbleAt = [&houses](UInt _place) {
        return std::any_of(houses.begin(), houses.end(),
                           [_place](const cLevels::sHouse& _h) { return _h.PosIndex == _place && _h.Upgrade == -1; });
    };
    // The plots loadHouses makes, in its order: the place and whether rubble.
    std::vector<std::pair<UInt, Bool>> built;
    for (const cLevels::sHouse& entry : houses) {
        if (entry.PosIndex >= MAX_PLACES) continue;
        if (entry.Upgrade == -1)
            built.emplace_back(entry.PosIndex, true);
        else if (entry.Upgrade == 0 && !rubbleAt(entry.PosIndex))
            built.emplace_back(entry.PosIndex, false);
        else
            continue;
        // Runs once for each plot added, with the list as it stands. A place not listed yet counts
        // as not rubble, so with rubble at 0 and then 1, the first pass already hides the
        // decoration of 1.
        hidePlaceDecorations([&built](UInt _place) {
            for (const auto& [place, rubble] : built)
                if (place == _place) return rubble;
            return false;
        });
    }
}

// Creates and registers the plot but gives it neither position nor fall. Callers start the fall,
// and updateHousesPos sets the position.
cHousePlace* cLevel::createHousePlace(eProdHouse _kind, UInt _place, Bool _broken, Bool _work) {
    QV_TRY
        auto* plot = treeOwned(new cHousePlace(_kind));
        plot->setPlaceIndex(static_cast<Int>(_place));
        plot->setBroken(_broken, _work);
        addObject(plot);
        return plot;
    QV_CATCH("cLevel::createHousePlace")
}

cProductionHouse* cLevel::createProdHouse(const eProdHouse _type, UInt _place_index, cHousePlace* _plot) {
    QV_TRY
        cProductionHouse* house = cProductionHouse::create(_type);
        house->setPlaceIndex(static_cast<Int>(_place_index));
        // An index past the table leaves the position untouched, as reading m_places there would
        // be out of bounds.
        if (_place_index < MAX_PLACES) house->setPosition(m_places[_place_index].buildingPos);
        house->setHousePlace(_plot);
        house->fallHouse(nullptr);
        addObject(house);
        return house;
    QV_CATCH("cProductionHouse *cLevel::createProdHouse(const eProdHouse _type, UInt _place_index)")
}

// Makes the record's objects for one place again. Rubble entries are passed over, and if several
// plain plots are listed for the place, each is made.
void cLevel::createPlaceObject(UInt _place) {
    if (!m_record) return;
    for (const cLevels::sHouse& entry : m_record->Houses) {
        if (entry.PosIndex != _place) continue;
        const Float delay = randomFloat(m_housesFallDelay.x, m_housesFallDelay.y);
        if (entry.Upgrade == 0) {
            cHousePlace* plot = createHousePlace(entry.Type, _place, false, false);
            plot->setFallingDelay(delay);
            plot->fallHousePlace(nullptr);
        } else if (entry.Upgrade > 0) {
            cProductionHouse* house = createProdHouse(entry.Type, _place, nullptr);
            house->setUpgrade(static_cast<UInt>(entry.Upgrade - 1));
            house->setFallingDelay(delay);
            house->fallHouse(nullptr);
        }
    }
}

// Replaces a house by an unbroken plot of the same kind and returns the crash effect, or null when
// no house stands there.
cBrokeHouseEffect* cLevel::destroyProdHouse(UInt _place) {
    QV_TRY
        cProductionHouse* house = findProdHouse(_place);
        if (!house) return nullptr;
        // The effect is built from the house and its kind is read below, so both come before the
        // house is given up.
        cBrokeHouseEffect* effect = startBrokeHouseEffect(house);
        playHouseCrashSound();
        const eProdHouse kind = house->getKind();
        house->releaseAnimals();
        discard(house, String("cLevel::destroyProdHouse"));
        // Taken out of the set at once, so that findProdHouse and updateHousesPos no longer meet
        // the discarded house.
        cProductionHouse::allHouses.erase(house);
        removeObject(house);
        cHousePlace* plot = createHousePlace(kind, _place, false, false);
        plot->fallHousePlace(nullptr);
        if (_place < MAX_PLACES) {
            plot->setPosition(m_places[_place].bordPos[0]);
            plot->setGrass(m_places[_place].bordPosX[0]);
        }
        return effect;
    QV_CATCH("cLevel::destroyProdHouse")
}

// Goes through all plots without stopping at the first match, because one place can hold several.
void cLevel::disableHousePlace(UInt _place) {
    QV_TRY
        for (cHousePlace* plot : cHousePlace::allPlaces)
            if (plot->getPlaceIndex() == static_cast<Int>(_place)) plot->disable();
    QV_CATCH("void cLevel::disableHousePlace")
}

void cLevel::enableHousePlace(UInt _place) {
    QV_TRY
        for (cHousePlace* plot : cHousePlace::allPlaces)
            if (plot->getPlaceIndex() == static_cast<Int>(_place)) plot->enable();
    QV_CATCH("void cLevel::enableHousePlace")
}

// Asks the level's record, not the field: a house the player built does not count, nor does an
// entry that only gives a plot.
Bool cLevel::givesHouse(eProdHouse _kind) const {
    if (!m_record) return false;
    return std::any_of(m_record->Houses.begin(), m_record->Houses.end(),
                       [&](const cLevels::sHouse& _entry) { return _entry.Type == _kind && _entry.Upgrade > 0; });
}

cProductionHouse* cLevel::findProdHouse(UInt _place) const {
    QV_TRY
        for (cProductionHouse* house : cProductionHouse::allHouses)
            if (house->getPlaceIndex() == static_cast<Int>(_place)) return house;
        return nullptr;
    QV_CATCH("cLevel::findProdHouse")
}

// Returns the first match, not the cheapest: a plot sharing its place with a standing house and
// costing less than the money at hand. A price equal to the money does not count, and without a
// panel the money is 0, so nothing is found.
const cHousePlace* cLevel::findHousePlaceForTip() const {
    QV_TRY
        const cStatusPanel* panel = cStatusPanel::getInstance();
        const ULong money = panel ? panel->getMoney() : 0;
        for (const cProductionHouse* house : cProductionHouse::allHouses)
            for (const cHousePlace* plot : cHousePlace::allPlaces)
                if (plot->getPlaceIndex() == house->getPlaceIndex() && plot->getPrice() < money) return plot;
        return nullptr;
    QV_CATCH("const cHousePlace *cLevel::findHousePlaceForTip()")
}

void cLevel::playHouseCrashSound() {
    if (iSoundManager* sound = iSoundManager::getInstance())
        if (m_sounds[SOUND_HOUSE_CRASH]) sound->playSoundImmediately(m_sounds[SOUND_HOUSE_CRASH].get());
}

void cLevel::playHouseBoardBoomSound() {
    if (iSoundManager* sound = iSoundManager::getInstance())
        if (m_sounds[SOUND_HOUSE_BOARD_BOOM]) sound->playSoundImmediately(m_sounds[SOUND_HOUSE_BOARD_BOOM].get());
}

// Hidden pets and those not yet on the ground are left out, so the count can lag behind the number
// of pets that exist.
UInt cLevel::getProductionAnimalCount(ePet _kind) const {
    QV_TRY
        UInt count = 0;
        for (cProductionPet* pet : cProductionPet::REGISTRY::storage)
            if (pet->getPetKind() == _kind && pet->isOwnVisible() && pet->isOnGround()) ++count;
        return count;
    QV_CATCH("cLevel::getProductionAnimalCount")
}

// The effect starts from the house's ground position rather than its own position. A null house
// gives a null effect.
cBrokeHouseEffect* cLevel::startBrokeHouseEffect(cProductionHouse* _house) {
    QV_TRY
        if (!_house) return nullptr;
        return startBreakingEffect<cBrokeHouseEffect>(this, _house, _house->getGroundPos());
    QV_CATCH("cBrokeHouseEffect *startBrokeHouseEffect")
}
