#pragma once
// cProductionPet: the grazing animal of the field that makes goods. It
// wanders over the moving zone, loses life as time passes, gets hungry below
// a part of its full life, runs to the nearest grass tuft and eats it bite by
// bite, drops its product about every production period (at times two),
// grazes now and then, cries when no grass is left and starves when its life
// runs out; an enemy may take it, and it flees from one that comes near.
//
// The per-frame timers and the life loss run from construction on, but
// grazing, production, the way to grass and starving start only once the
// animal stands on the ground: the fall is never replaced.
//
// Crying: at most three hungry loops play per kind; further criers of the
// kind wait, and the first waiting crier (set order) inherits the channel
// of a crier that stops, so the loop never restarts from its beginning. The
// hungry dust starts only while at most eight animals cry.
//
// Definition: getXMLName(kind), keys after the template's and
// "EnemyCrackDethSound": "Life", "AnimationStates", "HungryValue",
// "ProductionPeriod", "OneTimeBite", "WaitTime", "HungrySpeed", "HungryPart",
// "DoubleDropProb", "DoubleDropDelta0", "DoubleDropDelta1", "EatOffset",
// "WaitAppearanceTime", "IdleSound", "DethSound".
//
// Main thread only.
#include "system/OrderedSet.h"
#include <set>

#include "Sound/Channel.h"

#include "Game/animals/EnemyDestroying.h"
#include "Game/level/GameKinds.h"
#include "Game/animals/Pet.h"
#include "Game/effects/SimpleMoveEffect.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Storage.h"
#include "Ui/ProgressFloat.h"
#include "Ui/State.h"
#include "system/ResourceRef.h"

class cEnemy;
class cGrass;

class cProductionPet : public cPet<Engine::cPicture>, public Engine::cStorage<cEnemyDestroying, 0> {
public:
    typedef cPet<Engine::cPicture> PET;
    static constexpr Engine::Int STATE_COUNT = 5;
    enum eActivity : Engine::Int {
        ACTIVITY_NONE = 0,
        ACTIVITY_TO_GRASS = 1,
        ACTIVITY_EATING = 2,
        ACTIVITY_PRODUCING = 3
    };
    enum eAnimState : Engine::Int { STATE_GRAZE = 0, STATE_DEATH = 1, STATE_PRODUCE = 2 };
    // Hungry loops per kind at most; animals crying at most for the dust.
    static constexpr Engine::Int MAX_HUNGRY_LOOPS = 3;
    static constexpr Engine::Int MAX_DUSTY_CRIERS = 8;
    // A bite falls every this part of the eating animation.
    static constexpr Engine::Float BITE_PART = 0.5f;
    // Enemies nearer than this (squared) frighten the animal, which flees
    // to this distance from the enemy.
    static constexpr Engine::Float FLEE_RADIUS_SQ = 10000.0f;
    static constexpr Engine::Float FLEE_DISTANCE = 200.0f;
    // On the first level of the catalogue life never falls below this.
    static constexpr Engine::Float FIRST_LEVEL_LIFE = 10.0f;

    // Every live production animal (super animals included), walked in its
    // order by the houses, the plots, the car and its sell screen.
    typedef Engine::cRegistry<cProductionPet> REGISTRY;
    // The live animals per kind 0..10.
    static Engine::tOrderedSet<cProductionPet*> kindPets[PET_TABLE_SIZE];
    // Hungry loops playing per kind (0..3), animals crying, and per kind the
    // criers that hold no channel.
    static Engine::Int hungryLoops[PET_TABLE_SIZE];
    static Engine::Int cryingCount;
    static Engine::tOrderedSet<cProductionPet*> waitingCriers[PET_TABLE_SIZE];

    // A random animal of the kind standing on the ground and alive, or none.
    static cProductionPet* getRandom(const ePet _pet);
    // The project's generator in 0..1; a seed above 0 reseeds first.
    static Engine::Float randomUnit(Engine::Float _seed);

    // "Game/Characters/w<world>/<name>.xml".
    static Engine::WString getXMLName(const ePet _type);

    // Under the parent: registered, counted in the profile (modeKey of the
    // kind's name), its definition read and its fall started.
    cProductionPet(Engine::cView* _parent, const ePet _type);
    ~cProductionPet() override;

    void loadXML(Engine::iXML* _xml_doc) override;
    void process() override;
    // They also pause and resume the hungry loop.
    void enabled() override;
    void disabled() override;
    // The landing sound; a yak tells the car (its plus button may show now).
    void onLanding() override;
    // On the ground: the tip of the kind; a boar refreshes the building
    // buttons (and a yak the car, for animals set on the ground at once).
    void onFallingFinish() override;
    void checkTutorial() override;
    Engine::Bool isOnGround() override { return getOnGroundState() != 0 && !(m_life < 0); }

    // Hides the animal and flies a copy of its picture from _from to _to,
    // the _order-th of a group (a tenth of a second apart); _arrived gets the
    // animal when the copy lands.
    void flyOut(const Engine::Vector2& _from, const Engine::Vector2& _to, Engine::UInt _order,
                cSimpleMoveEffect::CALLBACK _arrived);
    virtual void showingGag(Engine::iXML* _gag, Engine::Bool _hit);
    virtual void hideGag();
    virtual void onHungry();
    // One product of the kind at the animal's position, or two at the double
    // drop offsets; then the level's product-kinds award.
    virtual void onProduction();

    void enemyDestroy(const cEnemy* _enemy) override;
    Engine::Bool isEnemyCatch(const cEnemy* _enemy) override;
    // An enemy within 100 units whose way the animal's walk would cross
    // sends it 200 units away from the enemy, into the moving zone.
    void onEnemyComing(const cEnemy* const _enemy) override;

    // The tuft to eat, nearest to one of the two mouths (ties: the mirrored
    // side), or none; sets the side.
    cGrass* getClosestGrass();
    void enableHungrySound();
    void disableHungrySound();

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
    Engine::iResourcePtr getDethSound() const { return m_dethSound.get(); }
    Engine::Float getWaitAppearanceTime() const { return m_waitAppearanceTime; }
    Engine::Float getWaitTime() const { return m_waitTime; }
    Engine::Bool isMirroredSide() const { return m_mirroredSide; }
    Engine::Int getEatenTuft() const { return m_eatenTuft; }
    Engine::Bool isCrying() const { return m_crying; }
    Engine::cChannel* getHungryLoop() const { return m_hungryLoop; }
    const Engine::Vector2& getEatOffset() const { return m_eatOffset; }
    const Engine::Vector2& getDoubleDropDelta(Engine::Int _i) const { return m_doubleDropDelta[_i]; }

    // Task callbacks; the user data is the animal.
    static void taskStartMovingToGrass(void* _data);
    static Engine::Bool taskMovingToGrass(void* _data);
    static void taskEndMovingToGrass(void* _data);
    static void taskStartEatGrass(void* _data);
    static Engine::Bool taskEatGrass(void* _data);
    static void taskEndEatGrass(void* _data);
    static Engine::Bool taskIdle(void* _data);
    static void taskEndIdle(void* _data);
    static Engine::Bool taskProduce(void* _data);
    static void taskEndProduce(void* _data);
    static Engine::Bool taskHungryDeth(void* _data);
    static void taskHungryDethDone(void* _data);

protected:
    // Life below 0: the death look once, then gone.
    void startStarving();
    // Back to the normal walk and its animation rate.
    void normalPace();
    // The life bar shown and enabled once the animal stands: asked every
    // frame, so a bar already shown is left as it is (showing it again would
    // walk its subtree and the registries each frame for nothing).
    void keepLifeBarShown();

    Engine::Bool m_dead = false;
    Engine::Float m_life = 0;
    Engine::Float m_hungryValue = 10;
    Engine::Float m_hungrySpeed = 1.0f;
    Engine::Float m_hungryPart = 0.5f;
    Engine::Float m_productionTimer = 0;
    Engine::Float m_productionPeriod = 10;
    Engine::Float m_biteTimer = 0;
    Engine::Float m_idleTimer = 0;
    Engine::Float m_waitAppearanceTime = 0;
    Engine::Float m_grazeTime = 0;
    Engine::Float m_waitTime = 0;
    Engine::Float m_oneTimeBite = 0;
    Engine::Vector2 m_eatOffset{0, 0};
    Engine::Vector2 m_mirroredEatOffset{0, 0};
    Engine::Bool m_mirroredSide = false;
    Engine::Int m_eatenTuft = -1;
    Engine::Float m_hungryWalkSpeed = 0;
    Engine::Float m_normalSpeed = 0;
    Engine::cResourceRef<Engine::iResource> m_idleSound;
    Engine::cResourceRef<Engine::iResource> m_dethSound;
    gsl::owner<Engine::cChannel*> m_hungryLoop = nullptr;
    Engine::Bool m_crying = false;
    Engine::cProgressFloat* m_lifeBar = nullptr;
    Engine::Float m_productionFactor = 1;
    Engine::Float m_doubleDropProb = 0;
    Engine::Vector2 m_doubleDropDelta[2] = {};
    Engine::Int m_activity = 0;
    Engine::cState m_animStates[STATE_COUNT];
    Engine::Vector2 m_animFrameSizes[STATE_COUNT] = {};
    Engine::Vector2 m_animOffsets[STATE_COUNT] = {};
    // The kind's hunger tip.
    cTutorialHook m_hungryTip;
    ePet m_pet;
    eProduct m_product;
    Engine::Bool m_hungry = false;
};
