// A level of the shipped program, reached as a player reaches it (named
// player, Play, the first level's line on the map, Yes), stands in the backdrop of
// its own world: the world's picture is on screen around the field, drawn by
// the real window under the virtual display. The second run moves the first
// level to the second world.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/RealGame.h"
#include "support/WindowTestSupport.h"

using namespace qvtest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

fs::path dataFolder() {
    const char* data = std::getenv("QV_DATA_DIR");
    return data ? fs::path(data) : fs::path();
}

std::string builtFile(const std::string& _relative) {
    std::ifstream in(dataFolder() / _relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first level moved to the second world, which stands on the first
// world's field and buildings.
std::map<std::string, std::string> firstLevelInSecondWorld() {
    std::map<std::string, std::string> files;
    for (const char* list : {"Levels.xml", "LevelsStory.xml"}) {
        std::string levels = builtFile(list);
        const std::string meadow = "Name=\"Meadow\" World=\"1\"";
        const size_t at = levels.find(meadow);
        if (at != std::string::npos) levels.replace(at, meadow.size(), "Name=\"Meadow\" World=\"2\"");
        files[list] = levels;
    }
    std::string game = builtFile("Game.xml");
    game.insert(game.rfind("</Game>"), "<w1 copy=\"w0\"/>\n");
    files["Game.xml"] = game;
    for (const char* building : {"Depot", "Well", "Car", "Airplane"})
        files[std::string("Game/Service/w1/") + building + ".xml"] = builtFile(std::string("Game/Service/w0/") +
                                                                               building + ".xml");
    // The second world's houses read their paths and drop circles under the
    // second world's names.
    for (const char* kind : {"Melt", "Smith", "Weaponry", "Spinnery", "Fishery", "Pickling", "Skin", "Tailor", "Armory",
                             "Processing", "Workshop", "Helycopter", "Rocket", "Honey", "IncubatorBoar", "IncubatorRam",
                             "IncubatorYak", "SawMill", "StoneMine"}) {
        const std::string file = std::string(kind) + "House.xml";
        std::string house = builtFile("Game/Houses/w0/" + file);
        for (const std::string& tag : {std::string("Points"), std::string("DropArea")})
            for (size_t found = house.find(tag + "0>"); found != std::string::npos;
                 found = house.find(tag + "0>", found))
                house[found + tag.size()] = '1';
        files["Game/Houses/w1/" + file] = house;
    }
    return files;
}

struct sWorldCase {
    const char* name;
    const char* backdrop;
    bool secondWorld;
};

void PrintTo(const sWorldCase& _case, std::ostream* _out) { *_out << _case.name; }

class SceneryTest : public ::testing::TestWithParam<sWorldCase> {};

// Spots of the virtual screen where nothing of the field, the HUD or the
// panels covers the backdrop.
constexpr float kSpots[][2] = {{60, 380}, {740, 380}, {60, 520}, {740, 520}};

TEST_P(SceneryTest, TheFirstLevelStandsInItsWorldsBackdrop) {
    const sWorldCase& c = GetParam();
    XSession x;
    ASSERT_TRUE(x.failure().empty()) << x.failure();
    auto game = c.secondWorld ? std::make_unique<RealGame>(x, firstLevelInSecondWorld())
                              : std::make_unique<RealGame>(x);
    ASSERT_TRUE(game->failure().empty()) << game->failure();
    // The screen beside the test's output, for a failure's record.
    auto keepScreen = [&](const std::string& _what) {
        x.saveScreen((fs::current_path() / ("Scenery-" + std::string(c.name) + "-" + _what + ".png")).string());
    };
    struct KeepOnFailure {
        const std::function<void(const std::string&)> keep;
        ~KeepOnFailure() {
            if (::testing::Test::HasFailure()) keep("end");
        }
    } keepOnFailure{keepScreen};

    ASSERT_TRUE(game->skipLogos(kScreen)) << "no main menu after the logos";
    ASSERT_TRUE(game->waitUntilShown(shown::firstUser, kScreen)) << "no first-player panel";
    x.type("Anne");
    x.tap("Return");
    ASSERT_TRUE(game->waitUntilShown(shown::menu, kPanel)) << "Return did not confirm the name";
    ASSERT_TRUE(game->enterFirstLevel(kScreen)) << "Play, the first level's line and Yes did not lead to the level";

    const platform::image::sImage backdrop = readImage(dataFolder() / c.backdrop);
    ASSERT_EQ(backdrop.width, 800u);
    ASSERT_EQ(backdrop.height, 600u);
    auto drawn = [&] {
        for (const auto& spot : kSpots) {
            int sx = 0, sy = 0;
            game->at(spot[0], spot[1], sx, sy);
            const auto px = static_cast<std::size_t>(spot[0]), py = static_cast<std::size_t>(spot[1]);
            if (!samePixel(x.pixel(sx, sy), backdrop.pixels[py * 800 + px])) return false;
        }
        return true;
    };
    // The map's own backdrop is a meadow too: the map must have gone.
    EXPECT_TRUE(waitFor([&] { return !game->showsMap() && drawn(); }, kScreen))
        << c.backdrop << " is not drawn around the field";
    if (std::getenv("QV_KEEP_SCREENS")) keepScreen("level");
    EXPECT_TRUE(game->otherWindows().empty());
    EXPECT_TRUE(game->running());
}

INSTANTIATE_TEST_SUITE_P(Worlds, SceneryTest,
                         ::testing::Values(sWorldCase{"FirstWorld", "Game/Back/w0.jpg", false},
                                           sWorldCase{"SecondWorld", "Game/Back/w1.jpg", true}),
                         [](const ::testing::TestParamInfo<sWorldCase>& _info) { return _info.param.name; });

}  // namespace
