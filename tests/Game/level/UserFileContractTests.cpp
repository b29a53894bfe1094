// The contract of every file of the per-user folder (system/UserFiles.h),
// both ways. Every kind of damage to every kind of file is refused: set
// aside, its last good copy read and kept, the player told naming the file,
// nothing of the player's lost. And its reverse: whatever a writer of the
// game writes (this build through its stores, an earlier build, the file
// forms the game has always had) reads back through every check without a
// word.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Common/GameMode.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/BestTimes.h"
#include "Game/level/Game.h"
#include "Game/level/GameProfiles.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/level/SavedLevel.h"
#include "system/keeper/UserFileKeeper.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "MainMenu/SelectUser.h"
#include "Common/YesNoPanel.h"
#include "progression/Map.h"
#include "platform/filesystem/FileSystem.h"
#include "platform/messagebox/MessageBox.h"
#include "support/GameDriver.h"
#include "support/GameFolders.h"
#include "support/OverDisk.h"
#include "support/PipeWatch.h"
#include "support/TempDir.h"
#include "support/Unavailable.h"
#include "support/UnreadableFile.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/Log.h"
#include "system/PlayerNotice.h"
#include "system/Profile.h"
#include "system/Settings.h"
#include "system/TextConvert.h"
#include "system/UserFiles.h"
#include "system/XML.h"

using namespace Engine;
using qvtest::utf16le;

namespace {

// The kinds of damage a file of the per-user folder meets.
enum class eDamage {
    EmptyRoot,       // only the root element
    OtherRoot,       // another root
    OtherGameFile,   // another of the game's files in its place
    OtherPlayer,     // another player's file in its place
    OutOfRange,      // a value beyond what the writers write
    NotWritersForm,  // a value in a form no writer writes
    MissingPart,     // a part every writer writes left out
    Link,            // a link to another of the game's files
    Folder,          // a folder in its place
    Unreadable,      // mode 000
    Pipe,            // a named pipe in its place
    SecondName,      // a second name (hard link) of another of the game's files
    OldestKeyGone,   // a key of the file's oldest form missing
};

// Where the damage is: the file, its last good copy, or both; or its last
// good copy standing alone, the file missing beside it.
enum class ePlace { File, LastCopy, Both, CopyAlone };

const char* describe(ePlace _place) {
    switch (_place) {
        case ePlace::File: return "the file";
        case ePlace::LastCopy: return "its last good copy";
        case ePlace::Both: return "the file and its last good copy";
        case ePlace::CopyAlone: return "its last good copy, the file missing";
    }
    return "?";
}

const char* describe(eDamage _damage) {
    switch (_damage) {
        case eDamage::EmptyRoot: return "only the root";
        case eDamage::OtherRoot: return "another root";
        case eDamage::OtherGameFile: return "another of the game's files";
        case eDamage::OtherPlayer: return "another player's file";
        case eDamage::OutOfRange: return "a value out of range";
        case eDamage::NotWritersForm: return "a value in no writer's form";
        case eDamage::MissingPart: return "a part every writer writes missing";
        case eDamage::Link: return "a link";
        case eDamage::Folder: return "a folder";
        case eDamage::Unreadable: return "mode 000";
        case eDamage::Pipe: return "a named pipe";
        case eDamage::SecondName: return "a second name of another file";
        case eDamage::OldestKeyGone: return "a key of the oldest form missing";
    }
    return "?";
}

// The per-user folder as a player left it: Bea (ID 3) and Ann (ID 4), Ann
// playing; settings and best times. Each file's last good copy differs
// from it by a marker the game's reader hands back.
const std::string kList =
    "<Profiles NextID='5' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='4'/>"
    "<Profile Name='Bea' ID='3'/></Profiles>";
// The list as it was before: Bea playing. (Put back from the players' own
// files, Ann, the player made last, would be playing.)
const std::string kListBefore =
    "<Profiles NextID='5' CurrentUser='Bea' NowPlaying='0'><Profile Name='Ann' ID='4'/>"
    "<Profile Name='Bea' ID='3'/></Profiles>";
std::string player(const std::string& _name, const std::string& _gold, const std::string& _medal = "1") {
    return "<Props Name='" + _name + "'><prop Name='Level0' Val='" + _medal +
           "' Type='Int'/><prop Name='GoldMoney' Val='" + _gold + "' Type='ULong'/></Props>";
}
// The settings as the game writes them: the renderer adds its window and its
// sprite reserve in every run.
const std::string kSettings =
    "<main><graphics width='800' height='600' fullscreen='0' reserve_sprite_count='1024'/><Sound Music='20' Sound='40'/></main>";
const std::string kSettingsBefore =
    "<main><graphics width='800' height='600' fullscreen='0' reserve_sprite_count='1024'/><Sound Music='30' Sound='40'/></main>";
std::string bestTimes(const std::string& _time) {
    return "<BestTimes><Story><level time='10' name='Ann'/></Story><Normal><level time='" + _time +
           "' name='Ann'/></Normal></BestTimes>";
}

// While it lives, the stores read and write as in the game: the new-player
// defaults and the game's checks installed, the boxes recorded, the logs in
// a folder of their own.
class cGameStores {
public:
    cGameStores() {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_logs.path());
        iLogManager::getInstance()->closeAll();
        m_profiles = std::make_unique<qvtest::cGameProfiles>();
    }
    ~cGameStores() {
        cProfile::clearProps();
        m_profiles.reset();
        iLogManager::getInstance()->closeAll();
        std::filesystem::current_path(m_previous);
        clearErrorTrace();
        isStoryMode = false;
    }
    cGameStores(const cGameStores&) = delete;
    cGameStores& operator=(const cGameStores&) = delete;

    [[nodiscard]] const std::vector<platform::sMessageBox>& told() const { return m_profiles->told(); }
    [[nodiscard]] std::string allTold() const {
        std::string all;
        for (const platform::sMessageBox& box : told()) all += box.text + "\n";
        return all;
    }

private:
    qvtest::TempDir m_logs;
    std::filesystem::path m_previous;
    std::unique_ptr<qvtest::cGameProfiles> m_profiles;
};

// What the game's readers find, one marker per kind of file.
struct sFound {
    std::string playing;   // the list: who plays
    std::string players;   // the list: every player, by name
    std::string gold;      // Ann's progress
    std::string music;     // the settings
    std::string bestTime;  // the best times: the first level of the normal game
};

// Reads everything as a start of the game does, then ends the stores (each
// saves on the way out).
sFound readAsTheGameDoes(qvtest::cGameFolders& _folders) {
    sFound found;
    qvtest::cObeyFileModes obey;
    _folders.start(true, true);
    WString music = u"unread";
    iSettings::getInstance()->getPropertyT(u"Sound", u"Music", music);
    found.music = music.narrow();
    const WString playing = cProfile::getCurrentUser();
    found.playing = playing.narrow();
    {
        cProfile ann(u"Ann");
        found.gold = std::to_string(cProfile::getULong(u"GoldMoney"));
        for (const auto& [name, id] : ann.getProfiles()) found.players += name.narrow() + " ";
    }
    {
        cBestTimes times;
        found.bestTime = times.getResult(0).isSet() ? std::to_string(times.getResult(0).time) : "none";
    }
    _folders.stop();
    return found;
}

// One kind of per-user file, and what each kind of damage makes of it. A
// new kind (the saved unfinished level) is one more row: its path, its
// last good copy, the marker its reader finds there, the bytes of each
// damage that applies to it, and where the marker is read and written.
struct sFileKind {
    eUserFile contract;
    const char* name;
    std::string path;   // in the per-user folder
    const char* words;  // what the player is told it holds
    std::string last;   // its last good copy
    // The marker of the last good copy as the readers find it.
    std::function<std::string(const sFound&)> marker;
    std::string expected;
    // The marker when neither the file nor its last good copy reads.
    std::string fallback;
    // What the game writes back holds this (UTF-16).
    std::u16string savedHolds;
    // The bytes of each damage that this kind can meet (link, folder, mode
    // 000, a pipe and a second name apply to every kind).
    std::map<eDamage, std::string> damaged;
};

std::vector<sFileKind> fileKinds() {
    const std::string other =
        "<Props Name='Bob'><prop Name='Level0' Val='2' Type='Int'/>"
        "<prop Name='GoldMoney' Val='77' Type='ULong'/></Props>";
    return {
        {eUserFile::PlayerList,
         "the list of players",
         "profiles/profiles.xml",
         "the list of players",
         kListBefore,
         [](const sFound& _f) { return _f.playing + ": " + _f.players; },
         "Bea: Ann Bea ",
         "Ann: Ann Bea ",
         u"CurrentUser=\"Ann\"",
         {
             {eDamage::EmptyRoot, "<Profiles/>"},
             {eDamage::OtherRoot, "<Players><Profile Name='Ann' ID='4'/></Players>"},
             {eDamage::OtherGameFile, kSettings},
             {eDamage::OutOfRange, "<Profiles NextID='5' CurrentUser='Ann' NowPlaying='0'><Profile Name='" +
                                       std::string(300, 'A') + "' ID='4'/></Profiles>"},
             {eDamage::MissingPart,
              "<Profiles NextID='5' CurrentUser='Ann' NowPlaying='0'><Profile ID='4'/></Profiles>"},
         }},
        {eUserFile::Progress,
         "a player's progress",
         "profiles/00000004.xml",
         "a player's progress",
         player("Ann", "4321"),
         [](const sFound& _f) { return _f.gold; },
         "4321",
         "0",
         u"<prop Name=\"GoldMoney\" Val=\"4321\"",
         {
             {eDamage::EmptyRoot, "<Props Name='Ann'/>"},
             {eDamage::OtherRoot, "<Player Name='Ann'><prop Name='GoldMoney' Val='5' Type='ULong'/></Player>"},
             {eDamage::OtherGameFile, bestTimes("95")},
             {eDamage::OtherPlayer, other},
             {eDamage::OutOfRange, player("Ann", "4294967296")},
             {eDamage::NotWritersForm, player("Ann", "1e3")},
             {eDamage::MissingPart, "<Props Name='Ann'><prop Name='GoldMoney' Val='5'/></Props>"},
             {eDamage::OldestKeyGone, "<Props Name='Ann'><prop Name='Tip0' Val='1' Type='Bool'/></Props>"},
         }},
        {eUserFile::Settings,
         "the settings",
         "sys/settings.xml",
         "the settings",
         kSettingsBefore,
         [](const sFound& _f) { return _f.music; },
         "30",
         "70",
         u"Music=\"30\"",
         {
             {eDamage::EmptyRoot, "<main/>"},
             {eDamage::OtherRoot, "<settings><graphics/><Sound Music='50' Sound='50'/></settings>"},
             {eDamage::OtherGameFile, kList},
             {eDamage::OutOfRange, "<main><graphics/><Sound Music='101' Sound='50'/></main>"},
             {eDamage::NotWritersForm, "<main><graphics/><Sound Music='1e2' Sound='50'/></main>"},
             {eDamage::MissingPart, "<main><Sound Music='50' Sound='50'/></main>"},
         }},
        {eUserFile::BestTimes,
         "the best times",
         "besttimes.xml",
         "the best times",
         bestTimes("95"),
         [](const sFound& _f) { return _f.bestTime; },
         "95",
         "none",
         u"<level time=\"95\" name=\"Ann\"",
         {
             {eDamage::EmptyRoot, "<BestTimes/>"},
             {eDamage::OtherRoot, "<Times><Story/><Normal><level time='5' name='Ann'/></Normal></Times>"},
             {eDamage::OtherGameFile, player("Ann", "5")},
             {eDamage::OutOfRange, bestTimes("60000")},
             {eDamage::NotWritersForm, bestTimes("-5")},
             {eDamage::MissingPart, "<BestTimes><Normal><level time='5' name='Ann'/></Normal></BestTimes>"},
         }},
    };
}

// The per-user folder before the damage: every file as the player had it.
void layDown(const qvtest::cGameFolders& _folders) {
    _folders.data("sys/settings.xml",
                  "<main><graphics width='800' height='600'/><Sound Music='70' Sound='80'/></main>");
    _folders.common("profiles/profiles.xml", kList);
    _folders.common("profiles/00000003.xml", player("Bea", "12"));
    _folders.common("profiles/00000004.xml", player("Ann", "1111"));
    _folders.common("sys/settings.xml", kSettings);
    _folders.common("besttimes.xml", bestTimes("90"));
}

bool present(const std::filesystem::path& _path) {
    return std::filesystem::symlink_status(_path).type() != std::filesystem::file_type::not_found;
}

// Damage that stands at the name rather than in the bytes: every kind of
// file can meet it.
bool atTheName(eDamage _damage) {
    return _damage == eDamage::Link || _damage == eDamage::Folder || _damage == eDamage::Unreadable ||
           _damage == eDamage::Pipe || _damage == eDamage::SecondName;
}

// Puts the damage at the path: the bytes, or what stands at the name. A link
// and a second name lead to Bea's progress (linked).
void plant(const std::filesystem::path& _at, eDamage _damage, const std::string& _bytes,
           const std::filesystem::path& _linked) {
    namespace fs = std::filesystem;
    switch (_damage) {
        case eDamage::Link:
            fs::remove(_at);
            fs::create_symlink(_linked, _at);
            break;
        case eDamage::SecondName:
            fs::remove(_at);
            fs::create_hard_link(_linked, _at);
            break;
        case eDamage::Folder: qvtest::makeUnreadable(_at, qvtest::eUnreadable::Folder); break;
        case eDamage::Unreadable: qvtest::makeUnreadable(_at, qvtest::eUnreadable::NoPermission); break;
        case eDamage::Pipe: qvtest::makePipe(_at); break;
        default: {
            fs::remove(_at);
            std::ofstream out(_at, std::ios::binary);
            out << _bytes;
        }
    }
}

// Every kind of damage to every kind of file, in the file, in its last good
// copy or in both; whatever it is, the game reads on without waiting (a pipe
// is never opened as a file) and writes nothing through a link or a second
// name: the file the link led to is left alone.
//  - In the file: refused, set aside as it was, its last good copy read and
//    still the last good copy after the game has saved, the player told
//    once naming the file, the other files untouched, nothing lost.
//  - In the last good copy only: the file reads as it is, nothing is set
//    aside; a copy the game cannot replace (a folder) is told, naming it.
//  - In both: the file is set aside, what the game falls back on is read
//    (the players from their own files, the defaults), and the player is
//    told, naming the file.
//  - In the last good copy standing alone: the copy is set aside, what the
//    game falls back on is read, and the player is told so, naming the file
//    (never the defaults without a word, never "left where it is" for a
//    copy that was moved).
TEST(UserFileContract, EveryKindOfDamageToEveryFileIsRefusedAndCostsNothing) {
    namespace fs = std::filesystem;
    const sFound untouched{"Ann", "Ann Bea ", "1111", "20", "90"};
    for (const ePlace place : {ePlace::File, ePlace::LastCopy, ePlace::Both, ePlace::CopyAlone}) {
        for (const sFileKind& kind : fileKinds()) {
            for (const eDamage damage :
                 {eDamage::EmptyRoot, eDamage::OtherRoot, eDamage::OtherGameFile, eDamage::OtherPlayer,
                  eDamage::OutOfRange, eDamage::NotWritersForm, eDamage::MissingPart, eDamage::OldestKeyGone,
                  eDamage::Link, eDamage::Folder, eDamage::Unreadable, eDamage::Pipe, eDamage::SecondName}) {
                const auto bytes = kind.damaged.find(damage);
                const bool everyKind = atTheName(damage);
                if (!everyKind && bytes == kind.damaged.end()) continue;
                // A copy standing alone is one only when it is a file that
                // opens (one that does not is told as no copy, and stays).
                if (place == ePlace::CopyAlone && everyKind && damage != eDamage::SecondName) continue;
                SCOPED_TRACE(std::string(kind.name) + ": " + describe(damage) + " in " + describe(place));
                const cGameStores stores;
                qvtest::cGameFolders folders;
                layDown(folders);
                const fs::path file = folders.commonPath() / kind.path;
                const fs::path lastCopy = file.string() + ".last";
                // A link leads to Bea's progress, which nothing in the run writes.
                const fs::path linked = folders.commonPath() / "profiles/00000003.xml";
                const std::string linkedBefore = folders.readCommon(
                    fs::relative(linked, folders.commonPath()).string());
                const std::string damagedBytes = everyKind ? std::string() : bytes->second;
                folders.common(kind.path + ".last", kind.last);
                if (place == ePlace::CopyAlone) fs::remove(file);
                if (place == ePlace::File || place == ePlace::Both) plant(file, damage, damagedBytes, linked);
                if (place != ePlace::File) plant(lastCopy, damage, damagedBytes, linked);

                sFound found;
                {
                    const qvtest::cPipeWatch watch(damage == eDamage::Pipe ? std::vector<fs::path>{file, lastCopy}
                                                                           : std::vector<fs::path>{});
                    found = readAsTheGameDoes(folders);
                    EXPECT_FALSE(watch.waited()) << "the game waited on a pipe";
                }
                const std::string expected = place == ePlace::File       ? kind.expected
                                             : place == ePlace::LastCopy ? kind.marker(untouched)
                                                                         : kind.fallback;
                EXPECT_EQ(kind.marker(found), expected);
                // The other files are read as they were.
                for (const sFileKind& otherKind : fileKinds()) {
                    if (otherKind.path != kind.path) {
                        EXPECT_EQ(otherKind.marker(found), otherKind.marker(untouched));
                    }
                }
                EXPECT_EQ(folders.readCommon(fs::relative(linked, folders.commonPath()).string()), linkedBefore)
                    << "the file a link or a second name led to is left alone";
                if (damage == eDamage::Unreadable) {
                    for (const fs::path& at : {file, fs::path(file.string() + ".broken"), lastCopy})
                        if (present(at)) fs::permissions(at, fs::perms::owner_all);
                }

                if (place == ePlace::LastCopy) {
                    EXPECT_FALSE(present(file.string() + ".broken")) << "nothing set aside";
                    // Told only of a last good copy the game could not keep.
                    for (const platform::sMessageBox& box : stores.told())
                        EXPECT_NE(box.text.find("\"" + lastCopy.string() + "\""), std::string::npos) << box.text;
                    if (damage != eDamage::Folder) {
                        EXPECT_TRUE(stores.told().empty()) << stores.allTold();
                    }
                    continue;
                }

                EXPECT_TRUE(present(file.string() + ".broken")) << "set aside";
                if (damage == eDamage::Link) {
                    EXPECT_TRUE(fs::is_symlink(file.string() + ".broken"));
                }
                if (damage == eDamage::Folder) {
                    EXPECT_TRUE(fs::is_directory(file.string() + ".broken"));
                }
                if (damage == eDamage::Pipe) {
                    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(file.string() + ".broken")));
                }
                if (!everyKind) {
                    EXPECT_EQ(folders.readCommon(kind.path + ".broken"), bytes->second) << "kept as it was";
                }
                const std::string told = stores.allTold();
                EXPECT_NE(told.find("\"" + file.string() + "\" (" + kind.words + ")"), std::string::npos) << told;
                EXPECT_EQ(told.find("It is left where it is"), std::string::npos) << "it was moved: " << told;
                if (place == ePlace::CopyAlone) {
                    if (!everyKind) {
                        EXPECT_EQ(folders.readCommon(kind.path + ".broken"), bytes->second) << "the copy set aside";
                    }
                    // Set aside: a last good copy there now is one the game wrote.
                    if (present(lastCopy)) {
                        const std::string last = folders.readCommon(kind.path + ".last");
                        EXPECT_TRUE(last.rfind("\xFF\xFE", 0) == 0) << "the damaged copy stays the last good copy";
                    }
                    continue;
                }
                if (place == ePlace::Both) {
                    // A copy that is no file is named too.
                    if (everyKind && damage != eDamage::Unreadable && damage != eDamage::SecondName) {
                        EXPECT_NE(told.find("The last good copy \"" + lastCopy.string() + "\""), std::string::npos)
                            << told;
                    }
                    continue;
                }

                // The last good copy is the one read, or a generation the game
                // wrote after it: never what was refused.
                const std::string last = folders.readCommon(kind.path + ".last");
                EXPECT_TRUE(last == kind.last || last.rfind("\xFF\xFE", 0) == 0) << "the last good copy stays";
                {
                    String root;
                    String error;
                    cXML parsed;
                    ASSERT_TRUE(parsed.readFromMemory(last.data(), Int(last.size()), error, &root)) << error;
                    EXPECT_EQ(checkUserFile(kind.contract, parsed, root, u"Ann"), "") << "the last good copy reads";
                }
                EXPECT_NE(folders.readCommon(kind.path).find(utf16le(kind.savedHolds, false)), std::string::npos)
                    << "what the game saved holds the player's own";
                ASSERT_EQ(stores.told().size(), 1u) << stores.allTold();
                EXPECT_NE(told.find("; its last good copy was restored"), std::string::npos) << told;
            }
        }
    }
}

// The disk, but the first temporary file made for the named file (a copy put
// back in its place, or a save) is refused as a full disk refuses it.
class cFirstTempRefused : public qvtest::cOverDisk {
public:
    explicit cFirstTempRefused(const std::filesystem::path& _file)
        : m_temp(_file.parent_path() / ("." + _file.filename().string() + ".tmp")) {}

    int open(const std::string& path, unsigned flags) override {
        if (!m_refused && (flags & platform::kOpenCreate) != 0 &&
            std::filesystem::path(path).lexically_normal() == m_temp.lexically_normal()) {
            m_refused = true;
            errno = ENOSPC;
            return -1;
        }
        return disk().open(path, flags);
    }

private:
    std::filesystem::path m_temp;
    bool m_refused = false;
};

// A damaged file of any kind, its last good copy whole: the copy is read,
// and the player hears it was restored only when it was put back in the
// file's place. Put back refused (a full disk, once), the copy is read where
// it stands and stays there, and the words say so.
TEST(UserFileContract, ACopyIsToldRestoredOnlyWhenItWasPutBack) {
    namespace fs = std::filesystem;
    for (const bool refused : {false, true}) {
        for (const sFileKind& kind : fileKinds()) {
            SCOPED_TRACE(std::string(kind.name) + (refused ? ", put back refused" : ", put back"));
            const cGameStores stores;
            qvtest::cGameFolders folders;
            layDown(folders);
            const fs::path file = folders.commonPath() / kind.path;
            folders.common(kind.path + ".last", kind.last);
            plant(file, eDamage::EmptyRoot, kind.damaged.at(eDamage::EmptyRoot), fs::path());
            if (refused) platform::setFileSystem(std::make_unique<cFirstTempRefused>(file));
            const sFound found = readAsTheGameDoes(folders);
            platform::setFileSystem(nullptr);
            EXPECT_EQ(kind.marker(found), kind.expected) << "its last good copy is read";
            EXPECT_TRUE(present(file.string() + ".broken"));
            const std::string last = folders.readCommon(kind.path + ".last");
            EXPECT_TRUE(last == kind.last || last.rfind("\xFF\xFE", 0) == 0) << "the copy, or a generation written after";
            const std::string told = stores.allTold();
            ASSERT_EQ(stores.told().size(), 1u) << told;
            EXPECT_NE(told.find("\"" + file.string() + "\" (" + kind.words + ")"), std::string::npos) << told;
            EXPECT_EQ(told.find("restored") != std::string::npos, !refused) << told;
            if (refused) {
                EXPECT_NE(told.find("its last good copy is read instead, which stays where it is"), std::string::npos)
                    << told;
            }
        }
    }
}

// What the disk did not take of a file of any kind (a full disk, a read-only
// folder), kept in memory by the keeper, is what the game's reader of that
// kind finds while it is kept, whatever older file the disk holds; the next
// chance writes it as it was kept. Nothing is set aside and nothing told.
TEST(UserFileContract, WhatTheDiskDidNotTakeIsWhatEveryReaderFinds) {
    const sFound untouched{"Ann", "Ann Bea ", "1111", "20", "90"};
    for (const sFileKind& kind : fileKinds()) {
        SCOPED_TRACE(kind.name);
        const cGameStores stores;
        qvtest::cGameFolders folders;
        layDown(folders);
        const std::vector<Byte> kept(kind.last.begin(), kind.last.end());
        folders.start();
        cUserFileKeeper::keepUnwritten(kind.path, kept, kind.name);
        folders.stop();
        const sFound found = readAsTheGameDoes(folders);
        EXPECT_EQ(kind.marker(found), kind.expected) << "the kept one is read";
        for (const sFileKind& otherKind : fileKinds()) {
            if (otherKind.path != kind.path) {
                EXPECT_EQ(otherKind.marker(found), otherKind.marker(untouched));
            }
        }

        folders.start();
        // The stores' own saves on their way out may have written it since.
        cUserFileKeeper::keepUnwritten(kind.path, kept, kind.name);
        EXPECT_TRUE(cUserFileKeeper::writeUnwritten());
        EXPECT_FALSE(cUserFileKeeper::hasUnwritten());
        folders.stop();
        EXPECT_EQ(folders.readCommon(kind.path), kind.last) << "written as it was kept";
        EXPECT_FALSE(folders.commonExists(kind.path + ".broken"));
        EXPECT_TRUE(stores.told().empty()) << stores.allTold();
    }
}

// The reverse: what each writer of the game writes reads back through every
// check, without a word to the player. The file form the game has always had
// (a bare <Props>, no name), also as the last good copy; an earlier build's
// player file that lacks the keys added since the oldest form; and this
// build's stores writing a name of the longest length in letters beyond
// ASCII and XML's own characters, many players, the largest gold and
// counters, and every value the Options page sets.
TEST(UserFileContract, WhatEveryWriterWritesReadsBackThroughEveryCheck) {
    // The form without a name, as the game's format gives it (UTF-16, one
    // line): the player the list names for its ID. The first save names them.
    const std::u16string bare =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Props><prop Name=\"Level0\" Val=\"2\" Type=\"Int\" />"
        u"<prop Name=\"GoldMoney\" Val=\"4321\" Type=\"ULong\" /><prop Name=\"Tip0\" Val=\"1\" Type=\"Bool\" /></Props>";
    const struct {
        const char* what;
        std::string file;  // Ann's progress
        std::string last;  // and its last good copy ("": none)
        const char* gold;
        const char* level0;
    } forms[] = {
        {"a bare <Props>", utf16le(bare, true), "", "4321", "2"},
        {"a bare <Props> as the last good copy", "<Props Na", utf16le(bare, true), "4321", "2"},
        {"an earlier build's file, before the tips and the awards",
         "<Props Name='Ann'><prop Name='Level0' Val='0' Type='Int'/><prop Name='GoldMoney' Val='9' "
         "Type='ULong'/></Props>",
         "", "9", "0"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        const cGameStores stores;
        qvtest::cGameFolders folders;
        folders.common("profiles/profiles.xml",
                       "<Profiles NextID='2' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/></Profiles>");
        folders.common("profiles/00000001.xml", form.file);
        if (!form.last.empty()) folders.common("profiles/00000001.xml.last", form.last);
        folders.start(true);
        {
            cProfile ann(u"Ann");
            EXPECT_EQ(std::to_string(cProfile::getULong(u"GoldMoney")), form.gold);
            EXPECT_EQ(std::to_string(cProfile::getInt(u"Level0")), form.level0);
        }
        EXPECT_FALSE(folders.commonExists("profiles/00000001.xml.broken") && form.last.empty()) << "refused";
        EXPECT_EQ(stores.told().size(), form.last.empty() ? 0u : 1u) << stores.allTold();
        // The first save writes what the new form holds: the name.
        EXPECT_NE(folders.readCommon("profiles/00000001.xml").find(utf16le(u"<Props Name=\"Ann\" >", false)),
                  std::string::npos);
        folders.stop();
    }

    // This build's stores, at the edges of what they write.
    const cGameStores stores;
    qvtest::cGameFolders folders;
    folders.data("sys/settings.xml", "<main><graphics width='800' height='600'/></main>");
    folders.start(true, true);
    WString longest;
    const std::u16string letters = u"\u0416&<>\"'\u00e9\U0001F600";
    while (longest.size() < cProfile::LONGEST_NAME) longest += letters[longest.size() % letters.size()];
    longest.resize(cProfile::LONGEST_NAME - 1);  // not half a surrogate pair
    longest += u'z';
    constexpr int kPlayers = 60;
    for (int i = 0; i < kPlayers; ++i) {
        cProfile many(u"Player " + intToWString(i));
        cProfile::setULong(u"GoldMoney", static_cast<ULong>(i));
    }
    {
        cProfile player(longest);
        for (auto& [name, value] : cProfile::props<PROP_ULONG>()) value = 4294967295u;
        for (auto& [name, value] : cProfile::props<PROP_UINT>()) value = 4294967295u;
        for (auto& [name, value] : cProfile::props<PROP_BOOL>()) value = true;
        for (Int n = 0; n < 4; ++n) cProfile::setInt(u"Level" + intToWString(n), n - 1);
        cProfile::props<PROP_UINT>()[u"s_CurrentRWorld"] = cLevels::WORLDS - 1;
        cProfile::props<PROP_UINT>()[u"CurrentRWorld"] = 0;
        EXPECT_TRUE(player.save());
    }
    {
        cBestTimes times;
        times.setResult(0, {longest, LONGEST_BEST_TIME});
        isStoryMode = true;
        times.setResult(3, {longest, 1});
        isStoryMode = false;
        times.save();
    }
    // Every setting of the Options page: both volumes at each end, full
    // screen on.
    iSettings::getInstance()->setPropertyT(u"Sound", u"Music", UInt(0));
    iSettings::getInstance()->setPropertyT(u"Sound", u"Sound", UInt(100));
    iSettings::getInstance()->setPropertyT(u"graphics", u"fullscreen", Bool(true));
    folders.stop();

    // Twice: the second read sees what the first one's saves wrote back.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        folders.start(true, true);
        UInt music = 7, sound = 7;
        Bool full = false;
        iSettings::getInstance()->getPropertyT(u"Sound", u"Music", music);
        iSettings::getInstance()->getPropertyT(u"Sound", u"Sound", sound);
        iSettings::getInstance()->getPropertyT(u"graphics", u"fullscreen", full);
        EXPECT_EQ(music, 0u);
        EXPECT_EQ(sound, 100u);
        EXPECT_TRUE(full);
        {
            cProfile player(longest);
            EXPECT_EQ(player.getProfiles().size(), size_t(kPlayers + 1));
            EXPECT_EQ(cProfile::getULong(u"GoldMoney"), 4294967295u);
            EXPECT_EQ(cProfile::getInt(u"Level3"), 2);
            EXPECT_EQ(cProfile::getUInt(u"s_CurrentRWorld"), UInt(cLevels::WORLDS - 1));
        }
        {
            cProfile player(u"Player 7");
            EXPECT_EQ(cProfile::getULong(u"GoldMoney"), 7u);
        }
        {
            cBestTimes times;
            EXPECT_EQ(times.getResult(0).name, longest);
            EXPECT_EQ(times.getResult(0).time, 59999u);
            isStoryMode = true;
            EXPECT_EQ(times.getResult(3).name, longest);
            isStoryMode = false;
        }
        folders.stop();
    }
    EXPECT_TRUE(stores.told().empty()) << stores.allTold();
    for (const char* path : {"profiles/profiles.xml.broken", "profiles/00000061.xml.broken", "sys/settings.xml.broken",
                             "besttimes.xml.broken"})
        EXPECT_FALSE(folders.commonExists(path)) << path;
}

// The troubles that pass, as the file layer meets them: an open, a read or a
// write of one file fails with the error.
enum class eCall { Open, Read, Write };

struct sTrouble {
    const char* what;
    eCall call;
    int error;
};

const sTrouble kPassingTroubles[] = {
    {"too many open files", eCall::Open, EMFILE},
    {"an I/O error while reading", eCall::Read, EIO},
    {"no memory while reading", eCall::Read, ENOMEM},
    {"a full disk", eCall::Write, ENOSPC},
    {"a file too large for the limit", eCall::Write, EFBIG},
};

// The disk, but the calls of one kind on the named files (by their whole
// path: the data folder has files of the same names) fail with the error:
// an open (also the open of a temporary file written for one), every read
// of one opened, or every write of a temporary file written for one
// (".<name>.tmp" beside it: a save, or a last good copy put back).
class cPassingFaults : public qvtest::cOverDisk {
public:
    cPassingFaults(sTrouble _trouble, const std::set<std::filesystem::path>& _files) : m_trouble(_trouble) {
        for (const std::filesystem::path& file : _files) m_files.insert(file.lexically_normal());
    }

    int open(const std::string& path, unsigned flags) override {
        const std::filesystem::path at = std::filesystem::path(path).lexically_normal();
        const std::string name = at.filename().string();
        const bool temp = name.size() > 5 && name[0] == '.' && name.ends_with(".tmp");
        const bool named = m_files.count(temp ? at.parent_path() / name.substr(1, name.size() - 5) : at) != 0;
        if (named && m_trouble.call == eCall::Open) {
            errno = m_trouble.error;
            return -1;
        }
        const int fd = disk().open(path, flags);
        const bool struck = m_trouble.call == eCall::Read ? !temp && (flags & platform::kOpenWrite) == 0 : temp;
        if (named && struck && fd >= 0) m_failing.insert(fd);
        return fd;
    }
    int close(int fd) override {
        m_failing.erase(fd);
        return disk().close(fd);
    }
    std::int64_t read(int fd, void* buffer, std::size_t length) override {
        if (m_trouble.call == eCall::Read && m_failing.count(fd) != 0) {
            errno = m_trouble.error;
            return -1;
        }
        return disk().read(fd, buffer, length);
    }
    std::int64_t write(int fd, const void* data, std::size_t length) override {
        if (m_trouble.call == eCall::Write && m_failing.count(fd) != 0) {
            errno = m_trouble.error;
            return -1;
        }
        return disk().write(fd, data, length);
    }

private:
    sTrouble m_trouble;
    std::set<std::filesystem::path> m_files;
    std::set<int> m_failing;
};

// Every file of the per-user folder found, with its last good copy.
std::vector<std::filesystem::path> filesEnding(const std::filesystem::path& _root, const std::string& _ending) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(_root))
        if (entry.path().filename().string().find(_ending) != std::string::npos) found.push_back(entry.path());
    return found;
}

std::string bytesOf(const std::filesystem::path& _path) {
    std::ifstream in(_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the running game holds of the four files the main menu and the map
// read: the settings, the list, the current player's progress, the best
// times.
sFound foundInTheGame() {
    sFound found;
    WString music = u"unread";
    if (iSettings* settings = iSettings::getInstance()) settings->getPropertyT(u"Sound", u"Music", music);
    found.music = music.narrow();
    if (const cProfile* profile = cProfile::getInstance()) {
        found.playing = profile->getName().narrow();
        for (const auto& [name, id] : profile->getProfiles()) found.players += name.narrow() + " ";
        found.gold = std::to_string(cProfile::getULong(u"GoldMoney"));
    }
    if (cBestTimes* times = cBestTimes::getInstance())
        found.bestTime = times->getResult(0).isSet() ? std::to_string(times->getResult(0).time) : "none";
    return found;
}

// One kind of file of the per-user folder as the whole game meets it: the
// folder a row lays down (the file and its last good copy in it), where the
// game reads the file, and what the player has in it.
struct sGameKind {
    std::string name;
    std::filesystem::path file;  // under the common root
    std::string words;           // what the player is told it holds
    // Under the common root: every file of the folder as the player left it.
    std::map<std::filesystem::path, std::string> folder;
    // The map reads it (else the main menu does).
    bool onTheMap = false;
    // The file's name as the game gives it to the file manager.
    std::function<String()> gamePath;
    // What the running game holds of it, on that screen.
    std::function<std::string()> marker;
    // The player's own: what the file holds, and what its copy holds.
    std::string ofFile;
    std::string ofCopy;
    // The files of the other kinds in the folder, as the game reads them
    // there (none: not checked).
    std::function<void(const std::string& _which)> othersAsTheyWere;
    // The file was read whole while its save was refused: the player plays
    // on with it (the saved level is continued and left).
    std::function<void(qvtest::GameDriver&, const std::string& _own)> playOn;
};

// The saved unfinished level as a player leaves it: Meadow left twice, so
// that the first leave's file is the last good copy of the second (with
// other money). Made once for the run of the program.
class cSavedLevelFolder {
public:
    static const cSavedLevelFolder& get() {
        static const cSavedLevelFolder made;
        return made;
    }
    [[nodiscard]] ::testing::AssertionResult ready() const { return m_ready; }
    std::map<std::filesystem::path, std::string> folder;
    std::filesystem::path file;  // under the common root
    UInt catalogue = 0;

    [[nodiscard]] Int moneyIn(const std::string& _bytes) const {
        return readSavedLevel(reinterpret_cast<const Byte*>(_bytes.data()), _bytes.size(), false, catalogue).money;
    }

private:
    cSavedLevelFolder() { m_ready = make(); }
    ::testing::AssertionResult make() {
        qvtest::GameDriver game;
        game.start();
        if (!game.startLevel(0)) return ::testing::AssertionFailure() << "Meadow did not start";
        if (!game.leaveLevel()) return ::testing::AssertionFailure() << "the first leave";
        cGame* again = game.enterLevel(0);
        if (!again || !again->getLevel()->isStarted()) return ::testing::AssertionFailure() << "Meadow not continued";
        cStatusPanel::getInstance()->changeMoney(4321);
        if (!game.leaveLevel()) return ::testing::AssertionFailure() << "the second leave";
        const std::filesystem::path at(
            iFileManager::getInstance()->commonDiskPath(cLevel::makeStoredLevelFullFileName(false)));
        catalogue = static_cast<UInt>(cLevels::getInstance()->records.size());
        game.stop();
        file = std::filesystem::relative(at, game.commonRoot());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(game.commonRoot()))
            if (entry.is_regular_file())
                folder[std::filesystem::relative(entry.path(), game.commonRoot())] = bytesOf(entry.path());
        const std::filesystem::path last = file.string() + ".last";
        if (folder.count(file) == 0 || folder.count(last) == 0 || folder[file] == folder[last])
            return ::testing::AssertionFailure() << "the two leaves did not leave a file and its last good copy";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult m_ready = ::testing::AssertionFailure();
};

// Where the game's folder stands under the common root.
const std::filesystem::path kGameFolder = "Quorvin Farm";

// Every kind the contract names (a new kind joins by itself: it fails here
// until it has a row of the player's values in fileKinds), then the saved
// unfinished level.
std::vector<std::string> gameKindNames() {
    std::vector<std::string> names;
    for (const sUserFileRule& rule : userFileRules()) names.emplace_back(rule.file);
    names.emplace_back("the saved level");
    return names;
}

::testing::AssertionResult gameKind(size_t _index, sGameKind& _kind) {
    namespace fs = std::filesystem;
    const std::vector<std::string> names = gameKindNames();
    if (_index + 1 == names.size()) {
        const cSavedLevelFolder& saved = cSavedLevelFolder::get();
        if (!saved.ready()) return saved.ready();
        _kind.name = "the saved level";
        _kind.file = saved.file;
        _kind.words = "the unfinished level";
        _kind.folder = saved.folder;
        _kind.onTheMap = true;
        _kind.gamePath = [] { return cLevel::makeStoredLevelFullFileName(false); };
        _kind.marker = [] {
            sSavedLevel record;
            String reason;
            return cLevel::readSavedState(false, record, reason) ? std::to_string(record.money) : "unread: " + reason;
        };
        _kind.ofFile = std::to_string(saved.moneyIn(saved.folder.at(saved.file)));
        _kind.ofCopy = std::to_string(saved.moneyIn(saved.folder.at(saved.file.string() + ".last")));
        _kind.playOn = [](qvtest::GameDriver& _game, const std::string& _own) {
            // Continued, and left: the save is refused.
            ASSERT_TRUE(_game.answerMap(true));
            ASSERT_TRUE(
                _game.until([] { return cGame::getInstance() && cGame::getInstance()->getLevel()->isStarted(); }, 30,
                            "the level continued"));
            EXPECT_EQ(std::to_string(cGame::getInstance()->getLevel()->makeSavedRecord().money), _own);
            ASSERT_TRUE(_game.leaveLevel());
        };
        return ::testing::AssertionSuccess();
    }
    const eUserFile contract = userFileRules()[_index].kind;
    const std::vector<sFileKind> kinds = fileKinds();
    const sFileKind* kind = nullptr;
    for (const sFileKind& each : kinds)
        if (each.contract == contract) kind = &each;
    if (!kind)
        return ::testing::AssertionFailure()
               << "the kind of " << names[_index] << " has no row of the player's values here";
    const sFound untouched{"Ann", "Ann Bea ", "1111", "20", "90"};
    _kind.name = kind->name;
    _kind.file = kGameFolder / kind->path;
    _kind.words = kind->words;
    // As layDown leaves it, with the file's last good copy a generation
    // before.
    _kind.folder = {
        {kGameFolder / "profiles/profiles.xml", kList},
        {kGameFolder / "profiles/00000003.xml", player("Bea", "12")},
        {kGameFolder / "profiles/00000004.xml", player("Ann", "1111")},
        {kGameFolder / "sys/settings.xml", kSettings},
        {kGameFolder / "besttimes.xml", bestTimes("90")},
    };
    _kind.folder[_kind.file.string() + ".last"] = kind->last;
    // The best times are shown on the map (its archive), and saved there.
    _kind.onTheMap = contract == eUserFile::BestTimes;
    String gamePath = contract == eUserFile::BestTimes ? String(cBestTimes::FILE_NAME) : String(kind->path);
    _kind.gamePath = [gamePath = std::move(gamePath)] { return String(gamePath); };
    const auto marker = kind->marker;
    _kind.marker = [marker] { return marker(foundInTheGame()); };
    _kind.ofFile = kind->marker(untouched);
    _kind.ofCopy = kind->expected;
    const std::string path = kind->path;
    _kind.othersAsTheyWere = [kinds, path, untouched](const std::string& _which) {
        const sFound found = foundInTheGame();
        for (const sFileKind& other : kinds) {
            // Whose progress is read is the list's to say.
            if (other.path == path || (path == "profiles/profiles.xml" && other.contract == eUserFile::Progress))
                continue;
            EXPECT_EQ(other.marker(found), other.marker(untouched)) << other.name << " " << _which;
        }
    };
    return ::testing::AssertionSuccess();
}

// The game on a per-user folder laid down for the run: started, taken to
// the screen that reads a file, ended.
class cGameRows {
public:
    // From the start to the screen that reads the file: the main menu, or
    // the map (or its question whether to continue the saved level).
    ::testing::AssertionResult toTheScreen(bool _map) {
        const auto menu = game().until(
            [] {
                return cMainMenu::getInstance() && cMainMenu::getInstance()->isIdle() &&
                       cMainMenu::getInstance()->getMainScreen().isVisible();
            },
            30, "the main menu");
        if (!menu || !_map) return menu;
        game().step(2);
        game().click(cMainMenu::getInstance()->getMainScreen().getPlayButton());
        return game().throughComics(
            [] {
                const cMap* map = cMap::getInstance();
                return qvtest::GameDriver::mapReady() || (map && map->getQuestion() && map->getQuestion()->isIdle());
            },
            60, "the map");
    }
    void layDown(const sGameKind& _kind) {
        std::filesystem::remove_all(game().commonRoot());
        for (const auto& [path, bytes] : _kind.folder) {
            const std::filesystem::path at = game().commonRoot() / path;
            std::filesystem::create_directories(at.parent_path());
            std::ofstream(at, std::ios::binary) << bytes;
        }
    }
    [[nodiscard]] std::string toldSince(size_t _from) const {
        std::string all;
        const auto& boxes = game().messageBoxes().boxes();
        for (size_t i = _from; i < boxes.size(); ++i) all += boxes[i].text + "\n";
        return all;
    }
    // Made once the kind is (the saved level is made by a driver of its
    // own, which sets the game's services as it goes); large frames: the
    // rows only go from screen to screen.
    void makeDriver() {
        qvtest::GameDriver::sOptions options;
        options.frameSeconds = 0.1f;
        m_driver = std::make_unique<qvtest::GameDriver>(options);
    }
    [[nodiscard]] qvtest::GameDriver& game() const { return *m_driver; }

private:
    std::unique_ptr<qvtest::GameDriver> m_driver;
};

// The troubles of one place, each row a start of the game under the trouble
// on the file of one kind, then a start without it.
class ATroubleThatPasses : public ::testing::TestWithParam<std::tuple<ePlace, size_t>>, protected cGameRows {
protected:
    void run(const sGameKind& _kind, const sTrouble& _trouble, ePlace _place);
};

// Whatever stops a row, the game ends and the disk is whole again.
struct sGameEnd {
    qvtest::GameDriver& game;
    ~sGameEnd() {
        game.stop();
        platform::setFileSystem(nullptr);
        // The next start is a new process: nothing kept in memory.
        cUserFileKeeper::forgetAllUnwritten();
        cProfile::forgetKept();
    }
};

void ATroubleThatPasses::run(const sGameKind& _kind, const sTrouble& _trouble, ePlace _place) {
    namespace fs = std::filesystem;
    layDown(_kind);
    const fs::path file = game().commonRoot() / _kind.file;
    const fs::path lastCopy = file.string() + ".last";
    // The copy alone: the file missing beside it (putting it back failed
    // before); then the copy is all the player has.
    if (_place == ePlace::LastCopy) fs::remove(file);
    std::set<fs::path> struck = _place == ePlace::File       ? std::set<fs::path>{file}
                                : _place == ePlace::LastCopy ? std::set<fs::path>{lastCopy}
                                                             : std::set<fs::path>{file, lastCopy};
    // A full disk is full for every file of the kind.
    if (_trouble.call == eCall::Write) struck = {file, lastCopy};
    const bool fileThere = fs::exists(file);
    const std::string fileBefore = fileThere ? bytesOf(file) : std::string();
    const std::string lastBefore = bytesOf(lastCopy);
    const std::string own = fileThere ? _kind.ofFile : _kind.ofCopy;
    // On a write, what there is reads: the file, or the copy.
    const bool readWhole = _trouble.call == eCall::Write;

    resetPlayerNotices();
    const size_t shown = game().messageBoxes().boxes().size();
    {
        const sGameEnd end{game()};
        platform::setFileSystem(std::make_unique<cPassingFaults>(_trouble, struck));
        game().start();
        ASSERT_TRUE(toTheScreen(_kind.onTheMap));
        if (_kind.othersAsTheyWere) _kind.othersAsTheyWere("while the trouble lasts");
        if (!readWhole) {
            // Held where every file of the per-user folder is: by the file
            // manager, which writes nothing over it.
            EXPECT_TRUE(cUserFileKeeper::isHeldUnread(_kind.gamePath()));
        } else {
            // The player plays on with it (the file, or the copy read where
            // it stands), its saves refused.
            if (_kind.playOn)
                _kind.playOn(game(), own);
            else
                EXPECT_EQ(_kind.marker(), own) << "read whole";
        }
    }
    const std::string told = toldSince(shown);

    // As they were: nothing written over, deleted or moved.
    EXPECT_EQ(fs::exists(file), fileThere);
    if (fileThere) {
        EXPECT_EQ(bytesOf(file), fileBefore) << "the file was written over";
    }
    EXPECT_EQ(bytesOf(lastCopy), lastBefore) << "the last good copy changed";
    EXPECT_TRUE(filesEnding(game().commonRoot(), ".broken").empty()) << "something was set aside";
    // Told, naming the file; never that it was damaged, reset or restored.
    if (!readWhole) {
        EXPECT_NE(told.find("\"" + file.string() + "\" (" + _kind.words + ") could not be read now"), std::string::npos)
            << told;
    } else {
        // A refused save names the folder that takes no more.
        EXPECT_TRUE(told.empty() || told.find("\"" + file.parent_path().string()) != std::string::npos) << told;
    }
    for (const char* word : {"damaged", "could not be restored", "starts anew", "starts again", "built-in"})
        EXPECT_EQ(told.find(word), std::string::npos) << told;
    // Read whole, and nothing played: the game holds what the disk holds
    // (the file, or the copy alone, which the next start reads there).
    // Nothing is lost, and the end does not say so.
    if (readWhole && !_kind.playOn) {
        EXPECT_EQ(told.find("is lost"), std::string::npos) << told;
    }

    // The trouble gone, the next start reads the player's own where the
    // game reads it.
    {
        const sGameEnd end{game()};
        game().start();
        ASSERT_TRUE(toTheScreen(_kind.onTheMap));
        EXPECT_EQ(_kind.marker(), own) << "the next start";
    }
    EXPECT_TRUE(filesEnding(game().commonRoot(), ".broken").empty()) << "something was set aside";
}

// Every kind of file of the per-user folder (a new kind joins by itself)
// meets every trouble that passes, in the file, in its last good copy (the
// file missing beside it) or in both, through the whole game: started with
// the trouble in place, the screen that reads the file reached, the game
// ended by its own end (its saves on the way out), then started again
// without the trouble. The file and its copy stay as they were, byte for
// byte, nothing is set aside, the player is told naming the file and never
// that it was damaged or lost, and the next start reads the player's own.
TEST_P(ATroubleThatPasses, NeverCostsAFile) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const auto [place, index] = GetParam();
    sGameKind kind;
    ASSERT_TRUE(gameKind(index, kind));
    makeDriver();
    for (const sTrouble& trouble : kPassingTroubles) {
        SCOPED_TRACE(kind.name + ": " + trouble.what + " in " + describe(place));
        run(kind, trouble, place);
    }
}

std::string kindName(const ::testing::TestParamInfo<std::tuple<ePlace, size_t>>& _info) {
    const std::vector<std::string> names = gameKindNames();
    std::string name;
    bool word = true;
    for (const char c : names[std::get<1>(_info.param)]) {
        const bool letter = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (letter) name += word ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        word = !letter;
    }
    return name;
}

// A suite for each place, so that the three run side by side.
INSTANTIATE_TEST_SUITE_P(InTheFile, ATroubleThatPasses,
                         ::testing::Combine(::testing::Values(ePlace::File),
                                            ::testing::Range<size_t>(0, gameKindNames().size())),
                         kindName);
INSTANTIATE_TEST_SUITE_P(InItsLastCopy, ATroubleThatPasses,
                         ::testing::Combine(::testing::Values(ePlace::LastCopy),
                                            ::testing::Range<size_t>(0, gameKindNames().size())),
                         kindName);
INSTANTIATE_TEST_SUITE_P(InBoth, ATroubleThatPasses,
                         ::testing::Combine(::testing::Values(ePlace::Both),
                                            ::testing::Range<size_t>(0, gameKindNames().size())),
                         kindName);

// The player changed on the Players panel while the list of players could
// not be read (the descriptors out for a moment): the choice is kept in
// memory and written once the list reads again, at the end at the latest.
// The next start has the player chosen, and the list does not say a game is
// still in play.
TEST(UserFileContract, AChangeOfPlayerWhileTheListCannotBeReadIsKept) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    size_t listIndex = 0;
    while (listIndex < userFileRules().size() && userFileRules()[listIndex].kind != eUserFile::PlayerList) ++listIndex;
    sGameKind kind;
    ASSERT_TRUE(gameKind(listIndex, kind));
    cGameRows rows;
    rows.makeDriver();
    qvtest::GameDriver& game = rows.game();
    rows.layDown(kind);
    const std::filesystem::path list = game.commonRoot() / kind.file;
    {
        const sGameEnd end{game};
        game.start();
        ASSERT_TRUE(rows.toTheScreen(false));
        ASSERT_EQ(cProfile::getInstance()->getName(), u"Ann");
        platform::setFileSystem(std::make_unique<cPassingFaults>(sTrouble{"too many open files", eCall::Open, EMFILE},
                                                                 std::set<std::filesystem::path>{list}));
        game.click(cMainMenu::getInstance()->getMainScreen().getChangeUserButton());
        cSelectUser* select = cSelectUser::getInstance();
        ASSERT_NE(select, nullptr);
        ASSERT_TRUE(game.until([&] { return select->isIdle() && select->isVisible(); }, 30, "the Players panel"));
        ASSERT_EQ(select->getUserList().getRowCount(), 2u);
        game.click(*select->getUserList().getRows()[1]);
        game.click(select->getOkButton());
        ASSERT_TRUE(rows.toTheScreen(false));
        EXPECT_EQ(cProfile::getInstance()->getName(), u"Bea");
        // The descriptors back.
        platform::setFileSystem(nullptr);
        game.step(2);
    }
    const std::string written = bytesOf(list);
    EXPECT_NE(written.find(utf16le(u"CurrentUser=\"Bea\"", false)), std::string::npos) << "the choice is written";
    EXPECT_NE(written.find(utf16le(u"NowPlaying=\"0\"", false)), std::string::npos) << "no game is in play";
    {
        const sGameEnd end{game};
        game.start();
        ASSERT_TRUE(rows.toTheScreen(false));
        EXPECT_EQ(cProfile::getInstance()->getName(), u"Bea") << "the next start";
    }
    EXPECT_TRUE(filesEnding(game.commonRoot(), ".broken").empty()) << "something was set aside";
}

}  // namespace
