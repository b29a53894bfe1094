// The saved unfinished level: written when a started, unfinished level is
// left, read back when a level screen of the mode is built and kept until the
// level ends, is restarted or a newer save replaces it.
// The byte form and its checks are in Game/level/SavedLevel.cpp; here the level's
// objects become a record and a checked record becomes objects again.
#include <algorithm>
#include <memory>
#include <string>

#include "Game/hud/AirMinimap.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/Car.h"
#include "Game/hud/CarMinimap.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/goods/CagedEnemy.h"
#include "Game/animals/Cat.h"
#include "Game/buildings/Depot.h"
#include "Game/animals/Dog.h"
#include "Game/animals/Enemy.h"
#include "Game/scenery/Grass.h"
#include "Game/buildings/HousePlace.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/animals/ProductionPet.h"
#include "Game/level/SavedLevel.h"
#include "Game/level/UnsavedLevel.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/Well.h"
#include "Storage.h"
#include "Common/GameMode.h"
#include "Ui/Random.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

// The cage time a caged enemy restored from a save starts at.
constexpr Float RESTORED_CAGE_AGE = 4.0f;

UInt catalogueSize() {
    const cLevels* levels = cLevels::getInstance();
    return levels ? static_cast<UInt>(levels->records.size()) : 0;
}

// Still part of the level: not waiting for the end-of-frame deletion.
Bool alive(const cView* _view) { return _view && !cScavenger::isQueued(_view); }

Int clampLevel(Int _level) { return std::clamp(_level, 0, sSavedLevel::SERVICE_LEVELS - 1); }

}  // namespace

namespace {

// The saved level at the path, read and checked; false with the reason.
Bool readSavedFile(iFileManager& _files, const String& _path, Bool _story, sSavedLevel& _record, String& _reason) {
    try {
        std::vector<Byte> data;
        _files.readFile(_path, data);
        _record = readSavedLevel(data.data(), data.size(), _story, catalogueSize());
        return true;
    } catch (const String& _error) {
        _reason = _error;
    } catch (...) {
        _reason = errorTrace();
    }
    clearErrorTrace();
    if (_reason.empty()) _reason = "it can't be read";
    return false;
}

}  // namespace

UInt cLevel::getSavedStateLevel(Bool _story) {
    QV_TRY
        iFileManager* files = iFileManager::getInstance();
        if (!files) return NO_SAVED_LEVEL;
        const String path = makeStoredLevelFullFileName(_story);
        if (!files->isExist(path) && files->commonTrouble(path).empty()) return NO_SAVED_LEVEL;
        std::vector<Byte> data;
        UInt index = NO_SAVED_LEVEL;
        try {
            files->readFile(path, data);
            if (readSavedLevelIndex(data.data(), data.size(), catalogueSize(), index)) return index;
        } catch (...) {
            clearErrorTrace();
        }
        // A file that does not read goes the way of every damaged saved
        // file: set aside, its last good copy tried, the player told.
        sSavedLevel record;
        String reason;
        if (!readSavedState(_story, record, reason)) return NO_SAVED_LEVEL;
        return static_cast<UInt>(record.levelIndex);
    QV_CATCH("UInt cLevel::getSavedStateLevel()")
}

Bool cLevel::readSavedState(Bool _story, sSavedLevel& _record, String& _reason) {
    QV_TRY
        iFileManager* files = iFileManager::getInstance();
        if (!files) {
            _reason = "No file manager.";
            return false;
        }
        const String path = makeStoredLevelFullFileName(_story);
        const String trouble = files->commonTrouble(path);
        if (!files->isExist(path) && trouble.empty()) {
            _reason = "No saved level.";
            return false;
        }
        if (trouble.empty() && readSavedFile(*files, path, _story, _record, _reason)) return true;
        if (!trouble.empty()) _reason = "it can't be opened: " + trouble;
        // What the player had is told as it was: a file that could not be
        // opened is not called damaged.
        noteFileTrouble(path, trouble);
        // Damaged, unreadable or of the wrong kind: kept aside for a look
        // later; its last good copy (the save before it) is tried.
        String aside;
        const Bool setAside = files->setAsideBroken(path, &aside);
        if (!setAside) (void)files->deleteFile(path);
        logError("The saved level \"" + path + "\" does not read (" + _reason + "); " +
                 (setAside ? "renamed to \"" + aside + "\"." : String("deleted.")));
        if (files->restoreLastGood(path)) {
            String again;
            if (readSavedFile(*files, path, _story, _record, again)) {
                logError("The saved level \"" + path + "\": its last good copy was restored.");
                tellPlayerOnce(ePlayerNotice::Restored, path,
                               namedUserFile(path) + " " + fileTroubleWords(path) +
                                   "; its last good copy was restored. The most recent changes may be missing.");
                return true;
            }
            String againAside;
            if (!files->setAsideBroken(path, &againAside)) (void)files->deleteFile(path);
            logError("The saved level \"" + path + "\": its last good copy is damaged too (" + again + ").");
        }
        tellPlayerOnce(ePlayerNotice::Reset, path,
                       namedUserFile(path) + " " + fileTroubleWords(path) +
                           " and could not be restored; the level starts anew. " + keptBesideWords(path));
        return false;
    QV_CATCH("cLevel::readSavedState")
}

void cLevel::saveState() {
    QV_TRY
        // Goods still in an open car hold go back to the depot first.
        cCarScreen::returnOpenLoad();
        const sSavedLevel record = makeSavedRecord();
        std::vector<Byte> image = writeSavedLevel(record);
        iFileManager* files = iFileManager::getInstance();
        if (!files) throw String("No file manager.");
        const String path = makeStoredLevelFullFileName(isStoryMode);
        const unsigned long failures = lastWriteFailure().count;
        try {
            files->writeFile(path, image.data(), static_cast<ULong>(image.size()));
        } catch (...) {
            // The disk did not take it: the bytes are kept, and written at
            // the next chance (see UnsavedLevel.h).
            if (lastWriteFailure().count != failures) keepUnsavedLevel(path, std::move(image));
            throw;
        }
        forgetUnsavedLevel(path);
    QV_CATCH("cLevel::saveState")
}

void cLevel::saveOnLeave() noexcept {
    if (m_leaveSaved) return;
    m_leaveSaved = true;
    if (!m_started || m_finished || m_noSave) return;
    const unsigned long failures = lastWriteFailure().count;
    try {
        const cCostlySave costly;
        saveState();
    } catch (...) {
        logError("The unfinished level was not saved: " + errorTrace());
        clearErrorTrace();
        // The player learns it at once, whatever was told before; at the
        // game's end the end's own words tell it (see shutdownGame).
        if (lastWriteFailure().count != failures && !gameEnding()) {
            try {
                tellPlayerOfLoss(notSavedWords("The unfinished level", lastWriteFailure(), keptUntilLaterWords()));
            } catch (...) {
            }
        }
    }
}

Bool cLevel::loadState() {
    QV_TRY
        sSavedLevel record;
        String reason;
        if (!readSavedState(isStoryMode, record, reason)) {
            const String path = makeStoredLevelFullFileName(isStoryMode);
            logError("The saved level \"" + path + "\" is not used: " + reason);
            if (iFileManager* files = iFileManager::getInstance(); files && files->isExist(path))
                if (!files->setAsideBroken(path)) logError("The saved level \"" + path + "\" can't be set aside.");
            return false;
        }
        applySavedRecord(record);
        return true;
    QV_CATCH("cLevel::loadState")
}

sSavedLevel cLevel::makeSavedRecord() const {
    QV_TRY
        sSavedLevel r;
        r.story = isStoryMode;
        r.levelIndex = m_levelIndex;
        if (const cStatusPanel* panel = cStatusPanel::getInstance()) r.money = panel->getMoney();
        r.levelTime = m_levelTime;
        std::copy(std::begin(m_goalDone), std::end(m_goalDone), r.goalDone);
        std::copy(std::begin(m_goalCounters), std::end(m_goalCounters), r.goalCounters);
        r.stars = m_stars;
        std::copy(std::begin(m_storyBlock), std::end(m_storyBlock), r.storyBlock);
        r.storyValue = m_storyValue;
        std::copy(std::begin(m_storyShopLevels), std::end(m_storyShopLevels), r.storyShopLevels);

        if (const cWell* well = cWell::getInstance()) {
            r.wellLevel = static_cast<Int>(well->getUpgrade());
            r.water = well->getWater();
            r.autoWatering = well->isAutoMode() ? 1 : 0;
        }
        if (const cDepot* depot = cDepot::getInstance()) {
            r.depotLevel = static_cast<Int>(depot->getUpgrade());
            for (Int k = 0; k < PRODUCT_COUNT; ++k) r.depot[k] = static_cast<Int>(depot->counts[k]);
        }
        if (const cCar* car = cCar::getInstance()) {
            r.carLevel = static_cast<Int>(car->getUpgrade());
            r.carSlots[0] = car->getSlotContent(0);
            r.carSlots[1] = car->getSlotContent(1);
        }
        if (const cCarMinimap* strip = cCarMinimap::getInstance()) {
            r.carTripSum = strip->getTripCost();
            r.carTripTime = strip->getTripElapsed();
        }
        if (const cAirplane* airplane = cAirplane::getInstance())
            r.airplaneLevel = static_cast<Int>(airplane->getUpgrade());
        if (const cAirMinimap* strip = cAirMinimap::getInstance())
            if (const sHorseData* trip = strip->getTripData()) {
                r.airTripPrice = trip->cost;
                r.airTripTime = trip->elapsed;
                r.airGoods = trip->counts;
            }

        for (const cProductionHouse* house : cProductionHouse::allHouses) {
            if (!alive(house)) continue;
            sSavedLevel::sHouse h;
            const Bool working = house->isWorking();
            h.kind = static_cast<Int>(house->getKind());
            h.upgrade = static_cast<Int>(house->getUpgrade());
            h.petA = static_cast<Int>(house->getKindA());
            h.petB = static_cast<Int>(house->getKindB());
            h.productionCount = working ? house->getProductionCount() : 0;
            h.countB = static_cast<Int>(house->getCountB());
            h.productionTime = working ? house->getProductionTime() : 0;
            h.place = house->getPlaceIndex();
            h.overloadClicks = working ? house->getOverloadClicks() : 0;
            h.overload = house->getOverload();
            r.houses.push_back(h);
        }
        for (const cHousePlace* plot : cHousePlace::allPlaces) {
            if (!alive(plot)) continue;
            sSavedLevel::sPlot p;
            p.kind = static_cast<Int>(plot->getKind());
            p.place = plot->getPlaceIndex();
            p.rubble = plot->isBroken();
            const ePet boar = plot->getBoarKind();
            p.boar = boar == PET_BOAR || boar == PET_BOAR_UP ? static_cast<Int>(boar) : sSavedLevel::PET_NONE;
            r.plots.push_back(p);
        }
        for (cProduct* product : cProduct::liveProducts) {
            // Harvested goods are in the depot already.
            if (!alive(product) || product->isHarvested()) continue;
            sSavedLevel::sProduct p;
            p.kind = static_cast<Int>(product->type);
            p.x = product->getPosition().x;
            p.y = product->getPosition().y;
            if (const auto* caged = dynamic_cast<const cCagedEnemy*>(product); caged && p.isCaged()) {
                p.lifetime = caged->getAge();
                p.cageLevel = static_cast<Int>(caged->getCageLevel());
                p.task = static_cast<Int>(caged->getTask());
            } else {
                p.lifetime = product->getLifeTime();
            }
            r.products.push_back(p);
        }
        for (const cGrass* tuft : cRegistry<cGrass>::storage) {
            if (!alive(tuft)) continue;
            r.grass.push_back({tuft->getPosition().x, tuft->getPosition().y, tuft->getValue()});
        }
        for (Int k = 0; k < sSavedLevel::PETS; ++k)
            // One already dying of hunger still counts: it is on the field.
            for (const cProductionPet* pet : cProductionPet::kindPets[k])
                if (alive(pet)) ++r.pets[k];
        for (const cDog* dog : cRegistry<cDog>::storage)
            if (alive(dog)) ++r.dogs[clampLevel(static_cast<Int>(std::min<UInt>(dog->getLevel(), 3)))];
        for (const cCat* cat : cCat::cats)
            if (alive(cat)) ++r.cats[clampLevel(cat->getCatLevel())];
        for (const cEnemy* enemy : cRegistry<cEnemy>::storage)
            if (alive(enemy)) r.enemies.push_back(static_cast<Int>(enemy->getTask()));

        r.carLoadCount = m_carLoadCount;
        r.tripValue = m_tripValue;
        r.wellRefilled = getAwardFlag(AWARD_FLAG_WELL_REFILLED);
        r.nothingLost = getAwardFlag(AWARD_FLAG_NOTHING_LOST);
        r.enemyFallen = m_enemyFallen;
        r.enemyBeaten = getAwardFlag(AWARD_FLAG_ENEMY_BEATEN);
        r.noFailedAction = getAwardFlag(AWARD_FLAG_NO_FAILED_ACTION);
        r.cageClicked = getAwardFlag(AWARD_FLAG_CAGE_CLICKED);
        r.giantsCaught = m_giantsCaught;
        r.giantsLanded = m_giantsLanded;
        r.objectsLost = m_objectsLost;
        r.grassMisses = m_grassMisses;
        r.counter = m_counter;
        r.timer = m_timer;
        r.enemyTimer = m_enemyTimer;
        r.woodStoneLoadSeen = m_woodStoneLoadSent;
        r.allLoadsWoodStone = m_onlyWoodStoneLoads;
        r.carLoadDogs = m_carLoadDogs;
        r.carLoadCats = m_carLoadCats;
        return r;
    QV_CATCH("cLevel::makeSavedRecord")
}

void cLevel::applySavedRecord(const sSavedLevel& _r) {
    QV_TRY
        const Vector2 houseDelay = m_housesFallDelay;
        auto drop = [houseDelay](cHouse* _house) {
            _house->setFallingDelay(randomFloat(houseDelay.x, houseDelay.y));
            _house->fallHouse(nullptr);
        };

        // 1. Index, vehicles' access, money, time.
        if (cLevels* levels = cLevels::getInstance(); levels && _r.levelIndex >= 0 &&
                                                      static_cast<size_t>(_r.levelIndex) < levels->records.size() &&
                                                      _r.levelIndex != m_levelIndex) {
            m_record = &levels->records[static_cast<size_t>(_r.levelIndex)];
            m_goals = m_record->Goals;
        }
        m_levelIndex = _r.levelIndex;
        updateCarAndAirplaneAccesibility();
        if (cStatusPanel* panel = cStatusPanel::getInstance()) panel->changeMoney(_r.money);
        m_levelTime = _r.levelTime;
        // 2. The schedule from the saved time on (an entry at that time stays).
        m_enemySchedule = m_record->EnemyTimes;
        while (!m_enemySchedule.empty() && m_levelTime > m_enemySchedule.begin()->first)
            m_enemySchedule.erase(m_enemySchedule.begin());
        // 3. Goals.
        std::copy(std::begin(_r.goalDone), std::end(_r.goalDone), m_goalDone);
        std::copy(std::begin(_r.goalCounters), std::end(_r.goalCounters), m_goalCounters);
        // 4. The story game's fields.
        if (_r.story) {
            setEndlessStars(_r.stars);
            std::copy(std::begin(_r.storyBlock), std::end(_r.storyBlock), m_storyBlock);
            m_storyValue = _r.storyValue;
            std::copy(std::begin(_r.storyShopLevels), std::end(_r.storyShopLevels), m_storyShopLevels);
        }
        // 5. Well.
        if (cWell* well = cWell::getInstance()) {
            well->setAutoMode(_r.autoWatering != 0);
            well->setUpgrade(static_cast<UInt>(_r.wellLevel));
            drop(well);
            well->setWater(_r.water);
        }
        // 6. Depot. Stock above the room (data changed since the save) is
        // kept, as the depot takes it, and reported.
        if (cDepot* depot = cDepot::getInstance()) {
            depot->setUpgrade(static_cast<UInt>(_r.depotLevel));
            drop(depot);
            // The boxes show again when the depot has landed.
            depot->getProductParent().hide();
            Float used = 0;
            for (Int k = 0; k < PRODUCT_COUNT; ++k) {
                if (_r.depot[k] == 0) continue;
                depot->addProduct(static_cast<eProduct>(k), static_cast<UInt>(_r.depot[k]));
                used += static_cast<Float>(_r.depot[k]) * cProduct::productsInfo[k].DepotSize;
            }
            const UInt capacity = depot->getCapacity(depot->getUpgrade());
            if (used > static_cast<Float>(capacity))
                logError("Warning: the saved depot stock (" + std::to_string(used) + ") is above its capacity (" +
                         std::to_string(capacity) + ").");
        }
        // 7. Car: on the road when its trip runs.
        if (cCar* car = cCar::getInstance()) {
            car->setUpgrade(static_cast<UInt>(_r.carLevel));
            for (UInt slot = 0; slot < 2; ++slot)
                if (_r.carSlots[slot] != sSavedLevel::PET_NONE) car->setSlotContent(slot, _r.carSlots[slot]);
            cCarMinimap* strip = cCarMinimap::getInstance();
            if (_r.carTripSum != 0 && strip) {
                strip->addHorse(_r.carTripSum, _r.carTripTime);
                car->placeOnGround();
            } else if (car->isOwnVisible()) {
                drop(car);
            } else {
                car->placeOnGround();
            }
        }
        // 8. Airplane.
        if (cAirplane* airplane = cAirplane::getInstance()) {
            airplane->setUpgrade(static_cast<UInt>(_r.airplaneLevel));
            cAirMinimap* strip = cAirMinimap::getInstance();
            if (_r.airTripPrice != 0 && strip) {
                sHorseData trip;
                trip.cost = _r.airTripPrice;
                trip.elapsed = _r.airTripTime;
                trip.counts = _r.airGoods;
                strip->addHorse(trip);
                airplane->placeOnGround();
            } else if (airplane->isOwnVisible()) {
                drop(airplane);
            } else {
                airplane->placeOnGround();
            }
        }
        // 9. Production houses.
        for (const sSavedLevel::sHouse& h : _r.houses) {
            cProductionHouse* house = createProdHouse(static_cast<eProdHouse>(h.kind), static_cast<UInt>(h.place),
                                                      nullptr);
            house->setUpgrade(static_cast<UInt>(h.upgrade));
            house->setKindA(static_cast<ePet>(h.petA));
            house->setKindB(static_cast<ePet>(h.petB));
            drop(house);
            house->setCountB(static_cast<UInt>(h.countB));
            if (h.productionCount != 0) house->resumeWorking(h.productionTime, h.productionCount);
            house->setOverloadClicks(h.overloadClicks);
            house->setOverload(h.overload);
        }
        // 10. Plots; rubble with its boar is worked again after landing.
        for (const sSavedLevel::sPlot& p : _r.plots) {
            auto* plot = treeOwned(new cHousePlace(static_cast<eProdHouse>(p.kind)));
            plot->setPlaceIndex(p.place);
            plot->setFallingDelay(randomFloat(houseDelay.x, houseDelay.y));
            plot->fallHousePlace(nullptr);
            addObject(plot);
            if (p.rubble) {
                plot->setBoarKind(static_cast<ePet>(p.boar));
                plot->setBroken(true, p.boar == PET_BOAR || p.boar == PET_BOAR_UP);
            }
            plot->updateHousePlace();
        }
        // 11. Goods; a caged enemy comes back at a cage time of 4 seconds,
        // not at its stored age.
        for (const sSavedLevel::sProduct& p : _r.products) {
            if (p.isCaged()) {
                auto* caged = treeOwned(new cCagedEnemy(nullptr, static_cast<eProduct>(p.kind),
                                                        static_cast<eCage>(p.cageLevel), static_cast<eEnemy>(p.task)));
                caged->setAge(RESTORED_CAGE_AGE);
                caged->setPosition(Vector2(p.x, p.y));
            } else {
                auto* product = treeOwned(new cProduct(static_cast<eProduct>(p.kind), true));
                product->setPosition(Vector2(p.x, p.y));
                product->setLifeTime(p.lifetime);
            }
        }
        // 12. Grass, into free tiles of the grass zone only.
        for (const sSavedLevel::sGrass& g : _r.grass) {
            const Vector2 at(g.x, g.y);
            sGrassTile* tile = findGrassTile(at);
            if (!tile || tile->outside || tile->grass) continue;
            cGrass* grass = treeOwned(new cStorage<cGrass, 0>(this));
            try {
                if (m_grassXml) grass->loadXML(m_grassXml.get());
                grass->setPosition(at);
                grass->restore(g.value);
            } catch (...) {
                deleteView(grass);
                throw;
            }
            tile->grass = grass;
        }
        // 13-15. Animals and enemies fall in at random points of the field.
        const Vector2 petDelay = m_petFallDelay;
        auto placePet = [this, petDelay](cPet<cPicture>* _pet) {
            _pet->setPlacedByLevel(true);
            _pet->setPosition(m_movingZone.getRandPos());
            _pet->setFallingDelay(randomFloat(petDelay.x, petDelay.y));
        };
        for (Int k = 0; k < sSavedLevel::PETS; ++k)
            for (Int n = 0; n < _r.pets[k]; ++n) placePet(createPet(static_cast<ePet>(k)));
        for (Int level = 0; level < sSavedLevel::SERVICE_LEVELS; ++level)
            for (Int n = 0; n < _r.dogs[level]; ++n) placePet(createPet(PET_DOG));
        for (Int level = 0; level < sSavedLevel::SERVICE_LEVELS; ++level)
            for (Int n = 0; n < _r.cats[level]; ++n) placePet(createPet(PET_CAT));
        if (!_r.enemies.empty()) {
            Int world = 0;
            if (cLevels* levels = cLevels::getInstance()) world = levels->getCurrentWorld();
            for (Int task : _r.enemies) {
                auto* enemy = treeOwned(new cEnemy(this, static_cast<eEnemyKind>(world), static_cast<eEnemy>(task)));
                enemy->setPlacedByLevel(true);
                enemy->setPosition(m_movingZone.getRandPos());
                enemy->setFallingDelay(randomFloat(m_enemyFallDelay.x, m_enemyFallDelay.y));
            }
        }
        // 16. The tail.
        m_carLoadCount = _r.carLoadCount;
        m_tripValue = _r.tripValue;
        setAwardFlag(AWARD_FLAG_WELL_REFILLED, _r.wellRefilled);
        // The building-upgraded flag is not in the file, but a refill began
        // with a click on the well, which sets it: a level continued after
        // the well was used must not win the award for leaving it alone.
        if (_r.wellRefilled) setBuildingUpgradedFlag(true);
        setAwardFlag(AWARD_FLAG_NOTHING_LOST, _r.nothingLost);
        m_enemyFallen = _r.enemyFallen;
        setAwardFlag(AWARD_FLAG_ENEMY_BEATEN, _r.enemyBeaten);
        setAwardFlag(AWARD_FLAG_NO_FAILED_ACTION, _r.noFailedAction);
        setAwardFlag(AWARD_FLAG_CAGE_CLICKED, _r.cageClicked);
        m_giantsCaught = _r.giantsCaught;
        m_giantsLanded = _r.giantsLanded;
        m_objectsLost = _r.objectsLost;
        m_grassMisses = _r.grassMisses;
        m_counter = _r.counter;
        m_timer = _r.timer;
        m_enemyTimer = _r.enemyTimer;
        m_woodStoneLoadSent = _r.woodStoneLoadSeen;
        m_onlyWoodStoneLoads = _r.allLoadsWoodStone;
        m_carLoadDogs = _r.carLoadDogs;
        m_carLoadCats = _r.carLoadCats;
        // 17. The place decorations as the level showed them: those its
        // build hid (the file holds none), then those without untouched rubble.
        hidePlacesAsBuilt();
        updateHousePlacesVisibility();
    QV_CATCH("cLevel::applySavedRecord")
}
