#pragma once
// cCar: the car that takes goods and animals to market. One per level, a
// building under the level (registered among the live buildings), loaded from
// "Game/Service/w" + W + "/Car.xml" with its looks per upgrade level
// ("U0".."U4"); it starts at level 0.
//
// A press on the car opens the sell screen (refused while its upgrade button
// has the cursor and while a car trip is under way). From upgrade level 2 on
// the car shows its Animal button with a row of cargo slots: the plus button
// harnesses a standing yak (it flies to "YakLand" and its slot is reserved at
// once, occupied on arrival), the minus button releases the yak of the first
// occupied slot back onto the field. Each taken slot adds "slot_per_slot"
// hold places to the sell screen. The car rocks on the spot when its
// "waving_period" is not 0 and splashes when it lands ("SplashType" 0..2;
// 3, also when missing, means no splash).
//
// Keys besides the building's: SplashType, SplashOffset, YakLand; children
// SlotProto (a two-frame picture: 0 taken, 1 free), Animal (relative to the
// car), PlusAnimal and MinusAnimal (relative to the Animal button); per
// level HorsePeriod (trip seconds) and Slots (slot_per_slot, children with
// pos relative to the Animal button).
//
// Main thread only.
#include <vector>

#include "Game/level/GameKinds.h"
#include "Game/buildings/House.h"
#include "Game/hud/HouseTip.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Storage.h"
#include "Ui/Button.h"
#include "Ui/Picture.h"
#include "Ui/State.h"
#include "Ui/TipButton.h"
#include "system/Singleton.h"

class cSimpleMoveEffect;

// One cargo slot: state 0 free, 1 reserved (a yak flies to it), 2 occupied;
// content the yak's kind, 15 for none. Free shows frame 1, taken frame 0.
class cSlot : public Engine::cPicture {
public:
    static constexpr Engine::Int FREE = 0;
    static constexpr Engine::Int RESERVED = 1;
    static constexpr Engine::Int OCCUPIED = 2;
    // Matches no real state, so the first setState always takes effect.
    static constexpr Engine::Int NO_STATE = 3;
    static constexpr Engine::Int NO_CONTENT = 15;

    explicit cSlot(Engine::cView* _parent);
    // The prototype's picture; its state (unless unset) and content.
    cSlot(const cSlot& _proto);
    cSlot& operator=(const cSlot&) = delete;
    ~cSlot() override = default;

    void setState(Engine::Int _state);
    Engine::Int getState() const { return state; }

    Engine::Int state = NO_STATE;
    Engine::Int content = NO_CONTENT;
};

// The plus and minus buttons of the cargo slots.
class cSlotManipButton : public cTipButton<Engine::cAnimButton, cHouseTip> {
public:
    explicit cSlotManipButton(Engine::cView* _parent) : cTipButton<Engine::cAnimButton, cHouseTip>(_parent) {}
    ~cSlotManipButton() override = default;
};

class cCar : public Engine::cStorage<cHouse, 0>, public Engine::cSingleton<cCar> {
public:
    typedef cTipButton<Engine::cButton, cHouseTip> ANIMAL_BUTTON;

    struct sUpgrade {
        Engine::Float HorsePeriod = 0;
        Engine::cState state;
        Engine::String texture_mask;
        Engine::Vector2 frame_size{0, 0};
        Engine::Vector2 offset{0, 0};
        std::vector<Engine::Vector2> slotPositions;
        Engine::UInt slot_per_slot = 0;
    };

    static constexpr Engine::UInt NO_SPLASH = 3;
    // The slots and yak buttons show from this upgrade level on.
    static constexpr Engine::UInt ANIMAL_LEVEL = 2;

    // Throws "Object already exist." for a second one.
    explicit cCar(Engine::cView* _parent);
    ~cCar() override = default;

    static cCar* getInstance() { return Engine::cSingleton<cCar>::getInstance(); }

    // Rocking (when waving_period is not 0) and the yak buttons' tips.
    void process() override;
    void loadXML(Engine::iXML* _xml_doc) override;
    void disabled() override;
    // Opens the sell screen.
    void clicked() override;
    void unhovered() override;
    // Rocks around the landing point; the yak buttons; the splash.
    void onEndFalling() override;
    void onStartFalling() override;
    void loadUpgrade(Engine::UInt _level, Engine::iXML* _node) override;
    void updateUpgrade() override;

    // Stands at its final height at once, without a fall.
    virtual void placeOnGround();
    // Below level 2 the Animal button stays hidden whatever _show says.
    virtual void showAnimalButtons(Engine::Bool _show);

    // Creates the missing slots of the level, places them and shows the plus
    // button (a free slot and a standing yak) and the minus button (a taken
    // slot).
    void updateAnimalInterface();
    // 15 past the slots.
    Engine::Int getSlotContent(Engine::UInt _index) const;
    // Occupied with _kind; past the slots nothing at all.
    void setSlotContent(Engine::UInt _index, Engine::Int _kind);
    // Some slot occupied (reserved ones do not count).
    Engine::Bool hasOcupiedSlot() const;
    // The animals aboard, those on their way to a slot included: each comes
    // back onto the field when it is taken out.
    Engine::UInt animalsAboard() const;
    // Hold places the taken slots add, reserved ones included.
    Engine::UInt getUpSlotCount() const;
    void reserveSlot(Engine::Int _kind);
    void occupySlot(Engine::Int _kind);
    // The yak of the first occupied slot back onto the field.
    void releaseAnimal();

    static void onUpgrade(Engine::cView* _parent);
    static void onPlusAnimal(Engine::cView* _parent);
    static void onMinusAnimal(Engine::cView* _parent);
    // End of a harnessed yak's flight; _data points to its kind (ePet).
    static void onAnimalArrived(void* _data);
    // End of a released yak's flight; _data is the animal.
    static void animalExitPlace(cSimpleMoveEffect* _effect, void* _data);
    static Engine::Bool showHelpTip(Engine::cControl* _self);

    const sUpgrade& getLevel(Engine::UInt _level) const { return levels[_level]; }
    const std::vector<cSlot*>& getSlots() const { return slots; }
    cSlot* getSlotProto() const { return slotProto; }
    ANIMAL_BUTTON* getAnimalButton() const { return animalButton; }
    cSlotManipButton* getPlusAnimalButton() const { return plusAnimalButton; }
    cSlotManipButton* getMinusAnimalButton() const { return minusAnimalButton; }
    Engine::UInt getSplashType() const { return splashType; }
    const Engine::Vector2& getSplashOffset() const { return splashOffset; }
    const Engine::Vector2& getYakLand() const { return yakLand; }

private:
    sUpgrade levels[5];

    // Sets the picture back to the look of the current upgrade level.
    void restoreLevelLook();

public:
    cTutorialHook helpTip{Tip_CarHouse};
    std::vector<cSlot*> slots;
    cSlot* slotProto = nullptr;
    cSlotManipButton* plusAnimalButton = nullptr;
    cSlotManipButton* minusAnimalButton = nullptr;
    ANIMAL_BUTTON* animalButton = nullptr;
    Engine::UInt splashType = NO_SPLASH;
    Engine::Vector2 splashOffset{0, 0};
    cTutorialHook animalTip{Tip_Animal};
    cTutorialHook animalAddTip{Tip_AnimalAdd};
    cTutorialHook animalRemoveTip{Tip_AnimalRemove};
    Engine::Vector2 yakLand{0, 0};
};
