#pragma once
// cProductionPet: the animal of the field that makes goods. This is the part
// the super animals build on for now: the registries (per kind and of all),
// the player's counter of animals of the kind, the definition with life,
// hunger, production and the animation states, the life bar, the drop of
// the product (with the double drop), the tip of the kind and the enemy's
// take. A yak that lands or goes refreshes the car's yak buttons. Grazing, the way to grass and starving join with the grazing
// animals; until then this class's own frame is the template's.
//
// Definition: getXMLName(kind), keys after the template's and
// "EnemyCrackDethSound": "Life", "AnimationStates", "HungryValue",
// "ProductionPeriod", "OneTimeBite", "WaitTime", "HungrySpeed", "HungryPart",
// "DoubleDropProb", "DoubleDropDelta0", "DoubleDropDelta1", "EatOffset",
// "WaitAppearanceTime", "IdleSound", "DethSound".
//
// Main thread only.
#include <set>

#include "Common/Tutorial/TutorialHook.h"
#include "Game/EnemyDestroying.h"
#include "Game/GameKinds.h"
#include "Game/Pet.h"
#include "Storage.h"
#include "Ui/ProgressFloat.h"
#include "Ui/State.h"
#include "system/ResourceRef.h"

class cEnemy;

class cProductionPet : public cPet<Engine::cPicture>, public Engine::cStorage<cEnemyDestroying, 0> {
public:
    typedef cPet<Engine::cPicture> PET;
    static constexpr Engine::Int STATE_COUNT = 5;
    // The tip of a hungry grazing animal.
    static constexpr eTip TIP_PETS_HUNGRY = static_cast<eTip>(56);

    // Every live production animal (super animals included), walked in its
    // order by the houses, the plots, the car and its sell screen.
    typedef Engine::cRegistry<cProductionPet> REGISTRY;
    // The live animals per kind 0..10.
    static std::set<cProductionPet*> kindPets[PET_TABLE_SIZE];

    // "Game/Characters/w<world>/<name>.xml".
    static Engine::WString getXMLName(const ePet _type);

    // Under the parent: registered, counted in the profile (modeKey of the
    // kind's name), its definition read and its fall started.
    cProductionPet(Engine::cView* _parent, const ePet _type);
    ~cProductionPet() override;

    void loadXML(Engine::iXML* _xml_doc) override;
    void process() override;
    // On the ground: the tip of the kind; a yak tells the car (its plus
    // button may show now).
    void onFallingFinish() override;
    void checkTutorial() override;
    Engine::Bool isOnGround() override { return getOnGroundState() != 0 && !(m_life < 0); }

    virtual void showingGag(Engine::iXML* _gag, Engine::Bool _hit);
    virtual void hideGag();
    virtual void onHungry();
    // One product of the kind at the animal's position, or two at the double
    // drop offsets; then the level's product-kinds award.
    virtual void onProduction();

    void enemyDestroy(const cEnemy* _enemy) override;
    Engine::Bool isEnemyCatch(const cEnemy* _enemy) override;

    // The look is animation state k (same picture).
    Engine::Bool isState(Engine::Int _k) const;
    // The look, size and offset of animation state k.
    void showState(Engine::Int _k);

    ePet getPetKind() const { return m_pet; }
    eProduct getProduct() const { return m_product; }
    Engine::Float getLife() const { return m_life; }
    void setLife(Engine::Float _life) { m_life = _life; }
    Engine::Float getHungryValue() const { return m_hungryValue; }
    Engine::Float getHungryPart() const { return m_hungryPart; }
    Engine::Float getHungrySpeed() const { return m_hungrySpeed; }
    Engine::Float getOneTimeBite() const { return m_oneTimeBite; }
    Engine::Float getProductionTimer() const { return m_productionTimer; }
    void setProductionTimer(Engine::Float _time) { m_productionTimer = _time; }
    Engine::Float getProductionPeriod() const { return m_productionPeriod; }
    Engine::Float getProductionFactor() const { return m_productionFactor; }
    Engine::Int getActivity() const { return m_activity; }
    Engine::Bool isHungry() const { return m_hungry; }
    Engine::Bool isDead() const { return m_dead; }
    Engine::Float getNormalSpeed() const { return m_normalSpeed; }
    Engine::Float getHungrySpeedOfWalk() const { return m_hungryWalkSpeed; }
    Engine::cProgressFloat* getLifeBar() const { return m_lifeBar; }
    const Engine::cState& getAnimationState(Engine::Int _k) const { return m_animStates[_k]; }
    eTip getHungryTip() const { return m_hungryTip.getTip(); }
    Engine::iResourcePtr getIdleSound() const { return m_idleSound.get(); }

protected:
    Engine::Bool m_dead = false;
    Engine::Float m_life = 0;
    Engine::Float m_hungryValue = 10;
    Engine::Float m_hungrySpeed = 1.0f;
    Engine::Float m_hungryPart = 0.5f;
    Engine::Float m_productionTimer = 0;
    Engine::Float m_productionPeriod = 10;
    Engine::Float m_waitTime = 0;
    Engine::Float m_oneTimeBite = 0;
    Engine::Vector2 m_eatOffset{0, 0};
    Engine::Float m_hungryWalkSpeed = 0;
    Engine::Float m_normalSpeed = 0;
    Engine::cResourceRef<Engine::iResource> m_idleSound;
    Engine::cResourceRef<Engine::iResource> m_dethSound;
    Engine::cProgressFloat* m_lifeBar = nullptr;
    Engine::Float m_productionFactor = 1;
    Engine::Float m_doubleDropProb = 0;
    Engine::Vector2 m_doubleDropDelta[2] = {};
    Engine::Int m_activity = 0;
    Engine::cState m_animStates[STATE_COUNT];
    Engine::Vector2 m_animFrameSizes[STATE_COUNT] = {};
    Engine::Vector2 m_animOffsets[STATE_COUNT] = {};
    cTutorialHook m_hungryTip{TIP_PETS_HUNGRY};
    ePet m_pet;
    eProduct m_product;
    Engine::Bool m_hungry = false;
};
