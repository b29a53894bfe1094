// The level's backdrop: which world element it reads, the layers it builds,
// the tremble colour's swing and the stars' twinkle.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/Composite.h"
#include "Game/scenery/Clouds.h"
#include "Game/scenery/Foams.h"
#include "Game/scenery/GameBack.h"
#include "Game/level/Levels.h"
#include "Game/scenery/TiledSky.h"
#include "Ui/Scavenger.h"
#include "Ui/SwingControl.h"
#include "system/ResourceManager.h"
#include "support/BuiltData.h"
#include "support/WidgetFixtures.h"
#include "tests/Game/EffectTestSupport.h"

using namespace Engine;

namespace {

class GameBackTest : public ::testing::Test {
protected:
    void SetUp() override {
        resources.defineTexture("back/w.png", 1024, 1024, 800, 600);
        resources.defineTexture("back/cloud.png", 128, 64, 100, 50);
        resources.defineTexture("back/tile.png", 512, 256, 300, 100);
        resources.defineTexture("back/star.png", 32, 32, 32, 32);
        // The current level stands in the world the test chooses.
        levels.records.resize(2);
        levels.records[1].World = 3;
    }
    void TearDown() override {
        back.reset();
        cScavenger::freeAll();
    }

    cGameBack* make(const std::string& _worlds, UInt _level = 0) {
        levels.currentLevel = _level;
        resources.addXML(cGameBack::LAYOUT, "<Back>" + _worlds + "</Back>");
        back = std::make_unique<cGameBack>(nullptr);
        return back.get();
    }
    // One frame of both passes: the absolute one first, as the engine runs
    // them.
    static void frame() {
        UI::runAbsoluteProcessPass();
        qvtest::runFrames(1);
    }

    qvtest::XmlResources resources;
    qvtest::ManualTimer timer{0.25f};
    cLevels levels;
    std::unique_ptr<cGameBack> back;
};

template <class T>
std::vector<T*> childrenOf(cView* _view) {
    std::vector<T*> found;
    for (cView* child : _view->getChildren())
        if (auto* t = dynamic_cast<T*>(child)) found.push_back(t);
    return found;
}

TEST_F(GameBackTest, AWorldWithoutItsElementShowsOnlyTheEmptyBackground) {
    // The level stands in world 3; only w0 is there.
    cGameBack* b = make(
        "<w0 Visible='1' Enable='1'><BackPicture Picture='back/w.png'/>"
        "<Tremble Picture='back/star.png' HalfPeriod='1'/></w0>",
        1);
    ASSERT_EQ(b->getChildren().size(), 1u);
    EXPECT_EQ(*b->getChildren().begin(), b->getBackground());
    EXPECT_EQ(b->getBackground()->getPicture(), nullptr);
    EXPECT_EQ(b->getTremble(), nullptr);
    EXPECT_TRUE(b->getStars().empty());
    // Shown and enabled all the same, and a frame runs without a tremble.
    EXPECT_TRUE(b->isOwnVisible());
    EXPECT_TRUE(b->isOwnEnabled());
    frame();
}

TEST_F(GameBackTest, TheWorldElementBuildsEveryKindOfLayer) {
    cGameBack* b = make(
        "<w0/><w3 Visible='0' Enable='0' AbsoluteEnable='1'>"
        "<BackPicture Visible='1' Picture='back/w.png' size='800 600'/>"
        "<Waves><W Picture='back/w.png' Picture1='back/tile.png'/><W Picture='back/tile.png'/></Waves>"
        "<Clouds MaxStartClouds0='2' Period0='5 5' YInterval0='10 20'>"
        "<c Picture='back/cloud.png' size='100 50' Speed='10'/></Clouds>"
        "<Foams><f Picture='back/cloud.png' From='0 0' To='0 10' BaseSpeed='20'/></Foams>"
        "<TiledSky Speed='10 0'><Proto Picture='back/tile.png' size='300 100'/></TiledSky>"
        "<Swings><S Picture='back/cloud.png' wave_x='3' waving_period='2'/></Swings>"
        "<Tremble Picture='back/star.png' UpColor='FF00FF00' DownColor='80000000' HalfPeriod='2'/>"
        "<Stars Delay='1 2'><s Picture='back/star.png'/><s Picture='back/star.png'/><s Picture='back/star.png'/>"
        "</Stars></w3>",
        1);
    // The constructor shows and enables the backdrop whatever the element says.
    EXPECT_TRUE(b->isOwnVisible());
    EXPECT_TRUE(b->isOwnEnabled());
    EXPECT_TRUE(b->isOwnAbsoluteEnabled());
    EXPECT_NE(b->getBackground()->getPicture(), nullptr);

    const auto waves = childrenOf<cTextureAnimation>(b);
    EXPECT_EQ(waves.size(), 2u);
    const auto clouds = childrenOf<cClouds>(b);
    ASSERT_EQ(clouds.size(), 1u);
    EXPECT_EQ(clouds[0]->getCloudCount(), 2u) << "the start clouds are placed";
    const auto foams = childrenOf<cFoams>(b);
    ASSERT_EQ(foams.size(), 1u);
    EXPECT_EQ(foams[0]->getChildren().size(), 1u);
    const auto skies = childrenOf<cTiledSky>(b);
    ASSERT_EQ(skies.size(), 1u);
    EXPECT_EQ(skies[0]->getTiles().size(), 3u) << "the first tiles are laid";
    EXPECT_EQ(childrenOf<cSwingControl>(b).size(), 1u);

    ASSERT_NE(b->getTremble(), nullptr);
    EXPECT_EQ(b->getTremble()->getParent(), b);
    EXPECT_EQ(b->getCurrentColor(), b->getDownColor());
    EXPECT_EQ(b->getUpColor(), DXColor(0, 1, 0, 1));

    ASSERT_EQ(b->getStars().size(), 3u);
    for (cStar* star : b->getStars()) {
        EXPECT_EQ(star->getParent(), b);
        EXPECT_EQ(star->getDelayRange(), Vector2(1, 2));
    }
}

TEST_F(GameBackTest, TheTrembleColourSweepsToAndFroAndEndsEachSweepExactly) {
    struct sCase {
        const char* halfPeriod;
        // Red after each frame (dt 0.25), and whether the colour is rising.
        std::vector<Float> red;
        std::vector<bool> rising;
    };
    const sCase cases[] = {
        // 0.5 s per sweep: half way, the end (exactly), half way back, the
        // other end, and on.
        {"0.5", {0.5f, 1, 0.5f, 0, 0.5f}, {true, false, false, true, true}},
        // No sweep time: every frame ends a sweep, the ends alternate.
        {"0", {1, 0, 1, 0}, {false, true, false, true}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.halfPeriod);
        cGameBack* b = make(std::string("<w0><Tremble Picture='back/star.png' UpColor='FFFF0000' "
                                        "DownColor='FF000000' HalfPeriod='") +
                            c.halfPeriod + "'/></w0>");
        for (size_t i = 0; i < c.red.size(); ++i) {
            SCOPED_TRACE(i);
            frame();
            EXPECT_FLOAT_EQ(b->getCurrentColor().r, c.red[i]);
            EXPECT_EQ(b->isRising(), c.rising[i]);
            EXPECT_EQ(b->getTremble()->getColor(), b->getCurrentColor());
            EXPECT_FLOAT_EQ(b->getCurrentColor().a, 1);
        }
        back.reset();
    }
    // Six-digit colours leave alpha 0 at both ends.
    cGameBack* b = make(
        "<w0><Tremble Picture='back/star.png' UpColor='FF0000' DownColor='00FF00' HalfPeriod='1'/></w0>");
    EXPECT_EQ(b->getUpColor(), DXColor(1, 0, 0, 0));
    EXPECT_EQ(b->getDownColor(), DXColor(0, 1, 0, 0));
}

TEST_F(GameBackTest, StarsAlternateOnePassShownAndAPauseHidden) {
    // dt 0.25; a pass of 0.5 s.
    struct sCase {
        const char* star;
        const char* delay;
        // Visibility after each frame.
        std::vector<bool> shown;
    };
    const sCase cases[] = {
        // One way: shows at once, hides when the clock reaches the length,
        // then a pause of 0.5 s (two frames counting down, one to show).
        {"AnimFlow='2'", "0.5 0.5", {true, true, false, false, false, true, true, false}},
        // Forward and back: the clock turns at 0.75 (back to 0.25) and the
        // pass ends when it turns forward again, at -0.25.
        {"AnimFlow='3'", "0.5 0.5", {true, true, true, true, true, false, false, false, true}},
        // No pause: shows again in the frame after it hid.
        {"AnimFlow='2'", "0 0", {true, true, false, true, true, false}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.star) + " Delay " + c.delay);
        cGameBack* b = make(std::string("<w0 AbsoluteEnable='1'><Stars Delay='") + c.delay +
                            "'><s Picture='back/star.png' anim_length='0.5' AbsoluteEnable='1' " + c.star +
                            "/></Stars></w0>");
        ASSERT_EQ(b->getStars().size(), 1u);
        cStar* star = b->getStars().front();
        EXPECT_FALSE(star->isOwnVisible());
        for (size_t i = 0; i < c.shown.size(); ++i) {
            SCOPED_TRACE(i);
            frame();
            EXPECT_EQ(star->isOwnVisible(), c.shown[i]);
            if (!star->isOwnVisible()) {
                EXPECT_FLOAT_EQ(star->getAnimPosition(), 0);
            }
        }
        back.reset();
    }
}

TEST_F(GameBackTest, AStarWithoutAbsoluteEnableNeverTwinkles) {
    // Its own flag alone does not do either: the backdrop's chain must be
    // absolutely enabled too.
    const char* const worlds[] = {
        "<w0 AbsoluteEnable='1'><Stars><s Visible='1' Picture='back/star.png' anim_length='0.5' AnimFlow='2'/>"
        "<s Picture='back/star.png' anim_length='0.5' AnimFlow='2'/></Stars></w0>",
        "<w0><Stars><s Visible='1' AbsoluteEnable='1' Picture='back/star.png' anim_length='0.5' AnimFlow='2'/>"
        "</Stars></w0>",
    };
    for (const char* world : worlds) {
        SCOPED_TRACE(world);
        cGameBack* b = make(world);
        std::vector<bool> before;
        for (cStar* star : b->getStars()) before.push_back(star->isOwnVisible());
        for (int i = 0; i < 8; ++i) frame();
        size_t k = 0;
        for (cStar* star : b->getStars()) {
            EXPECT_EQ(star->isOwnVisible(), before[k++]);
            EXPECT_FLOAT_EQ(star->getAnimPosition(), 0);
        }
        back.reset();
    }
}

// The shipped "Game/Back/Back.xml": every world from w0 to w6 builds its
// backdrop from its own picture, all kinds of layer appear across the
// worlds, the stars twinkle and the layers stay bounded over a long run.
TEST(GameBackData, EveryWorldBuildsItsBackdropAndEveryKindOfLayerIsUsed) {
    qvtest::BuiltData data;
    ASSERT_TRUE(data.mount()) << "QV_DATA_DIR names the built data folder";
    struct Unmount {
        qvtest::BuiltData& data;
        ~Unmount() { data.unmount(); }
    } unmount{data};
    qvtest::ManualTimer timer{1.0f / 30};
    cLevels levels;
    levels.records.resize(1);
    std::set<std::string> kinds;
    std::set<std::string> pictures;
    for (Int world = 0; world < 7; ++world) {
        SCOPED_TRACE(world);
        levels.records[0].World = world;
        auto back = std::make_unique<cGameBack>(nullptr);
        back->absoluteEnable();
        ASSERT_NE(back->getBackground()->getPicture(), nullptr);
        pictures.insert(cResourceManager::getInstance()->getResourceName(back->getBackground()->getPicture()));
        std::vector<cClouds*> clouds;
        std::vector<cTiledSky*> skies;
        for (cView* child : back->getChildren()) {
            if (dynamic_cast<cTextureAnimation*>(child)) kinds.insert("Waves");
            if (auto* layer = dynamic_cast<cClouds*>(child)) {
                kinds.insert("Clouds");
                clouds.push_back(layer);
            }
            if (dynamic_cast<cFoams*>(child)) kinds.insert("Foams");
            if (auto* sky = dynamic_cast<cTiledSky*>(child)) {
                kinds.insert("TiledSky");
                skies.push_back(sky);
            }
            if (dynamic_cast<cSwingControl*>(child)) kinds.insert("Swings");
        }
        if (back->getTremble()) {
            kinds.insert("Tremble");
            EXPECT_GT(back->getUpColor().a, 0) << "an opaque end: AARRGGBB";
        }
        if (!back->getStars().empty()) kinds.insert("Stars");
        // A minute of frames: every star shows at some point, the layers
        // stay bounded.
        std::set<cStar*> twinkled;
        size_t mostClouds = 0, mostTiles = 0;
        for (int frame = 0; frame < 30 * 60; ++frame) {
            UI::runAbsoluteProcessPass();
            qvtest::runFrames(1);
            for (cStar* star : back->getStars())
                if (star->isOwnVisible()) twinkled.insert(star);
            size_t cloudCount = 0, tileCount = 0;
            for (cClouds* layer : clouds) cloudCount += layer->getCloudCount();
            for (cTiledSky* sky : skies) tileCount += sky->getTiles().size();
            mostClouds = std::max(mostClouds, cloudCount);
            mostTiles = std::max(mostTiles, tileCount);
        }
        EXPECT_EQ(twinkled.size(), back->getStars().size());
        EXPECT_LE(mostClouds, 30u);
        EXPECT_LE(mostTiles, 8u);
        back.reset();
        cScavenger::freeAll();
    }
    EXPECT_EQ(pictures.size(), 7u) << "a picture of its own per world";
    EXPECT_EQ(kinds, (std::set<std::string>{"Clouds", "Foams", "Stars", "Swings", "TiledSky", "Tremble", "Waves"}));
}

}  // namespace
