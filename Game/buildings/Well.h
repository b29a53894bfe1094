#pragma once
// cWell: the well that waters the grass. One per level, a building under the
// level (registered among the live buildings), loaded from "Game/Service/w" +
// W + "/Well.xml"; it starts at upgrade level 0.
//
// It holds water in a bar (child "Progress": ProgressMaxValue is the
// capacity, ProgressCurrentValue the water of a new level). Each watering
// click of the player draws "DeltaWater" from it; an empty well shows its
// refill price (child "CostText") and a click pays "FillWellCost" and refills
// it over "ReloadTime" seconds; the price, and the arrow shown when the
// player waters with an empty well, take that click as the well does. Its picture shows five water stages (frames
// 0, full, to 4, empty) with a hit-test mask per stage ("texture_mask00" ..
// "texture_mask04" of the level's "U" element). At level 3 the well waters by
// itself: bar, price and upgrade button go, and a click switches the
// automatic watering on and off ("ClickWellAutoSound").
//
// A capacity or a "ReloadTime" at or below 0 is refused at load ("Invalid
// well capacity.", "Invalid ReloadTime.").
//
// Main thread only.
#include "Game/buildings/House.h"
#include "Game/buildings/ServiceLook.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Storage.h"
#include "system/ResourceRef.h"
#include "system/Singleton.h"

class cHouseProgress;
namespace Engine {
class cTextMoney;
class cPicture;
}  // namespace Engine

class cWell : public Engine::cStorage<cHouse, 0>, public Engine::cSingleton<cWell> {
public:
    // One upgrade level's record ("U0".."U4").
    struct sLevel {
        Engine::Float reloadTime = 0;
        Engine::Float deltaWater = 0;
        Engine::UInt fillWellCost = 0;
        // The look, frame_size and offset.
        sServiceLook look;
        // Hit-test mask per water stage; empty keeps the mask in force.
        Engine::String masks[5];
    };
    static constexpr Engine::UInt LEVELS = 5;
    // The upgrade level at which the well waters by itself.
    static constexpr Engine::UInt AUTO_LEVEL = 3;
    // Seconds the arrow stays up.
    static constexpr Engine::Float ARROW_TIME = 3.0f;

    // Throws "Object already exist." for a second one.
    explicit cWell(Engine::cView* _parent);
    // Gives the automatic click sound back.
    ~cWell() override;

    static cWell* getInstance() { return Engine::cSingleton<cWell>::getInstance(); }

    void process() override;
    void loadXML(Engine::iXML* _xml_doc) override;
    void clicked() override;
    // The well's picture (by its mask) and, while the empty well waits for a
    // paid refill, the refill price (number and coin) and the arrow shown
    // over it: they are part of the well, and a press there refills it as a
    // press on its picture does.
    Engine::Bool pointInRect(const Engine::Vector2& _pnt) override;
    void onEndFalling() override;
    void onStartFalling() override;
    void updateUpgrade() override;
    void loadUpgrade(Engine::UInt _index, Engine::iXML* _node) override;

    // The water in the bar.
    Engine::Float getWater() const;
    // Stores the water (capped at the capacity, not at 0) and shows its stage.
    void setWater(Engine::Float _water);
    Engine::Float getCapacity() const;
    // The arrow over the well and the foul sound (watering with no water).
    void showArrowPointer();
    // A paid refill starts.
    void startProduce();
    // The refill is done: the full look of the level.
    void finishProduce();

    // The upgrade button's press: the next level, then the button refreshed.
    static void onUpgradeButton(Engine::cView* _sender);

    // Water stage of an amount: 0 full .. 4 empty (every amount at or below 0).
    static Engine::Int waterStage(Engine::Float _water, Engine::Float _capacity);

    Engine::Bool isAutoMode() const { return m_autoMode; }
    void setAutoMode(Engine::Bool _on) { m_autoMode = _on; }
    Engine::Bool isFilling() const { return m_filling; }
    Engine::Bool canFill() const { return m_canFill; }
    Engine::Int getStage() const { return m_stage; }
    Engine::Float getArrowTime() const { return m_arrowTime; }
    const sLevel& getLevel(Engine::UInt _level) const { return m_levels[_level]; }
    // Of the current upgrade level.
    Engine::UInt getFillWellCost() const;
    Engine::Float getDeltaWater() const;
    const sServiceLook& getLook(Engine::UInt _level) const { return m_levels[_level].look; }
    cHouseProgress* getWaterBar() const { return m_waterBar; }
    Engine::cTextMoney* getCostText() const { return m_costText; }
    Engine::cPicture* getArrow() const { return m_arrow; }
    Engine::iResourcePtr getAutoClickSound() const { return m_autoClickSound.get(); }

private:
    // The record of the current level (level 0 when out of range).
    const sLevel& current() const;
    // Shows a stage: the mask when it changes, the animation frame.
    void showStage(Engine::Int _stage);
    // The look, size and offset of the current level, the light placed.
    void applyLevelLook(Engine::Float _lightLift);

    cHouseProgress* m_waterBar = nullptr;
    Engine::cTextMoney* m_costText = nullptr;
    Engine::cPicture* m_arrow = nullptr;
    Engine::Float m_arrowTime = 0;
    Engine::Bool m_canFill = false;
    Engine::Bool m_filling = false;
    Engine::Bool m_autoMode = true;
    Engine::cResourceRef<Engine::iResource> m_autoClickSound;
    sLevel m_levels[LEVELS];
    Engine::Int m_stage = -1;
    cTutorialHook m_fillTip{Tip_WellWaterHouse};
    cTutorialHook m_autoTip{Tip_WellWaterAuto};
};
