// A player's saved data on the real file backend (with injected failures
// where the machine cannot be made to fail): a folder that cannot be written,
// a full disk, damaged files with and without a last good copy, and a
// process killed while it replaces a file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/filesystem/FileSystem.h"
#include "platform/messagebox/MessageBox.h"
#include "support/GameFolders.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/Log.h"
#include "system/PlayerNotice.h"
#include "system/Profile.h"
#include "system/XML.h"

using namespace Engine;
using qvtest::utf16le;
using Op = platform::cFaultyFileSystem::eOp;

namespace {

void initDefaults() { cProfile::setInt(u"Money", 100); }

const std::string kList =
    "<Profiles NextID='4' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='3'/></Profiles>";
const std::string kAnn = "<Props Name='Ann'><prop Name='Money' Val='7' Type='Int'/></Props>";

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
    }
    void TearDown() override {
        platform::setFileSystem(nullptr);
        platform::setMessageBox(nullptr);
        resetPlayerNotices();
        cProfile::initProfileCallback = nullptr;
        cProfile::clearProps();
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
// with the reason and the file's name, the player is told once in words, and
// what is in memory is saved as soon as the disk takes it again.
TEST_F(SavedData, AFolderThatTakesNoWritesCostsNothingButTellsThePlayerOnce) {
    const struct {
        const char* what;
        int error;
        const char* words;
        const char* reason;
    } cases[] = {
        {"full disk", ENOSPC, "The game cannot save: the disk is full.", "No space left on device"},
        {"read-only folder", EROFS, "The game cannot save: its folder is read-only.", "Read-only file system"},
        {"no permission", EACCES, "The game cannot save: its folder is read-only.", "Permission denied"},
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
            std::string trace;
            try {
                ann.save();
            } catch (const String& text) {
                trace = text;
            }
            clearErrorTrace();
            EXPECT_EQ(trace.rfind("Can't write file \"profiles/profiles.xml\": " + std::string(c.reason) + ".", 0), 0u)
                << trace;
            EXPECT_THROW(ann.save(), String);
            clearErrorTrace();
            ASSERT_EQ(m_boxes->boxes().size(), shown + 1) << "told once";
            EXPECT_EQ(m_boxes->boxes().back().text.rfind(c.words, 0), 0u) << m_boxes->boxes().back().text;
            // The disk takes writes again: what is in memory is saved.
            platform::setFileSystem(nullptr);
            ann.save();
        }
        m_folders.stop();
        m_folders.start(true);
        cProfile again(u"Ann");
        EXPECT_EQ(cProfile::getInt(u"Money"), 55);
        EXPECT_EQ(again.getProfileID(), "00000003");
    }
    EXPECT_NE(log().find("Can't write file \"profiles/profiles.xml\""), std::string::npos) << log();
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
