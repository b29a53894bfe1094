#pragma once
// The level catalogue of the current game mode: "Levels.xml" for the normal
// game, "LevelsStory.xml" for the story game. One record per level in
// catalogue order, the map arcs (completing level From opens level To), the
// prize configurations (one per ten levels) and the index of the level being
// played. The progress queries read the player's profile; the catalogue
// itself never writes it.
//
// Main thread only.
#include <list>
#include <map>
#include <vector>

#include "Game/level/GameKinds.h"
#include "system/Singleton.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {
class iXML;
}

// The kind of a level goal: 0 money, 1..45 harvested goods of kind
// goal - 1, 46..56 live animals of kind goal - 46.
enum eGoal : Engine::Int {
    GOAL_MONEY = 0,
    GOAL_FIRST_PRODUCT = 1,
    GOAL_LAST_PRODUCT = 45,
    GOAL_FIRST_PET = 46,
    GOAL_LAST_PET = 56,
    GOAL_COUNT = 57
};

// A level's accessibility criterion: criterion k asks for the shop item of
// production-house kind k (cLevel::criteriaToUpgrade).
enum eCriteria : Engine::Int { CRITERIA_FIRST = 0, CRITERIA_LAST = 18, CRITERIA_COUNT = 19 };

class cLevels : public Engine::cSingleton<cLevels> {
public:
    // Coefficients and bonuses of the money prizes; "Wood" is the plain
    // (no medal) result.
    struct sPrizeConfig {
        Engine::Float WoodCoef = 0;
        Engine::Float SilverCoef = 0;
        Engine::Float GoldCoef = 0;
        Engine::Int WoodBonus = 0;
        Engine::Int SilverBonus = 0;
        Engine::Int GoldBonus = 0;
    };

    // Completing level From opens level To (both counted from 0).
    struct sArc {
        Engine::Int From = 0;
        Engine::Int To = 0;
    };

    struct sHouse {
        eProdHouse Type = HOUSE_MELT;
        Engine::UInt PosIndex = 0;
        // -1 a blocked plot, 0 a plain plot, 1..5 a house at level n - 1.
        Engine::Int Upgrade = 0;
        Engine::Int MaxUp = -1;
    };

    struct sAccessibility {
        eCriteria CritID = CRITERIA_FIRST;
        Engine::UInt Value = 0;
    };

    // Goals a level may have: the panels show four lines.
    static constexpr size_t MAX_GOALS = 4;

    struct sGoal {
        eGoal Type = GOAL_MONEY;
        Engine::ULong Val = 0;
        Engine::ULong EndlessStars = 0;
    };

    struct sTechAward {
        Engine::Int Type = 0;
        Engine::Int Upgrade = 0;
    };

    struct sLevel {
        Engine::WString Name;
        // Goods the airplane may buy on this level (0..37).
        std::list<eProduct> AccessProduct;
        std::vector<sAccessibility> Accessibility;
        // One entry per animal standing on the field at the start.
        std::list<ePet> StartPets;
        std::vector<sHouse> Houses;
        // The enemy schedule: time in seconds to the enemy's task.
        std::map<Engine::Float, eEnemy> EnemyTimes;
        std::list<sGoal> Goals;
        Engine::ULong StartMoney = 160;
        Engine::Float GoldTime = 300;
        Engine::Float SilverTime = 600;
        Engine::ULong Prize = 0;
        Engine::ULong SilverPrize = 0;
        // Counted from 0 (the file counts from 1).
        Engine::Int World = 0;
        Engine::Int Index = 0;
        // Counted from 0 (the file counts from 1), below WORLDS.
        Engine::Int RWorld = 0;
        Engine::UInt Place = 2;
        Engine::ULong GoldPrize = 0;
        // How many objects one enemy may destroy; the initial value means no
        // limit.
        Engine::ULong EnemyKillingNum = 4294967295u;
        std::vector<sTechAward> TechAward;
        // The record's position in the catalogue (its "Level" + N key).
        Engine::Int catalogueIndex = 0;

        // Reads one level element; throws the check's text on a bad entry. A
        // record without World, Index or RWorld (World and RWorld count from
        // 1) or a TechAward without Type is refused.
        void load(Engine::iXML* _xml);
        // The good is one the airplane may buy here.
        Engine::Bool isFromMarketProductAccesible(eProduct _product) const;
    };

    // The worlds a level's World and RWorld count (from 1 in the file).
    static constexpr Engine::Int WORLDS = 7;

    // Loads nothing: the switcher calls loadXML when a game of either mode
    // starts.
    cLevels();
    ~cLevels() override;

    static cLevels* getInstance() { return Engine::cSingleton<cLevels>::getInstance(); }

    // Re-reads the catalogue of the mode that isStoryMode names, then the
    // prizes from "Shop/Shop.xml". A bad record aborts the load; the records
    // before it stay.
    void loadXML();

    // Configuration level / 10; throws "No prize configuration for level N."
    // when there is none.
    const sPrizeConfig& getPrizeConfig(Engine::UInt _level) const;
    // The From of the first arc leading to the level; -1 for level 0 without
    // one; otherwise throws "No Arc to level N".
    Engine::Int getArcFrom(Engine::UInt _level) const;

    // The record at currentLevel; throws "Invalid level index." when there
    // is none.
    const sLevel& getCurrentLevel() const;
    // The current record's world, counted from 0.
    Engine::Int getCurrentWorld();

    // Progress. An rworld of -1 means any region. A level is completed when
    // its profile entry "Level" + index (through modeKey) is 0 or more; a
    // missing entry means not completed and is not created.
    Engine::Bool hasLevelOnPlace(Engine::UInt _place, Engine::Int _rworld) const;
    Engine::Bool isLocked(Engine::UInt _level) const;
    static Engine::Bool isLevelCompleted(Engine::UInt _level);
    static Engine::Bool isLevelOpen(Engine::UInt _level, Engine::Int _rworld);
    static Engine::Bool isWorldOpen(Engine::Int _rworld);
    // Appends, in catalogue order; out is not emptied.
    void getOpenLevels(std::vector<Engine::UInt>& _out, Engine::Int _rworld) const;
    Engine::Bool isPlaceCompleted(Engine::UInt _place, Engine::Int _rworld) const;
    Engine::Bool isPlaceUncompleted(Engine::UInt _place) const;
    static Engine::Bool isLevelAvailable(Engine::UInt _level, Engine::Int _rworld);

    // _text with each "%1" replaced by the name of catalogue entry _first and
    // each "%2" by the name of entry _second (an entry the catalogue lacks,
    // or -1, names nothing): the questions that name the levels they are
    // about. Names are put in as they are, never read as marks.
    static Engine::WString withLevelNames(const Engine::WString& _text, Engine::Int _first, Engine::Int _second = -1);

    std::vector<sLevel> records;
    std::vector<sArc> arcs;
    std::vector<sPrizeConfig> prizeConfigs;
    // Read from the file and kept.
    Engine::UInt EducationalLevelsNum = 0;
    // 1 + the index of the first record with goods to buy by airplane; the
    // number of records when none has any.
    Engine::UInt firstMarketLevel = 0;
    // The comics due next, written by the comics check.
    Engine::UInt comicsIndex = 0;
    // The level being played or about to be played.
    Engine::UInt currentLevel = 0;

private:
    void computePrizes(Engine::iXML* _shop);
};
