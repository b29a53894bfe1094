// What the level builds before play: the effect prototypes, the parameter
// files they need, and the order in which the level's own parts are made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "Game/hud/AirMinimap.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/Car.h"
#include "Game/hud/CarMinimap.h"
#include "Game/buildings/Depot.h"
#include "Game/effects/DustEffect.h"
#include "Game/level/Level.h"
#include "Game/ProductionFixtures.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/hud/ShipMinimap.h"
#include "Game/effects/SplashEffect.h"
#include "Game/buildings/Well.h"
#include "Storage.h"
#include "Ui/Scavenger.h"
#include "support/Thrown.h"

using namespace Engine;

namespace {

std::string lower(std::string _text) {
    std::transform(_text.begin(), _text.end(), _text.begin(),
                   [](unsigned char _c) { return static_cast<char>(std::tolower(_c)); });
    return _text;
}

bool endsWith(const std::string& _text, const std::string& _end) {
    return _text.size() >= _end.size() && _text.compare(_text.size() - _end.size(), _end.size(), _end) == 0;
}

// A missing effect file is the resource manager's error, named by the
// operation that needed it: the files the level reads while it is built stop
// the build, the others stop the effect that reads them.
TEST(LevelEffectFiles, AMissingFileIsRefusedWithTheFileNamed) {
    enum eWhen { BUILD, WAVES, BREAK };
    struct sCase {
        const char* path;
        eWhen when;
        const char* traceEnd;
    } cases[] = {
        {"Game/Characters/w0/Bear.xml", BUILD, "\nvoid cLevel::loadEffectsParameters\ncLevel::cLevel"},
        {"Game/Effects/MoveSizeRotateEffect.xml", BUILD, "\nvoid cLevel::loadEffectsParameters\ncLevel::cLevel"},
        {"Game/Effects/DustEffects.xml", BUILD, "\nvoid cLevel::loadEffectsParameters\ncLevel::cLevel"},
        {"Game/Effects/SplashEffects.xml", BUILD, "\nvoid cLevel::loadEffectsParameters\ncLevel::cLevel"},
        {"Game/Effects/CircleWavesEffect.xml", WAVES, ""},
        {"Game/Effects/BrokeHouseEffect.xml", BREAK, "\ncBrokeHouseEffect *startBrokeHouseEffect"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.path);
        qvtest::ProductionWorld world("<House PosIndex='0' Type='17' Upgrade='1'/>");
        ASSERT_TRUE(std::filesystem::remove(world.shell.inst.root() / "bin/Data" / c.path));
        world.start();
        std::string thrown;
        if (c.when == BUILD) {
            thrown = qvtest::thrownText([&] { world.build(); });
            EXPECT_EQ(cLevel::getInstance(), nullptr);
        } else {
            cLevel& level = world.build();
            level.load();
            if (c.when == WAVES) {
                thrown = qvtest::thrownText([&] { level.startCircleWavesEffect(Vector2(300, 300)); });
            } else {
                cProductionHouse* house = level.findProdHouse(0);
                ASSERT_NE(house, nullptr);
                thrown = qvtest::thrownText([&] { level.startBrokeHouseEffect(house); });
            }
            cScavenger::freeAll();
        }
        EXPECT_NE(thrown.find("File \"" + lower(c.path) + "\" not found."), std::string::npos) << thrown;
        EXPECT_TRUE(endsWith(thrown, c.traceEnd)) << thrown;
    }
}

// The level's parts are made in a fixed order: the effect prototypes first
// (the splashes, the dust of each kind, the battle picture read with the
// effect files, all children of the level), then the place decorations of the level file, the trip strips,
// the car, the depot, the well and the airplane. Among views of equal depth
// the earlier made is drawn first.
TEST(LevelParts, ThePrototypesAreTheLevelsAndComeBeforeTheField) {
    qvtest::ProductionWorld world;
    world.start();
    cLevel& level = world.build();

    std::vector<std::pair<std::string, const cView*>> made;
    for (Int kind = cLevel::SPLASH_SMALL; kind <= cLevel::SPLASH_BIG; ++kind)
        made.emplace_back("splash " + std::to_string(kind), level.getSplashPrototype(kind));
    for (Int kind = cLevel::DUST_PET; kind <= cLevel::DUST_HOUSE_PLACE; ++kind)
        made.emplace_back("dust " + std::to_string(kind), level.getDustPrototype(kind));
    made.emplace_back("battle", level.getBattlePrototype());
    for (UInt place = 0; place < 3; ++place)
        made.emplace_back("place " + std::to_string(place), level.getPlaceDecoration(place));
    made.emplace_back("car strip", cCarMinimap::getInstance());
    made.emplace_back("air strip", cAirMinimap::getInstance());
    made.emplace_back("ship strip", cShipMinimap::getInstance());
    made.emplace_back("car", cCar::getInstance());
    made.emplace_back("depot", cDepot::getInstance());
    made.emplace_back("well", cWell::getInstance());
    made.emplace_back("airplane", cAirplane::getInstance());

    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(made[i].first);
        ASSERT_NE(made[i].second, nullptr);
        EXPECT_EQ(made[i].second->getParent(), &level);
        if (i > 0) {
            EXPECT_LT(made[i - 1].second->getCreationSerial(), made[i].second->getCreationSerial());
        }
    }
    // The prototypes stay out of sight and out of the effects' registries.
    for (Int kind = cLevel::DUST_PET; kind <= cLevel::DUST_HOUSE_PLACE; ++kind) {
        EXPECT_FALSE(level.getDustPrototype(kind)->isActive());
        EXPECT_TRUE(level.getDustPrototype(kind)->getParticles().empty());
    }
    EXPECT_TRUE(cRegistry<cDustEffect>::storage.empty());
    EXPECT_FALSE(level.getBattlePrototype()->isOwnVisible());
}

}  // namespace
