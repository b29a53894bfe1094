#include "Game/Level.h"

#include "Game/GameKinds.h"
#include "Game/Upgrade.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

// The production and super animals whose counts a profile keeps.
const char16_t* const PET_NAMES[] = {u"Boar",    u"BoarUp",    u"Ram",       u"RamUp",   u"Yak",    u"YakUp",
                                     u"Bull",    u"Unicorn",   u"IneyHorse", u"FireHorse", u"Heydrum"};

// A key and its story-game twin.
template <ePropType T>
void setBoth(const WString& _name, const typename sPropValue<T>::type& _value) {
    cProfile::setProperty<T>(_name, _value);
    cProfile::setProperty<T>(u"s_" + _name, _value);
}

}  // namespace

void cLevel::onInitProfile() {
    QV_TRY
        setBoth<PROP_BOOL>(u"EndlessAccesible", false);
        for (const char16_t* name : {u"Money", u"BankMoney", u"MoneyEndless", u"GoldMoney"})
            setBoth<PROP_ULONG>(name, 0);
        setBoth<PROP_BOOL>(u"AskSkipTutorialLevels", true);
        for (char16_t letter = u'a'; letter <= u'm'; ++letter)
            cProfile::setBool(WString(u"EffectBuy0") + letter, false);
        for (Int kind = 0; kind < PRODUCT_COUNT; ++kind) setBoth<PROP_ULONG>(WString(getProductName(kind)), 0);
        for (const char16_t* name : PET_NAMES) setBoth<PROP_ULONG>(name, 0);
        for (const char16_t* name : {u"Cat", u"Dog", u"Enemy"}) setBoth<PROP_ULONG>(name, 0);
        for (const WString& item : cUpgrade::itemNames) setBoth<PROP_UINT>(item, 0);
        for (Int n = 0; n < INIT_LEVEL_COUNT; ++n) setBoth<PROP_INT>(WString(u"Level") + intToWString(n), -1);
    QV_CATCH("cLevel::onInitProfile")
}

cUpgrade::eItems cLevel::criteriaToUpgrade(eCriteria _criteria) {
    return static_cast<cUpgrade::eItems>(static_cast<Int>(_criteria) + 7);
}
