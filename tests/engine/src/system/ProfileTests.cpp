#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/filesystem/FileSystem.h"
#include "platform/messagebox/MessageBox.h"
#include "support/GameFolders.h"
#include "support/OverDisk.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/Log.h"
#include "system/PlayerNotice.h"
#include "system/keeper/UserFileKeeper.h"
#include "system/Profile.h"
#include "system/XML.h"

using namespace Engine;
using qvtest::utf16le;

namespace {

int g_initCalls = 0;

// Stands in for the game's new-profile callback.
void initDefaults() {
    ++g_initCalls;
    cProfile::setInt(u"Money", 100);
    cProfile::setBool(u"s_EndlessAccesible", true);
}

const std::u16string kDecl = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>";

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_logs.path());  // the "error" log lands here
        iLogManager::getInstance()->closeAll();
        g_initCalls = 0;
        cProfile::initProfileCallback = initDefaults;
        m_folders.start(true);
    }
    void TearDown() override {
        cProfile::initProfileCallback = nullptr;
        cProfile::clearProps();
        cProfile::forgetKept();
        m_folders.stop();
        iLogManager::getInstance()->closeAll();
        std::filesystem::current_path(m_previous);
        clearErrorTrace();
    }
    std::string file(const char* name) const { return m_folders.readCommon(std::string("profiles/") + name); }
    bool exists(const char* name) const { return m_folders.commonExists(std::string("profiles/") + name); }
    // Files an earlier run left; the file manager indexes them at start.
    void earlier(std::initializer_list<std::pair<const char*, std::string>> files) {
        m_folders.stop();
        for (const auto& [name, bytes] : files) m_folders.common(std::string("profiles/") + name, bytes);
        m_folders.start(true);
    }
    static std::string headers(const std::u16string& attributes, const std::u16string& lines) {
        return utf16le(kDecl + u"\n<Profiles " + attributes + u">\n" + lines + u"</Profiles>", true);
    }

    qvtest::TempDir m_logs;
    std::filesystem::path m_previous;
    qvtest::cGameFolders m_folders;
};

}  // namespace

TEST_F(ProfileTest, FirstStartWritesTheListAtOnceAndThePlayerAtTheEnd) {
    {
        cProfile profile(u"Ann");
        EXPECT_EQ(g_initCalls, 2);  // before loading and when the profile is made
        EXPECT_EQ(profile.getProfileID(), "00000001");
        EXPECT_EQ(profile.getNextID(), 2u);
        EXPECT_EQ(cProfile::getInt(u"Money"), 100);
        EXPECT_EQ(file("profiles.xml"), headers(u"NextID=\"2\" CurrentUser=\"Ann\" NowPlaying=\"1\" ",
                                                u"<Profile Name=\"Ann\" ID=\"1\" />\n"));
        EXPECT_FALSE(exists("00000001.xml"));
        EXPECT_EQ(cProfile::getCurrentUser(), u"Ann");

        // One property of every type, in reverse type order.
        cProfile::setProperty<PROP_WSTRING>(u"W", u"a&b\"c<d");
        cProfile::setProperty<PROP_STRING>(u"S", "plain");
        cProfile::setProperty<PROP_VECTOR2>(u"V", Vector2(1.5f, -2));
        cProfile::setProperty<PROP_UINT16>(u"U16", 65535);
        cProfile::setProperty<PROP_DXCOLOR>(u"C", DXColor(1, 0, 0, 1));
        cProfile::setProperty<PROP_LONGLONG>(u"LL", -9000000000LL);
        cProfile::setULong(u"UL", 4000000000u);
        cProfile::setProperty<PROP_LONG>(u"L", -7);
        cProfile::setUInt(u"U", 7);
        EXPECT_EQ(cProfile::getUInt(u"Unread"), 0u);  // read once: saved from now on
        cProfile::setProperty<PROP_DOUBLE>(u"D", 3.14159265358979);
        cProfile::setProperty<PROP_FLOAT>(u"F", 0.1f);
    }
    EXPECT_EQ(file("profiles.xml"),
              headers(u"NextID=\"2\" CurrentUser=\"Ann\" NowPlaying=\"0\" ", u"<Profile Name=\"Ann\" ID=\"1\" />\n"));
    const std::u16string props = kDecl +
                                 u"<Props Name=\"Ann\" >"
                                 u"<prop Name=\"F\" Val=\"0.1\" Type=\"Float\" />"
                                 u"<prop Name=\"D\" Val=\"3.14159\" Type=\"Double\" />"
                                 u"<prop Name=\"Money\" Val=\"100\" Type=\"Int\" />"
                                 u"<prop Name=\"U\" Val=\"7\" Type=\"UInt\" />"
                                 u"<prop Name=\"Unread\" Val=\"0\" Type=\"UInt\" />"
                                 u"<prop Name=\"L\" Val=\"-7\" Type=\"Long\" />"
                                 u"<prop Name=\"UL\" Val=\"4000000000\" Type=\"ULong\" />"
                                 u"<prop Name=\"LL\" Val=\"-9000000000\" Type=\"LongLong\" />"
                                 u"<prop Name=\"C\" Val=\"0xffff0000\" Type=\"DXColor\" />"
                                 u"<prop Name=\"s_EndlessAccesible\" Val=\"1\" Type=\"Bool\" />"
                                 u"<prop Name=\"U16\" Val=\"65535\" Type=\"UInt16\" />"
                                 u"<prop Name=\"V\" Val=\"1.5 -2\" Type=\"Vector2\" />"
                                 u"<prop Name=\"S\" Val=\"plain\" Type=\"String\" />"
                                 u"<prop Name=\"W\" Val=\"a&amp;b&quot;c&lt;d\" Type=\"WString\" />"
                                 u"</Props>";
    EXPECT_EQ(file("00000001.xml"), utf16le(props, true));
    EXPECT_TRUE(cProfile::props<PROP_INT>().empty()) << "the maps are emptied at the end";

    // The next run reads every value back (Double with six digits only).
    m_folders.stop();
    m_folders.start(true);
    cProfile again(u"Ann");
    EXPECT_EQ(cProfile::getProperty<PROP_WSTRING>(u"W"), u"a&b\"c<d");
    EXPECT_EQ(cProfile::getProperty<PROP_DOUBLE>(u"D"), 3.14159);
    EXPECT_EQ(cProfile::getProperty<PROP_FLOAT>(u"F"), 0.1f);
    EXPECT_EQ(cProfile::getProperty<PROP_VECTOR2>(u"V"), Vector2(1.5f, -2));
    EXPECT_EQ(cProfile::getProperty<PROP_DXCOLOR>(u"C").toARGB(), 0xFFFF0000u);
    EXPECT_EQ(cProfile::getProperty<PROP_LONGLONG>(u"LL"), -9000000000LL);
    EXPECT_EQ(cProfile::getULong(u"UL"), 4000000000u);
    EXPECT_EQ(cProfile::getProperty<PROP_STRING>(u"S"), "plain");
    EXPECT_EQ(g_initCalls, 3);  // only before loading this time
}

// The players are saved at the end of a run. A failure at any write, flush
// or rename of that save (as a crash or a full disk would leave it) keeps
// each file whole, old or new, leaves no temporary file, and the next run
// reads the player.
TEST_F(ProfileTest, AFailingSaveAtAnyStepLeavesEachFileOldOrNew) {
    {
        cProfile profile(u"Ann");
        cProfile::setInt(u"Money", 100);
    }
    const std::string oldList = file("profiles.xml"), oldPlayer = file("00000001.xml");
    std::set<std::string> players;
    using Op = platform::cFaultyFileSystem::eOp;
    for (Op op : {Op::Open, Op::Write, Op::Sync, Op::Close, Op::Rename}) {
        for (int skip = 0;; ++skip) {
            SCOPED_TRACE("operation " + std::to_string(static_cast<int>(op)) + ", call " + std::to_string(skip + 1));
            earlier({{"profiles.xml", oldList}, {"00000001.xml", oldPlayer}});
            platform::cFaultyFileSystem* faulty = nullptr;
            std::string opened;  // the list as the opening wrote it
            {
                cProfile profile(u"Ann");
                opened = file("profiles.xml");
                cProfile::setInt(u"Money", 999);
                auto owned = std::make_unique<platform::cFaultyFileSystem>();
                faulty = owned.get();
                faulty->failNext(op, op == Op::Write ? ENOSPC : EIO, 1, skip);
                platform::setFileSystem(std::move(owned));
            }
            const bool hit = faulty->calls(op) > skip;
            platform::setFileSystem(nullptr);
            const std::string list = file("profiles.xml");
            EXPECT_TRUE(list == opened || list == oldList) << "a torn player list";
            players.insert(file("00000001.xml"));
            for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folders.commonPath()))
                EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
            m_folders.stop();
            m_folders.start(true);
            {
                cProfile again(u"Ann");
                const Int money = cProfile::getInt(u"Money");
                EXPECT_TRUE(money == 100 || money == 999) << money;
            }
            if (!hit) break;
        }
    }
    // Every player file seen was the old one or the whole new one.
    earlier({{"profiles.xml", oldList}, {"00000001.xml", oldPlayer}});
    {
        cProfile profile(u"Ann");
        cProfile::setInt(u"Money", 999);
    }
    players.erase(oldPlayer);
    players.erase(file("00000001.xml"));
    EXPECT_TRUE(players.empty()) << players.size() << " torn player files";
}

TEST_F(ProfileTest, SecondPlayerAndSwitching) {
    {
        cProfile ann(u"Ann");
        cProfile::setInt(u"Money", 500);
    }
    {
        cProfile bob(u"Bob");
        EXPECT_EQ(bob.getProfileID(), "00000002");
        EXPECT_EQ(cProfile::getInt(u"Money"), 100);  // Bob's defaults, not Ann's money
        cProfile::NAME_LIST names{u"kept"};
        bob.getNames(names);
        EXPECT_EQ(names, (cProfile::NAME_LIST{u"kept", u"Ann", u"Bob"}));
    }
    EXPECT_EQ(cProfile::getCurrentUser(), u"Bob");
    {
        cProfile ann(u"Ann");
        EXPECT_EQ(cProfile::getInt(u"Money"), 500);
        EXPECT_EQ(ann.getNextID(), 3u);
    }
    EXPECT_EQ(file("profiles.xml"), headers(u"NextID=\"3\" CurrentUser=\"Ann\" NowPlaying=\"0\" ",
                                            u"<Profile Name=\"Ann\" ID=\"1\" />\n<Profile Name=\"Bob\" ID=\"2\" />\n"));
}

// A player made while the disk takes nothing (a full disk) is one of the
// players through every change of player, as the game switches them (the
// open store saved and closed, a new one opened), and the list the disk
// then holds does not stand over the one in memory; once space is made, the
// next save writes both players.
TEST_F(ProfileTest, APlayerMadeOnAFullDiskStaysThroughChangesOfPlayerAndIsWrittenLater) {
    { cProfile ann(u"Ann"); }
    const std::string listBefore = file("profiles.xml");
    auto switchTo = [](std::unique_ptr<cProfile>& store, const char16_t* name) {
        if (store) {
            EXPECT_FALSE(store->save()) << "the disk is full";
        }
        store.reset();
        store = std::make_unique<cProfile>(name);
    };
    auto namesOf = [](const cProfile& store) {
        cProfile::NAME_LIST names;
        store.getNames(names);
        return names;
    };
    auto full = std::make_unique<platform::cFaultyFileSystem>();
    full->failCreates(ENOSPC);
    platform::setFileSystem(std::move(full));
    std::unique_ptr<cProfile> store;
    switchTo(store, u"Ann");
    switchTo(store, u"Bob");
    EXPECT_EQ(store->getProfileID(), "00000002");
    EXPECT_EQ(namesOf(*store), (cProfile::NAME_LIST{u"Ann", u"Bob"}));
    for (const char16_t* name : {u"Ann", u"Bob", u"Ann"}) {
        switchTo(store, name);
        EXPECT_EQ(namesOf(*store), (cProfile::NAME_LIST{u"Ann", u"Bob"}));
        EXPECT_EQ(cProfile::getCurrentUser(), name) << "the choice made last";
    }
    EXPECT_EQ(store->getNextID(), 3u);
    EXPECT_EQ(file("profiles.xml"), listBefore) << "the disk took nothing";

    // Space is made: the next save writes what memory holds.
    platform::setFileSystem(nullptr);
    EXPECT_TRUE(store->save());
    store.reset();
    EXPECT_EQ(file("profiles.xml"), headers(u"NextID=\"3\" CurrentUser=\"Ann\" NowPlaying=\"0\" ",
                                            u"<Profile Name=\"Ann\" ID=\"1\" />\n<Profile Name=\"Bob\" ID=\"2\" />\n"));
    // And a later run of the game reads them both from the disk.
    m_folders.stop();
    m_folders.start(true);
    cProfile bob(u"Bob");
    EXPECT_EQ(bob.getProfileID(), "00000002");
    EXPECT_EQ(namesOf(bob), (cProfile::NAME_LIST{u"Ann", u"Bob"}));
}

// Progress made while the disk takes nothing (a full disk) stays with its
// player through every change of player, as the game switches them (the
// open store saved and closed, a new one opened): the older file on disk
// never stands over it, every store says something waits for the disk, and
// once space is made the next save, whoever's store makes it, writes it.
// A player deleted meanwhile gets nothing written back.
TEST_F(ProfileTest, ProgressMadeOnAFullDiskStaysThroughChangesOfPlayerAndIsWrittenLater) {
    for (const char16_t* name : {u"Ann", u"Bob", u"Cid"}) cProfile p(name);
    const std::string annBefore = file("00000001.xml");
    auto switchTo = [](std::unique_ptr<cProfile>& store, const char16_t* name) {
        if (store) (void)store->save();
        store.reset();
        store = std::make_unique<cProfile>(name);
    };
    auto full = std::make_unique<platform::cFaultyFileSystem>();
    full->failCreates(ENOSPC);
    platform::setFileSystem(std::move(full));
    std::unique_ptr<cProfile> store;
    switchTo(store, u"Ann");
    cProfile::setInt(u"Money", 777);  // a level won on the full disk
    switchTo(store, u"Cid");
    cProfile::setInt(u"Money", 5);
    EXPECT_FALSE(store->save()) << "the disk is full";
    for (const char16_t* name : {u"Bob", u"Ann", u"Cid", u"Ann", u"Bob"}) {
        SCOPED_TRACE(WString(name).narrow());
        switchTo(store, name);
        const Int money = name == std::u16string(u"Ann") ? 777 : name == std::u16string(u"Cid") ? 5 : 100;
        EXPECT_EQ(cProfile::getInt(u"Money"), money);
        EXPECT_TRUE(store->isUnsaved()) << "progress waits for the disk";
        EXPECT_TRUE(cProfile::hasKeptProgress());
    }
    EXPECT_EQ(file("00000001.xml"), annBefore) << "the disk took nothing";

    // Space is made: Cid is deleted, and Bob's save writes Ann's progress.
    platform::setFileSystem(nullptr);
    store->deleteProfile(u"Cid");
    EXPECT_TRUE(store->save());
    EXPECT_FALSE(store->isUnsaved());
    EXPECT_FALSE(cProfile::hasKeptProgress());
    EXPECT_NE(file("00000001.xml").find(utf16le(u"Val=\"777\"", false)), std::string::npos);
    EXPECT_FALSE(exists("00000003.xml")) << "a deleted player's progress is not written back";
    store.reset();
    // And a later run of the game reads it from the disk.
    m_folders.stop();
    m_folders.start(true);
    cProfile ann(u"Ann");
    EXPECT_EQ(cProfile::getInt(u"Money"), 777);
}

namespace {

// The disk, but every read of an open file whose path ends with the name
// finds no memory.
class cNoMemoryForReads : public qvtest::cOverDisk {
public:
    explicit cNoMemoryForReads(std::string _ending) : m_ending(std::move(_ending)) {}
    int open(const std::string& path, unsigned flags) override {
        const int fd = disk().open(path, flags);
        if (fd >= 0 && path.size() >= m_ending.size() &&
            path.compare(path.size() - m_ending.size(), m_ending.size(), m_ending) == 0)
            m_failing.insert(fd);
        return fd;
    }
    int close(int fd) override {
        m_failing.erase(fd);
        return disk().close(fd);
    }
    std::int64_t read(int fd, void* buffer, std::size_t length) override {
        if (m_failing.count(fd) != 0) throw std::bad_alloc();
        return disk().read(fd, buffer, length);
    }

private:
    std::string m_ending;
    std::set<int> m_failing;
};

}  // namespace

// No memory while a player's file is read is no damage of the file: it is
// neither set aside nor written over while that player plays on, the player
// is told it could not be read now, and the next store reads the player's
// own values.
TEST_F(ProfileTest, APlayerFileReadWithoutMemoryStaysAsItIs) {
    {
        cProfile ann(u"Ann");
        cProfile::setInt(u"Money", 555);
    }
    const std::string before = file("00000001.xml");
    platform::setFileSystem(std::make_unique<cNoMemoryForReads>("00000001.xml"));
    {
        cProfile ann(u"Ann");
        EXPECT_EQ(cProfile::getInt(u"Money"), 100) << "the defaults, while the file cannot be read";
        cProfile::setInt(u"Money", 1);
        EXPECT_FALSE(ann.save());
    }
    platform::setFileSystem(nullptr);
    EXPECT_EQ(file("00000001.xml"), before);
    for (const char* aside : {"00000001.xml.broken", "profiles.xml.broken"}) EXPECT_FALSE(exists(aside)) << aside;
    const std::string log = m_logs.read("error.log");
    EXPECT_NE(log.find("could not be read now"), std::string::npos) << log;
    EXPECT_EQ(log.find("starts again"), std::string::npos) << log;
    cProfile ann(u"Ann");
    EXPECT_EQ(cProfile::getInt(u"Money"), 555);
}

namespace {

// The disk, but every open of a file with the name fails with too many open
// files while the trouble lasts.
class cNoDescriptorFor : public qvtest::cOverDisk {
public:
    explicit cNoDescriptorFor(std::string _name) : m_name(std::move(_name)) {}
    int open(const std::string& path, unsigned flags) override {
        if (lasts && std::filesystem::path(path).filename() == m_name) {
            errno = EMFILE;
            return -1;
        }
        return disk().open(path, flags);
    }
    bool lasts = true;

private:
    std::string m_name;
};

size_t linesWith(const std::string& _log, const std::string& _a, const std::string& _b) {
    size_t count = 0;
    size_t begin = 0;
    while (begin < _log.size()) {
        size_t end = _log.find('\n', begin);
        if (end == std::string::npos) end = _log.size();
        const std::string line = _log.substr(begin, end - begin);
        if (line.find(_a) != std::string::npos && line.find(_b) != std::string::npos) ++count;
        begin = end + 1;
    }
    return count;
}

}  // namespace

// The list of players stays unread past the start's wait (no descriptors to
// spare): the newest player is opened as a guess, and the player is told so
// once. What is played on the guess goes into no player's file, now or when
// the store ends, nor is it kept to be written later; the wait logs the
// list's trouble once, not once per try. Once the list reads and names
// another player, the play on the guess is not saved and the player hears
// it; when it names the player guessed, the play is theirs and is saved.
TEST_F(ProfileTest, PlayOnAGuessedPlayerGoesIntoNoPlayersFile) {
    for (const bool listNamesTheGuess : {false, true}) {
        SCOPED_TRACE(listNamesTheGuess ? "the list names the player guessed" : "the list names another player");
        std::filesystem::remove_all(m_folders.commonPath() / "profiles");
        std::filesystem::remove(m_logs.path() / "error.log");
        iLogManager::getInstance()->closeAll();
        cProfile::forgetKept();
        const std::string current = listNamesTheGuess ? "Bob" : "Ann";
        earlier({{"profiles.xml", "<Profiles NextID='3' CurrentUser='" + current +
                                      "' NowPlaying='0'><Profile Name='Ann' ID='1'/><Profile Name='Bob' ID='2'/>"
                                      "</Profiles>"},
                 {"00000001.xml", "<Props Name='Ann'><prop Name='Money' Val='7' Type='Int'/></Props>"},
                 {"00000002.xml", "<Props Name='Bob'><prop Name='Money' Val='9' Type='Int'/></Props>"}});
        cFileManager::getInstance()->setShortageWait(std::chrono::milliseconds(300));
        auto boxes = std::make_unique<platform::cRecordingMessageBox>();
        const platform::cRecordingMessageBox* told = boxes.get();
        platform::setMessageBox(std::move(boxes));
        resetPlayerNotices();
        auto owned = std::make_unique<cNoDescriptorFor>("profiles.xml");
        cNoDescriptorFor* disk = owned.get();
        platform::setFileSystem(std::move(owned));
        const std::string bobBefore = file("00000002.xml");

        const WString guess = cProfile::getCurrentUser();
        EXPECT_EQ(guess, u"Bob") << "the newest player";
        cProfile::create(guess);
        EXPECT_EQ(cProfile::getInt(u"Money"), 9);
        cProfile::setInt(u"Money", 500);
        EXPECT_FALSE(cProfile::getInstance()->save());
        EXPECT_EQ(file("00000002.xml"), bobBefore) << "no player's file written on a guess";
        std::string all;
        for (const auto& box : told->boxes()) all += box.text + "\n";
        EXPECT_NE(all.find("opened meanwhile as a guess, not as your choice"), std::string::npos) << all;
        const std::string log = m_logs.read("error.log");
        EXPECT_EQ(linesWith(log, "profiles.xml", "it is kept as it is for later"), 1u) << log;

        // The list reads again: the store follows it.
        disk->lasts = false;
        EXPECT_TRUE(cProfile::followListIfGuessed() || listNamesTheGuess);
        if (listNamesTheGuess) {
            EXPECT_TRUE(cProfile::getInstance()->save());
            EXPECT_NE(file("00000002.xml").find(utf16le(u"Val=\"500\"", false)), std::string::npos)
                << "the list names the player guessed: the play is theirs";
        } else {
            EXPECT_EQ(cProfile::getInstance()->getName(), u"Ann");
            EXPECT_EQ(file("00000002.xml"), bobBefore) << "the play on the guess is not saved";
            all.clear();
            for (const auto& box : told->boxes()) all += box.text + "\n";
            EXPECT_NE(all.find("is not saved: the list names \"Ann\""), std::string::npos) << all;
        }
        cProfile::destroy();
        platform::setFileSystem(nullptr);
        EXPECT_FALSE(cUserFileKeeper::hasUnwritten()) << "nothing of the guess kept to be written later";
        if (!listNamesTheGuess) {
            EXPECT_EQ(file("00000002.xml"), bobBefore);
        }
        platform::setMessageBox(nullptr);
    }
}

TEST_F(ProfileTest, OpeningAPlayerWithoutAFileKeepsTheDefaults) {
    earlier({{"profiles.xml",
              "<Profiles NextID='2' CurrentUser='Ann' NowPlaying='1'>"
              "<Profile Name='Ann' ID='1'/></Profiles>"}});
    {
        cProfile ann(u"Ann");
        EXPECT_EQ(cProfile::getInt(u"Money"), 100);
        ann.save();
    }
    EXPECT_NE(file("00000001.xml").find(utf16le(u"Val=\"100\"", false)), std::string::npos);
}

TEST_F(ProfileTest, DeletingPlayersRemovesExactlyTheirFiles) {
    { cProfile ann(u"Ann"); }
    { cProfile bob(u"Bob"); }
    m_folders.stop();
    for (const char* name :
         {"00000001.save", "00000001.save_endless", "00000001.xml.old", "00000001_notes.txt", "00000002.save"})
        m_folders.common(std::string("profiles/") + name, "x");
    m_folders.start(true);

    {
        // Deleting a player who is not the current one.
        cProfile bob(u"Bob");
        bob.deleteProfile(u"Ann");
        EXPECT_EQ(bob.getName(), u"Bob");
        bob.deleteProfile(u"Nobody");  // nothing at all
    }
    for (const char* gone : {"00000001.xml", "00000001.save", "00000001.save_endless"})
        EXPECT_FALSE(exists(gone)) << gone;
    for (const char* kept : {"00000001.xml.old", "00000001_notes.txt", "00000002.xml", "00000002.save"})
        EXPECT_TRUE(exists(kept)) << kept;
    EXPECT_EQ(file("profiles.xml"),
              headers(u"NextID=\"3\" CurrentUser=\"Bob\" NowPlaying=\"1\" ", u"<Profile Name=\"Bob\" ID=\"2\" />\n"));

    {
        // The last player: the list goes too, and nothing is written after.
        cProfile bob(u"Bob");
        bob.deleteProfile(u"Bob");
        EXPECT_EQ(bob.getName(), u"");
        EXPECT_FALSE(exists("profiles.xml"));
        EXPECT_FALSE(cProfile::isExist());
    }
    EXPECT_FALSE(exists("profiles.xml"));
    EXPECT_FALSE(exists("00000002.xml"));
    EXPECT_FALSE(exists("00000002.save"));
    EXPECT_EQ(cProfile::getCurrentUser(), u"");
}

TEST_F(ProfileTest, FirstRemainingNameBecomesCurrent) {
    for (const char16_t* name : {u"Cid", u"Ann", u"Bob"}) cProfile p(name);
    cProfile bob(u"Bob");
    bob.deleteProfile(u"Bob");
    EXPECT_EQ(bob.getName(), u"Ann");
    EXPECT_EQ(cProfile::getCurrentUser(), u"Ann");
}

TEST_F(ProfileTest, DamagedPlayerFileIsSetAsideAndDefaultsUsed) {
    earlier({{"profiles.xml",
              "<Profiles NextID='2' CurrentUser='Ann' NowPlaying='0'>"
              "<Profile Name='Ann' ID='1'/></Profiles>"},
             {"00000001.xml", "<Props><prop Name='Money' Val='7' Type='Int'/><prop"}});
    {
        cProfile ann(u"Ann");
        EXPECT_EQ(cProfile::getInt(u"Money"), 100);
    }
    EXPECT_TRUE(exists("00000001.xml.broken"));
    EXPECT_NE(file("00000001.xml").find(utf16le(u"Val=\"100\"", false)), std::string::npos);
    const std::string log = m_logs.read("error.log");
    EXPECT_NE(log.find("00000001.xml"), std::string::npos) << log;
}

TEST_F(ProfileTest, DamagedPlayerListIsSetAsideAndNewIdsPassTheFilesLeft) {
    const std::string list = headers(u"NextID=\"5\" CurrentUser=\"Ann\" NowPlaying=\"0\" ",
                                     u"<Profile Name=\"Ann\" ID=\"1\" />\n<Profile Name=\"Bob\" ID=\"4\" />\n");
    std::string flipped = list;
    const size_t root = flipped.find(utf16le(u"<Profiles", false));
    for (size_t i = root; i < root + 16; ++i) flipped[i] = char(flipped[i] ^ 0xFF);
    const std::string openTag = list.substr(0, list.size() - utf16le(u"</Profiles>", false).size());
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;  // in the "error" log
    } cases[] = {
        {"cut in half", list.substr(0, list.size() / 2), "line"},
        {"emptied", "", "empty file"},
        {"16 bytes flipped", flipped, "line"},
        {"an open tag", openTag, "no element found"},
        {"a file of another format", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "line"},
        {"an XML file of another kind", "<main><game window_title='Farm'/></main>", "is no player list"},
        {"a list that names no player", "<Profiles NextID='2' CurrentUser='' NowPlaying='0'/>", "names no player"},
    };
    const std::string annFile = "<Props><prop Name='Money' Val='7' Type='Int'/></Props>";
    const std::string bobSave = "saved level";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_folders.commonPath() / "profiles");
        std::filesystem::remove(m_logs.path() / "error.log");
        iLogManager::getInstance()->closeAll();
        earlier({{"profiles.xml", c.bytes}, {"00000001.xml", annFile}, {"00000004.save_endless", bobSave}});

        // The menu's questions: no list, nobody current; no exception.
        EXPECT_FALSE(cProfile::isExist());
        EXPECT_EQ(cProfile::getCurrentUser(), u"");
        EXPECT_EQ(errorTrace(), "");
        ASSERT_TRUE(exists("profiles.xml.broken"));
        EXPECT_EQ(file("profiles.xml.broken"), c.bytes);
        const std::string log = m_logs.read("error.log");
        EXPECT_NE(log.find("profiles/profiles.xml"), std::string::npos) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;

        // The first-user panel's new player: an ID past the files left.
        {
            cProfile zoe(u"Zoe");
            EXPECT_EQ(zoe.getProfileID(), "00000005");
            EXPECT_EQ(zoe.getNextID(), 6u);
            EXPECT_EQ(cProfile::getInt(u"Money"), 100);
        }
        EXPECT_EQ(file("00000001.xml"), annFile);
        EXPECT_EQ(file("00000004.save_endless"), bobSave);
        EXPECT_TRUE(exists("00000005.xml"));
        EXPECT_TRUE(cProfile::isExist());
        EXPECT_EQ(cProfile::getCurrentUser(), u"Zoe");
    }
}

// A list that reads but that the store mends as it opens (one ID named
// twice, a next ID that does not read, an entry whose ID does not read for a
// player found again from their file) is written anew, and what it held is
// kept beside it as "profiles.xml.broken", as every refused file is: never
// lost, never the last good copy. A list that needs no mending becomes the
// last good copy as ever.
TEST_F(ProfileTest, AMendedListKeepsWhatItHeldAsBroken) {
    const std::string good = "<Profiles NextID='3' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/>"
                             "<Profile Name='Bob' ID='2'/></Profiles>";
    const struct {
        const char* what;
        std::string list;
        bool mended;
    } cases[] = {
        {"one ID twice",
         "<Profiles NextID='3' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/>"
         "<Profile Name='Bob' ID='1'/></Profiles>",
         true},
        {"an ID that does not read, the player's file there",
         "<Profiles NextID='3' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/>"
         "<Profile Name='Bob' ID='x'/></Profiles>",
         true},
        {"a next ID that does not read",
         "<Profiles NextID='abc' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/>"
         "<Profile Name='Bob' ID='2'/></Profiles>",
         true},
        {"nothing to mend", good, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_folders.commonPath() / "profiles");
        earlier({{"profiles.xml", c.list},
                 {"profiles.xml.last", good},
                 {"00000001.xml", "<Props Name='Ann'><prop Name='Money' Val='7' Type='Int'/></Props>"},
                 {"00000002.xml", "<Props Name='Bob'><prop Name='Money' Val='9' Type='Int'/></Props>"}});
        {
            cProfile ann(u"Ann");
            EXPECT_EQ(ann.getProfiles().size(), 2u);
            EXPECT_EQ(cProfile::getInt(u"Money"), 7);
        }
        EXPECT_EQ(exists("profiles.xml.broken"), c.mended);
        if (c.mended) {
            EXPECT_EQ(file("profiles.xml.broken"), c.list) << "what it held, kept";
            EXPECT_NE(file("profiles.xml.last"), c.list) << "never the last good copy";
        }
        cProfile again(u"Ann");
        EXPECT_EQ(again.getProfiles().size(), 2u);
        EXPECT_FALSE(exists("profiles.xml.broken2")) << "the mended list is mended once";
    }
}

TEST_F(ProfileTest, NewIdsPassEveryPlayerFileEvenWithAListThatReads) {
    earlier({{"profiles.xml",
              "<Profiles NextID='2' CurrentUser='Ann' NowPlaying='0'>"
              "<Profile Name='Ann' ID='1'/></Profiles>"},
             {"00000007.xml.broken", "x"},
             {"123.xml", "not a player's file"},
             {"00000009notes", "nor this"}});
    cProfile bob(u"Bob");
    EXPECT_EQ(bob.getProfileID(), "00000008");
}

TEST_F(ProfileTest, EmptyNameStoreWritesAndDeletesNothing) {
    const std::string list =
        "<Profiles NextID='2' CurrentUser='Ann' NowPlaying='0'>"
        "<Profile Name='Ann' ID='1'/></Profiles>";
    earlier({{"profiles.xml", list}});
    {
        cProfile nobody(u"");
        EXPECT_TRUE(nobody.getProfiles().empty());
        nobody.save();
        nobody.deleteProfile(u"Ann");
        EXPECT_THROW(nobody.getProfileID(), String);
        clearErrorTrace();
    }
    EXPECT_EQ(file("profiles.xml"), list);
}

TEST_F(ProfileTest, NextIdIsRepairedAndHeadersReadAsWritten) {
    earlier({{"profiles.xml",
              "<Profiles NextID='1' CurrentUser='Ann' NowPlaying='1'>"
              "<Profile Name='Ann' ID='1'/><Profile Name='Bob' ID='0x5'/>"
              "<Profile Name='Ann' ID='9'/><Profile Name='Dan'/></Profiles>"},
             {"00000005.xml",
              "<Props Name='Bob'><prop Name='Money' Val='1' Type='Int'/>"
              "<prop Name='Money' Val='2' Type='Int'/>"
              "<prop Name='Odd' Val='3' Type='Integer'/></Props>"}});
    {
        cProfile bob(u"Bob");
        EXPECT_EQ(bob.getProfileID(), "00000005");                 // hexadecimal ID text
        EXPECT_EQ(cProfile::getInt(u"Money"), 2);                  // the later prop wins
        EXPECT_EQ(cProfile::props<PROP_INT>().count(u"Odd"), 0u);  // unknown type skipped
        EXPECT_EQ(bob.getProfiles().at(u"Ann"), 1u);               // the first Ann keeps her ID
        EXPECT_EQ(bob.getProfiles().count(u"Dan"), 0u);            // no ID: kept aside
        // Never an ID the list names, even the dropped duplicate's.
        EXPECT_EQ(bob.getNextID(), 10u);
    }
    cProfile cid(u"Cid");
    EXPECT_EQ(cid.getProfileID(), "00000010");
    EXPECT_EQ(cid.getNextID(), 11u);
}

TEST_F(ProfileTest, PlayerNamesAreEscapedInTheList) {
    { cProfile odd(u"A&\"<'>"); }
    EXPECT_EQ(file("profiles.xml"),
              headers(u"NextID=\"2\" CurrentUser=\"A&amp;&quot;&lt;&apos;&gt;\" NowPlaying=\"0\" ",
                      u"<Profile Name=\"A&amp;&quot;&lt;&apos;&gt;\" ID=\"1\" />\n"));
    EXPECT_EQ(cProfile::getCurrentUser(), u"A&\"<'>");
}

TEST(ProfileStatics, QueriesWithoutAStore) {
    qvtest::cGameFolders folders;
    folders.data("sys/constants.xml", std::string("<main><game app_directory='") + qvtest::cGameFolders::kAppDirectory +
                                          "' profiles='Users'/></main>");
    folders.start(true);
    EXPECT_EQ(cProfile::getProfilesDir(), "Users/");
    EXPECT_FALSE(cProfile::isExist());
    EXPECT_EQ(cProfile::getCurrentUser(), u"");
    EXPECT_EQ(cProfile::idText(123456789), "123456789");
    EXPECT_EQ(cProfile::typeName(PROP_LONGLONG), u"LongLong");
}

// A value is taken only in the form its type's writer writes it: whole
// numbers in decimal within the type's range (no sign where there is none, no
// leading zero, no exponent), flags 0 or 1, finite floats, colours in "0x"
// hexadecimal; texts as they are. A type the store does not know is skipped,
// not refused.
TEST(ProfileValues, OnlyTheFormsTheWritersWritePass) {
    const struct {
        const char16_t* type;
        const char16_t* val;
        bool passes;
    } cases[] = {
        {u"Int", u"-1", true},
        {u"Int", u"0", true},
        {u"Int", u"2147483647", true},
        {u"Int", u"-2147483648", true},
        {u"Int", u"2147483648", false},
        {u"Int", u"-2147483649", false},
        {u"Int", u"01", false},
        {u"Int", u"-0", false},
        {u"Int", u"+1", false},
        {u"Int", u"1e3", false},
        {u"Int", u"", false},
        {u"Int", u" 1", false},
        {u"ULong", u"4294967295", true},
        {u"ULong", u"4294967296", false},
        {u"ULong", u"-1", false},
        {u"ULong", u"1e300", false},
        {u"ULong", u"abc", false},
        {u"ULong", u"0x10", false},
        {u"UInt", u"100", true},
        {u"UInt16", u"65536", false},
        {u"LongLong", u"-9223372036854775808", true},
        {u"LongLong", u"9223372036854775808", false},
        {u"Bool", u"1", true},
        {u"Bool", u"2", false},
        {u"Bool", u"true", false},
        {u"Float", u"1.5", true},
        {u"Float", u"-3e+10", true},
        {u"Float", u"nan", false},
        {u"Double", u"inf", false},
        {u"Vector2", u"1 2.5", true},
        {u"Vector2", u"1", false},
        {u"DXColor", u"0xff00ff00", true},
        {u"DXColor", u"ff00ff00", false},
        {u"DXColor", u"0x1ff00ff00", false},
        {u"WString", u"anything at all", true},
        {u"Integer", u"abc", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WString(c.type).narrow() + " " + WString(c.val).narrow());
        EXPECT_EQ(cProfile::checkValueText(c.type, c.val).empty(), c.passes);
    }
}

// What the store itself writes passes every check: a value of every type at
// the ends of its range (and texts with XML's own characters) is written
// through the store, each stored text passes its type's check, and the
// player reads back with the same values.
TEST_F(ProfileTest, WhatTheStoreWritesPassesEveryCheckAndReadsBack) {
    const Float floats[] = {1.f / 3,
                            -1e-7f,
                            3e30f,
                            std::numeric_limits<Float>::max(),
                            -std::numeric_limits<Float>::max(),
                            std::numeric_limits<Float>::denorm_min(),
                            -0.f};
    {
        cProfile ann(u"Ann");
        cProfile::setInt(u"iLow", std::numeric_limits<Int>::min());
        cProfile::setInt(u"iHigh", std::numeric_limits<Int>::max());
        cProfile::setUInt(u"uHigh", std::numeric_limits<UInt>::max());
        cProfile::setULong(u"ulHigh", std::numeric_limits<ULong>::max());
        cProfile::setProperty<PROP_LONG>(u"lLow", std::numeric_limits<Long>::min());
        cProfile::setProperty<PROP_LONGLONG>(u"llLow", std::numeric_limits<LongLong>::min());
        cProfile::setProperty<PROP_LONGLONG>(u"llHigh", std::numeric_limits<LongLong>::max());
        cProfile::setProperty<PROP_UINT16>(u"u16High", UInt16(65535));
        for (size_t i = 0; i < std::size(floats); ++i) {
            cProfile::setProperty<PROP_FLOAT>(u"f" + String(std::to_string(i)).widen(), floats[i]);
            cProfile::setProperty<PROP_DOUBLE>(u"d" + String(std::to_string(i)).widen(), Double(floats[i]));
            cProfile::setProperty<PROP_VECTOR2>(u"v" + String(std::to_string(i)).widen(),
                                                Vector2(floats[i], -floats[i]));
        }
        cProfile::setProperty<PROP_DOUBLE>(u"dHigh", std::numeric_limits<Double>::max());
        cProfile::setProperty<PROP_DXCOLOR>(u"c", DXColor(0, 0.5f, 1, 0));
        cProfile::setProperty<PROP_DXCOLOR>(u"white", DXColor(1, 1, 1, 1));
        cProfile::setBool(u"b", true);
        cProfile::setProperty<PROP_STRING>(u"s", String("a&<>\"'"));
        cProfile::setProperty<PROP_WSTRING>(u"w", WString(u"\u0416&<>\"' \U0001F600"));
        EXPECT_TRUE(ann.save());
    }
    const std::string bytes = file("00000001.xml");
    const cXML written(bytes.data(), Int(bytes.size()));
    UInt checked = 0;
    for (UInt i = 0; i < written.getNodeCount(); ++i) {
        iXML* prop = nullptr;
        ASSERT_TRUE(written.get(i, prop, nullptr));
        SCOPED_TRACE((*prop)[WString(u"Name")].narrow() + " = " + (*prop)[WString(u"Val")].narrow());
        EXPECT_EQ(cProfile::checkValueText((*prop)[WString(u"Type")], (*prop)[WString(u"Val")]), "");
        ++checked;
    }
    EXPECT_GE(checked, 30u);
    cProfile::clearProps();
    cProfile ann(u"Ann");
    EXPECT_EQ(cProfile::getInt(u"iLow"), std::numeric_limits<Int>::min());
    EXPECT_EQ(cProfile::getULong(u"ulHigh"), std::numeric_limits<ULong>::max());
    EXPECT_EQ(cProfile::getProperty<PROP_LONGLONG>(u"llLow"), std::numeric_limits<LongLong>::min());
    EXPECT_EQ(cProfile::getProperty<PROP_UINT16>(u"u16High"), 65535);
    EXPECT_EQ(cProfile::getProperty<PROP_WSTRING>(u"w"), WString(u"\u0416&<>\"' \U0001F600"));
    EXPECT_EQ(cProfile::getProperty<PROP_STRING>(u"s"), String("a&<>\"'"));
    EXPECT_TRUE(cProfile::getBool(u"b"));
    EXPECT_EQ(cProfile::getProperty<PROP_FLOAT>(u"f2"), 3e30f);
    EXPECT_EQ(exists("00000001.xml.broken"), false) << "nothing the store wrote was refused";
}

// NextID is read like the players' IDs: a text no game writes ("-1" would
// read as 4294967295, an ID the reader refuses) is worked out again from the
// players listed and those with a file, and written back as one the reader
// takes. No ID the reader refuses is ever handed out: with none left past
// the highest, the lowest free one is. A list never names one player twice.
TEST_F(ProfileTest, NextIdIsReadLikeThePlayersIdsAndNoRefusedIdIsHandedOut) {
    const struct {
        const char* nextID;
        const char* annID;
        const char* bobID;  // the new player's
        const char* written;
    } cases[] = {
        {"-1", "1", "00000007", "8"},          {"abc", "1", "00000007", "8"},
        {"0", "1", "00000007", "8"},           {"4294967295", "1", "00000007", "8"},
        {"99999999999", "1", "00000007", "8"}, {"", "1", "00000007", "8"},
        {"1e3", "1", "00000007", "8"},         {"4294967294", "4294967294", "00000001", "2"},
        {"3", "1", "00000007", "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("NextID ") + c.nextID);
        std::filesystem::remove_all(m_folders.commonPath() / "profiles");
        const std::string annFile = cProfile::idText(std::stoul(c.annID)) + ".xml";
        earlier({{"profiles.xml", std::string("<Profiles NextID='") + c.nextID +
                                      "' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='" + c.annID +
                                      "'/></Profiles>"},
                 {annFile.c_str(), "<Props Name='Ann'><prop Name='Money' Val='7' Type='Int'/></Props>"},
                 // A player the list lost: the new ID passes their file.
                 {"00000006.xml.broken", "<Props Name='Zed'/>"}});
        {
            cProfile bob(u"Bob");
            EXPECT_EQ(bob.getProfileID(), c.bobID);
        }
        const std::string list = file("profiles.xml");
        EXPECT_NE(list.find(utf16le(u"NextID=\"" + String(c.written).widen() + u"\"", false)), std::string::npos);
        // Read again: Bob is there, with his ID.
        cProfile again(u"Bob");
        EXPECT_EQ(again.getProfileID(), c.bobID);
        EXPECT_EQ(again.getProfiles().size(), 2u);
    }

    // A player the list keeps aside under an ID that does not read, made
    // again: named once, under the ID that reads.
    std::filesystem::remove_all(m_folders.commonPath() / "profiles");
    earlier({{"profiles.xml",
              "<Profiles NextID='2' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/>"
              "<Profile Name='Bob' ID='4294967295'/></Profiles>"}});
    { cProfile bob(u"Bob"); }
    const std::string list = file("profiles.xml");
    const std::string bob = utf16le(u"Name=\"Bob\"", false);
    ASSERT_NE(list.find(bob), std::string::npos);
    EXPECT_EQ(list.find(bob, list.find(bob) + 1), std::string::npos) << "Bob named twice";
    EXPECT_EQ(list.find(utf16le(u"4294967295", false)), std::string::npos);
}
