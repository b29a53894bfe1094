// What each level of the demo data trades and tells, in both modes. Its
// airplane sells only goods that something in the level takes: a house of
// the level, the appetite of one of its animals, a goal, or the price of an
// upgrade of one of its buildings. Every tip the level can show (the
// tutorial's tips of its houses, animals and goods and the general ones,
// the hover tips of its buildings and of their upgrade buttons) names only
// goods the level can give and houses that stand in it, and a good's tip
// speaks of goals only where that good counts for one.
//
// What a level gives: the goods of the animals it starts with, what its
// airplane sells, what its world's intruder leaves when caught, and what its
// houses make of all that. A good from an animal the player would first
// have to buy is not given; an animal a house takes in (the saw mill's ram)
// or one that eats what the airplane sells (Harbour's bull) may be bought.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Game/animals/Enemy.h"
#include "Game/buildings/Upgrade.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/GameKinds.h"
#include "Game/level/Levels.h"
#include "support/BuiltData.h"
#include "support/Thrown.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The words by which a text names a good or a house. A longer phrase is
// read before the shorter ones inside it ("fish casks" before "fish"); a
// phrase of neither names something else ("fire horse") and is only taken
// out of the text.
struct sWord {
    const char* phrase;
    eProduct good;
    eProdHouse house;
};

constexpr eProdHouse NO_HOUSE = PROD_HOUSE_COUNT;

const std::vector<sWord>& vocabulary() {
    static const std::vector<sWord> words = [] {
        std::vector<sWord> w = {
            {"ore", PRODUCT_ORE, NO_HOUSE},
            {"wool", PRODUCT_WOOL, NO_HOUSE},
            {"hide", PRODUCT_SKIN, NO_HOUSE},
            {"hides", PRODUCT_SKIN, NO_HOUSE},
            {"steel", PRODUCT_STEEL, NO_HOUSE},
            {"sword", PRODUCT_SWORD, NO_HOUSE},
            {"swords", PRODUCT_SWORD, NO_HOUSE},
            {"halberd", PRODUCT_HALBERD, NO_HOUSE},
            {"halberds", PRODUCT_HALBERD, NO_HOUSE},
            {"net", PRODUCT_NET, NO_HOUSE},
            {"nets", PRODUCT_NET, NO_HOUSE},
            {"fish", PRODUCT_FISH, NO_HOUSE},
            {"fish cask", PRODUCT_FISH_BUTT, NO_HOUSE},
            {"fish casks", PRODUCT_FISH_BUTT, NO_HOUSE},
            {"leather", PRODUCT_PROC_SKIN, NO_HOUSE},
            {"armor", PRODUCT_ARMOR, NO_HOUSE},
            {"heavy armor", PRODUCT_TORVEK_ARMOR, NO_HOUSE},
            {"wood", PRODUCT_WOOD, NO_HOUSE},
            {"stone", PRODUCT_STONE, NO_HOUSE},
            {"salt", PRODUCT_SALT, NO_HOUSE},
            {"cork", PRODUCT_PROBKA, NO_HOUSE},
            {"rope", PRODUCT_ROPE, NO_HOUSE},
            {"tar", PRODUCT_SMOLA, NO_HOUSE},
            {"helmet", PRODUCT_YOTUN_HELMET, NO_HOUSE},
            {"giant helmet", PRODUCT_YOTUN_HELMET, NO_HOUSE},
            {"cloth", PRODUCT_CVERG_CLOTH, NO_HOUSE},
            {"fine cloth", PRODUCT_CVERG_CLOTH, NO_HOUSE},
            {"dwarf cloth", PRODUCT_CVERG_CLOTH, NO_HOUSE},
            {"fire potion", PRODUCT_FIRE_POTION, NO_HOUSE},
            {"thunder potion", PRODUCT_GROM_POTION, NO_HOUSE},
            {"ice potion", PRODUCT_ICE_POTION, NO_HOUSE},
            {"horn", PRODUCT_HORN, NO_HOUSE},
            {"fire stone", PRODUCT_FIRE_STONE, NO_HOUSE},
            {"horseshoe", PRODUCT_HORSE_SHOE, NO_HOUSE},
            {"horseshoes", PRODUCT_HORSE_SHOE, NO_HOUSE},
            {"fire", PRODUCT_FIRE, NO_HOUSE},
            {"honey", PRODUCT_HONEY, NO_HOUSE},
            {"horn cup", PRODUCT_PROC_HORN, NO_HOUSE},
            {"horn cups", PRODUCT_PROC_HORN, NO_HOUSE},
            {"basket", PRODUCT_BASKET, NO_HOUSE},
            {"baskets", PRODUCT_BASKET, NO_HOUSE},
            {"rotor part", PRODUCT_HELYPART, NO_HOUSE},
            {"rotor parts", PRODUCT_HELYPART, NO_HOUSE},
            {"fuel", PRODUCT_FUEL, NO_HOUSE},
            {"mead", PRODUCT_HONEY_BUT, NO_HOUSE},
            {"wheat", PRODUCT_WHEAT, NO_HOUSE},
            {"clover", PRODUCT_CLEVER, NO_HOUSE},
            {"ice", PRODUCT_ICE, NO_HOUSE},
            {"chestnut", PRODUCT_KASHTAN, NO_HOUSE},
            {"chestnuts", PRODUCT_KASHTAN, NO_HOUSE},
            {"linden", PRODUCT_LIPA, NO_HOUSE},
            {"fire horse", PRODUCT_NONE, NO_HOUSE},
            {"frost horse", PRODUCT_NONE, NO_HOUSE},
            {"fire giant", PRODUCT_NONE, NO_HOUSE},
            {"smelter", PRODUCT_NONE, HOUSE_MELT},
            {"smithy", PRODUCT_NONE, HOUSE_SMITH},
            {"weaponry", PRODUCT_NONE, HOUSE_WEAPONRY},
            {"spinnery", PRODUCT_NONE, HOUSE_SPINNERY},
            {"fishery", PRODUCT_NONE, HOUSE_FISHERY},
            {"pickler", PRODUCT_NONE, HOUSE_PICKLING},
            {"skinnery", PRODUCT_NONE, HOUSE_SKIN},
            {"tailor", PRODUCT_NONE, HOUSE_TAILOR},
            {"armory", PRODUCT_NONE, HOUSE_ARMORY},
            {"refinery", PRODUCT_NONE, HOUSE_PROCESSING},
            {"workshop", PRODUCT_NONE, HOUSE_WORKSHOP},
            {"hangar", PRODUCT_NONE, HOUSE_HELYCOPTER},
            {"rocketry", PRODUCT_NONE, HOUSE_ROCKET},
            {"apiary", PRODUCT_NONE, HOUSE_HONEY},
            {"boar pen", PRODUCT_NONE, HOUSE_INCUBATOR_BOAR},
            {"ram pen", PRODUCT_NONE, HOUSE_INCUBATOR_RAM},
            {"yak pen", PRODUCT_NONE, HOUSE_INCUBATOR_YAK},
            {"saw mill", PRODUCT_NONE, HOUSE_SAW_MILL},
            {"quarry", PRODUCT_NONE, HOUSE_STONE_MINE},
        };
        std::stable_sort(w.begin(), w.end(), [](const sWord& _a, const sWord& _b) {
            return std::string(_a.phrase).size() > std::string(_b.phrase).size();
        });
        return w;
    }();
    return words;
}

// The text in lower case, each run of other characters one space, with a
// space at either end.
std::string wordsOf(const std::string& _text) {
    std::string out = " ";
    for (const char c : _text) {
        if (std::isalpha(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (out.back() != ' ')
            out += ' ';
    }
    if (out.back() != ' ') out += ' ';
    return out;
}

// The goods and houses a text names.
std::vector<sWord> named(const std::string& _text) {
    std::string text = wordsOf(_text);
    std::vector<sWord> found;
    for (const sWord& word : vocabulary()) {
        const std::string needle = " " + std::string(word.phrase) + " ";
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle)) {
            found.push_back(word);
            // Taken out, so that no shorter phrase reads it again.
            text.replace(at + 1, needle.size() - 2, std::string(needle.size() - 2, '_'));
        }
    }
    return found;
}

TEST(LevelStockWords, ATextNamesItsGoodsAndHousesOnceEach) {
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"Click the pickler to salt fish into fish casks.", {"fish casks", "pickler", "fish", "salt"}},
        {"A fire horse! It eats only chestnuts lying on the field.", {"fire horse", "chestnuts"}},
        {"Later levels take stone and wood too", {"stone", "wood"}},
        {"Make baskets from fire stone, wood and rope.", {"fire stone", "baskets", "wood", "rope"}},
        {"It gives more, stored in the depot.", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const sWord& word : named(c.text)) got.emplace_back(word.phrase);
        EXPECT_EQ(got, c.names) << c.text;
    }
}

// One level as the checks see it.
struct sStock {
    std::set<Int> gives;   // goods
    std::set<Int> houses;  // house kinds standing or on a plot
    std::set<Int> takes;   // goods something in the level takes
    std::set<Int> goals;   // goods a goal counts
    std::set<Int> animals; // the animals it starts with
};

// The good the world's intruder leaves when caught; PRODUCT_NONE for none.
Int intruderDrop(cResourceManager& _resources, Int _world) {
    if (_world < 0 || _world >= ENEMY_KIND_COUNT) return PRODUCT_NONE;
    const std::string path =
        "Game/Characters/w" + std::to_string(_world) + "/" + std::string(ENEMY_NAMES[_world]) + ".xml";
    const cResourceRef<iXML> doc(_resources.getXML(String(path)));
    if (!doc.get()) return PRODUCT_NONE;
    Int drop = cEnemy::NO_DROP;
    readAttribute(doc.get(), u"Drop", drop);
    return drop >= 0 && drop < PRODUCT_COUNT ? drop : PRODUCT_NONE;
}

// Whether an upgrade of a building the level has asks for stone or wood in
// the world's cost table of the mode.
void addUpgradeGoods(cResourceManager& _resources, Int _world, bool _story, const std::set<Int>& _items,
                     std::set<Int>& _takes) {
    const cResourceRef<iXML> doc(_resources.getXML(String("Game.xml")));
    iXML* world = nullptr;
    iXML* mode = nullptr;
    iXML* costs = nullptr;
    if (!doc.get() || !doc->get("w" + std::to_string(_world), world) || !world ||
        !world->get(_story ? "StorylineGame" : "StandartGame", mode) || !mode || !mode->get("UpgradeCosts", costs) ||
        !costs)
        return;
    for (UInt i = 0; i < costs->getNodeCount(); ++i) {
        iXML* item = nullptr;
        if (!costs->get(i, item) || !item) continue;
        const std::string name = (*item)[u"Name"].narrow();
        const auto known = std::find(std::begin(cUpgrade::itemNames), std::end(cUpgrade::itemNames), (*item)[u"Name"]);
        if (known == std::end(cUpgrade::itemNames) ||
            !_items.count(static_cast<Int>(known - std::begin(cUpgrade::itemNames))))
            continue;
        for (UInt r = 0; r < item->getNodeCount(); ++r) {
            iXML* row = nullptr;
            if (!item->get(r, row) || !row) continue;
            std::istringstream in(row->asWString().narrow());
            UInt money = 0, stone = 0, wood = 0;
            in >> money >> stone >> wood;
            if (stone) _takes.insert(PRODUCT_STONE);
            if (wood) _takes.insert(PRODUCT_WOOD);
        }
    }
}

sStock stockOf(cResourceManager& _resources, const cLevels::sLevel& _level, bool _story) {
    sStock s;
    for (ePet pet : _level.StartPets) s.animals.insert(pet);
    for (const cLevels::sHouse& house : _level.Houses) s.houses.insert(house.Type);
    for (const cLevels::sGoal& goal : _level.Goals)
        if (goal.Type >= GOAL_FIRST_PRODUCT && goal.Type <= GOAL_LAST_PRODUCT)
            s.goals.insert(goal.Type - GOAL_FIRST_PRODUCT);
    // The animals a house may take in: those on the field and those sold.
    std::set<Int> reachable = s.animals;
    for (Int b = 0; b < cStatusPanel::BUY_BUTTONS; ++b)
        if (const ePet offered = cStatusPanel::getOfferedKind(_level, b); offered != PET_NONE) reachable.insert(offered);

    for (Int pet : s.animals)
        if (const sAnimalKind* row = animalKind(pet); row && row->product != PRODUCT_NONE) s.gives.insert(row->product);
    for (eProduct good : _level.AccessProduct) s.gives.insert(good);
    if (!_level.EnemyTimes.empty())
        if (const Int drop = intruderDrop(_resources, _level.World); drop != PRODUCT_NONE) s.gives.insert(drop);
    // What the houses make of what is given, until nothing new comes.
    for (bool more = true; more;) {
        more = false;
        for (Int house : s.houses) {
            const sHouseKind& row = HOUSE_TABLE[house];
            bool runs = true;
            for (const sHouseStuff& input : row.inputs) {
                if (input.empty()) continue;
                if (input.isAnimal() ? !reachable.count(input.animal) : !s.gives.count(input.good)) runs = false;
            }
            if (!runs) continue;
            if (row.output.isAnimal()) {
                if (reachable.insert(row.output.animal).second) more = true;
            } else if (s.gives.insert(row.output.good).second) {
                more = true;
            }
        }
    }

    // What takes goods: the houses, the appetites, the goals, the upgrades.
    std::set<Int> items = {cUpgrade::UpWell, cUpgrade::UpDepot, cUpgrade::UpCar, cUpgrade::UpAirplane};
    for (Int house : s.houses) {
        const sHouseKind& row = HOUSE_TABLE[house];
        items.insert(row.item);
        for (const sHouseStuff& input : row.inputs)
            if (!input.empty() && !input.isAnimal()) s.takes.insert(input.good);
    }
    // A super animal eats its food, whether it starts on the field or the
    // animal bar sells it there.
    for (Int pet : reachable)
        if (const sAnimalKind* row = animalKind(pet); row && row->food != PRODUCT_NONE) s.takes.insert(row->food);
    s.takes.insert(s.goals.begin(), s.goals.end());
    addUpgradeGoods(_resources, _level.World, _story, items, s.takes);
    return s;
}

const char* modeName(bool _story) { return _story ? "story" : "normal"; }

std::string goodName(Int _good) {
    const sGoodKind* row = goodKind(_good);
    return row ? row->name : "good " + std::to_string(_good);
}

// The levels of the mode's catalogue, loaded from the built data.
std::vector<cLevels::sLevel> catalogue(bool _story, std::string& _fault) {
    isStoryMode = _story;
    cLevels levels;
    const std::string thrown = qvtest::thrownText([&] { levels.loadXML(); });
    isStoryMode = false;
    if (thrown != "(nothing thrown)") _fault = thrown;
    return levels.records;
}

// Each String under a "Tip" element of the document (the hover tip of a
// building and the tip of its upgrade button).
void collectTipTexts(iXML* _node, bool _inTip, std::vector<std::string>& _out) {
    if (!_node) return;
    if (_inTip) {
        const std::string text = (*_node)[u"String"].narrow();
        if (!text.empty()) _out.push_back(text);
    }
    for (UInt i = 0; i < _node->getNodeCount(); ++i) {
        iXML* child = nullptr;
        String name;
        if (!_node->get(i, child, &name) || !child) continue;
        collectTipTexts(child, _inTip || name == "Tip", _out);
    }
}

struct sShownText {
    std::string where;
    std::string text;
    Int good = PRODUCT_NONE;  // the good whose tip it is
};

// The tutorial's texts by tip.
std::vector<std::string> tutorialTexts(cResourceManager& _resources) {
    std::vector<std::string> texts(TIP_COUNT);
    const cResourceRef<iXML> doc(_resources.getXML(String("Tutorial/Tutorial.xml")));
    iXML* tips = nullptr;
    if (!doc.get() || !doc->get(String("Tips"), tips) || !tips) return texts;
    for (Int t = 0; t < TIP_COUNT; ++t) {
        iXML* node = nullptr;
        if (tips->get(WString(getTipName(t)).narrow(), node) && node) texts[t] = (*node)[u"String"].narrow();
    }
    return texts;
}

// Every text the level can show that may name goods or houses.
std::vector<sShownText> shownTexts(cResourceManager& _resources, const std::vector<std::string>& _tips,
                                   const cLevels::sLevel& _level, const sStock& _stock) {
    std::vector<sShownText> shown;
    // The tutorial's tips: a kind's tip where the kind is, the others
    // anywhere.
    std::vector<int> whose(TIP_COUNT, 0);  // 0 general, 1 kind present, -1 kind absent
    auto mark = [&](eTip _tip, bool _present) {
        if (_tip >= 0 && _tip < TIP_COUNT && whose[_tip] != 1) whose[_tip] = _present ? 1 : -1;
    };
    for (const sHouseKind& row : HOUSE_TABLE) mark(row.tip, _stock.houses.count(row.kind) != 0);
    for (const sAnimalKind& row : ANIMAL_TABLE) {
        const bool here = _stock.animals.count(row.kind) != 0;
        mark(row.tip, here);
        mark(row.hungryTip == Tip_PetsHungry ? TIP_NONE : row.hungryTip, here);
    }
    std::vector<Int> goodOfTip(TIP_COUNT, PRODUCT_NONE);
    for (const sGoodKind& row : GOOD_TABLE) {
        if (row.tip == Tip_Product || row.tip == TIP_NONE) continue;
        mark(row.tip, _stock.gives.count(row.kind) != 0);
        goodOfTip[row.tip] = row.kind;
    }
    for (Int t = 0; t < TIP_COUNT; ++t)
        if (whose[t] >= 0 && !_tips[t].empty())
            shown.push_back({WString(getTipName(t)).narrow(), _tips[t], goodOfTip[t]});
    // The buildings' hover tips and their upgrade buttons' tips.
    std::vector<std::string> files;
    for (Int house : _stock.houses)
        files.push_back("Game/Houses/w" + std::to_string(_level.World) + "/" + HOUSE_TABLE[house].name + "House.xml");
    for (const char* service : {"Well", "Depot", "Car", "Airplane"})
        files.push_back("Game/Service/w" + std::to_string(_level.World) + "/" + service + ".xml");
    for (const std::string& file : files) {
        const cResourceRef<iXML> doc(_resources.getXML(String(file)));
        std::vector<std::string> texts;
        collectTipTexts(doc.get(), false, texts);
        for (const std::string& text : texts) shown.push_back({file, text, PRODUCT_NONE});
    }
    return shown;
}

class LevelStock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_data.mount()) << "QV_DATA_DIR names the built data folder"; }
    void TearDown() override {
        isStoryMode = false;
        m_data.unmount();
    }

    // Each level of each mode with its stock.
    void forEachLevel(const std::function<void(bool, const cLevels::sLevel&, const sStock&)>& _check) {
        for (const bool story : {false, true}) {
            std::string fault;
            const std::vector<cLevels::sLevel> levels = catalogue(story, fault);
            ASSERT_EQ(fault, "") << modeName(story);
            ASSERT_FALSE(levels.empty()) << modeName(story);
            for (const cLevels::sLevel& level : levels) _check(story, level, stockOf(m_data.resources(), level, story));
        }
    }

    qvtest::BuiltData m_data;
};

// Bought goods that nothing takes lie on the field until they spoil: money
// for nothing.
TEST_F(LevelStock, TheAirplaneSellsOnlyWhatSomethingInTheLevelTakes) {
    std::vector<std::string> faults;
    forEachLevel([&](bool _story, const cLevels::sLevel& _level, const sStock& _stock) {
        for (eProduct good : _level.AccessProduct)
            if (!_stock.takes.count(good))
                faults.push_back(std::string(modeName(_story)) + " " + _level.Name.narrow() + ": the airplane sells " +
                                 goodName(good) + ", which nothing there takes");
    });
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

TEST_F(LevelStock, EveryTipNamesOnlyGoodsAndHousesTheLevelGives) {
    const std::vector<std::string> tips = tutorialTexts(m_data.resources());
    ASSERT_FALSE(tips[Tip_Melt].empty()) << "the tutorial's texts";
    std::vector<std::string> faults;
    forEachLevel([&](bool _story, const cLevels::sLevel& _level, const sStock& _stock) {
        const std::string level = std::string(modeName(_story)) + " " + _level.Name.narrow() + ": ";
        for (const sShownText& shown : shownTexts(m_data.resources(), tips, _level, _stock)) {
            const std::string said = shown.where + " \"" + shown.text + "\" ";
            for (const sWord& word : named(shown.text)) {
                if (word.good != PRODUCT_NONE && !_stock.gives.count(word.good))
                    faults.push_back(level + said + "names " + word.phrase + ", which the level never gives");
                if (word.house != NO_HOUSE && !_stock.houses.count(word.house))
                    faults.push_back(level + said + "names the " + word.phrase + ", which the level has not");
            }
            if (shown.good != PRODUCT_NONE && wordsOf(shown.text).find(" goal") != std::string::npos &&
                !_stock.goals.count(shown.good))
                faults.push_back(level + said + "speaks of goals, which " + goodName(shown.good) + " is none of");
        }
    });
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

// The story game's level end shows each house upgrade the level grants as
// "New upgrade": a house that no level of the story game has is news of
// nothing the player will ever meet.
TEST_F(LevelStock, TheStoryGamesUpgradeAwardsRaiseOnlyHousesItsLevelsHave) {
    std::string fault;
    const std::vector<cLevels::sLevel> levels = catalogue(true, fault);
    ASSERT_EQ(fault, "");
    std::set<Int> houses;
    Int awards = 0;
    for (const cLevels::sLevel& level : levels) {
        const sStock stock = stockOf(m_data.resources(), level, true);
        houses.insert(stock.houses.begin(), stock.houses.end());
        awards += static_cast<Int>(level.TechAward.size());
    }
    EXPECT_GT(awards, 0) << "no level of the story game grants an upgrade";
    for (const cLevels::sLevel& level : levels)
        for (const cLevels::sTechAward& award : level.TechAward) {
            const sHouseKind* house = houseKind(award.Type);
            EXPECT_TRUE(house && houses.count(award.Type))
                << level.Name.narrow() << " grants the "
                << (house ? std::string(house->name) : "kind " + std::to_string(award.Type)) << " level "
                << award.Upgrade << ", a house no level of the story game has";
        }
}

}  // namespace
