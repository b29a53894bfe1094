#pragma once
// cLevel: the model of the level being played and the parent view of what
// stands on the field. One instance exists while a level screen exists; it
// holds the level's catalogue record, its clock and medal, its goal counters
// and the parameters of "Game.xml" (world element "w" + W, mode section
// "StandartGame" or "StorylineGame") and "Game/Grass.xml".
//
// The clock runs only while the level is ready (visible, enabled, not
// fading), started and not finished, and not while a continued level's farm
// falls in again; it stops for good when the level is won (its last goal
// met: recordWin), and the win is recorded then, whatever ends the level
// or the game after. A level is started when it is enabled (after the start
// panel is confirmed, or at once when it is continued).
//
// The farm's fall-in: a continued level lets its buildings, plots and
// animals fall onto the field again. Until the last of them stands, play
// does not move on: the clock, the level's timers and rules stand, and
// every child of the level that is not falling (goods, grass, animals on
// the ground, the trip strips, houses at work) is held; only the falls and
// the dust, splashes and waves of their landing run. The level comes back
// at the time it was left.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Common/AwardStore.h"
#include "Game/animals/Cat.h"
#include "Game/effects/EffectLevel.h"
#include "Game/level/BestTimes.h"
#include "Game/level/Levels.h"
#include "Game/level/MovingZone.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Game/buildings/Upgrade.h"
#include "Ui/View.h"
#include "system/Profile.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/Singleton.h"
#include "system/Types.h"

class cAirplaneScreen;
class cCarScreen;
class cComposite;
class cRoundHelp;
class cSplashEffect;
class cGrass;
template <class T>
class cFieldObject;
template <class T>
class cPet;
namespace Engine {
class cPicture;
}
class cProduct;
class cProductionHouse;
class cHousePlace;
class cBrokeHouseEffect;

class cDustEffect;
struct sSavedLevel;
struct sSavedLevelBounds;

class cLevel : public Engine::cView, public Engine::cSingleton<cLevel>, public iEffectLevel {
public:
    // Highest level index (exclusive) whose progress entry a new player gets.
    static constexpr Engine::Int INIT_LEVEL_COUNT = 100;
    // Upgrade levels per shop item in "UpgradeCosts".
    static constexpr Engine::Int UPGRADE_LEVELS = 5;

    struct sUpgradeCost {
        Engine::UInt money = 0;
        Engine::UInt stone = 0;
        Engine::UInt wood = 0;
    };

    enum eSound : Engine::Int {
        SOUND_FISH_FEEDING,
        SOUND_FOUL,
        SOUND_ENEMY_BOOM,
        SOUND_HOUSE_BOOM,
        SOUND_HOUSE_BOARD_BOOM,
        SOUND_HOUSE_CRASH,
        SOUND_HOUSE_DOWNGRADE,
        SOUND_COUNT
    };

    // Takes the catalogue's current record, keeps "Game/Grass.xml" and reads
    // "Game.xml". Throws "Object already exist." for a second level.
    cLevel();
    ~cLevel() override;

    static cLevel* getInstance() { return Engine::cSingleton<cLevel>::getInstance(); }

    // The level's part of "Game.xml": the root attributes, the world element
    // (mode section, MovingZone, GrassZone), the grass parameters,
    // "UpgradeCosts", "ProductionHouses" and "EnemyFallPositions". A missing
    // world element throws "World element w<W> not found.", a missing mode
    // section "Mode section <name> not found."; surplus "UpgradeCosts" items
    // or levels are logged and ignored.
    void loadXML(Engine::iXML* _xml) override;

    // The rules, while ready, started and unfinished.
    void process() override;
    // Advances the clock and the timers and updates the medal.
    void processGame();
    // Started from now on (the clock runs from the next ready frame).
    void enabled() override;
    void disabled() override;

    // The first steps of a new level: the enemy schedule, the vehicles'
    // access, the start money.
    void loadNew();
    // Builds the level's content (the saved state of the mode when there is
    // a usable one, started and enabled at once; else a new level), deletes
    // the saved state of the mode, updates the medal and the HUD.
    // True when a saved state was resumed.
    Engine::Bool load();

    // Goals.
    Engine::ULong getCurrentVal(eGoal _goal) const;
    Engine::Bool isGoalDone(const eGoal _goal, Engine::ULong _val) const;
    // Medal by the level time: 0 gold (at or below GoldTime), 1 silver (at
    // or below SilverTime), 2 plain; the status panel hears of a change.
    void updateLevelResult();
    Engine::Bool isEndlessBuyAll() const;
    Engine::Bool isFromMarketProductAccesible(eProduct _product) const;
    // Whether the car and the airplane serve this level: the car on every
    // level but the first of the catalogue, the airplane on the levels that
    // offer goods to buy (from firstMarketLevel on).
    void updateCarAndAirplaneAccesibility();
    Engine::Bool isCarAccessible() const { return m_carAccessible; }
    Engine::Bool isAirplaneAccessible() const { return m_airplaneAccessible; }
    // Plays "FoulSound" and clears the no-failed-action flag.
    void playFoulSound();

    // Buildings landing on the field and their effects.
    enum eSplashKind : Engine::Int { SPLASH_SMALL, SPLASH_MEDIUM, SPLASH_BIG, SPLASH_NONE };
    enum eDustKind : Engine::Int { DUST_PET, DUST_HOUSE, DUST_HOUSE_PLACE };
    // At most this many splashes live at once, the prototypes included.
    static constexpr Engine::Int MAX_SPLASHES = 6;
    static constexpr Engine::Int SPLASH_PROTOTYPES = 4;
    // Plays "HouseBoomSound" once.
    void playHouseBoomSound();
    // A copy of the splash prototype of the kind, placed by the prototype's
    // position as an offset from pos and started for its own life time;
    // nothing for SPLASH_NONE or while MAX_SPLASHES live.
    void startSplashEffect(Engine::Int _kind, const Engine::Vector2& _pos);
    // Reads the effects' parameter files into the prototypes.
    void loadEffectsParameters();
    cSplashEffect* getSplashPrototype(Engine::Int _kind) const { return m_splashProtos[_kind]; }
    cDustEffect* getDustPrototype(Engine::Int _kind) const { return m_dustProtos[_kind]; }
    // The circle waves of a building landing in the water.
    void startCircleWavesEffect(const Engine::Vector2& _pos);
    // Dust of the kind at pos, drawn at deep, spread over width x height;
    // a frequency of 0 scales the prototype's rate by width / 100, an effect
    // time of 0 takes the prototype's.
    void startDustEffect(Engine::Int _kind, const Engine::Vector2& _pos, Engine::Float _deep, Engine::Float _width,
                         Engine::Float _height, Engine::Float _effectTime, Engine::Float _frequency);
    // Whether any building, animal or enemy is still falling onto the field.
    Engine::Bool isFallingObjects() const;
    // The farm of the continued level is still falling in: play has not
    // gone on yet (see the head of this file).
    Engine::Bool isFallingIn() const { return m_fallingIn; }

    // The layout of one building place ("BuildingPlaces" of the world
    // element, at most MAX_PLACES).
    static constexpr Engine::UInt MAX_PLACES = 7;
    static constexpr Engine::UInt PLACE_BORDERS = 9;
    struct sPlaceRecord {
        Engine::Vector2 buildingPos{0, 0};
        Engine::Vector2 bordPos[PLACE_BORDERS] = {};
        Engine::Bool bordPosX[PLACE_BORDERS] = {};
        // In field coordinates: the data's rectangle moved by buildingPos.
        Engine::Rect enemyCollisionRect;
        Engine::Vector2 upButtonPos{0, 0};
    };
    const sPlaceRecord& getPlaceRecord(Engine::UInt _place) const { return m_places[_place]; }
    // The decoration of a place (a child of the level), or null.
    cComposite* getPlaceDecoration(Engine::UInt _place) const { return m_placeViews[_place]; }
    Engine::UInt getPlaceCount() const { return m_placeCount; }

    // Lays down a new player's defaults in both game modes ("s_" twins):
    // "EndlessAccesible" false; "Money", "BankMoney", "MoneyEndless",
    // "GoldMoney" 0; "AskSkipTutorialLevels" true; "EffectBuy0a".."0m" false
    // (no twin); a count 0 for every good, every production and super
    // animal, "Cat", "Dog" and "Enemy"; every shop item's level 0; and
    // "Level" + n -1 (not completed) for n from 0 to 99; the tips and the
    // awards are reset between the item keys and the level keys.
    static void onInitProfile();
    // The profile's check of a stored property: a level's medal ("Level" +
    // n, "s_Level" + n) is an Int -1 (not completed), 0, 1 or 2; the story
    // map's world ("CurrentRWorld", "s_CurrentRWorld") a UInt below
    // cLevels::WORLDS; anything else is no value the game writes (see
    // cProfile::checkPropertyCallback).
    static Engine::String checkProfileProperty(const Engine::WString& _type, const Engine::WString& _name,
                                               const Engine::WString& _val);
    // What every player file holds, laid down by onInitProfile since its
    // oldest form: the first level's medal and the gold (see
    // cProfile::requiredProperties).
    static const Engine::sRequiredProperty REQUIRED_PROFILE_PROPERTIES[2];

    // The saved unfinished level of the current player: the profiles folder,
    // the player's ID, ".save_endless" for the story game or ".save";
    // lower-cased. Throws when no player store is open.
    static Engine::String makeStoredLevelFullFileName(Engine::Bool _story);
    // The same for the player with the ID text _id.
    static Engine::String makeStoredLevelFileName(const Engine::String& _id, Engine::Bool _story);
    // There is a saved unfinished level of the mode: one kept in memory
    // after its save failed (the newest, see cUserFileKeeper), or a file on
    // disk (or something there that cannot be opened: reading it tells), or
    // its last good copy alone, or one held for a trouble that passes.
    static Engine::Bool isSavedStateExist(Engine::Bool _story);
    // Deletes the saved level of the mode and forgets one kept in memory:
    // the level ended, was restarted, or a new one was chosen. Its last good
    // copy goes only when this run read the saved level (see
    // dropUnresumedSavedState). A refused file that could not be set aside
    // stays (isSavedStateLeftRefused).
    // A saved level held for a trouble that passes (isSavedStateHeld) is
    // left alone: nothing of it has been read.
    static void deleteSavedState(Engine::Bool _story);

    // Panels area: the catalogue number at the head of a saved level, and the
    // level's end as the goal effects report it (bodies in LevelEnd.cpp).
    // The catalogue number stored at the head of the saved level of the
    // mode; NO_SAVED_LEVEL when the file is missing, or does not read and
    // has no last good copy that does (see readSavedState).
    static Engine::UInt getSavedStateLevel(Engine::Bool _story);
    // Every goal of the level is done (true without goals).
    Engine::Bool isAllGoalsComplete() const;
    // A goal effect has run out: ends the level once every goal is done.
    void onGoalComplete(const eGoal _goal);
    // The level's end, once only: the win is recorded (recordWin) if it was
    // not yet, music and tips stop, the level freezes and the finish panel
    // comes in to present the win.
    void preFinish();

    // What the player won with the level, recorded once (recordWin); the
    // finish panel presents it as it stands here.
    struct sWin {
        Engine::Bool recorded = false;
        // The level's time in whole seconds, its medal (0 gold, 1 silver, 2
        // none) and the prize of that medal.
        Engine::Float time = 0;
        Engine::Int medal = 2;
        Engine::ULong prize = 0;
        // The level money banked with the win, and the bank before it.
        Engine::ULong money = 0;
        Engine::ULong bankBefore = 0;
        // The level's best time before the level; the record after it
        // (newBest: the level's time is the new record, held by the player).
        cBestTimes::sResult oldBest;
        cBestTimes::sResult best;
        Engine::Bool newBest = false;
        // The story game: the level raised a house's upgrade level.
        Engine::Bool newUpgrades = false;
        // The award counters the win raises by one (or sets back to 0),
        // decided with the win. They reach the profile when the end is
        // presented (preFinish), or when the level goes before that (its
        // leave; the game's end saves them), once: the awards they make due
        // come after the finish panel, as those of the level's end do.
        struct sAwardChange {
            cAwardStore::eAwardType award;
            Engine::Bool reset;
        };
        std::vector<sAwardChange> awards;
        Engine::Bool awardsCounted = false;
    };
    // The win belongs to the player from the moment the level's last goal
    // is met: the clock stops at whole seconds, and the medal and the level
    // result, the gold-money prize, the level money in the bank, a new best
    // time, the story game's house upgrades and map page and the endless
    // mode go to the profile and the best times, which are written at once;
    // the saved unfinished level goes. The award counters of the win are
    // decided now and counted with the end (countWinAwards). Whatever ends
    // the level or the game from then on finds the win there. Once only: a
    // second call records nothing.
    void recordWin();
    // The win's award counters go to the profile, once (see sWin::awards).
    void countWinAwards();
    // Every goal of a started level with goals is met: its win is recorded
    // (the goals button asks as it ticks them off).
    void recordWinWhenAllMet();
    Engine::Bool isWon() const { return m_win.recorded; }
    const sWin& getWin() const { return m_win; }

private:
    // The win's part of the best times: the level's time against the old
    // record; a better one (or the first) is written at once, and beating
    // a record counts towards its award once per level and mode.
    void recordBestTime();

public:

    // The shop item an accessibility criterion asks for: the item of the
    // production-house kind it names; throws "Invalid Criteria" for anything
    // else.
    static cUpgrade::eItems criteriaToUpgrade(eCriteria _criteria);

    // Fields read and written by the level's objects.
    Engine::Int getLevelIndex() const { return m_levelIndex; }
    const cLevels::sLevel& getRecord() const { return *m_record; }
    const std::list<cLevels::sGoal>& getGoals() const { return m_goals; }
    Engine::Bool isStarted() const { return m_started; }
    Engine::Bool isFinished() const { return m_finished; }
    void setFinished(Engine::Bool _finished) { m_finished = _finished; }
    Engine::Bool isNoSave() const { return m_noSave; }
    void setNoSave(Engine::Bool _noSave) { m_noSave = _noSave; }
    Engine::Bool isGoalDoneFlag(eGoal _goal) const { return m_goalDone[_goal]; }
    void setGoalDoneFlag(eGoal _goal) { m_goalDone[_goal] = true; }
    Engine::Int& goalCounter(eProduct _product) { return m_goalCounters[_product]; }
    Engine::Float getLevelTime() const { return m_levelTime; }
    void setLevelTime(Engine::Float _time) { m_levelTime = _time; }
    Engine::Int getMedal() const { return m_medal; }
    const cMovingZone& getMovingZone() const { return m_movingZone; }
    const cMovingZone& getGrassZone() const { return m_grassZone; }
    const sUpgradeCost& getUpgradeCost(cUpgrade::eItems _item, Engine::Int _level) const {
        return m_upgradeCosts[_item][_level];
    }
    const std::map<Engine::Float, eEnemy>& getEnemySchedule() const { return m_enemySchedule; }
    const std::vector<Engine::Vector2>& getEnemyFallPositions() const { return m_enemyFallPositions; }
    Engine::iResourcePtr getSound(eSound _sound) const { return m_sounds[_sound].get(); }
    Engine::Int& storyShopLevel(cUpgrade::eItems _item) { return m_storyShopLevels[_item]; }
    Engine::Bool getNoFailedAction() const { return m_noFailedAction; }

    Engine::Float& getOwnProductLifespan() { return m_ownLifespan; }
    Engine::Float& getOwnProductWarningTime() { return m_ownWarning; }
    Engine::Float& getImportProductLifespan() { return m_importLifespan; }
    Engine::Float& getImportProductWarningTime() { return m_importWarning; }
    Engine::Float& getFuelLifespan() { return m_fuelLifespan; }
    Engine::Float& getFuelWarningTime() { return m_fuelWarning; }
    const Engine::Vector2& getHousesFallDelay() const { return m_housesFallDelay; }
    const Engine::Vector2& getPetFallDelay() const { return m_petFallDelay; }
    const Engine::Vector2& getEnemyFallDelay() const { return m_enemyFallDelay; }
    Engine::Float getEnemyShadowChangeTime() const { return m_enemyShadowChangeTime; }
    Engine::Float getOverloadLastClickTimeMax() const { return m_overloadLastClickTimeMax; }
    Engine::Float getOverloadAnimSpeedUp() const { return m_overloadAnimSpeedUp; }
    const Engine::Vector2& getNearestGrassTilesDistance() const { return m_grassTileDistance; }
    Engine::Float getGrassAppearanceTime() const { return m_grassAppearanceTime; }

    // HUD: the quick-trip award.
    // A trip ended: a trip timer below the award's interval counts towards
    // "Award08"; the timer starts over.
    void checkTripAward();
    Engine::Float& tripAwardTimer() { return m_tripAwardTimer; }

private:
    void releaseResources() noexcept;
    // The trade screens, the trip strips and the help.
    void deleteScreens() noexcept;
    // The buildings, the screens and the resources the level owns.
    void deleteOwned() noexcept;
    // Clears the class-wide state the level's objects leave behind.
    static void resetLevelStatics() noexcept;
    void loadGrass();
    void loadUpgradeCosts(Engine::iXML* _section);
    void loadBuildingPlaces(Engine::iXML* _world);
    // One frame of the farm's fall-in: holds every child of the level that
    // the fall does not move and lets the others run; true while something
    // still falls. When nothing does, the holds go and play begins.
    Engine::Bool processFallIn();
    // Every child of the level runs again.
    void releaseFallInHolds();

    Engine::Int m_levelIndex = 0;
    const cLevels::sLevel* m_record = nullptr;
    Engine::Bool m_started = false;
    Engine::Bool m_fallingIn = false;
    Engine::Bool m_finished = false;
    sWin m_win;
    // A continued level whose goals were all met: its end comes once its
    // farm has landed.
    Engine::Bool m_endPending = false;
    Engine::Bool m_noSave = false;
    Engine::Bool m_goalDone[GOAL_COUNT] = {};
    cMovingZone m_movingZone;
    cMovingZone m_grassZone;
    Engine::cResourceRef<Engine::iXML> m_grassXml;
    // The trade screens and the round help stand outside the level's view
    // tree: the level owns them and deletes them in deleteScreens.
    std::unique_ptr<cCarScreen> m_carScreen;
    std::unique_ptr<cAirplaneScreen> m_airplaneScreen;
    std::unique_ptr<cRoundHelp> m_roundHelp;
    Engine::Float m_ellipseRadiusX = 0;
    Engine::Float m_ellipseRadiusY = 0;
    Engine::Float m_grassAppearanceTime = 0;
    Engine::Vector2 m_grassTileDistance{0, 0};
    Engine::Vector2 m_waterEffectOffset{0, 0};
    Engine::Float m_waterEffectTime = 0;
    Engine::Vector2 m_enemyForSpruceDelay{60, 120};
    std::map<Engine::Float, eEnemy> m_enemySchedule;
    std::vector<Engine::Vector2> m_enemyFallPositions;
    Engine::Float m_enemyAppearanceTime = 0;
    Engine::Float m_levelTime = 0;
    Engine::Float m_timer = 0;
    Engine::Float m_enemyTimer = 0;
    Engine::Float m_tripAwardTimer = 10000;
    Engine::Float m_enemyShadowChangeTime = 0;
    Engine::Float m_ownLifespan = 10;
    Engine::Float m_ownWarning = 3.33f;
    Engine::Float m_importLifespan = 10;
    Engine::Float m_importWarning = 3.33f;
    Engine::Float m_fuelLifespan = 10;
    Engine::Float m_fuelWarning = 3.33f;
    sUpgradeCost m_upgradeCosts[cUpgrade::ITEMS_COUNT][UPGRADE_LEVELS] = {};
    Engine::Int m_storyShopLevels[cUpgrade::ITEMS_COUNT] = {};
    std::list<cLevels::sGoal> m_goals;
    Engine::Int m_medal = -1;
    Engine::cResourceRef<Engine::iResource> m_sounds[SOUND_COUNT];
    Engine::Bool m_noFailedAction = true;
    Engine::Int m_goalCounters[PRODUCT_COUNT] = {};
    Engine::Vector2 m_housesFallDelay{0, 1};
    Engine::Vector2 m_petFallDelay{1, 2};
    Engine::Vector2 m_enemyFallDelay{0, 0};
    Engine::Float m_overloadLastClickTimeMax = 0.5f;
    Engine::Float m_overloadAnimSpeedUp = 1.5f;
    Engine::Bool m_carAccessible = true;
    Engine::Bool m_airplaneAccessible = false;
    sPlaceRecord m_places[MAX_PLACES];
    cComposite* m_placeViews[MAX_PLACES] = {};
    // Children of the level.
    cSplashEffect* m_splashProtos[SPLASH_PROTOTYPES] = {};
    // The dust prototypes by eDustKind: children of the level, deleted
    // before the rest of the tree.
    gsl::owner<cDustEffect*> m_dustProtos[3] = {};
    Engine::UInt m_placeCount = 0;

    // ---- grass area: the grass-tile grid, watering, the well's rules and the field effects
public:
    // One tile of the grass grid: the tuft growing there (none at first) and
    // whether the tile's centre lies outside "GrassZone" (nothing grows there).
    struct sGrassTile {
        cGrass* grass = nullptr;
        Engine::Bool outside = false;
    };
    struct sTileIndex {
        Engine::Int column = 0;
        Engine::Int row = 0;
    };
    // Index row x columns + column; none at or past the tile count (negative
    // parts included). A column past the last reaches into the next row.
    sGrassTile* getGrassTile(const sTileIndex& _index);
    // The tile's centre; odd rows are shifted right by half a tile.
    Engine::Vector2 getGrassTilePos(const sTileIndex& _index) const;
    // The tile under a point; negative columns and rows become 0.
    sTileIndex getGrassTileIndex(const Engine::Vector2& _pos) const;
    // The tile under a point when that point lies on the grid: none for a
    // column or row past the last one.
    sGrassTile* findGrassTile(const Engine::Vector2& _pos);
    // Frees the tile under the point (a tuft has ended); off the grid nothing.
    void clearGrassTile(const Engine::Vector2& _pos);
    Engine::Int getGrassColumns() const { return m_grassColumns; }
    Engine::Int getGrassRows() const { return m_grassRows; }
    // The nearest tuft with some grass left (hidden ones included); none
    // when there is none. Ties go to the first in the registry.
    cGrass* getClosestGrass(const Engine::Vector2& _pos);

    // Bound to the left mouse button while the level is enabled: a press in
    // "GrassZone" (unless the well waters by itself) asks the grass rule to
    // water; it also counts presses for the animal tips.
    static void onMouseClick(Engine::cView* _view);

    // A copy of the picture flies off the field from _from to the end line,
    // at a random point of one of the fly intervals.
    void startMoveSizeRotateEffect(const Engine::cPicture* _picture, const Engine::Vector2& _from);
    // The battle picture flies off from _pos with the battle sound.
    void startBattleEffect(const Engine::Vector2& _pos);
    // A water drop onto _pos that shows the tuft when it lands; none: nothing.
    void startWateringEffect(cGrass* _tuft, const Engine::Vector2& _pos);
    // Plants a hidden tuft on the tile under _pos (or refills the one there)
    // and returns it; none off the grid or outside "GrassZone".
    cGrass* growGrassOrFishFeeding(const Engine::Vector2& _pos);
    // The well's part of the rules: automatic watering at well level 3, the
    // player's watering clicks below it.
    void processGrass();

    // A press landed on the field; no object took it.
    Engine::Bool isFieldClicked() const { return m_fieldClicked; }
    void setFieldClicked(Engine::Bool _clicked) { m_fieldClicked = _clicked; }
    Engine::Bool isClickFree() const { return m_clickFree; }
    void setClickFree(Engine::Bool _free) { m_clickFree = _free; }
    Engine::Float getGrassTimer() const { return m_grassTimer; }
    // Award conditions: a well refill was started; a building was upgraded
    // (any click on the well counts).
    Engine::Bool getWellRefilledFlag() const { return getAwardFlag(AWARD_FLAG_WELL_REFILLED); }
    void setWellRefilledFlag(Engine::Bool _value) { setAwardFlag(AWARD_FLAG_WELL_REFILLED, _value); }
    Engine::Bool getBuildingUpgradedFlag() const { return getAwardFlag(AWARD_FLAG_BUILDING_UPGRADED); }
    void setBuildingUpgradedFlag(Engine::Bool _value) { setAwardFlag(AWARD_FLAG_BUILDING_UPGRADED, _value); }
    // Latched at the first trip seen running; true while trips have run
    // without a break since.
    Engine::Bool isTripStarted() const { return m_tripStarted; }
    Engine::Bool isTripsUnbroken() const { return m_tripsUnbroken; }
    Engine::iResourcePtr getBattleSound() const { return m_battleSound.get(); }
    const cFieldObject<Engine::cPicture>* getBattlePrototype() const { return m_battleProto; }
    const std::vector<Engine::Vector2>& getFlyIntervals() const { return m_flyIntervals; }
    Engine::Float getFlyEndY() const { return m_flyEndY; }

    // What the rules keep from level to level for the whole run.
    struct sProcessStatics {
        Engine::Float moneyCheckTimer = 0;
        Engine::Float goalCheckTimer = 0;
        Engine::UInt emptyWellStreak = 0;
        Engine::Float emptyWellLastClick = -100;
        Engine::Int animalTipPresses = 100;
    };
    static sProcessStatics& processStatics();
    // For tests: the values of a fresh run.
    static void resetProcessStatics() { processStatics() = sProcessStatics(); }

private:
    static void onMouseClickHandler(void* _view);
    void buildGrassGrid();
    void processTrips();
    void loadBattleParameters();
    void loadFlyParameters();
    void releaseGrassResources() noexcept;
    // Deletes the tufts still on the grid.
    void deleteGrasses() noexcept;

    std::vector<sGrassTile> m_grassTiles;
    Engine::Int m_grassColumns = 0;
    Engine::Int m_grassRows = 0;
    Engine::Float m_grassTimer = 0;
    Engine::Bool m_fieldClicked = false;
    Engine::Bool m_clickFree = false;
    Engine::Bool m_tripStarted = false;
    Engine::Bool m_tripsUnbroken = false;
    Engine::Bool m_mouseBound = false;
    // A child of the level, hidden.
    cFieldObject<Engine::cPicture>* m_battleProto = nullptr;
    Engine::cResourceRef<Engine::iResource> m_battleSound;
    Engine::Float m_flySize = 0;
    Engine::Float m_flyHeight = 0;
    Engine::Float m_flyRotateSpeed = 0;
    Engine::Float m_flyGravity = 0;
    Engine::Float m_flyEndY = 0;
    std::vector<Engine::Vector2> m_flyIntervals;
    // Goods: the product queries, the award-condition flags and the counts
    // that picking and losing goods change.
public:
    // The award-condition flags, in their order.
    enum eAwardFlag : Engine::Int {
        AWARD_FLAG_WELL_REFILLED,
        AWARD_FLAG_NOTHING_LOST,
        AWARD_FLAG_PICKED_BY_HAND,
        AWARD_FLAG_BUILDING_UPGRADED,
        AWARD_FLAG_ENEMY_BEATEN,
        AWARD_FLAG_NO_FAILED_ACTION,
        AWARD_FLAG_CAGE_CLICKED,
        AWARD_FLAG_COUNT
    };
    Engine::Bool getAwardFlag(eAwardFlag _flag) const;
    void setAwardFlag(eAwardFlag _flag, Engine::Bool _value);
    Engine::Float getEnemyTimer() const { return m_enemyTimer; }
    void setEnemyTimer(Engine::Float _time) { m_enemyTimer = _time; }
    Engine::Int getObjectsLost() const { return m_objectsLost; }
    void addObjectLost() { ++m_objectsLost; }
    // Searches over the live goods (in the order made; ties go to the earlier):
    // visible, not falling, not reserved ones of the kind / of any other
    // kind; the random one draws only when there is a candidate.
    cProduct* getNearestProduct(const Engine::Vector2& _pos, eProduct _kind) const;
    cProduct* getNearestProductExcept(const Engine::Vector2& _pos, eProduct _except) const;
    cProduct* getRandomProductExcept(eProduct _except) const;
    // Appends the effectively visible goods dropped at the place (-1: not
    // by a house), falling and reserved ones included.
    void getAllProductsOnPlace(cCat::PRODUCTION& _products, const Engine::Int _place_index) const;
    Engine::Bool isProductExist(const cProduct* _product) const;
    // "Award15" := the number of distinct kinds of live goods not under a
    // parachute (caged enemies included).
    void updateProductKindsAward();

private:
    // Deletes the goods still alive (the level's end).
    static void deleteGoods() noexcept;
    Engine::Bool m_awardFlags[AWARD_FLAG_COUNT] = {false, true, false, false, false, true, false};
    Engine::Int m_objectsLost = 0;
    // Scenery: the level as the home of the field effects and tweens.
public:
    Engine::cView* getLevelView() override { return this; }
    // The owned objects are deleted with the level, before its buildings.
    void addObject(Engine::cView* _object) override;
    void removeObject(Engine::cView* _object) override;
    const Engine::UI::VIEW_SET& getObjects() const { return m_objects; }

private:
    // Ends every live breaking effect at once, deletes the owned objects and
    // stops being the effects' level; never throws.
    void destroyEffects() noexcept;
    Engine::UI::VIEW_SET m_objects;
    // Trade by car: the records of the loads the car took to market.
public:
    void setCarLoadCount(const Engine::Int& _count) { m_carLoadCount = _count; }
    void setCarLoadDogs(const Engine::Int& _count) { m_carLoadDogs = _count; }
    void setCarLoadCats(const Engine::Int& _count) { m_carLoadCats = _count; }
    Engine::Int getCarLoadCount() const { return m_carLoadCount; }
    Engine::Int getCarLoadDogs() const { return m_carLoadDogs; }
    Engine::Int getCarLoadCats() const { return m_carLoadCats; }
    // A load of only wood and stone was sent (false at the start).
    void setWoodStoneLoadSent(const Engine::Float& _value) { m_woodStoneLoadSent = _value != 0; }
    // Every load held only wood and stone (true at the start).
    void setOnlyWoodStoneLoads(const Engine::Float& _value) { m_onlyWoodStoneLoads = _value != 0; }
    Engine::Bool isWoodStoneLoadSent() const { return m_woodStoneLoadSent; }
    Engine::Bool isOnlyWoodStoneLoads() const { return m_onlyWoodStoneLoads; }

private:
    Engine::Int m_carLoadCount = 0;
    Engine::Int m_carLoadDogs = 0;
    Engine::Int m_carLoadCats = 0;
    Engine::Bool m_woodStoneLoadSent = false;
    Engine::Bool m_onlyWoodStoneLoads = true;
    // Enemies: entering the level, their per-frame rules and the dogs.
public:
    // Makes one enemy now with the schedule's first task (kept), or a random
    // one with an empty schedule; counts it.
    void createEnemy(Engine::Int _reason);
    // An enemy of the current world with the task at a random fall position
    // after a random fall delay. Throws "CAN'T LOAD ENEMY POSITIONS" without
    // fall positions.
    void fallEnemy(const eEnemy _type, Engine::Int _reason);
    // Sends the nearest free dog (squared distance below 100000) to each
    // visible, landed, unchased enemy; free dogs left restart their reload.
    void processDogs();
    // The scheduled enemies, the stuck player's and those for goals that
    // need enemies.
    void processEnemies(Engine::Float _dt);
    // "RunningSound" of "Game.xml"; every level can get an enemy, so a level
    // without fall positions fails here with "CAN'T LOAD ENEMY POSITIONS".
    void loadEnemyParameters(Engine::iXML* _xml);
    void checkEnemyFallPositions() const;
    Engine::iResourcePtr getRunningSound() const { return m_runningSound.get(); }
    void addGiantLanded() { ++m_giantsLanded; }
    void addGiantCaught() { ++m_giantsCaught; }
    Engine::Int getGiantsLanded() const { return m_giantsLanded; }
    Engine::Int getGiantsCaught() const { return m_giantsCaught; }
    Engine::Bool isEnemyFallen() const { return m_enemyFallen; }
    Engine::Int getEnemiesCreated() const { return m_enemiesCreated; }
    // Resets the process-wide money and goal check timers (tests).
    static void resetEnemyStatics();
    // Every 3 s of the process-wide money check timer: an enemy (reason 1)
    // for a player who cannot go on (isPlayerStuck).
    void processStuckPlayer(Engine::Float _dt);
    // Money, goods on the field and in the depot all below the sale price of
    // a Boar, and nothing alive, travelling or working that could earn more.
    Engine::Bool isPlayerStuck() const;
    // With no dust in the air and nothing falling: the blocking hint at the
    // plot findHousePlaceForTip picks, once per player.
    void processPlotHint();
    const cTutorialHook& getPlotTip() const { return m_plotTip; }

private:
    Engine::cResourceRef<Engine::iResource> m_runningSound;
    Engine::Int m_giantsLanded = 0;
    Engine::Int m_giantsCaught = 0;
    Engine::Bool m_enemyFallen = false;
    Engine::Int m_enemiesCreated = 0;
    cTutorialHook m_plotTip{Tip_DestroyHouse};
    // ---- production area: the houses and plots on the building places
public:
    // Re-places every production house and plot on its place.
    void updateHousesPos();
    // Hides the decorations of the level's places that have no untouched rubble.
    void updateHousePlacesVisibility();
    cHousePlace* createHousePlace(eProdHouse _kind, Engine::UInt _place, Engine::Bool _broken, Engine::Bool _work);
    cProductionHouse* createProdHouse(const eProdHouse _type, Engine::UInt _place_index, cHousePlace* _plot);
    // What the level record puts on a place (plots, houses; rubble nothing).
    void createPlaceObject(Engine::UInt _place);
    // Replaces the house of a place by a plot of its kind; none without one.
    cBrokeHouseEffect* destroyProdHouse(Engine::UInt _place);
    void disableHousePlace(Engine::UInt _place);
    void enableHousePlace(Engine::UInt _place);
    cProductionHouse* findProdHouse(Engine::UInt _place) const;
    // Whether the level itself puts a building of that kind on the field
    // (built, not a plot to buy): one that breaks may be built again on its
    // plot though the shop never sold that kind.
    Engine::Bool givesHouse(eProdHouse _kind) const;
    const cHousePlace* findHousePlaceForTip() const;
    void playHouseCrashSound();
    void playHouseBoardBoomSound();
    // Production animals of the kind standing visible on the ground.
    Engine::UInt getProductionAnimalCount(ePet _kind) const;
    cBrokeHouseEffect* startBrokeHouseEffect(cProductionHouse* _house);

private:
    // The houses, plots and rubble of a new level, each with a fall delay.
    void loadHouses();
    // The falling buildings land front to back (see loadNew).
    void landFrontToBack();
    // Hides the decorations that building the record's houses anew hides: the
    // update each new plot runs sees only the plots made before it. A saved
    // level holds no decorations; a resumed one shows what the new one did.
    void hidePlacesAsBuilt();
    // Hides the decoration of each place the record's Houses name unless
    // _untouchedRubble says that place's first plot is rubble no boar works.
    void hidePlaceDecorations(const std::function<Engine::Bool(Engine::UInt)>& _untouchedRubble);
    // Deletes the live plots and houses (the level's end).
    static void deleteHouses() noexcept;
    // Animals: the class each kind of animal is built as.
public:
    // A new animal of the kind under the level, unplaced; it falls once
    // loaded (the caller places it). The cat and the dog take the levels the
    // player bought. Throws for a kind without a class. Every animal comes
    // onto the field here: with the field's total on the field already
    // (sSavedLevel::MOST_FIELD_ANIMALS) none is made, the error log says
    // so, and the answer is null.
    cPet<Engine::cPicture>* createPet(ePet _kind);
    // The field's total: the animals on the field (production and super
    // animals, dogs and cats; counted as a save counts them, so those the
    // frame's end deletes are gone already) and those off it that come back
    // (countAnimalsAway). Whatever adds an animal anew (the buy buttons)
    // keeps it within sSavedLevel::MOST_FIELD_ANIMALS, so that the animals
    // coming back always find room.
    static Engine::Int countFieldAnimals();
    // The animals off the field that come back to it: those in a house's
    // run (a saw mill's or stone mine's rams, an incubator's animals), the
    // boar at work on a plot, the animals aboard the car.
    static Engine::Int countAnimalsAway();
    // Animals area: the start animals and the car screen's field animals.
public:
    // One animal per entry of the record's start list, in list order, each
    // flagged as placed by the level, at a random point of the moving zone,
    // with a fall delay from the pet fall delay range.
    void loadStartAnimals();
    // Makes the live production animals (super animals included), cats and
    // dogs the car sell screen's field animals (cCarScreen::setFieldPetSource).
    static void installFieldPetSource();

    // Level end: the results log, the story game's stars, the grass misses.
public:
    // The "LevelResults" entry: the level, its time against the medal times
    // and every live building by its shop item with its upgrade level.
    void logCompleteLevel();
    Engine::String makeLevelResultsText() const;
    // The story game's stars: the level, the HUD and the profile's "Stars".
    void setEndlessStars(Engine::Int _stars);
    Engine::Int getStars() const { return m_stars; }
    // A hungry production animal arrived where no grass was left.
    void addGrassMiss() { ++m_grassMisses; }
    Engine::Int getGrassMisses() const { return m_grassMisses; }
    void setGrassMisses(Engine::Int _misses) { m_grassMisses = _misses; }
    // The trip flags as the trips left them (tests and the saved level).
    void setTripFlags(Engine::Bool _started, Engine::Bool _unbroken) {
        m_tripStarted = _started;
        m_tripsUnbroken = _unbroken;
    }

private:
    Engine::Int m_stars = 0;

    // Saved level: the unfinished level kept in the player's file.
public:
    // getSavedStateLevel's answer when there is no usable saved level.
    static constexpr Engine::UInt NO_SAVED_LEVEL = 0xFFFFFFFFu;
    // The whole saved level of the mode, read and checked; false (nothing
    // changed) when it is missing, unreadable or damaged, with the reason.
    // A file that is there but does not read is set aside and its last good
    // copy read instead; the player is told either way, naming the file.
    // The file is checked against the level it names and its player too
    // (checkSavedLevel); one refused is never the same failure twice: one
    // that cannot be set aside stays where it is and counts as none from
    // then on (isSavedStateLeftRefused). _digest, when given, takes the
    // digest of the bytes accepted.
    static Engine::Bool readSavedState(Engine::Bool _story, sSavedLevel& _record, Engine::String& _reason,
                                       std::uint64_t* _digest = nullptr);
    // readSavedState for a need of the saved level (the map's question, the
    // level screen that continues it): a read held for a trouble that passes
    // (no descriptor or memory to spare, an I/O error) is tried again as it
    // passes, for as long as the game's own files wait out a shortage, until
    // a wait in this run found one that lasted (from then on each need reads
    // once); the player is told only of a hold that has not passed by then.
    // One held on this screen already is not tried again here.
    static Engine::Bool readSavedStateWhenItPasses(Engine::Bool _story, sSavedLevel& _record, Engine::String& _reason,
                                                   std::uint64_t* _digest = nullptr);
    // The saved level of the mode is one this run refused and could not set
    // aside: it is left alone (never deleted) and taken for none.
    static Engine::Bool isSavedStateLeftRefused(Engine::Bool _story);
    // The saved level of the mode (or, when the file was set aside, its last
    // good copy) could not be read or put into the level in this run for a
    // reason that passes (too many open files, no memory, an I/O error): the
    // file manager holds it (cUserFileKeeper::isHeldUnread) as it is, and it is
    // deleted or written over by nothing until it has been read. The player
    // was told.
    static Engine::Bool isSavedStateHeld(Engine::Bool _story);
    // A held saved level is not read again on the level screen that could
    // not read it; the map and the next level screen try it again.
    static void retrySavedStates() noexcept;
    // Forgets the saved levels refused in this run (tests; a new run).
    static void forgetRefusedSavedStates() noexcept;
    // The saved level passed its checks but could not be put into this
    // level (or its places do not fit this field): it was set aside (its
    // last good copy, if any, put in its place), and this level is half
    // built: the level screen replaces it by a new one.
    Engine::Bool isRestoreFailed() const { return m_restoreFailed; }
    // Writes the level's state through the file manager's safe whole-file
    // write; throws when it cannot (the previous file then stays).
    void saveState();
    // Rebuilds the level from the saved file of the mode. A file that cannot
    // be read or does not validate changes nothing: it is set aside as
    // broken, the reason goes to the "error" log and the answer is false.
    // One whose restore throws (or whose places this field lacks) is set
    // aside the same way and leaves isRestoreFailed set.
    Engine::Bool loadState();
    // A new level was built instead of the saved one: the saved level and
    // its last good copy go, but the copy only when this run has read the
    // saved level (the file read whole or written by this run, the copy
    // restored or refused); a held file stays whole.
    static void dropUnresumedSavedState(Engine::Bool _story);
    // The level's state as a record, and a record put back into the level
    // (the restore steps, in their order).
    // The record is within the saved level's bounds (sSavedLevel::limitToBounds):
    // what it writes reads back.
    sSavedLevel makeSavedRecord() const;
    void applySavedRecord(const sSavedLevel& _record);
    // What a saved level of catalogue entry _index in the current mode is
    // checked against on this field: its world's kinds and definitions, its
    // record's house kinds by place, this field's places, the player.
    sSavedLevelBounds savedLevelBounds(Engine::Int _index) const;
    // A building of the record stands above the level it began the level
    // at (the record's house on its place, 0 for the rest).
    Engine::Bool upgradedSinceStart(const sSavedLevel& _record) const;
    // The save before the level is deleted: when started, unfinished, not
    // won (a level whose goals are all met is never kept unfinished) and not
    // no-save, once. A won level's award counters not counted yet are
    // counted first. Failures are logged, never thrown.
    void saveOnLeave() noexcept;
    Engine::Bool isLeaveSaved() const { return m_leaveSaved; }
    Engine::Int getStoryValue() const { return m_storyValue; }
    Engine::Int getTripValue() const { return m_tripValue; }
    Engine::Int getCounter() const { return m_counter; }

private:
    Engine::Bool m_leaveSaved = false;
    Engine::Bool m_restoreFailed = false;
    Engine::Byte m_storyBlock[520] = {};
    Engine::Int m_storyValue = 0;
    Engine::Int m_tripValue = 0;
    Engine::Int m_counter = 0;
    Engine::Int m_grassMisses = 0;
};
