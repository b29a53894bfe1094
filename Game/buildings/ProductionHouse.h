#pragma once
// cProductionHouse: a building on one of the level's building places that
// turns goods (and, for five kinds, production animals) into other goods or
// into upgraded animals. Each kind is one row of HOUSE_TABLE (name, tutorial
// tip, shop item, output, up to four inputs, behaviour) and one definition file
// per world, "Game/Houses/w" + W + "/" + name + "House.xml", with five
// upgrade levels "U0".."U4" under "Upgrades".
//
// A click on an idle house takes the inputs from the depot (boxes fly from
// the depot on a sine path), starts working with the first arrival, fills
// its production bar over MaxProductionTime, lets the last animation cycle
// play out and puts the output on the ground of the place's drop circle, one
// result every 0.1 s.
//
// Definition checks: a level without "Overload" ("Overload not found."), an
// out-of-range overload value ("Overload loading error."), and a file
// without "HousePlace", its "Points<W>"/"FinishPoints<W>" or "DropArea<W>"
// (named in the error) are refused.
//
// Main thread only.
#include "system/OrderedSet.h"
#include <set>

#include "Game/level/GameKinds.h"
#include "Game/buildings/House.h"
#include "Game/buildings/ServiceLook.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Storage.h"
#include "Ui/State.h"
#include "Ui/ViewHandle.h"
#include "system/Math.h"

class cHouseProgress;
class cHousePlace;
class cProduct;
class cProductionPet;
class cLevel;
class cSimpleMoveEffect;
namespace Engine {
class cPicture;
class cAnimButton;
class cTextLine;
class iXML;
}  // namespace Engine

// An input good after the world's replacement (FirePotion becomes GromPotion
// in world 4 and IcePotion in world 6).
eProduct replaceInputByWorld(eProduct _input, Engine::Int _world);

// One upgrade level of a production house ("U" + level), also the landing
// record ("LandingState": look, frame size and offset only).
struct sProductionLevel {
    Engine::Float MaxProductionTime = 0;
    Engine::UInt ProductionNum = 0;
    Engine::Bool NeedAllProducts = false;
    Engine::UInt ClicksNumMax = 0;
    Engine::UInt ClicksNum = 0;
    Engine::Float RedThresoldPart = 0;
    // In seconds: the file's part x MaxProductionTime / ClicksNum.
    Engine::Float DeltaTimePart = 0;
    Engine::Float RecoverySpeed = 0;
    // Look, frame_size, offset and texture_mask.
    sServiceLook look;
    // "IdleState"; its picture name is empty when absent.
    Engine::cState idle;
};

// What a batch count is computed from; the counter reports the animals of a
// kind standing visible on the ground.
struct sBatchQuery {
    eProdHouse kind = HOUSE_MELT;
    Engine::UInt productionNum = 0;
    Engine::Bool needAll = false;
    sHouseStuff inputs[HOUSE_INPUTS] = {};
    const Engine::UInt* stock = nullptr;
    Engine::UInt (*animals)(ePet _kind) = nullptr;
};
struct sBatchResult {
    Engine::UInt count = 0;
    ePet kindA = PET_NONE;
    ePet kindB = PET_NONE;
    Engine::UInt countB = 0;
};
// The batch count of a run started now (plain animals taken first).
sBatchResult computeBatchCount(const sBatchQuery& _query);

class cProductionHouse : public Engine::cStorage<cHouse, 0> {
public:
    static constexpr Engine::UInt LEVELS = 5;
    static constexpr Engine::UInt PLACES = 7;
    // Houses right of this x are mirrored.
    static constexpr Engine::Float MIRROR_X = 512.0f;
    typedef Engine::tOrderedSet<cProductionHouse*> HOUSES;
    static HOUSES allHouses;

    static cProductionHouse* create(const eProdHouse _type);
    // The definition of the kind in the world of the level being played.
    static Engine::iXML* getXml(eProdHouse _type);
    static Engine::String getXmlPath(eProdHouse _type, Engine::Int _world);

    cProductionHouse(cLevel* _parent, eProdHouse _type);
    ~cProductionHouse() override;

    void process() override;
    void loadXML(Engine::iXML* _xml_doc) override;
    void setInverseX(const Engine::Bool& _inverse) override;
    void setPosition(const Engine::Vector2& _position) override;
    void clicked() override;
    void hovered() override;
    Engine::Bool isProductionHouse() const override { return true; }
    void onEndFalling() override;
    void onStartFalling() override;
    void updateUpgrade() override;
    void loadUpgrade(Engine::UInt _index, Engine::iXML* _node) override;

    virtual void releaseAnimals();
    virtual void finishProduce();
    // Buys the next level: the money, Stone and Wood of the row the upgrade
    // button showed; at level 4 nothing.
    void houseUpgrade() override;

    // Producing or landing.
    Engine::Bool isWorking() const { return m_producing || m_landing; }
    Engine::UInt getStartCount();
    void startProduce();
    void startWorking();
    // A run brought back from a saved level: it goes on from its time with
    // its count, its inputs long taken; the bars show again once the house
    // has landed.
    void resumeWorking(Engine::Float _time, Engine::UInt _count);
    // The flights to the house carry its view ticket (Ui/ViewHandle.h), not
    // its address: a house removed while they fly, and another made at its
    // address, is never taken for the one they were sent to.
    static void takePlaceBox(void* _data);
    static void takePlaceAnimal(cSimpleMoveEffect* _effect, void* _data);
    void dropNewProduct(Engine::UInt _index, cProduct* _product, Engine::Float _heightOffset);
    static void showNewProduct(cSimpleMoveEffect* _effect, void* _data);
    // Puts an animal of the run on the ground of the place's drop circle (a
    // random point of it, or its centre), flying from the house.
    void dropNewPet(Engine::UInt _index, cProductionPet* _pet, Engine::Bool _random);
    static void showNewPet(cSimpleMoveEffect* _effect, void* _data);
    static Engine::Bool showHelpTip(Engine::cControl* _house);
    static void onUpgradeButton(Engine::cView* _sender);
    // The sensor over a disabled upgrade button: the button's own tip, which
    // says what is short and the price, shown and faded.
    static void onDisUpgradeHover(Engine::cView* _sender);
    static void onDisUpgradeUnhover(Engine::cView* _sender);

    // Overload: the bar's value is what clicks may still cost.
    Engine::Float getOverload() const;
    Engine::Float getOverloadPart();
    void setOverload(const Engine::Float _val);
    void resetOverloadClickData();
    // Green and blue follow the overload part below RedThresoldPart.
    void updateOverloadColor();
    Engine::Bool isClickBonus() const { return m_clickBonus; }
    Engine::Float getTimeSinceClick() const { return m_timeSinceClick; }
    Engine::cAnimButton* getUpSensor() const { return m_upSensor; }
    cHouseTip* getPriceTip() const { return m_priceTip; }
    Engine::cPicture* getUpgradePlus() const { return m_upgradePlus; }

    Engine::Float getProductionTime() const { return m_productionTime; }
    void setProductionTime(Engine::Float _time) { m_productionTime = _time; }
    Engine::UInt getProductionCount() const { return m_productionCount; }
    void setProductionCount(Engine::UInt _count) { m_productionCount = _count; }
    Engine::UInt getOverloadClicks() const { return m_overloadClicks; }
    void setOverloadClicks(Engine::UInt _clicks) { m_overloadClicks = _clicks; }
    cHousePlace* getHousePlace() const;
    void setHousePlace(cHousePlace* _place);
    void setEnemyCollisionRect(const Engine::Rect& _rect) { m_enemyCollisionRect = _rect; }

    eProdHouse getKind() const { return m_kind; }
    const sHouseStuff& getOutput() const { return m_output; }
    const sHouseStuff& getInput(Engine::UInt _slot) const { return m_inputs[_slot]; }
    Engine::Int getPlaceIndex() const { return m_placeIndex; }
    void setPlaceIndex(Engine::Int _index) { m_placeIndex = _index; }
    Engine::UInt getAnimalsOnWay() const { return m_animalsOnWay; }
    Engine::Bool isProducing() const { return m_producing; }
    // The animals the run brings onto the field when it ends: the ones it
    // took, for a house that gives them back or turns them into others; 0
    // without a run.
    Engine::UInt animalsToCome() const;
    Engine::Bool isWorkingPhase() const { return m_working; }
    Engine::Bool isLanding() const { return m_landing; }
    Engine::Float getRamAccel() const { return m_ramAccel; }
    const sProductionLevel& getLevel(Engine::UInt _level) const { return m_levels[_level]; }
    const sProductionLevel& currentLevel() const;
    const Engine::Vector2& getEntryPoint(Engine::UInt _i) const { return m_entryPoints[_i]; }
    const Engine::Vector2& getFinishPoint(Engine::UInt _i) const { return m_finishPoints[_i]; }
    const Engine::Vector3& getDropArea(Engine::UInt _i) const { return m_dropAreas[_i]; }
    cHouseProgress* getProductionBar() const { return m_productionBar; }
    cHouseProgress* getOverloadBar() const { return m_overloadBar; }
    Engine::cPicture* getLevelBadge() const { return m_levelBadge; }
    Engine::cTextLine* getLevelText() const { return m_levelText; }
    ePet getKindA() const { return m_kindA; }
    ePet getKindB() const { return m_kindB; }
    Engine::UInt getCountB() const { return m_countB; }
    // The animal inputs of a run, as the saved level restores them.
    void setKindA(ePet _kind) { m_kindA = _kind; }
    void setKindB(ePet _kind) { m_kindB = _kind; }
    void setCountB(Engine::UInt _count) { m_countB = _count; }

private:
    // The production bar shows the run's time against the level's longest.
    void updateProductionBar();
    // The producing branch of clicked.
    void speedUpClick();
    // The UpSensor and the PriceTip follow the upgrade button.
    void updateUpgradeSensor();
    // The animals of a run leave the field and walk in through the place's
    // entry point.
    void takeAnimals(Engine::UInt _n);
    // A fresh animal of the run's kind A or B (by its index) for the drop.
    cProductionPet* makeRunAnimal(Engine::UInt _index);
    void applyLook(const sServiceLook& _look, const Engine::cState& _state);
    // Puts the light overlay over the house by a look's frame offset,
    // mirrored with the house.
    void placeLight(const Engine::Vector2& _offset);
    void loadPoints(Engine::iXML* _root);

    Engine::UInt m_animalsOnWay = 0;
    eProdHouse m_kind;
    const sHouseKind& m_row;
    cTutorialHook m_unusualHook{Tip_Unusual_Production};
    sHouseStuff m_output;
    // The row's inputs after the world's replacement.
    sHouseStuff m_inputs[HOUSE_INPUTS] = {};
    cHouseProgress* m_productionBar = nullptr;
    cHouseProgress* m_overloadBar = nullptr;
    Engine::cPicture* m_levelBadge = nullptr;
    Engine::cTextLine* m_levelText = nullptr;
    Engine::Bool m_laidOut = false;
    Engine::UInt m_productionCount = 0;
    Engine::Float m_productionTime = 0;
    Engine::Bool m_producing = false;
    Engine::Bool m_working = false;
    Engine::Int m_placeIndex = 0;
    Engine::Rect m_enemyCollisionRect;
    Engine::UInt m_overloadClicks = 0;
    Engine::Float m_timeSinceClick = 0;
    Engine::Bool m_clickBonus = false;
    // The plot the house was bought on, discarded when the house lands; it
    // may end before that.
    Engine::tViewHandle<cHousePlace> m_housePlace;
    sProductionLevel m_levels[LEVELS];
    Engine::cAnimButton* m_upSensor = nullptr;
    Engine::cPicture* m_upgradePlus = nullptr;
    cHouseTip* m_priceTip = nullptr;
    Engine::cState m_granitState;
    Engine::cState m_woodState;
    sProductionLevel m_landingLevel;
    Engine::Bool m_landing = false;
    ePet m_kindA = PET_NONE;
    ePet m_kindB = PET_NONE;
    Engine::UInt m_countB = 0;
    Engine::Float m_ramAccel = 1.0f;
    Engine::Vector2 m_entryPoints[PLACES] = {};
    Engine::Vector2 m_finishPoints[PLACES] = {};
    Engine::Vector3 m_dropAreas[PLACES] = {};
};
