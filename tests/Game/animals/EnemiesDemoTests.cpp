// The second demo level on the shared driver: its scheduled enemy comes down
// at a fall position a shadow time before its hour, clicks cage it, a click on
// the caged enemy takes it to the depot, and a dog bought for the next enemy
// drives that one off. Every intruder kind, walking, takes a click where it
// is drawn and leaves the field under it dry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "Game/goods/CagedEnemy.h"
#include "Common/GameMode.h"
#include "Game/buildings/Depot.h"
#include "Game/animals/Dog.h"
#include "Game/animals/Enemy.h"
#include "Game/animals/Cage.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/buildings/Well.h"
#include "Game/level/Game.h"
#include "Game/scenery/GameBack.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/effects/MoveScaleEffect.h"
#include "Game/effects/MoveSizeRotateEffect.h"
#include "Game/goods/Product.h"
#include "Game/vehicles/Airplane.h"
#include "Ui/Control.h"
#include "Ui/Picture.h"
#include "system/Math.h"
#include "system/Profile.h"
#include "Storage.h"
#include "support/GameDriver.h"

using namespace Engine;

namespace {

using qvtest::kWait;

cCagedEnemy* findCaged() {
    for (cProduct* product : cProduct::liveProducts)
        if (auto* caged = dynamic_cast<cCagedEnemy*>(product)) return caged;
    return nullptr;
}

// A click where the object is drawn: above its ground point by its height
// and shifted by its offset.
template <class T>
void clickDrawn(qvtest::GameDriver& _game, const T& _object) {
    const Vector2 drawn = _object.getGroundPos() + _object.getFieldOffset();
    _game.clickAt(drawn.x, drawn.y);
}

// Frames of a twentieth of a second: an intruder's fall and a cage's growth
// are judged frame by frame.
const qvtest::GameDriver::sOptions kFineFrames = [] {
    qvtest::GameDriver::sOptions options;
    options.frameSeconds = 0.05f;
    return options;
}();

// A first start of Anne, then the normal game's level 1 entered and its start
// panel confirmed: the level's clock runs from its first second (nothing of
// the field is waited for). Null, with a test failure, when it did not come.
cGame* levelOneClockRunning(qvtest::GameDriver& _game) {
    // A step that did not come fails the test with its own words.
    auto passed = [](const ::testing::AssertionResult& _step) {
        if (!_step) ADD_FAILURE() << _step.message();
        return static_cast<bool>(_step);
    };
    _game.start();
    if (!passed(_game.nameFirstPlayer(u"Anne"))) return nullptr;
    cLevels::getInstance()->loadXML();
    cGame* screen = _game.enterLevel(1);
    if (!screen || !passed(::testing::AssertionResult(screen->getLevel() != nullptr) << "no level")) return nullptr;
    if (!passed(_game.until([&] { return screen->isIdle(); }, kWait, "the level screen"))) return nullptr;
    return passed(_game.confirmStartPanel()) ? screen : nullptr;
}

Bool atAFallPosition(const cLevel& _level, const Vector2& _at) {
    for (const Vector2& position : _level.getEnemyFallPositions())
        if (std::fabs(position.x - _at.x) < 0.5f && std::fabs(position.y - _at.y) < 0.5f) return true;
    return false;
}

TEST(EnemiesDemo, TheScheduledEnemyIsCagedAndSoldAndABoughtDogDrivesTheNextOff) {
    qvtest::GameDriver game(kFineFrames);
    cGame* screen = levelOneClockRunning(game);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    ASSERT_FALSE(level->getEnemySchedule().empty());
    const Float due = level->getEnemySchedule().begin()->first - level->getEnemyShadowChangeTime();

    // The scheduled enemy: nothing before its time, then one at a fall
    // position.
    ASSERT_TRUE(game.until([] { return !cRegistry<cEnemy>::storage.empty(); }, due + 5, "the scheduled enemy"));
    EXPECT_GE(level->getLevelTime(), due);
    EXPECT_LT(level->getLevelTime(), due + 0.2f);
    ASSERT_EQ(cRegistry<cEnemy>::storage.size(), 1u);
    cEnemy* enemy = *cRegistry<cEnemy>::storage.begin();
    const eProduct kind = CAGED_GOODS[enemy->getEnemyKind()];
    EXPECT_TRUE(atAFallPosition(*level, enemy->getPosition()));
    ASSERT_TRUE(game.until([&] { return enemy->isOnGround(); }, 10, "the enemy landing"));

    // Clicks where it is drawn build its cage until it is caught.
    int clicks = 0;
    auto free = [&] { return cRegistry<cEnemy>::isAlive(enemy) && !enemy->isGone(); };
    while (clicks < 8 && free()) {
        clickDrawn(game, *enemy);
        ++clicks;
    }
    ASSERT_FALSE(free());
    EXPECT_GE(clicks, 3);
    cCagedEnemy* caged = findCaged();
    ASSERT_NE(caged, nullptr);
    EXPECT_EQ(caged->type, kind);
    ASSERT_TRUE(game.until([] { return cRegistry<cEnemy>::storage.empty(); }, 1, "the caught enemy gone"));

    // A click on the caged enemy takes it to the depot.
    cDepot* depot = cDepot::getInstance();
    ASSERT_NE(depot, nullptr);
    const ULong stored = depot->counts[kind];
    const Int counted = level->goalCounter(kind);
    clickDrawn(game, *caged);
    EXPECT_EQ(depot->counts[kind], stored + 1);
    EXPECT_EQ(level->goalCounter(kind), counted + 1);
    ASSERT_TRUE(game.until([] { return findCaged() == nullptr; }, 2, "the caged enemy leaving the field"));

    // The next enemy, and a dog bought near where it comes down.
    level->createEnemy(0);
    ASSERT_EQ(cRegistry<cEnemy>::storage.size(), 1u);
    cEnemy* next = *cRegistry<cEnemy>::storage.begin();
    auto* dog = dynamic_cast<cDog*>(level->createPet(PET_DOG));
    ASSERT_NE(dog, nullptr);
    dog->setPosition(next->getPosition() + Vector2(next->getPosition().x < 400 ? 150.0f : -150.0f, 40.0f));
    ASSERT_TRUE(game.until([&] { return dog->getTarget() == next; }, 15, "the dog sent after the enemy"));
    ASSERT_TRUE(game.until([&] { return !cRegistry<cDog>::isAlive(dog) && !cRegistry<cEnemy>::isAlive(next); }, 15,
                           "the dog driving the enemy off"));
    EXPECT_EQ(findCaged(), nullptr);

    ASSERT_TRUE(game.leaveLevel());
    EXPECT_TRUE(cRegistry<cEnemy>::storage.empty());
    EXPECT_TRUE(cRegistry<cDog>::storage.empty());
}

// An intruder drops onto the field; it does not hang over the top bar. While
// its shadow grows it is still in the sky, above the screen's top edge, and
// it passes the bar (the goals, the money, the clock) only as it falls.
TEST(EnemiesDemo, AnIntruderStaysOutOfSightUntilItFallsAndPassesTheTopBarFalling) {
    // The top bar of the level's HUD, from the screen's top edge.
    constexpr Float kBarBottom = 64;
    qvtest::GameDriver game(kFineFrames);
    cGame* screen = levelOneClockRunning(game);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    level->createEnemy(0);
    ASSERT_EQ(cRegistry<cEnemy>::storage.size(), 1u);
    cEnemy* enemy = *cRegistry<cEnemy>::storage.begin();
    Float overTheBar = 0, inSightWhileItsShadowGrows = 0;
    ASSERT_TRUE(game.until(
        [&] {
            if (enemy->isOnGround()) return true;
            const Float middle = enemy->getGroundPos().y + enemy->getFieldOffset().y;
            const Float top = middle - enemy->getSize().y / 2, bottom = middle + enemy->getSize().y / 2;
            if (bottom > 0 && top < kBarBottom) overTheBar += kFineFrames.frameSeconds;
            if (bottom > 0 && enemy->getShadowClock() < enemy->getShadowTime())
                inSightWhileItsShadowGrows += kFineFrames.frameSeconds;
            return false;
        },
        15, "the intruder landing"));
    EXPECT_TRUE(atAFallPosition(*level, enemy->getPosition()));
    EXPECT_EQ(inSightWhileItsShadowGrows, 0);
    EXPECT_LT(overTheBar, 1.0f);
    ASSERT_TRUE(game.leaveLevel());
}

// A caged enemy clicked while it stands at the depot: no way to go, so both
// flights, the enemy's and its cage's, keep the plain MoveEffectSpeed.
TEST(EnemiesDemo, ACagedEnemyAtTheDepotFliesAtThePlainSpeed) {
    qvtest::GameDriver game(kFineFrames);
    cGame* screen = levelOneClockRunning(game);
    ASSERT_NE(screen, nullptr);
    cDepot* depot = cDepot::getInstance();
    ASSERT_NE(depot, nullptr);
    auto* caged = new cCagedEnemy(screen->getLevel(), PRODUCT_CAGED_BEAR, CAGE_0, ENEMY_TASK_2);
    caged->setPosition(depot->getGroundPos() + Vector2(0, caged->getHeightOffset()));
    ASSERT_EQ(caged->getGroundPos(), depot->getGroundPos());
    const Float speed = caged->getMoveEffectSpeed();
    ASSERT_GT(speed, 0);
    game.step(2);
    auto flights = [&] {
        std::vector<cMoveScaleEffect*> found;
        for (cView* child : screen->getBack()->getChildren())
            if (auto* flight = dynamic_cast<cMoveScaleEffect*>(child)) found.push_back(flight);
        return found;
    };
    ASSERT_TRUE(flights().empty());
    caged->clicked();
    const std::vector<cMoveScaleEffect*> made = flights();
    ASSERT_EQ(made.size(), 2u);
    for (const cMoveScaleEffect* flight : made) {
        EXPECT_FLOAT_EQ(flight->getSpeed(), speed);
        EXPECT_TRUE(std::isfinite(flight->getSizeSpeed().x) && std::isfinite(flight->getSizeSpeed().y));
    }
    ASSERT_TRUE(game.until([&] { return flights().empty(); }, 5, "the flights landing"));
    ASSERT_TRUE(game.leaveLevel());
}

// A caught intruder left lying on the field past its time breaks out: its
// cage bursts where it lay, and the intruder flies off free, in its own look
// rather than in the caged good's, whose picture draws the bars.
TEST(EnemiesDemo, AnIntruderThatBreaksOutFliesOffWithoutItsBars) {
    qvtest::GameDriver game(kFineFrames);
    cGame* screen = levelOneClockRunning(game);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    auto* caged = new cCagedEnemy(level, PRODUCT_CAGED_BEAR, CAGE_0, ENEMY_TASK_2);
    caged->setPosition(Vector2(400, 330));
    auto flights = [&] {
        std::vector<const cMoveSizeRotateEffect*> found;
        for (cView* child : level->getChildren())
            if (auto* flight = dynamic_cast<const cMoveSizeRotateEffect*>(child)) found.push_back(flight);
        return found;
    };
    ASSERT_TRUE(flights().empty());
    caged->setAge(level->getOwnProductLifespan() + 1);
    ASSERT_TRUE(game.until([&] { return !flights().empty(); }, 2, "the intruder breaking out"));
    const std::vector<const cMoveSizeRotateEffect*> made = flights();
    ASSERT_EQ(made.size(), 1u);
    // Picture names are kept in lower case.
    EXPECT_EQ(made[0]->getPictureName(), "game/characters/w0/bear.png");
    ASSERT_TRUE(game.leaveLevel());
}

// The normal game's catalogue: Forge, then the first level of each later
// world. Each world sends its own kind of intruder.
constexpr Int kWorldFirsts[] = {1, 3, 4, 5, 6, 7, 8};

// Starts the level of the catalogue at _index, sends one intruder in and
// waits until it stands on the field; _enemy is that intruder.
void landOneIntruder(qvtest::GameDriver& _game, Int _index, cEnemy*& _enemy) {
    cLevel* level = _game.startLevel(_index) ? cLevel::getInstance() : nullptr;
    ASSERT_NE(level, nullptr);
    level->createEnemy(0);
    ASSERT_EQ(cRegistry<cEnemy>::storage.size(), 1u);
    _enemy = *cRegistry<cEnemy>::storage.begin();
    SCOPED_TRACE(ENEMY_NAMES[_enemy->getEnemyKind()]);
    ASSERT_TRUE(_game.until([&] { return _enemy->isOnGround(); }, 10, "the enemy landing"));
}

// Each intruder kind of the demo data (one per world, on its world's first
// level), walking: a click where its picture was last drawn, anywhere on the
// picture's middle, lands on it on the very frame it is drawn (its cage
// grows) and spends no water: the field under it is not watered.
TEST(EnemiesDemo, AClickOnAWalkingIntruderWhereItIsDrawnHitsItAndWatersNothing) {
    std::set<Int> kinds;
    for (const Int index : kWorldFirsts) {
        SCOPED_TRACE(index);
        qvtest::GameDriver game;
        cEnemy* enemy = nullptr;
        ASSERT_NO_FATAL_FAILURE(landOneIntruder(game, index, enemy));
        kinds.insert(enemy->getEnemyKind());
        SCOPED_TRACE(ENEMY_NAMES[enemy->getEnemyKind()]);
        cWell* well = cWell::getInstance();
        ASSERT_NE(well, nullptr);
        // Points across the middle of the picture, each aimed at the frame
        // drawn last, the intruder walking between the clicks.
        const Vector2 shares[] = {{0.5f, 0.5f}, {0.3f, 0.3f}, {0.7f, 0.7f}};
        for (const Vector2& share : shares) {
            if (!cRegistry<cEnemy>::isAlive(enemy) || enemy->isGone()) break;
            enemy->getCage()->setValue(0);
            enemy->updateSpeed();
            ASSERT_TRUE(game.runFor(0.5f));
            const Vector2 from = enemy->getPosition();
            const iGraphics::sSprite& drawn = enemy->getSprite();
            const Vector2 at(drawn.m_topLeft.x + (drawn.m_bottomRight.x - drawn.m_topLeft.x) * share.x,
                             drawn.m_topLeft.y + (drawn.m_bottomRight.y - drawn.m_topLeft.y) * share.y);
            const Float water = well->getWater();
            game.clickAt(at.x, at.y);
            EXPECT_NE(enemy->getPosition(), from) << "the intruder did not walk";
            if (!cRegistry<cEnemy>::isAlive(enemy)) break;
            EXPECT_GT(enemy->getCage()->getValue(), 0) << "missed at (" << at.x << ", " << at.y << ")";
            EXPECT_FLOAT_EQ(well->getWater(), water) << "watered at (" << at.x << ", " << at.y << ")";
        }
    }
    EXPECT_EQ(kinds.size(), static_cast<size_t>(ENEMY_KIND_COUNT));
}

// The rectangle a control is drawn over.
Rect drawnRect(cControl& _control) {
    const iGraphics::sSprite& s = _control.getSprite();
    return Rect(std::min(s.m_topLeft.x, s.m_bottomRight.x), std::min(s.m_topLeft.y, s.m_bottomRight.y),
                std::max(s.m_topLeft.x, s.m_bottomRight.x), std::max(s.m_topLeft.y, s.m_bottomRight.y));
}

Vector2 middleOf(const Rect& _r) { return Vector2((_r.x1 + _r.x2) / 2, (_r.y1 + _r.y2) / 2); }

bool overlap(const Rect& _a, const Rect& _b) {
    return _a.x1 < _b.x2 && _b.x1 < _a.x2 && _a.y1 < _b.y2 && _b.y1 < _a.y2;
}

// Each intruder kind of the demo data (walking ones and the floating one):
// the cage its clicks build stands around it, bars and base centred on the
// intruder as drawn; once caught, that cage goes with it, and the caged
// good shows no bars of its own beside its bubble. Left lying under the
// well's or the airplane's upgrade button, the caged good is drawn under the
// button's price.
TEST(EnemiesDemo, ACageStandsAroundWhatItHoldsAndACagedGoodUnderThePrices) {
    std::set<Int> kinds;
    int prices = 0;
    for (const Int index : kWorldFirsts) {
        SCOPED_TRACE(index);
        qvtest::GameDriver game;
        cEnemy* enemy = nullptr;
        ASSERT_NO_FATAL_FAILURE(landOneIntruder(game, index, enemy));
        kinds.insert(enemy->getEnemyKind());
        SCOPED_TRACE(ENEMY_NAMES[enemy->getEnemyKind()]);
        ASSERT_TRUE(game.runFor(0.5f));

        // One click: the cage shows, around the intruder where it is drawn,
        // and stays there as it walks on.
        game.click(*enemy);
        cCage& cage = *enemy->getCage();
        ASSERT_TRUE(cage.isVisible()) << "the click built no cage";
        for (int frame = 0; frame < 3; ++frame) {
            const Vector2 body = middleOf(drawnRect(*enemy));
            const Rect bars = drawnRect(cage);
            const Vector2 middle = middleOf(bars);
            EXPECT_NEAR(middle.x, body.x, 2) << "the cage stands beside the intruder";
            EXPECT_NEAR(middle.y, body.y, 2) << "the cage stands above or below the intruder";
            ASSERT_TRUE(game.step());
        }

        // Caught: its cage goes, and the caged good's bars are its bubble's.
        int clicks = 0;
        while (clicks < 12 && cRegistry<cEnemy>::isAlive(enemy) && !enemy->isGone()) {
            game.click(*enemy);
            ++clicks;
        }
        ASSERT_TRUE(!cRegistry<cEnemy>::isAlive(enemy) || enemy->isGone()) << "never caught";
        if (cRegistry<cEnemy>::isAlive(enemy)) {
            EXPECT_FALSE(enemy->getCage()->isVisible()) << "the cage stayed";
        }
        cCagedEnemy* caged = findCaged();
        ASSERT_NE(caged, nullptr);
        ASSERT_TRUE(game.step(2));
        cPicture& breakUp = *caged->getCagePicture();
        if (breakUp.isVisible()) {
            const Vector2 bubble = middleOf(drawnRect(*caged));
            const Vector2 bars = middleOf(drawnRect(breakUp));
            EXPECT_NEAR(bars.x, bubble.x, 2) << "bars drawn beside the caged good";
            EXPECT_NEAR(bars.y, bubble.y, 2) << "bars drawn above or below the caged good";
        }

        // Under the well's and the airplane's upgrade buttons: drawn under
        // the price wherever it lies.
        std::vector<cHouse*> hosts;
        if (cWell* well = cWell::getInstance()) hosts.push_back(well);
        if (cAirplane* airplane = cAirplane::getInstance()) hosts.push_back(airplane);
        for (cHouse* host : hosts) {
            cUpgradeButton* button = host->getUpgradeButton();
            if (!button || !host->isVisible() || host->isFalling()) continue;
            SCOPED_TRACE(typeid(*host).name());
            ++prices;
            // An upgrade owned beyond the building's: its button offers it.
            const WString key = modeKey(cUpgrade::itemNames[host->getItem()]);
            cProfile::setUInt(key, std::max(cProfile::getUInt(key), host->getUpgrade() + 2));
            button->updateButton();
            ASSERT_TRUE(game.step());
            ASSERT_TRUE(button->isVisible()) << "no price shows";
            const Vector2 price = middleOf(drawnRect(*button));
            // The bubble's middle on the price: its ground below by its height.
            caged->setPosition(caged->getPosition() + price - middleOf(drawnRect(*caged)));
            ASSERT_TRUE(game.step(2));
            const Rect bubble = drawnRect(*caged);
            const Rect at = drawnRect(*button);
            if (overlap(bubble, at)) {
                EXPECT_LT(caged->getDeep(), button->getDeep()) << "the bubble over the price";
            }
            if (breakUp.isVisible() && overlap(drawnRect(breakUp), at)) {
                EXPECT_LT(breakUp.getDeep(), button->getDeep()) << "the bars over the price";
            }
        }

        // Clicked, it flies to the depot with its cage, under every price
        // it passes.
        Float lowest = 1e9f;
        for (cUpgradeButton* button : cUpgradeButton::allButtons)
            if (button->isVisible()) lowest = std::min(lowest, button->getDeep());
        game.click(*caged);
        bool flew = false;
        for (int frame = 0; frame < 20; ++frame) {
            for (cControl* c : UI::getShownControls())
                if (dynamic_cast<cMoveScaleEffect*>(c)) {
                    flew = true;
                    EXPECT_LT(c->getDeep(), lowest) << "a flight to the depot over a price";
                }
            ASSERT_TRUE(game.step());
        }
        EXPECT_TRUE(flew) << "no flight to the depot";
    }
    EXPECT_EQ(kinds.size(), static_cast<size_t>(ENEMY_KIND_COUNT));
    EXPECT_GE(prices, 7) << "the well's price at least, on every level";
}

}  // namespace
