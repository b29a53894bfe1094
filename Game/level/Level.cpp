/*
 * Builds a farm level from its catalogue record and XML data, puts it into play either new or
 * resumed from a saved game, and takes it down again. The constructor makes the effect prototypes,
 * reads the data and creates the screens, buildings and vehicles; load() comes next and either
 * restores the saved farm or populates a new one. Once the level is enabled, process() lets a
 * resumed farm fall in first and then advances the clock, trips, enemies and grass. Many objects
 * are reached through singletons and class-wide lists, so the destructor also resets that shared
 * state. Helpers beside this fill in and check profile entries and name the saved files.
 */
#include "Game/level/Level.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <sstream>
#include <vector>

#include "Common/AwardStore.h"
#include "Common/Composite.h"
#include "Common/GameMode.h"
#include "Game/hud/AirMinimap.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/AirplaneScreen.h"
#include "Game/vehicles/Car.h"
#include "Game/hud/CarMinimap.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/animals/Cat.h"
#include "Game/buildings/Depot.h"
#include "Game/effects/DustEffect.h"
#include "Game/animals/Enemy.h"
#include "Game/hud/FlyMoneyText.h"
#include "Game/level/GameKinds.h"
#include "Game/level/SavedLevel.h"
#include "Game/scenery/Grass.h"
#include "Game/buildings/House.h"
#include "Game/buildings/HousePlace.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/animals/Pet.h"
#include "Game/effects/PlayAndDiscardEffect.h"
#include "Game/goods/Product.h"
#include "Game/animals/ProductionPet.h"
#include "Game/panels/RoundHelp.h"
#include "Game/hud/ShipMinimap.h"
#include "Game/effects/SplashEffect.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Game/buildings/Upgrade.h"
#include "Game/buildings/Well.h"
#include "Sound/SoundManager.h"
#include "Storage.h"
#include "Ui/Layout.h"
#include "Ui/Random.h"
#include "input/Input.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/Timer.h"
#include "system/XML.h"
#include "system/keeper/UserFileKeeper.h"

using namespace Engine;

namespace {
const char* const DUST_FILE = "Game/Effects/DustEffects.xml";
const char* const CIRCLE_WAVES_FILE = "Game/Effects/CircleWavesEffect.xml";
}  // namespace

namespace {

// The production and super animals whose counts a profile keeps.
const char16_t* const PET_NAMES[] = {u"Boar", u"BoarUp",  u"Ram",       u"RamUp",     u"Yak",    u"YakUp",
                                     u"Bull", u"Unicorn", u"IneyHorse", u"FireHorse", u"Heydrum"};

// A key and its story-game twin.
template <ePropType T>
void setBoth(const WString& _name, const typename sPropValue<T>::type& _value) {
    // Setting u"Money" also sets u"s_Money", both to the same value, so the two games start alike.
    cProfile::setProperty<T>(_name, _value);
    cProfile::setProperty<T>(u"s_" + _name, _value);
}

// The root attributes naming the level's sounds, in eSound order.
const char16_t* const SOUND_ATTRIBUTES[cLevel::SOUND_COUNT] = {
    u"FishFeedingSound",    u"FoulSound",       u"EnemyBoomSound",      u"HouseBoomSound",
    u"HouseBoardBoomSound", u"HouseCrashSound", u"HouseDowngradeSound",
};

// A child of the level that the farm's fall-in moves: a building, plot or
// animal on its way down, and the dust, splashes and waves of a landing.
Bool movesInFallIn(const cView* _child) {
    // The first type that matches decides: a house that has landed answers false here and is not
    // tried against the later types.
    if (const auto* house = dynamic_cast<const cHouse*>(_child)) return house->isFalling();
    if (const auto* plot = dynamic_cast<const cHousePlace*>(_child)) return plot->isFalling();
    // The two instantiations of cPet are unrelated classes to dynamic_cast, so each needs its own
    // test.
    if (const auto* pet = dynamic_cast<const cPet<cPicture>*>(_child)) return pet->isCountedAsFalling();
    if (const auto* pet = dynamic_cast<const cPet<cAnimButton>*>(_child)) return pet->isCountedAsFalling();
    return dynamic_cast<const cDustEffect*>(_child) || dynamic_cast<const cSplashEffect*>(_child) ||
           dynamic_cast<const cPlayAndDiscardEffect*>(_child);
}

}  // namespace

// onInitProfile writes both keys with these same types; a change of type there has to be made here
// too.
const sRequiredProperty cLevel::REQUIRED_PROFILE_PROPERTIES[2] = {{PROP_INT, u"Level0"}, {PROP_ULONG, u"GoldMoney"}};

// Returns an empty string when the entry is acceptable or is not one this check covers, and
// otherwise a text telling what is wrong. Only the current world and the level medals are
// examined, each with or without the s_ prefix.
String cLevel::checkProfileProperty(const WString& _type, const WString& _name, const WString& _val) {
    // The world has to be a single digit below cLevels::WORLDS. With 4 worlds, "3" passes, while
    // "4", "03" and an empty value are reported.
    if (_name == u"CurrentRWorld" || _name == u"s_CurrentRWorld") {
        // Set only to a world a level of the catalogue belongs to.
        if (_type == u"UInt" && _val.size() == 1 && _val[0] >= u'0' && _val[0] < u'0' + cLevels::WORLDS)
            return String();
        // The value is cut to 40 characters, so a very long one does not swamp the message.
        return "the world " + _name.narrow() + " = \"" + _val.narrow().substr(0, 40) + "\" (" + _type.narrow() +
               ") is none the game writes";
    }
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. For "s_Level12" the name proper starts at 2 and its digits at 7; for "Level12"
    // at 0 and 5.
    size_t at = _name.rfind(u"s_", 0) == 0 ? 2 : 0;
    if (_name.compare(at, 5, u"Level") != 0) return String();
    at += 5;
    if (at >= _name.size()) return String();
    // Digits must fill the rest of the name. "LevelUp" or a bare "Level" is some other key and
    // passes without a check of its value.
    for (size_t i = at; i < _name.size(); ++i)
        if (_name[i] < u'0' || _name[i] > u'9') return String();
    // -1 is what onInitProfile gives a level at the start, and 0 to 2 is the range
    // updateLevelResult works out. The value is compared as text, so "01" or "+1" is refused.
    if (_type == u"Int" && (_val == u"-1" || _val == u"0" || _val == u"1" || _val == u"2")) return String();
    return "the medal " + _name.narrow() + " = \"" + _val.narrow().substr(0, 40) + "\" (" + _type.narrow() +
           ") is none the game writes";
}

// Gives a new profile its starting entries, most of them through setBoth so that both games have
// them. resetAwards comes before syncAwardShowFlags because the flags are brought in line with the
// awards as they then stand.
void cLevel::onInitProfile() {
    QV_TRY
        setBoth<PROP_BOOL>(u"EndlessAccesible", false);
        for (const char16_t* name : {u"Money", u"BankMoney", u"MoneyEndless", u"GoldMoney"})
            setBoth<PROP_ULONG>(name, 0);
        setBoth<PROP_BOOL>(u"AskSkipTutorialLevels", true);
        // Thirteen keys, EffectBuy0a to EffectBuy0m, written without a story twin, unlike the
        // entries around them.
        for (char16_t letter = u'a'; letter <= u'm'; ++letter)
            cProfile::setBool(WString(u"EffectBuy0") + letter, false);
        for (Int kind = 0; kind < PRODUCT_COUNT; ++kind) setBoth<PROP_ULONG>(WString(getProductName(kind)), 0);
        for (const char16_t* name : PET_NAMES) setBoth<PROP_ULONG>(name, 0);
        for (const char16_t* name : {u"Cat", u"Dog", u"Enemy"}) setBoth<PROP_ULONG>(name, 0);
        for (const WString& item : cUpgrade::itemNames) setBoth<PROP_UINT>(item, 0);
        resetTips();
        resetAwards();
        // A new player has won nothing: the shown flags start in line at once.
        syncAwardShowFlags();
        // -1 lies outside the medals 0 to 2, so a level not yet won cannot be mistaken for one won
        // with gold, which is 0.
        for (Int n = 0; n < INIT_LEVEL_COUNT; ++n) setBoth<PROP_INT>(WString(u"Level") + intToWString(n), -1);
    QV_CATCH("cLevel::onInitProfile")
}

// The range is tested before houseKind is asked, so a criterion that stands for no production
// house ends in the throw and not in a lookup.
cUpgrade::eItems cLevel::criteriaToUpgrade(eCriteria _criteria) {
    QV_TRY
        const sHouseKind* house = _criteria >= CRITERIA_FIRST && _criteria <= CRITERIA_LAST ? houseKind(_criteria)
                                                                                            : nullptr;
        if (!house) throw "Invalid Criteria";
        return house->item;
    QV_CATCH("cUpgrade::eItems cLevel::criteriaToUpgrade(const eCriteria _criteria)")
}

// The file name is built from the player's ID, so a profile has to exist first; load() tests for
// one before it looks for a saved level.
String cLevel::makeStoredLevelFullFileName(Bool _story) {
    QV_TRY
        cProfile* profile = cProfile::getInstance();
        if (!profile) throw String("No player profile.");
        return makeStoredLevelFileName(profile->getProfileID(), _story);
    QV_CATCH("cLevel::makeStoredLevelFullFileName")
}

// The two games save to separate files of the same player, so one never replaces the other. The
// whole path is lowered, folder included: "Profiles/" with ID "P1" gives "profiles/p1.save", or
// "profiles/p1.save_endless" for the story game.
String cLevel::makeStoredLevelFileName(const String& _id, Bool _story) {
    String path = cProfile::getProfilesDir() + _id + (_story ? ".save_endless" : ".save");
    // The cast to unsigned char matters: tolower is undefined for negative values, which a byte
    // above 127 can be where char is signed.
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path;
}

Bool cLevel::isSavedStateExist(Bool _story) {
    QV_TRY
        iFileManager* files = iFileManager::getInstance();
        if (!files) return false;
        // Something that cannot be read stands there too: reading it tells.
        const String path = makeStoredLevelFullFileName(_story);
        return files->isExist(path) || cUserFileKeeper::isThere(path);
    QV_CATCH("Bool cLevel::isSavedStateExist()")
}

void cLevel::deleteSavedState(Bool _story) {
    // The same rule as for a level built instead of the saved one: what this
    // run has not read of it stays.
    dropUnresumedSavedState(_story);
}

// The order of the steps counts. loadXML picks its world element through m_record and loadGrass
// reads m_grassXml, so both are set before Game.xml is loaded, and the prototypes have to exist
// before loadEffectsParameters writes into them.
cLevel::cLevel() : cView(nullptr) {
    try {
        QV_TRY
            cLevels* levels = cLevels::getInstance();
            if (!levels) throw String("No level catalogue.");
            // Splash prototypes are handed to the view tree, which deletes them; the dust
            // prototypes below are owned by the level and deleted by hand.
            for (cSplashEffect*& proto : m_splashProtos) proto = treeOwned(new cSplashEffect(this));

            m_record = &levels->getCurrentLevel();
            m_levelIndex = static_cast<Int>(levels->currentLevel);
            m_goals = m_record->Goals;

            cResourceManager* resources = cResourceManager::getInstance();
            m_grassXml.reset(resources->getXML("Game/Grass.xml"));
            for (gsl::owner<cDustEffect*>& proto : m_dustProtos) proto = new cDustEffect(this);
            // The effect prototypes exist before the field's own views, so
            // among equal depths they come first.
            cProduct::loadProductsInfo();
            loadEffectsParameters();
            loadLayout(*this, "Game.xml");

            // These screens have no parent view, so the level holds them itself and deleteScreens
            // lets them go.
            m_carScreen = std::make_unique<cCarScreen>(nullptr);
            m_airplaneScreen = std::make_unique<cAirplaneScreen>(nullptr);
            // The trip strips, the vehicles, the depot and the well are
            // children of the level's view tree, reached through their
            // singletons; deleteOwned deletes them before the tree goes.
            cCarMinimap::create(this);
            cAirMinimap::create(this);
            cShipMinimap::create(this);
            m_roundHelp = std::make_unique<cRoundHelp>(nullptr);
            cCar::create(this);
            cDepot::create(this);
            cWell::create(this);
            cAirplane::create(this);
            setEffectLevel(this);
        QV_CATCH("cLevel::cLevel")
    } catch (...) {
        // A level that fails to build deletes its dust prototypes as its end
        // does.
        for (gsl::owner<cDustEffect*>& proto : m_dustProtos) {
            delete proto;
            proto = nullptr;
        }
        // C++ does not run the destructor of an object whose constructor threw, so what was built
        // so far is released here before the error goes on to the caller.
        deleteOwned();
        throw;
    }
}

// Saving comes first, while the farm is still whole. Then the level is switched off, effects go
// before the objects of the field, and the class-wide state is cleared last.
cLevel::~cLevel() {
    saveOnLeave();
    cCarScreen::returnOpenLoad();
    // This is done while the cLevel part still exists, so that its own disabled() can unbind the
    // mouse handler. Errors are logged and dropped, because an exception leaving a destructor
    // would end the program.
    try {
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return "cLevel::~cLevel(): " + errorTrace(); });
        clearErrorTrace();
    }
    // A block of its own, so a failure while switching off does not keep the pooled effects from
    // being destroyed.
    try {
        cStorage<cDustEffect, 0>::destroyAll(false);
        cStorage<cFlyMoneyText, 0>::destroyAll(false);
    } catch (...) {
        logErrorOf([] { return "cLevel::~cLevel(): " + errorTrace(); });
        clearErrorTrace();
    }
    destroyEffects();
    for (gsl::owner<cDustEffect*>& proto : m_dustProtos) {
        delete proto;
        proto = nullptr;
    }
    deleteOwned();
    // Comes after deleteOwned, so that whatever the objects change in the shared counters and
    // lists while they are deleted is wiped as well.
    resetLevelStatics();
}

void cLevel::resetLevelStatics() noexcept {
    // What the level's objects kept in class-wide state ends with the level,
    // so the next level (or the next game in the same run) starts as the
    // first did. The stuck-player and goal check timers are the rules' own
    // and run on across levels.
    for (cProduct::sProductInfo& info : cProduct::productsInfo) info = cProduct::sProductInfo();
    cCat::claimedGoods.clear();
    cHouse::fallingCount = 0;
    cProductionPet::cryingCount = 0;
    for (Int& loops : cProductionPet::hungryLoops) loops = 0;
    for (auto& criers : cProductionPet::waitingCriers) criers.clear();
    cEnemy::screamCount = 0;
    cEnemy::fallingQueue.clear();
    cEnemy::landedQueue.clear();
    cGrass::resetNumbers();
}

// Shared by the destructor and by a constructor that failed, so it may meet a level that is only
// partly built. The sounds and the grass XML go last, after the objects of the field.
void cLevel::deleteOwned() noexcept {
    deleteGrasses();
    releaseGrassResources();
    deleteGoods();
    deleteHouses();
    cDepot::destroy();
    cWell::destroy();
    cCar::destroy();
    cAirplane::destroy();
    deleteScreens();
    releaseResources();
}

// Resetting an empty unique_ptr does nothing, so screens that a failed constructor never reached
// are no trouble here.
void cLevel::deleteScreens() noexcept {
    try {
        m_roundHelp.reset();
        // A strip deleted before (a view may go with its parent) is no
        // longer its singleton.
        cCarMinimap::destroy();
        cAirMinimap::destroy();
        cShipMinimap::destroy();
        m_carScreen.reset();
        m_airplaneScreen.reset();
    } catch (...) {
        logError("cLevel::~cLevel(): " + errorTrace());
        clearErrorTrace();
    }
}

void cLevel::releaseResources() noexcept {
    for (cResourceRef<iResource>& sound : m_sounds) sound.reset();
    m_grassXml.reset();
}

// The world element, its mode section, MovingZone and GrassZone are required and their absence
// throws. ProductionHouses and EnemyFallPositions are optional, and without them the members keep
// the values they had.
void cLevel::loadXML(iXML* _xml) {
    QV_TRY
        cView::loadXML(_xml);
        for (Int i = 0; i < SOUND_COUNT; ++i) {
            const WString path = (*_xml)[SOUND_ATTRIBUTES[i]];
            // A sound without a path leaves its slot empty, which is why the methods that play
            // sounds test the slot first.
            if (path.empty()) continue;
            iResourcePtr sound = cResourceManager::getInstance()->getSound(path.narrow());
            m_sounds[i].reset(sound);
        }
        readAttribute(_xml, u"OwnProductLifespan", m_ownLifespan);
        readAttribute(_xml, u"OwnProductWarningTime", m_ownWarning);
        // The file gives the warning as a time before the end; it is kept as the age at which the
        // warning starts. A lifespan of 20 with a warning time of 5 becomes 15. Both values must
        // have been read before the subtraction, and the import and fuel pairs work the same way.
        m_ownWarning = m_ownLifespan - m_ownWarning;
        readAttribute(_xml, u"ImportProductLifespan", m_importLifespan);
        readAttribute(_xml, u"ImportProductWarningTime", m_importWarning);
        m_importWarning = m_importLifespan - m_importWarning;
        readAttribute(_xml, u"FuelLifespan", m_fuelLifespan);
        readAttribute(_xml, u"FuelWarningTime", m_fuelWarning);
        m_fuelWarning = m_fuelLifespan - m_fuelWarning;
        readAttribute(_xml, u"EnemyForSpruceDelay", m_enemyForSpruceDelay);
        readAttribute(_xml, u"EnemyShadowChangeTime", m_enemyShadowChangeTime);
        readAttribute(_xml, u"HousesFallDelay", m_housesFallDelay);
        readAttribute(_xml, u"PetFallDelay", m_petFallDelay);
        readAttribute(_xml, u"EnemyFallDelay", m_enemyFallDelay);
        readAttribute(_xml, u"EnemyAppearanceTime", m_enemyAppearanceTime);

        // World 2 reads the element "w2"; without a record the name falls back to "w0".
        const String worldName = "w" + std::to_string(m_record ? m_record->World : 0);
        iXML* world = nullptr;
        if (!_xml->get(worldName, world) || !world) throw String("World element " + worldName + " not found.");
        // The spelling of these names has to match the elements in the XML, "StandartGame"
        // included.
        const String modeName = isStoryMode ? "StorylineGame" : "StandartGame";
        iXML* mode = nullptr;
        if (!world->get(modeName, mode) || !mode) throw String("Mode section " + modeName + " not found.");
        loadBuildingPlaces(world);
        iXML* zone = nullptr;
        if (!world->get("MovingZone", zone) || !zone) throw "MovingZone not found.";
        m_movingZone.loadXML(zone);
        zone = nullptr;
        if (!world->get("GrassZone", zone) || !zone) throw "GrassZone not found.";
        m_grassZone.loadXML(zone);

        // The grass settings and the grass zone are both read before the grid is built.
        loadGrass();
        buildGrassGrid();
        loadUpgradeCosts(mode);

        iXML* houses = nullptr;
        if (_xml->get("ProductionHouses", houses) && houses) {
            readAttribute(houses, u"OverloadLastClickTimeMax", m_overloadLastClickTimeMax);
            readAttribute(houses, u"OverloadAnimSpeedUp", m_overloadAnimSpeedUp);
        }
        iXML* falls = nullptr;
        if (_xml->get("EnemyFallPositions", falls) && falls) {
            // Every position starts at (0, 0), so an entry that cannot be read leaves that point
            // and the ones after it keep their index.
            m_enemyFallPositions.assign(falls->getNodeCount(), Vector2(0, 0));
            for (UInt i = 0; i < m_enemyFallPositions.size(); ++i) {
                iXML* item = nullptr;
                if (falls->get(i, item) && item) readAttribute(item, u"position", m_enemyFallPositions[i]);
            }
        }
        loadEnemyParameters(_xml);
    QV_CATCH("cLevel::loadXML")
}

// Without the grass XML the settings keep the values they already had.
void cLevel::loadGrass() {
    if (!m_grassXml) return;
    readAttribute(m_grassXml.get(), u"EllipseRadiusX", m_ellipseRadiusX);
    readAttribute(m_grassXml.get(), u"EllipseRadiusY", m_ellipseRadiusY);
    readAttribute(m_grassXml.get(), u"GrassAppearanceTime", m_grassAppearanceTime);
    readAttribute(m_grassXml.get(), u"WaterEffectOffset", m_waterEffectOffset);
    readAttribute(m_grassXml.get(), u"WaterEffectTime", m_waterEffectTime);
    readAttribute(m_grassXml.get(), u"NearestGrassTilesDistance", m_grassTileDistance);
}

// Items are matched to cUpgrade's items by their order in the file, not by name, so moving an
// element in the XML gives its costs to another upgrade. A missing section leaves the costs as
// they are.
void cLevel::loadUpgradeCosts(iXML* _section) {
    iXML* costs = nullptr;
    if (!_section->get("UpgradeCosts", costs) || !costs) return;
    const UInt items = costs->getNodeCount();
    if (items > static_cast<UInt>(cUpgrade::ITEMS_COUNT))
        logError("UpgradeCosts: " + std::to_string(items) + " items, the ones past " +
                 std::to_string(cUpgrade::ITEMS_COUNT) + " are ignored.");
    for (UInt k = 0; k < items && k < static_cast<UInt>(cUpgrade::ITEMS_COUNT); ++k) {
        iXML* item = nullptr;
        if (!costs->get(k, item) || !item) continue;
        const UInt levels = item->getNodeCount();
        if (levels > static_cast<UInt>(UPGRADE_LEVELS))
            logError("UpgradeCosts: item " + std::to_string(k) + " has " + std::to_string(levels) +
                     " levels, the ones past " + std::to_string(UPGRADE_LEVELS) + " are ignored.");
        // The bound is the number of nodes, while the lookup goes by name, so the names should run
        // from Up0 without a gap. With only Up0 and Up2 the count is 2: Up0 and Up1 are tried and
        // Up2 is not reached.
        for (UInt m = 0; m < levels && m < static_cast<UInt>(UPGRADE_LEVELS); ++m) {
            iXML* up = nullptr;
            if (!item->get("Up" + std::to_string(m), up) || !up) continue;
            std::istringstream text(up->asWString().narrow());
            // The classic locale keeps the reading of numbers independent of the global locale and
            // its digit grouping. A text "500 2 3" gives money 500, stone 2 and wood 3.
            text.imbue(std::locale::classic());
            sUpgradeCost& cost = m_upgradeCosts[k][m];
            text >> cost.money >> cost.stone >> cost.wood;
        }
    }
}

// A frame does one of three things: lets a resumed farm go on falling, ends a level whose end is
// pending, or plays. The fall-in is tested first, so a pending end waits until everything has
// landed.
void cLevel::process() {
    QV_TRY
        if (!isReady() || !m_started || m_finished) return;
        if (m_fallingIn && processFallIn()) return;
        if (m_endPending) {
            // Cleared before the call, so preFinish is started once for each pending end.
            m_endPending = false;
            preFinish();
            return;
        }
        processGame();
        cView::process();
    QV_CATCH("void cLevel::process()")
}

// Without a timer the step is 0 and the frame passes with no time gone. The clock advances before
// updateLevelResult, so the medal shown belongs to the time of this very frame.
void cLevel::processGame() {
    QV_TRY
        iTimer* timer = iTimer::getInstance();
        const Float dt = timer ? timer->getDt() : 0;
        // The clock and the saved timers stop at the longest time a saved
        // level holds, however long the frames: what a leave writes reads
        // back.
        constexpr Float longest = sSavedLevel::LONGEST_LEVEL_TIME;
        // A won level's time is the one recorded with the win.
        if (!m_win.recorded) m_levelTime = std::min(m_levelTime + dt, longest);
        m_timer = std::min(m_timer + dt, longest);
        m_enemyTimer = std::min(m_enemyTimer + dt, longest);
        m_tripAwardTimer += dt;
        processTrips();
        updateLevelResult();
        processEnemies(dt);
        processGrass();
        processDogs();
        processPlotHint();
    QV_CATCH("void cLevel::processGame()")
}

// Returns true while something still falls, which makes process() skip the clock, the enemies and
// the goals. On the frame that finds everything landed it lifts the holds and returns false, and
// play starts in that same frame. load() also calls it once, so the holds are in place before the
// first frame.
Bool cLevel::processFallIn() {
    QV_TRY
        if (!isFallingObjects()) {
            m_fallingIn = false;
            releaseFallInHolds();
            return false;
        }
        // Children come and go (a landing raises dust): each frame decides.
        for (cView* child : getChildren()) child->setHeld(!movesInFallIn(child));
        // A press on the field waters nothing once play has begun.
        m_fieldClicked = false;
        return true;
    QV_CATCH("cLevel::processFallIn")
}

// Lifts the hold from each child, whether or not it was held, so none stays frozen once play goes
// on.
void cLevel::releaseFallInHolds() {
    for (cView* child : getChildren()) child->setHeld(false);
}

void cLevel::enabled() {
    QV_TRY
        cView::enabled();
        m_started = true;
        if (cStatusPanel* panel = cStatusPanel::getInstance()) panel->enable();
        // m_mouseBound keeps the handler from being bound twice when the level is enabled again
        // without a disable between, since one click would then be handled twice.
        if (cInput* input = cInput::getInstance(); input && !m_mouseBound) {
            input->bind(CONTROL_MOUSE_LEFT_PRESSED, &cLevel::onMouseClickHandler, nullptr);
            m_mouseBound = true;
        }
    QV_CATCH("void cLevel::enabled()")
}

void cLevel::disabled() {
    QV_TRY
        cView::disabled();
        if (cStatusPanel* panel = cStatusPanel::getInstance()) panel->disable();
        if (cInput* input = cInput::getInstance(); input && m_mouseBound) {
            // The handler and the null context have to be the same pair that enabled() bound, or
            // the binding would not be found.
            input->unbind(CONTROL_MOUSE_LEFT_PRESSED, ControlHandler{&cLevel::onMouseClickHandler, nullptr});
            m_mouseBound = false;
        }
    QV_CATCH("void cLevel::disabled()")
}

// Tells whether a saved level was resumed. False has two meanings: a new level was set up, or
// restoring failed midway, in which case m_restoreFailed is set and the level must not be played.
Bool cLevel::load() {
    QV_TRY
        checkEnemyFallPositions();
        installFieldPetSource();
        // The tests run from left to right: the saved file's name needs a profile, and loadState
        // is tried only when something is there to read.
        const Bool resumed = cProfile::getInstance() && isSavedStateExist(isStoryMode) && loadState();
        // Half restored: the level screen builds a new level instead.
        if (m_restoreFailed) return false;
        if (resumed) {
            m_started = true;
            enable();
        } else {
            loadNew();
        }
        // A resumed level keeps its file until it ends, is restarted or a
        // newer save replaces it: a crash or a kill on the way loses nothing.
        // A new one replaces only what was read of a saved level.
        if (!resumed && cProfile::getInstance()) {
            dropUnresumedSavedState(isStoryMode);
            // A saved level held for later is never overwritten by this one.
            if (isSavedStateHeld(isStoryMode)) m_noSave = true;
        }
        updateLevelResult();
        updateHousesPos();
        updateHousePlacesVisibility();
        // A continued level's farm falls in again before play goes on; what
        // does not fall stands from the first frame on.
        if (resumed) {
            m_fallingIn = true;
            processFallIn();
        }
        if (cStatusPanel* panel = cStatusPanel::getInstance()) {
            panel->updateTime();
            panel->checkAim();
        }
        // A continued level whose goals were all met (a farm kept by an
        // earlier build) is won now, and ends once its farm has landed: it
        // never runs on.
        if (resumed && !m_goals.empty() && isAllGoalsComplete()) {
            // The win is recorded at once, which also stops the level clock in processGame, while
            // the ending itself is left to process(). A level with no goals is never ended this
            // way.
            recordWin();
            m_endPending = true;
        }
        return resumed;
    QV_CATCH("cLevel::load")
}

// Sets up a level from its record. The vehicles' visibility is settled before anything drops,
// because it decides whether they fall or stand.
void cLevel::loadNew() {
    QV_TRY
        m_enemySchedule = m_record->EnemyTimes;
        updateCarAndAirplaneAccesibility();
        // The depot and the well fall in after a house delay, and so does a
        // vehicle that serves the level; one that does not stands on the
        // ground at once.
        auto drop = [this](cHouse* _house) {
            if (!_house) return;
            // Each building draws its own delay between x and y of m_housesFallDelay, so they do
            // not all come down at once.
            _house->setFallingDelay(randomFloat(m_housesFallDelay.x, m_housesFallDelay.y));
            _house->fallHouse(nullptr);
        };
        loadStartAnimals();
        loadHouses();
        drop(cDepot::getInstance());
        drop(cWell::getInstance());
        if (cCar* car = cCar::getInstance()) {
            if (car->isOwnVisible())
                drop(car);
            else
                car->placeOnGround();
        }
        if (cAirplane* airplane = cAirplane::getInstance()) {
            if (airplane->isOwnVisible())
                drop(airplane);
            else
                airplane->placeOnGround();
        }
        // Has to follow all the drops above, since it deals out again only the delays of buildings
        // that are already falling.
        landFrontToBack();
        if (cStatusPanel* panel = cStatusPanel::getInstance()) panel->changeMoney(m_record->StartMoney);
        cProfile::setUInt(u"NearDestroy", 0);
    QV_CATCH("void cLevel::loadNew(m)")
}

void cLevel::landFrontToBack() {
    // The delays drawn for the falling buildings go out again in order of
    // their ground, the nearest to the bottom of the screen first: a
    // building comes down in front of those behind it before they stand,
    // never across one that already stands behind it.
    std::vector<cHouse*> houses;
    for (cProductionHouse* house : cProductionHouse::allHouses) houses.push_back(house);
    for (cHouse* house : std::initializer_list<cHouse*>{cDepot::getInstance(), cWell::getInstance(),
                                                        cCar::getInstance(), cAirplane::getInstance()})
        if (house) houses.push_back(house);
    // A vehicle that stands on the ground takes no part, otherwise one of the drawn delays would
    // be spent on it.
    std::erase_if(houses, [](const cHouse* _house) { return !_house->isFalling(); });
    std::vector<Float> delays;
    delays.reserve(houses.size());
    for (cHouse* house : houses) delays.push_back(house->getFallingDelay());
    std::sort(delays.begin(), delays.end());
    // A greater y is nearer to the bottom of the screen. The sort is stable, so buildings on the
    // same line keep the order in which they were gathered.
    std::stable_sort(houses.begin(), houses.end(),
                     [](const cHouse* _a, const cHouse* _b) { return _a->getPosition().y > _b->getPosition().y; });
    // getFallingDelay returns a reference, so this writes the new delay into the building. Houses
    // at y 300, 500 and 400 with delays 1.0, 2.0 and 0.5 end up with 2.0, 0.5 and 1.0.
    for (size_t i = 0; i < houses.size(); ++i) houses[i]->getFallingDelay() = delays[i];
}

// Each range of goals has its own source: money comes from the status panel and is 0 without one,
// products from the level's counters, pets from the number now in the class-wide list. The first
// goal of a range maps to index 0, and a goal outside all of them throws.
ULong cLevel::getCurrentVal(eGoal _goal) const {
    QV_TRY
        if (_goal == GOAL_MONEY) {
            const cStatusPanel* panel = cStatusPanel::getInstance();
            return panel ? panel->getMoney() : 0;
        }
        if (_goal >= GOAL_FIRST_PRODUCT && _goal <= GOAL_LAST_PRODUCT)
            return static_cast<ULong>(m_goalCounters[_goal - GOAL_FIRST_PRODUCT]);
        if (_goal >= GOAL_FIRST_PET && _goal <= GOAL_LAST_PET)
            return cProductionPet::kindPets[_goal - GOAL_FIRST_PET].size();
        throw "Invalid goal Type.";
    QV_CATCH("cLevel::getCurrentVal")
}

Bool cLevel::isGoalDone(const eGoal _goal, ULong _val) const {
    // A goal marked done stays done even if its value drops again, as money does when it is spent.
    // The range is tested first because the goal is used as an index.
    QV_TRY
        if (_goal >= GOAL_MONEY && _goal < GOAL_COUNT && m_goalDone[_goal]) return true;
        return getCurrentVal(_goal) >= _val;
    QV_CATCH("Bool cLevel::isGoalDone(const eGoal _goal, ULong _val) const")
}

void cLevel::updateLevelResult() {
    // Both limits are inclusive. With a gold time of 100 and a silver time of 150, 100 gives 0,
    // 120 gives 1 and 151 gives 2. The panel is told only when the result changes.
    QV_TRY
        const Int medal = m_levelTime <= m_record->GoldTime ? 0 : m_levelTime <= m_record->SilverTime ? 1 : 2;
        if (medal == m_medal) return;
        m_medal = medal;
        if (cStatusPanel* panel = cStatusPanel::getInstance()) panel->updateLevelResult(medal);
    QV_CATCH("void cLevel::updateLevelResult")
}

Bool cLevel::isEndlessBuyAll() const {
    QV_TRY
        if (!isStoryMode) return false;
        // Items ahead of UpWell do not count. An item that houseOfItem ties to no production house
        // must stand at exactly 3, any other at exactly 4, and one mismatch is enough for false.
        for (Int item = cUpgrade::UpWell; item < cUpgrade::ITEMS_COUNT; ++item)
            if (m_storyShopLevels[item] != (houseOfItem(item) == PROD_HOUSE_COUNT ? 3 : 4)) return false;
        return true;
    QV_CATCH("cLevel::isEndlessBuyAll")
}

Bool cLevel::isFromMarketProductAccesible(eProduct _product) const {
    return m_record->isFromMarketProductAccesible(_product);
}

void cLevel::updateCarAndAirplaneAccesibility() {
    QV_TRY
        cLevels* levels = cLevels::getInstance();
        // The first level, index 0, has no car.
        m_carAccessible = m_levelIndex != 0;
        // m_levelIndex counts from 0 and firstMarketLevel from 1, hence the + 1: with
        // firstMarketLevel 10, index 9 is the first to have the airplane. The record must also
        // list at least one product.
        m_airplaneAccessible = levels && static_cast<UInt>(m_levelIndex) + 1 >= levels->firstMarketLevel &&
                               !m_record->AccessProduct.empty();
        if (cCar* car = cCar::getInstance()) {
            if (m_carAccessible) {
                car->show();
                car->enable();
            } else {
                car->hide();
            }
        }
        if (cAirplane* airplane = cAirplane::getInstance()) {
            if (m_airplaneAccessible) {
                airplane->show();
                airplane->enable();
            } else {
                airplane->hide();
            }
        }
    QV_CATCH("void cLevel::updateCarAndAirplaneAccesibility()")
}

void cLevel::playFoulSound() {
    QV_TRY
        if (iSoundManager* sound = iSoundManager::getInstance())
            if (m_sounds[SOUND_FOUL]) sound->playSoundImmediately(m_sounds[SOUND_FOUL].get());
        // Cleared even when no sound could be played, since the call itself stands for a failed
        // action.
        m_noFailedAction = false;
    QV_CATCH("void cLevel::playFoulSound()")
}

void cLevel::playHouseBoomSound() {
    if (iSoundManager* sound = iSoundManager::getInstance())
        if (m_sounds[SOUND_HOUSE_BOOM]) sound->playSoundImmediately(m_sounds[SOUND_HOUSE_BOOM].get());
}

// The effect names its own failures; the level adds nothing to them.
void cLevel::startCircleWavesEffect(const Vector2& _pos) {
    // The view tree owns the effect; it hands itself to the deferred deletion when it ends.
    treeOwned(new cPlayAndDiscardEffect(this, _pos, String(CIRCLE_WAVES_FILE).widen()));
}

void cLevel::startDustEffect(Int _kind, const Vector2& _pos, Float _deep, Float _width, Float _height,
                             Float _effectTime, Float _frequency) {
    // The kind is an index into the prototypes, so one out of range, or without a prototype, is
    // ignored without an error.
    QV_TRY
        if (_kind < DUST_PET || _kind > DUST_HOUSE_PLACE || !m_dustProtos[_kind]) return;
        startDustBurst(*m_dustProtos[_kind], this, _pos, _deep, _width, _height, _effectTime, _frequency);
    QV_CATCH("void cLevel::startDustEffect")
}

Bool cLevel::isFallingObjects() const {
    // Each instantiation of cPet has a static counter of its own, so both have to be asked besides
    // the houses.
    return cHouse::fallingCount > 0 || cPet<cPicture>::fallingCount > 0 || cPet<cAnimButton>::fallingCount > 0;
}

void cLevel::loadBuildingPlaces(iXML* _world) {
    m_placeCount = 0;
    iXML* places = nullptr;
    if (!_world->get("BuildingPlaces", places) || !places) return;
    const UInt count = places->getNodeCount();
    if (count > MAX_PLACES) {
        logError("Game.xml: " + std::to_string(count) + " BuildingPlaces, only the first " +
                 std::to_string(MAX_PLACES) + " are used.");
    }
    for (UInt i = 0; i < count && i < MAX_PLACES; ++i) {
        iXML* place = nullptr;
        if (!places->get(i, place) || !place) continue;
        sPlaceRecord& record = m_places[i];
        // Starts again from the defaults, so attributes missing in the XML do not keep values from
        // an earlier load.
        record = sPlaceRecord();
        readAttribute(place, u"BuildingPos", record.buildingPos);
        for (UInt b = 0; b < PLACE_BORDERS; ++b) {
            // The first border has no number: the names run BordPos, BordPos1, BordPos2 and so on.
            // A single character holds the number, so this works for up to ten borders.
            const std::u16string suffix = b == 0 ? u"" : std::u16string(1, static_cast<char16_t>(u'0' + b));
            readAttribute(place, (u"BordPos" + suffix).c_str(), record.bordPos[b]);
            readAttribute(place, (u"BordPosX" + suffix).c_str(), record.bordPosX[b]);
        }
        Rect rect;
        readAttribute(place, u"EnemyCollisionRect", rect);
        // The file gives the rectangle relative to the building, so BuildingPos has to be read
        // before it. A building at (100, 50) with the rectangle (-10, 0, 10, 20) gets (90, 50,
        // 110, 70).
        record.enemyCollisionRect = Rect(rect.x1 + record.buildingPos.x, rect.y1 + record.buildingPos.y,
                                         rect.x2 + record.buildingPos.x, rect.y2 + record.buildingPos.y);
        readAttribute(place, u"UpButtonPos", record.upButtonPos);
        m_placeViews[i] = treeOwned(new cComposite(this));
        m_placeViews[i]->loadXML(place);
        // One past the last place read, not the number of places read: if the second of three
        // cannot be read, the count is still 3 and the third keeps index 2.
        m_placeCount = i + 1;
    }
}

void cLevel::loadEffectsParameters() {
    QV_TRY
        // Every file is required: a missing one is the resource manager's
        // error. A kind without its element keeps its prototype as made.
        loadBattleParameters();
        loadFlyParameters();
        // The names stand in the order of the dust kinds, because the kind indexes both this list
        // and m_dustProtos; the splash names below follow the same rule.
        static const char* const DUSTS[] = {"PetDust", "HouseDust", "HousePlaceDust"};
        const cResourceRef<iXML> dusts(cResourceManager::getInstance()->getXML(DUST_FILE));
        for (Int kind = DUST_PET; kind <= DUST_HOUSE_PLACE; ++kind) {
            iXML* element = nullptr;
            if (dusts->get(String(DUSTS[kind]), element) && element) m_dustProtos[kind]->loadXML(element);
        }

        static const char* const SPLASHES[] = {"SmallSplash", "MediumSplash", "BigSplash"};
        const cResourceRef<iXML> splashes(cResourceManager::getInstance()->getXML("Game/Effects/SplashEffects.xml"));
        for (Int kind = SPLASH_SMALL; kind <= SPLASH_BIG; ++kind) {
            iXML* element = nullptr;
            if (splashes->get(String(SPLASHES[kind]), element) && element) m_splashProtos[kind]->loadXML(element);
            // The prototypes are children of the level like real splashes, so they are hidden and
            // serve only to be copied.
            m_splashProtos[kind]->hide();
        }
    QV_CATCH("void cLevel::loadEffectsParameters")
}

// Copies the prototype of the kind, places the copy and starts it. An unknown kind, or a request
// while MAX_SPLASHES are alive, shows nothing and raises no error.
void cLevel::startSplashEffect(Int _kind, const Vector2& _pos) {
    if (_kind < SPLASH_SMALL || _kind > SPLASH_BIG) return;
    if (cSplashEffect::getLiveCount() >= MAX_SPLASHES) return;
    const cSplashEffect* proto = m_splashProtos[_kind];
    cSplashEffect* splash = treeOwned(new cSplashEffect(*proto));
    splash->setParent(this);
    // Taken before the move, while the splash still has the depth copied from its prototype; it is
    // added below to the depth found after the move. A depth of 2 here and 310 after the move give
    // 312.
    const Float deep = splash->getDeep();
    // The prototype's own position acts as an offset: at (-5, -8), a splash asked for at (200,
    // 100) is put at (195, 92).
    splash->setPosition(proto->getPosition() + _pos);
    // The qualified name calls cControl's own version directly, past any override in a derived
    // class.
    splash->cControl::setDeep(splash->getDeep() + deep);
    splash->enable();
    splash->show();
    splash->start(true, 0.0f);
}
