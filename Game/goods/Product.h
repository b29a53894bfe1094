#pragma once
// cProduct: one good lying on the field, or coming down onto it under a
// parachute. A click takes it into the depot when it fits (a copy flies to
// the depot and the level's goal counter of its kind goes up); left alone it
// lies for the lifetime the level gives its origin, blinks near the end and
// vanishes; an enemy that reaches it destroys it.
//
// Every product is a child of the level, one of the level's owned objects
// and a member of cProduct::liveProducts, through which the level's queries,
// the money rule and the saved level find the goods.
//
// The product table: the economics row (depot room, sale and buy price) of
// each kind, read from "Game.xml" for the world and the game mode of each
// level build; values a level does not give keep those of the last build.
//
// Definition "Game/Products/<Name>1.xml" (preferred) or "<Name>.xml": the
// button and field-object keys, "EnemyCrackDethSound", "MoveEffectSpeed",
// "WarningAlpha", "FallingHeight", "FallingSpeed", "FallingTime" (used
// without a FallingSpeed), "Shadow", "Parachute", "LandingSound".
//
// Main thread only.
#include "system/OrderedSet.h"
#include <set>

#include "Game/animals/EnemyDestroying.h"
#include "Game/level/FieldObject.h"
#include "Game/level/GameKinds.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Storage.h"
#include "Ui/Button.h"
#include "Ui/Picture.h"
#include "Ui/Task.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"

class cEnemy;

class cProduct : public cFieldObject<Engine::cLightButton>,
                 public Engine::cPersonage,
                 public Engine::cStorage<cEnemyDestroying, 0> {
public:
    typedef cFieldObject<Engine::cLightButton> BUTTON;

    struct sProductInfo {
        Engine::Float DepotSize = 1.0f;
        Engine::UInt SaleCost = 0;
        Engine::UInt BuyCost = 0;
    };

    // The economics table, by kind.
    static sProductInfo productsInfo[PRODUCT_COUNT];
    // Every live product (falling, caged and discarded-but-not-deleted ones
    // included), in the order they were made.
    static Engine::tOrderedSet<cProduct*> liveProducts;
    // Clicks on goods that did not fit into the depot, this run.
    static Engine::Int depotFullClicks;

    // Asks the tutorial for the depot-full tip; true when it showed. Tests
    // put their own in.
    typedef Engine::Bool (*fDepotFullTip)(cProduct* _product);
    static fDepotFullTip depotFullTipRequest;
    static Engine::Bool requestDepotFullTip(cProduct* _product);

    // Fills the table from "Game.xml": world element "w" + W, the mode
    // section, "Products", one element per kind named after it. A missing
    // world, section or "Products" element throws; a missing kind element
    // or attribute keeps the row's value.
    static void loadProductsInfo();
    // The kind's definition document; the caller releases it.
    static Engine::iXML* getXml(const eProduct _type);

    cProduct(const eProduct _type, Engine::Bool _load_xml);
    ~cProduct() override;

    void loadXML(Engine::iXML* _xml_doc) override;
    void process() override;
    void clicked() override;
    // Places the parachute with the product.
    void setHeightOffset(Engine::Float _offset) override;

    // Starts a fall from a random height of "FallingHeight" down to the
    // current height offset, under the parachute.
    void falling();
    // Into the depot (the caller has checked the room): goal counter, depot,
    // goals button, a flying copy; then the product goes.
    virtual void harvest();
    virtual Engine::Int& getPlaceIndex() { return m_placeIndex; }
    virtual void setPlaceIndex(const Engine::Int& _index) { m_placeIndex = _index; }
    virtual Engine::Float& getLifeTime() { return m_lifeTime; }
    virtual void setLifeTime(const Engine::Float& _time) { m_lifeTime = _time; }

    Engine::Bool isEnemyCatch(const cEnemy* _enemy) override;
    void enemyDestroy(const cEnemy* _enemy) override;

    // The sale worth of every live product (32-bit unsigned).
    static Engine::ULong getTotalSellCost();
    static Engine::Bool isExist(const cProduct* _product);
    // A super animal's feed.
    Engine::Bool isFuel() const { return goodHas(type, GOOD_FEED); }

    Engine::Bool isParachuting() const { return m_parachuting; }
    Engine::Bool isFromSky() const { return m_fromSky; }
    Engine::Bool isHarvested() const { return m_harvested; }
    Engine::Bool isReserved() const { return m_reserved; }
    void setReserved(Engine::Bool _reserved) { m_reserved = _reserved; }
    Engine::Float getFallingSpeed() const { return m_fallingSpeed; }
    const Engine::Vector2& getFallingHeight() const { return m_fallingHeight; }
    Engine::Float getWarningAlpha() const { return m_warningAlpha; }
    Engine::Float getMoveEffectSpeed() const { return m_moveEffectSpeed; }
    Engine::iResourcePtr getLandingSound() const { return m_landingSound.get(); }
    Engine::cPicture& getParachute() { return *m_parachute; }
    cFieldObject<Engine::cPicture>& getShadow() { return *m_shadow; }
    eTip getProductTip() const { return m_productTip.getTip(); }

    const eProduct type;

private:
    // The lifespan and the blink age for this product's origin.
    void lifespans(Engine::Float& _lifespan, Engine::Float& _blink) const;
    void placeLight();

    Engine::Int m_placeIndex = -1;
    Engine::Float m_moveEffectSpeed = 1000;
    Engine::Float m_warningAlpha = 0.5f;
    Engine::Float m_lifeTime = 0;
    Engine::Float m_landingHeightOffset = 0;
    // Children of the product.
    cFieldObject<Engine::cPicture>* m_shadow = nullptr;
    Engine::cPicture* m_parachute = nullptr;
    Engine::Vector2 m_parachuteOffset{0, 0};
    Engine::Float m_parachuteDeep = 0;
    Engine::Vector2 m_fallingHeight{0, 0};
    Engine::Float m_fallingSpeed = 0;
    Engine::Bool m_parachuting = false;
    Engine::cResourceRef<Engine::iResource> m_landingSound;
    cTutorialHook m_productTip;
    cTutorialHook m_depotFullTip;
    Engine::Bool m_fromSky = false;
    Engine::Bool m_harvested = false;
    Engine::Bool m_reserved = false;
};
