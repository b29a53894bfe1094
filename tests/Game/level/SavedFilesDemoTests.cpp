// A player's saved files through the whole game on the demo data, when the
// per-user folder or the saved level lets the game down: a folder that takes
// no writes does not end the game at Play, a resumed level keeps its file
// until it ends, and a saved level that does not read is set aside, its last
// good copy tried, and the player told which file it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/level/SavedLevel.h"
#include "system/keeper/UserFileKeeper.h"
#include "Game/ScriptedPlayer.h"
#include "Game/panels/GameMenu.h"
#include "Game/panels/LevelStartPanel.h"
#include "Common/YesNoPanel.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "MainMenu/SelectUser.h"
#include "Ui/MultilineTextBox.h"
#include "platform/input/DikCodes.h"
#include "progression/LevelInfo.h"
#include "progression/Map.h"
#include "platform/clock/Clock.h"
#include "platform/filesystem/FileSystem.h"
#include "shell/MainLoop.h"
#include "shell/WinMain.h"
#include "support/GameDriver.h"
#include "support/OverDisk.h"
#include "support/Unavailable.h"
#include "support/UnreadableFile.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"
#include "system/Profile.h"

using namespace Engine;
using Op = platform::cFaultyFileSystem::eOp;
using qvtest::eUnreadable;

namespace {

using qvtest::kWait;

String savedPath() { return cLevel::makeStoredLevelFullFileName(false); }

std::vector<Byte> savedBytes() {
    std::vector<Byte> data;
    iFileManager::getInstance()->readFile(savedPath(), data);
    return data;
}

UInt catalogueSize() { return static_cast<UInt>(cLevels::getInstance()->records.size()); }

// The texts of the boxes shown since the count.
std::string boxesSince(const qvtest::GameDriver& _game, size_t _from) {
    std::string all;
    const auto& boxes = _game.messageBoxes().boxes();
    for (size_t i = _from; i < boxes.size(); ++i) all += boxes[i].text + "\n";
    return all;
}

// A first start with the player Anne, then the third demo level left
// mid-play: its saved file's bytes (none when a step failed).
std::vector<Byte> leaveTheHarbour(qvtest::GameDriver& _game) {
    _game.start();
    if (!_game.nameFirstPlayer(u"Anne")) return {};
    cLevels::getInstance()->loadXML();
    cGame* harbour = _game.enterLevel(2);
    if (!harbour) return {};
    EXPECT_TRUE(_game.until([&] { return harbour->isIdle(); }, kWait, "the level screen"));
    EXPECT_TRUE(_game.confirmStartPanel());
    EXPECT_TRUE(_game.runFor(1));
    cStatusPanel::getInstance()->changeMoney(555);
    EXPECT_TRUE(_game.leaveLevel());
    return cLevel::isSavedStateExist(false) ? savedBytes() : std::vector<Byte>{};
}

class ScopedFileSystem {
public:
    platform::cFaultyFileSystem* install() {
        auto owned = std::make_unique<platform::cFaultyFileSystem>();
        platform::cFaultyFileSystem* raw = owned.get();
        platform::setFileSystem(std::move(owned));
        return raw;
    }
    ~ScopedFileSystem() { platform::setFileSystem(nullptr); }
};

}  // namespace

// A per-user folder that takes no writes (read-only, full, gone with a file
// in its place) after the player was named: Play still leads to the map and
// the game runs on; the player hears once that the game cannot save, and
// which file.
TEST(SavedFilesDemo, PlayGoesOnWhenThePerUserFolderTakesNoWrites) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const struct {
        const char* what;
        int error;  // 0: the folder really replaced by a file
        const char* words;
    } cases[] = {
        {"read-only folder", EROFS, "its folder is read-only"},
        {"full disk", ENOSPC, "the disk is full"},
        {"folder gone, a file in its place", 0, "a file stands where its folder should be"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetPlayerNotices();
        qvtest::GameDriver game;
        game.start();
        ASSERT_TRUE(game.nameFirstPlayer(u"Ann"));
        const size_t shown = game.messageBoxes().boxes().size();
        ScopedFileSystem fileSystem;
        if (c.error == 0) {
            const std::filesystem::path folder = game.commonRoot() / "Quorvin Farm";
            std::filesystem::remove_all(folder);
            std::ofstream(folder) << "not a folder";
        } else if (c.error == ENOSPC) {
            fileSystem.install()->failNext(Op::Write, ENOSPC, 1000000);
        } else {
            fileSystem.install()->failCreates(c.error);
        }
        ASSERT_TRUE(game.openMap(false));
        ASSERT_TRUE(game.runFor(1));
        EXPECT_TRUE(game.running());
        const std::string told = boxesSince(game, shown);
        EXPECT_NE(told.find("The game cannot save \""), std::string::npos) << told;
        EXPECT_NE(told.find(c.words), std::string::npos) << told;
        game.stop();
    }
}

// A resumed level keeps its saved file while it runs: a crash, a kill or a
// lost display then costs nothing. The level's end removes the file, with
// its last good copy.
TEST(SavedFilesDemo, AResumedLevelKeepsItsFileUntilItEnds) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    const std::vector<Byte> left = leaveTheHarbour(game);
    ASSERT_FALSE(left.empty());

    cGame* screen = game.enterLevel(0);
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();
    ASSERT_EQ(level->getLevelIndex(), 2);
    ASSERT_TRUE(game.runFor(2));
    // Mid-play: the file is there, whole, as it was left.
    ASSERT_TRUE(cLevel::isSavedStateExist(false));
    EXPECT_EQ(savedBytes(), left);
    const sSavedLevel kept = readSavedLevel(left.data(), left.size(), false, catalogueSize());
    EXPECT_EQ(kept.money, 555u);

    level->preFinish();
    EXPECT_FALSE(cLevel::isSavedStateExist(false));
    EXPECT_FALSE(iFileManager::getInstance()->isExist(savedPath() + ".last"));
}

// A saved level that does not read (damaged bytes, a level index outside the
// catalogue, money or a clock no game can have) or cannot be opened at all (a
// folder in its place, a link to nothing, mode 000) is set aside and its last
// good copy resumed when it reads; else a new level starts. Either way the
// player is told, naming the file and saying what was wrong with it: one
// that could not be opened is not called damaged.
TEST(SavedFilesDemo, ASavedLevelThatDoesNotReadTellsThePlayer) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    const std::vector<Byte> good = leaveTheHarbour(game);
    ASSERT_FALSE(good.empty());
    const sSavedLevel record = readSavedLevel(good.data(), good.size(), false, catalogueSize());

    auto changed = [&](void (*change)(sSavedLevel&)) {
        sSavedLevel r = record;
        change(r);
        return writeSavedLevel(r);
    };
    std::vector<Byte> badIndex = good;
    const std::int32_t outside = 0x7FFFFFFF;
    std::memcpy(badIndex.data(), &outside, sizeof outside);
    const std::string damagedNoCopy =
        "was damaged and could not be restored; the level starts anew. The damaged copy is kept beside it.";
    const std::string damagedRestored = "was damaged; its last good copy was restored.";
    auto unreadable = [](eUnreadable _how, bool _withLast) {
        const std::string why = "could not be read (" + std::string(qvtest::unreadableWords(_how)) + ")";
        return why + (_withLast ? "; its last good copy was restored."
                                : " and could not be restored; the level starts anew. What stood there is kept "
                                  "beside it as it was.");
    };
    const struct {
        std::string what;
        std::vector<Byte> bytes;         // what the file holds, unless it cannot be opened
        std::optional<eUnreadable> how;  // why it cannot be opened
        bool withLast;
        std::string told;
    } cases[] = {
        {"cut short, no last copy", std::vector<Byte>(good.begin(), good.begin() + 9), {}, false, damagedNoCopy},
        {"a level outside the catalogue, a good last copy", badIndex, {}, true, damagedRestored},
        {"money 4294967295", changed([](sSavedLevel& r) { r.money = 4294967295u; }), {}, false, damagedNoCopy},
        {"a clock of 3e38 seconds", changed([](sSavedLevel& r) { r.levelTime = 3e38f; }), {}, true, damagedRestored},
        {"a clock of -1e9 seconds", changed([](sSavedLevel& r) { r.levelTime = -1e9f; }), {}, false, damagedNoCopy},
        {"a folder in its place, a good last copy",
         {},
         eUnreadable::Folder,
         true,
         unreadable(eUnreadable::Folder, true)},
        {"mode 000, a good last copy",
         {},
         eUnreadable::NoPermission,
         true,
         unreadable(eUnreadable::NoPermission, true)},
        {"a link to nothing, no last copy",
         {},
         eUnreadable::DanglingLink,
         false,
         unreadable(eUnreadable::DanglingLink, false)},
    };
    iFileManager* files = iFileManager::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetPlayerNotices();
        cLevel::deleteSavedState(false);
        const String path = savedPath();
        const std::filesystem::path disk = files->commonDiskPath(path);
        if (c.withLast) files->writeFile(path, good.data(), static_cast<ULong>(good.size()));
        if (c.how) {
            files->writeFile(path, "x", 1);  // a good one before it becomes the last copy
            qvtest::makeUnreadable(disk, *c.how);
        } else {
            files->writeFile(path, c.bytes.data(), static_cast<ULong>(c.bytes.size()));
        }
        const size_t shown = game.messageBoxes().boxes().size();
        cGame* screen = nullptr;
        {
            const qvtest::cObeyFileModes obey;
            if (c.how) {
                ASSERT_TRUE(qvtest::reallyUnreadable(disk)) << "the test cannot make the file unreadable here";
            }
            screen = game.enterLevel(0);
        }
        ASSERT_NE(screen, nullptr);
        const Int expected = c.withLast ? 2 : 0;
        EXPECT_EQ(screen->getLevel()->getLevelIndex(), expected);
        EXPECT_EQ(screen->getLevel()->isStarted(), c.withLast) << "resumed from the last good copy";
        const std::string told = boxesSince(game, shown);
        EXPECT_NE(told.find("\"" + disk.string() + "\" (the unfinished level) " + c.told), std::string::npos) << told;
        const std::filesystem::path aside = disk.string() + ".broken";
        EXPECT_TRUE(std::filesystem::symlink_status(aside).type() != std::filesystem::file_type::not_found)
            << "the bad one is kept aside";
        std::filesystem::remove_all(aside);
        ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
        ASSERT_TRUE(game.leaveLevel());
    }
}

// In a folder that takes no writes (read-only, or no permission), a saved
// level missing beside its whole last good copy, or damaged beside it, is
// continued from the copy where it stands, as every other kind of the
// player's files reads its copy: nothing is called lost or started anew,
// and a missing file is called damaged by no one.
TEST(SavedFilesDemo, ASavedLevelReadsItsLastGoodCopyWhereItStands) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    const std::vector<Byte> good = leaveTheHarbour(game);
    ASSERT_FALSE(good.empty());
    const struct {
        const char* what;
        int error;     // what every change of the folder fails with
        bool missing;  // the file missing (else damaged) beside its copy
    } cases[] = {
        {"missing, a read-only folder", EROFS, true},
        {"damaged, a read-only folder", EROFS, false},
        {"missing, no permission", EACCES, true},
        {"damaged, no permission", EACCES, false},
    };
    iFileManager* files = iFileManager::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row as a run of its own: what was refused in one is news in
        // the next.
        resetPlayerNotices();
        cLevel::forgetRefusedSavedStates();
        cLevel::deleteSavedState(false);
        const String path = savedPath();
        const std::filesystem::path disk = files->commonDiskPath(path);
        files->writeFile(path, good.data(), static_cast<ULong>(good.size()));
        files->writeFile(path, "damaged", 7);  // the good one becomes the last copy
        if (c.missing) {
            ASSERT_TRUE(files->deleteFile(path));
        }
        const size_t shown = game.messageBoxes().boxes().size();
        cGame* screen = nullptr;
        {
            ScopedFileSystem fileSystem;
            platform::cFaultyFileSystem* faulty = fileSystem.install();
            faulty->failCreates(c.error);
            for (const Op op : {Op::Rename, Op::Unlink, Op::MakeDirectory})
                faulty->failNext(op, c.error, 1000000);
            screen = game.enterLevel(0);
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->getLevel()->getLevelIndex(), 2);
            EXPECT_TRUE(screen->getLevel()->isStarted()) << "continued from the last good copy";
            const std::string told = boxesSince(game, shown);
            EXPECT_EQ(told.find("starts anew"), std::string::npos) << told;
            EXPECT_EQ(told.find("could not be restored"), std::string::npos) << told;
            if (c.missing) {
                EXPECT_EQ(told.find("damaged"), std::string::npos) << told;
            } else {
                EXPECT_NE(told.find("\"" + disk.string() + "\" (the unfinished level) was damaged"), std::string::npos)
                    << told;
            }
            ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
        }
        EXPECT_EQ(std::filesystem::exists(disk), !c.missing) << "nothing was moved";
        ASSERT_TRUE(game.leaveLevel());
    }
}

namespace {

// The level left on a full disk is kept in memory; the player's choices
// after that, on the map, in the level and in the main menu.
enum class eChoice { ContinueAtTheMap, ContinueOnItsLine, NoKeepsIt, Restart, DeletePlayer, End };

// The Play button of the standing main screen, the comics on the way paged
// through, until the map asks its question or stands without one.
::testing::AssertionResult mapOpens(qvtest::GameDriver& _game) {
    cMainMenu* menu = cMainMenu::getInstance();
    if (!menu ||
        !_game.until([&] { return menu->isIdle() && menu->getMainScreen().isVisible(); }, kWait, "the main screen"))
        return ::testing::AssertionFailure() << "the main screen does not stand";
    _game.step(10);
    _game.click(menu->getMainScreen().getPlayButton());
    return _game.throughComics(
        [] { return qvtest::GameDriver::mapReady() || (cMap::getInstance() && cMap::getInstance()->getQuestion()); },
        120, "the map");
}

// The map's question stands and asks to continue the unfinished level.
::testing::AssertionResult asksToContinue(qvtest::GameDriver& _game) {
    cMap* map = cMap::getInstance();
    if (!map) return ::testing::AssertionFailure() << "no map";
    // The award the map presents on the way is looked at and closed.
    closeAwards(
        _game, 10, [](Int) {}, [] {});
    auto asked = _game.until([&] { return map->getQuestion() && map->getQuestion()->isIdle(); }, kWait,
                             "the map's question");
    if (!asked) return asked;
    const WString text = map->getQuestion()->getQuestion()->getText();
    if (text != map->continueQuestion(static_cast<UInt>(cMap::savedLevel())))
        return ::testing::AssertionFailure() << "the map asks \"" << text.narrow() << "\"";
    return ::testing::AssertionSuccess();
}

// The level's clock as the saved level of the mode on disk holds it; -1
// without one.
Float clockOnDisk() {
    if (!iFileManager::getInstance()->isExist(savedPath())) return -1;
    const std::vector<Byte> bytes = savedBytes();
    return readSavedLevel(bytes.data(), bytes.size(), false, catalogueSize()).levelTime;
}

}  // namespace

// A level left on a full disk is kept while the game runs and is the
// level's newest state for every choice after it, with or without an older
// save of it on disk: the map asks to continue it and Continue goes on from
// it (on either question), No keeps it; a choice that drops it is asked
// first; deleting its player forgets it; the end writes it once space is
// made.
TEST(SavedFilesDemo, ALevelKeptAfterAFullDiskIsTheOneEveryChoiceMeets) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const struct {
        const char* what;
        eChoice choice;
    } choices[] = {
        {"Continue at the map's opening", eChoice::ContinueAtTheMap},
        {"the level's line on the map, Continue", eChoice::ContinueOnItsLine},
        {"No at the map's question: kept", eChoice::NoKeepsIt},
        {"Continue, then restart", eChoice::Restart},
        {"its player deleted", eChoice::DeletePlayer},
        {"the game's end", eChoice::End},
    };
    for (const auto& c : choices) {
        for (const bool older : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (older ? ", an older save on disk" : ", no save on disk"));
            // Each row on its own: a failed step ends the row, not the table.
            [&] {
                resetPlayerNotices();
                qvtest::GameDriver game;
                game.start();
                ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
                cLevels::getInstance()->loadXML();
                // The first level: one the map shows on a line, whatever the
                // player bought.
                cGame* screen = game.enterLevel(0);
                ASSERT_NE(screen, nullptr);
                ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
                ASSERT_TRUE(game.confirmStartPanel());
                ASSERT_TRUE(game.runFor(1));
                cLevel* level = screen->getLevel();
                // The save of an earlier leave, a second older than the one
                // kept.
                if (older) {
                    const std::vector<Byte> earlier = writeSavedLevel(level->makeSavedRecord());
                    iFileManager::getInstance()->writeFile(savedPath(), earlier.data(),
                                                           static_cast<ULong>(earlier.size()));
                }
                const Float before = clockOnDisk();
                ASSERT_TRUE(game.runFor(1));
                const String path = savedPath();
                const String id = cProfile::getInstance()->getProfileID();
                const Float left = level->getLevelTime();
                const std::filesystem::path disk = iFileManager::getInstance()->commonDiskPath(path);
                const UInt levelCount = catalogueSize();
                std::optional<ScopedFileSystem> full(std::in_place);
                full->install()->failNext(Op::Write, ENOSPC, 1000000);
                if (c.choice == eChoice::ContinueOnItsLine) {
                    // Left for the map, which asks nothing on its own.
                    screen->exitLevel(2);
                    ASSERT_TRUE(game.until(qvtest::GameDriver::mapReady, kWait, "the map"));
                } else {
                    ASSERT_TRUE(game.leaveLevel());
                }
                ASSERT_TRUE(cUserFileKeeper::isKeptUnwritten(path));
                ASSERT_EQ(clockOnDisk(), before);

                // What the choice leaves: the level's clock on disk once the game
                // ended with space made (-1: nothing there).
                Float afterEnd = left;
                switch (c.choice) {
                    case eChoice::ContinueAtTheMap:
                    case eChoice::ContinueOnItsLine:
                    case eChoice::Restart: {
                        if (c.choice == eChoice::ContinueOnItsLine) {
                            closeAwards(
                                game, 10, [](Int) {}, [] {});
                            ASSERT_TRUE(game.until(qvtest::GameDriver::mapReady, kWait, "the map"));
                            cLevelInfo* line = qvtest::GameDriver::mapLineOf(0);
                            ASSERT_NE(line, nullptr);
                            game.click(*line);
                        } else {
                            ASSERT_TRUE(mapOpens(game));
                        }
                        ASSERT_TRUE(asksToContinue(game));
                        ASSERT_TRUE(game.answerMap(true));
                        ASSERT_TRUE(game.until(
                            [] { return cGame::getInstance() && cGame::getInstance()->getLevel()->isStarted(); }, kWait,
                            "the level continued"));
                        level = cGame::getInstance()->getLevel();
                        EXPECT_EQ(level->getLevelIndex(), 0);
                        // It goes on where it was left, not at the older save.
                        EXPECT_GE(level->getLevelTime(), left);
                        EXPECT_LT(level->getLevelTime(), left + 0.5f);
                        if (c.choice == eChoice::Restart) {
                            game.key(platform::dik::Escape);
                            ASSERT_TRUE(game.until(qvtest::GameDriver::pauseMenuReady, kWait, "the menu"));
                            cGameMenu* menu = cGameMenu::getInstance();
                            game.click(*menu->getRestartButton());
                            ASSERT_TRUE(game.until([&] { return menu->getQuestion() && menu->getQuestion()->isIdle(); },
                                                   kWait, "the restart question"));
                            game.click(*menu->getQuestion()->getYesButton());
                            ASSERT_TRUE(game.until(
                                [] {
                                    return cLevelStartPanel::getInstance() &&
                                           cLevelStartPanel::getInstance()->isVisible();
                                },
                                kWait * 4, "the level anew"));
                            EXPECT_FALSE(cUserFileKeeper::isKeptUnwritten(path));
                            afterEnd = -1;  // the new level is not begun: nothing to save
                        } else {
                            ASSERT_TRUE(game.runFor(1));
                            afterEnd = level->getLevelTime();  // saved as the game ends
                        }
                        break;
                    }
                    case eChoice::NoKeepsIt:
                        ASSERT_TRUE(mapOpens(game));
                        ASSERT_TRUE(asksToContinue(game));
                        ASSERT_TRUE(game.answerMap(false));
                        ASSERT_TRUE(game.until(qvtest::GameDriver::mapReady, kWait, "the map"));
                        EXPECT_TRUE(cUserFileKeeper::isKeptUnwritten(path));  // No throws nothing away
                        break;
                    case eChoice::DeletePlayer: {
                        full.reset();  // space made: nothing stops a write from now on
                        cMainMenu* menu = cMainMenu::getInstance();
                        ASSERT_TRUE(game.until([&] { return menu->isIdle() && menu->getMainScreen().isVisible(); },
                                               kWait, "the main screen"));
                        game.step(10);
                        game.click(menu->getMainScreen().getChangeUserButton());
                        cSelectUser* select = cSelectUser::getInstance();
                        ASSERT_NE(select, nullptr);
                        ASSERT_TRUE(game.until([&] { return select->isIdle() && select->isVisible(); }, kWait,
                                               "the player list"));
                        ASSERT_EQ(select->getUserList().getRowCount(), 1u);
                        game.click(*select->getUserList().getRows()[0]);
                        game.click(select->getDeleteButton());
                        game.step(30);
                        game.key(platform::dik::Return);  // yes
                        ASSERT_TRUE(game.until([&] { return select->isIdle() && select->isVisible(); }, kWait,
                                               "the player list after the deletion"));
                        EXPECT_TRUE(cProfile::getInstance() == nullptr ||
                                    cProfile::getInstance()->getProfiles().empty());
                        EXPECT_FALSE(cUserFileKeeper::hasUnwritten());
                        afterEnd = -1;
                        break;
                    }
                    case eChoice::End: break;
                }
                full.reset();
                game.stop();
                EXPECT_FALSE(cUserFileKeeper::hasUnwritten());
                // What the next start finds; the deleted player's ID has no saved
                // level either.
                EXPECT_EQ(std::filesystem::exists(disk), afterEnd >= 0) << disk << " (player " << id << ")";
                if (afterEnd >= 0 && std::filesystem::exists(disk)) {
                    std::ifstream in(disk, std::ios::binary);
                    const std::vector<Byte> bytes((std::istreambuf_iterator<char>(in)),
                                                  std::istreambuf_iterator<char>());
                    const sSavedLevel saved = readSavedLevel(bytes.data(), bytes.size(), false, levelCount);
                    EXPECT_GE(saved.levelTime, left) << "nothing of the kept play is lost";
                    EXPECT_NEAR(saved.levelTime, afterEnd, 0.1f);
                }
            }();
        }
    }
}

namespace {

// The disk of a system short of descriptors for a while of game time: every
// open fails with too many open files from `from` until `until` (the
// platform clock's milliseconds, which the driver moves when the game
// sleeps). Opens come from the loader's worker too.
class cShortageFor : public qvtest::cOverDisk {
public:
    cShortageFor(std::uint32_t _from, std::uint32_t _until) : m_from(_from), m_until(_until) {}
    int open(const std::string& path, unsigned flags) override {
        const std::uint32_t now = platform::clock().milliseconds();
        if (now >= m_from && now < m_until) {
            m_refused.fetch_add(1);
            errno = EMFILE;
            return -1;
        }
        return disk().open(path, flags);
    }
    int refused() const { return m_refused.load(); }

private:
    std::uint32_t m_from;
    std::uint32_t m_until;
    std::atomic<int> m_refused{0};
};

}  // namespace

// Descriptors short for longer than the game's files usually wait, while
// the player has a level to keep: the leave of the level waits the shortage
// out, the player told once what the game waits for, and goes on to the
// main menu by itself; and an end that meets the shortage with a level kept
// unsaved waits for it to pass before it gives the level up. An end in a
// level with the players' progress changed too has two saves held back: it
// waits once for both, longer than one save alone used to wait, and tries
// the level again after the progress went through. Either way the level is
// saved once descriptors come back and nothing is lost.
TEST(SavedFilesDemo, AShortageOfDescriptorsThatPassesIsWaitedOutWithPlayUnsaved) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    enum class eStrikes {
        AtTheLeave,     // the shortage strikes at the leave
        AtTheEndKept,   // at the end, a level kept from a full disk
        AtTheEndInPlay  // at the end, in the level, the players' progress changed as well
    };
    const struct {
        const char* what;
        eStrikes strikes;
        std::uint32_t lasting;  // milliseconds of game time
    } cases[] = {
        {"over the leave of the level, 18 s", eStrikes::AtTheLeave, 18000},
        {"at the end, a level kept unsaved, 8 s", eStrikes::AtTheEndKept, 8000},
        {"at the end in the level, the progress changed, 40 s", eStrikes::AtTheEndInPlay, 40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        [&] {
            resetPlayerNotices();
            qvtest::GameDriver game;
            cGame* screen = game.startLevel(0);
            ASSERT_NE(screen, nullptr);
            ASSERT_TRUE(game.runFor(2));
            const Float left = screen->getLevel()->getLevelTime();
            const std::filesystem::path disk = iFileManager::getInstance()->commonDiskPath(savedPath());
            const UInt levelCount = catalogueSize();
            const size_t written = game.messageBoxes().writtenOut().size();
            cShortageFor* shortage = nullptr;
            const auto shortFromNow = [&] {
                const std::uint32_t now = platform::clock().milliseconds();
                auto owned = std::make_unique<cShortageFor>(now, now + c.lasting);
                shortage = owned.get();
                platform::setFileSystem(std::move(owned));
            };
            const std::filesystem::path progress = iFileManager::getInstance()->commonDiskPath(
                cProfile::getProfilesDir() + cProfile::getInstance()->getProfileID() + ".xml");
            switch (c.strikes) {
                case eStrikes::AtTheLeave:
                    shortFromNow();
                    ASSERT_TRUE(game.leaveLevel());
                    EXPECT_GT(shortage->refused(), 0);
                    break;
                case eStrikes::AtTheEndKept: {
                    {
                        ScopedFileSystem full;
                        full.install()->failNext(Op::Write, ENOSPC, 1000000);
                        ASSERT_TRUE(game.leaveLevel());
                    }
                    ASSERT_TRUE(cUserFileKeeper::hasUnwritten());
                    shortFromNow();
                    break;
                }
                case eStrikes::AtTheEndInPlay:
                    cProfile::setInt(u"ShortageMark", 4321);
                    ASSERT_TRUE(cProfile::getInstance()->isUnsaved());
                    shortFromNow();
                    break;
            }
            game.stop();
            platform::setFileSystem(nullptr);
            if (c.strikes == eStrikes::AtTheEndInPlay) {
                std::ifstream in(progress, std::ios::binary);
                std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                // Its text is UTF-16: the digits' high bytes go.
                std::erase(bytes, '\0');
                EXPECT_NE(bytes.find("ShortageMark"), std::string::npos) << "the progress was not saved: " << progress;
                EXPECT_NE(bytes.find("4321"), std::string::npos) << "the progress was not saved: " << progress;
            }
            EXPECT_FALSE(playLostAtEnd()) << "the game would end with exit status " << kExitPlayLost;
            // Told once what the game waits for, on standard error.
            std::string told;
            const auto& out = game.messageBoxes().writtenOut();
            int waits = 0;
            for (size_t i = written; i < out.size(); ++i) {
                told += out[i].text + "\n";
                if (out[i].text.find("waits") != std::string::npos) ++waits;
            }
            EXPECT_EQ(waits, 1) << told;
            EXPECT_NE(told.find("Close other programs"), std::string::npos) << told;
            ASSERT_TRUE(std::filesystem::exists(disk)) << disk;
            std::ifstream in(disk, std::ios::binary);
            const std::vector<Byte> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const sSavedLevel saved = readSavedLevel(bytes.data(), bytes.size(), false, levelCount);
            EXPECT_GE(saved.levelTime, left) << "nothing of the play is lost";
        }();
    }
}

// Descriptors short past the end's bound, with the level in play and the
// players' progress both unsaved: the end waits once, for both, and no
// longer than its bound; then it names each of them as lost, once, and the
// status says play was lost.
TEST(SavedFilesDemo, AnEndShortOfDescriptorsPastItsBoundNamesEachLoss) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    resetPlayerNotices();
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(0);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(game.runFor(2));
    cProfile::setInt(u"ShortageMark", 4321);
    const size_t written = game.messageBoxes().writtenOut().size();
    const size_t shown = game.messageBoxes().boxes().size();
    const std::uint32_t from = platform::clock().milliseconds();
    const std::uint32_t hour = 3600000;
    platform::setFileSystem(std::make_unique<cShortageFor>(from, from + hour));
    game.stop();
    const std::uint32_t waited = platform::clock().milliseconds() - from;
    platform::setFileSystem(nullptr);
    EXPECT_TRUE(playLostAtEnd());
    EXPECT_GE(waited, 30000u) << "given up before the end's bound";
    EXPECT_LT(waited, 75000u) << "waited past the end's bound";
    // In a box or written out, as the box comes.
    std::string told = boxesSince(game, shown);
    const auto& out = game.messageBoxes().writtenOut();
    for (size_t i = written; i < out.size(); ++i) told += out[i].text + "\n";
    for (const char* lost : {"The unfinished level was not saved", "The players' progress was not saved"}) {
        EXPECT_NE(told.find(lost), std::string::npos) << told;
        EXPECT_EQ(told.find(lost), told.rfind(lost)) << told;
    }
    EXPECT_EQ(told.find("waits"), told.rfind("waits")) << told;
    EXPECT_NE(told.find("what was not saved is lost"), std::string::npos) << told;
}
