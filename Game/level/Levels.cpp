/*
 * Loads the level catalogue from XML and tells which levels, places and worlds the player has
 * completed or may play next. loadXML fills the level records, the arcs between them and the prize
 * settings, then prices the prizes from the shop, so it has to run before the queries mean
 * anything. Completion and bought upgrades are not kept here: each query reads them afresh from
 * the profile of the current mode. Progress follows the arcs, a level opening once the level its
 * arc comes from is completed. Worlds and arcs are numbered from one in the file and from zero in
 * memory.
 */
#include "Game/level/Levels.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Common/GameMode.h"
#include "Game/level/Level.h"
#include "Game/buildings/Upgrade.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// An attribute read into a value; a missing one leaves the value alone.
Bool hasAttribute(iXML* _xml, const char16_t* _name) { return !(*_xml)[_name].empty(); }

// Calls _read for each child of the named element, in index order.
template <class F>
void forEachChild(iXML* _xml, const char* _group, F _read) {
    // A missing group counts as an empty one, so optional sections can be left out of the file. An
    // exception from _read ends the walk and leaves the remaining children unread.
    iXML* group = nullptr;
    if (!_xml->get(_group, group) || !group) return;
    const UInt count = group->getNodeCount();
    for (UInt i = 0; i < count; ++i) {
        iXML* item = nullptr;
        if (group->get(i, item) && item) _read(item);
    }
}

// The price of upgrade level _value of a shop item in "Shop/Shop.xml".
Int shopPrice(iXML* _shop, UInt _item, UInt _value) {
    // Upgrade levels count from one while the States children count from zero: level 3 reads child
    // 2. Level 0 has no price and throws, as does any missing element on the way down. A state
    // without a Price attribute costs 0.
    iXML* items = nullptr;
    iXML* item = nullptr;
    iXML* icon = nullptr;
    iXML* states = nullptr;
    iXML* state = nullptr;
    if (_value == 0 || !_shop->get("Items", items) || !items || !items->get(_item, item) || !item ||
        !item->get("Icon", icon) || !icon || !icon->get("States", states) || !states ||
        !states->get(_value - 1, state) || !state)
        throw String(String("No shop price for item ") + intToString(static_cast<Int>(_item)) + " level " +
                     intToString(static_cast<Int>(_value)) + ".");
    Int price = 0;
    readAttribute(state, u"Price", price);
    return price;
}

// A sum scaled by a coefficient, truncated toward zero, with its bonus.
ULong scaledPrize(ULong _sum, Float _coef, Int _bonus) {
    // The clamp keeps the value within what LongLong can hold, since converting a floating value
    // outside that range is undefined. A negative bonus wraps when cast to unsigned, and the
    // unsigned addition then subtracts it: 125 with a bonus of -25 gives 100.
    Double value = std::trunc(static_cast<Double>(_sum) * static_cast<Double>(_coef));
    value = std::clamp(value, -4.0e18, 4.0e18);
    return static_cast<ULong>(static_cast<LongLong>(value)) + static_cast<ULong>(_bonus);
}

// A profile entry of the current mode read without creating it.
template <ePropType T>
Bool findProperty(const WString& _name, typename sPropValue<T>::type& _value) {
    // On false _value is left untouched, so callers preset it to the value that stands for "no
    // entry".
    const auto& map = cProfile::props<T>();
    const auto it = map.find(modeKey(_name));
    if (it == map.end()) return false;
    _value = it->second;
    return true;
}

}  // namespace

// Fills a fresh record: the lists below are appended to and not cleared, so loading twice into the
// same record would double them. A throw midway leaves the fields read so far in place.
void cLevels::sLevel::load(iXML* _xml) {
    QV_TRY
        Name = (*_xml)[u"Name"];
        readAttribute(_xml, u"GoldTime", GoldTime);
        // Set before the attribute is read, so a level without SilverTime gets 60 more than its
        // GoldTime: 90 gives 150.
        SilverTime = GoldTime + 60;
        readAttribute(_xml, u"SilverTime", SilverTime);
        readAttribute(_xml, u"Prize", Prize);
        readAttribute(_xml, u"SilverPrize", SilverPrize);

        if (!hasAttribute(_xml, u"Index")) throw "Invalid Index.";
        readAttribute(_xml, u"Index", Index);
        // Zero is outside the accepted range, so a missing World is rejected like a wrong one.
        // RWorld below works the same way.
        Int world = 0;
        readAttribute(_xml, u"World", world);
        // Seven worlds exist; the map and the level lines index by them.
        if (world < 1 || world > WORLDS) throw "Invalid World.";
        World = world - 1;
        Int rworld = 0;
        readAttribute(_xml, u"RWorld", rworld);
        if (rworld < 1 || rworld > WORLDS) throw "Invalid RWorld.";
        RWorld = rworld - 1;

        readAttribute(_xml, u"GoldPrize", GoldPrize);
        readAttribute(_xml, u"EnemyKillingNum", EnemyKillingNum);
        readAttribute(_xml, u"StartMoney", StartMoney);
        readAttribute(_xml, u"Place", Place);
        // A level shows on one of the map's three lines.
        if (Place < 1 || Place > 3) throw "Invalid Place.";

        forEachChild(_xml, "StartPets", [this](iXML* _item) {
            ULong type = 0, count = 0;
            readAttribute(_item, u"Type", type);
            readAttribute(_item, u"Count", count);
            if (type > static_cast<ULong>(PET_LAST)) throw "Invalid pet in level.";
            // A missing or zero Count still means one pet. Each pet gets its own entry, so Count 3
            // adds the type three times.
            if (count == 0) count = 1;
            for (ULong n = 0; n < count; ++n) StartPets.push_back(static_cast<ePet>(type));
        });

        forEachChild(_xml, "Goals", [this](iXML* _item) {
            UInt type = GOAL_COUNT;
            sGoal goal;
            readAttribute(_item, u"Type", type);
            readAttribute(_item, u"Val", goal.Val);
            readAttribute(_item, u"EndlessStars", goal.EndlessStars);
            if (type > static_cast<UInt>(GOAL_LAST_PET)) throw "Invalid goal Type.";
            if (goal.Val == 0) throw "Invalid goal Val.";
            goal.Type = static_cast<eGoal>(type);
            Goals.push_back(goal);
        });

        forEachChild(_xml, "Houses", [this](iXML* _item) {
            UInt pos = 0, type = 0;
            // A MaxUp of -1 stands for "not given" and becomes the starting upgrade. Upgrade 2
            // without MaxUp gives 2 and 2, while Upgrade 2 with MaxUp 1 is refused.
            Int upgrade = 0, maxUp = -1;
            readAttribute(_item, u"PosIndex", pos);
            readAttribute(_item, u"Type", type);
            readAttribute(_item, u"Upgrade", upgrade);
            readAttribute(_item, u"MaxUp", maxUp);
            if (maxUp == -1) maxUp = upgrade;
            if (pos > 6) throw "Invalid PosIndex.";
            if (upgrade > 5) throw "Invalid Upgrade.";
            if (type >= static_cast<UInt>(PROD_HOUSE_COUNT)) throw "Invalid House Type.";
            if (maxUp < upgrade) throw "Invalid max up.";
            Houses.push_back(sHouse{static_cast<eProdHouse>(type), pos, upgrade, maxUp});
        });

        forEachChild(_xml, "AccessProduct", [this](iXML* _item) {
            Int product = -1;
            readAttribute(_item, u"Product", product);
            // The kind is checked first, so goodHas is asked only about a number that goodKind has
            // accepted.
            if (!goodKind(product) || goodHas(product, GOOD_CAGED)) throw "Invalid product accesibility.";
            AccessProduct.push_back(static_cast<eProduct>(product));
        });

        forEachChild(_xml, "Accessibility", [this](iXML* _item) {
            UInt value = 0, crit = 0;
            readAttribute(_item, u"Value", value);
            readAttribute(_item, u"CritID", crit);
            // Value is a one-based upgrade level that computePrizes later passes to shopPrice,
            // which throws on 0.
            if (value == 0 || crit > static_cast<UInt>(CRITERIA_LAST)) throw "Invalid criteria.";
            Accessibility.push_back(sAccessibility{static_cast<eCriteria>(crit), value});
        });

        forEachChild(_xml, "TechAward", [this](iXML* _item) {
            if (!hasAttribute(_item, u"Type")) throw "Invalid TechAward.";
            sTechAward award;
            readAttribute(_item, u"Type", award.Type);
            readAttribute(_item, u"Upgrade", award.Upgrade);
            TechAward.push_back(award);
        });

        forEachChild(_xml, "EnemyTimes", [this](iXML* _item) {
            Float time = 0;
            UInt task = 0;
            readAttribute(_item, u"Time", time);
            readAttribute(_item, u"Task", task);
            if (task > static_cast<UInt>(ENEMY_TASK_LAST)) throw "Invalid enemy task.";
            // Keyed by time: a second entry with the same Time replaces the first.
            EnemyTimes[time] = static_cast<eEnemy>(task);
        });
    QV_CATCH("cLevels::sLevel::load")
}

Bool cLevels::sLevel::isFromMarketProductAccesible(eProduct _product) const {
    return std::find(AccessProduct.begin(), AccessProduct.end(), _product) != AccessProduct.end();
}

cLevels::cLevels() {}

cLevels::~cLevels() {}

// The order matters: everything is cleared so that a reload starts afresh, records come before the
// arcs that are checked against their count, and prizes come last because they need the records,
// arcs and prize settings.
void cLevels::loadXML() {
    QV_TRY
        records.clear();
        arcs.clear();
        prizeConfigs.clear();
        EducationalLevelsNum = 0;
        firstMarketLevel = 0;
        comicsIndex = 0;
        currentLevel = 0;

        cResourceManager* resources = cResourceManager::getInstance();
        const cResourceRef<iXML> doc(resources->getXML(isStoryMode ? "LevelsStory.xml" : "Levels.xml"));
        forEachChild(doc.get(), "PrizeConfig", [this](iXML* _item) {
            sPrizeConfig config;
            readAttribute(_item, u"WoodCoef", config.WoodCoef);
            readAttribute(_item, u"SilverCoef", config.SilverCoef);
            readAttribute(_item, u"GoldCoef", config.GoldCoef);
            readAttribute(_item, u"WoodBonus", config.WoodBonus);
            readAttribute(_item, u"SilverBonus", config.SilverBonus);
            readAttribute(_item, u"GoldBonus", config.GoldBonus);
            prizeConfigs.push_back(config);
        });

        iXML* levels = nullptr;
        if (doc->get("Levels", levels) && levels) {
            readAttribute(levels, u"EducationalLevelsNum", EducationalLevelsNum);
            records.resize(levels->getNodeCount());
            for (UInt i = 0; i < records.size(); ++i) {
                iXML* item = nullptr;
                // An unreadable child leaves a default record in its slot, so later levels keep
                // the index that arcs and profile entries refer to.
                if (!levels->get(i, item) || !item) continue;
                records[i].load(item);
                records[i].catalogueIndex = static_cast<Int>(i);
                // The level's panels have four goal lines.
                if (records[i].Goals.size() > MAX_GOALS)
                    throw String("Level ") + std::to_string(i) + " (" + records[i].Name.narrow() +
                        ") has more than " + std::to_string(MAX_GOALS) + " goals.";
            }
        }

        forEachChild(doc.get(), "Arcs", [this](iXML* _item) {
            sArc arc;
            readAttribute(_item, u"From", arc.From);
            readAttribute(_item, u"To", arc.To);
            const Int count = static_cast<Int>(records.size());
            if (arc.From < 1 || arc.From > count || arc.To < 1 || arc.To > count) throw "Invalid Arc.";
            // From 3 to 4 in the file is stored as 2 to 3, ready to index records.
            arcs.push_back(sArc{arc.From - 1, arc.To - 1});
        });

        const cResourceRef<iXML> shop(resources->getXML("Shop/Shop.xml"));
        computePrizes(shop.get());

        // A one-based number: if the record at index 11 is the first with products, this becomes
        // 12. With no such level it stays at the number of the last level, or 0 for an empty
        // catalogue.
        firstMarketLevel = static_cast<UInt>(records.size());
        for (UInt i = 0; i < records.size(); ++i)
            if (!records[i].AccessProduct.empty()) {
                firstMarketLevel = i + 1;
                break;
            }
    QV_CATCH("cLevels::loadXML")
}

// Gives prizes to the levels whose Prize is zero, based on what the upgrades required by the next
// levels cost. A nonzero Prize keeps all three prizes from the file; a zero one discards any
// SilverPrize and GoldPrize given there.
void cLevels::computePrizes(iXML* _shop) {
    for (UInt i = 0; i < records.size(); ++i) {
        sLevel& level = records[i];
        if (level.Prize != 0) continue;
        const sPrizeConfig& config = getPrizeConfig(i);
        level.Prize = level.SilverPrize = level.GoldPrize = 0;
        // A zero WoodCoef marks a group of levels with fixed prizes: the bonuses are the whole
        // prize, even if the other coefficients are set.
        if (config.WoodCoef == 0) {
            level.Prize = static_cast<ULong>(config.WoodBonus);
            level.SilverPrize = static_cast<ULong>(config.SilverBonus);
            level.GoldPrize = static_cast<ULong>(config.GoldBonus);
            continue;
        }
        // Two arcs leading to levels whose requirements cost 100 and 150 give a sum of 250; with a
        // WoodCoef of 0.5 and a WoodBonus of 10 the prize is 135.
        ULong sum = 0;
        for (const sArc& arc : arcs) {
            if (arc.From != static_cast<Int>(i)) continue;
            const UInt target = static_cast<UInt>(arc.To);
            // Targets in a fixed-prize group add nothing to the sum.
            if (getPrizeConfig(target).WoodCoef == 0) continue;
            // Adds the price of the required upgrade level alone, without the levels below it. An
            // upgrade required by two targets is counted twice.
            for (const sAccessibility& need : records[target].Accessibility)
                sum += static_cast<ULong>(
                    shopPrice(_shop, static_cast<UInt>(cLevel::criteriaToUpgrade(need.CritID)), need.Value));
        }
        level.Prize = scaledPrize(sum, config.WoodCoef, config.WoodBonus);
        level.SilverPrize = scaledPrize(sum, config.SilverCoef, config.SilverBonus);
        level.GoldPrize = scaledPrize(sum, config.GoldCoef, config.GoldBonus);
    }
}

// One setting serves ten levels by zero-based index: 0 to 9 use the first, and level 23 uses index
// 2. The reference is valid until prizeConfigs changes, as it does on a reload.
const cLevels::sPrizeConfig& cLevels::getPrizeConfig(UInt _level) const {
    const UInt index = _level / 10;
    if (index >= prizeConfigs.size())
        throw String(String("No prize configuration for level ") + std::to_string(_level) + ".");
    return prizeConfigs[index];
}

// If several arcs lead to the level, the first in file order decides. Level 0 may have none, which
// gives -1; any other level without one throws.
Int cLevels::getArcFrom(UInt _level) const {
    for (const sArc& arc : arcs)
        if (arc.To == static_cast<Int>(_level)) return arc.From;
    if (_level == 0) return -1;
    throw String(String("No Arc to level ") + std::to_string(_level));
}

const cLevels::sLevel& cLevels::getCurrentLevel() const {
    if (currentLevel >= records.size()) throw String("Invalid level index.");
    return records[currentLevel];
}

Int cLevels::getCurrentWorld() {
    QV_TRY
        return getCurrentLevel().World;
    QV_CATCH("cLevels::getCurrentWorld")
}

Bool cLevels::hasLevelOnPlace(UInt _place, Int _rworld) const {
    return std::any_of(records.begin(), records.end(),
                       [&](const sLevel& _l) { return _l.RWorld == _rworld && _l.Place == _place; });
}

// Compares each requirement with the upgrade level bought in the current mode. An upgrade with no
// profile entry counts as 0 and so locks the level; a requirement of 2 is met from 2 upwards.
// isLevelOpen does not consult this, so an open level can still be locked.
Bool cLevels::isLocked(UInt _level) const {
    if (_level >= records.size()) return false;
    for (const sAccessibility& need : records[_level].Accessibility) {
        UInt bought = 0;
        findProperty<PROP_UINT>(cUpgrade::itemNames[cLevel::criteriaToUpgrade(need.CritID)], bought);
        if (need.Value > bought) return true;
    }
    return false;
}

// The key uses the zero-based index, such as "Level4" for records[4]. A missing entry leaves -1,
// meaning not completed, while a stored 0 already counts as completed.
Bool cLevels::isLevelCompleted(UInt _level) {
    Int result = -1;
    findProperty<PROP_INT>(WString(u"Level") + WString(std::to_string(_level).c_str()), result);
    return result >= 0;
}

// Open means playable next and not yet completed, so a completed level gives false here. An
// _rworld of -1 accepts any world.
Bool cLevels::isLevelOpen(UInt _level, Int _rworld) {
    cLevels* self = getInstance();
    if (!self || _level >= self->records.size()) return false;
    if (isLevelCompleted(_level)) return false;
    if (_rworld != -1 && self->records[_level].RWorld != _rworld) return false;
    // Looked up last because getArcFrom throws for a level without an arc; completed levels and
    // those of other worlds have already returned.
    const Int from = self->getArcFrom(_level);
    return from == -1 || isLevelCompleted(static_cast<UInt>(from));
}

Bool cLevels::isLevelAvailable(UInt _level, Int _rworld) {
    QV_TRY
        if (_level == 0) return true;
        // The world is not checked for level 0 or a completed level; _rworld narrows only the open
        // test below.
        if (isLevelCompleted(_level)) return true;
        return isLevelOpen(_level, _rworld);
    QV_CATCH("cLevels::isLevelAvailable")
}

// A world counts as open once it holds a level that is open or completed, so it stays open after
// its last level is done.
Bool cLevels::isWorldOpen(Int _rworld) {
    cLevels* self = getInstance();
    if (!self) return false;
    for (UInt i = 0; i < self->records.size(); ++i) {
        if (isLevelOpen(i, _rworld)) return true;
        if (self->records[i].RWorld == _rworld && isLevelCompleted(i)) return true;
    }
    return false;
}

// Appends in ascending index order without clearing _out, so the caller passes an empty vector
// unless it wants to collect several worlds.
void cLevels::getOpenLevels(std::vector<UInt>& _out, Int _rworld) const {
    for (UInt i = 0; i < records.size(); ++i)
        if (isLevelOpen(i, _rworld)) _out.push_back(i);
}

// One completed level on the place is enough, so a place with several levels can be both completed
// here and uncompleted below.
Bool cLevels::isPlaceCompleted(UInt _place, Int _rworld) const {
    for (UInt i = 0; i < records.size(); ++i)
        if (records[i].RWorld == _rworld && records[i].Place == _place && isLevelCompleted(i)) return true;
    return false;
}

// Looks across all worlds, unlike isPlaceCompleted.
Bool cLevels::isPlaceUncompleted(UInt _place) const {
    for (UInt i = 0; i < records.size(); ++i)
        if (records[i].Place == _place && !isLevelCompleted(i)) return true;
    return false;
}

// Replaces %1 and %2 with the names of the levels at two zero-based indices; an index out of range
// inserts nothing. Inserted names are not scanned again, so a %2 inside a name stays as it is.
WString cLevels::withLevelNames(const WString& _text, Int _first, Int _second) {
    const cLevels* self = getInstance();
    auto name = [self](Int _index) {
        if (!self || _index < 0 || static_cast<size_t>(_index) >= self->records.size()) return WString();
        return self->records[static_cast<size_t>(_index)].Name;
    };
    WString out;
    out.reserve(_text.size());
    for (size_t i = 0; i < _text.size(); ++i) {
        // Any other percent sign, including one at the very end, is copied as it is. Just one
        // digit is read, so "%10" becomes the first name followed by 0.
        if (_text[i] == u'%' && i + 1 < _text.size() && (_text[i + 1] == u'1' || _text[i + 1] == u'2')) {
            out += name(_text[i + 1] == u'1' ? _first : _second);
            ++i;
        } else {
            out += _text[i];
        }
    }
    return out;
}
