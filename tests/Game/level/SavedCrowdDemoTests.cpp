// A crowd on the field and a saved level that cannot be read now, on the
// demo data: the game holds no open file per animal, a continued crowd plays
// under the usual limit of 1024 open files, the field's total is kept by the
// reader, the writer and the buy buttons alike, and a read that fails for a
// reason that passes (too many open files, no memory, an I/O error) never
// sets the saved level aside or deletes its last good copy.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Game/AllocationFailure.h"
#include "Game/animals/ProductionPet.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/level/SavedLevel.h"
#include "MainMenu/MainMenu.h"
#include "Ui/Scavenger.h"
#include "Ui/TextButton.h"
#include "platform/filesystem/FileSystem.h"
#include "support/ChildProcess.h"
#include "support/GameDriver.h"
#include "support/OverDisk.h"
#include "support/Unavailable.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"

using namespace Engine;

namespace {

using qvtest::kWait;

String savedPath() { return cLevel::makeStoredLevelFullFileName(false); }

UInt catalogueSize() { return static_cast<UInt>(cLevels::getInstance()->records.size()); }

// The descriptors the process holds open.
size_t openDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

std::vector<char> diskBytes(const std::filesystem::path& _path) {
    std::vector<char> bytes;
    if (FILE* file = std::fopen(_path.c_str(), "rb")) {
        char block[4096];
        for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.insert(bytes.end(), block, block + n);
        std::fclose(file);
    }
    return bytes;
}

std::vector<std::filesystem::path> filesOnDisk(const qvtest::GameDriver& _game, const std::string& _ending) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(_game.commonRoot())) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= _ending.size() && name.compare(name.size() - _ending.size(), _ending.size(), _ending) == 0)
            found.push_back(entry.path());
    }
    return found;
}

std::string boxesSince(const qvtest::GameDriver& _game, size_t _from) {
    std::string all;
    const auto& boxes = _game.messageBoxes().boxes();
    for (size_t i = _from; i < boxes.size(); ++i) all += boxes[i].text + "\n";
    return all;
}

// Adds boars to the field, each on the ground at a point of the moving zone.
void addBoars(cLevel& _level, Int _count) {
    for (Int i = 0; i < _count; ++i) {
        cPet<cPicture>* pet = _level.createPet(PET_BOAR);
        pet->setPosition(_level.getMovingZone().getRandPos());
        pet->setOnGround();
    }
}

// The file layer of the disk, but the saved level's files (the unfinished
// level of the normal game and, apart, its last good copy) fail as told: an
// open with the error, or every read of an open one; or, for a file written
// (the temporary file of a save or of a copy put back), its open or every
// write to it.
class cSavedFileFaults : public qvtest::cOverDisk {
public:
    struct sFault {
        const char* ending = nullptr;  // ".save", ".save.last" or ".save.tmp"
        bool onRead = false;           // every read (or write) fails, else the open
        int error = 0;                 // 0: the file reads
        bool writing = false;          // the file is opened to be written, else to be read
        // Once the level being built has read the file, the next
        // allocation of this size fails (see AllocationFailure.h): one in
        // the level's restore. 0 for none.
        std::size_t failAllocationOf = 0;
        // Of those, the ones that pass first.
        std::size_t failAllocationSkip = 0;
    };
    explicit cSavedFileFaults(sFault _fault) : m_fault(_fault) {}

    int open(const std::string& path, unsigned flags) override {
        const bool hit = m_fault.ending && ((flags & platform::kOpenWrite) != 0) == m_fault.writing &&
                         endsWith(path, m_fault.ending);
        if (hit && !m_fault.onRead && m_fault.error != 0) {
            errno = m_fault.error;
            return -1;
        }
        const int fd = disk().open(path, flags);
        if (hit && fd >= 0) m_failing.insert(fd);
        return fd;
    }
    int close(int fd) override {
        if (m_failing.erase(fd) != 0 && m_fault.failAllocationOf != 0 && cLevel::getInstance())
            qvtest::failNextAllocationOf(m_fault.failAllocationOf, m_fault.failAllocationSkip);
        return disk().close(fd);
    }
    std::int64_t read(int fd, void* buffer, std::size_t length) override {
        if (m_failing.count(fd) != 0 && m_fault.error != 0) {
            errno = m_fault.error;
            return -1;
        }
        return disk().read(fd, buffer, length);
    }
    std::int64_t write(int fd, const void* data, std::size_t length) override {
        if (m_failing.count(fd) != 0) {
            errno = m_fault.error;
            return -1;
        }
        return disk().write(fd, data, length);
    }

private:
    static bool endsWith(const std::string& _path, const char* _ending) {
        const std::string ending(_ending);
        return _path.size() >= ending.size() && _path.compare(_path.size() - ending.size(), ending.size(), ending) == 0;
    }

    sFault m_fault;
    std::set<int> m_failing;
};

class ScopedFileSystem {
public:
    explicit ScopedFileSystem(cSavedFileFaults::sFault _fault) {
        platform::setFileSystem(std::make_unique<cSavedFileFaults>(_fault));
    }
    ~ScopedFileSystem() { platform::setFileSystem(nullptr); }
};

// Meadow left mid-play twice: the first leave's file becomes the last good
// copy as the game wrote it, the second's is the saved level. _record, when
// given, changes the second.
struct sTwoSaves {
    std::filesystem::path save, last;
    std::vector<char> saveBytes, lastBytes;
};
::testing::AssertionResult leaveMeadowTwice(qvtest::GameDriver& _game, sTwoSaves& _out,
                                            void (*_change)(sSavedLevel&) = nullptr) {
    cGame* meadow = _game.startLevel(0);
    if (!meadow) return ::testing::AssertionFailure() << "Meadow did not start";
    if (!_game.leaveLevel()) return ::testing::AssertionFailure() << "the first leave";
    cGame* again = _game.enterLevel(0);
    if (!again || !again->getLevel()->isStarted()) return ::testing::AssertionFailure() << "Meadow not continued";
    cLevel* level = again->getLevel();
    if (_change) {
        // Written the game's way, as the game would have left it.
        sSavedLevel record = level->makeSavedRecord();
        _change(record);
        level->setNoSave(true);
        const std::vector<Byte> image = writeSavedLevel(record);
        iFileManager::getInstance()->writeFile(savedPath(), image.data(), static_cast<ULong>(image.size()));
    } else {
        cStatusPanel::getInstance()->changeMoney(4321);
    }
    if (!_game.leaveLevel()) return ::testing::AssertionFailure() << "the second leave";
    const std::vector<std::filesystem::path> saves = filesOnDisk(_game, ".save");
    const std::vector<std::filesystem::path> lasts = filesOnDisk(_game, ".save.last");
    if (saves.size() != 1 || lasts.size() != 1)
        return ::testing::AssertionFailure() << saves.size() << " saved levels and " << lasts.size() << " copies";
    _out.save = saves[0];
    _out.last = lasts[0];
    _out.saveBytes = diskBytes(_out.save);
    _out.lastBytes = diskBytes(_out.last);
    if (_out.saveBytes.empty() || _out.lastBytes.empty() || _out.saveBytes == _out.lastBytes)
        return ::testing::AssertionFailure() << "the two files are not two saves";
    return ::testing::AssertionSuccess();
}

// As many boars as the field's total leaves room for.
void crowdOfBoars(sSavedLevel& _record) {
    _record.pets[PET_BOAR] = 0;
    _record.pets[PET_BOAR] = sSavedLevel::MOST_FIELD_ANIMALS - _record.fieldAnimals();
}

}  // namespace

// The descriptors the game holds do not grow with the animals on the field:
// every animal's dust effects read their file once and close it.
TEST(SavedCrowdDemo, OpenFilesDoNotGrowWithTheAnimals) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    cGame* meadow = game.startLevel(0);
    ASSERT_NE(meadow, nullptr);
    cLevel* level = meadow->getLevel();
    ASSERT_TRUE(game.runFor(1));
    const size_t before = openDescriptors();
    for (const Int animals : {0, 300, 600}) {
        SCOPED_TRACE(animals);
        // The level's own animals count towards the field's total.
        addBoars(*level, std::max(0, animals - cLevel::countFieldAnimals()));
        // They walk, raise their dust and grow hungry.
        ASSERT_TRUE(game.runFor(2));
        EXPECT_GE(cLevel::countFieldAnimals(), animals);
        EXPECT_LE(openDescriptors(), before + 4) << "open files grew with " << animals << " animals";
    }
    // The frame at the field's bound, in processor time (told, not judged).
    addBoars(*level, sSavedLevel::MOST_FIELD_ANIMALS - cLevel::countFieldAnimals());
    ASSERT_TRUE(game.runFor(1));
    timespec start{}, end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    ASSERT_TRUE(game.step(30));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                           1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
    RecordProperty("frames_per_cpu_second_at_the_bound", std::to_string(30 / seconds));
    std::printf("%d animals: %.1f frames a second of processor time\n", cLevel::countFieldAnimals(), 30 / seconds);
    EXPECT_LE(openDescriptors(), before + 4);
    level->setNoSave(true);
}

// A crowd at the field's total continued under the usual limit of 1024 open
// files, in a child process of its own: the level plays on, its file and its last
// good copy stay as they were, nothing is set aside and nothing is told.
TEST(SavedCrowdDemo, ACrowdContinuesUnderTheUsualLimitOfOpenFiles) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes: 0 passed; the others name the check that failed.
        int code = 0;
        try {
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = 1024;
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(10);
            resetPlayerNotices();
            cLevel::forgetRefusedSavedStates();
            qvtest::GameDriver game;
            sTwoSaves files;
            if (!leaveMeadowTwice(game, files, &crowdOfBoars)) _exit(11);
            const size_t shown = game.messageBoxes().boxes().size();
            cGame* screen = game.enterLevel(0);
            if (!screen || !screen->getLevel()->isStarted())
                code = 12;
            else if (cLevel::countFieldAnimals() != sSavedLevel::MOST_FIELD_ANIMALS)
                code = 13;
            else if (!game.until([] { return !cLevel::getInstance()->isFallingObjects(); }, kWait, "landing"))
                code = 14;
            else if (!game.runFor(2))
                code = 15;
            else if (!filesOnDisk(game, ".broken").empty())
                code = 16;
            else if (diskBytes(files.last) != files.lastBytes || diskBytes(files.save) != files.saveBytes)
                code = 17;
            else if (!boxesSince(game, shown).empty())
                code = 18;
            if (screen) screen->getLevel()->setNoSave(true);
            game.stop();
        } catch (...) {
            code = 19;
        }
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(qvtest::waitChild(child, &status, std::chrono::seconds(300)), child) << "the child hung";
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 limit, 11 saves, 12 not continued, 13 boars missing, 14 landing, "
                                         "15 play, 16 set aside, 17 files changed, 18 told, 19 thrown";
}

// A read of the saved level (or, once the saved level was set aside as
// damaged, of its last good copy) that fails for a reason that passes sets
// nothing aside, calls nothing damaged and deletes nothing: the player is
// told it could not be read now, a new level is played beside it (and not
// saved over it), and the next entry continues it.
namespace {

struct sNotNowCase {
    const char* what;
    cSavedFileFaults::sFault fault;
    // The saved level is damaged: set aside, its copy is what is read.
    bool damaged;
    // The copy read whole could not be put back in the file's place: it is
    // read where it stands, and the level continued from it.
    bool copyRead = false;
};

void readFailsForNow(const sNotNowCase* _cases, size_t _count) {
    for (size_t i = 0; i < _count; ++i) {
        const sNotNowCase& c = _cases[i];
        SCOPED_TRACE(c.what);
        resetPlayerNotices();
        cLevel::forgetRefusedSavedStates();
        qvtest::GameDriver game;
        sTwoSaves files;
        ASSERT_TRUE(leaveMeadowTwice(game, files));
        if (c.damaged) {
            std::FILE* file = std::fopen(files.save.c_str(), "ab");
            ASSERT_NE(file, nullptr);
            std::fputs("not a saved level", file);
            std::fclose(file);
            files.saveBytes = diskBytes(files.save);
        }
        const size_t shown = game.messageBoxes().boxes().size();
        {
            ScopedFileSystem faults(c.fault);
            cGame* screen = game.enterLevel(0);
            if (c.fault.failAllocationOf != 0) {
                EXPECT_TRUE(qvtest::disarmAllocationFailure()) << "nothing failed";
            }
            ASSERT_NE(screen, nullptr);
            const std::string told = boxesSince(game, shown);
            EXPECT_EQ(told.find("starts anew"), std::string::npos) << told;
            if (c.copyRead) {
                EXPECT_TRUE(screen->getLevel()->isStarted()) << "continued from the copy where it stands";
                EXPECT_NE(told.find("continued from its last good copy"), std::string::npos) << told;
                ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
                screen->getLevel()->setNoSave(true);
            } else {
                EXPECT_FALSE(screen->getLevel()->isStarted()) << "a new level, beside the saved one";
                EXPECT_NE(told.find("could not be read now"), std::string::npos) << told;
                EXPECT_EQ(told.find("damaged"), std::string::npos) << told;
                ASSERT_TRUE(game.confirmStartPanel());
            }
            ASSERT_TRUE(game.runFor(1));
            ASSERT_TRUE(game.leaveLevel());
        }
        // The copy is untouched, and so is the file unless it was damaged
        // (then it is set aside, whole).
        EXPECT_EQ(diskBytes(files.last), files.lastBytes);
        if (c.damaged) {
            EXPECT_FALSE(std::filesystem::exists(files.save));
            ASSERT_EQ(filesOnDisk(game, ".broken").size(), 1u);
            EXPECT_EQ(diskBytes(filesOnDisk(game, ".broken")[0]), files.saveBytes);
        } else {
            EXPECT_EQ(diskBytes(files.save), files.saveBytes);
            EXPECT_TRUE(filesOnDisk(game, ".broken").empty());
        }
        // Once it reads, it is continued: the file, or the copy put in its
        // place.
        cGame* later = game.enterLevel(0);
        ASSERT_NE(later, nullptr);
        EXPECT_TRUE(later->getLevel()->isStarted());
        const sSavedLevel record = later->getLevel()->makeSavedRecord();
        const std::vector<char>& expected = c.damaged ? files.lastBytes : files.saveBytes;
        const sSavedLevel written = readSavedLevel(reinterpret_cast<const Byte*>(expected.data()), expected.size(),
                                                   false, catalogueSize());
        EXPECT_EQ(record.money, written.money);
        later->getLevel()->setNoSave(true);
        game.stop();
    }
}

}  // namespace

TEST(SavedCrowdDemo, ASavedLevelThatCannotBeReadNowStaysAsItIs) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    // Too many open files and no memory take one path (isPassingError).
    const sNotNowCase cases[] = {
        {"too many open files", {".save", false, EMFILE}, false},
        {"an I/O error while reading", {".save", true, EIO}, false},
        {"an interrupted read, again and again", {".save", true, EINTR}, false},
        {"no memory in the restore", {".save", false, 0, false, sizeof(cProductionPet)}, false},
        // A path of the game's folders takes 31 bytes: once the level screen
        // has read the saved level, the first such allocation is made as the
        // level looks for it again, the forty-first (of some twenty-five) as
        // the level built checks it against its own field.
        {"no memory as the saved level is looked for", {".save", false, 0, false, 31, 0}, false},
        {"no memory as the level built checks it", {".save", false, 0, false, 31, 40}, false},
    };
    readFailsForNow(cases, std::size(cases));
}

TEST(SavedCrowdDemo, ALastGoodCopyThatCannotBeReadNowIsKeptForLater) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const sNotNowCase cases[] = {
        {"too many open files", {".save.last", false, EMFILE}, true},
        {"an I/O error while reading", {".save.last", true, EIO}, true},
        {"no memory while reading", {".save.last", true, ENOMEM}, true},
        {"a full disk as the copy is put back", {".save.tmp", true, ENOSPC, true}, true, true},
        {"a file too large as the copy is put back", {".save.tmp", true, EFBIG, true}, true, true},
        {"no locks as the copy is put back", {".save.tmp", false, ENOLCK, true}, true, true},
    };
    readFailsForNow(cases, std::size(cases));
}

// A last good copy that cannot be put back in the damaged file's place (the
// folder takes no new file, a reason that stays) is read where it stands,
// as every kind of the player's files reads its copy: the level is
// continued from it, the player is told so (never that it starts anew), and
// the copy stays on disk as it was.
TEST(SavedCrowdDemo, ALastGoodCopyThatCannotBePutBackIsContinuedWhereItStands) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    resetPlayerNotices();
    cLevel::forgetRefusedSavedStates();
    qvtest::GameDriver game;
    sTwoSaves files;
    ASSERT_TRUE(leaveMeadowTwice(game, files));
    {
        std::FILE* file = std::fopen(files.save.c_str(), "ab");
        ASSERT_NE(file, nullptr);
        std::fputs("not a saved level", file);
        std::fclose(file);
    }
    // The next start finds both files where an earlier run left them.
    game.restart();
    {
        ScopedFileSystem faults({".save.tmp", false, EACCES, true});
        ASSERT_TRUE(game.until([] { return cMainMenu::getInstance() && cMainMenu::getInstance()->isIdle(); }, kWait,
                               "the main menu"));
        cLevels::getInstance()->loadXML();
        cGame* screen = game.enterLevel(0);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
        EXPECT_TRUE(screen->getLevel()->isStarted()) << "continued from the last good copy";
        const std::string told = boxesSince(game, 0);
        EXPECT_EQ(told.find("starts anew"), std::string::npos) << told;
        EXPECT_NE(told.find("continued from its last good copy"), std::string::npos) << told;
        const sSavedLevel record = screen->getLevel()->makeSavedRecord();
        const sSavedLevel copy = readSavedLevel(reinterpret_cast<const Byte*>(files.lastBytes.data()),
                                                files.lastBytes.size(), false, catalogueSize());
        EXPECT_EQ(record.money, copy.money);
        screen->getLevel()->setNoSave(true);
        ASSERT_TRUE(game.leaveLevel());
    }
    ASSERT_TRUE(std::filesystem::exists(files.last)) << "the last good copy was deleted";
    EXPECT_EQ(diskBytes(files.last), files.lastBytes);
    game.stop();
}

// The field's total: a file whose animals in all pass it is refused before
// anything of it is touched (the reader throws, naming the total); at the
// total it reads; the writer brings a larger record within it.
TEST(SavedCrowd, TheFieldsTotalIsKeptByTheReaderAndTheWriter) {
    const Int most = sSavedLevel::MOST_FIELD_ANIMALS;
    const struct {
        const char* what;
        Int boars, rams, dogs, cats;
        bool reads;
    } cases[] = {
        {"one kind at the total", most, 0, 0, 0, true},
        {"kinds that add up to the total", most / 2, most / 4, most / 8, most - most / 2 - most / 4 - most / 8, true},
        {"one past the total over several kinds", most / 2, most / 2, 1, 0, false},
        {"every kind at its own cap", sSavedLevel::MAX_ANIMALS, sSavedLevel::MAX_ANIMALS, sSavedLevel::MAX_ANIMALS,
         sSavedLevel::MAX_ANIMALS, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sSavedLevel r;
        r.pets[PET_BOAR] = c.boars;
        r.pets[PET_RAM] = c.rams;
        r.dogs[1] = c.dogs;
        r.cats[2] = c.cats;
        const std::vector<Byte> image = writeSavedLevel(r);
        if (c.reads) {
            EXPECT_NO_THROW((void)readSavedLevel(image.data(), image.size(), false, 1));
        } else {
            try {
                (void)readSavedLevel(image.data(), image.size(), false, 1);
                ADD_FAILURE() << "a crowd past the field's total was read";
            } catch (const String& error) {
                EXPECT_NE(error.find("animals on the field"), String::npos) << error;
            }
        }
        sSavedLevel kept = r;
        kept.limitToBounds();
        EXPECT_LE(kept.fieldAnimals(), most);
        EXPECT_EQ(kept.fieldAnimals(), std::min(r.fieldAnimals(), most));
        const std::vector<Byte> again = writeSavedLevel(kept);
        EXPECT_NO_THROW((void)readSavedLevel(again.data(), again.size(), false, 1));
    }
}

// The buy buttons stop at the field's total: with the field full, no button
// is enabled and a click buys nothing; with room again, they come back.
TEST(SavedCrowdDemo, TheBuyButtonsStopAtTheFieldsTotal) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    cGame* meadow = game.startLevel(0);
    ASSERT_NE(meadow, nullptr);
    cLevel* level = meadow->getLevel();
    cStatusPanel* panel = cStatusPanel::getInstance();
    addBoars(*level, sSavedLevel::MOST_FIELD_ANIMALS - cLevel::countFieldAnimals());
    panel->changeMoney(1000000);
    ASSERT_TRUE(game.step());
    ASSERT_TRUE(panel->isBuyButtonForSale(0));
    EXPECT_FALSE(panel->hasFieldRoomFor(0));
    const Int before = cLevel::countFieldAnimals();
    cStatusPanel::onBuyButton(panel->getBuyButton(0));
    EXPECT_EQ(cLevel::countFieldAnimals(), before);
    EXPECT_EQ(panel->getMoney(), 1000000u) << "paid for nothing";
    EXPECT_FALSE(panel->getBuyButton(0)->isEnabled());
    // One goes: the button is offered again.
    discard(*cProductionPet::kindPets[PET_BOAR].begin(), String("the test"));
    ASSERT_TRUE(game.step(2));
    EXPECT_TRUE(panel->hasFieldRoomFor(0));
    EXPECT_TRUE(panel->getBuyButton(0)->isEnabled());
    cStatusPanel::onBuyButton(panel->getBuyButton(0));
    EXPECT_EQ(cLevel::countFieldAnimals(), sSavedLevel::MOST_FIELD_ANIMALS);
    level->setNoSave(true);
}
