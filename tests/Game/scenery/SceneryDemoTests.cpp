// The demo levels on the shared driver, in two worlds: each stands in its own
// world's backdrop, the moving scenery and the field effects stay bounded
// over a long run, and leaving the level leaves no effect, piece or tween.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Common/Composite.h"
#include "Game/effects/BreakingEffect.h"
#include "Game/scenery/Clouds.h"
#include "Game/buildings/Depot.h"
#include "Game/effects/DustEffect.h"
#include "Game/effects/EffectLevel.h"
#include "Game/scenery/Foams.h"
#include "Game/level/Game.h"
#include "Game/scenery/GameBack.h"
#include "Game/level/GameKinds.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "Game/effects/SimpleMoveEffect.h"
#include "Game/effects/SinusMoveEffect.h"
#include "Game/scenery/TiledSky.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Storage.h"
#include "Ui/SwingControl.h"
#include "Ui/ViewHandle.h"
#include "platform/input/DikCodes.h"
#include "Game/AnimalFixtures.h"
#include "support/GameDriver.h"
#include "system/ResourceManager.h"
#include "system/String.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

using qvtest::kWait;

std::string builtFile(const std::string& _relative) {
    std::ifstream in(qvtest::GameDriver::builtData() / _relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The demo data with its second level moved to the second world, which
// stands on the first world's field and buildings.
qvtest::GameDriver::sOptions twoWorlds() {
    qvtest::GameDriver::sOptions options;
    options.frameSeconds = 0.05f;
    std::string levels = builtFile("Levels.xml");
    const std::string forge = "Name=\"Forge\" World=\"1\"";
    const size_t at = levels.find(forge);
    if (at != std::string::npos) levels.replace(at, forge.size(), "Name=\"Forge\" World=\"2\"");
    options.files["Levels.xml"] = levels;
    std::string game = builtFile("Game.xml");
    game.insert(game.rfind("</Game>"), "<w1 copy=\"w0\"/>\n");
    options.files["Game.xml"] = game;
    for (const char* building : {"Depot", "Well", "Car", "Airplane"})
        options.files[std::string("Game/Service/w1/") + building + ".xml"] = builtFile(std::string("Game/Service/w0/") +
                                                                                       building + ".xml");
    for (Int kind = 0; kind < PROD_HOUSE_COUNT; ++kind) {
        const std::string file = std::string(getProdHouseName(kind)) + "House.xml";
        // The second world's houses read their paths and drop circles under
        // the second world's names.
        std::string house = builtFile("Game/Houses/w0/" + file);
        for (const std::string& tag : {std::string("Points"), std::string("DropArea")})
            for (size_t found = house.find(tag + "0>"); found != std::string::npos;
                 found = house.find(tag + "0>", found))
                house[found + tag.size()] = '1';
        options.files["Game/Houses/w1/" + file] = house;
    }
    return options;
}

template <class T>
std::vector<T*> childrenOf(cView* _view) {
    std::vector<T*> found;
    for (cView* child : _view->getChildren())
        if (auto* t = dynamic_cast<T*>(child)) found.push_back(t);
    return found;
}

struct sWorldCase {
    UInt level;
    Int world;
    const char* backdrop;
    size_t clouds, skies, swings, waves, foams;
};

TEST(SceneryDemo, LevelsOfTwoWorldsStandInTheirOwnBackdropsStayBoundedAndLeaveNothingBehind) {
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    qvtest::GameDriver game(twoWorlds());
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    cLevels::getInstance()->loadXML();

    const sWorldCase cases[] = {
        {0, 0, "game/back/w0.jpg", 1, 0, 2, 0, 0},
        {1, 1, "game/back/w1.jpg", 0, 1, 0, 1, 1},
    };
    for (const sWorldCase& c : cases) {
        SCOPED_TRACE(c.backdrop);
        cGame* screen = game.enterLevel(c.level);
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(cLevels::getInstance()->getCurrentWorld(), c.world);
        cLevel* level = screen->getLevel();
        cGameBack* back = screen->getBack();
        ASSERT_NE(back, nullptr);
        // The world's own picture behind everything, and its own layers.
        ASSERT_NE(back->getBackground()->getPicture(), nullptr);
        String name = cResourceManager::getInstance()->getResourceName(back->getBackground()->getPicture());
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char _c) { return static_cast<char>(std::tolower(_c)); });
        EXPECT_EQ(name, String(c.backdrop));
        const auto clouds = childrenOf<cClouds>(back);
        const auto skies = childrenOf<cTiledSky>(back);
        EXPECT_EQ(clouds.size(), c.clouds);
        EXPECT_EQ(skies.size(), c.skies);
        EXPECT_EQ(childrenOf<cSwingControl>(back).size(), c.swings);
        EXPECT_EQ(childrenOf<cTextureAnimation>(back).size(), c.waves);
        EXPECT_EQ(childrenOf<cFoams>(back).size(), c.foams);

        ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
        EXPECT_TRUE(back->getBackground()->isShown());
        ASSERT_TRUE(game.confirmStartPanel());
        // The scenery alone: the start animals (and the goods they would
        // drop) leave the field.
        qvtest::removeFieldAnimals();

        // Two minutes of play: the buildings land with their dust and waves,
        // clouds and sky tiles come and go.
        size_t mostClouds = 0, mostTiles = 0, mostDust = 0, mostOwned = 0;
        UI::VIEW_SET owned;
        for (int second = 0; second < 120; ++second) {
            ASSERT_TRUE(game.runFor(1));
            size_t cloudCount = 0, tileCount = 0;
            for (cClouds* layer : clouds) cloudCount += layer->getCloudCount();
            for (cTiledSky* sky : skies) tileCount += sky->getTiles().size();
            mostClouds = std::max(mostClouds, cloudCount);
            mostTiles = std::max(mostTiles, tileCount);
            mostDust = std::max(mostDust, cRegistry<cDustEffect>::storage.size());
            mostOwned = std::max(mostOwned, level->getObjects().size());
        }
        EXPECT_GT(mostDust, 0u) << "the buildings landed with their dust";
        EXPECT_LE(mostDust, 4u);
        EXPECT_LE(mostOwned, 4u);
        EXPECT_LE(mostClouds, 30u);
        if (c.clouds) {
            EXPECT_GE(mostClouds, 3u);
        }
        EXPECT_LE(mostTiles, 8u);
        EXPECT_TRUE(cRegistry<cDustEffect>::storage.empty()) << "every burst has ended";

        // Leaving in mid-flight: tweens on both parents and a broken house.
        cDepot* depot = cDepot::getInstance();
        ASSERT_NE(depot, nullptr);
        auto* simple = new cSimpleMoveEffect(level, depot, Vector2(790, 590), 1, nullptr, nullptr, false, 1, 0);
        auto* sinus = new cSinusMoveEffect(back, depot, Vector2(10, 10), Vector2(790, 590), 1, 20, 0, 70, nullptr,
                                           nullptr, 0, false);
        cBrokeHouseEffect* broken = startBreakingEffect<cBrokeHouseEffect>(level, depot, depot->getGroundPos());
        // Handles: the views made after the level (the menu's) may take
        // the addresses of these.
        std::vector<tViewHandle<cView>> left;
        for (cBreakingParticle* piece : broken->getPieces()) left.emplace_back(piece);
        ASSERT_GE(left.size(), 4u);
        ASSERT_TRUE(game.runFor(0.2f));
        owned = level->getObjects();
        EXPECT_TRUE(owned.count(simple));
        EXPECT_TRUE(owned.count(sinus));
        for (cView* object : owned) left.emplace_back(object);
        for (cClouds* layer : clouds)
            for (cView* child : layer->getChildren()) left.emplace_back(child);

        // Not kept for later: the next entry is to be the next level.
        level->setNoSave(true);
        ASSERT_TRUE(game.leaveLevel());
        EXPECT_EQ(getEffectLevel(), nullptr);
        EXPECT_TRUE(cRegistry<cDustEffect>::storage.empty());
        EXPECT_TRUE(cRegistry<cBrokeHouseEffect>::storage.empty());
        EXPECT_TRUE(cRegistry<cBrokeCageEffect>::storage.empty());
        for (const tViewHandle<cView>& view : left) EXPECT_FALSE(view) << "a view of the level outlived it";
    }
}

}  // namespace
