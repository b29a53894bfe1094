// The car and the airplane on a level with its HUD: the car's cargo slots
// and yak buttons through its upgrade levels, harnessing and releasing yaks,
// its clicks, landing splash and rocking; the airplane's idle and extra
// animations, clicks and the drop radius of its upgrades.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Game/hud/AirMinimap.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/AirplaneScreen.h"
#include "Game/vehicles/Car.h"
#include "Game/effects/SimpleMoveEffect.h"
#include "Game/hud/CarMinimap.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/HudFixtures.h"
#include "Game/level/Level.h"
#include "Game/animals/ProductionPet.h"
#include "Game/effects/SplashEffect.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/buildings/UpgradeButton.h"
#include "Ui/Scavenger.h"
#include "Ui/SwingControl.h"
#include "system/Profile.h"

using namespace Engine;
using qvtest::HudWorld;

namespace {

// The car: U2 with three slot positions, U3 without Slots, U4 with one.
std::string carXml(const std::string& _rootKeys) {
    std::string s =
        "<Car Visible='1' Enable='1' position='400 400' size='60 60' HeightOffset='100' FinalHeightOffset='0' "
        "FallingTime='0.5' YakLand='300 250' " +
        _rootKeys +
        "><UpgradeButton size='20 20' position='0 -40'/>"
        "<SlotProto Visible='1' Picture='slot.png' size='10 10' anim_columns='2' frames_count='2'/>"
        "<Animal Visible='1' Enable='1' Picture='animal.png' size='20 20' position='-50 -10'/>"
        "<PlusAnimal Visible='1' Enable='1' size='10 10' position='0 20'/>"
        "<MinusAnimal Visible='1' Enable='1' size='10 10' position='20 20'/><Upgrades>";
    const char* const slots[5] = {
        "", "", "<Slots slot_per_slot='2'><S pos='0 -20'/><S pos='15 -20'/><Other pos='30 -20'/></Slots>", "",
        "<Slots slot_per_slot='3'><S pos='5 5'/></Slots>"};
    for (int i = 0; i < 5; ++i)
        s += "<U" + std::to_string(i) + " HorsePeriod='" + std::to_string(20 - 2 * i) +
             "' frame_size='60 60' offset='1 " + std::to_string(i) + "'>" + slots[i] + "</U" + std::to_string(i) + ">";
    return s + "</Upgrades></Car>";
}

// The airplane: idle loops of _idleLength seconds, extra animations of 1 s.
std::string airplaneXml(const std::string& _rootKeys, const std::string& _idleLength = "2") {
    std::string s =
        "<Airplane Visible='1' Enable='1' position='500 300' size='60 60' HeightOffset='100' "
        "FinalHeightOffset='0' FallingTime='0.5' " +
        _rootKeys + "><UpgradeButton size='20 20' position='0 -40'/><Upgrades>";
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        s += "<U" + n;
        s += " HorsePeriod='" + std::to_string(25 - 3 * i);
        s += "' ScatteringRadius='" + std::to_string(20 * i);
        s += "' Picture='idle" + n;
        s += ".png' anim_length='" + _idleLength;
        s += "' frame_size='60 60'><Add Picture='add" + n;
        s += ".png' anim_length='1'/></U" + n;
        s += ">";
    }
    return s + "</Upgrades></Airplane>";
}

// Splash prototypes of every kind, each placed at its point.
const char* const SPLASHES_XML =
    "<S><SmallSplash Visible='1' Enable='1' pyro_file='Effects/drop.pyro'/>"
    "<MediumSplash Visible='1' Enable='1' pyro_file='Effects/drop.pyro'/>"
    "<BigSplash Visible='1' Enable='1' pyro_file='Effects/drop.pyro'/></S>";
const char* const DROP_PYRO =
    "<ParticleEffect version=\"1\"><Emitter name=\"Drop\"><Layer texture=\"Effects/drop.png\" rate=\"10\" "
    "life=\"1\"/></Emitter></ParticleEffect>";

const char* const FLYING_TIP_XML =
    "<FlyingTip BodyOffset='10 10'><Panel Visible='1' Enable='1' position='400 300' size='100 50'/></FlyingTip>";

std::string petXml(const char* _root) {
    return std::string("<") + _root +
           " Visible='1' Enable='1' Picture='yak.png' size='40 40' HeightOffset='100' FallingTime='0.5' "
           "FinalHeightOffset='6' Speed='20'/>";
}

struct VehicleWorld {
    explicit VehicleWorld(const std::string& _carKeys = "", const std::string& _airKeys = "",
                          const std::string& _idleLength = "2")
        : world("<G Type='2' Val='99'/>", {{"Game/Service/w0/Car.xml", carXml(_carKeys)},
                                           {"Game/Service/w0/Airplane.xml", airplaneXml(_airKeys, _idleLength)},
                                           {"Game/Characters/w0/Yak.xml", petXml("Yak")},
                                           {"Game/Characters/w0/YakUp.xml", petXml("YakUp")},
                                           {"Game/Effects/SplashEffects.xml", SPLASHES_XML},
                                           {"Effects/drop.pyro", DROP_PYRO},
                                           {cFlyingTip::LAYOUT, FLYING_TIP_XML}}),
          level(std::make_unique<cLevel>()),
          panel(std::make_unique<cStatusPanel>()) {
        car = cCar::getInstance();
        airplane = cAirplane::getInstance();
        cProfile::clearProps();
    }
    ~VehicleWorld() {
        panel.reset();
        level.reset();
    }
    // A standing production animal of the kind.
    cProductionPet* standingPet(ePet _kind) {
        auto* pet = static_cast<cProductionPet*>(level->createPet(_kind));
        pet->setOnGround();
        return pet;
    }
    HudWorld world;
    std::unique_ptr<cLevel> level;
    std::unique_ptr<cStatusPanel> panel;
    cCar* car = nullptr;
    cAirplane* airplane = nullptr;
};

// The user data of a yak's flight: its kind.
ePet g_yak = PET_YAK;
ePet g_yakUp = PET_YAK_UP;

// States and contents of the car's slots.
std::vector<std::pair<Int, Int>> slotsOf(const cCar& _car) {
    std::vector<std::pair<Int, Int>> out;
    for (const cSlot* slot : _car.getSlots()) out.emplace_back(slot->state, slot->content);
    return out;
}

typedef std::vector<std::pair<Int, Int>> SLOTS;

}  // namespace

TEST(CarSlots, SlotsAndYakButtonsFollowTheUpgradeLevelAndTheYaksOnTheField) {
    VehicleWorld w;
    cCar& car = *w.car;
    // Levels 0 and 1: nothing shows whatever is asked.
    for (UInt level : {0u, 1u}) {
        car.setUpgrade(level);
        car.showAnimalButtons(true);
        EXPECT_FALSE(car.getAnimalButton()->isOwnVisible()) << level;
        EXPECT_TRUE(car.getSlots().empty()) << level;
        EXPECT_EQ(car.getUpSlotCount(), 0u);
    }
    // Level 2: one free slot per position (frame 1), placed from the Animal
    // button; plus only with a standing yak.
    car.setUpgrade(2);
    car.showAnimalButtons(true);
    ASSERT_TRUE(car.getAnimalButton()->isOwnVisible());
    EXPECT_EQ(car.getAnimalButton()->getPosition(), Vector2(350, 390));
    EXPECT_EQ(car.getPlusAnimalButton()->getPosition(), Vector2(350, 410));
    EXPECT_EQ(slotsOf(car), (SLOTS{{0, 15}, {0, 15}, {0, 15}}));
    // Children count whatever their tag, in the file's child order (by tag,
    // then document order): "Other" comes first.
    EXPECT_EQ(car.getSlots()[0]->getPosition(), Vector2(380, 370));
    EXPECT_EQ(car.getSlots()[2]->getPosition(), Vector2(365, 370));
    EXPECT_EQ(car.getSlots()[0]->getAnimFrame(), 1u);
    EXPECT_EQ(car.getSlots()[0]->getParent(), car.getAnimalButton());
    EXPECT_FALSE(car.getPlusAnimalButton()->isOwnVisible());
    EXPECT_FALSE(car.getMinusAnimalButton()->isOwnVisible());

    // A falling yak does not count; a standing one does.
    cProductionPet* yakUp = static_cast<cProductionPet*>(w.level->createPet(PET_YAK_UP));
    car.updateAnimalInterface();
    EXPECT_FALSE(car.getPlusAnimalButton()->isOwnVisible());
    yakUp->setOnGround();
    w.standingPet(PET_YAK);
    car.updateAnimalInterface();
    EXPECT_TRUE(car.getPlusAnimalButton()->isOwnVisible());

    // Plus takes the plain yak first and reserves at once; minus with only a
    // reserved slot changes nothing.
    cCar::onPlusAnimal(car.getPlusAnimalButton());
    EXPECT_EQ(slotsOf(car), (SLOTS{{1, PET_YAK}, {0, 15}, {0, 15}}));
    EXPECT_EQ(car.getSlots()[0]->getAnimFrame(), 0u);
    EXPECT_EQ(car.getUpSlotCount(), 2u);
    EXPECT_FALSE(car.hasOcupiedSlot());
    EXPECT_TRUE(car.getMinusAnimalButton()->isOwnVisible());
    cCar::onMinusAnimal(car.getMinusAnimalButton());
    EXPECT_EQ(slotsOf(car), (SLOTS{{1, PET_YAK}, {0, 15}, {0, 15}}));
    // The harnessed yak has left the registry at once: the improved one is next.
    cCar::onAnimalArrived(&g_yak);
    EXPECT_TRUE(car.hasOcupiedSlot());
    cCar::onPlusAnimal(car.getPlusAnimalButton());
    cCar::onAnimalArrived(&g_yakUp);
    EXPECT_EQ(slotsOf(car), (SLOTS{{2, PET_YAK}, {2, PET_YAK_UP}, {0, 15}}));
    EXPECT_EQ(car.getUpSlotCount(), 4u);
    EXPECT_FALSE(car.getPlusAnimalButton()->isOwnVisible()) << "no yak stands on the field";
    // Plus without any yak: nothing.
    cScavenger::freeAll();
    cCar::onPlusAnimal(car.getPlusAnimalButton());
    EXPECT_EQ(slotsOf(car), (SLOTS{{2, PET_YAK}, {2, PET_YAK_UP}, {0, 15}}));

    // Minus releases the plain yak: the row closes up and the yak jumps off
    // the car to (car x + 120, car y - 150), shown when it lands.
    cCar::onMinusAnimal(car.getMinusAnimalButton());
    EXPECT_EQ(slotsOf(car), (SLOTS{{2, PET_YAK_UP}, {0, 15}, {0, 15}}));
    cProductionPet* released = nullptr;
    for (cProductionPet* pet : cProductionPet::REGISTRY::storage) released = pet;
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(released->getPetKind(), PET_YAK);
    EXPECT_TRUE(released->isOnGround());
    EXPECT_FALSE(released->isOwnVisible());
    EXPECT_EQ(released->getPosition(), Vector2(520, 250));
    cSimpleMoveEffect* jump = nullptr;
    for (cView* child : cLevel::getInstance()->getChildren())
        if (auto* flight = dynamic_cast<cSimpleMoveEffect*>(child); flight && flight->getSubject() == released)
            jump = flight;
    ASSERT_NE(jump, nullptr);
    cCar::animalExitPlace(jump, static_cast<cView*>(released));
    EXPECT_TRUE(released->isOwnVisible());
    EXPECT_TRUE(car.getPlusAnimalButton()->isOwnVisible());

    // Indexes past the slots: 15, and nothing changes.
    EXPECT_EQ(car.getSlotContent(1), 15);
    EXPECT_EQ(car.getSlotContent(5), 15);
    car.setSlotContent(5, PET_YAK);
    EXPECT_EQ(slotsOf(car), (SLOTS{{2, PET_YAK_UP}, {0, 15}, {0, 15}}));
    // A restored slot is occupied at once.
    car.setSlotContent(1, PET_YAK);
    EXPECT_EQ(slotsOf(car), (SLOTS{{2, PET_YAK_UP}, {2, PET_YAK}, {0, 15}}));

    // A level without Slots creates and moves nothing; the yak buttons hide.
    car.setUpgrade(3);
    EXPECT_EQ(car.getSlots().size(), 3u);
    EXPECT_EQ(car.getSlots()[2]->getPosition(), Vector2(365, 370));
    EXPECT_FALSE(car.getPlusAnimalButton()->isOwnVisible());
    EXPECT_FALSE(car.getMinusAnimalButton()->isOwnVisible());
    EXPECT_EQ(car.getUpSlotCount(), 0u) << "slot_per_slot of a level without Slots is 0";
    // Fewer positions than slots: the first ones move, the others stay.
    car.setUpgrade(4);
    EXPECT_EQ(car.getSlots()[0]->getPosition(), Vector2(355, 395));
    EXPECT_EQ(car.getSlots()[2]->getPosition(), Vector2(365, 370));
    EXPECT_EQ(car.getUpSlotCount(), 6u);
}

TEST(CarSlots, PrototypeCopiesKeepASetStateAndTheContent) {
    VehicleWorld w;
    cSlot proto(nullptr);
    EXPECT_EQ(proto.state, cSlot::NO_STATE);
    EXPECT_EQ(proto.content, cSlot::NO_CONTENT);
    const cSlot fresh(proto);
    EXPECT_EQ(fresh.state, cSlot::NO_STATE);
    proto.setState(cSlot::OCCUPIED);
    proto.content = PET_YAK_UP;
    const cSlot copy(proto);
    EXPECT_EQ(copy.state, cSlot::OCCUPIED);
    EXPECT_EQ(copy.content, PET_YAK_UP);
}

TEST(Vehicles, ClicksOpenTheTradeScreenUnlessTheUpgradeButtonOrATripHasThem) {
    struct sCase {
        const char* name;
        eButtonState upgradeState;
        bool trip;
        bool opens;
    } cases[] = {
        {"free", BUTTON_NORMAL, false, true},
        {"upgrade hovered", BUTTON_HOVER, false, false},
        {"upgrade pressed", BUTTON_PRESSED, false, false},
        {"trip under way", BUTTON_NORMAL, true, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            VehicleWorld w;
            w.car->getUpgradeButton()->setState(c.upgradeState);
            if (c.trip) cCarMinimap::getInstance()->addHorse(1, 0);
            w.car->clicked();
            EXPECT_EQ(cCarScreen::getInstance()->isOwnEnabled(), c.opens);
            EXPECT_EQ(cProfile::getBool(u"Tip_CarHouse"), c.opens);
            EXPECT_FALSE(cAirplaneScreen::getInstance()->isOwnEnabled());
        }
        {
            VehicleWorld w;
            w.airplane->getUpgradeButton()->setState(c.upgradeState);
            if (c.trip) cAirMinimap::getInstance()->addHorse(sHorseData{});
            w.airplane->clicked();
            EXPECT_EQ(cAirplaneScreen::getInstance()->isOwnEnabled(), c.opens);
            EXPECT_EQ(cProfile::getBool(u"Tip_AirplaneHouse"), c.opens);
            EXPECT_FALSE(cCarScreen::getInstance()->isOwnEnabled());
        }
    }
}

TEST(Car, LandingSplashesByKindAtTheGroundPositionPlusTheOffset) {
    struct sCase {
        std::string keys;
        bool splash;
    } cases[] = {
        {"SplashType='1' SplashOffset='5 7'", true},
        {"SplashType='0' SplashOffset='5 7'", true},
        {"SplashType='3' SplashOffset='5 7'", false},
        {"SplashOffset='5 7'", false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.keys);
        VehicleWorld w(c.keys);
        w.car->setHeightOffset(20);
        std::vector<cSplashEffect*> before;
        for (cView* child : w.level->getChildren())
            if (auto* s = dynamic_cast<cSplashEffect*>(child)) before.push_back(s);
        w.car->onEndFalling();
        EXPECT_EQ(w.car->getBasePosition(), Vector2(400, 380));
        std::vector<cSplashEffect*> added;
        for (cView* child : w.level->getChildren())
            if (auto* s = dynamic_cast<cSplashEffect*>(child);
                s && std::find(before.begin(), before.end(), s) == before.end())
                added.push_back(s);
        ASSERT_EQ(added.size(), c.splash ? 1u : 0u);
        if (c.splash) {
            EXPECT_EQ(added[0]->getPosition(), Vector2(405, 387));
        }
    }
}

TEST(Car, RocksOnlyWithAWavingPeriod) {
    for (const char* period : {"0", "3"}) {
        SCOPED_TRACE(period);
        VehicleWorld w(std::string("wave_x='4' wave_y='2' wave_angle_swing='0.1' waving_period='") + period + "'");
        cCar& car = *w.car;
        const Vector2 lightBefore = car.getLight().getPosition();
        const Float start = car.waveTime();
        for (int frame = 0; frame < 5; ++frame) {
            w.world.step(100);
            car.process();
        }
        if (std::string(period) == "0") {
            EXPECT_EQ(car.getFieldOffset(), Vector2(1, 0));
            EXPECT_FLOAT_EQ(car.getAngle(), 0);
            EXPECT_EQ(car.getLight().getPosition(), lightBefore);
            continue;
        }
        Float angle = 0;
        Vector2 offset;
        swingOffset(4, 2, start + 0.5f, 3, 0.1f, angle, offset);
        EXPECT_NEAR(car.getFieldOffset().x, offset.x + 1, 1e-3);
        EXPECT_NEAR(car.getFieldOffset().y, offset.y, 1e-3);
        EXPECT_NEAR(car.getAngle(), angle, 1e-3);
        EXPECT_NEAR(car.getLight().getAngle(), angle, 1e-3);
        // The light lies over the car where it is drawn, the level's offset
        // (1, 0) with the swing.
        EXPECT_NEAR(car.getLight().getPosition().x, car.getBasePosition().x + car.getFieldOffset().x, 1e-3);
        EXPECT_NEAR(car.getLight().getPosition().y,
                    car.getBasePosition().y + car.getFieldOffset().y - car.getHeightOffset(), 1e-3);
    }
}

TEST(Vehicles, InLevelUpgradesSetTripTimeAnimalButtonsAndDropRadius) {
    VehicleWorld w;
    cCarMinimap* carStrip = cCarMinimap::getInstance();
    cAirMinimap* airStrip = cAirMinimap::getInstance();
    EXPECT_FLOAT_EQ(carStrip->getTripTime(), 20);
    EXPECT_FLOAT_EQ(airStrip->getTripTime(), 25);
    // A level set from outside (a restore): the radius stays the strip's 0.
    w.airplane->setUpgrade(2);
    EXPECT_FLOAT_EQ(airStrip->getTripTime(), 19);
    EXPECT_FLOAT_EQ(airStrip->getDropRadius(), 0);
    cAirplane::onUpgrade(w.airplane->getUpgradeButton());
    EXPECT_EQ(w.airplane->getUpgrade(), 3u);
    EXPECT_FLOAT_EQ(airStrip->getTripTime(), 16);
    EXPECT_FLOAT_EQ(airStrip->getDropRadius(), 60);
    cAirplane::onUpgrade(w.airplane->getUpgradeButton());
    cAirplane::onUpgrade(w.airplane->getUpgradeButton());
    EXPECT_EQ(w.airplane->getUpgrade(), 4u) << "the top level stays";
    EXPECT_FLOAT_EQ(airStrip->getDropRadius(), 80);

    w.car->setUpgrade(1);
    EXPECT_FALSE(w.car->getAnimalButton()->isOwnVisible());
    cCar::onUpgrade(w.car->getUpgradeButton());
    EXPECT_EQ(w.car->getUpgrade(), 2u);
    EXPECT_FLOAT_EQ(carStrip->getTripTime(), 16);
    EXPECT_TRUE(w.car->getAnimalButton()->isOwnVisible());
    EXPECT_EQ(w.car->getSlots().size(), 3u);
}

TEST(Airplane, TheExtraAnimationStartsAtTheEndOfAnIdleLoopOnceTheWaitIsOver) {
    // Frames of 0.125 s add up exactly. Without a wait the extra animation
    // follows every idle loop: idle 0..2 s, extra 2..3 s, idle 3..5 s, extra
    // from 5 s.
    {
        VehicleWorld w;
        std::string timeline;
        for (int frame = 1; frame <= 44; ++frame) {
            w.world.step(125);
            w.airplane->process();
            if (frame % 4 == 0) timeline += w.airplane->isPlayingAdd() ? 'A' : 'i';
        }
        EXPECT_EQ(timeline, "iiiAAiiiiAA");
        EXPECT_EQ(w.airplane->getPictureName(), "add0.png");
    }
    // A wait drawn from 5..10 s: the first loop end at or after it.
    for (int run = 0; run < 3; ++run) {
        VehicleWorld w("", "WaitInterval='5 10'");
        const Float wait = w.airplane->getWaitTimer();
        ASSERT_GE(wait, 5);
        ASSERT_LE(wait, 10);
        const Float expected = std::ceil(wait / 2) * 2;
        Float started = -1;
        for (int frame = 1; frame <= 96 && started < 0; ++frame) {
            w.world.step(125);
            w.airplane->process();
            if (w.airplane->isPlayingAdd()) started = static_cast<Float>(frame) / 8;
        }
        EXPECT_FLOAT_EQ(started, expected) << wait;
        // Hovering off returns to the idle look at once.
        w.airplane->unhovered();
        EXPECT_FALSE(w.airplane->isPlayingAdd());
        EXPECT_EQ(w.airplane->getPictureName(), "idle0.png");
    }
}

TEST(Vehicles, SecondInstancesAreRefused) {
    VehicleWorld w;
    EXPECT_THROW(cCar(w.level.get()), String);
    EXPECT_THROW(cAirplane(w.level.get()), String);
    EXPECT_EQ(cCar::getInstance(), w.car);
    EXPECT_EQ(cAirplane::getInstance(), w.airplane);
}

// The car's animal-button tips: each once, at its button, while the car is
// free; the add and remove tips go with their buttons, the animal tip after
// the third press on the field.
TEST(Car, AnimalButtonTipsShowOnceEachAtTheirButtons) {
    VehicleWorld w;
    cLevel::resetProcessStatics();
    auto tutorial = std::make_unique<cTutorial>(nullptr);
    for (Int tip = 0; tip < TIP_COUNT; ++tip)
        if (tip != Tip_Animal && tip != Tip_AnimalAdd && tip != Tip_AnimalRemove)
            tutorial->complete(static_cast<eTip>(tip));
    cCar& car = *w.car;
    w.level->show();
    car.show();
    car.setUpgrade(cCar::ANIMAL_LEVEL);
    const auto pointedAt = [&] {
        auto* tip = dynamic_cast<cFlyingTip*>(tutorial->getActiveTip());
        return tip ? tip->getPosition() - tip->getPointOffset() : Vector2(-1, -1);
    };

    // Not in the level's first two seconds.
    w.level->setLevelTime(1);
    car.showAnimalButtons(true);
    EXPECT_EQ(tutorial->getActiveTip(), nullptr);
    w.level->setLevelTime(2);
    car.showAnimalButtons(true);
    ASSERT_NE(tutorial->getActiveTip(), nullptr);
    EXPECT_EQ(tutorial->getActiveTipId(), Tip_Animal);
    EXPECT_EQ(tutorial->getActiveTip()->getParent(), w.level.get());
    EXPECT_EQ(pointedAt(), car.getAnimalButton()->getPosition());
    // The third press on the field sends it away.
    for (int press = 1; press <= 3; ++press) {
        cLevel::onMouseClick(nullptr);
        EXPECT_FLOAT_EQ(tutorial->getActiveTip()->getFadeDirection(), press < 3 ? 1.0f : -1.0f) << press;
    }
    tutorial->clear();
    cScavenger::freeAll();

    // A standing yak brings the add button and its tip, which goes with it.
    cProductionPet* yak = w.standingPet(PET_YAK);
    car.updateAnimalInterface();
    ASSERT_TRUE(car.getPlusAnimalButton()->isOwnVisible());
    car.process();
    ASSERT_NE(tutorial->getActiveTip(), nullptr);
    EXPECT_EQ(tutorial->getActiveTipId(), Tip_AnimalAdd);
    EXPECT_EQ(pointedAt(), car.getPlusAnimalButton()->getPosition());
    delete yak;
    car.updateAnimalInterface();
    EXPECT_FLOAT_EQ(tutorial->getActiveTip()->getFadeDirection(), -1.0f);
    tutorial->clear();
    cScavenger::freeAll();

    // Shown tips do not come back.
    w.standingPet(PET_YAK);
    car.showAnimalButtons(true);
    car.process();
    EXPECT_EQ(tutorial->getActiveTip(), nullptr);
    EXPECT_TRUE(cProfile::getBool(u"Tip_Animal"));
    EXPECT_TRUE(cProfile::getBool(u"Tip_AnimalAdd"));
    EXPECT_FALSE(cProfile::getBool(u"Tip_AnimalRemove"));
    tutorial.reset();
    cScavenger::freeAll();
}
