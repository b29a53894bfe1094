// The building base: loading, the fall with its delay and speed, the landing,
// the falling count, the tip layer and buying the next level.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/Composite.h"
#include "Game/buildings/House.h"
#include "Game/level/Level.h"
#include "Game/LevelFixtures.h"
#include "Game/effects/SplashEffect.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/effects/BreakingEffect.h"
#include "Storage.h"
#include "graphics/PyroLibrary.h"
#include "platform/particles/Particles.h"
#include "Ui/Scavenger.h"
#include "shell/ShellSupport.h"
#include "support/SoundFixtures.h"
#include "support/UiSupport.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"

using namespace Engine;

namespace {

// A building with an upgrade button, counting its level changes.
class cTestHouse : public cStorage<cHouse, 0> {
public:
    explicit cTestHouse(cView* _parent) : cStorage<cHouse, 0>(_parent, cUpgrade::UpWell) {
        m_upgradeButton = new cUpgradeButton(this, false);
    }
    void updateUpgrade() override { ++updates; }
    int updates = 0;
};

std::string houseXml(const std::string& _attributes) {
    return "<House Visible='1' Enable='1' size='80 60' position='200 300' " + _attributes +
           "><Tip ShowDelayTime='0.25'><Panel Visible='1' size='50 30'/></Tip>"
           "<UpgradeButton Visible='1' Enable='1' size='20 10' position='5 -40'/></House>";
}

class HouseFallTest : public ::testing::Test {
protected:
    void TearDown() override {
        houses.clear();
        cScavenger::freeAll();
        setTutorialTipQuery(nullptr);
        cProfile::clearProps();
    }
    cTestHouse* make(const std::string& _attributes) {
        // A fresh building stands at level 1; the shop sold level 2, so its
        // button is offered.
        cProfile::setUInt(u"UpWell", 2);
        houses.push_back(std::make_unique<cTestHouse>(nullptr));
        houses.back()->loadXML(qvtest::parseXML(houseXml(_attributes)).get());
        return houses.back().get();
    }
    qvtest::FakeResources resources;
    // 1/8 s: exact in binary.
    qvtest::ManualTimer timer{0.125f};
    std::vector<std::unique_ptr<cTestHouse>> houses;
};

TEST_F(HouseFallTest, LoadingReadsTheKeysAndPlacesTheButtonOnTheStandingBuilding) {
    cTestHouse* house = make("HeightOffset='300' FinalHeightOffset='10' FallingTime='0.5' PosIndex='9'");
    EXPECT_FLOAT_EQ(house->getStartHeightOffset(), 300);
    EXPECT_FLOAT_EQ(house->getFallingSpeed(), 600);
    EXPECT_EQ(house->getPosIndex(), 9u);
    // (200 + 5, 300 - 10 - 40), then half its height down.
    EXPECT_FLOAT_EQ(house->getUpgradeButton()->getPosition().x, 205);
    EXPECT_FLOAT_EQ(house->getUpgradeButton()->getPosition().y, 255);
    EXPECT_TRUE((cStorage<cHouse, 0>::isAlive(house)));
    // FallingSpeed wins over FallingTime.
    EXPECT_FLOAT_EQ(make("HeightOffset='300' FallingSpeed='50' FallingTime='0.5'")->getFallingSpeed(), 50);
}

TEST_F(HouseFallTest, TheFallTable) {
    struct Case {
        const char* attributes;
        Float delay;
        // Height offsets after each frame of 1/8 s, until it lands.
        std::vector<Float> heights;
        // Frames until falling ends (counted from the first).
        int landsAfter;
    };
    const Case cases[] = {
        // Nothing moves for the delay; the frame on which it runs out (0.25
        // s: the second) already drops a full dt x 80.
        {"HeightOffset='40' FallingSpeed='80'", 0.25f, {40, 30, 20, 10, 0, 0}, 6},
        // (An exact hit of the final height, 0 here, lands a frame later.)
        // Speed from FallingTime: 40 / 0.5 = 80; stops exactly at the final
        // height (15), never below.
        {"HeightOffset='40' FinalHeightOffset='15' FallingTime='0.5'", 0, {30, 20, 15}, 3},
        // An exact hit of the final height lands one frame later.
        {"HeightOffset='40' FinalHeightOffset='20' FallingSpeed='80'", 0, {30, 20, 20}, 3},
        // No usable speed: lands at once at its final height.
        {"HeightOffset='40' FinalHeightOffset='5'", 0, {5}, 1},
        {"HeightOffset='40' FinalHeightOffset='5' FallingTime='0'", 0, {5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        cTestHouse* house = make(c.attributes);
        house->setFallingDelay(c.delay);
        const Int before = cHouse::fallingCount;
        house->fallHouse(nullptr);
        EXPECT_EQ(cHouse::fallingCount, before + 1);
        EXPECT_TRUE(house->isFalling());
        EXPECT_FALSE(house->getUpgradeButton()->isOwnVisible());
        for (size_t i = 0; i < c.heights.size(); ++i) {
            house->process();
            EXPECT_FLOAT_EQ(house->getHeightOffset(), c.heights[i]) << "frame " << i;
            EXPECT_EQ(house->isFalling(), static_cast<int>(i) + 1 < c.landsAfter) << "frame " << i;
        }
        EXPECT_EQ(cHouse::fallingCount, before);
        EXPECT_TRUE(house->getUpgradeButton()->isOwnVisible());
        // The tip sits beside the drawn building; the depth follows the
        // ground point.
        EXPECT_FLOAT_EQ(house->getDeep(), 300);
    }
}

TEST_F(HouseFallTest, ASecondFallChangesNothingAndADestroyedFallingBuildingLowersTheCount) {
    const Int before = cHouse::fallingCount;
    cTestHouse* house = make("HeightOffset='40' FallingSpeed='80'");
    house->fallHouse(nullptr);
    Engine::cTask* task = house->getTask();
    house->process();
    house->fallHouse(nullptr);
    EXPECT_EQ(house->getTask(), task);
    EXPECT_EQ(cHouse::fallingCount, before + 1);
    EXPECT_FLOAT_EQ(house->getHeightOffset(), 30);
    houses.clear();
    EXPECT_EQ(cHouse::fallingCount, before);
}

// The fall waits only for the live effect it was given: an address in the
// effects' registry that is no live view of the effect holds nothing.
TEST_F(HouseFallTest, OnlyALiveWaitEffectHoldsTheDelay) {
    int standIn = 0;
    auto* effect = reinterpret_cast<cBrokeHouseEffect*>(&standIn);
    cRegistry<cBrokeHouseEffect>::add(effect);
    cTestHouse* house = make("HeightOffset='40' FallingSpeed='80'");
    house->setFallingDelay(0.125f);
    house->fallHouse(effect);
    house->process();
    EXPECT_FLOAT_EQ(house->getFallingDelay(), 0.125f - 0.125f);
    cRegistry<cBrokeHouseEffect>::remove(effect);
}

TEST_F(HouseFallTest, TheTipLayer) {
    cTestHouse* house = make("");
    cHouseTip& tip = house->getTip();
    house->hovered();
    EXPECT_TRUE(tip.isOwnVisible());
    EXPECT_FLOAT_EQ(tip.getFadeDirection(), 1);
    house->unhovered();
    EXPECT_TRUE(tip.isOwnVisible());
    EXPECT_FLOAT_EQ(tip.getFadeDirection(), -1);
    house->hovered();
    house->disable();
    EXPECT_FALSE(tip.isOwnVisible());
    house->enable();
    house->hovered();
    house->hide();
    EXPECT_FALSE(tip.isOwnVisible());
    house->show();
    setTutorialTipQuery([] { return true; });
    house->hovered();
    EXPECT_FALSE(tip.isOwnVisible());
    EXPECT_TRUE(cHouseTip::liveTips.count(&tip));
}

TEST(ShowAndEnable, ShowsAndEnablesTheGivenView) {
    cView view(nullptr);
    showAndEnable(nullptr, nullptr);
    showAndEnable(nullptr, &view);
    EXPECT_TRUE(view.isOwnVisible());
    EXPECT_TRUE(view.isOwnEnabled());
    cScavenger::freeAll();
}

// With a level: buying levels, busy and the landing sound.
struct HouseWorld {
    explicit HouseWorld(const std::string& _worldChildren = "", const std::string& _splashes = "") {
        using qvtest::levelXml;
        qvtest::writeCatalogues(shell, qvtest::catalogueXml(levelXml("GoldTime='100'")));
        std::string costs = "<UpgradeCosts>";
        for (int k = 0; k < 26; ++k) {
            costs += "<I>";
            for (int m = 0; m < 5; ++m)
                costs += "<Up" + std::to_string(m) + ">" + std::to_string(100 * k + m) + " 7 7</Up" +
                         std::to_string(m) + ">";
            costs += "</I>";
        }
        costs += "</UpgradeCosts>";
        shell.data("Game.xml",
                   "<Game HouseBoomSound='Sounds/boom.wav'><w0>" + _worldChildren +
                       "<MovingZone OutsideRect='100 200 700 550' "
                       "CutTopLeft='100 200' CutTopRight='700 200' CutBottomRight='700 550' CutBottomLeft='100 550'/>"
                       "<GrassZone OutsideRect='120 220 680 530' CutTopLeft='120 220' CutTopRight='680 220' "
                       "CutBottomRight='680 530' CutBottomLeft='120 530'/><StandartGame><Products/>" +
                       costs + "</StandartGame><StorylineGame><Products/></StorylineGame></w0></Game>");
        shell.data("Game/Grass.xml", "<Grass NearestGrassTilesDistance='40 30'/>");
        shell.data("Sounds/boom.wav", qvtest::makeWav(1, 16, 22050, qvtest::sineWave(220, 1, 22050, 440, 8000)));
        if (!_splashes.empty()) {
            shell.data("Game/Effects/SplashEffects.xml", _splashes);
            shell.data("Effects/drop.pyro",
                       "<ParticleEffect version=\"1\"><Emitter name=\"Drop\">"
                       "<Layer texture=\"Effects/drop.png\" rate=\"10\" life=\"1\"/>"
                       "</Emitter></ParticleEffect>");
        }
        qvtest::writeLevelScreenLayouts(shell);
        shell.start();
        cProfile::clearProps();
        levels.loadXML();
        panel = std::make_unique<cStatusPanel>();
    }
    ~HouseWorld() { cProfile::clearProps(); }
    qvtest::ShellInstallation shell;
    cLevels levels;
    std::unique_ptr<cStatusPanel> panel;
};

TEST(HouseInLevel, BuyingTheNextLevelTakesOnlyMoney) {
    HouseWorld world;
    cLevel level;
    cTestHouse house(&level);
    house.loadXML(qvtest::parseXML(houseXml("")).get());
    // Well (item 3) at level 2 costs 302.
    house.setUpgrade(2);
    struct Case {
        UInt level;
        ULong money;
        UInt levelAfter;
        ULong moneyAfter;
    };
    const Case cases[] = {{4, 10000, 4, 10000}, {2, 301, 2, 301}, {2, 302, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.money);
        house.setUpgrade(c.level);
        world.panel->changeMoney(c.money);
        house.houseUpgrade();
        EXPECT_EQ(house.getUpgrade(), c.levelAfter);
        EXPECT_EQ(world.panel->getMoney(), c.moneyAfter);
    }
}

TEST(HouseInLevel, BusyWhileFallingInTheFirstTwoSecondsOrHiddenOrDisabled) {
    HouseWorld world;
    cLevel level;
    cTestHouse house(&level);
    // Without a speed it lands on its first frame, whatever the frame time.
    house.loadXML(qvtest::parseXML(houseXml("HeightOffset='10'")).get());
    level.setLevelTime(1.9f);
    EXPECT_TRUE(house.isBusy());
    level.setLevelTime(2.0f);
    EXPECT_FALSE(house.isBusy());
    house.hide();
    EXPECT_TRUE(house.isBusy());
    house.show();
    house.disable();
    EXPECT_TRUE(house.isBusy());
    house.enable();
    house.fallHouse(nullptr);
    EXPECT_TRUE(house.isBusy());
    EXPECT_TRUE(level.isFallingObjects());
    house.process();
    EXPECT_FALSE(house.isFalling());
    EXPECT_FALSE(level.isFallingObjects());
    EXPECT_NE(level.getSound(cLevel::SOUND_HOUSE_BOOM), nullptr);
    EXPECT_FALSE(house.isBusy());
}

TEST(BuildingPlaces, RecordsAreReadWithTheRectangleMadeAbsoluteAndAnEighthPlaceIsIgnored) {
    std::string places =
        "<BuildingPlaces><P BuildingPos='100 200' EnemyCollisionRect='0 0 10 10' BordPos='1 2' "
        "BordPos8='3 4' BordPosX='1' BordPosX8='1' UpButtonPos='5 6'/>";
    for (int i = 1; i < 8; ++i) places += "<P BuildingPos='" + std::to_string(10 * i) + " 0'/>";
    places += "</BuildingPlaces>";
    HouseWorld world(places);
    cLevel level;
    EXPECT_EQ(level.getPlaceCount(), 7u);
    const cLevel::sPlaceRecord& first = level.getPlaceRecord(0);
    EXPECT_FLOAT_EQ(first.enemyCollisionRect.x1, 100);
    EXPECT_FLOAT_EQ(first.enemyCollisionRect.y1, 200);
    EXPECT_FLOAT_EQ(first.enemyCollisionRect.x2, 110);
    EXPECT_FLOAT_EQ(first.enemyCollisionRect.y2, 210);
    EXPECT_FLOAT_EQ(first.bordPos[0].x, 1);
    EXPECT_FLOAT_EQ(first.bordPos[8].y, 4);
    EXPECT_FLOAT_EQ(first.bordPos[3].x, 0);
    EXPECT_TRUE(first.bordPosX[0]);
    EXPECT_TRUE(first.bordPosX[8]);
    EXPECT_FALSE(first.bordPosX[1]);
    EXPECT_FLOAT_EQ(first.upButtonPos.y, 6);
    EXPECT_FLOAT_EQ(level.getPlaceRecord(6).buildingPos.x, 60);
    EXPECT_FLOAT_EQ(level.getPlaceRecord(6).enemyCollisionRect.x1, 60);
    // A decoration per place read, under the level.
    for (UInt i = 0; i < cLevel::MAX_PLACES; ++i) {
        ASSERT_NE(level.getPlaceDecoration(i), nullptr);
        EXPECT_EQ(level.getPlaceDecoration(i)->getParent(), &level);
    }
}

TEST(SplashEffects, KindsLimitAndPlacement) {
    platform::cNullParticleLibrary library(std::make_shared<platform::cParticleCallLog>());
    setPyroLibrary(&library);
    struct Restore {
        ~Restore() { setPyroLibrary(nullptr); }
    } restore;
    HouseWorld world("",
                     "<S><SmallSplash Visible='1' Enable='1' pyro_file='Effects/drop.pyro' position='0 -20' "
                     "bottom_deep='3' LiveTime='1'/>"
                     "<BigSplash Visible='1' Enable='1' pyro_file='Effects/drop.pyro' position='5 0'/></S>");
    cLevel level;
    const Int base = cSplashEffect::getLiveCount();
    // The four prototypes are live splashes too, hidden.
    EXPECT_GE(base, cLevel::SPLASH_PROTOTYPES);
    EXPECT_FALSE(level.getSplashPrototype(cLevel::SPLASH_SMALL)->isOwnVisible());
    level.startSplashEffect(cLevel::SPLASH_NONE, Vector2(100, 100));
    level.startSplashEffect(-1, Vector2(100, 100));
    level.startSplashEffect(7, Vector2(100, 100));
    EXPECT_EQ(cSplashEffect::getLiveCount(), base);

    // The prototype's position is an offset: 20 above the point; the depth
    // is the ground's plus the prototype's own.
    level.startSplashEffect(cLevel::SPLASH_SMALL, Vector2(100, 200));
    ASSERT_EQ(cSplashEffect::getLiveCount(), base + 1);
    cSplashEffect* first = nullptr;
    for (cView* child : level.getChildren())
        if (auto* splash = dynamic_cast<cSplashEffect*>(child))
            if (splash->isOwnVisible()) first = splash;
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->getPosition().x, 100);
    EXPECT_FLOAT_EQ(first->getPosition().y, 180);
    EXPECT_FLOAT_EQ(first->getDeep(), 180 + 3 + level.getSplashPrototype(cLevel::SPLASH_SMALL)->getDeep());

    // At most six live, prototypes counted: a seventh is refused until one
    // ends.
    while (cSplashEffect::getLiveCount() < cLevel::MAX_SPLASHES)
        level.startSplashEffect(cLevel::SPLASH_BIG, Vector2(0, 0));
    level.startSplashEffect(cLevel::SPLASH_BIG, Vector2(0, 0));
    EXPECT_EQ(cSplashEffect::getLiveCount(), cLevel::MAX_SPLASHES);
    delete first;
    EXPECT_EQ(cSplashEffect::getLiveCount(), cLevel::MAX_SPLASHES - 1);
    level.startSplashEffect(cLevel::SPLASH_BIG, Vector2(0, 0));
    EXPECT_EQ(cSplashEffect::getLiveCount(), cLevel::MAX_SPLASHES);
}

}  // namespace
