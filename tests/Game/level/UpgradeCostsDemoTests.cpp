// The upgrade prices of every demo level, in both game modes: what the level
// charges for each item and upgrade level (getUpgradeCost) is the price that
// Game.xml writes for the level's world and mode. A world whose section is a
// copy of another writes its prices out again inside the copy (a copy takes
// no texts); where it does not, the price is its source's.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/buildings/Upgrade.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Game.xml as written: "copy" read as an ordinary attribute ("COPY").
std::unique_ptr<cXML> gameXmlAsWritten() {
    std::ifstream in(qvtest::GameDriver::builtData() / "Game.xml", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = bytes.find(" copy="); at != std::string::npos; at = bytes.find(" copy=", at + 1))
        bytes.replace(at + 1, 4, "COPY");
    return std::make_unique<cXML>(bytes.data(), static_cast<Int>(bytes.size()));
}

iXML* childAt(iXML* _parent, const String& _tag, UInt _index = 0) {
    TAG_LIST found;
    if (!_parent || _parent->get(_tag, found) <= _index) return nullptr;
    auto it = found.begin();
    std::advance(it, _index);
    return *it;
}

// The price Game.xml writes for the item and upgrade level in the world's
// section of the mode, or in the section it copies.
cLevel::sUpgradeCost written(iXML* _game, Int _world, const String& _mode, UInt _item, Int _up) {
    iXML* world = childAt(_game, "w" + std::to_string(_world));
    for (int hops = 0; world && hops < 8; ++hops) {
        iXML* up = childAt(childAt(childAt(childAt(world, _mode), "UpgradeCosts"), "Item", _item),
                           "Up" + std::to_string(_up));
        if (up && !up->asString().empty()) {
            std::istringstream text(up->asString());
            cLevel::sUpgradeCost cost;
            text >> cost.money >> cost.stone >> cost.wood;
            return cost;
        }
        const WString& source = (*world)[u"COPY"];
        world = source.empty() ? nullptr : childAt(_game, source.narrow());
    }
    return {};
}

void checkEveryLevel(bool _story) {
    const std::unique_ptr<cXML> game = gameXmlAsWritten();
    const String mode = _story ? "StorylineGame" : "StandartGame";
    qvtest::GameDriver::sOptions options;
    options.frameSeconds = 0.05f;
    qvtest::GameDriver driver(options);
    driver.start();
    ASSERT_TRUE(driver.nameFirstPlayer(u"Wanda"));
    isStoryMode = _story;
    cLevels::getInstance()->loadXML();
    const std::vector<cLevels::sLevel> records = cLevels::getInstance()->records;
    for (UInt index = 0; index < records.size(); ++index) {
        const cLevels::sLevel& record = records[index];
        SCOPED_TRACE(record.Name.narrow() + " (world " + std::to_string(record.World) + ")");
        cGame* screen = driver.enterLevel(static_cast<Int>(index));
        ASSERT_NE(screen, nullptr);
        const cLevel& level = *screen->getLevel();
        UInt priced = 0;
        for (UInt item = 0; item < static_cast<UInt>(cUpgrade::ITEMS_COUNT); ++item) {
            for (Int up = 0; up < cLevel::UPGRADE_LEVELS; ++up) {
                SCOPED_TRACE(WString(cUpgrade::itemNames[item]).narrow() + " level " + std::to_string(up));
                const cLevel::sUpgradeCost want = written(game.get(), record.World, mode, item, up);
                const cLevel::sUpgradeCost& got = level.getUpgradeCost(static_cast<cUpgrade::eItems>(item), up);
                EXPECT_EQ(got.money, want.money);
                EXPECT_EQ(got.stone, want.stone);
                EXPECT_EQ(got.wood, want.wood);
                if (want.money) ++priced;
            }
        }
        // Every item has a price at every level in the demo's tables.
        EXPECT_EQ(priced, static_cast<UInt>(cUpgrade::ITEMS_COUNT * cLevel::UPGRADE_LEVELS));
        screen->getLevel()->setNoSave(true);
        ASSERT_TRUE(driver.leaveLevel());
    }
    isStoryMode = false;
}

TEST(UpgradeCostsDemo, EveryLevelOfTheNormalGameChargesItsWorldsPrices) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    checkEveryLevel(false);
}

TEST(UpgradeCostsDemo, EveryLevelOfTheStoryGameChargesItsWorldsPrices) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    checkEveryLevel(true);
}

}  // namespace
