// The saved unfinished level on the demo data through the whole game: a
// level left mid-play is written to the player's file and found again,
// object by object, on the next entry of a level of the mode; files made by
// the test bring back each kind of object as the file describes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "Common/AwardStore.h"
#include "Common/Composite.h"
#include "Common/GameMode.h"
#include "Game/hud/AirMinimap.h"
#include "Game/vehicles/Airplane.h"
#include "Game/goods/CagedEnemy.h"
#include "Game/vehicles/Car.h"
#include "Game/hud/CarMinimap.h"
#include "Game/animals/Cat.h"
#include "Game/buildings/Depot.h"
#include "Game/animals/Dog.h"
#include "Game/animals/Enemy.h"
#include "Game/level/Game.h"
#include "Game/scenery/Grass.h"
#include "Game/buildings/HousePlace.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "Game/goods/Product.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/animals/ProductionPet.h"
#include "Game/level/SavedLevel.h"
#include "Game/buildings/HouseProgress.h"
#include "Game/hud/HouseTip.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/buildings/Well.h"
#include "MainMenu/MainMenu.h"
#include "Storage.h"
#include "Ui/Control.h"
#include "graphics/Texture.h"
#include "progression/Map.h"
#include "Ui/ViewHandle.h"
#include "shell/MainLoop.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/FileManager.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

using qvtest::kWait;

// The third demo level, started, its buildings landed.
cLevel* startHarbour(qvtest::GameDriver& _game) {
    cGame* screen = _game.enterLevel(2);
    if (!screen) return nullptr;
    EXPECT_TRUE(_game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
    EXPECT_TRUE(_game.confirmStartPanel());
    cLevel* level = screen->getLevel();
    EXPECT_TRUE(_game.until([&] { return !level->isFallingObjects(); }, 10, "the buildings landing"));
    return level;
}

String savedPath() { return cLevel::makeStoredLevelFullFileName(isStoryMode); }

Vector2 middle(const Rect& _rect) { return Vector2((_rect.x1 + _rect.x2) / 2, (_rect.y1 + _rect.y2) / 2); }

std::vector<Byte> savedBytes() {
    std::vector<Byte> data;
    iFileManager::getInstance()->readFile(savedPath(), data);
    return data;
}

UInt catalogueSize() { return static_cast<UInt>(cLevels::getInstance()->records.size()); }

// The files of the extension under the user's folder, found on disk.
std::vector<std::filesystem::path> filesOnDisk(const qvtest::GameDriver& _game, const char* _extension) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(_game.commonRoot()))
        if (entry.path().extension() == _extension) found.push_back(entry.path());
    return found;
}

// What of a record must come back unchanged, in an order that does not
// depend on addresses.
struct sShape {
    std::vector<std::vector<Int>> houses, plots, products;
    std::vector<Int> enemies;
    size_t grass = 0;
    bool operator==(const sShape&) const = default;
};

sShape shapeOf(const sSavedLevel& _r) {
    sShape s;
    for (const auto& h : _r.houses) s.houses.push_back({h.kind, h.place, h.upgrade, h.petA, h.petB});
    for (const auto& p : _r.plots) s.plots.push_back({p.kind, p.place, p.rubble ? 1 : 0, p.boar});
    for (const auto& p : _r.products)
        s.products.push_back({p.kind, static_cast<Int>(p.x), static_cast<Int>(p.y), p.cageLevel, p.task});
    s.enemies = _r.enemies;
    s.grass = _r.grass.size();
    for (auto* list : {&s.houses, &s.plots, &s.products}) std::sort(list->begin(), list->end());
    std::sort(s.enemies.begin(), s.enemies.end());
    return s;
}

// ---- what the player sees of the field

// One picture the renderer is handed, as a player sees it: whose it is, its
// image and the part of the image shown, where and how large it stands, how
// opaque it is.
struct sDrawn {
    std::string owner;
    std::string image;
    Float x = 0, y = 0, w = 0, h = 0;
    Float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    UInt alpha = 0;
    // A working house's animation: the frame it had is not kept.
    bool animated = false;
    // A bar (a house's, the depot's, the well's).
    bool bar = false;
};

std::ostream& operator<<(std::ostream& _out, const sDrawn& _d) {
    char text[256];
    std::snprintf(text, sizeof text, "%s %s at (%.1f, %.1f) %.1f x %.1f, uv %.3f %.3f %.3f %.3f, alpha %u",
                  _d.owner.c_str(), _d.image.c_str(), _d.x, _d.y, _d.w, _d.h, _d.u0, _d.v0, _d.u1, _d.v1, _d.alpha);
    return _out << text;
}

// The field object a drawn control belongs to; none for everything else
// (animals and enemies, which fall in anew, effects, scenery, the HUD, tips).
const char* ownerOf(const cView* _view) {
    for (const cView* v = _view; v; v = v->getParent()) {
        if (dynamic_cast<const iTip*>(v) || dynamic_cast<const cHouseTip*>(v)) return nullptr;
        if (dynamic_cast<const cGrass*>(v)) return "grass";
        if (dynamic_cast<const cHousePlace*>(v)) return "plot";
        if (dynamic_cast<const cProductionHouse*>(v)) return "house";
        if (dynamic_cast<const cCagedEnemy*>(v)) return "cage";
        if (dynamic_cast<const cProduct*>(v)) return "good";
        if (dynamic_cast<const cDepot*>(v)) return "depot";
        if (dynamic_cast<const cWell*>(v)) return "well";
        if (dynamic_cast<const cCar*>(v)) return "car";
        if (dynamic_cast<const cAirplane*>(v)) return "airplane";
        if (dynamic_cast<const cCarMinimap*>(v)) return "car trip";
        if (dynamic_cast<const cAirMinimap*>(v)) return "airplane trip";
        if (dynamic_cast<const cComposite*>(v) && v->getParent() == cLevel::getInstance()) return "place";
    }
    return nullptr;
}

std::vector<cControl*>& shownNow() {
    static std::vector<cControl*> shown;
    return shown;
}

// The field's pictures as the next frame draws them (the renderer's own walk).
std::vector<sDrawn> drawnField() {
    shownNow().clear();
    UI::forEachShownControl([](cControl* _c) { shownNow().push_back(_c); });
    std::vector<sDrawn> drawn;
    for (cControl* control : shownNow()) {
        const char* owner = ownerOf(control);
        if (!owner) continue;
        const cTexture* texture = control->getTexture();
        const auto& s = control->getSprite();
        sDrawn d;
        d.owner = owner;
        d.image = texture ? texture->getFile() : String("-");
        d.x = (s.m_topLeft.x + s.m_bottomRight.x) / 2;
        d.y = (s.m_topLeft.y + s.m_bottomRight.y) / 2;
        d.w = s.m_bottomRight.x - s.m_topLeft.x;
        d.h = s.m_bottomRight.y - s.m_topLeft.y;
        d.u0 = s.m_left;
        d.v0 = s.m_top;
        d.u1 = s.m_right;
        d.v1 = s.m_bottom;
        d.alpha = s.m_topLeft.color >> 24;
        d.animated = dynamic_cast<const cProductionHouse*>(control) != nullptr;
        d.bar = dynamic_cast<const cHouseProgress*>(control) != nullptr;
        drawn.push_back(d);
    }
    return drawn;
}

bool sameSight(const sDrawn& _a, const sDrawn& _b) {
    // The car rocks on its wheels; a house's bar fills on for a frame or two.
    const Float place = 3, size = 3, frame = _a.bar ? 0.05f : 0.01f;
    auto near = [](Float _x, Float _y, Float _limit) { return std::fabs(_x - _y) <= _limit; };
    return _a.owner == _b.owner && _a.image == _b.image && _a.bar == _b.bar &&
           near(static_cast<Float>(_a.alpha), static_cast<Float>(_b.alpha), 8) && near(_a.x, _b.x, place) &&
           near(_a.y, _b.y, place) && near(_a.w, _b.w, size) && near(_a.h, _b.h, size) &&
           (_a.animated || (near(_a.u0, _b.u0, frame) && near(_a.v0, _b.v0, frame) && near(_a.u1, _b.u1, frame) &&
                            near(_a.v1, _b.v1, frame)));
}

// The pictures of those owners drawn on one side and not on the other.
::testing::AssertionResult drawnAlike(const std::vector<sDrawn>& _left, const std::vector<sDrawn>& _back,
                                      const std::set<std::string>& _owners) {
    std::vector<sDrawn> gone, added;
    for (const sDrawn& d : _back)
        if (_owners.count(d.owner)) added.push_back(d);
    for (const sDrawn& d : _left) {
        if (!_owners.count(d.owner)) continue;
        auto it = std::find_if(added.begin(), added.end(), [&](const sDrawn& _b) { return sameSight(d, _b); });
        if (it == added.end())
            gone.push_back(d);
        else
            added.erase(it);
    }
    if (gone.empty() && added.empty()) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    for (const sDrawn& d : gone) failure << "\n  left, not drawn back: " << d;
    for (const sDrawn& d : added) failure << "\n  drawn back, not there when left: " << d;
    return failure;
}

// Each tutorial tip that comes up is read and closed, as a player does.
void readTips(std::set<Int>& _seen) {
    cTutorial* tutorial = cTutorial::getInstance();
    if (!tutorial || !tutorial->getActiveTip()) return;
    _seen.insert(tutorial->getActiveTipId());
    tutorial->hideTip(tutorial->getActiveTip(), true);
}

bool anyHouseOrPlotDown() {
    for (const cProductionHouse* house : cProductionHouse::allHouses)
        if (house->isFalling() || house->isLanding()) return true;
    for (const cHousePlace* plot : cHousePlace::allPlaces)
        if (plot->isFalling()) return true;
    return cDepot::getInstance()->isFalling() || cWell::getInstance()->isFalling();
}

}  // namespace

// A new player's Forge, left mid-play by closing the game and continued from
// the map: what the field draws comes back as the player left it (the grass
// with its amounts, the plots and the rubble in their places and looks, the
// upgraded smelter at work with its bars, the goods and the cage on the
// ground, the car on its trip, the depot and the well); the tips met before
// do not come again. Animals fall in anew, as they do on every resume.
TEST(LevelSaveDemo, AResumedLevelIsDrawnAsItWasLeft) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    cLevels::getInstance()->loadXML();
    // The shop sold the smelter's second level; the awards are won already
    // (a pop-up would hold the field until the player confirms it).
    cProfile::setUInt(modeKey(u"UpMeltHouse"), 2);
    for (Int award = 0; award < cAwardStore::AWARDS_COUNT; ++award)
        setAwardFlag(static_cast<cAwardStore::eAwardType>(award), true);
    std::vector<Int> everyTip(TIP_COUNT);
    std::iota(everyTip.begin(), everyTip.end(), 0);
    cGame* forge = game.enterLevel(1, everyTip);
    ASSERT_NE(forge, nullptr);
    std::set<Int> seen;
    ASSERT_TRUE(game.until([&] { return forge->isIdle(); }, kWait, "the level screen"));
    ASSERT_TRUE(game.confirmStartPanel());
    cLevel* level = forge->getLevel();
    auto playUntil = [&](const std::function<bool()>& _done, Float _seconds, const std::string& _what) {
        return game.until(
            [&] {
                readTips(seen);
                return _done();
            },
            _seconds, _what);
    };
    auto play = [&](Float _seconds, std::set<Int>& _tips) {
        const double end = game.gameTime() + _seconds;
        while (game.gameTime() < end) {
            game.step();
            readTips(_tips);
        }
    };
    ASSERT_TRUE(playUntil([&] { return !level->isFallingObjects(); }, 10, "the field landing"));

    // The smelter goes up a level (money and a stone), then works on ore.
    ASSERT_EQ(cProductionHouse::allHouses.size(), 1u);
    cDepot::getInstance()->addProduct(PRODUCT_STONE, 1);
    ASSERT_TRUE(playUntil([] { return (*cProductionHouse::allHouses.begin())->getUpgradeButton()->isShown(); }, 5,
                          "the smelter's upgrade button"));
    game.click(*(*cProductionHouse::allHouses.begin())->getUpgradeButton());
    ASSERT_TRUE(playUntil(
        [] { return cProductionHouse::allHouses.size() == 1 && !anyHouseOrPlotDown() &&
                    (*cProductionHouse::allHouses.begin())->getUpgrade() == 1; },
        10, "the upgraded smelter"));
    cProductionHouse* smelter = *cProductionHouse::allHouses.begin();
    cDepot::getInstance()->addProduct(PRODUCT_ORE, 3);
    // A tip that comes up on the way takes the click; the player reads it
    // and clicks again.
    auto clickUntil = [&](const Vector2& _at, const std::function<bool()>& _done) {
        for (int attempt = 0; attempt < 5 && !_done(); ++attempt) {
            play(0.3f, seen);
            game.clickAt(_at.x, _at.y);
        }
        return _done();
    };
    // Grass on three tiles: the first one withered a good part, the others
    // just grown.
    for (const Vector2 at : {Vector2(600, 380), Vector2(450, 430), Vector2(330, 400)}) {
        const size_t tufts = cRegistry<cGrass>::storage.size();
        ASSERT_TRUE(clickUntil(at, [&] { return cRegistry<cGrass>::storage.size() > tufts; })) << at.x << ", " << at.y;
        play(at.x == 600 ? 6.0f : 0.2f, seen);
    }
    play(1.5f, seen);
    ASSERT_TRUE(clickUntil(qvtest::GameDriver::drawnCentre(*smelter), [&] { return smelter->isProducing(); })) << "the smelter at work";
    // A good and a caged enemy on the ground, the car away with a load.
    auto* good = new cProduct(PRODUCT_WOOD, true);
    good->setPosition(Vector2(430, 490));
    good->setLifeTime(1.0f);
    auto* cage = new cCagedEnemy(nullptr, PRODUCT_CAGED_BEAR, CAGE_2, ENEMY_TASK_1);
    cage->setPosition(Vector2(360, 470));
    cCarMinimap::getInstance()->addHorse(120, 0);
    game.moveTo(795, 300);
    // Left where no tuft is about to wither to a frame less (five frames),
    // with the ore in the smelter and its work begun.
    ASSERT_TRUE(playUntil(
        [&] {
            if (!smelter->isWorkingPhase()) return false;
            for (const cGrass* tuft : cRegistry<cGrass>::storage) {
                const Float into = std::fmod(tuft->getValue(), tuft->getMaxValue() / 5);
                if (!tuft->isVisible() || tuft->isGrowing() || into < 0.5f) return false;
            }
            return !cTutorial::getInstance()->getActiveTip();
        },
        5, "the tufts clear of a frame's edge"));
    const std::vector<sDrawn> left = drawnField();
    // Every tuft drawn (a press on the smelter waters the ground under it as
    // well), the first one a frame or more below the full ones.
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const sDrawn& _d) { return _d.owner == "grass"; }),
              static_cast<std::ptrdiff_t>(cRegistry<cGrass>::storage.size()));
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](const sDrawn& _d) {
        return _d.owner == "grass" && _d.u1 < 0.9f;
    }));
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const sDrawn& _d) { return _d.bar && _d.owner == "house"; }),
              2)
        << "the smelter's production and overload bars";

    // The window closes mid-level; the next start continues it from the map.
    game.stop();
    game.start();
    ASSERT_TRUE(game.until([] { return cMainMenu::getInstance() && cMainMenu::getInstance()->isIdle(); }, kWait,
                           "the main menu"));
    game.step(10);
    game.click(cMainMenu::getInstance()->getMainScreen().getPlayButton());
    ASSERT_TRUE(game.throughComics([] { return cMap::getInstance() && cMap::getInstance()->getQuestion(); }, kWait,
                                   "the map's continue question"));
    ASSERT_TRUE(game.answerMap(true));
    ASSERT_TRUE(game.until([] { return cGame::getInstance() && cGame::getInstance()->getLevel()->isStarted(); },
                           kWait, "the level continued"));
    level = cGame::getInstance()->getLevel();
    EXPECT_EQ(level->getLevelIndex(), 1);
    // The first frame: what does not fall in is there at once.
    game.step();
    EXPECT_TRUE(drawnAlike(left, drawnField(), {"grass", "good", "cage", "car trip", "place"}));
    // The buildings as they land, before the smelter works on.
    ASSERT_TRUE(playUntil([] { return !anyHouseOrPlotDown(); }, 10, "the buildings landing"));
    EXPECT_TRUE(drawnAlike(left, drawnField(), {"house", "depot", "well", "car"}));
    // The plots once the boars are back on the ground to clear the rubble.
    ASSERT_TRUE(playUntil([&] { return !level->isFallingObjects(); }, 10, "the animals landing"));
    EXPECT_TRUE(drawnAlike(left, drawnField(), {"plot"}));
    // The tips met before leaving stay met.
    std::set<Int> again;
    play(10, again);
    for (Int tip : again) EXPECT_EQ(seen.count(tip), 0u) << "tip " << tip << " came again";
}

// Left for the main menu mid-play, the third demo level is in the player's
// file; entering any level of the mode brings it back without the start
// panel, object by object, and every animal that was on the field (each
// kind, the upgraded ones, the super animal, the cat and the dogs) lands on
// it again within seconds; the file stays until a newer save replaces it.
TEST(LevelSaveDemo, TheHarbourLeftMidPlayComesBackObjectByObject) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    cGame* harbour = game.startLevel(2);
    ASSERT_NE(harbour, nullptr);
    cLevel* level = harbour->getLevel();
    ASSERT_TRUE(game.runFor(1));

    // Some of everything the player may have about.
    cStatusPanel::getInstance()->changeMoney(777);
    cDepot::getInstance()->addProduct(PRODUCT_ORE, 3);
    const Vector2 centre = middle(level->getGrassZone().OutsideRect);
    auto* product = new cProduct(static_cast<eProduct>(12), true);
    product->setPosition(centre + Vector2(-40, 10));
    product->setLifeTime(2.0f);
    auto* caged = new cCagedEnemy(nullptr, PRODUCT_CAGED_BEAR, CAGE_2, ENEMY_TASK_1);
    caged->setPosition(centre + Vector2(40, -10));
    ASSERT_NE(level->growGrassOrFishFeeding(centre), nullptr);
    for (const ePet kind : {PET_BOAR, PET_BOAR_UP, PET_RAM_UP, PET_YAK_UP, PET_BULL, PET_CAT, PET_DOG})
        level->createPet(kind)->setOnGround();
    ASSERT_TRUE(game.runFor(0.5f));
    const sSavedLevel before = level->makeSavedRecord();
    ASSERT_EQ(before.levelIndex, 2);
    ASSERT_FALSE(before.houses.empty());
    ASSERT_EQ(before.products.size(), 2u);
    ASSERT_EQ(before.grass.size(), 1u);

    ASSERT_TRUE(game.leaveLevel());
    ASSERT_TRUE(cLevel::isSavedStateExist(false));
    const std::vector<Byte> bytes = savedBytes();
    const sSavedLevel saved = readSavedLevel(bytes.data(), bytes.size(), false, catalogueSize());
    EXPECT_EQ(shapeOf(saved), shapeOf(before));
    EXPECT_EQ(saved.money, 777u);
    EXPECT_EQ(saved.depot[PRODUCT_ORE], before.depot[PRODUCT_ORE]);
    EXPECT_GE(saved.pets[PET_BOAR], 1);
    for (Int k = 0; k < sSavedLevel::PETS; ++k) EXPECT_EQ(saved.pets[k], before.pets[k]) << k;
    EXPECT_EQ(saved.pets[PET_BULL], 1);
    EXPECT_EQ(saved.dogs[0] + saved.dogs[1] + saved.dogs[2] + saved.dogs[3],
              before.dogs[0] + before.dogs[1] + before.dogs[2] + before.dogs[3]);
    EXPECT_EQ(saved.cats[0] + saved.cats[1] + saved.cats[2] + saved.cats[3], 1);
    EXPECT_FLOAT_EQ(saved.levelTime, before.levelTime);

    // The map picked the first level; the saved one comes instead.
    cGame* screen = game.enterLevel(0);
    ASSERT_NE(screen, nullptr);
    cLevel* again = screen->getLevel();
    EXPECT_EQ(again->getLevelIndex(), 2);
    EXPECT_TRUE(again->isStarted());
    EXPECT_TRUE(again->isEnabled());
    EXPECT_TRUE(cStatusPanel::getInstance()->isEnabled());
    EXPECT_FALSE(screen->isStartPanelPending());
    EXPECT_FALSE(cLevelStartPanel::getInstance()->isVisible());
    EXPECT_TRUE(cLevel::isSavedStateExist(false));
    const sSavedLevel after = again->makeSavedRecord();
    EXPECT_EQ(shapeOf(after), shapeOf(saved));
    EXPECT_EQ(after.money, 777u);
    for (Int k = 0; k < PRODUCT_COUNT; ++k) EXPECT_EQ(after.depot[k], saved.depot[k]) << k;
    for (Int k = 0; k < sSavedLevel::PETS; ++k) EXPECT_EQ(after.pets[k], saved.pets[k]) << k;
    EXPECT_EQ(cRegistry<cDog>::storage.size(),
              static_cast<size_t>(saved.dogs[0] + saved.dogs[1] + saved.dogs[2] + saved.dogs[3]));
    EXPECT_GE(after.levelTime, saved.levelTime);
    // The animals fall in anew at random points: every one of them is on the
    // ground, shown, once the fall delay and the fall are over.
    auto landed = [](auto& _pets) {
        return static_cast<Int>(std::count_if(_pets.begin(), _pets.end(),
                                              [](auto* _pet) { return _pet->isOnGround() && _pet->isVisible(); }));
    };
    auto allLanded = [&] {
        for (Int k = 0; k < sSavedLevel::PETS; ++k)
            if (landed(cProductionPet::kindPets[k]) != saved.pets[k]) return false;
        return landed(cCat::cats) == 1 &&
               landed(cRegistry<cDog>::storage) == saved.dogs[0] + saved.dogs[1] + saved.dogs[2] + saved.dogs[3];
    };
    EXPECT_TRUE(game.until(allLanded, 4, "every animal landed again after its fall delay and fall"));
    // The product keeps its age; the caged enemy comes back at the cage time
    // of 4 seconds, whatever its age was.
    for (const sSavedLevel::sProduct& p : after.products) {
        SCOPED_TRACE(p.kind);
        if (p.kind == 12) {
            EXPECT_GE(p.lifetime, 2.0f);
            EXPECT_LT(p.lifetime, 4.0f);
        } else {
            EXPECT_GE(p.lifetime, 4.0f);
            EXPECT_LT(p.lifetime, 6.0f);
        }
    }

    // Leaving again writes the level again; closing the game mid-level too.
    ASSERT_TRUE(game.leaveLevel());
    EXPECT_TRUE(cLevel::isSavedStateExist(false));
    ASSERT_NE(game.enterLevel(1), nullptr);
    EXPECT_EQ(cGame::getInstance()->getLevel()->getLevelIndex(), 2);
    EXPECT_TRUE(cLevel::isSavedStateExist(false));
    game.step(5);
    game.stop();
    EXPECT_EQ(filesOnDisk(game, ".save").size(), 1u);
}

// A finished level and a confirmed restart leave no file behind.
TEST(LevelSaveDemo, AFinishedOrRestartedLevelLeavesNoFile) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    cLevels::getInstance()->loadXML();
    for (Int result : {1, 3}) {
        SCOPED_TRACE(result);
        cLevel* level = startHarbour(game);
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(game.runFor(0.5f));
        if (result == 1) level->setFinished(true);
        cGame::getInstance()->exitLevel(result);
        // A handle: the screen that follows may be made at the same address.
        const tViewHandle<cGame> screen(cGame::getInstance());
        ASSERT_TRUE(game.until([&] { return !screen; }, kWait, "the screen to go"));
        EXPECT_FALSE(cLevel::isSavedStateExist(false));
        ASSERT_TRUE(game.switchTo(LOOP_MAIN_MENU));
    }
}

// Files written by the test: each kind of object comes back as the file
// says, on the demo level's own field.
TEST(LevelSaveDemo, EachKindOfObjectComesBackAsTheFileSays) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    cGame* harbour = game.startLevel(2);
    ASSERT_NE(harbour, nullptr);
    cLevel* level = harbour->getLevel();
    sSavedLevel base = level->makeSavedRecord();
    const Vector2 centre = middle(level->getGrassZone().OutsideRect);
    const UInt dogLevel = cProfile::getUInt(modeKey(u"UpDog"));
    cGame::getInstance()->exitLevel(3);
    ASSERT_TRUE(game.switchTo(LOOP_MAIN_MENU));

    base.houses.clear();
    base.plots.clear();
    base.products.clear();
    base.grass.clear();
    base.enemies.clear();
    std::fill(std::begin(base.pets), std::end(base.pets), 0);
    std::fill(std::begin(base.dogs), std::end(base.dogs), 0);
    std::fill(std::begin(base.cats), std::end(base.cats), 0);

    struct sCase {
        const char* name;
        std::function<void(sSavedLevel&)> change;
        std::function<void(cLevel&)> check;
    };
    const sCase cases[] = {
        {"a well refilled before the leave still counts as the well used (no award for a level won without it)",
         [](sSavedLevel& r) { r.wellRefilled = true; },
         [](cLevel& l) { EXPECT_TRUE(l.getBuildingUpgradedFlag()); }},
        {"a car away on its trip comes back on the road",
         [](sSavedLevel& r) {
             r.carTripSum = 340;
             r.carTripTime = 1.5f;
         },
         [](cLevel&) {
             EXPECT_EQ(cCarMinimap::getInstance()->getTripCost(), 340u);
             EXPECT_GE(cCarMinimap::getInstance()->getTripElapsed(), 1.5f);
             EXPECT_FALSE(cCar::getInstance()->isVisible());
         }},
        {"a caged enemy (the world's bear) keeps its cage level and task and starts at a cage time of 4 s",
         [centre](sSavedLevel& r) {
             r.products.push_back({PRODUCT_CAGED_BEAR, 9.0f, centre.x, centre.y, 3, 2});
         },
         [](cLevel&) {
             const cCagedEnemy* caged = nullptr;
             for (cProduct* p : cProduct::liveProducts)
                 if (auto* c = dynamic_cast<cCagedEnemy*>(p)) caged = c;
             ASSERT_NE(caged, nullptr);
             EXPECT_EQ(caged->type, PRODUCT_CAGED_BEAR);
             EXPECT_EQ(caged->getCageLevel(), CAGE_3);
             EXPECT_EQ(caged->getTask(), ENEMY_TASK_2);
             EXPECT_GE(caged->getAge(), 4.0f);
             EXPECT_LT(caged->getAge(), 6.0f);
         }},
        {"dogs of two levels come back as two dogs at the player's level",
         [](sSavedLevel& r) {
             r.dogs[1] = 1;
             r.dogs[2] = 1;
         },
         [dogLevel](cLevel&) {
             ASSERT_EQ(cRegistry<cDog>::storage.size(), 2u);
             for (const cDog* dog : cRegistry<cDog>::storage) EXPECT_EQ(dog->getLevel(), dogLevel);
         }},
        {"a working house resumes with its time, count and overload",
         [](sSavedLevel& r) {
             r.houses.push_back({3, 1, 15, 15, 2, 0, 0.5f, 0, 4, 0.25f});
         },
         [](cLevel&) {
             ASSERT_EQ(cProductionHouse::allHouses.size(), 1u);
             const cProductionHouse* house = *cProductionHouse::allHouses.begin();
             EXPECT_TRUE(house->isWorking());
             EXPECT_EQ(house->getPlaceIndex(), 0);
             EXPECT_EQ(house->getUpgrade(), 1u);
             EXPECT_EQ(house->getProductionCount(), 2u);
             EXPECT_GE(house->getProductionTime(), 0.5f);
             EXPECT_FLOAT_EQ(house->getOverload(), 0.25f);
         }},
        {"rubble with its boar is worked again (on the harbour's third place, the smelter's)",
         [](sSavedLevel& r) {
             r.plots.push_back({HOUSE_MELT, 2, true, 0});
         },
         [](cLevel&) {
             ASSERT_EQ(cHousePlace::allPlaces.size(), 1u);
             const cHousePlace* plot = *cHousePlace::allPlaces.begin();
             EXPECT_TRUE(plot->isBroken());
             EXPECT_TRUE(plot->isWork());
             EXPECT_EQ(plot->getBoarKind(), PET_BOAR);
         }},
        {"grass on the field but outside the zone or past the grid is dropped",
         [centre](sSavedLevel& r) {
             // Amounts that last the few frames before the check: a tuft
             // withers from its first played frame.
             r.grass.push_back({centre.x, centre.y, 50.0f});
             r.grass.push_back({centre.x + 1, centre.y + 1, 50.0f});  // the same tile
             r.grass.push_back({5, 5, 50.0f});
             r.grass.push_back({795, 595, 50.0f});
         },
         [](cLevel&) { EXPECT_EQ(cRegistry<cGrass>::storage.size(), 1u); }},
        {"a tuft comes back at its amount and withers on as the level's clock runs, to its end",
         [centre](sSavedLevel& r) {
             r.grass.push_back({centre.x, centre.y, 60.0f});
         },
         [&game, savedTime = base.levelTime](cLevel& l) {
             ASSERT_EQ(cRegistry<cGrass>::storage.size(), 1u);
             const cGrass* tuft = *cRegistry<cGrass>::storage.begin();
             const Float lifespan = tuft->getLifespan();
             const Float rate = tuft->getMaxValue() / lifespan;
             // Withered only as much as the level has been played.
             EXPECT_NEAR(60.0f - tuft->getValue(), rate * (l.getLevelTime() - savedTime), rate * 0.05f);
             const Float value = tuft->getValue();
             const Float clock = l.getLevelTime();
             ASSERT_TRUE(game.runFor(1));
             EXPECT_GT(l.getLevelTime() - clock, 0.9f);
             EXPECT_NEAR(value - tuft->getValue(), rate * (l.getLevelTime() - clock), rate * 0.05f);
             EXPECT_FLOAT_EQ(tuft->getShownValue(), tuft->getValue());
             EXPECT_TRUE(game.until([] { return cRegistry<cGrass>::storage.empty(); }, lifespan, "the tuft's end"));
         }},
        {"an enemy the level had sent by the saved time comes back once",
         [](sSavedLevel& r) {
             // Saved with the schedule's 60 s bear on the field: it was sent
             // at 57 s, its shadow time before.
             r.levelTime = 60;
             r.enemies = {0};
         },
         [](cLevel& l) {
             EXPECT_EQ(cRegistry<cEnemy>::storage.size(), 1u);
             ASSERT_FALSE(l.getEnemySchedule().empty());
             EXPECT_FLOAT_EQ(l.getEnemySchedule().begin()->first, 240.0f);
         }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        sSavedLevel r = base;
        c.change(r);
        const std::vector<Byte> image = writeSavedLevel(r);
        iFileManager::getInstance()->writeFile(savedPath(), image.data(), static_cast<ULong>(image.size()));
        cGame* screen = game.enterLevel(0);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->getLevel()->getLevelIndex(), 2);
        EXPECT_TRUE(cLevel::isSavedStateExist(false));  // kept until the level ends
        // The first frames of play, once the farm has fallen in.
        ASSERT_TRUE(game.until(
            [&] { return screen->isIdle() && screen->getLevel()->isReady() && !screen->getLevel()->isFallingIn(); },
            kWait, "play"));
        game.step(2);
        c.check(*screen->getLevel());
        screen->exitLevel(3);
        ASSERT_TRUE(game.switchTo(LOOP_MAIN_MENU));
    }
}

// A damaged file: the map's look at it sets it aside (the map asks nothing),
// and the level of the map's pick starts new.
TEST(LevelSaveDemo, ADamagedFileStartsTheLevelNewAndIsSetAside) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    cGame* harbour = game.startLevel(2);
    ASSERT_NE(harbour, nullptr);
    cLevel* level = harbour->getLevel();
    std::vector<Byte> image = writeSavedLevel(level->makeSavedRecord());
    cGame::getInstance()->exitLevel(3);
    ASSERT_TRUE(game.switchTo(LOOP_MAIN_MENU));
    image.push_back(0);
    iFileManager::getInstance()->writeFile(savedPath(), image.data(), static_cast<ULong>(image.size()));
    EXPECT_EQ(cLevel::getSavedStateLevel(false), cLevel::NO_SAVED_LEVEL);
    EXPECT_EQ(filesOnDisk(game, ".broken").size(), 1u);
    cGame* screen = game.enterLevel(1);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getLevel()->getLevelIndex(), 1);
    EXPECT_FALSE(screen->getLevel()->isStarted());
    EXPECT_FALSE(cLevel::isSavedStateExist(false));
    EXPECT_EQ(filesOnDisk(game, ".broken").size(), 1u);
}

// The schedule sends one enemy a frame. The harbour's two entries (60 s and
// 240 s, each sent its 3 s shadow time early) fall due in one frame: the
// first enemy is sent, the second waits for the next frame, and the level is
// left in between. Continued, both enemies are on the field and nothing is
// left to come (the entries due by the saved time are dropped).
TEST(LevelSaveDemo, EnemiesDueInTheSameFrameAllComeToTheContinuedLevel) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    cGame* harbour = game.startLevel(2);
    ASSERT_NE(harbour, nullptr);
    cLevel* level = harbour->getLevel();
    ASSERT_EQ(level->getEnemySchedule().size(), 2u);
    level->setLevelTime(240);
    ASSERT_TRUE(game.step());
    ASSERT_EQ(cRegistry<cEnemy>::storage.size(), 1u) << "one enemy a frame";
    ASSERT_EQ(level->getEnemySchedule().size(), 1u) << "the second waits for the next frame";
    level->saveOnLeave();
    ASSERT_TRUE(game.leaveLevel());

    cGame* screen = game.enterLevel(0);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
    ASSERT_TRUE(screen->getLevel()->isStarted());
    EXPECT_EQ(cRegistry<cEnemy>::storage.size(), 2u) << "the enemy still to come was dropped";
    EXPECT_TRUE(screen->getLevel()->getEnemySchedule().empty());
    screen->getLevel()->setNoSave(true);
}

// A frame may be much longer than 1/30 s (the game steps at most 1/MinFps
// s a frame): a level near the longest time a saved level holds, played on
// with long frames, stops its clock there, and what its leave writes reads
// back and continues.
TEST(LevelSaveDemo, ALevelPlayedOnWithLongFramesWritesWhatItsReaderTakes) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver::sOptions options;
    options.frameSeconds = 0.1f;
    qvtest::GameDriver game(options);
    cGame* meadow = game.startLevel(0);
    ASSERT_NE(meadow, nullptr);
    cLevel* level = meadow->getLevel();
    level->setLevelTime(sSavedLevel::LONGEST_LEVEL_TIME - 6);
    ASSERT_TRUE(game.runFor(15));
    EXPECT_EQ(level->getLevelTime(), sSavedLevel::LONGEST_LEVEL_TIME);
    ASSERT_TRUE(game.leaveLevel());
    const std::vector<Byte> bytes = savedBytes();
    sSavedLevel saved;
    EXPECT_NO_THROW(saved = readSavedLevel(bytes.data(), bytes.size(), false, catalogueSize()));
    EXPECT_EQ(saved.levelTime, sSavedLevel::LONGEST_LEVEL_TIME);
    EXPECT_LE(saved.timer, sSavedLevel::LONGEST_LEVEL_TIME);
    EXPECT_LE(saved.enemyTimer, sSavedLevel::LONGEST_LEVEL_TIME);

    cGame* screen = game.enterLevel(0);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
    EXPECT_TRUE(screen->getLevel()->isStarted()) << "the game's own file was refused";
    EXPECT_EQ(screen->getLevel()->getLevelTime(), sSavedLevel::LONGEST_LEVEL_TIME);
    screen->getLevel()->setNoSave(true);
}
