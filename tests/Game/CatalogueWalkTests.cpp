// The shipped catalogues walked as a player walks them, one per mode: every
// level in catalogue order, won with silver and never replayed. Before each
// level the player buys in the mode's shop what the level needs (the map
// opens the shop at a level whose needs are not bought), with the gold the
// levels before it paid, after one other upgrade bought as soon as the gold
// pays it (the cat, which the shop offers from the start). In the normal game a plot builds
// only the house the shop sold, and the shop sells a house only to a level
// that needs it; in the story game a level's upgrade awards are granted when
// it is won. A level the player cannot enter, a plot nobody can build or a
// house the level needs that nothing the level brings can run fails the
// walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Common/GameMode.h"
#include "Game/buildings/Upgrade.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/GameKinds.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/Tutorial/TutorialHook.h"
#include "shell/ShellSupport.h"
#include "support/GameDriver.h"
#include "support/Thrown.h"
#include "support/Unavailable.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

namespace {

std::string readBuilt(const char* _relative) {
    std::ifstream in(qvtest::GameDriver::builtData() / _relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Per shop item, the price of each level in the order of its icon states.
std::vector<std::vector<ULong>> shopPrices(const char* _layout) {
    std::vector<std::vector<ULong>> prices(cUpgrade::ITEMS_COUNT);
    const cResourceRef<iXML> doc(cResourceManager::getInstance()->getXML(_layout));
    iXML* items = nullptr;
    if (!doc->get("Items", items) || !items) return prices;
    for (UInt i = 0; i < cUpgrade::ITEMS_COUNT; ++i) {
        iXML* item = nullptr;
        iXML* icon = nullptr;
        iXML* states = nullptr;
        if (!items->get(i, item) || !item || !item->get("Icon", icon) || !icon || !icon->get("States", states) ||
            !states)
            continue;
        for (UInt s = 0; s < states->getNodeCount(); ++s) {
            iXML* state = nullptr;
            ULong price = 0;
            if (states->get(s, state) && state) readAttribute(state, u"Price", price);
            prices[i].push_back(price);
        }
    }
    return prices;
}

// Whether the level itself brings the stuff, without an animal bought on the
// field: an animal it starts with (an animal input takes the plain kind or
// its upgrade), a good such an animal drops or the airplane sells, or what a
// house of the level (standing, or on one of its plots) makes of stuff the
// level brings.
bool brought(const cLevels::sLevel& _level, const sHouseStuff& _stuff, int _depth = 0) {
    if (_stuff.empty()) return true;
    for (ePet pet : _level.StartPets) {
        const sAnimalKind* kind = animalKind(pet);
        if (_stuff.isAnimal() &&
            (pet == _stuff.animal || (animalKind(_stuff.animal) && animalKind(_stuff.animal)->upgraded == pet)))
            return true;
        if (!_stuff.isAnimal() && kind && kind->product == _stuff.good) return true;
    }
    if (!_stuff.isAnimal() &&
        std::find(_level.AccessProduct.begin(), _level.AccessProduct.end(), _stuff.good) != _level.AccessProduct.end())
        return true;
    if (_depth >= 4) return false;
    for (const cLevels::sHouse& house : _level.Houses) {
        const sHouseKind& row = HOUSE_TABLE[house.Type];
        if (!(row.output == _stuff)) continue;
        bool inputs = true;
        for (const sHouseStuff& input : row.inputs)
            if (!brought(_level, input, _depth + 1)) inputs = false;
        if (inputs) return true;
    }
    return false;
}

struct sWalk {
    std::vector<std::string> faults;
    std::vector<std::string> steps;
};

sWalk walkCatalogue(bool _story) {
    sWalk walk;
    qvtest::ShellInstallation shell;
    for (const char* file : {"Levels.xml", "LevelsStory.xml", "Shop/Shop.xml", "Shop/ShopStory.xml"})
        shell.data(file, readBuilt(file));
    shell.start();
    isStoryMode = _story;
    cLevels levels;
    const std::string thrown = qvtest::thrownText([&] { levels.loadXML(); });
    if (thrown != "(nothing thrown)") {
        walk.faults.push_back("the catalogue does not load: " + thrown);
        return walk;
    }
    // The shop the map opens in this mode; the catalogue reads its prizes
    // from the normal one, so both must ask the same.
    const auto prices = shopPrices(_story ? "Shop/ShopStory.xml" : "Shop/Shop.xml");
    if (prices != shopPrices("Shop/Shop.xml")) walk.faults.push_back("the two shops ask different prices");

    constexpr Int kOther = cUpgrade::UpCat;
    std::vector<UInt> bought(cUpgrade::ITEMS_COUNT, 0);
    ULong gold = 0;
    bool otherBought = false;
    for (UInt index = 0; index < levels.records.size(); ++index) {
        const cLevels::sLevel& level = levels.records[index];
        const std::string name = level.Name.narrow();
        if (levels.getArcFrom(index) >= static_cast<Int>(index))
            walk.faults.push_back(name + " opens only after a later level");
        // The needs, bought up to their levels.
        ULong cost = 0;
        std::vector<UInt> after = bought;
        for (const cLevels::sAccessibility& need : level.Accessibility) {
            const cUpgrade::eItems item = cLevel::criteriaToUpgrade(need.CritID);
            for (UInt up = after[item]; up < need.Value; ++up) {
                if (up >= prices[item].size()) {
                    walk.faults.push_back(name + " needs " + cUpgrade::itemNames[item].narrow() + " level " +
                                          std::to_string(need.Value) + ", which the shop does not sell");
                    break;
                }
                cost += prices[item][up];
            }
            after[item] = std::max(after[item], need.Value);
            // What the shop marks NEEDED for the level works there on what
            // the level brings: no house the player pays for stands idle
            // unless more animals are bought.
            if (const sHouseKind* house = houseKind(houseOfItem(item)))
                for (const sHouseStuff& input : house->inputs)
                    if (!brought(level, input))
                        walk.faults.push_back(name + " needs " + cUpgrade::itemNames[item].narrow() +
                                              ", which nothing the level brings can run");
        }
        // The other upgrade, as soon as the gold pays it: the dearest time
        // for the needs that follow.
        // (while the shop still sells a level of it)
        const Bool otherSold = bought[kOther] < prices[kOther].size();
        const ULong other = otherSold ? prices[kOther][bought[kOther]] : 0;
        if (!otherBought && otherSold && index > 0 && gold >= other) {
            gold -= other;
            ++bought[kOther];
            ++after[kOther];
            otherBought = true;
        }
        if (cost > gold) {
            walk.faults.push_back(name + " cannot be entered: its upgrades cost " + std::to_string(cost) +
                                  ", the levels before it paid " + std::to_string(gold) +
                                  (otherBought ? " (after the cat)" : ""));
        } else {
            gold -= cost;
            bought = after;
        }
        // A plot (a house standing at level 0, or a plot behind rubble)
        // builds in the normal game only the house the shop sold.
        if (!_story)
            for (const cLevels::sHouse& house : level.Houses) {
                if (house.Upgrade > 0) continue;
                const cUpgrade::eItems item = HOUSE_TABLE[house.Type].item;
                if (bought[item] < 1)
                    walk.faults.push_back(name + "'s plot " + std::to_string(house.PosIndex) + " (" +
                                          cUpgrade::itemNames[item].narrow() + ") can never be bought");
            }
        // Won with silver; the story game grants the level's upgrades.
        gold += level.SilverPrize;
        if (_story)
            for (const cLevels::sTechAward& award : level.TechAward)
                if (const sHouseKind* house = houseKind(award.Type))
                    bought[house->item] = std::max(bought[house->item], static_cast<UInt>(award.Upgrade));
        walk.steps.push_back(name + ": paid " + std::to_string(cost) + ", won " + std::to_string(level.SilverPrize) +
                             ", gold " + std::to_string(gold));
    }
    if (!otherBought) walk.faults.push_back("the gold never paid one other upgrade");
    isStoryMode = false;
    return walk;
}

// The stars of a shop icon (the number its picture is named with) count as
// the tip's "Level" and the buildings' badges do: the level the item
// reaches in a level at that bought level.
std::vector<std::string> iconLevelFaults(const char* _layout) {
    std::vector<std::string> faults;
    const cResourceRef<iXML> doc(cResourceManager::getInstance()->getXML(_layout));
    iXML* items = nullptr;
    if (!doc->get("Items", items) || !items) return {std::string(_layout) + " has no items"};
    for (UInt i = 0; i < cUpgrade::ITEMS_COUNT; ++i) {
        iXML* item = nullptr;
        iXML* icon = nullptr;
        iXML* states = nullptr;
        if (!items->get(i, item) || !item || !item->get("Icon", icon) || !icon || !icon->get("States", states) ||
            !states)
            continue;
        const bool house = houseOfItem(static_cast<Int>(i)) != PROD_HOUSE_COUNT;
        for (UInt bought = 0; bought < states->getNodeCount(); ++bought) {
            iXML* state = nullptr;
            if (!states->get(bought, state) || !state) continue;
            const std::string picture = (*state)[u"Picture"].narrow();
            const size_t at = picture.rfind('_');
            const int stars = at == std::string::npos ? -1 : std::atoi(picture.c_str() + at + 1);
            const UInt reached = house ? std::max(bought, 1u) : bought + 1;
            if (stars != static_cast<int>(reached))
                faults.push_back(std::string(_layout) + ": " + cUpgrade::itemNames[i].narrow() + " bought " +
                                 std::to_string(bought) + " shows " + picture + ", its level is " +
                                 std::to_string(reached));
        }
    }
    return faults;
}

TEST(ShopIcons, StarsCountTheLevelTheItemReachesInALevel) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::ShellInstallation shell;
    for (const char* file : {"Shop/Shop.xml", "Shop/ShopStory.xml"}) shell.data(file, readBuilt(file));
    shell.start();
    for (const char* layout : {"Shop/Shop.xml", "Shop/ShopStory.xml"})
        for (const std::string& fault : iconLevelFaults(layout)) ADD_FAILURE() << fault;
}

class CatalogueWalk : public ::testing::TestWithParam<bool> {};

TEST_P(CatalogueWalk, EveryLevelIsEnteredAndEveryPlotBuiltWithSilverWinsAndNoReplay) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const sWalk walk = walkCatalogue(GetParam());
    std::ostringstream trace;
    for (const std::string& step : walk.steps) trace << "\n  " << step;
    for (const std::string& fault : walk.faults) ADD_FAILURE() << fault << trace.str();
    EXPECT_FALSE(walk.steps.empty());
}

// What an animal that eats a food of its own (the super animals) eats, as
// the mode's catalogue gives it: both its tips (the one as it lands and the
// one when it is hungry) name its food by the name the airplane sells it
// under; every level it starts in brings the food, and so does every level
// whose animal bar sells it, so that a player who buys it can feed it; and
// every world's kind is sold in at least one level of the world.
std::vector<std::string> superFoodFaults(bool _story) {
    std::vector<std::string> faults;
    qvtest::ShellInstallation shell;
    for (const char* file :
         {"Levels.xml", "LevelsStory.xml", "Shop/Shop.xml", "Tutorial/Tutorial.xml", "Game/UI/AirplaneScreen.xml"})
        shell.data(file, readBuilt(file));
    shell.start();
    isStoryMode = _story;
    cLevels levels;
    const std::string thrown = qvtest::thrownText([&] { levels.loadXML(); });
    isStoryMode = false;
    if (thrown != "(nothing thrown)") return {"the catalogue does not load: " + thrown};
    const cResourceRef<iXML> tutorial(cResourceManager::getInstance()->getXML("Tutorial/Tutorial.xml"));
    const cResourceRef<iXML> airplane(cResourceManager::getInstance()->getXML("Game/UI/AirplaneScreen.xml"));
    iXML* tips = nullptr;
    iXML* lines = nullptr;
    if (!tutorial->get("Tips", tips) || !tips || !airplane->get("ProductLines", lines) || !lines)
        return {"the tips or the airplane's lines are missing"};
    auto fault = [&faults](std::initializer_list<std::string_view> _parts) {
        std::string text;
        for (std::string_view part : _parts) text += part;
        faults.push_back(std::move(text));
    };
    auto lower = [](std::string _text) {
        for (char& c : _text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return _text;
    };
    for (const sAnimalKind& animal : ANIMAL_TABLE) {
        if (animal.food == PRODUCT_NONE) continue;
        const std::string who = WString(animal.name).narrow();
        iXML* line = nullptr;
        iXML* icon = nullptr;
        iXML* tip = nullptr;
        iXML* texts = nullptr;
        iXML* title = nullptr;
        if (!lines->get(static_cast<UInt>(animal.food), line) || !line || !line->get("Icon", icon) || !icon ||
            !icon->get("Tip", tip) || !tip || !tip->get("Texts", texts) || !texts || !texts->get(0u, title) || !title) {
            fault({who, ": the airplane has no line for its food"});
            continue;
        }
        const std::string food = lower((*title)[u"String"].narrow());
        for (eTip said : {animal.tip, animal.hungryTip}) {
            iXML* text = nullptr;
            const std::string tipName = WString(getTipName(said)).narrow();
            const std::string words = tips->get(tipName, text) && text ? (*text)[u"String"].narrow() : "";
            if (lower(words).find(food) == std::string::npos)
                fault({who, ": ", tipName, " \"", words, "\" does not name its food, ", food});
        }
        bool ofWorld = false;
        bool soldAnywhere = false;
        for (const cLevels::sLevel& level : levels.records) {
            const bool starts = std::find(level.StartPets.begin(), level.StartPets.end(), animal.kind) !=
                                level.StartPets.end();
            bool sold = false;
            for (Int button = 0; button < cStatusPanel::BUY_BUTTONS; ++button) {
                sold = sold || cStatusPanel::getOfferedKind(level, button) == animal.kind;
                ofWorld = ofWorld || cStatusPanel::getBuyKind(level.World, button) == animal.kind;
            }
            soldAnywhere = soldAnywhere || sold;
            const bool gives = brought(level, sHouseStuff(animal.food));
            if (starts && !gives) fault({who, " starts in ", level.Name.narrow(), ", which gives no ", food});
            if (sold && !gives)
                fault({who, " is sold by the animal bar of ", level.Name.narrow(), ", which gives no ", food});
        }
        if (ofWorld && !soldAnywhere) fault({who, ": no level of its world sells it"});
    }
    return faults;
}

TEST_P(CatalogueWalk, EveryFeedingAnimalsTipsNameTheFoodItsLevelsGive) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    for (const std::string& fault : superFoodFaults(GetParam())) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Modes, CatalogueWalk, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& _info) {
                             return std::string(_info.param ? "Story" : "Normal");
                         });

}  // namespace
