#pragma once
// cPet<T>: what every living thing on the field shares, over a view class T
// (cPicture for the animals, cAnimButton for the enemies). A pet is read from
// its definition element, hangs at its start height for its falling delay,
// falls in at its falling speed with a shadow on the ground under it, lands
// with dust and a sound and then wanders over the level's moving zone,
// turning to one of five direction looks (mirrored for walks to the right).
// The derived animals override the virtual operations at the end of the
// class to add their own behaviour.
//
// Each instance of the template (animals, enemies) keeps its own count of
// pets that are still falling; the level is busy while either count (or the
// buildings' count) is above 0. A pet is counted from fallPet until its fall
// ends, it is set on the ground or it goes, and lowers the count exactly once.
//
// A definition without a usable falling speed (neither a positive
// FallingSpeed nor a positive FallingTime) lands at the end of its delay,
// through the normal landing.
//
// Also here: the kinds passed to the constructor (eGlobalPet) and the table
// of production animals with their names and goods.
//
// Main thread only.
#include "Game/level/FieldObject.h"
#include "Game/level/GameKinds.h"
#include "Ui/Button.h"
#include "Ui/Picture.h"
#include "Ui/PyroEffect.h"
#include "Ui/State.h"
#include "Ui/Task.h"
#include "system/Math.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/String.h"
#include "system/Types.h"

// The kind a pet is built with: an animal kind (ePet 0..12) or an enemy.
enum eGlobalPet : Engine::Int {
    GLOBAL_PET_BOAR = PET_BOAR,
    GLOBAL_PET_BOAR_UP = PET_BOAR_UP,
    GLOBAL_PET_RAM = PET_RAM,
    GLOBAL_PET_RAM_UP = PET_RAM_UP,
    GLOBAL_PET_YAK = PET_YAK,
    GLOBAL_PET_YAK_UP = PET_YAK_UP,
    GLOBAL_PET_BULL = PET_BULL,
    GLOBAL_PET_UNICORN = PET_UNICORN,
    GLOBAL_PET_INEY_HORSE = PET_INEY_HORSE,
    GLOBAL_PET_FIRE_HORSE = PET_FIRE_HORSE,
    GLOBAL_PET_HEYDRUM = PET_HEYDRUM,
    GLOBAL_PET_CAT = PET_CAT,
    GLOBAL_PET_DOG = PET_DOG,
    GLOBAL_PET_ENEMY = 14,
};

// The production and super animals, PET_BOAR..PET_HEYDRUM: the kinds the
// per-kind registers of cProductionPet hold.
inline constexpr Engine::Int PET_TABLE_SIZE = PET_HEYDRUM + 1;

// The name of a production or super animal (its row in ANIMAL_TABLE);
// anything else throws.
Engine::WString getPetName(ePet _pet);

template <class T>
class cPet : public cFieldObject<T>, public Engine::cPersonage {
public:
    // Walking-direction looks: up, diagonally up, sideways, diagonally down,
    // down (all drawn walking to the left).
    static constexpr Engine::Int DIRECTION_COUNT = 5;
    // The single-precision pi / 8, the first sector bound.
    static constexpr Engine::Float SECTOR_BOUND = 0.3926991f;

    // The pets of this instance that are falling now.
    static Engine::UInt fallingCount;

    // Under the parent, registered with the level, with its shadow and two
    // effects (hidden until loaded). Reads no definition.
    cPet(Engine::cView* _parent, const eGlobalPet _type);
    cPet(const cPet&) = delete;
    cPet& operator=(const cPet&) = delete;
    ~cPet() override;

    // The field object's keys and the pet's (see the class comment);
    // starts the fall unless DeferredFallStart is set.
    void loadXML(Engine::iXML* _xml_doc) override;
    // The control's step, the first frame while not on the ground, then the
    // current task.
    void process() override;
    // The shadow stands at the pet's position.
    void setPosition(const Engine::Vector2& _position) override;
    // The pet and both effects; the shadow keeps its own height.
    void setHeightOffset(Engine::Float _height) override;

    // Counts the pet as falling (once) and starts the fall task from the
    // present height.
    void fallPet();
    // The default look and size back on the control.
    void setDefaultState();

    // One step of a straight walk to the point at the pet's speed; true when
    // the pet stands on it afterwards. A step that passes the point ends on
    // it. A frame time of 0 moves nothing and answers false.
    Engine::Bool moving(const Engine::Vector2& _to_pos, const Engine::Float _dt);
    // On the ground, and a wandering walk to a random point of the level's
    // moving zone (endless: each arrival picks the next point).
    void defaultMoving();
    // Mirrors for d.x > 0 and shows the look of the direction's sector
    // (unless that look's picture is already shown). _dir is a unit vector.
    void applyDirection(const Engine::Vector2& _dir);
    // The position raised by the height offset.
    Engine::Vector2 getGroundPosition() const;

    // Task callbacks; the user data is the pet.
    static Engine::Bool taskFalling(void* _data);
    static void taskEndFalling(void* _data);
    static Engine::Bool taskMoving(void* _data);
    static void taskEndMoving(void* _data);

    // Plays the landing sound: LandingSound for a pet placed by the level,
    // else BuyLandingSound; nothing when that one is not loaded.
    virtual void onLanding();
    // For the derived animals' tips.
    virtual void checkTutorial() {}
    virtual Engine::Float& getFallingDelay() { return m_fallingDelay; }
    virtual void setFallingDelay(const Engine::Float& _delay) { m_fallingDelay = _delay; }
    // Ends the fall at once (no dust, no sound): the shadow goes, the count
    // is lowered if still counted, final height, wandering, onFallingFinish.
    virtual void setOnGround();
    virtual Engine::Bool isOnGround() { return m_onGroundState != 0; }
    // On the ground; starts the dust effect.
    virtual void onFallingFinish();

    // Read by the derived classes, the level and the screens.
    eGlobalPet getKind() const { return m_kind; }
    Engine::Vector2& walkTarget() { return m_walkTarget; }
    Engine::Float getSpeed() const { return m_speed; }
    void setSpeed(Engine::Float _speed) { m_speed = _speed; }
    Engine::Float getWalkAnimRate() const { return m_walkAnimRate; }
    void setWalkAnimRate(Engine::Float _rate) { m_walkAnimRate = _rate; }
    Engine::Float getFallingSpeed() const { return m_fallingSpeed; }
    Engine::Float getFinalHeightOffset() const { return m_finalHeightOffset; }
    Engine::Bool isDeferredFallStart() const { return m_deferredFallStart; }
    Engine::Bool isCountedAsFalling() const { return m_countedAsFalling; }
    Engine::Int getOnGroundState() const { return m_onGroundState; }
    Engine::Bool isPlacedByLevel() const { return m_placedByLevel; }
    void setPlacedByLevel(Engine::Bool _placed) { m_placedByLevel = _placed; }
    // It was on the field before (put back from a saved level, or back from
    // clearing rubble): its fall is no news (no landing tip).
    Engine::Bool isArrivalKnown() const { return m_arrivalKnown; }
    void setArrivalKnown(Engine::Bool _known) { m_arrivalKnown = _known; }
    Engine::iResourcePtr getLandingSound() const { return m_landingSound.get(); }
    Engine::iResourcePtr getBuyLandingSound() const { return m_buyLandingSound.get(); }
    const Engine::cState& getDefaultState() const { return m_defaultState; }
    const Engine::Vector2& getDefaultSize() const { return m_defaultSize; }
    const Engine::cState& getDirectionState(Engine::Int _i) const { return m_states[_i]; }
    const Engine::Vector2& getFrameSize(Engine::Int _i) const { return m_frameSizes[_i]; }
    const Engine::Vector2& getStateOffset(Engine::Int _i) const { return m_stateOffsets[_i]; }
    // Null once the pet is on the ground.
    cFieldObject<Engine::cPicture>* getShadow() const { return m_shadow; }
    cFieldObject<Engine::cPyroEffect>* getHungryDust() const { return m_hungryDust; }
    cFieldObject<Engine::cPyroEffect>* getDust() const { return m_dust; }

    // The sector (direction look) of a unit walking direction.
    static Engine::Int directionSector(const Engine::Vector2& _dir);

protected:
    Engine::Vector2 m_walkTarget{0, 0};
    cFieldObject<Engine::cPicture>* m_shadow = nullptr;
    Engine::Float m_finalHeightOffset = 0;
    Engine::Float m_speed = 10;
    Engine::Float m_walkAnimRate = 1.0f;
    Engine::Float m_fallingSpeed = 0;
    Engine::Bool m_deferredFallStart = false;
    Engine::Bool m_countedAsFalling = false;
    Engine::Float m_fallingDelay = 0;
    Engine::Int m_onGroundState = 0;
    Engine::Bool m_placedByLevel = false;
    Engine::Bool m_arrivalKnown = false;
    Engine::cResourceRef<Engine::iResource> m_landingSound;
    Engine::cResourceRef<Engine::iResource> m_buyLandingSound;
    Engine::cState m_defaultState;
    Engine::Vector2 m_defaultSize{0, 0};
    Engine::cState m_states[DIRECTION_COUNT];
    Engine::Vector2 m_frameSizes[DIRECTION_COUNT] = {};
    Engine::Vector2 m_stateOffsets[DIRECTION_COUNT] = {};
    eGlobalPet m_kind;
    cFieldObject<Engine::cPyroEffect>* m_hungryDust = nullptr;
    cFieldObject<Engine::cPyroEffect>* m_dust = nullptr;

private:
    // Leaves the falling count if counted; true when it did.
    Engine::Bool uncount();
};

template <class T>
Engine::UInt cPet<T>::fallingCount = 0;

extern template class cPet<Engine::cPicture>;
extern template class cPet<Engine::cAnimButton>;
