// The saved unfinished level against the level it names and the player it
// belongs to, through the whole game on the demo data: a file that does not
// fit (an animal its world lacks, a level the player has not opened, values
// no game writes) or that cannot be put into the level is set aside, the
// player told, and the level starts anew, every time, without a fatal error;
// and a level continued grants no award its play before the leave lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Common/AwardStore.h"
#include "Common/GameMode.h"
#include "Game/animals/Cat.h"
#include "Game/animals/ProductionPet.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/goods/Product.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/level/SavedLevel.h"
#include "MainMenu/MainMenu.h"
#include "progression/Map.h"
#include "platform/filesystem/FileSystem.h"
#include "shell/MainLoop.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/ErrorLog.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

using qvtest::kWait;

String savedPath() { return cLevel::makeStoredLevelFullFileName(false); }

std::filesystem::path savedOnDisk() {
    return std::filesystem::path(iFileManager::getInstance()->commonDiskPath(savedPath()));
}

void writeSaved(const std::vector<Byte>& _image) {
    iFileManager::getInstance()->writeFile(savedPath(), _image.data(), static_cast<ULong>(_image.size()));
}

std::vector<Byte> savedBytes() {
    std::vector<Byte> data;
    iFileManager::getInstance()->readFile(savedPath(), data);
    return data;
}

// The files set aside beside the saved level.
size_t setAside(const qvtest::GameDriver& _game) {
    size_t found = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(_game.commonRoot()))
        if (entry.path().filename().string().find(".save.broken") != std::string::npos) ++found;
    return found;
}

// The main menu stands, idle, ready for Play.
::testing::AssertionResult mainMenuStands(qvtest::GameDriver& _game) {
    return _game.until([] { return cMainMenu::getInstance() && cMainMenu::getInstance()->isIdle(); }, kWait,
                       "the main menu");
}

// The file system of the test in place while it lives.
class ScopedFileSystem {
public:
    explicit ScopedFileSystem(std::unique_ptr<platform::iFileSystem> _system) {
        platform::setFileSystem(std::move(_system));
    }
    ~ScopedFileSystem() { platform::setFileSystem(nullptr); }
    ScopedFileSystem(const ScopedFileSystem&) = delete;
    ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;
};

// The saved level cannot be renamed (aside); every other file can.
class cSavedLevelStaysPut : public platform::cFaultyFileSystem {
public:
    int rename(const std::string& _from, const std::string& _to) override {
        if (_from.size() >= 5 && _from.compare(_from.size() - 5, 5, ".save") == 0) {
            errno = EACCES;
            return -1;
        }
        return platform::cFaultyFileSystem::rename(_from, _to);
    }
};

std::string boxesSince(const qvtest::GameDriver& _game, size_t _from) {
    std::string all;
    const auto& boxes = _game.messageBoxes().boxes();
    for (size_t i = _from; i < boxes.size(); ++i) all += boxes[i].text + "\n";
    return all;
}

// The first level played a moment with Anne and left for the main menu: its
// saved record (the file as the game wrote it).
sSavedLevel leaveTheMeadow(qvtest::GameDriver& _game) {
    cGame* meadow = _game.startLevel(0);
    EXPECT_NE(meadow, nullptr);
    if (!meadow) return {};
    EXPECT_TRUE(_game.runFor(1));
    EXPECT_TRUE(_game.leaveLevel());
    const std::vector<Byte> bytes = savedBytes();
    return readSavedLevel(bytes.data(), bytes.size(), false, static_cast<UInt>(cLevels::getInstance()->records.size()));
}

// The level screen entered as after "Continue": the saved level of the mode
// is built when it passes, else the pick (the first level) starts anew.
cGame* continueLevel(qvtest::GameDriver& _game) {
    cGame* screen = _game.enterLevel(0);
    if (!screen) return nullptr;
    EXPECT_TRUE(_game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
    return screen;
}

// The error log's lines while it lives, each handed on to the log's writer.
class ErrorLogLines {
public:
    ErrorLogLines() {
        lines().clear();
        previous() = setErrorLogHook(&keep);
    }
    ~ErrorLogLines() { setErrorLogHook(previous()); }
    ErrorLogLines(const ErrorLogLines&) = delete;
    ErrorLogLines& operator=(const ErrorLogLines&) = delete;
    // How many lines hold _part.
    static size_t count(const std::string& _part) {
        return static_cast<size_t>(std::count_if(lines().begin(), lines().end(), [&](const std::string& _line) {
            return _line.find(_part) != std::string::npos;
        }));
    }
    static std::string all() {
        std::string text;
        for (const std::string& line : lines()) text += line + "\n";
        return text;
    }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> kept;
        return kept;
    }
    static ErrorLogHook& previous() {
        static ErrorLogHook hook = nullptr;
        return hook;
    }
    static void keep(const String& _text) {
        lines().push_back(_text);
        if (previous()) previous()(_text);
    }
};

}  // namespace

// Each kind of misfit, written into the player's file: continuing goes on
// without a fatal error, twice in a row; the first level starts anew, never
// the level the file names; the file is set aside and the player told,
// naming it.
TEST(SavedLevelCheckDemo, AFileThatDoesNotFitItsLevelOrPlayerStartsTheLevelAnew) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    const sSavedLevel base = leaveTheMeadow(game);
    ASSERT_EQ(base.levelIndex, 0);
    struct sCase {
        const char* what;
        std::function<void(sSavedLevel&)> change;
    };
    const sCase cases[] = {
        {"a unicorn on the first world's field", [](sSavedLevel& r) { r.pets[PET_UNICORN] = 1; }},
        {"a level the player has not opened", [](sSavedLevel& r) { r.levelIndex = 5; }},
        {"a goal counter at 2147483647", [](sSavedLevel& r) { r.goalCounters[PRODUCT_WOOL] = 2147483647; }},
        {"a goal counter below zero", [](sSavedLevel& r) { r.goalCounters[PRODUCT_WOOL] = -1; }},
        {"a clock of 9,999,999 s", [](sSavedLevel& r) { r.levelTime = 9999999.0f; }},
        {"a good at 1e30",
         [](sSavedLevel& r) {
             r.products.push_back({PRODUCT_WOOL, 1, 1e30f, 400, 0, 0});
         }},
        {"a good at -5000",
         [](sSavedLevel& r) {
             r.products.push_back({PRODUCT_WOOL, 1, 300, -5000, 0, 0});
         }},
        {"an airplane trip of 45 kinds x 1000 goods",
         [](sSavedLevel& r) {
             r.airTripPrice = 100;
             r.airTripTime = 1;
             r.airGoods.clear();
             for (UInt kind = 0; kind < 45; ++kind) r.airGoods.insert(r.airGoods.end(), {kind, 1000u});
         }},
        {"an airplane trip of 200 wool",
         [](sSavedLevel& r) {
             r.airTripPrice = 100;
             r.airTripTime = 1;
             r.airGoods = {PRODUCT_WOOL, 200};
         }},
        // Passes the file's own checks; the level's field has three places.
        {"a house on the sixth place",
         [](sSavedLevel& r) {
             r.houses.push_back({3, 0, 15, 15, 0, 0, 0, 5, 0, 0});
         }},
        // States no play of the meadow reaches: the first froze the game at
        // every continue (the depot laid out a box per good).
        {"a depot stock of 2147483647 ore", [](sSavedLevel& r) { r.depot[PRODUCT_ORE] = 2147483647; }},
        {"100000 ore, above the depot's room at its highest upgrade",
         [](sSavedLevel& r) { r.depot[PRODUCT_ORE] = 100000; }},
        {"a quarry on a place where the meadow has none",
         [](sSavedLevel& r) {
             r.houses.push_back({HOUSE_STONE_MINE, 0, 15, 15, 0, 0, 0, 1, 0, 0});
         }},
        {"two houses on the spinnery's place",
         [](sSavedLevel& r) {
             r.houses.push_back({HOUSE_SPINNERY, 0, 15, 15, 0, 0, 0, 0, 0, 0});
         }},
        {"water at 3e38", [](sSavedLevel& r) { r.water = 3e38f; }},
        {"goods lost below zero", [](sSavedLevel& r) { r.objectsLost = -1; }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        sSavedLevel r = base;
        c.change(r);
        const std::vector<Byte> image = writeSavedLevel(r);
        for (Int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first continue" : "second continue");
            resetPlayerNotices();
            const size_t aside = setAside(game);
            // No last good copy to fall back on (see SavedFilesDemo for one).
            cLevel::deleteSavedState(false);
            writeSaved(image);
            const size_t shown = game.messageBoxes().boxes().size();
            cGame* screen = continueLevel(game);
            ASSERT_NE(screen, nullptr);
            ASSERT_TRUE(game.running());
            EXPECT_EQ(screen->getLevel()->getLevelIndex(), 0) << "the level the file names was played";
            EXPECT_FALSE(screen->getLevel()->isStarted()) << "the level starts anew, with its start panel";
            EXPECT_TRUE(screen->isStartPanelPending() || !screen->getLevel()->isEnabled());
            EXPECT_TRUE(cProductionHouse::allHouses.size() == 1) << "the first level's own house, no other";
            EXPECT_FALSE(cLevel::isSavedStateExist(false));
            EXPECT_EQ(setAside(game), aside + 1) << "the refused file is kept aside";
            const std::string told = boxesSince(game, shown);
            EXPECT_NE(told.find("\"" + savedOnDisk().string() + "\" (the unfinished level) was damaged"),
                      std::string::npos)
                << told;
            EXPECT_EQ(told.find("Restart the game"), std::string::npos) << told;
            ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
            screen->exitLevel(3);
            ASSERT_TRUE(game.switchTo(LOOP_MAIN_MENU));
        }
    }
}

// Through the map, as the player continues: Play finds the file, refuses it
// before asking anything and says so; the map stands and the first level is
// played from its card, new, twice in a row.
TEST(SavedLevelCheckDemo, TheMapOffersNoLevelItWouldRefuse) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    const sSavedLevel base = leaveTheMeadow(game);
    const struct {
        const char* what;
        std::function<void(sSavedLevel&)> change;
    } cases[] = {
        {"a unicorn on the first world's field", [](sSavedLevel& r) { r.pets[PET_UNICORN] = 1; }},
        {"a level the player has not opened", [](sSavedLevel& r) { r.levelIndex = 5; }},
    };
    for (const auto& c : cases)
        for (Int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(c.what) + (round == 0 ? ", first" : ", second"));
            resetPlayerNotices();
            sSavedLevel r = base;
            c.change(r);
            cLevel::deleteSavedState(false);
            writeSaved(writeSavedLevel(r));
            const size_t shown = game.messageBoxes().boxes().size();
            ASSERT_TRUE(mainMenuStands(game));
            ASSERT_TRUE(game.openMap(false)) << "the map asked to continue a level it would refuse";
            EXPECT_EQ(cMap::getInstance()->getQuestion(), nullptr);
            EXPECT_NE(boxesSince(game, shown).find("(the unfinished level) was damaged"), std::string::npos);
            cGame* screen = game.pickOnMap(0);
            ASSERT_NE(screen, nullptr);
            ASSERT_TRUE(game.running());
            EXPECT_EQ(screen->getLevel()->getLevelIndex(), 0);
            EXPECT_FALSE(screen->getLevel()->isStarted());
            ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
            screen->exitLevel(3);
            ASSERT_TRUE(game.switchTo(LOOP_MAIN_MENU));
        }
}

// A file that passes its checks but cannot be put into the level: Forge's
// smithy plot holds a smithy, and the smithy's definition in the data names
// pictures of its upgrades that are not there (the level's load and the
// plot read what is there; only a smithy built fails). The half-built level
// goes; its last good copy is resumed when there is one, else the level
// starts anew as a new one would; the file is set aside (or, when it cannot
// be moved, left where it is, its copy read where it stands) and the player
// told what the level is continued from; the next continue finds nothing to
// fail on.
TEST(SavedLevelCheckDemo, AFileWhoseRestoreFailsLeavesNoHalfLevel) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    constexpr Int kForge = 1;
    constexpr Int kSmithyPlace = 1;
    const char* data = std::getenv("QV_DATA_DIR");
    ASSERT_NE(data, nullptr);
    const std::string smithy = "Game/Houses/w0/SmithHouse.xml";
    std::ifstream in(std::filesystem::path(data) / smithy, std::ios::binary);
    std::string definition((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string looks = "Game/Houses/w0/Smith/house_";
    size_t renamed = 0;
    for (size_t at = definition.find(looks); at != std::string::npos; at = definition.find(looks, at + 1), ++renamed)
        definition.replace(at, looks.size(), "Game/Houses/w0/Smith/gone_");
    ASSERT_GT(renamed, 0u) << "the smithy's upgrade pictures in " << smithy;
    qvtest::GameDriver::sOptions options;
    options.files[smithy] = definition;
    qvtest::GameDriver game(options);
    ASSERT_NE(game.startLevel(kForge), nullptr);
    ASSERT_TRUE(game.runFor(1));
    ASSERT_TRUE(game.leaveLevel());
    const std::vector<Byte> bytes = savedBytes();
    const sSavedLevel left = readSavedLevel(bytes.data(), bytes.size(), false,
                                            static_cast<UInt>(cLevels::getInstance()->records.size()));
    ASSERT_EQ(left.levelIndex, kForge);
    const cLevels::sLevel& forge = cLevels::getInstance()->records[kForge];
    const ULong startMoney = forge.StartMoney;
    sSavedLevel good = left;
    good.money = static_cast<UInt>(startMoney + 111);
    sSavedLevel bad = left;
    // The smithy built on its plot, as the shop's smithy would be.
    const size_t plots = bad.plots.size();
    std::erase_if(bad.plots, [&](const sSavedLevel::sPlot& _plot) { return _plot.place == kSmithyPlace; });
    ASSERT_EQ(bad.plots.size() + 1, plots) << "Forge's smithy plot";
    bad.houses.push_back({HOUSE_SMITH, 0, PET_NONE, PET_NONE, 0, 0, 0, kSmithyPlace, 0, 0});
    bad.pets[PET_BOAR] = 3;
    const size_t startBoars = static_cast<size_t>(std::count(forge.StartPets.begin(), forge.StartPets.end(), PET_BOAR));
    const struct {
        const char* what;
        bool lastCopy;
        // The saved level cannot be renamed aside.
        bool staysPut;
        const char* told;
    } cases[] = {
        {"no last copy", false, false,
         "(the unfinished level) was damaged and could not be restored; the level starts anew"},
        {"a good last copy", true, false, "(the unfinished level) was damaged; its last good copy was restored"},
        {"a good last copy, the file not movable", true, true,
         "(the unfinished level) was damaged and cannot be moved aside: it is left as it is, and the level is "
         "continued from its last good copy"},
    };
    for (size_t row = 0; row < std::size(cases); ++row) {
        const auto& c = cases[row];
        const bool lastCopy = c.lastCopy;
        SCOPED_TRACE(c.what);
        resetPlayerNotices();
        cLevel::deleteSavedState(false);
        if (lastCopy) writeSaved(writeSavedLevel(good));
        // Bytes of their own each round: a file failed once is refused
        // before its restore from then on.
        bad.money = static_cast<UInt>(startMoney + 777 + row);
        writeSaved(writeSavedLevel(bad));
        std::optional<ScopedFileSystem> staysPut;
        if (c.staysPut) staysPut.emplace(std::make_unique<cSavedLevelStaysPut>());
        const size_t aside = setAside(game);
        const size_t shown = game.messageBoxes().boxes().size();
        cGame* screen = nullptr;
        {
            const ErrorLogLines log;
            screen = continueLevel(game);
            // The restore was begun and failed, the file was not refused
            // before it.
            EXPECT_EQ(ErrorLogLines::count("is refused (it could not be restored"), 1u) << ErrorLogLines::all();
            EXPECT_EQ(ErrorLogLines::count("is refused (Saved level:"), 0u) << ErrorLogLines::all();
        }
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(game.running());
        cLevel* level = screen->getLevel();
        EXPECT_FALSE(level->isRestoreFailed());
        EXPECT_EQ(level->getLevelIndex(), kForge);
        EXPECT_EQ(level->isStarted(), lastCopy);
        EXPECT_EQ(cStatusPanel::getInstance()->getMoney(), lastCopy ? good.money : startMoney);
        EXPECT_EQ(cProductionHouse::allHouses.size(), 1u) << "only the level's own house";
        for (const cProductionHouse* house : cProductionHouse::allHouses) EXPECT_NE(house->getKind(), HOUSE_SMITH);
        if (!lastCopy) {
            EXPECT_EQ(cProductionPet::kindPets[PET_BOAR].size(), startBoars) << "only the level's own animals";
        }
        EXPECT_EQ(cLevel::isSavedStateExist(false), lastCopy);
        EXPECT_EQ(setAside(game), aside + (c.staysPut ? 0 : 1));
        EXPECT_NE(boxesSince(game, shown).find(c.told), std::string::npos) << boxesSince(game, shown);
        EXPECT_EQ(boxesSince(game, shown).find("starts anew") != std::string::npos, !lastCopy)
            << boxesSince(game, shown);
        ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
        screen->exitLevel(3);
        ASSERT_TRUE(game.switchTo(LOOP_MAIN_MENU));
        // Nothing to fail on again: the good copy is resumed, or a new level.
        const size_t before = game.messageBoxes().boxes().size();
        cGame* again = continueLevel(game);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->getLevel()->isStarted(), lastCopy);
        EXPECT_EQ(game.messageBoxes().boxes().size(), before) << boxesSince(game, before);
        again->exitLevel(3);
        ASSERT_TRUE(game.switchTo(LOOP_MAIN_MENU));
    }
}

// A refused file that cannot be renamed aside stays where it is, never
// deleted; it is not failed on again in the run: no second word, the map
// asks nothing, a new level leaves it in place.
TEST(SavedLevelCheckDemo, ARefusedFileThatCannotBeSetAsideStaysAndIsNotFailedOnAgain) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    sSavedLevel r = leaveTheMeadow(game);
    r.pets[PET_UNICORN] = 2;
    const std::vector<Byte> image = writeSavedLevel(r);
    cLevel::deleteSavedState(false);
    writeSaved(image);
    resetPlayerNotices();
    const ScopedFileSystem faulty(std::make_unique<cSavedLevelStaysPut>());
    const size_t shown = game.messageBoxes().boxes().size();
    cGame* screen = continueLevel(game);
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->getLevel()->isStarted());
    const std::string told = boxesSince(game, shown);
    EXPECT_NE(told.find("could not be set aside and stays where it is"), std::string::npos) << told;
    EXPECT_TRUE(cLevel::isSavedStateLeftRefused(false));
    screen->exitLevel(3);
    ASSERT_TRUE(game.switchTo(LOOP_MAIN_MENU));
    EXPECT_EQ(savedBytes(), image) << "the refused file is left as it was";
    const size_t before = game.messageBoxes().boxes().size();
    ASSERT_TRUE(mainMenuStands(game));
    ASSERT_TRUE(game.openMap(false));
    EXPECT_EQ(cMap::getInstance()->getQuestion(), nullptr);
    cGame* again = game.pickOnMap(0);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->getLevel()->isStarted());
    EXPECT_EQ(game.messageBoxes().boxes().size(), before) << boxesSince(game, before);
    EXPECT_EQ(savedBytes(), image);
}

// The awards a level's play before a leave decides: upgrade (or not), leave,
// continue, win; pick a good by hand (or not), leave, continue, win with a
// cat. A file of the older form (no award facts) grants the cats' award no
// more; its upgraded buildings still show.
TEST(SavedLevelCheckDemo, AContinuedLevelGrantsOnlyTheAwardsItsWholePlayEarned) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    struct sCase {
        const char* what;
        bool upgrade;
        bool pickByHand;
        bool olderForm;
        bool noUpgradesAward;
        bool catsAward;
    };
    const sCase cases[] = {
        {"upgraded before the leave", true, false, false, false, true},
        {"picked by hand before the leave", false, true, false, true, false},
        {"neither", false, false, false, true, true},
        {"neither, in a file of the older form", false, false, true, true, false},
        {"upgraded, in a file of the older form", true, false, true, false, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::GameDriver game;
        cGame* meadow = game.startLevel(0);
        ASSERT_NE(meadow, nullptr);
        cLevel* level = meadow->getLevel();
        ASSERT_TRUE(game.runFor(2.5f));
        level->createPet(PET_CAT)->setOnGround();
        // What the player has bought lets the house go up a level.
        cProfile::setUInt(modeKey(u"UpSpinneryHouse"), 4);
        if (c.upgrade) {
            cStatusPanel::getInstance()->changeMoney(100000);
            ASSERT_EQ(cProductionHouse::allHouses.size(), 1u);
            cProductionHouse* house = *cProductionHouse::allHouses.begin();
            const UInt before = house->getUpgrade();
            house->houseUpgrade();
            ASSERT_EQ(house->getUpgrade(), before + 1);
        }
        if (c.pickByHand) {
            auto* wool = new cProduct(PRODUCT_WOOL, true);
            wool->setPosition(Vector2(400, 420));
            ASSERT_TRUE(game.runFor(0.5f));
            wool->clicked();
            ASSERT_TRUE(level->getAwardFlag(cLevel::AWARD_FLAG_PICKED_BY_HAND));
        }
        ASSERT_TRUE(game.leaveLevel());
        if (c.olderForm) {
            std::vector<Byte> bytes = savedBytes();
            bytes.resize(bytes.size() - sSavedLevel::AWARD_FACTS_SIZE);
            writeSaved(bytes);
        }
        cGame* screen = continueLevel(game);
        ASSERT_NE(screen, nullptr);
        level = screen->getLevel();
        ASSERT_TRUE(level->isStarted()) << "resumed; told: " << boxesSince(game, 0);
        ASSERT_FALSE(cCat::cats.empty());
        const ULong noUpgrades = getAwardCounter(cAwardStore::AWARD_17);
        const ULong cats = getAwardCounter(cAwardStore::AWARD_16);
        level->preFinish();
        EXPECT_EQ(getAwardCounter(cAwardStore::AWARD_17), noUpgrades + (c.noUpgradesAward ? 1 : 0));
        EXPECT_EQ(getAwardCounter(cAwardStore::AWARD_16), cats + (c.catsAward ? 1 : 0));
        game.stop();
    }
}
