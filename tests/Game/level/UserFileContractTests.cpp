// The contract of every file of the per-user folder (system/UserFiles.h),
// both ways. Every kind of damage to every kind of file is refused: set
// aside, its last good copy read and kept, the player told naming the file,
// nothing of the player's lost. And its reverse: whatever a writer of the
// game writes (this build through its stores, an earlier build, the file
// forms the game has always had) reads back through every check without a
// word.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/BestTimes.h"
#include "Game/level/Game.h"
#include "Game/level/GameProfiles.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/level/SavedLevel.h"
#include "Game/level/UnsavedLevel.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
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

// Where the damage is: the file, its last good copy, or both.
enum class ePlace { File, LastCopy, Both };

const char* describe(ePlace _place) {
    switch (_place) {
        case ePlace::File: return "the file";
        case ePlace::LastCopy: return "its last good copy";
        case ePlace::Both: return "the file and its last good copy";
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
const std::string kSettings =
    "<main><graphics width='800' height='600' fullscreen='0'/><Sound Music='20' Sound='40'/></main>";
const std::string kSettingsBefore =
    "<main><graphics width='800' height='600' fullscreen='0'/><Sound Music='30' Sound='40'/></main>";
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
             {eDamage::OutOfRange, bestTimes("4294967296")},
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
TEST(UserFileContract, EveryKindOfDamageToEveryFileIsRefusedAndCostsNothing) {
    namespace fs = std::filesystem;
    const sFound untouched{"Ann", "Ann Bea ", "1111", "20", "90"};
    for (const ePlace place : {ePlace::File, ePlace::LastCopy, ePlace::Both}) {
        for (const sFileKind& kind : fileKinds()) {
            for (const eDamage damage :
                 {eDamage::EmptyRoot, eDamage::OtherRoot, eDamage::OtherGameFile, eDamage::OtherPlayer,
                  eDamage::OutOfRange, eDamage::NotWritersForm, eDamage::MissingPart, eDamage::OldestKeyGone,
                  eDamage::Link, eDamage::Folder, eDamage::Unreadable, eDamage::Pipe, eDamage::SecondName}) {
                const auto bytes = kind.damaged.find(damage);
                const bool everyKind = atTheName(damage);
                if (!everyKind && bytes == kind.damaged.end()) continue;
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
                if (place != ePlace::LastCopy) plant(file, damage, damagedBytes, linked);
                if (place != ePlace::File) plant(lastCopy, damage, damagedBytes, linked);

                sFound found;
                {
                    const qvtest::cPipeWatch watch(damage == eDamage::Pipe ? std::vector<fs::path>{file, lastCopy}
                                                                           : std::vector<fs::path>{});
                    found = readAsTheGameDoes(folders);
                    EXPECT_FALSE(watch.waited()) << "the game waited on a pipe";
                }
                const std::string expected = place == ePlace::File   ? kind.expected
                                             : place == ePlace::Both ? kind.fallback
                                                                     : kind.marker(untouched);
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
        times.setResult(0, {longest, 4294967295u});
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
            EXPECT_EQ(times.getResult(0).time, 4294967295u);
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

// The disk, but the calls of one kind on the named files fail with the
// error: an open (also the open of a temporary file written for one), every
// read of one opened, or every write of a temporary file written for one
// (".<name>.tmp": a save, or a last good copy put back).
class cPassingFaults : public qvtest::cOverDisk {
public:
    cPassingFaults(sTrouble _trouble, std::set<std::string> _names) : m_trouble(_trouble), m_names(std::move(_names)) {}

    int open(const std::string& path, unsigned flags) override {
        const std::string name = std::filesystem::path(path).filename().string();
        const bool temp = name.size() > 5 && name[0] == '.' && name.ends_with(".tmp");
        const bool named = m_names.count(temp ? name.substr(1, name.size() - 5) : name) != 0;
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
    std::set<std::string> m_names;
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

// The saved unfinished level, in the game as a player meets it: Meadow left
// twice, so that the first leave's file is the last good copy of the second
// (with other money). The per-user folder as the two leaves left it is laid
// down again for every row.
class cSavedLevelRows {
public:
    ::testing::AssertionResult prepare() {
        m_game.start();
        if (!m_game.startLevel(0)) return ::testing::AssertionFailure() << "Meadow did not start";
        if (!m_game.leaveLevel()) return ::testing::AssertionFailure() << "the first leave";
        cGame* again = m_game.enterLevel(0);
        if (!again || !again->getLevel()->isStarted()) return ::testing::AssertionFailure() << "Meadow not continued";
        cStatusPanel::getInstance()->changeMoney(4321);
        if (!m_game.leaveLevel()) return ::testing::AssertionFailure() << "the second leave";
        m_file = std::filesystem::path(iFileManager::getInstance()->commonDiskPath(savedPath()));
        m_catalogue = static_cast<UInt>(cLevels::getInstance()->records.size());
        m_game.stop();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_game.commonRoot()))
            if (entry.is_regular_file()) m_folder[entry.path()] = bytesOf(entry.path());
        if (m_folder.count(m_file) == 0 || m_folder.count(lastCopy()) == 0 || m_folder[m_file] == m_folder[lastCopy()])
            return ::testing::AssertionFailure() << "the two leaves did not leave a file and its last good copy";
        return ::testing::AssertionSuccess();
    }

    // The trouble on the names (the file, its copy) while the map asks for
    // the saved level; on a write, the level is continued and left, its save
    // refused. Then the game ends, and starts again with the trouble gone.
    void run(const sTrouble& _trouble, ePlace _place);

private:
    static String savedPath() { return cLevel::makeStoredLevelFullFileName(false); }
    [[nodiscard]] std::filesystem::path lastCopy() const { return m_file.string() + ".last"; }
    [[nodiscard]] Int moneyIn(const std::string& _bytes) const {
        const sSavedLevel record = readSavedLevel(reinterpret_cast<const Byte*>(_bytes.data()), _bytes.size(), false,
                                                  m_catalogue);
        return record.money;
    }
    // The per-user folder as the two leaves left it, nothing else in it.
    void layDown() {
        std::filesystem::remove_all(m_game.commonRoot());
        for (const auto& [path, bytes] : m_folder) {
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << bytes;
        }
    }
    // From the start to the map, which asks for the saved level: the map
    // stands, or its question whether to continue it.
    ::testing::AssertionResult toMap() {
        const auto menu = m_game.until(
            [] {
                return cMainMenu::getInstance() && cMainMenu::getInstance()->isIdle() &&
                       cMainMenu::getInstance()->getMainScreen().isVisible();
            },
            30, "the main menu");
        if (!menu) return menu;
        m_game.step(10);
        m_game.click(cMainMenu::getInstance()->getMainScreen().getPlayButton());
        return m_game.throughComics(
            [] {
                const cMap* map = cMap::getInstance();
                return qvtest::GameDriver::mapReady() || (map && map->getQuestion() && map->getQuestion()->isIdle());
            },
            60, "the map");
    }
    [[nodiscard]] std::string told(size_t _from) const {
        std::string all;
        const auto& boxes = m_game.messageBoxes().boxes();
        for (size_t i = _from; i < boxes.size(); ++i) all += boxes[i].text + "\n";
        return all;
    }

    qvtest::GameDriver m_game;
    std::filesystem::path m_file;
    UInt m_catalogue = 0;
    std::map<std::filesystem::path, std::string> m_folder;
};

void cSavedLevelRows::run(const sTrouble& _trouble, ePlace _place) {
    namespace fs = std::filesystem;
    layDown();
    // The copy alone: the file missing beside it (putting it back failed
    // before); then the copy is all the player has.
    if (_place == ePlace::LastCopy) fs::remove(m_file);
    const std::string name = m_file.filename().string();
    std::set<std::string> struck = _place == ePlace::File       ? std::set<std::string>{name}
                                   : _place == ePlace::LastCopy ? std::set<std::string>{name + ".last"}
                                                                : std::set<std::string>{name, name + ".last"};
    // A full disk is full for every file of the kind.
    if (_trouble.call == eCall::Write) struck = {name, name + ".last"};
    const bool fileThere = fs::exists(m_file);
    const std::string fileBefore = fileThere ? bytesOf(m_file) : std::string();
    const std::string lastBefore = bytesOf(lastCopy());
    const Int own = moneyIn(fileThere ? fileBefore : lastBefore);

    // On a write, the file reads: the level is continued and left.
    const bool readWhole = _trouble.call == eCall::Write && _place != ePlace::LastCopy;
    resetPlayerNotices();
    const size_t shown = m_game.messageBoxes().boxes().size();
    // Whatever stops the row, the game ends and the disk is whole again.
    struct sEnd {
        qvtest::GameDriver& game;
        ~sEnd() {
            game.stop();
            platform::setFileSystem(nullptr);
            // The next start is a new process: nothing kept in memory.
            forgetUnsavedLevels();
        }
    };
    {
        const sEnd end{m_game};
        platform::setFileSystem(std::make_unique<cPassingFaults>(_trouble, struck));
        m_game.start();
        ASSERT_TRUE(toMap());
        if (readWhole) {
            // Continued, and left: the save is refused.
            ASSERT_TRUE(m_game.answerMap(true));
            ASSERT_TRUE(
                m_game.until([] { return cGame::getInstance() && cGame::getInstance()->getLevel()->isStarted(); }, 30,
                             "the level continued"));
            EXPECT_EQ(cGame::getInstance()->getLevel()->makeSavedRecord().money, own);
            ASSERT_TRUE(m_game.leaveLevel());
        } else {
            // Held where every file of the per-user folder is: by the file
            // manager, which writes nothing over it.
            EXPECT_TRUE(iFileManager::getInstance()->isHeldUnread(savedPath()));
            EXPECT_TRUE(cLevel::isSavedStateHeld(false));
        }
    }
    const std::string words = told(shown);

    // As they were: nothing written over, deleted or moved.
    EXPECT_EQ(fs::exists(m_file), fileThere);
    if (fileThere) {
        EXPECT_EQ(bytesOf(m_file), fileBefore) << "the file was written over";
    }
    EXPECT_EQ(bytesOf(lastCopy()), lastBefore) << "the last good copy changed";
    EXPECT_TRUE(filesEnding(m_game.commonRoot(), ".broken").empty()) << "something was set aside";
    // Told, naming the file; never that it was damaged, reset or restored.
    if (!readWhole) {
        EXPECT_NE(words.find("\"" + m_file.string() + "\" ("), std::string::npos) << words;
        EXPECT_NE(words.find("could not be read now"), std::string::npos) << words;
    } else {
        // A write refused for want of room or size: the folder that takes
        // no more is named, and the level kept.
        EXPECT_NE(words.find("The unfinished level was not saved in the folder \"" + m_file.parent_path().string()),
                  std::string::npos)
            << words;
        EXPECT_NE(words.find("It is kept while the game runs"), std::string::npos) << words;
    }
    for (const char* word : {"damaged", "could not be restored", "starts anew", "starts again"})
        EXPECT_EQ(words.find(word), std::string::npos) << words;

    // The trouble gone, the next start reads the player's own, as the map
    // asks for it.
    resetPlayerNotices();
    {
        const sEnd end{m_game};
        m_game.start();
        ASSERT_TRUE(toMap());
        sSavedLevel record;
        String reason;
        EXPECT_TRUE(cLevel::readSavedState(false, record, reason)) << reason;
        EXPECT_EQ(record.money, own);
    }
    EXPECT_TRUE(filesEnding(m_game.commonRoot(), ".broken").empty()) << "something was set aside";
}

// Every kind of file the contract names (a new kind joins by itself) meets
// every trouble that passes, in the file, in its last good copy (the file
// missing beside it) or in both, through a whole start of the stores and
// their saves on the way out: the file and its copy stay as they were, byte
// for byte, nothing is set aside, the player is told naming the file and
// never that it was damaged or lost, and the next start, the trouble gone,
// reads the player's own.
TEST(UserFileContract, ATroubleThatPassesNeverCostsAFile) {
    namespace fs = std::filesystem;
    const sFound untouched{"Ann", "Ann Bea ", "1111", "20", "90"};
    const std::vector<sFileKind> kinds = fileKinds();
    for (const sUserFileRule& rule : userFileRules()) {
        const sFileKind* kind = nullptr;
        for (const sFileKind& each : kinds)
            if (each.contract == rule.kind) kind = &each;
        ASSERT_NE(kind, nullptr) << "the kind of " << rule.file << " has no row of the player's values here";
        for (const ePlace place : {ePlace::File, ePlace::LastCopy, ePlace::Both}) {
            for (const sTrouble& trouble : kPassingTroubles) {
                SCOPED_TRACE(std::string(kind->name) + ": " + trouble.what + " in " + describe(place));
                const cGameStores stores;
                qvtest::cGameFolders folders;
                layDown(folders);
                const fs::path file = folders.commonPath() / kind->path;
                const fs::path lastCopy = file.string() + ".last";
                const std::string name = file.filename().string();
                // The file and its last good copy, a generation before; or
                // the copy alone, the file missing beside it (putting it back
                // failed before): then the copy is all the player has.
                folders.common(kind->path + ".last", kind->last);
                std::set<std::string> struck;
                if (place == ePlace::LastCopy) {
                    fs::remove(file);
                    struck = {name + ".last"};
                } else {
                    struck = place == ePlace::File ? std::set<std::string>{name}
                                                   : std::set<std::string>{name, name + ".last"};
                }
                // What the player has: the copy, when it is all there is. The
                // run makes Ann current, a change the game keeps in memory
                // until the disk takes it: the next start has Ann playing,
                // whatever the copy of the list says.
                const bool copyOnly = place == ePlace::LastCopy && kind->contract != eUserFile::PlayerList;
                const std::string own = copyOnly ? kind->expected : kind->marker(untouched);
                // A full disk is full for every file of the kind.
                if (trouble.call == eCall::Write) struck = {name, name + ".last"};
                const bool fileThere = fs::exists(file);
                const std::string fileBefore = fileThere ? folders.readCommon(kind->path) : std::string();
                const std::string lastBefore = folders.readCommon(kind->path + ".last");

                platform::setFileSystem(std::make_unique<cPassingFaults>(trouble, struck));
                const sFound during = readAsTheGameDoes(folders);
                platform::setFileSystem(nullptr);

                // As they were: nothing written over, deleted or moved.
                EXPECT_EQ(fs::exists(file), fileThere);
                if (fileThere) {
                    EXPECT_EQ(folders.readCommon(kind->path), fileBefore) << "the file was written over";
                }
                EXPECT_EQ(folders.readCommon(kind->path + ".last"), lastBefore) << "the last good copy changed";
                EXPECT_TRUE(filesEnding(folders.commonPath(), ".broken").empty()) << "something was set aside";
                // Told, naming the file; never that it was damaged, reset or
                // restored.
                const std::string told = stores.allTold();
                if (trouble.call != eCall::Write) {
                    EXPECT_NE(told.find("\"" + file.string() + "\" (" + kind->words + ") could not be read now"),
                              std::string::npos)
                        << told;
                } else if (kind->marker(during) == own) {
                    // Read whole: only a save that failed is news.
                    EXPECT_TRUE(told.empty() || told.find(file.string()) != std::string::npos) << told;
                }
                for (const char* word : {"damaged", "could not be restored", "starts again", "built-in"})
                    EXPECT_EQ(told.find(word), std::string::npos) << told;
                // The other files are read as they were.
                for (const sFileKind& other : kinds)
                    if (other.path != kind->path) {
                        EXPECT_EQ(other.marker(during), other.marker(untouched));
                    }

                // The trouble gone, the next start reads the player's own.
                EXPECT_EQ(kind->marker(readAsTheGameDoes(folders)), own);
                EXPECT_TRUE(filesEnding(folders.commonPath(), ".broken").empty()) << "something was set aside";
            }
        }
    }
    // The saved unfinished level, the kind beside those of the table: the
    // same troubles at the same places, through the whole game.
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    cSavedLevelRows saved;
    ASSERT_TRUE(saved.prepare());
    for (const ePlace place : {ePlace::File, ePlace::LastCopy, ePlace::Both})
        for (const sTrouble& trouble : kPassingTroubles) {
            SCOPED_TRACE(std::string("the saved level: ") + trouble.what + " in " + describe(place));
            saved.run(trouble, place);
        }
}

}  // namespace
