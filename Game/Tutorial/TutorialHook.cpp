/*
 * Ties tip numbers to their profile flags and gives game objects a thin gate to the tutorial
 * manager. A show request goes through tryShow, which asks isPossible first and then hands over to
 * cTutorial::tryShowTip, where it can still be refused. A hook stores nothing but a tip number, so
 * hooks with the same number share one shown state.
 */
#include "Game/Tutorial/TutorialHook.h"

#include "Game/Tutorial/Tutorial.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

// Indexed by the eTip value, so the order must follow the enum: two swapped names would make two
// tips read and write each other's flag. TIP_COUNT fixes the size, so a forgotten name would still
// compile and leave a null pointer at the end.
const char16_t* const TIP_NAMES[TIP_COUNT] = {
    u"Tip_Boar",
    u"Tip_BoarUp",
    u"Tip_Ram",
    u"Tip_RamUp",
    u"Tip_Yak",
    u"Tip_YakUp",
    u"Tip_Bull",
    u"Tip_Unicorn",
    u"Tip_IneyHorse",
    u"Tip_FireHorse",
    u"Tip_Heydrum",
    u"Tip_Dog",
    u"Tip_Cat",
    u"Tip_Bear",
    u"Tip_Product",
    u"Tip_ProductHelmet",
    u"Tip_ProductCvergCloth",
    u"Tip_ProductFirePotion",
    u"Tip_ProductGromPotion",
    u"Tip_ProductIcePotion",
    u"Tip_HousePlace",
    u"Tip_Zaval",
    u"Tip_Melt",
    u"Tip_Smith",
    u"Tip_Weaponry",
    u"Tip_Spinnery",
    u"Tip_Fishery",
    u"Tip_Pickling",
    u"Tip_Skinner",
    u"Tip_Tailor",
    u"Tip_Armory",
    u"Tip_Processing",
    u"Tip_Workshop",
    u"Tip_Helicopter",
    u"Tip_Rocket",
    u"Tip_Honey",
    u"Tip_BoarIncubator",
    u"Tip_RamIncubator",
    u"Tip_YakIncubator",
    u"Tip_SawMill",
    u"Tip_StoneMine",
    u"Tip_WellWaterHouse",
    u"Tip_DepotHouse",
    u"Tip_CarHouse",
    u"Tip_AirplaneHouse",
    u"Tip_WellWaterEmpty",
    u"Tip_WellWaterAuto",
    u"Tip_DepotIsFullness",
    u"Tip_ShopInside",
    u"Tip_DepotInside",
    u"Tip_UpgradeButton",
    u"Tip_CagedEnemy",
    u"Tip_MapLevel",
    u"Tip_LevelGoals",
    u"Tip_DepotSell1Button",
    u"Tip_DepotSellMaxButton",
    u"Tip_PetsHungry",
    u"Tip_CatchEnemy",
    u"Tip_MapLevelIsntAllowed",
    u"Tip_Feeding",
    u"Tip_NotMoney",
    u"Tip_AirplaneInside",
    u"Tip_AirplaneBuyButtons",
    u"Tip_DestroyHouse",
    u"Tip_BuyPetsButton",
    u"Tip_BuyPetsButton2",
    u"Tip_BullHungry",
    u"Tip_UnicornHungry",
    u"Tip_IneyHorseHungry",
    u"Tip_FireHorseHungry",
    u"Tip_HeydrumHungry",
    u"Tip_Unusual_Production",
    u"Tip_Unusual_Production_Cow",
    u"Tip_Animal",
    u"Tip_AnimalAdd",
    u"Tip_AnimalRemove",
    u"Tip_Archive",
    u"Tip_Shop",
    u"Tip_LockedLine",
    u"Tip_ProcedLine",
};

// Stops the build when a tip is inserted or removed without the numbers being reconsidered. It
// pins the enum only; the order of the strings above has to be kept by hand.
static_assert(Tip_HousePlace == 20 && Tip_WellWaterHouse == 41 && Tip_LevelGoals == 53 && Tip_BuyPetsButton2 == 65 &&
              Tip_ProcedLine == 79 && TIP_COUNT == 80);

}  // namespace

const char16_t* getTipName(Int _tip) { return _tip >= 0 && _tip < TIP_COUNT ? TIP_NAMES[_tip] : u""; }

// A number outside the table, TIP_NONE included, is ignored without an error.
void setTipFlag(eTip _tip, Bool _value) {
    if (_tip >= 0 && _tip < TIP_COUNT) cProfile::setBool(TIP_NAMES[_tip], _value);
}

// Writes to the profile only; a manager that is alive at this moment is not told.
void resetTips() {
    for (const char16_t* counter : {u"TipDepotEmptyCount", u"TipWaterWellEmptyCount", u"TipFishWellEmptyCount"})
        cProfile::setUInt(counter, 0);
    for (Int tip = 0; tip < TIP_COUNT; ++tip) setTipFlag(static_cast<eTip>(tip), false);
}

Bool cTutorialHook::isPossible() const {
    // TIP_NONE equals TIP_COUNT (80), so a hook without a tip ends here.
    if (m_tip < 0 || m_tip >= TIP_COUNT) return false;
    const cTutorial* tutorial = cTutorial::getInstance();
    return tutorial && tutorial->isPossible(m_tip);
}

Bool cTutorialHook::tryShow(cView* _target, const Vector2* _pos, UInt _type) {
    if (!isPossible()) return false;
    // The instance needs no null check: isPossible has just returned true, which it does only with
    // a manager present.
    return cTutorial::getInstance()->tryShowTip(m_tip, _target, _pos, static_cast<eTipType>(_type));
}

Bool cTutorialHook::tryShowBlockingTip(cView* _target, const Vector2* _pos) {
    return tryShow(_target, _pos, TIP_BLOCKING);
}

Bool cTutorialHook::tryShowSimpleTip(cView* _target, const Vector2* _pos) { return tryShow(_target, _pos, TIP_SIMPLE); }

Bool cTutorialHook::tryShowFlyingTip(cView* _target, const Vector2* _pos) { return tryShow(_target, _pos, TIP_FLYING); }

Bool cTutorialHook::tryShowFishFeedingTip(cView* _target, const Vector2* _pos) {
    return tryShow(_target, _pos, TIP_FISH_FEEDING);
}

void cTutorialHook::hideTip(Bool _force) {
    if (m_tip < 0 || m_tip >= TIP_COUNT) return;
    if (cTutorial* tutorial = cTutorial::getInstance()) tutorial->hideTip(m_tip, _force);
}

void cTutorialHook::complete() {
    if (m_tip < 0 || m_tip >= TIP_COUNT) return;
    // Without a manager the flag still goes to the profile: the next manager
    // reads it from there.
    if (cTutorial* tutorial = cTutorial::getInstance())
        tutorial->complete(m_tip);
    else
        setTipFlag(m_tip, true);
}
