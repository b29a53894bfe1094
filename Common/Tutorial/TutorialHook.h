#pragma once
// The one-shot tips by number (eTip, 80 of them, each named by the profile
// Bool that records it was shown), the tip flags of the profile and the hook
// that game objects hold to ask for their tip.
//
// The hook never shows a tip yet: until the tutorial can show tips, every
// request answers "not shown". complete records the tip as shown.
//
// Main thread only.
#include "system/Types.h"

namespace Engine {
class cView;
struct Vector2;
}  // namespace Engine

enum eTip : Engine::Int {
    Tip_Boar = 0,
    Tip_HousePlace = 20,
    Tip_Zaval = 21,
    Tip_WellWaterHouse = 41,
    Tip_CarHouse = 43,
    Tip_AirplaneHouse = 44,
    Tip_WellWaterEmpty = 45,
    Tip_WellWaterAuto = 46,
    Tip_ShopInside = 48,
    Tip_UpgradeButton = 50,
    Tip_LevelGoals = 53,
    Tip_MapLevelIsntAllowed = 58,
    Tip_Feeding = 59,
    Tip_NotMoney = 60,
    Tip_DestroyHouse = 63,
    Tip_BuyPetsButton = 64,
    Tip_BuyPetsButton2 = 65,
    Tip_Animal = 73,
    Tip_AnimalAdd = 74,
    Tip_AnimalRemove = 75,
    Tip_Shop = 77,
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

    // Whether the tip may show now: never yet.
    Engine::Bool isPossible() const { return false; }
    Engine::Bool tryShowBlockingTip(Engine::cView* _target, const Engine::Vector2* _pos);
    Engine::Bool tryShowSimpleTip(Engine::cView* _target, const Engine::Vector2* _pos);
    Engine::Bool tryShowFlyingTip(Engine::cView* _target, const Engine::Vector2* _pos);
    Engine::Bool tryShowFishFeedingTip(Engine::cView* _target, const Engine::Vector2* _pos);
    void hideTip(Engine::Bool _force);
    // Records the tip as shown without showing it.
    void complete();

private:
    eTip m_tip = TIP_NONE;
};
