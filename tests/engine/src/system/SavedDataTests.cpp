// A player's saved data on the real file backend (with injected failures
// where the machine cannot be made to fail): a folder that cannot be written,
// a full disk, damaged files with and without a last good copy, and a
// process killed while it replaces a file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>

#include "platform/filesystem/FileSystem.h"
#include "platform/messagebox/MessageBox.h"
#include "support/GameFolders.h"
#include "support/PassingFaultAt.h"
#include "support/PipeWatch.h"
#include "support/UnreadableFile.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/Log.h"
#include "system/PlayerNotice.h"
#include "system/Profile.h"
#include "system/Settings.h"
#include "system/UserFiles.h"
#include "system/XML.h"

using namespace Engine;
using qvtest::cObeyFileModes;
using qvtest::eUnreadable;
using qvtest::reallyUnreadable;
using qvtest::utf16le;
using Op = platform::cFaultyFileSystem::eOp;

namespace {

void initDefaults() { cProfile::setInt(u"Money", 100); }

const std::string kList =
    "<Profiles NextID='4' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='3'/></Profiles>";
const std::string kAnn = "<Props Name='Ann'><prop Name='Money' Val='7' Type='Int'/></Props>";
// Ann as an earlier save left her: her last good copy.
const std::string kAnnBefore = "<Props Name='Ann'><prop Name='Money' Val='6' Type='Int'/></Props>";

class SavedData : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_logs.path());
        iLogManager::getInstance()->closeAll();
        cProfile::initProfileCallback = initDefaults;
        auto boxes = std::make_unique<platform::cRecordingMessageBox>();
        m_boxes = boxes.get();
        platform::setMessageBox(std::move(boxes));
        resetPlayerNotices();
        // A lasting trouble of the list is waited out briefly here.
        cFileManager::defaultShortageWait = std::chrono::milliseconds(300);
    }
    void TearDown() override {
        cFileManager::defaultShortageWait = std::chrono::milliseconds(10000);
        platform::setFileSystem(nullptr);
        platform::setMessageBox(nullptr);
        resetPlayerNotices();
        cProfile::initProfileCallback = nullptr;
        cProfile::requiredProperties = {};
        cProfile::clearProps();
        cProfile::forgetKept();
        m_folders.stop();
        iLogManager::getInstance()->closeAll();
        std::filesystem::current_path(m_previous);
        clearErrorTrace();
    }
    void earlier(std::initializer_list<std::pair<const char*, std::string>> files) {
        m_folders.stop();
        for (const auto& [name, bytes] : files) m_folders.common(std::string("profiles/") + name, bytes);
        m_folders.start(true);
    }
    [[nodiscard]] std::string file(const std::string& name) const { return m_folders.readCommon("profiles/" + name); }
    [[nodiscard]] bool exists(const std::string& name) const { return m_folders.commonExists("profiles/" + name); }
    [[nodiscard]] std::string log() const { return m_logs.read("error.log"); }
    platform::cFaultyFileSystem* faulty() {
        auto owned = std::make_unique<platform::cFaultyFileSystem>();
        platform::cFaultyFileSystem* raw = owned.get();
        platform::setFileSystem(std::move(owned));
        return raw;
    }

    qvtest::TempDir m_logs;
    std::filesystem::path m_previous;
    qvtest::cGameFolders m_folders;
    platform::cRecordingMessageBox* m_boxes = nullptr;
};

}  // namespace

// A returning player starts on a folder that takes no writes: the failed
// write of the list is logged and the game goes on. Every later save fails
// (never by throwing: the caller goes on) and is logged with the reason and
// the file's name, the player is told once in words that name the file and
// the setting behind its folder, and what is in memory is saved as soon as
// the disk takes it again.
TEST_F(SavedData, AFolderThatTakesNoWritesCostsNothingButTellsThePlayerOnce) {
    const struct {
        const char* what;
        int error;
        const char* words;
        const char* reason;
    } cases[] = {
        {"full disk", ENOSPC, ": the disk is full.", "No space left on device"},
        {"read-only folder", EROFS, ": its folder is read-only.", "Read-only file system"},
        {"no permission", EACCES, ": its folder may not be written (permission denied).", "Permission denied"},
        {"missing folder", ENOENT, ": its folder is missing and cannot be made.", "No such file or directory"},
        {"a file for a folder", ENOTDIR, ": a file stands where its folder should be.", "Not a directory"},
        {"a folder for the file", EISDIR, ": a folder stands where the file should be.", "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetPlayerNotices();
        const size_t shown = m_boxes->boxes().size();
        earlier({{"profiles.xml", kList}, {"00000003.xml", kAnn}});
        platform::cFaultyFileSystem* fs = faulty();
        if (c.error == ENOSPC)
            fs->failNext(Op::Write, c.error, 1000);
        else
            fs->failCreates(c.error);
        {
            cProfile ann(u"Ann");  // does not throw
            EXPECT_EQ(cProfile::getInt(u"Money"), 7);
            cProfile::setInt(u"Money", 55);
            EXPECT_FALSE(ann.save());
            EXPECT_NE(log().find("Can't write file \"profiles/profiles.xml\": " + std::string(c.reason) + "."),
                      std::string::npos)
                << log();
            EXPECT_FALSE(ann.save());
            ASSERT_EQ(m_boxes->boxes().size(), shown + 1) << "told once";
            const std::string told = m_boxes->boxes().back().text;
            const std::string file = (m_folders.commonPath() / "profiles" / "profiles.xml").string();
            EXPECT_EQ(told.rfind("The game cannot save \"" + file + "\" (in the folder that XDG_DATA_HOME names)" +
                                     c.words,
                                 0),
                      0u)
                << told;
            // The disk takes writes again: what is in memory is saved.
            platform::setFileSystem(nullptr);
            EXPECT_TRUE(ann.save());
        }
        m_folders.stop();
        m_folders.start(true);
        cProfile again(u"Ann");
        EXPECT_EQ(cProfile::getInt(u"Money"), 55);
        EXPECT_EQ(again.getProfileID(), "00000003");
    }
    EXPECT_NE(log().find("Can't write file \"profiles/profiles.xml\""), std::string::npos) << log();
}

// Progress a save could not write is kept in memory for the next store of
// the player, whichever way the store ends: after a failed save, with or
// without play after it, or by its own last save failing.
TEST_F(SavedData, ProgressThatCouldNotBeWrittenIsKeptForTheNextStore) {
    const struct {
        const char* what;
        bool saveFirst;  // a save fails while the store is open
        bool playAfter;  // and play goes on after it
    } cases[] = {
        {"a failed save, nothing after", true, false},
        {"a failed save, play after it", true, true},
        {"the store's own last save fails", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetPlayerNotices();
        cProfile::forgetKept();
        earlier({{"profiles.xml", kList}, {"00000003.xml", kAnn}});
        platform::cFaultyFileSystem* fs = faulty();
        fs->failCreates(EROFS);
        {
            cProfile ann(u"Ann");
            cProfile::setInt(u"Money", 55);
            if (c.saveFirst) {
                EXPECT_FALSE(ann.save());
            }
            if (c.playAfter) cProfile::setInt(u"Money", 60);
        }
        platform::setFileSystem(nullptr);
        EXPECT_EQ(file("00000003.xml"), kAnn) << "not written";
        cProfile again(u"Ann");
        EXPECT_EQ(cProfile::getInt(u"Money"), c.playAfter ? 60 : 55);
    }
}

// A damaged or lost player list: players whose files carry their names are
// put back with their IDs and progress; the player is told.
TEST_F(SavedData, PlayersMissingFromADamagedListArePutBackFromTheirFiles) {
    for (const std::string& list : {std::string("<Profiles NextID="), std::string()}) {
        SCOPED_TRACE(list.empty() ? "no list" : "damaged list");
        std::filesystem::remove_all(m_folders.commonPath() / "profiles");
        resetPlayerNotices();
        if (list.empty())
            earlier({{"00000003.xml", kAnn}});
        else
            earlier({{"profiles.xml", list}, {"00000003.xml", kAnn}});
        {
            cProfile ann(u"Ann");
            EXPECT_EQ(ann.getProfileID(), "00000003");
            EXPECT_EQ(cProfile::getInt(u"Money"), 7);
            EXPECT_EQ(ann.getNextID(), 4u);
        }
        EXPECT_NE(file("profiles.xml").find(utf16le(u"<Profile Name=\"Ann\" ID=\"3\" />", false)), std::string::npos);
        EXPECT_NE(log().find("put back from \"profiles/00000003.xml\""), std::string::npos) << log();
        ASSERT_FALSE(m_boxes->boxes().empty());
        EXPECT_NE(m_boxes->boxes().back().text.find("found again"), std::string::npos);
    }
}

// A damaged player file is set aside (every damaged version under a name of
// its own) and its last good copy read in its place; without one the
// player starts again and is told so.
TEST_F(SavedData, ADamagedFileGivesWayToItsLastGoodCopy) {
    earlier({{"profiles.xml", kList},
             {"00000003.xml", "<Props><prop Name='Money' Val='8' Ty"},
             {"00000003.xml.last", kAnn},
             {"00000003.xml.broken", "an earlier damaged copy"}});
    {
        cProfile ann(u"Ann");
        EXPECT_EQ(cProfile::getInt(u"Money"), 7);
    }
    EXPECT_EQ(file("00000003.xml.broken"), "an earlier damaged copy");
    EXPECT_EQ(file("00000003.xml.broken.2"), "<Props><prop Name='Money' Val='8' Ty");
    ASSERT_EQ(m_boxes->boxes().size(), 1u);
    EXPECT_NE(m_boxes->boxes()[0].text.find("last good copy was restored"), std::string::npos);
    EXPECT_NE(log().find("its last good copy was restored"), std::string::npos) << log();

    // Both damaged: the defaults, and the player is told.
    resetPlayerNotices();
    earlier({{"profiles.xml", kList}, {"00000003.xml", "<Props"}, {"00000003.xml.last", "<Pro"}});
    {
        cProfile ann(u"Ann");
        EXPECT_EQ(cProfile::getInt(u"Money"), 100);
    }
    EXPECT_NE(m_boxes->boxes().back().text.find("starts again"), std::string::npos) << m_boxes->boxes().back().text;
}

// Every replace keeps the version before it as the last good copy, syncs the
// folder after the rename, and never writes through a link planted at the
// temporary name.
TEST_F(SavedData, AReplaceKeepsTheOldVersionAndSyncsTheFolder) {
    m_folders.start(true);
    iFileManager* files = iFileManager::getInstance();
    files->writeFile("profiles/a.xml", "one", 3);
    EXPECT_FALSE(exists("a.xml.last"));
    platform::cFaultyFileSystem* fs = faulty();
    files->writeFile("profiles/a.xml", "two", 3);
    EXPECT_EQ(fs->calls(Op::SyncFolder), 2);  // the copy and the file
    platform::setFileSystem(nullptr);
    EXPECT_EQ(file("a.xml"), "two");
    EXPECT_EQ(file("a.xml.last"), "one");

    const std::filesystem::path victim = m_logs.path() / "victim.txt";
    { std::ofstream(victim) << "untouched"; }
    std::filesystem::create_symlink(victim, m_folders.commonPath() / "profiles" / ".a.xml.tmp");
    files->writeFile("profiles/a.xml", "three", 5);
    EXPECT_EQ(file("a.xml"), "three");
    std::ifstream in(victim);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "untouched");
}

// A process killed at any moment of a save leaves the file old or new, never
// torn, and a run after it reads the player.
TEST_F(SavedData, AKillDuringTheReplaceLeavesAWholeFile) {
    earlier({{"profiles.xml", kList}, {"00000003.xml", kAnn}});
    m_folders.stop();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            m_folders.start(true);
            cProfile ann(u"Ann");
            for (Int i = 0;; ++i) {
                cProfile::setInt(u"Money", 1000 + i);
                cProfile::setProperty<PROP_WSTRING>(u"Pad", WString(static_cast<size_t>(2000 + i % 500), u'x'));
                ann.save();
            }
        }
        ::usleep(static_cast<useconds_t>(30000 + round * 17000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        m_folders.start(true);
        {
            cProfile ann(u"Ann");
            EXPECT_EQ(ann.getProfileID(), "00000003");
            const Int money = cProfile::getInt(u"Money");
            EXPECT_TRUE(money == 7 || money >= 1000) << money;
            EXPECT_FALSE(exists("00000003.xml.broken")) << "a torn player file";
            EXPECT_FALSE(exists("profiles.xml.broken")) << "a torn player list";
        }
        m_folders.stop();
    }
}

// IDs that are not numbers in range are refused with a log line; the entry
// is written back as it was and never pointed at another player's file.
TEST_F(SavedData, PlayerIdsThatDoNotReadAreKeptAside) {
    for (const char* id : {"-5", "abc", "99999999999", "4294967295", "0", "7x", ""}) {
        SCOPED_TRACE(id);
        std::filesystem::remove_all(m_folders.commonPath() / "profiles");
        const std::string list = std::string("<Profiles NextID='2' CurrentUser='Ann' NowPlaying='0'>") +
                                 "<Profile Name='Ann' ID='1'/><Profile Name='Odd' ID='" + id + "'/></Profiles>";
        earlier({{"profiles.xml", list}, {"00000001.xml", kAnn}});
        {
            cProfile ann(u"Ann");
            EXPECT_EQ(ann.getProfiles().count(u"Odd"), 0u);
        }
        EXPECT_NE(log().find("\"Odd\" with the ID \"" + std::string(id) + "\""), std::string::npos) << log();
        EXPECT_NE(file("profiles.xml").find(utf16le(u"<Profile Name=\"Odd\" ID=\"", false)), std::string::npos);
    }
}

// A file of the per-user folder that cannot be opened (a link to nothing, a
// folder in its place, mode 000) is no reason to start again: its last good
// copy is read, the bad one set aside as it was, and the player told once,
// naming the file. Neither copy is ever written over with defaults: after
// the store's two saves on the way out the last good copy still holds the
// player.
TEST_F(SavedData, AFileThatCannotBeOpenedGivesWayToItsLastGoodCopy) {
    namespace fs = std::filesystem;
    for (const eUnreadable how : {eUnreadable::DanglingLink, eUnreadable::Folder, eUnreadable::NoPermission}) {
        for (const char* target : {"00000003.xml", "profiles.xml"}) {
            SCOPED_TRACE(std::string(target) + ": " + describe(how));
            fs::remove_all(m_folders.commonPath() / "profiles");
            resetPlayerNotices();
            const size_t shown = m_boxes->boxes().size();
            earlier({{"profiles.xml", kList},
                     {"profiles.xml.last", kList},
                     {"00000003.xml", kAnn},
                     {"00000003.xml.last", kAnnBefore}});
            m_folders.stop();
            const fs::path bad = m_folders.commonPath() / "profiles" / target;
            makeUnreadable(bad, how);
            {
                cObeyFileModes obey;
                ASSERT_TRUE(reallyUnreadable(bad)) << "the test cannot make the file unreadable here";
                m_folders.start(true);
                EXPECT_EQ(cProfile::getCurrentUser(), u"Ann");
                cProfile ann(u"Ann");
                EXPECT_EQ(ann.getProfileID(), "00000003");
                EXPECT_EQ(cProfile::getInt(u"Money"), std::string(target) == "profiles.xml" ? 7 : 6);
                EXPECT_TRUE(ann.save());
            }
            m_folders.stop();
            // The bad one is kept aside as it was.
            const fs::path aside = bad.string() + ".broken";
            if (how == eUnreadable::NoPermission) fs::permissions(aside, fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_TRUE(fs::symlink_status(aside).type() ==
                        (how == eUnreadable::DanglingLink ? fs::file_type::symlink
                         : how == eUnreadable::Folder     ? fs::file_type::directory
                                                          : fs::file_type::regular));
            // Nothing holds defaults: the player and the list are there, and
            // so is each last good copy.
            EXPECT_NE(file("00000003.xml").find(utf16le(u"Name=\"Ann\"", false)), std::string::npos);
            const std::string last = file("00000003.xml.last");
            EXPECT_FALSE(last.empty());
            EXPECT_EQ(last.find(utf16le(u"Val=\"100\"", false)), std::string::npos) << "defaults in the last copy";
            EXPECT_NE(file("profiles.xml").find(utf16le(u"Name=\"Ann\"", false)), std::string::npos);
            ASSERT_EQ(m_boxes->boxes().size(), shown + 1) << "told once";
            const std::string told = m_boxes->boxes().back().text;
            EXPECT_NE(told.find("\"" + bad.string() + "\""), std::string::npos) << told;
            // Said as it was: not read, rather than damaged.
            EXPECT_NE(told.find(") could not be read (" + std::string(unreadableWords(how)) +
                                "); its last good copy was restored"),
                      std::string::npos)
                << told;
        }
    }
}

// A last good copy that is damaged too is never announced as restored: the
// player hears once that the file could not be restored; every damaged
// version is kept.
TEST_F(SavedData, ADamagedLastCopyIsNeverAnnouncedAsRestored) {
    const struct {
        const char* what;
        const char* file;
        const char* expected;
    } cases[] = {
        {"player file", "00000003.xml", "could not be restored"},
        {"player list", "profiles.xml", "found again from their own files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_folders.commonPath() / "profiles");
        resetPlayerNotices();
        const size_t shown = m_boxes->boxes().size();
        const std::string target = c.file;
        earlier({{"profiles.xml", target == "profiles.xml" ? "<Profiles NextID=" : kList},
                 {"profiles.xml.last", "<Profi"},
                 {"00000003.xml", target == "00000003.xml" ? "<Props" : kAnn},
                 {"00000003.xml.last", "<Pro"}});
        EXPECT_EQ(cProfile::getCurrentUser(), u"Ann") << "the players come back at the start";
        { cProfile ann(u"Ann"); }
        for (size_t i = shown; i < m_boxes->boxes().size(); ++i)
            EXPECT_EQ(m_boxes->boxes()[i].text.find("restored."), std::string::npos) << m_boxes->boxes()[i].text;
        ASSERT_GT(m_boxes->boxes().size(), shown);
        EXPECT_NE(m_boxes->boxes().back().text.find(c.expected), std::string::npos) << m_boxes->boxes().back().text;
        EXPECT_TRUE(exists(target + ".broken"));
        EXPECT_TRUE(exists(target + ".broken.2")) << "the damaged last copy is kept too";
    }
}

// A player list that cannot be opened and has no last good copy: the
// returning player is greeted by name at the start (the players put back
// from their own files, the list written again) and told so.
TEST_F(SavedData, APlayerListThatCannotBeOpenedIsRebuiltAtTheStart) {
    namespace fs = std::filesystem;
    for (const eUnreadable how : {eUnreadable::DanglingLink, eUnreadable::Folder, eUnreadable::NoPermission}) {
        SCOPED_TRACE(describe(how));
        fs::remove_all(m_folders.commonPath() / "profiles");
        resetPlayerNotices();
        const size_t shown = m_boxes->boxes().size();
        earlier({{"profiles.xml", kList}, {"00000003.xml", kAnn}});
        m_folders.stop();
        makeUnreadable(m_folders.commonPath() / "profiles" / "profiles.xml", how);
        {
            cObeyFileModes obey;
            m_folders.start(true);
            EXPECT_TRUE(cProfile::isExist());
            EXPECT_EQ(cProfile::getCurrentUser(), u"Ann");
        }
        EXPECT_NE(file("profiles.xml").find(utf16le(u"<Profile Name=\"Ann\" ID=\"3\" />", false)), std::string::npos);
        ASSERT_GT(m_boxes->boxes().size(), shown);
        EXPECT_NE(m_boxes->boxes().back().text.find("found again"), std::string::npos) << m_boxes->boxes().back().text;
        EXPECT_NE(m_boxes->boxes().back().text.find("profiles.xml"), std::string::npos);
    }
}

// Settings that cannot be opened or read: their last good copy, else the
// game's own file, and a word to the player naming the file; never a start
// that ends.
TEST_F(SavedData, SettingsThatCannotBeReadFallBackAndSaySo) {
    namespace fs = std::filesystem;
    const std::string mine = "<main><graphics fullscreen='0' mine='1'/></main>";
    const std::string before = "<main><graphics fullscreen='0' mine='2'/></main>";
    m_folders.data("sys/settings.xml", "<main><graphics fullscreen='1'/></main>");
    const struct {
        const char* what;
        std::optional<eUnreadable> how;
        bool withLast;
        const char* mineValue;
        const char* told;
    } cases[] = {
        {"a link to nothing, with a last copy", eUnreadable::DanglingLink, true, "2", "last good copy was restored"},
        {"mode 000, with a last copy", eUnreadable::NoPermission, true, "2", "last good copy was restored"},
        {"a folder, no last copy", eUnreadable::Folder, false, "", "the game's defaults are used"},
        {"damaged, no last copy", std::nullopt, false, "", "the game's defaults are used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_folders.stop();
        fs::remove_all(m_folders.commonPath() / "sys");
        resetPlayerNotices();
        const size_t shown = m_boxes->boxes().size();
        m_folders.common("sys/settings.xml", c.how ? mine : std::string("<main><graph"));
        if (c.withLast) m_folders.common("sys/settings.xml.last", before);
        if (c.how) makeUnreadable(m_folders.commonPath() / "sys" / "settings.xml", *c.how);
        {
            cObeyFileModes obey;
            m_folders.start(true, true);
        }
        WString value;
        iSettings::getInstance()->getPropertyT(u"graphics", u"mine", value);
        EXPECT_EQ(value.narrow(), c.mineValue);
        ASSERT_EQ(m_boxes->boxes().size(), shown + 1);
        EXPECT_NE(m_boxes->boxes().back().text.find("(the settings)"), std::string::npos) << m_boxes->boxes().back().text;
        EXPECT_NE(m_boxes->boxes().back().text.find(c.told), std::string::npos) << m_boxes->boxes().back().text;
        m_folders.stop();
        if (c.how == eUnreadable::NoPermission)
            fs::permissions(m_folders.commonPath() / "sys" / "settings.xml.broken", fs::perms::owner_all);
    }
}

// A save of the same content leaves the last good copy as it was: it stays
// the generation before.
TEST_F(SavedData, ASaveOfTheSameContentKeepsTheLastGoodCopy) {
    m_folders.start(true);
    iFileManager* files = iFileManager::getInstance();
    files->writeFile("profiles/a.xml", "one", 3);
    files->writeFile("profiles/a.xml", "two", 3);
    files->writeFile("profiles/a.xml", "two", 3);
    EXPECT_EQ(file("a.xml"), "two");
    EXPECT_EQ(file("a.xml.last"), "one");
}

// A player file that reads but is none the game wrote for this player (no
// progress, an empty name, another player's, a name longer than any typed,
// a link (never followed), a value no type's writer writes, a property
// without its parts) counts as damaged: set aside, its last
// good copy read instead, the player told once. With no good copy the player
// starts again. Either way a refused generation never becomes the last good
// copy, and the file the link led to is left alone.
TEST_F(SavedData, APlayerFileThatIsNotThePlayersGivesWayToItsLastGoodCopy) {
    namespace fs = std::filesystem;
    static const sRequiredProperty kRequired[] = {{PROP_INT, u"Money"}};
    cProfile::requiredProperties = kRequired;
    const std::string bestTimes = "<BestTimes><Normal><level time='95' name='Ann'/></Normal></BestTimes>";
    const struct {
        const char* what;
        std::string bytes;
        bool link;  // 00000003.xml is a link to a file holding the bytes
        const char* why;
    } cases[] = {
        {"holds no progress", "<?xml version=\"1.0\"?><Props/>", false, "it holds no progress"},
        {"an empty name", "<Props Name=''><prop Name='Money' Val='9' Type='Int'/></Props>", false, "it names no player"},
        {"a name longer than any typed", "<Props Name='" + std::string(300000, 'A') + "'/>", false, "it is the file of"},
        {"another player's file", "<Props Name='Bob'><prop Name='Money' Val='9' Type='Int'/></Props>", false,
         "it is the file of \"Bob\", not of \"Ann\""},
        {"a link to the best times", bestTimes, true, "it is a symbolic link, which is never followed"},
        {"money 1e300", "<Props Name='Ann'><prop Name='Money' Val='1e300' Type='Int'/></Props>", false,
         "\"1e300\" is no Int value"},
        {"gold -1", "<Props Name='Ann'><prop Name='Money' Val='7' Type='Int'/><prop Name='Gold' Val='-1' Type='ULong'/></Props>",
         false, "\"-1\" is no ULong value"},
        {"gold abc", "<Props Name='Ann'><prop Name='Money' Val='7' Type='Int'/><prop Name='Gold' Val='abc' Type='ULong'/></Props>",
         false, "\"abc\" is no ULong value"},
        {"a flag 2", "<Props Name='Ann'><prop Name='Money' Val='7' Type='Int'/><prop Name='Seen' Val='2' Type='Bool'/></Props>",
         false, "\"2\" is no Bool value"},
        {"a property without its type", "<Props Name='Ann'><prop Name='Money' Val='9'/></Props>", false,
         "a property has no Type (Money)"},
        {"something else than a property", "<Props Name='Ann'><prop Name='Money' Val='9' Type='Int'/><level/></Props>",
         false, "it holds a <level> where a property should be"},
    };
    for (const bool withLast : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (withLast ? ", a good last copy" : ", no last copy"));
            fs::remove_all(m_folders.commonPath() / "profiles");
            fs::remove(m_logs.path() / "error.log");
            iLogManager::getInstance()->closeAll();
            resetPlayerNotices();
            const size_t shown = m_boxes->boxes().size();
            earlier({{"profiles.xml", kList}});
            m_folders.stop();
            const fs::path file3 = m_folders.commonPath() / "profiles" / "00000003.xml";
            const fs::path other = m_folders.commonPath() / "besttimes.xml";
            if (c.link) {
                m_folders.common("besttimes.xml", c.bytes);
                fs::create_symlink(other, file3);
            } else {
                m_folders.common("profiles/00000003.xml", c.bytes);
            }
            if (withLast) m_folders.common("profiles/00000003.xml.last", kAnnBefore);
            m_folders.start(true);
            {
                cProfile ann(u"Ann");
                EXPECT_EQ(cProfile::getInt(u"Money"), withLast ? 6 : 100);
                EXPECT_TRUE(ann.save());
            }
            EXPECT_NE(log().find(c.why), std::string::npos) << log().substr(0, 2000);
            ASSERT_EQ(m_boxes->boxes().size(), shown + 1) << "told once";
            const std::string told = m_boxes->boxes().back().text;
            // A link is not followed: what stood there could not be read.
            EXPECT_NE(told.find("\"" + file3.string() + "\" (a player's progress) " +
                                (c.link ? "could not be read (it is a symbolic link" : "was damaged")),
                      std::string::npos)
                << told;
            EXPECT_NE(told.find(withLast ? "its last good copy was restored" : "the player starts again"),
                      std::string::npos)
                << told;
            // Kept aside as it was; never the last good copy.
            if (c.link) {
                EXPECT_TRUE(fs::is_symlink(file3.string() + ".broken"));
                EXPECT_EQ(m_folders.readCommon("besttimes.xml"), c.bytes) << "the linked file is left alone";
            } else {
                EXPECT_EQ(file("00000003.xml.broken"), c.bytes);
            }
            if (withLast)
                EXPECT_EQ(file("00000003.xml.last"), kAnnBefore);
            else
                EXPECT_TRUE(!exists("00000003.xml.last") || file("00000003.xml.last") != c.bytes);
            EXPECT_NE(file("00000003.xml").find(utf16le(u"<Props Name=\"Ann\" >", false)), std::string::npos);
        }
    }
}

// A version on disk that the game did not read or write (changed behind its
// back after it was read) never becomes the last good copy: it is kept
// aside, and the last good copy stays the generation the game knew.
TEST_F(SavedData, AVersionTheGameDidNotReadNeverBecomesTheLastGoodCopy) {
    earlier({{"profiles.xml", kList}, {"00000003.xml", kAnn}, {"00000003.xml.last", kAnnBefore}});
    cProfile ann(u"Ann");
    EXPECT_EQ(cProfile::getInt(u"Money"), 7);
    m_folders.common("profiles/00000003.xml", "<Props Name='Ann'><prop Name='Money' Val='999999' Type='Int'/></Props>");
    cProfile::setInt(u"Money", 8);
    EXPECT_TRUE(ann.save());
    EXPECT_EQ(file("00000003.xml.last"), kAnnBefore);
    EXPECT_NE(file("00000003.xml.broken").find("999999"), std::string::npos);
    // What the game wrote itself becomes the last good copy at the next save.
    const std::string written = file("00000003.xml");
    cProfile::setInt(u"Money", 9);
    EXPECT_TRUE(ann.save());
    EXPECT_EQ(file("00000003.xml.last"), written);
}

// A last good copy that cannot be written (a folder in its place) stops no
// save: the file itself is written, and the player is told once, naming the
// copy's path. A temporary name taken by a folder stops the save of its file
// and is named itself.
TEST_F(SavedData, ALastCopyThatCannotBeWrittenStopsNoSave) {
    namespace fs = std::filesystem;
    const fs::path profiles = m_folders.commonPath() / "profiles";
    const struct {
        const char* blocked;  // a folder stands at this name
        bool saves;
        const char* named;  // the path the player is told of
        const char* words;
    } cases[] = {
        {"profiles.xml.last", true, "profiles.xml.last",
         ": a folder stands where the file should be. The file itself is saved"},
        {"00000003.xml.last", true, "00000003.xml.last",
         ": a folder stands where the file should be. The file itself is saved"},
        {".profiles.xml.tmp", false, ".profiles.xml.tmp", ": a folder stands where the file should be. What you"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked);
        fs::remove_all(profiles);
        resetPlayerNotices();
        const size_t shown = m_boxes->boxes().size();
        earlier({{"profiles.xml", kList}, {"00000003.xml", kAnn}});
        fs::create_directories(profiles / c.blocked / "inside");
        {
            cProfile ann(u"Ann");
            cProfile::setInt(u"Money", 55);
            EXPECT_EQ(ann.save(), c.saves);
            cProfile::setInt(u"Money", 56);
            EXPECT_EQ(ann.save(), c.saves);
        }
        if (c.saves) {
            EXPECT_NE(file("00000003.xml").find(utf16le(u"Val=\"56\"", false)), std::string::npos);
            EXPECT_NE(file("profiles.xml").find(utf16le(u"Name=\"Ann\"", false)), std::string::npos);
        }
        EXPECT_TRUE(fs::is_directory(profiles / c.blocked / "inside")) << "what stood there is left";
        ASSERT_EQ(m_boxes->boxes().size(), shown + 1) << "told once";
        const std::string told = m_boxes->boxes().back().text;
        EXPECT_NE(told.find("\"" + (profiles / c.named).string() + "\""), std::string::npos) << told;
        EXPECT_NE(told.find(c.words), std::string::npos) << told;
    }
}

// The player list: a current player it does not hold gives way to the first
// real player (not a new, empty one); players who share an ID get a file
// each, the shared one staying with the player it names; a name longer than
// any typed makes the list damaged.
TEST_F(SavedData, APlayerListIsTakenOnlyAsTheGameWritesIt) {
    // A current player nobody: Ann (first by name) plays, and is told.
    earlier({{"profiles.xml",
              "<Profiles NextID='5' CurrentUser='Zed' NowPlaying='0'><Profile Name='Cid' ID='4'/>"
              "<Profile Name='Ann' ID='3'/></Profiles>"},
             {"00000003.xml", kAnn}});
    EXPECT_EQ(cProfile::getCurrentUser(), u"Ann");
    ASSERT_EQ(m_boxes->boxes().size(), 1u);
    EXPECT_NE(m_boxes->boxes()[0].text.find("(the list of players) named a current player who is not in it; \"Ann\""),
              std::string::npos)
        << m_boxes->boxes()[0].text;
    {
        cProfile ann(u"Ann");
        EXPECT_EQ(cProfile::getInt(u"Money"), 7);
    }
    EXPECT_NE(file("profiles.xml").find(utf16le(u"CurrentUser=\"Ann\"", false)), std::string::npos);

    // One ID for two players: the file stays with the one it names, the
    // other plays on a file of their own, and neither overwrites the other.
    for (const char* owner : {"Ann", "Bob"}) {
        SCOPED_TRACE(owner);
        std::filesystem::remove_all(m_folders.commonPath() / "profiles");
        resetPlayerNotices();
        const std::string other = std::string(owner) == "Ann" ? "Bob" : "Ann";
        const std::string ownFile = std::string("<Props Name='") + owner + "'><prop Name='Money' Val='7' Type='Int'/></Props>";
        earlier({{"profiles.xml",
                  "<Profiles NextID='4' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='3'/>"
                  "<Profile Name='Bob' ID='3'/></Profiles>"},
                 {"00000003.xml", ownFile}});
        const WString otherName = String(other).widen();
        {
            cProfile player(otherName);
            EXPECT_EQ(player.getProfiles().at(String(owner).widen()), 3u);
            EXPECT_EQ(player.getProfileID(), "00000004");
            EXPECT_EQ(cProfile::getInt(u"Money"), 100);
            cProfile::setInt(u"Money", 12);
        }
        EXPECT_EQ(file("00000003.xml"), ownFile);
        EXPECT_NE(file("00000004.xml").find(utf16le(u"Val=\"12\"", false)), std::string::npos);
        EXPECT_NE(file("profiles.xml").find(utf16le(u"Name=\"" + otherName + u"\" ID=\"4\"", false)), std::string::npos);
        ASSERT_FALSE(m_boxes->boxes().empty());
        EXPECT_NE(m_boxes->boxes().back().text.find("has a file of their own"), std::string::npos);
        {
            cProfile player(String(owner).widen());
            EXPECT_EQ(cProfile::getInt(u"Money"), 7);
        }
    }

    // A name longer than any typed: the list is damaged, its last good copy
    // read instead.
    std::filesystem::remove_all(m_folders.commonPath() / "profiles");
    resetPlayerNotices();
    const std::string longList = "<Profiles NextID='5' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='3'/>"
                                 "<Profile Name='" + std::string(1000000, 'A') + "' ID='4'/></Profiles>";
    earlier({{"profiles.xml", longList}, {"profiles.xml.last", kList}, {"00000003.xml", kAnn}});
    EXPECT_EQ(cProfile::getCurrentUser(), u"Ann");
    EXPECT_EQ(file("profiles.xml.broken"), longList);
    ASSERT_FALSE(m_boxes->boxes().empty());
    EXPECT_NE(m_boxes->boxes().back().text.find("(the list of players) was damaged; its last good copy was restored"),
              std::string::npos)
        << m_boxes->boxes().back().text;
}

// Settings the game cannot have written (another root, no graphics section,
// a volume outside 0 to 100 or not a whole number) are damaged: their last
// good copy is read instead. What the game writes reads as it is, and so do
// window keys the window cannot use: the renderer gives way to its default
// window for them, the volumes kept.
TEST_F(SavedData, SettingsAreTakenOnlyAsTheGameWritesThem) {
    m_folders.data("sys/settings.xml", "<main><Sound Music='70'/></main>");
    const std::string before = "<main><graphics width='800' height='600'/><Sound Music='30' Sound='40'/></main>";
    const struct {
        const char* text;
        bool damaged;
        const char* music;  // what is read
    } cases[] = {
        {"<main><graphics/><Sound Music='-50' Sound='40'/></main>", true, "30"},
        {"<main><graphics/><Sound Music='nan' Sound='40'/></main>", true, "30"},
        {"<main><graphics/><Sound Music='101' Sound='40'/></main>", true, "30"},
        {"<main><graphics/><Sound Music='50' Sound='1e2'/></main>", true, "30"},
        {"<main><graphics/><Sound Music='050' Sound='40'/></main>", true, "30"},
        {"<main/>", true, "30"},
        {"<main><Sound Music='50' Sound='40'/></main>", true, "30"},
        {"<Props Name='Ann'><graphics/><Sound Music='50'/></Props>", true, "30"},
        {"<main><graphics fullscreen='2' width='1e3'/><Sound Music='50'/></main>", false, "50"},
        {"<main><Sound Music='0' Sound='100'/><graphics fullscreen='1'/></main>", false, "0"},
        {"<main><Sound Music='' Sound='7'/><graphics fullscreen=''/></main>", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        m_folders.stop();
        std::filesystem::remove_all(m_folders.commonPath() / "sys");
        resetPlayerNotices();
        const size_t shown = m_boxes->boxes().size();
        m_folders.common("sys/settings.xml", c.text);
        m_folders.common("sys/settings.xml.last", before);
        m_folders.start(true, true);
        WString music = u"unread";
        iSettings::getInstance()->getPropertyT(u"Sound", u"Music", music);
        EXPECT_EQ(music.narrow(), c.music);
        ASSERT_EQ(m_boxes->boxes().size(), shown + (c.damaged ? 1 : 0));
        if (c.damaged) {
            EXPECT_NE(m_boxes->boxes().back().text.find("(the settings) was damaged; its last good copy was restored"),
                      std::string::npos)
                << m_boxes->boxes().back().text;
            EXPECT_EQ(m_folders.readCommon("sys/settings.xml.broken"), c.text);
        }
        m_folders.stop();
        EXPECT_EQ(m_folders.readCommon("sys/settings.xml.last"), c.damaged ? before : c.text);
    }
}

// A folder on the way to a file that is missing and cannot be made is named,
// with the folder it would be made in and why.
TEST_F(SavedData, AFolderThatCannotBeMadeIsNamedWithWhy) {
    namespace fs = std::filesystem;
    m_folders.start(true);
    const fs::path root = m_folders.commonPath();
    fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec);
    {
        cObeyFileModes obey;
        const std::string text = "x";
        EXPECT_THROW(iFileManager::getInstance()->writeFile("keep/notes.xml", text.data(), 1), String);
        clearErrorTrace();
    }
    fs::permissions(root, fs::perms::owner_all);
    ASSERT_EQ(m_boxes->boxes().size(), 1u);
    EXPECT_NE(m_boxes->boxes()[0].text.find("\"" + (root / "keep" / "notes.xml").string() + "\""), std::string::npos)
        << m_boxes->boxes()[0].text;
    EXPECT_NE(m_boxes->boxes()[0].text.find(": its folder \"" + (root / "keep").string() +
                                              "\" is missing and cannot be made: \"" + root.string() +
                                              "\" may not be written (permission denied)."),
              std::string::npos)
        << m_boxes->boxes()[0].text;
}

// A refused file that cannot be renamed aside is never deleted: it stays as
// it is and is not read; its last good copy is read where it stands, and the
// player is told so, naming the file. Without a last good copy the player
// starts again, the file still in place until a save keeps it aside.
TEST_F(SavedData, ARefusedFileThatCannotBeSetAsideIsLeftWhereItIs) {
    const std::string bob = "<Props Name='Bob'><prop Name='Money' Val='9' Type='Int'/></Props>";
    for (const bool withLast : {true, false}) {
        SCOPED_TRACE(withLast ? "a good last copy" : "no last copy");
        std::filesystem::remove_all(m_folders.commonPath() / "profiles");
        resetPlayerNotices();
        const size_t shown = m_boxes->boxes().size();
        if (withLast)
            earlier({{"profiles.xml", kList}, {"00000003.xml", bob}, {"00000003.xml.last", kAnnBefore}});
        else
            earlier({{"profiles.xml", kList}, {"00000003.xml", bob}});
        platform::cFaultyFileSystem* fs = faulty();
        fs->failNext(Op::Rename, EBUSY);
        {
            cProfile ann(u"Ann");
            EXPECT_EQ(cProfile::getInt(u"Money"), withLast ? 6 : 100);
            EXPECT_EQ(file("00000003.xml"), bob) << "left where it is";
            EXPECT_FALSE(exists("00000003.xml.broken"));
            if (withLast) {
                EXPECT_EQ(file("00000003.xml.last"), kAnnBefore);
            }
            EXPECT_TRUE(ann.save());
        }
        platform::setFileSystem(nullptr);
        // The save keeps it aside, never as the last good copy.
        EXPECT_EQ(file("00000003.xml.broken"), bob);
        if (withLast)
            EXPECT_EQ(file("00000003.xml.last"), kAnnBefore);
        else
            EXPECT_TRUE(!exists("00000003.xml.last") || file("00000003.xml.last") != bob);
        EXPECT_NE(log().find("it cannot be set aside and is left where it is"), std::string::npos) << log();
        ASSERT_EQ(m_boxes->boxes().size(), shown + 1) << "told once";
        const std::string told = m_boxes->boxes().back().text;
        const std::string path = (m_folders.commonPath() / "profiles" / "00000003.xml").string();
        EXPECT_NE(told.find("\"" + path + "\" (a player's progress) was damaged"), std::string::npos) << told;
        EXPECT_NE(told.find(withLast ? "it is left as it is, and its last good copy is read instead"
                                     : "the player starts again"),
                  std::string::npos)
            << told;
    }
}

// A file standing where the players' folder should be (or a pipe, a link to
// a file): the player is told once, naming it, and it is left as it was; the
// game goes on without players.
TEST_F(SavedData, AFileWhereThePlayersFolderShouldBeIsTold) {
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        void (*plant)(const fs::path& at);
    } cases[] = {
        {"a file", [](const fs::path& at) { std::ofstream(at) << "mine"; }},
        {"a pipe", [](const fs::path& at) { qvtest::makePipe(at); }},
        {"a link to a file",
         [](const fs::path& at) {
             std::ofstream(at.string() + "-target") << "mine";
             fs::create_symlink(at.string() + "-target", at);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetPlayerNotices();
        m_folders.stop();
        const fs::path folder = m_folders.commonPath() / "profiles";
        fs::remove_all(folder);
        fs::create_directories(m_folders.commonPath());
        c.plant(folder);
        const fs::file_type before = fs::symlink_status(folder).type();
        const size_t shown = m_boxes->boxes().size();
        {
            const qvtest::cPipeWatch watch({folder});
            m_folders.start(true);
            EXPECT_TRUE(cProfile::getCurrentUser().empty());
            EXPECT_FALSE(watch.waited());
        }
        ASSERT_EQ(m_boxes->boxes().size(), shown + 1) << "told once";
        const std::string told = m_boxes->boxes().back().text;
        EXPECT_NE(told.find("The players' folder \"" + folder.string()), std::string::npos) << told;
        EXPECT_NE(told.find("cannot be used: it is no folder"), std::string::npos) << told;
        EXPECT_EQ(fs::symlink_status(folder).type(), before) << "left as it was";
        fs::remove_all(folder);
    }
}

// The version on disk cannot be read now as a save begins (too many open
// files, an I/O error): it is not replaced, since it would never become the
// last good copy. The save fails with that reason, the file and its copy
// stay as they were, and the next save, the trouble gone, keeps it as the
// last good copy.
TEST_F(SavedData, AVersionThatCannotBeReadNowIsNotReplacedWithoutItsCopy) {
    const struct {
        const char* what;
        Op op;
        int error;
    } cases[] = {
        {"too many open files", Op::Open, EMFILE},
        {"an I/O error", Op::Read, EIO},
        {"no memory", Op::Read, ENOMEM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        earlier({{"profiles.xml", kList}, {"00000003.xml", kAnn}, {"00000003.xml.last", kAnnBefore}});
        platform::cFaultyFileSystem* fs = faulty();
        fs->failNext(c.op, c.error);
        const sSaveOutcome written =
            runSave([] { iFileManager::getInstance()->writeFile("profiles/00000003.xml", "new", 3); });
        EXPECT_TRUE(written.thrown);
        EXPECT_TRUE(written.writeFailed);
        EXPECT_EQ(written.lastFailure.error, c.error);
        clearErrorTrace();
        EXPECT_EQ(file("00000003.xml"), kAnn);
        EXPECT_EQ(file("00000003.xml.last"), kAnnBefore);
        platform::setFileSystem(nullptr);
        iFileManager::getInstance()->writeFile("profiles/00000003.xml", "new", 3);
        EXPECT_EQ(file("00000003.xml"), "new");
        EXPECT_EQ(file("00000003.xml.last"), kAnn);
    }
}

// Memory running out inside the read of any kind of file of the per-user
// folder (here in its check) says nothing of its bytes: nothing is set
// aside, the player is told it could not be read now, naming it (and its
// last good copy only where one stands beside it), and the file is not
// written over in that run until a read takes it.
TEST_F(SavedData, NoMemoryInsideTheReadOfAnyKindCostsNothing) {
    for (const sUserFileRule& rule : userFileRules()) {
        for (const bool copy : {true, false}) {
            String path = rule.file;
            if (const size_t id = path.find("<ID>"); id != String::npos) path.replace(id, 4, "00000003");
            SCOPED_TRACE(std::string(path) + (copy ? ", with its last good copy" : ", without a copy"));
            resetPlayerNotices();
            const std::string bytes = "<" + std::string(rule.root) + "/>";
            m_folders.stop();
            std::filesystem::remove(m_folders.commonPath() / std::string(path + ".last"));
            m_folders.common(path, bytes);
            if (copy) m_folders.common(path + ".last", bytes + " ");
            m_folders.start(true);
            const size_t shown = m_boxes->boxes().size();
            const cXML::CONTENT_CHECK noMemory = [](const cXML&, const String&) -> String {
                throw std::bad_alloc();
            };
            EXPECT_ANY_THROW((void)cXML(path, noMemory));
            clearErrorTrace();
            EXPECT_FALSE(m_folders.commonExists(path + ".broken"));
            EXPECT_EQ(m_folders.readCommon(path), bytes);
            if (copy) {
                EXPECT_EQ(m_folders.readCommon(path + ".last"), bytes + " ");
            }
            ASSERT_EQ(m_boxes->boxes().size(), shown + 1);
            const std::string told = m_boxes->boxes().back().text;
            EXPECT_NE(told.find("\"" + (m_folders.commonPath() / std::string(path)).string() + "\""), std::string::npos)
                << told;
            EXPECT_NE(told.find("could not be read now (not enough memory)"), std::string::npos) << told;
            EXPECT_EQ(told.find("with its last good copy") != std::string::npos, copy) << told;
            // Held: neither set aside nor written over by what a store holds.
            EXPECT_FALSE(iFileManager::getInstance()->setAsideBroken(path));
            EXPECT_ANY_THROW(iFileManager::getInstance()->writeFile(path, "defaults", 8));
            clearErrorTrace();
            EXPECT_EQ(m_folders.readCommon(path), bytes);
            // A read that takes it ends the hold.
            EXPECT_NO_THROW((void)cXML(path, [](const cXML&, const String&) { return String(); }));
            iFileManager::getInstance()->writeFile(path, "new", 3);
            EXPECT_EQ(m_folders.readCommon(path), "new");
            EXPECT_EQ(m_folders.readCommon(path + ".last"), bytes);
        }
    }
}

namespace {

using qvtest::cPassingFaultAt;
using qvtest::ePassing;
using qvtest::kPassingAtFile;

// Ann and Bob; Bob has played nothing yet, so he has no file.
const std::string kAnnAndBob =
    "<Profiles NextID='5' CurrentUser='Bob' NowPlaying='0'>"
    "<Profile Name='Ann' ID='3'/><Profile Name='Bob' ID='4'/></Profiles>";

}  // namespace

// The list of players cannot be read now, for a whole stretch of play: the
// players are found from their own files, but the list and its last good
// copy stay as they were, byte for byte. It is neither written over nor
// deleted (not even when the last player the game can see is deleted: the
// list may name others), nothing is set aside, and the player is told it
// could not be read now, never that it was damaged. A player made meanwhile
// is kept, and joins the list once it reads again, with their own file.
TEST_F(SavedData, AListThatCannotBeReadNowIsNeverRebuiltNorWrittenOver) {
    namespace fs = std::filesystem;
    for (const auto& c : kPassingAtFile) {
        SCOPED_TRACE(c.what);
        resetPlayerNotices();
        cProfile::forgetKept();
        m_folders.stop();
        fs::remove_all(m_folders.commonPath() / "profiles");
        m_folders.start(true);
        earlier({{"profiles.xml", kAnnAndBob}, {"profiles.xml.last", kList}, {"00000003.xml", kAnn}});
        const size_t shown = m_boxes->boxes().size();
        platform::setFileSystem(
            std::make_unique<cPassingFaultAt>(c.how, std::set<std::string>{"profiles.xml", "profiles.xml.last"}));
        {
            // The start's question and the store it opens.
            EXPECT_EQ(cProfile::getCurrentUser(), u"Ann");
            auto ann = std::make_unique<cProfile>(u"Ann");
            EXPECT_EQ(cProfile::getInt(u"Money"), 7) << "her own file reads";
            EXPECT_FALSE(ann->deleteProfile(u"Ann")) << "the list cannot be written without her";
            EXPECT_TRUE(exists("00000003.xml"));
            ann.reset();
            // A new player on the players' panel.
            cProfile cid(u"Cid");
            cProfile::setInt(u"Money", 9);
            (void)cid.save();
        }
        platform::setFileSystem(nullptr);
        clearErrorTrace();
        EXPECT_EQ(file("profiles.xml"), kAnnAndBob) << "the list was written over";
        EXPECT_EQ(file("profiles.xml.last"), kList) << "its last good copy changed";
        for (const auto& entry : fs::directory_iterator(m_folders.commonPath() / "profiles"))
            EXPECT_EQ(entry.path().string().find(".broken"), std::string::npos) << entry.path();
        std::string told;
        for (size_t i = shown; i < m_boxes->boxes().size(); ++i) told += m_boxes->boxes()[i].text + "\n";
        EXPECT_NE(told.find("profiles.xml\" (the list of players) could not be read now"), std::string::npos) << told;
        EXPECT_NE(told.find("\"Ann\" was not deleted"), std::string::npos) << told;
        for (const char* word : {"damaged", "found again", "starts again"})
            EXPECT_EQ(told.find(word), std::string::npos) << told;

        // The trouble gone, the list reads again: Cid joins it, with the
        // progress he made, and Bob keeps his place.
        {
            cProfile bob(u"Bob");
            cProfile::NAME_LIST names;
            bob.getNames(names);
            EXPECT_EQ(names, (cProfile::NAME_LIST{u"Ann", u"Bob", u"Cid"}));
            EXPECT_TRUE(bob.save());
        }
        {
            cProfile cid(u"Cid");
            EXPECT_EQ(cProfile::getInt(u"Money"), 9);
        }
        {
            cProfile ann(u"Ann");
            EXPECT_EQ(cProfile::getInt(u"Money"), 7);
        }
        for (const auto& entry : fs::directory_iterator(m_folders.commonPath() / "profiles"))
            EXPECT_EQ(entry.path().string().find(".broken"), std::string::npos) << entry.path();
    }
    cProfile::forgetKept();
}

// Deleting a player when the list without them cannot be written (a full
// disk): the deletion is refused without throwing, nothing changes in
// memory or on disk (the list still names them, their files stay), and the
// player is told why. Once the disk takes the list, the deletion goes
// through, list first.
TEST_F(SavedData, ADeletionTheDiskRefusesChangesNothing) {
    earlier({{"profiles.xml", kAnnAndBob}, {"00000003.xml", kAnn}, {"00000003.save", "level"}});
    auto bob = std::make_unique<cProfile>(u"Bob");
    ASSERT_TRUE(bob->save());
    const std::string list = file("profiles.xml");
    const size_t shown = m_boxes->boxes().size();
    faulty()->failCreates(ENOSPC);
    bool deleted = true;
    EXPECT_NO_THROW(deleted = bob->deleteProfile(u"Ann"));
    clearErrorTrace();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(bob->getName(), u"Bob");
    EXPECT_EQ(bob->getProfiles().count(u"Ann"), 1u);
    EXPECT_EQ(bob->getProfiles().at(u"Ann"), 3u);
    EXPECT_EQ(file("profiles.xml"), list);
    EXPECT_EQ(file("00000003.xml"), kAnn);
    EXPECT_EQ(file("00000003.save"), "level");
    ASSERT_GT(m_boxes->boxes().size(), shown);
    const std::string told = m_boxes->boxes().back().text;
    EXPECT_NE(told.find("\"Ann\" was not deleted"), std::string::npos) << told;
    EXPECT_NE(told.find("no space left on device"), std::string::npos) << told;
    // A later store still has her.
    platform::setFileSystem(nullptr);
    bob.reset();
    bob = std::make_unique<cProfile>(u"Bob");
    EXPECT_EQ(bob->getProfiles().count(u"Ann"), 1u);
    // With space, the deletion goes through.
    EXPECT_TRUE(bob->deleteProfile(u"Ann"));
    EXPECT_EQ(bob->getProfiles().count(u"Ann"), 0u);
    EXPECT_FALSE(exists("00000003.xml"));
    EXPECT_FALSE(exists("00000003.save"));
    EXPECT_EQ(file("profiles.xml").find(utf16le(u"Ann", false)), std::string::npos);
    EXPECT_NE(file("profiles.xml").find(utf16le(u"Bob", false)), std::string::npos);
}

// A player's file that cannot be read now: the player plays on from the
// new player's values, and what they win is never written over the file.
// It is kept in memory through a change of player (a store opened for them
// again while the file still cannot be read goes on from it), and every
// save that cannot write it counts as a failed save with the read's
// reason: the player's own at once, and every player's at the game's end,
// so that the end tells it and says that play was lost. Once the file reads
// again it is what the player has. Without play, nothing is lost.
TEST_F(SavedData, PlayMadeWhileAPlayersFileCannotBeReadIsKeptAndCountedLost) {
    for (const auto& c : kPassingAtFile) {
        for (const bool played : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (played ? ", played" : ", nothing played"));
            resetPlayerNotices();
            cProfile::forgetKept();
            earlier({{"profiles.xml", kAnnAndBob}, {"00000003.xml", kAnn}, {"00000003.xml.last", kAnnBefore}});
            platform::setFileSystem(
                std::make_unique<cPassingFaultAt>(c.how, std::set<std::string>{"00000003.xml", "00000003.xml.last"}));
            const size_t first = m_boxes->boxes().size();
            auto store = std::make_unique<cProfile>(u"Ann");
            EXPECT_EQ(cProfile::getInt(u"Money"), 100) << "the new player's values";
            // Not read again by this store: the words say where it is.
            ASSERT_GT(m_boxes->boxes().size(), first);
            EXPECT_NE(m_boxes->boxes()[first].text.find("read again where the game next needs it (the map, a level, a change of player)"), std::string::npos)
                << m_boxes->boxes()[first].text;
            if (played) cProfile::setInt(u"Money", 150);
            bool saved = true;
            const sSaveOutcome during = runSave([&] { saved = store->save(); });
            EXPECT_FALSE(saved);
            EXPECT_EQ(during.writeFailed, played) << "the play counts as not saved";
            if (played) {
                EXPECT_EQ(during.lastFailure.error, c.error);
            }
            // Another player, and back while the file still cannot be read.
            store.reset();
            store = std::make_unique<cProfile>(u"Bob");
            EXPECT_EQ(cProfile::hasKeptProgress(), played);
            const sSaveOutcome bobs =
                runSave([&] { EXPECT_TRUE(store->save()) << "during play Bob's save is Bob's"; });
            EXPECT_FALSE(bobs.writeFailed);
            setGameEnding(true);
            const sSaveOutcome atTheEnd = runSave([&] { EXPECT_EQ(store->save(), !played); });
            const sSaveOutcome keptAtTheEnd = runSave([&] { EXPECT_EQ(cProfile::saveKeptProgress(), !played); });
            setGameEnding(false);
            EXPECT_EQ(atTheEnd.writeFailed, played) << "the end counts it as lost";
            EXPECT_EQ(keptAtTheEnd.writeFailed, played) << "the end counts it as lost";
            store.reset();
            store = std::make_unique<cProfile>(u"Ann");
            EXPECT_EQ(cProfile::getInt(u"Money"), played ? 150 : 100) << "the play goes on";
            store.reset();
            platform::setFileSystem(nullptr);
            clearErrorTrace();
            EXPECT_EQ(file("00000003.xml"), kAnn) << "written over";
            EXPECT_EQ(file("00000003.xml.last"), kAnnBefore);
            EXPECT_FALSE(exists("00000003.xml.broken"));
            // The file reads again: it is what Ann has.
            const size_t shown = m_boxes->boxes().size();
            store = std::make_unique<cProfile>(u"Ann");
            EXPECT_EQ(cProfile::getInt(u"Money"), 7);
            if (played) {
                ASSERT_GT(m_boxes->boxes().size(), shown);
                const std::string told = m_boxes->boxes().back().text;
                EXPECT_NE(told.find("reads again"), std::string::npos) << told;
            }
            EXPECT_EQ(cProfile::hasKeptProgress(), played) << "what was played meanwhile is still not saved";
            store.reset();
            cProfile::forgetKept();
        }
    }
}

namespace {

// Fails one open of the named files, the n-th of them (from 1), with too
// many open files: a trouble that lasts one call. Counts every open of them.
class cOneOpenFails : public qvtest::cOverDisk {
public:
    cOneOpenFails(std::set<std::string> _names, int _at) : m_names(std::move(_names)), m_at(_at) {}
    int open(const std::string& path, unsigned flags) override {
        if (m_names.count(std::filesystem::path(path).filename().string()) != 0 && ++m_opens == m_at) {
            errno = EMFILE;
            return -1;
        }
        return disk().open(path, flags);
    }
    [[nodiscard]] int opens() const { return m_opens; }

private:
    std::set<std::string> m_names;
    int m_at;
    int m_opens = 0;
};

// Ann (ID 4, the newest player) and Bea (ID 3), Bea current.
const std::string kBeaCurrent =
    "<Profiles NextID='5' CurrentUser='Bea' NowPlaying='0'>"
    "<Profile Name='Ann' ID='4'/><Profile Name='Bea' ID='3'/></Profiles>";
const std::string kAnnOwn = "<Props Name='Ann'><prop Name='Money' Val='40' Type='Int'/></Props>";
const std::string kBeaOwn = "<Props Name='Bea'><prop Name='Money' Val='30' Type='Int'/></Props>";

}  // namespace

// One open of the list of players fails for a trouble that passes, at each
// place in turn of a start (the menu's question, the store it opens, its
// save and its end): the current player stays the one the list names, never
// the player the game would guess from the files (the newest), on disk and
// in the store opened; so with a damaged list whose last good copy names
// her.
TEST_F(SavedData, APassingTroubleOfTheListNeverChangesTheCurrentPlayer) {
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        std::string list;  // what profiles.xml holds
        bool withLast;     // its last good copy names Bea
    } cases[] = {
        {"the list whole", kBeaCurrent, false},
        {"the list damaged beside its last good copy", "<Profiles NextID='5' Curr", true},
    };
    const auto start = [&](const auto& c) {
        resetPlayerNotices();
        cProfile::forgetKept();
        m_folders.stop();
        fs::remove_all(m_folders.commonPath() / "profiles");
        if (c.withLast)
            earlier({{"profiles.xml", c.list}, {"profiles.xml.last", kBeaCurrent}, {"00000003.xml", kBeaOwn},
                     {"00000004.xml", kAnnOwn}});
        else
            earlier({{"profiles.xml", c.list}, {"00000003.xml", kBeaOwn}, {"00000004.xml", kAnnOwn}});
    };
    // The start as the main menu makes it, then the end.
    const auto play = [](std::u16string& _opened) {
        ASSERT_TRUE(cProfile::isExist());
        auto store = std::make_unique<cProfile>(cProfile::getCurrentUser());
        _opened = store->getName();
        (void)store->save();
        store.reset();
    };
    for (const auto& c : cases) {
        // How many opens of the list a start makes.
        start(c);
        auto counting = std::make_unique<cOneOpenFails>(std::set<std::string>{"profiles.xml", "profiles.xml.last"}, 0);
        cOneOpenFails* counted = counting.get();
        platform::setFileSystem(std::move(counting));
        std::u16string opened;
        play(opened);
        const int opens = counted->opens();
        platform::setFileSystem(nullptr);
        ASSERT_EQ(opened, u"Bea") << c.what;
        ASSERT_GT(opens, 0);
        for (int at = 1; at <= opens; ++at) {
            SCOPED_TRACE(std::string(c.what) + ", open " + std::to_string(at) + " of " + std::to_string(opens));
            start(c);
            platform::setFileSystem(
                std::make_unique<cOneOpenFails>(std::set<std::string>{"profiles.xml", "profiles.xml.last"}, at));
            play(opened);
            platform::setFileSystem(nullptr);
            clearErrorTrace();
            EXPECT_NE(opened, u"Ann") << "the guess opened";
            // The next start: Bea, as the list named her.
            EXPECT_EQ(cProfile::getCurrentUser(), u"Bea") << file("profiles.xml");
            {
                cProfile next(cProfile::getCurrentUser());
                EXPECT_EQ(cProfile::getInt(u"Money"), 30);
            }
            EXPECT_EQ(file("00000004.xml"), kAnnOwn);
        }
    }
    cProfile::forgetKept();
}

namespace {

// Every removal of the named file fails with an I/O error.
class cRemovalFails : public qvtest::cOverDisk {
public:
    explicit cRemovalFails(std::string _name) : m_name(std::move(_name)) {}
    int unlink(const std::string& path) override {
        if (std::filesystem::path(path).filename() == m_name) {
            errno = EIO;
            return -1;
        }
        return disk().unlink(path);
    }

private:
    std::string m_name;
};

}  // namespace

// A player whose progress file cannot be removed is not deleted, and the
// player is told so with the reason: the list keeps them, and the next start
// finds nothing damaged.
TEST_F(SavedData, ADeletionWhoseFileCannotBeRemovedSaysSo) {
    earlier({{"profiles.xml", kAnnAndBob}, {"00000003.xml", kAnn}, {"00000003.save", "level"}});
    auto bob = std::make_unique<cProfile>(u"Bob");
    ASSERT_TRUE(bob->save());
    const size_t shown = m_boxes->boxes().size();
    platform::setFileSystem(std::make_unique<cRemovalFails>("00000003.xml"));
    bool deleted = true;
    EXPECT_NO_THROW(deleted = bob->deleteProfile(u"Ann"));
    clearErrorTrace();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(bob->getProfiles().count(u"Ann"), 1u);
    EXPECT_EQ(file("00000003.xml"), kAnn);
    EXPECT_EQ(file("00000003.save"), "level");
    ASSERT_GT(m_boxes->boxes().size(), shown);
    const std::string told = m_boxes->boxes().back().text;
    EXPECT_NE(told.find("\"Ann\" was not deleted"), std::string::npos) << told;
    EXPECT_NE(told.find("input/output error"), std::string::npos) << told;
    bob.reset();
    platform::setFileSystem(nullptr);
    EXPECT_NE(file("profiles.xml").find(utf16le(u"Ann", false)), std::string::npos) << "the list names her";
    // The next start: nothing damaged, nothing found again.
    const size_t before = m_boxes->boxes().size();
    cProfile next(u"Bob");
    EXPECT_EQ(next.getProfiles().count(u"Ann"), 1u);
    for (size_t i = before; i < m_boxes->boxes().size(); ++i)
        EXPECT_EQ(m_boxes->boxes()[i].text.find("damaged"), std::string::npos) << m_boxes->boxes()[i].text;
}
