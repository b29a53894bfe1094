// Twenty level entries and exits in a row on the demo data: every exit
// leaves the field's registries empty and, once every level was entered,
// the resource manager no fuller than after that first round (the documents
// a world reads stay cached from its first entry), so a long session
// neither leaks objects from one level into the next nor piles up
// resources.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/effects/BreakingEffect.h"
#include "Game/animals/Dog.h"
#include "Game/effects/DustEffect.h"
#include "Game/animals/Enemy.h"
#include "Game/animals/EnemyDestroying.h"
#include "Game/hud/FlyMoneyText.h"
#include "Game/scenery/Grass.h"
#include "Game/buildings/House.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/goods/Product.h"
#include "Game/animals/ProductionPet.h"
#include "MainMenu/MainMenu.h"
#include "Storage.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/ResourceManager.h"

using namespace Engine;

namespace {

// What is still alive on the field, per registry; empty when nothing is.
std::vector<std::string> leftovers() {
    std::vector<std::string> alive;
    auto check = [&](const char* _name, std::size_t _count) {
        if (_count != 0) alive.push_back(std::string(_name) + ": " + std::to_string(_count));
    };
    check("buildings", cRegistry<cHouse>::storage.size());
    check("products", cProduct::liveProducts.size());
    check("enemy targets", cRegistry<cEnemyDestroying>::storage.size());
    check("production animals", cProductionPet::REGISTRY::storage.size());
    check("enemies", cRegistry<cEnemy>::storage.size());
    check("dogs", cRegistry<cDog>::storage.size());
    check("grass", cRegistry<cGrass>::storage.size());
    check("dust", cRegistry<cDustEffect>::storage.size());
    check("flying money", cRegistry<cFlyMoneyText>::storage.size());
    check("broken houses", cRegistry<cBrokeHouseEffect>::storage.size());
    check("broken cages", cRegistry<cBrokeCageEffect>::storage.size());
    check("level", cLevel::getInstance() ? 1 : 0);
    return alive;
}

TEST(LevelCycleDemo, TwentyEntriesAndExitsLeaveNothingBehind) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no built demo data";
    qvtest::GameDriver::sOptions options;
    options.frameSeconds = 0.05f;
    qvtest::GameDriver game(options);
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Cyclist"));

    cLevels::getInstance()->loadXML();
    const Int levels = static_cast<Int>(cLevels::getInstance()->records.size());
    ASSERT_GT(levels, 0);
    ASSERT_LT(levels, 20) << "no round left after the first entry of every level";
    std::size_t firstResources = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("entry " + std::to_string(round + 1));
        ASSERT_NE(game.enterLevel(round % levels), nullptr);
        // A level left earlier may come back where it was, without its
        // start panel.
        if (cLevel::getInstance() && !cLevel::getInstance()->isStarted()) {
            ASSERT_TRUE(game.confirmStartPanel());
        }
        ASSERT_TRUE(game.runFor(2));
        ASSERT_TRUE(game.leaveLevel());
        if (cLevel::isSavedStateExist(isStoryMode)) cLevel::deleteSavedState(isStoryMode);

        EXPECT_EQ(leftovers(), std::vector<std::string>());
        const std::size_t resources = cResourceManager::getInstance()->getResourceCount();
        if (round == levels - 1) firstResources = resources;
        if (round >= levels - 1) {
            EXPECT_LE(resources, firstResources) << "resources after the first round: " << firstResources;
        }
    }
}

}  // namespace
