// The best-time store: its lists per mode, the file it writes and reads
// back, and the defaults from the catalogues when there is no usable file.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Game/level/BestTimes.h"
#include "Game/LevelFixtures.h"
#include "Common/GameMode.h"
#include "shell/ShellSupport.h"
#include "platform/filesystem/FileSystem.h"
#include "shell/WinMain.h"
#include "system/ErrorTrace.h"
#include "system/PlayerNotice.h"
#include "system/Serialize.h"
#include "system/UserFiles.h"

using namespace Engine;
using qvtest::ShellInstallation;

namespace {

std::string readBytes(const std::filesystem::path& _path) {
    std::ifstream in(_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& _path, const std::string& _bytes) {
    std::filesystem::create_directories(_path.parent_path());
    std::ofstream(_path, std::ios::binary) << _bytes;
}

// UTF-16LE with its byte-order mark, from an ASCII text.
std::string utf16File(const std::string& _text) {
    std::string bytes = "\xFF\xFE";
    for (char c : _text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// An installation whose catalogues hold default times: the story game 10,
// 0 (no BestTime) and 30, the normal game 100 and 200.
struct Installation {
    Installation() {
        using qvtest::catalogueXml;
        using qvtest::levelXml;
        shell.data("LevelsStory.xml", catalogueXml(levelXml("BestTime='10'") + levelXml() + levelXml("BestTime='30'")));
        shell.data("Levels.xml", catalogueXml(levelXml("BestTime='100'") + levelXml("BestTime='200'")));
    }
    [[nodiscard]] std::filesystem::path file() const { return shell.inst.commonPath() / "besttimes.xml"; }
    ShellInstallation shell;
};

using RESULTS = cBestTimes::RESULTS;

bool same(const RESULTS& _a, const RESULTS& _b) {
    if (_a.size() != _b.size()) return false;
    for (size_t i = 0; i < _a.size(); ++i)
        if (_a[i].name != _b[i].name || _a[i].time != _b[i].time) return false;
    return true;
}

class BestTimesTest : public ::testing::Test {
protected:
    void TearDown() override { isStoryMode = false; }
    cBestTimes times;
};

TEST_F(BestTimesTest, WithNothingStoredEveryIndexIsEmpty) {
    for (Bool story : {false, true}) {
        isStoryMode = story;
        for (UInt index : {0u, 1u, 99u, 0xFFFFFFFFu}) {
            const cBestTimes::sResult r = times.getResult(index);
            EXPECT_TRUE(r.name.empty());
            EXPECT_EQ(r.time, 0u);
        }
    }
}

TEST_F(BestTimesTest, TheModeChoosesTheListAndTheEndOfTheListGivesNothing) {
    times.getStoryResults() = {{u"Ann", 100}, {u"Bob", 200}, {u"Cid", 300}};
    times.getNormalResults() = {{u"Dee", 50}, {u"Eve", 60}};
    struct sCase {
        Bool story;
        UInt index;
        const char16_t* name;
        ULong time;
    } cases[] = {
        {true, 0, u"Ann", 100}, {true, 2, u"Cid", 300}, {true, 3, u"", 0},  {true, 1000, u"", 0},
        {false, 0, u"Dee", 50}, {false, 1, u"Eve", 60}, {false, 2, u"", 0}, {false, 0xFFFFFFFF, u"", 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.story) + " " + std::to_string(c.index));
        isStoryMode = c.story;
        const cBestTimes::sResult r = times.getResult(c.index);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.time, c.time);
    }
    // A copy: the store keeps its entries.
    isStoryMode = true;
    cBestTimes::sResult r = times.getResult(1);
    r.name = u"changed";
    EXPECT_EQ(times.getResult(1).name, u"Bob");
    EXPECT_EQ(cBestTimes::getInstance(), &times);
}

TEST_F(BestTimesTest, SettingPastTheEndGrowsTheListOfTheModeOnly) {
    times.getNormalResults() = {{u"A", 1}, {u"B", 2}, {u"C", 3}, {u"D", 4}, {u"E", 5}};
    times.setResult(7, {u"Zed", 70});
    EXPECT_TRUE(times.isChanged());
    ASSERT_EQ(times.getNormalResults().size(), 8u);
    for (UInt i : {5u, 6u}) {
        EXPECT_TRUE(times.getResult(i).name.empty());
        EXPECT_EQ(times.getResult(i).time, 0u);
    }
    EXPECT_EQ(times.getResult(7).name, u"Zed");
    EXPECT_TRUE(times.getStoryResults().empty());
    // Replaced whatever it held.
    times.setResult(0, {u"Y", 9});
    EXPECT_EQ(times.getResult(0).time, 9u);

    isStoryMode = true;
    times.setResult(1, {u"Story", 11});
    EXPECT_EQ(times.getStoryResults().size(), 2u);
    EXPECT_EQ(times.getNormalResults().size(), 8u);
    EXPECT_EQ(times.getNormalResults()[1].name, u"B");
}

// The file, byte for byte: UTF-16LE with its mark, one line, story first.
// A record is set only with a name and a time; its text counts whole
// minutes past the hour, pads both parts to two digits and drops fractions.
TEST(BestTimesResult, IsSetAndTimeText) {
    struct sCase {
        const char16_t* name;
        ULong time;
        bool set;
        const char16_t* text;
    } cases[] = {
        {u"Ann", 3725, true, u"62:05"},  {u"Ann", 65, true, u"01:05"}, {u"Ann", 59, true, u"00:59"},
        {u"Ann", 6000, true, u"100:00"}, {u"", 65, false, u"01:05"},   {u"Ann", 0, false, u"00:00"},
        {u" ", 600, true, u"10:00"},
    };
    for (const sCase& c : cases) {
        const cBestTimes::sResult r(c.name, c.time);
        EXPECT_EQ(r.isSet(), c.set) << c.time;
        EXPECT_EQ(r.getTimeText(), WString(c.text)) << c.time;
    }
    // The panels format running times the same way, fractions cut off.
    EXPECT_EQ(formatTime(59.9f), WString(u"00:59"));
    EXPECT_EQ(formatTime(3599.99f), WString(u"59:59"));
    EXPECT_FALSE(cBestTimes::sResult().isSet());
}

TEST(BestTimesFile, TwoEntriesAreWrittenExactly) {
    Installation inst;
    inst.shell.start();
    cBestTimes times;
    times.getStoryResults() = {{u"Ann", 95}};
    times.getNormalResults() = {{u"Bob", 120}};
    times.saveFile();
    EXPECT_EQ(
        readBytes(inst.file()),
        utf16File("<?xml version=\"1.0\" encoding=\"UTF-16\"?><BestTimes><Story><level time=\"95\" name=\"Ann\" />"
                  "</Story><Normal><level time=\"120\" name=\"Bob\" /></Normal></BestTimes>"));
}

// Names with the characters XML reserves read back as they were.
TEST(BestTimesFile, EveryNameReadsBackUnchanged) {
    Installation inst;
    inst.shell.start();
    const RESULTS story = {{u"A&B <\"quoted\"> 'it'", 12}, {u" ", 0}, {u"", 7}};
    const RESULTS normal = {{u"&amp;", 1}, {u"\u00e9l\u00e8ve \u263a", LONGEST_BEST_TIME}};
    {
        cBestTimes times;
        times.getStoryResults() = story;
        times.getNormalResults() = normal;
        times.save();
    }
    cBestTimes again;
    EXPECT_TRUE(same(again.getStoryResults(), story));
    EXPECT_TRUE(same(again.getNormalResults(), normal));
}

// No time longer than the panels show is recorded or written: a level played
// longer leaves the record as it was (a longer time would stand for one the
// player never made), and an entry holding one (a catalogue's) is written as
// no best time. The longest time is kept and reads back.
TEST(BestTimesFile, NoTimeLongerThanThePanelsShowIsRecordedOrWritten) {
    struct sCase {
        const char* name;
        ULong before, set;
        ULong after;
    } cases[] = {
        {"the longest, no record before", 0, LONGEST_BEST_TIME, LONGEST_BEST_TIME},
        {"one past the longest, no record before", 0, LONGEST_BEST_TIME + 1, 0},
        {"the longest 32-bit time, no record before", 0, 4294967295u, 0},
        {"one past the longest over a record", 95, LONGEST_BEST_TIME + 1, 95},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst;
        inst.shell.start();
        {
            cBestTimes times;
            times.getNormalResults() = {c.before ? cBestTimes::sResult(u"Old", c.before) : cBestTimes::sResult()};
            times.setResult(0, cBestTimes::sResult(u"Ann", c.set));
            EXPECT_EQ(times.getResult(0).time, c.after);
            times.save();
        }
        cBestTimes again;
        EXPECT_EQ(again.getNormalResults().at(0).time, c.after);
        EXPECT_FALSE(std::filesystem::exists(inst.file().string() + ".broken"));
    }

    Installation inst;
    inst.shell.start();
    cBestTimes times;
    times.getStoryResults() = {{u"Ann", LONGEST_BEST_TIME}, {u"Bob", LONGEST_BEST_TIME + 1}};
    times.getNormalResults() = {{u"Cy", 4294967295u}};
    times.saveFile();
    EXPECT_EQ(readBytes(inst.file()),
              utf16File("<?xml version=\"1.0\" encoding=\"UTF-16\"?><BestTimes><Story><level time=\"59999\" "
                        "name=\"Ann\" /><level time=\"0\" name=\"\" /></Story><Normal><level time=\"0\" name=\"\" "
                        "/></Normal></BestTimes>"));
}

// Without a usable file the defaults come from both catalogues: a 0-byte
// file is deleted, a file that does not parse or lacks a list (every writer
// writes both, so a bare root would wipe every time) is set aside.
TEST(BestTimesFile, DefaultsReplaceAFileThatCannotBeUsed) {
    const RESULTS storyDefaults = {{u" ", 10}, {u" ", 0}, {u" ", 30}};
    const RESULTS normalDefaults = {{u" ", 100}, {u" ", 200}};
    struct sCase {
        const char* name;
        std::string bytes;
        bool deleted, broken;
    } cases[] = {
        {"no file", "", false, false},
        {"empty file", "", true, false},
        {"unparsable", "<BestTimes><Story>", false, true},
        {"no story list", "<BestTimes><Normal><level time='5' name='N'/></Normal></BestTimes>", false, true},
        {"only the root", "<BestTimes/>", false, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst;
        if (std::string(c.name) != "no file") writeBytes(inst.file(), c.bytes);
        inst.shell.start();
        cBestTimes times;
        EXPECT_TRUE(times.isChanged());
        EXPECT_TRUE(same(times.getStoryResults(), storyDefaults));
        EXPECT_TRUE(same(times.getNormalResults(), normalDefaults));
        if (c.deleted) {
            EXPECT_FALSE(std::filesystem::exists(inst.file()));
        }
        if (c.broken) {
            EXPECT_TRUE(std::filesystem::exists(inst.file().string() + ".broken"));
            EXPECT_NE(inst.shell.inst.errorLog().find("Best times not read"), std::string::npos);
        }
    }
}

// A file no game can have written (a time with a sign, not a number, too
// long, a name longer than any the player types) or one that cannot be
// opened counts as damaged: set aside, its last good copy read instead, the
// player told once, naming the file. Without a good last copy the defaults
// come, and the player hears they could not be restored.
TEST(BestTimesFile, ValuesNoGameWritesAndUnreadableFilesGiveWayToTheLastCopy) {
    const std::string good = "<BestTimes><Story/><Normal><level time='95' name='Ann'/></Normal></BestTimes>";
    auto normal = [](const std::string& _time, const std::string& _name) {
        return "<BestTimes><Story/><Normal><level time='" + _time + "' name='" + _name + "'/></Normal></BestTimes>";
    };
    struct sCase {
        const char* name;
        std::string bytes;  // empty: a link to nothing in its place
        bool withLast;
        const char* told;
    } cases[] = {
        {"a time of -5", normal("-5", "Ann"), true, "last good copy was restored"},
        {"a time that is no number", normal("nan", "Ann"), true, "last good copy was restored"},
        {"a 20-digit time", normal("12345678901234567890", "Ann"), false, "could not be restored"},
        {"a time one past the longest the panels show", normal("60000", "Ann"), true, "last good copy was restored"},
        {"the longest 32-bit time", normal("4294967295", "Ann"), true, "last good copy was restored"},
        {"a name of 20000 characters", normal("95", std::string(20000, 'W')), true, "last good copy was restored"},
        {"a link to nothing", "", true, "last good copy was restored"},
        {"a link to nothing, no last copy", "", false, "could not be restored"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetPlayerNotices();
        Installation inst;
        if (c.withLast) writeBytes(inst.file().string() + ".last", good);
        if (c.bytes.empty()) {
            std::filesystem::create_directories(inst.file().parent_path());
            std::filesystem::create_symlink(inst.file().parent_path() / "nowhere.xml", inst.file());
        } else {
            writeBytes(inst.file(), c.bytes);
        }
        inst.shell.start();
        const size_t shown = inst.shell.dialogs.boxes->boxes().size();
        {
            cBestTimes times;
            if (c.withLast)
                EXPECT_TRUE(same(times.getNormalResults(), RESULTS{{u"Ann", 95}}));
            else
                EXPECT_TRUE(same(times.getNormalResults(), RESULTS{{u" ", 100}, {u" ", 200}}));
        }
        const auto& boxes = inst.shell.dialogs.boxes->boxes();
        ASSERT_EQ(boxes.size(), shown + 1) << "told once";
        EXPECT_NE(boxes.back().text.find(inst.file().string() + "\" (the best times)"), std::string::npos)
            << boxes.back().text;
        EXPECT_NE(boxes.back().text.find(c.told), std::string::npos) << boxes.back().text;
        EXPECT_TRUE(std::filesystem::symlink_status(inst.file().string() + ".broken").type() !=
                    std::filesystem::file_type::not_found)
            << "the bad one is kept aside";
        if (c.withLast) {
            EXPECT_EQ(readBytes(inst.file().string() + ".last"), good) << "the last copy is kept";
        }
    }
}

// The first start has no file; the shutdown writes the defaults.
// A failure at any open, write, flush, close or rename of a save (as a crash
// or a full disk would leave it) keeps the file whole: the old one or the
// new one, never a part, and no temporary file stays behind.
TEST(BestTimesFile, AFailingSaveAtAnyStepLeavesTheOldFileOrTheNew) {
    Installation inst;
    inst.shell.start();
    cBestTimes times;
    times.getStoryResults() = {{u"Ann", 95}};
    times.getNormalResults() = {{u"Bob", 120}};
    times.saveFile();
    const std::string oldFile = readBytes(inst.file());
    times.getNormalResults() = {{u"Bob", 99}};
    times.saveFile();
    const std::string newFile = readBytes(inst.file());
    ASSERT_NE(oldFile, newFile);
    using Op = platform::cFaultyFileSystem::eOp;
    for (Op op : {Op::Open, Op::Write, Op::Sync, Op::Close, Op::Rename}) {
        for (int skip = 0;; ++skip) {
            SCOPED_TRACE("operation " + std::to_string(static_cast<int>(op)) + ", call " + std::to_string(skip + 1));
            writeBytes(inst.file(), oldFile);
            auto owned = std::make_unique<platform::cFaultyFileSystem>();
            platform::cFaultyFileSystem* faulty = owned.get();
            faulty->failNext(op, op == Op::Write ? ENOSPC : EIO, 1, skip);
            platform::setFileSystem(std::move(owned));
            try {
                times.saveFile();
            } catch (...) {
                clearErrorTrace();
            }
            const bool hit = faulty->calls(op) > skip;
            platform::setFileSystem(nullptr);
            const std::string now = readBytes(inst.file());
            EXPECT_TRUE(now == oldFile || now == newFile) << "a torn file of " << now.size() << " bytes";
            for (const auto& entry : std::filesystem::recursive_directory_iterator(inst.shell.inst.commonPath()))
                EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
            if (!hit) break;
        }
    }
}

TEST(BestTimesFile, AFirstStartWritesTheFileAtShutdown) {
    Installation inst;
    inst.shell.start();
    new cBestTimes();
    EXPECT_FALSE(std::filesystem::exists(inst.file()));
    destroyGameSingletons();
    EXPECT_EQ(cBestTimes::getInstance(), nullptr);
    EXPECT_EQ(readBytes(inst.file()),
              utf16File("<?xml version=\"1.0\" encoding=\"UTF-16\"?><BestTimes><Story><level time=\"10\" name=\" \" />"
                        "<level time=\"0\" name=\" \" /><level time=\"30\" name=\" \" /></Story><Normal>"
                        "<level time=\"100\" name=\" \" /><level time=\"200\" name=\" \" /></Normal></BestTimes>"));
}

}  // namespace
