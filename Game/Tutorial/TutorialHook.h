#pragma once
// The one-shot tips by number (eTip, 80 of them, each named by the profile
// Bool that records it was shown and by the element of "Tutorial/Tutorial.xml"
// that holds its text), the tip flags of the profile and the hook that game
// objects hold to ask the tutorial for their tip.
//
// A hook asks the tutorial manager (cTutorial) while one exists; without a
// manager its tip is not possible and nothing shows. A hook holding TIP_NONE
// never reaches the manager.
//
// Main thread only.
#include "system/Types.h"

namespace Engine {
class cView;
struct Vector2;
}  // namespace Engine

enum eTip : Engine::Int {
    Tip_Boar = 0,
    Tip_BoarUp,
    Tip_Ram,
    Tip_RamUp,
    Tip_Yak,
    Tip_YakUp,
    Tip_Bull,
    Tip_Unicorn,
    Tip_IneyHorse,
    Tip_FireHorse,
    Tip_Heydrum,
    Tip_Dog,
    Tip_Cat,
    Tip_Bear,
    Tip_Product,
    Tip_ProductHelmet,
    Tip_ProductCvergCloth,
    Tip_ProductFirePotion,
    Tip_ProductGromPotion,
    Tip_ProductIcePotion,
    Tip_HousePlace,
    Tip_Zaval,
    Tip_Melt,
    Tip_Smith,
    Tip_Weaponry,
    Tip_Spinnery,
    Tip_Fishery,
    Tip_Pickling,
    Tip_Skinner,
    Tip_Tailor,
    Tip_Armory,
    Tip_Processing,
    Tip_Workshop,
    Tip_Helicopter,
    Tip_Rocket,
    Tip_Honey,
    Tip_BoarIncubator,
    Tip_RamIncubator,
    Tip_YakIncubator,
    Tip_SawMill,
    Tip_StoneMine,
    Tip_WellWaterHouse,
    Tip_DepotHouse,
    Tip_CarHouse,
    Tip_AirplaneHouse,
    Tip_WellWaterEmpty,
    Tip_WellWaterAuto,
    Tip_DepotIsFullness,
    Tip_ShopInside,
    Tip_DepotInside,
    Tip_UpgradeButton,
    Tip_CagedEnemy,
    Tip_MapLevel,
    Tip_LevelGoals,
    Tip_DepotSell1Button,
    Tip_DepotSellMaxButton,
    Tip_PetsHungry,
    Tip_CatchEnemy,
    Tip_MapLevelIsntAllowed,
    Tip_Feeding,
    Tip_NotMoney,
    Tip_AirplaneInside,
    Tip_AirplaneBuyButtons,
    Tip_DestroyHouse,
    Tip_BuyPetsButton,
    Tip_BuyPetsButton2,
    Tip_BullHungry,
    Tip_UnicornHungry,
    Tip_IneyHorseHungry,
    Tip_FireHorseHungry,
    Tip_HeydrumHungry,
    Tip_Unusual_Production,
    Tip_Unusual_Production_Cow,
    Tip_Animal,
    Tip_AnimalAdd,
    Tip_AnimalRemove,
    Tip_Archive,
    Tip_Shop,
    Tip_LockedLine,
    Tip_ProcedLine,
    TIP_COUNT = 80,
    // The value of a hook that has no tip yet.
    TIP_NONE = 80
};

// The name of tip _tip (0..79); empty for anything else.
const char16_t* getTipName(Engine::Int _tip);
// Sets the profile Bool named after the tip.
void setTipFlag(eTip _tip, Engine::Bool _value);
// A new player's tips: the counters "TipDepotEmptyCount",
// "TipWaterWellEmptyCount", "TipFishWellEmptyCount" 0 and the 80 flags false.
void resetTips();

class cTutorialHook {
public:
    cTutorialHook() = default;
    explicit cTutorialHook(eTip _tip) : m_tip(_tip) {}

    eTip getTip() const { return m_tip; }
    void setTip(eTip _tip) { m_tip = _tip; }

    // Whether the tip may show now: not yet shown to this player and no
    // tutorial tip on screen.
    Engine::Bool isPossible() const;
    // Each shows the tip in its kind of view when it is possible; true when
    // shown. Blocking and simple tips disable _target while they are up;
    // flying and fish-feeding tips hang under _target.
    Engine::Bool tryShowBlockingTip(Engine::cView* _target, const Engine::Vector2* _pos);
    Engine::Bool tryShowSimpleTip(Engine::cView* _target, const Engine::Vector2* _pos);
    Engine::Bool tryShowFlyingTip(Engine::cView* _target, const Engine::Vector2* _pos);
    Engine::Bool tryShowFishFeedingTip(Engine::cView* _target, const Engine::Vector2* _pos);
    // Hides the tip when it is the one on screen: at once with _force, else
    // it fades out.
    void hideTip(Engine::Bool _force);
    // Records the tip as shown without showing it.
    void complete();

private:
    Engine::Bool tryShow(Engine::cView* _target, const Engine::Vector2* _pos, Engine::UInt _type);

    eTip m_tip = TIP_NONE;
};
