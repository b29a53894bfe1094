#pragma once
// cCat: the service animal that carries the goods lying on the field into
// the depot. On the ground and without a trip it searches ten times a
// second: a stupid search takes any free good at random, a smart one the
// nearest (from cat level 3 every good the same house place dropped), by the
// mix of "ProbStupid" and "ProbSmart". The goods a cat claims go into the
// claimed set shared by all cats, so no two cats fetch the same one; the cat
// runs to them 3.33 times as fast as it wanders and harvests each one the
// depot can still take. Each world has one good the cats leave alone (the
// super animal's food).
//
// A good that goes while claimed leaves the claimed set and every cat's
// trip at once (forgetProduct, called by the good's destructor), so a new
// good at the same address is never taken for a claimed one.
//
// Definition: cServicePet::getXMLName(11), with "EnemyCrackDethSound",
// "ProbStupid" and "ProbSmart" after the service animal's keys.
//
// Main thread only.
#include "system/OrderedSet.h"
#include <list>
#include <set>
#include <vector>

#include "Game/animals/EnemyDestroying.h"
#include "Game/level/GameKinds.h"
#include "Game/animals/ServicePet.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Storage.h"

class cProduct;
class cEnemy;

class cCat : public cServicePet, public Engine::cStorage<cEnemyDestroying, 0> {
public:
    // The goods of one house place, gathered by the level.
    typedef std::list<cProduct*> PRODUCTION;
    typedef Engine::tOrderedSet<cProduct*> TRIP;

    // The cat level from which a smart search fetches a whole drop.
    static constexpr Engine::Int FULL_DROP_LEVEL = 3;
    static constexpr Engine::Float SEARCH_PERIOD = 0.1f;
    static constexpr Engine::Float TRIP_SPEED_FACTOR = 3.33f;
    static constexpr Engine::Float TRIP_CHECK_PERIOD = 0.5f;
    // The tip of the first cat on the ground.
    static constexpr eTip TIP_CAT = ANIMAL_TABLE[PET_CAT].tip;

    // Every live cat.
    static Engine::tOrderedSet<cCat*> cats;
    // The goods some cat has claimed.
    static Engine::tOrderedSet<cProduct*> claimedGoods;
    // The good kind no cat fetches in world _world: the feed of the world's
    // super animal; PRODUCT_NONE where it has none.
    static eProduct getExceptedProduct(Engine::Int _world);

    // Under the parent; a negative level takes the profile's "UpCat" (in the
    // game mode). Loads the definition and starts the fall.
    cCat(Engine::cView* _parent, Engine::Int _level);
    ~cCat() override;

    void loadXML(Engine::iXML* _xml_doc) override;
    void process() override;
    void onFallingFinish() override;

    // One search; a claim starts a trip.
    void goToProduct();
    static Engine::Bool taskMovingToProduct(void* _data);
    static void taskFinishGoToProduct(void* _data);

    void enemyDestroy(const cEnemy* _enemy) override;
    Engine::Bool isEnemyCatch(const cEnemy* _enemy) override;
    void onEnemyComing(const cEnemy* const _enemy) override;

    // A good is going: out of the claimed set and out of every trip; a cat
    // whose trip headed for it heads for its next good.
    static void forgetProduct(cProduct* _product);

    const TRIP& getTripGoods() const { return m_tripGoods; }
    const std::vector<Engine::Int>& getBehaviours() const { return m_behaviours; }
    Engine::Int getCatLevel() const { return m_catLevel; }
    Engine::Float getSearchTimer() const { return m_searchTimer; }
    eTip getTip() const { return m_tutorial.getTip(); }

private:
    // Claims the good if it is free, not falling, not caged and fits into
    // the depot (one unit).
    void claim(cProduct* _product);
    // Drops the good from this cat's trip and from the claims.
    void release(cProduct* _product);
    void releaseAll();
    void startTrip();

    TRIP m_tripGoods;
    Engine::Float m_checkTimer = 0;
    Engine::Float m_searchTimer = 0;
    Engine::Float m_searchPeriod = SEARCH_PERIOD;
    std::vector<Engine::Int> m_behaviours;
    Engine::Int m_catLevel = 0;
    cTutorialHook m_tutorial{TIP_CAT};
};
