/*
 * Runs the cloud layer and the tiled sky frame by frame on a hand-set clock with textures of known
 * size, so that counts and positions can be worked out beforehand. The fixture builds a layer from
 * an XML string, shows and enables it, and owns it until the test ends. A test then places the
 * start clouds or tiles, or lets frames pass, and reads the result back from the layer and its
 * children. Positions are centres, so the expected values keep adding or subtracting half a width,
 * and the screen is 800 wide.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/scenery/Clouds.h"
#include "Game/scenery/TiledSky.h"
#include "Ui/Scavenger.h"
#include "tests/Game/EffectTestSupport.h"

using namespace Engine;

namespace {

class CloudsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resources.defineTexture("sky/cloud.png", 128, 64, 100, 50);
        resources.defineTexture("sky/tile300.png", 512, 256, 300, 200);
        resources.defineTexture("sky/tile400.png", 512, 256, 400, 200);
        // The last two numbers are the size the tests reckon with; a width of 0 here stands for a
        // picture that cannot fill any space.
        resources.defineTexture("sky/tile0.png", 16, 16, 0, 16);
    }
    // The scavenger is emptied before the layers are destroyed and once more after, for anything
    // their destruction hands to it. All this happens while the fake resources and the timer still
    // exist.
    void TearDown() override {
        cScavenger::freeAll();
        roots.clear();
        cScavenger::freeAll();
    }

    template <class T>
    T* make(const std::string& xml) {
        auto* layer = new T(nullptr);
        // Ownership is taken before loading, so a layer whose XML throws is still freed. The
        // returned pointer is borrowed and valid until TearDown; layers made earlier in a loop
        // stay alive beside the new one.
        roots.emplace_back(layer);
        layer->loadXML(qvtest::parseXML(xml).get());
        layer->show();
        layer->enable();
        return layer;
    }

    static std::string cloud(int direction, int type, float speed) {
        return "<c Picture='sky/cloud.png' size='100 50' Direction='" + std::to_string(direction) + "' type='" +
               std::to_string(type) + "' Speed='" + std::to_string(speed) + "'/>";
    }

    qvtest::FakeResources resources;
    // Each frame lasts 0.1 s, so a speed of 100 moves things 10 units per frame.
    qvtest::ManualTimer timer{0.1f};
    std::vector<std::unique_ptr<cView>> roots;
};

TEST_F(CloudsTest, StartCloudsCountFractionalValuesUpAndZeroPlacesNone) {
    cClouds* layer = make<cClouds>(
        "<Clouds MaxStartClouds0='2.5' MaxStartClouds1='0' MaxStartClouds2='3' "
        "Period0='100 100' Period1='100 100' YInterval0='10 20'>" +
        cloud(1, 0, 10) + cloud(1, 1, 10) + "</Clouds>");
    layer->makeStartClouds();
    // Type 2 has no prototype: no start clouds, and it never spawns.
    EXPECT_EQ(layer->getCloudCount(), 3u);
    EXPECT_EQ(layer->getNextSpawn(2), -1.0f);
    for (cView* child : layer->getChildren()) {
        // The prototypes are children too, but hidden; they have no place on the screen to check.
        if (!child->isOwnVisible()) continue;
        auto* c = static_cast<cClouds::cCloud*>(child);
        EXPECT_GE(c->getPosition().x, 0.0f);
        EXPECT_LE(c->getPosition().x, 800.0f);
        EXPECT_GE(c->getPosition().y, 10.0f);
        EXPECT_LE(c->getPosition().y, 20.0f);
    }
}

TEST_F(CloudsTest, PeriodZeroSpawnsEveryFrameAndCloudsLeaveAtTheFarEdge) {
    cClouds* layer = make<cClouds>("<Clouds Period0='0 0'>" + cloud(2, 0, 100) + "</Clouds>");
    qvtest::runFrames(3);
    EXPECT_EQ(layer->getCloudCount(), 3u);
    // Moving right at 100 per second, a cloud enters at 1 - w/2 = -49 and is
    // gone once its left edge has passed 800, so the count levels off.
    qvtest::runFrames(200);
    // A cloud travels from -49 to about 850, some 900 units at 10 per frame, so about 90 are alive
    // at once. The 200 frames before this are longer than one crossing, and the limit of 120
    // leaves some room.
    const UInt settled = layer->getCloudCount();
    qvtest::runFrames(200);
    EXPECT_EQ(layer->getCloudCount(), settled);
    EXPECT_LT(settled, 120u);
}

// The expected side is read only if the direction is not 0 and either is false; direction 0 is
// compared with the layer's own direction instead.
struct sDirectionCase {
    int direction;
    Bool expectLeft;
    Bool either;  // a side drawn per cloud
};

TEST_F(CloudsTest, EntryEdgeAndMirrorFollowTheDirection) {
    const sDirectionCase cases[] = {
        {0, false, false}, {1, true, false}, {2, false, false}, {3, false, true}, {7, false, false}};
    for (const sDirectionCase& c : cases) {
        SCOPED_TRACE(c.direction);
        cClouds* layer = make<cClouds>("<Clouds Period0='0 0'>" + cloud(c.direction, 0, 100) + "</Clouds>");
        // With no time passing, a period of 0 still spawns a cloud but nothing moves it, so its
        // exact entry position can be read.
        timer.setDt(0);
        UI::runProcessPass();
        cClouds::cCloud* spawned = nullptr;
        for (cView* child : layer->getChildren())
            if (child->isOwnVisible()) spawned = static_cast<cClouds::cCloud*>(child);
        ASSERT_NE(spawned, nullptr);
        Bool left = spawned->getSpeed() < 0;
        if (c.direction == 0) {
            EXPECT_EQ(left, layer->getLayerDirection());
        } else if (!c.either) {
            EXPECT_EQ(left, c.expectLeft);
        }
        EXPECT_EQ(spawned->getInverseX(), left);
        // One unit of the 100 wide cloud is already on the screen at entry: the centre is at 849
        // when it comes from the right and at -49 from the left.
        EXPECT_FLOAT_EQ(spawned->getPosition().x, left ? 800 - 1 + 50 : 1 - 50);
        timer.setDt(0.1f);
    }
}

TEST_F(CloudsTest, CloudTypeOutsideTheArraysIsIgnored) {
    cClouds* layer = make<cClouds>("<Clouds Period0='0 0' MaxStartClouds0='1'>" + cloud(1, 30, 10) +
                                   cloud(1, 1000000, 10) + cloud(1, 0, 10) + "</Clouds>");
    // The elements with types 30 and 1000000 are dropped while loading, so the single child is the
    // prototype of type 0.
    EXPECT_EQ(layer->getChildren().size(), 1u);
    layer->makeStartClouds();
    EXPECT_EQ(layer->getCloudCount(), 1u);
}

struct sTileCase {
    const char* picture;
    UInt tiles;
    Float firstX;
};

TEST_F(CloudsTest, SkyLaysTilesFromTheLeftEdgeOverTheScreen) {
    // Three tiles of 300 cover 900. Two of 400 would end exactly at 800, and a third is still
    // laid. A tile of width 0 gives none, as steps of 0 would never reach the right edge.
    const sTileCase cases[] = {{"sky/tile300.png", 3, 150}, {"sky/tile400.png", 3, 200}, {"sky/tile0.png", 0, 0}};
    for (const sTileCase& c : cases) {
        SCOPED_TRACE(c.picture);
        cTiledSky* sky = make<cTiledSky>(std::string("<TiledSky Speed='50 0'><Proto Picture='") + c.picture +
                                         "' size='" +
                                         (std::string(c.picture) == "sky/tile300.png"   ? "300 200"
                                          : std::string(c.picture) == "sky/tile400.png" ? "400 200"
                                                                                        : "0 16") +
                                         "'/></TiledSky>");
        sky->makeStartClouds();
        ASSERT_EQ(sky->getTiles().size(), c.tiles);
        if (c.tiles) {
            EXPECT_FLOAT_EQ(sky->getTiles().front()->getPosition().x, c.firstX);
            EXPECT_FLOAT_EQ(sky->getTiles().front()->getPosition().y, 100);
            Float x = c.firstX;
            for (cPicture* tile : sky->getTiles()) {
                EXPECT_FLOAT_EQ(tile->getPosition().x, x);
                x += 2 * c.firstX;
            }
        }
    }
}

TEST_F(CloudsTest, SkyScrollsGapFreeAddingAndRemovingOneTilePerFrameBothWays) {
    for (Bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "forward");
        cTiledSky* sky = make<cTiledSky>(
            "<TiledSky Speed='100 0'><Proto Picture='sky/tile300.png' size='300 200'/>"
            "</TiledSky>");
        sky->setReversed(reversed);
        sky->makeStartClouds();
        // 200 frames of 10 units scroll 2000, more than six tile widths, so tiles enter and leave
        // several times in both directions.
        for (int frame = 0; frame < 200; ++frame) {
            const size_t before = sky->getTiles().size();
            qvtest::runFrames(1);
            const size_t after = sky->getTiles().size();
            EXPECT_LE(after, before + 1);
            // Written as a sum because the sizes are unsigned and before - 1 would wrap round at
            // 0.
            EXPECT_GE(after + 1, before);
            // Gap-free and covering the screen.
            EXPECT_LE(sky->getTiles().front()->getPosition().x - 150, 0.0f);
            EXPECT_GE(sky->getTiles().back()->getPosition().x + 150, 800.0f);
            Float x = sky->getTiles().front()->getPosition().x;
            for (cPicture* tile : sky->getTiles()) {
                // Small rounding errors add up over the frames, hence a tolerance in place of
                // equality.
                EXPECT_NEAR(tile->getPosition().x, x, 1e-2f);
                x += 300;
            }
            EXPECT_LE(sky->getTiles().size(), 5u);
        }
        // A tile that scrolled out must leave the child list as well as the tile list, or children
        // would pile up as the sky runs.
        EXPECT_EQ(sky->getChildren().size(), sky->getTiles().size() + 1) << "the prototype and the tiles alone";
    }
}

}  // namespace
