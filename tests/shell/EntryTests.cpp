// The entry sequence on test backends: a run that ends by itself, and the
// fatal path from the switcher, from the loader's worker and from the
// engine's own start-up.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Game/level/BestTimes.h"
#include "Game/level/Levels.h"
#include "ShellSupport.h"
#include "support/OverDisk.h"
#include "support/PassingFaultAt.h"
#include "support/GameFolders.h"
#include "logic/Engine.h"
#include "platform/filesystem/FileSystem.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/thread/ThreadStart.h"
#include "platform/window/Window.h"
#include "shell/MainLoop.h"
#include "shell/ResourceLoader.h"
#include "shell/Screens.h"
#include "shell/WinMain.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/PlayerNotice.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/Settings.h"

using namespace Engine;

namespace {

void expectEverythingGone() {
    EXPECT_EQ(cMainLoop::getInstance(), nullptr);
    EXPECT_EQ(cResourceLoader::getInstance(), nullptr);
    EXPECT_EQ(cLevels::getInstance(), nullptr);
    EXPECT_EQ(iEngine::getInstance(), nullptr);
    EXPECT_EQ(iResourceManager::getInstance(), nullptr);
    EXPECT_EQ(iFileManager::getInstance(), nullptr);
    EXPECT_EQ(iSettings::getInstance(), nullptr);
    EXPECT_TRUE(errorTrace().empty());
}

// Records each box with the exit status that an end cut short right then
// would give.
class cStatusNotingBox : public platform::cRecordingMessageBox {
public:
    void show(const platform::sMessageBox& _box) noexcept override {
        try {
            statuses.push_back(platform::cutShortEndStatus());
        } catch (...) {
        }
        cRecordingMessageBox::show(_box);
    }
    std::vector<int> statuses;
};

iLoop* failingLogo(Int _id) {
    if (_id == LOOP_LOGO) throw String("Logo broke.");
    return nullptr;
}

}  // namespace

// No screen exists: the logo and the main menu are missing, so the game
// loads the menu's folders behind the progress screen, closes the window
// and ends, having written its settings.
TEST(Entry, RunsAndEndsWhenNoScreenExists) {
    qvtest::ShellInstallation shell("Logo='1'");
    shell.files("Common", {"a.png"});
    shell.files("MainMenu", {"b.png"});
    qvtest::TestScreens::install({});
    EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 0);
    qvtest::TestScreens::uninstall();
    EXPECT_TRUE(shell.dialogs.boxes->boxes().empty());
    EXPECT_TRUE(std::filesystem::exists(shell.inst.commonPath() / "sys" / "settings.xml"));
    const std::string log = shell.inst.errorLog();
    EXPECT_NE(log.find("main menu does not exist"), std::string::npos) << log;
    expectEverythingGone();
}

namespace {

// What a run changes once the game stands, as the options panel, a won
// level or a new player would.
enum class eChange { None, Setting, BestTime, Player, TwoPlayers, ProgressThenOtherPlayer, Progress };
eChange g_change = eChange::None;

std::string bytesOf(const std::filesystem::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void changeASettingOnceBuilt(const char* _step) {
    if (g_change == eChange::Setting && String(_step) == "+cStringManager")
        iSettings::getInstance()->setPropertyT(u"sound", u"volume", 37);
}

// The game asks for its first screen once it stands: a player plays (the
// one the first run made, or a new one), the change asked for is made, and
// there is no screen, so the game ends.
iLoop* playThenNoScreen(Int) {
    if (!cProfile::getInstance() && (g_change == eChange::TwoPlayers || g_change == eChange::ProgressThenOtherPlayer)) {
        // Ann plays (and wins something), then Bob is chosen, as the
        // players' panel changes them.
        cProfile::create(u"Ann");
        if (g_change == eChange::ProgressThenOtherPlayer) cProfile::setInt(u"Won", 1);
        (void)cProfile::getInstance()->save();
        cProfile::destroy();
        cProfile::create(u"Bob");
    }
    if (!cProfile::getInstance()) cProfile::create(WString(g_change == eChange::Player ? u"Bob" : u"Ann"));
    if (g_change == eChange::Progress) cProfile::setInt(u"Won", 1);
    if (g_change == eChange::BestTime) {
        cBestTimes::sResult result;
        result.name = u"Ann";
        result.time = 61;
        cBestTimes::getInstance()->setResult(0, result);
    }
    return nullptr;
}

Bool noComics() { return false; }

// The first screen as playThenNoScreen makes it, with no comics due.
sScreenFactory playingFactory() {
    sScreenFactory factory;
    factory.create = playThenNoScreen;
    factory.isComicsDue = noComics;
    return factory;
}

}  // namespace

// A run over a per-user folder that takes no new file (every file the game
// would make there is refused, as on a full disk), after a first run wrote
// the settings, the best times and the players' files: with nothing changed
// nothing is lost, the end says nothing and the code is 0; with a file
// changed the end names that file (and only it), and the code tells a
// launcher that play was lost. A player's progress made before a change of
// player is such a change, though the player on at the end changed nothing.
TEST(Entry, TheEndTellsAndCodesOnlyWhatWasLost) {
    const struct {
        const char* what;
        eChange change;
        const char* told;  // what the end names, or null for nothing
    } cases[] = {
        {"nothing changed", eChange::None, nullptr},
        {"a setting changed", eChange::Setting, "The settings file was not saved"},
        {"a best time changed", eChange::BestTime, "The list of best times was not saved"},
        {"a player added", eChange::Player, "The players' progress was not saved"},
        {"a player's progress, then another player", eChange::ProgressThenOtherPlayer,
         "The players' progress was not saved"},
    };
    const char* const named[] = {"The settings file", "The list of best times", "The players' progress"};
    const sScreenFactory factory = playingFactory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::ShellInstallation shell;
        setScreenFactory(factory);
        // The players the change of player needs.
        g_change = c.change == eChange::ProgressThenOtherPlayer ? eChange::TwoPlayers : eChange::None;
        ASSERT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 0);
        const std::filesystem::path common = shell.inst.commonPath();
        const std::filesystem::path files[] = {common / "sys" / "settings.xml", common / "besttimes.xml",
                                               common / "profiles" / "profiles.xml"};
        std::vector<std::string> before;
        for (const auto& file : files) {
            ASSERT_TRUE(std::filesystem::exists(file)) << file;
            before.push_back(bytesOf(file));
        }

        g_change = c.change;
        setEngineStepHook(changeASettingOnceBuilt);
        auto noting = std::make_unique<cStatusNotingBox>();
        const cStatusNotingBox* seen = noting.get();
        platform::setMessageBox(std::move(noting));
        auto full = std::make_unique<platform::cFaultyFileSystem>();
        full->failCreates(ENOSPC);
        platform::setFileSystem(std::move(full));
        const Int code = wWinMain(nullptr, nullptr, nullptr, 0);
        platform::setFileSystem(nullptr);
        setEngineStepHook(nullptr);
        g_change = eChange::None;
        setScreenFactory(sScreenFactory{});

        const bool lost = c.told != nullptr;
        EXPECT_EQ(code, lost ? kExitPlayLost : 0);
        EXPECT_EQ(playLostAtEnd(), lost);
        // The end's words (a player opened during play may already have
        // heard that the game cannot save now; that is not the end's).
        std::string told;
        int cutShortWhileTelling = -1;
        for (std::size_t i = 0; i < seen->boxes().size(); ++i) {
            if (seen->boxes()[i].text.find("The game ends now") == std::string::npos) continue;
            told += seen->boxes()[i].text + "\n";
            cutShortWhileTelling = seen->statuses[i];
        }
        // An end cut short (the display's loss met again in it) says what
        // the finished end would: play lost where something was not saved.
        EXPECT_EQ(platform::cutShortEndStatus(), lost ? kExitPlayLost : 0);
        if (lost) {
            EXPECT_EQ(cutShortWhileTelling, kExitPlayLost) << "cut short while it told what it could not save";
            EXPECT_NE(told.find(c.told), std::string::npos) << told;
            // Once, however many of its saves the end tried.
            EXPECT_EQ(told.find(c.told), told.rfind(c.told)) << told;
            EXPECT_NE(told.find("what was not saved is lost"), std::string::npos) << told;
            // Only the file that had something to save is named.
            for (const char* other : named) {
                if (String(c.told).find(other) == 0) continue;
                EXPECT_EQ(told.find(other), std::string::npos) << told;
            }
        } else {
            EXPECT_EQ(told, "") << "nothing was lost";
        }
        for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(bytesOf(files[i]), before[i]) << files[i];
        expectEverythingGone();
    }
}

namespace {

// The disk, but once the game is ending, a call on the players' files (the
// list and the player's progress) past the first write of each is refused:
// the open of its temporary file or the rename over it, as a full disk or
// an I/O error refuses it. Each file's writes at the end are counted.
class cSecondWriteAtTheEndRefused : public qvtest::cOverDisk {
public:
    explicit cSecondWriteAtTheEndRefused(platform::cFaultyFileSystem::eOp _refused) : m_refused(_refused) {}

    int open(const std::string& path, unsigned flags) override {
        const std::string name = std::filesystem::path(path).filename().string();
        if ((flags & platform::kOpenCreate) != 0 && gameEnding() && isPlayersTemp(name)) {
            if (++m_writes[name] > 1 && m_refused == platform::cFaultyFileSystem::eOp::Open) {
                errno = ENOSPC;
                return -1;
            }
        }
        return disk().open(path, flags);
    }
    int rename(const std::string& from, const std::string& to) override {
        const std::string name = std::filesystem::path(from).filename().string();
        if (gameEnding() && isPlayersTemp(name) && m_writes[name] > 1 &&
            m_refused == platform::cFaultyFileSystem::eOp::Rename) {
            errno = EIO;
            return -1;
        }
        return disk().rename(from, to);
    }
    [[nodiscard]] int writes(const std::string& _temp) const {
        const auto found = m_writes.find(_temp);
        return found == m_writes.end() ? 0 : found->second;
    }

private:
    static bool isPlayersTemp(const std::string& _name) {
        return _name == ".profiles.xml.tmp" || _name == ".00000001.xml.tmp";
    }
    platform::cFaultyFileSystem::eOp m_refused;
    std::map<std::string, int> m_writes;
};

}  // namespace

// The end writes the list of players and the player's progress once each:
// the store's own end writes nothing its last save wrote. A second write
// refused there (a full disk, an I/O error) would be told as play lost while
// the files hold everything; it never comes. The files hold what the end
// wrote, the end says nothing and the code is 0.
TEST(Entry, TheEndWritesThePlayersFilesOnce) {
    const struct {
        const char* what;
        platform::cFaultyFileSystem::eOp refused;
    } cases[] = {
        {"the open of a second write refused", platform::cFaultyFileSystem::eOp::Open},
        {"the rename of a second write refused", platform::cFaultyFileSystem::eOp::Rename},
    };
    const sScreenFactory factory = playingFactory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::ShellInstallation shell;
        setScreenFactory(factory);
        g_change = eChange::None;
        ASSERT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 0);
        const std::filesystem::path profiles = shell.inst.commonPath() / "profiles";
        const std::string listBefore = bytesOf(profiles / "profiles.xml");
        const std::string progressBefore = bytesOf(profiles / "00000001.xml");

        g_change = eChange::Progress;
        auto noting = std::make_unique<cStatusNotingBox>();
        const cStatusNotingBox* seen = noting.get();
        platform::setMessageBox(std::move(noting));
        auto refusing = std::make_unique<cSecondWriteAtTheEndRefused>(c.refused);
        const cSecondWriteAtTheEndRefused* disk = refusing.get();
        platform::setFileSystem(std::move(refusing));
        const Int code = wWinMain(nullptr, nullptr, nullptr, 0);
        const int listWrites = disk->writes(".profiles.xml.tmp");
        const int progressWrites = disk->writes(".00000001.xml.tmp");
        platform::setFileSystem(nullptr);
        g_change = eChange::None;
        setScreenFactory(sScreenFactory{});

        EXPECT_EQ(listWrites, 1) << "the list written once at the end";
        EXPECT_EQ(progressWrites, 1) << "the progress written once at the end";
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(playLostAtEnd());
        std::string told;
        for (const auto& box : seen->boxes()) told += box.text + "\n";
        EXPECT_EQ(told.find("lost"), std::string::npos) << told;
        EXPECT_EQ(bytesOf(profiles / "profiles.xml"), listBefore) << "nobody plays, as before";
        const std::string progress = bytesOf(profiles / "00000001.xml");
        EXPECT_NE(progress, progressBefore) << "the progress made is saved";
        EXPECT_NE(progress.find(qvtest::utf16le(u"Name=\"Won\"", false)), std::string::npos);
        expectEverythingGone();
    }
}

namespace {

// A box that would wait for the player, but none can be made (no
// descriptor left): every box is refused and written out instead.
class cRefusedWaitingBox : public platform::cRecordingMessageBox {
public:
    cRefusedWaitingBox() { refuse(1000000); }
    bool waitsForThePlayer() const noexcept override { return true; }
};

}  // namespace

// The end cannot save a changed setting (a full disk) and no box can be
// made: the words written out instead ask nothing of a box, and the end
// does not wait for one.
TEST(Entry, TheEndsWordsAskNothingOfABoxThatCouldNotBeMade) {
    const sScreenFactory factory = playingFactory();
    qvtest::ShellInstallation shell;
    setScreenFactory(factory);
    g_change = eChange::None;
    ASSERT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 0);
    resetPlayerNotices();
    g_change = eChange::Setting;
    setEngineStepHook(changeASettingOnceBuilt);
    auto refusing = std::make_unique<cRefusedWaitingBox>();
    const cRefusedWaitingBox* seen = refusing.get();
    platform::setMessageBox(std::move(refusing));
    auto full = std::make_unique<platform::cFaultyFileSystem>();
    full->failCreates(ENOSPC);
    platform::setFileSystem(std::move(full));
    const Int code = wWinMain(nullptr, nullptr, nullptr, 0);
    platform::setFileSystem(nullptr);
    setEngineStepHook(nullptr);
    g_change = eChange::None;
    setScreenFactory(sScreenFactory{});
    EXPECT_EQ(code, kExitPlayLost);
    std::string written;
    for (const auto& box : seen->writtenOut()) written += box.text + "\n";
    EXPECT_NE(written.find("The settings file was not saved"), std::string::npos) << written;
    EXPECT_NE(written.find("what was not saved is lost"), std::string::npos) << written;
    EXPECT_EQ(written.find("close this box"), std::string::npos) << written;
    expectEverythingGone();
}

// Something that is no folder where the per-user folder should be (a file,
// a link to nothing): the game reads its own files and saves nothing. What
// the player is told and the exit status are one judgement: told that what
// was not saved is lost exactly when the status says so. A file there is
// told as such: nothing can be saved there.
TEST(Entry, AFileWhereThePerUserFolderShouldBeIsToldAsTheStatusSays) {
    const struct {
        const char* what;
        bool link;
    } cases[] = {
        {"a regular file", false},
        {"a link to nothing", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetPlayerNotices();
        qvtest::ShellInstallation shell("Logo='1'");
        shell.files("Common", {"a.png"});
        shell.files("MainMenu", {"b.png"});
        const std::filesystem::path folder = shell.inst.commonPath();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder.parent_path());
        if (c.link)
            std::filesystem::create_symlink(folder.parent_path() / "gone", folder);
        else
            std::ofstream(folder) << "not a folder";
        qvtest::TestScreens::install({});
        const Int code = wWinMain(nullptr, nullptr, nullptr, 0);
        qvtest::TestScreens::uninstall();
        std::string told;
        for (const auto& box : shell.dialogs.boxes->boxes()) told += box.text + "\n";
        const bool saidLost = told.find("is lost") != std::string::npos;
        EXPECT_EQ(saidLost, code == kExitPlayLost) << "code " << code << ": " << told;
        if (!c.link) {
            // Told as the folder it is not, never as a lock whose copies would
            // write over each other's saves.
            EXPECT_NE(told.find("nothing can be saved there"), std::string::npos) << told;
            EXPECT_EQ(told.find("write over"), std::string::npos) << told;
        }
        EXPECT_EQ(playLostAtEnd(), code == kExitPlayLost);
        std::filesystem::remove(folder);
        clearErrorTrace();
    }
}

// A run in which the player's progress file cannot be read (too many open
// files, an I/O error, no memory), after a first run wrote it: the player
// plays from a new player's values and the file stays as it is. Play made
// meanwhile is not on disk: the end names it and the code tells a launcher
// that play was lost. Without play nothing is lost: the end says nothing
// and the code is 0.
TEST(Entry, PlayWhileTheProgressFileCannotBeReadEndsAsPlayLost) {
    const sScreenFactory factory = playingFactory();
    for (const auto& trouble : qvtest::kPassingAtFile) {
        for (const bool played : {false, true}) {
            SCOPED_TRACE(std::string(trouble.what) + (played ? ", played" : ", nothing played"));
            qvtest::ShellInstallation shell;
            setScreenFactory(factory);
            g_change = eChange::None;
            ASSERT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 0);
            const std::filesystem::path progress = shell.inst.commonPath() / "profiles" / "00000001.xml";
            ASSERT_TRUE(std::filesystem::exists(progress));
            const std::string before = bytesOf(progress);

            g_change = played ? eChange::Progress : eChange::None;
            auto noting = std::make_unique<cStatusNotingBox>();
            const cStatusNotingBox* seen = noting.get();
            platform::setMessageBox(std::move(noting));
            platform::setFileSystem(std::make_unique<qvtest::cPassingFaultAt>(
                trouble.how, std::set<std::string>{"00000001.xml", "00000001.xml.last"}));
            const Int code = wWinMain(nullptr, nullptr, nullptr, 0);
            platform::setFileSystem(nullptr);
            g_change = eChange::None;
            setScreenFactory(sScreenFactory{});

            EXPECT_EQ(code, played ? kExitPlayLost : 0);
            std::string told;
            for (const auto& box : seen->boxes())
                if (box.text.find("The game ends now") != std::string::npos) told += box.text + "\n";
            if (played) {
                EXPECT_NE(told.find("The players' progress was not saved"), std::string::npos) << told;
                // Named as the read's trouble, which may be long gone; trying
                // once more would not write over the file either.
                EXPECT_NE(told.find("its file could not be read in this run"), std::string::npos) << told;
                EXPECT_EQ(told.find("tries once more"), std::string::npos) << told;
            } else {
                EXPECT_EQ(told, "") << "nothing was lost";
            }
            EXPECT_EQ(bytesOf(progress), before) << "written over";
            expectEverythingGone();
        }
    }
}

// An error in a frame ends in the crash report: the trace from the
// innermost failure outwards, the message from constants right after it,
// the support link, and the same orderly end.
TEST(Entry, FatalErrorShowsTheCrashReport) {
    qvtest::ShellInstallation shell("disable_loader='1'",
                                    "<Error GetErrorCode='0' ExceptionHandleText='\\nCrash!' "
                                    "ExceptionHandleLink='https://example.org/support'/>");
    sScreenFactory factory;
    factory.create = failingLogo;
    setScreenFactory(factory);
    EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 1);
    ASSERT_EQ(shell.dialogs.boxes->boxes().size(), 1u);
    const auto& box = shell.dialogs.boxes->boxes()[0];
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.text,
              "Logo broke.\nvoid cMainLoop::createLoop\nvoid cMainLoop::process()\nvoid cEngine::process()\nCrash!");
    EXPECT_EQ(shell.dialogs.links->links(), std::vector<std::string>{"https://example.org/support"});
    EXPECT_NE(shell.inst.errorLog().find("Logo broke."), std::string::npos);
    expectEverythingGone();
}

namespace {

// What the first screen throws (see throwingScreen).
std::function<void()> g_throw;

iLoop* throwingScreen(Int) {
    g_throw();
    return nullptr;
}

}  // namespace

// Whatever kind of exception reaches the entry (a text narrow or wide, a
// trace of the convention's or one carrying the system's error, no memory,
// a standard exception, a system error of the file layer or of a thread,
// something else), the end still saves what the player had and the report
// says what failed: never the program's abort.
TEST(Entry, EveryKindOfExceptionEndsInTheReportAndTheSave) {
    const struct {
        const char* what;
        std::function<void()> throws;
        const char* reason;  // the report's first line
    } kinds[] = {
        {"a String", [] { throw String("A String broke."); }, "A String broke."},
        {"a trace of a system error", [] { throw cSystemErrorTrace("A file broke.", EIO); }, "A file broke."},
        {"a trace of no memory", [] { throw cNoMemoryTrace("Not enough memory.\nsomewhere"); }, "Not enough memory."},
        {"a std::string", [] { throw std::string("A std::string broke."); }, "A std::string broke."},
        {"a narrow text", [] { throw "A narrow text broke."; }, "A narrow text broke."},
        {"a WString", [] { throw WString(u"A WString broke."); }, "A WString broke."},
        {"a wide text", [] { throw u"A wide text broke."; }, "A wide text broke."},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, "Not enough memory."},
        {"std::runtime_error", [] { throw std::runtime_error("A runtime error."); }, "A runtime error."},
        {"std::system_error", [] { throw std::system_error(EMFILE, std::generic_category(), "open"); },
         "open: Too many open files"},
        {"a filesystem error",
         [] {
             throw std::filesystem::filesystem_error("listing", std::filesystem::path("a/b"),
                                                     std::make_error_code(std::errc::io_error));
         },
         "filesystem error: listing"},
        {"a thread not made", [] { throw platform::cNotMade("the worker", EAGAIN); }, "the worker could not be made"},
        {"an int", [] { throw 7; }, "Something failed with no words of its own."},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        qvtest::ShellInstallation shell("disable_loader='1'", "<Error GetErrorCode='0' ExceptionHandleText='Sorry.'/>");
        sScreenFactory factory;
        factory.create = throwingScreen;
        factory.isComicsDue = noComics;
        setScreenFactory(factory);
        g_throw = kind.throws;
        g_change = eChange::Setting;
        setEngineStepHook(changeASettingOnceBuilt);
        const Int code = wWinMain(nullptr, nullptr, nullptr, 0);
        setEngineStepHook(nullptr);
        g_change = eChange::None;
        setScreenFactory(sScreenFactory{});
        g_throw = nullptr;
        EXPECT_EQ(code, 1);
        ASSERT_EQ(shell.dialogs.boxes->boxes().size(), 1u);
        const std::string text = shell.dialogs.boxes->boxes()[0].text;
        EXPECT_EQ(text.rfind(kind.reason, 0), 0u) << text;
        // The changed setting is on disk: the end ran its saves.
        std::string settings = bytesOf(shell.inst.commonPath() / "sys" / "settings.xml");
        std::erase(settings, '\0');
        EXPECT_NE(settings.find("37"), std::string::npos) << settings;
        expectEverythingGone();
    }
}

// A resource that fails on the loader's worker reaches the same report on
// the main thread.
TEST(Entry, WorkerFailureEndsInTheCrashReport) {
    qvtest::ShellInstallation shell("", "<Error GetErrorCode='1'/>");
    shell.files("Common", {"a.png", "broken.png"});
    qvtest::TestTextures::broken = {"common/broken.png"};
    EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 1);
    ASSERT_EQ(shell.dialogs.boxes->boxes().size(), 1u);
    const std::string text = shell.dialogs.boxes->boxes()[0].text;
    EXPECT_EQ(text.rfind("Broken picture.\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nloaderThreadProc\nvoid cResourceLoader::process()\nvoid cMainLoop::process()\n"
                        "void cEngine::process()\nError code "),
              std::string::npos)
        << text;
    EXPECT_TRUE(shell.dialogs.links->links().empty());
    expectEverythingGone();
}

// A thread the system will not make now (a task limit reached), at the
// engine's start (the sound device's) or when the first screens load (the
// loader's worker): its work is done on the main thread, the log says so,
// and the game runs to its end as it would have.
TEST(Entry, AThreadThatCannotBeMadeNowHasItsWorkDoneOnTheMainThread) {
    const struct {
        const char* what;
        int startsBefore;
        const char* logged;
    } cases[] = {
        {"the sound device's", 0, "a thread could not be made: resource temporarily unavailable: the sound device"},
        {"the loader's worker", 1, "a thread could not be made: resource temporarily unavailable: the screen's files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::ShellInstallation shell("Logo='1'", "<Error GetErrorCode='0' ExceptionHandleText='Restart please.'/>");
        shell.files("Common", {"a.png"});
        shell.files("MainMenu", {"b.png"});
        qvtest::TestScreens::install({});
        platform::failThreadStarts(1, EAGAIN, c.startsBefore);
        EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 0);
        platform::failThreadStarts(0);
        qvtest::TestScreens::uninstall();
        EXPECT_TRUE(shell.dialogs.boxes->boxes().empty());
        EXPECT_NE(shell.inst.errorLog().find(c.logged), std::string::npos) << shell.inst.errorLog();
        expectEverythingGone();
    }
}

// The engine fails before the crash reporter has read its constants: the
// built-in message, no link, and the services built so far are deleted.
TEST(Entry, EngineFailureUsesTheBuiltInMessage) {
    qvtest::ShellInstallation shell("",
                                    "<Error ExceptionHandleText='never' ExceptionHandleLink='https://example.org'/>");
    std::filesystem::remove(shell.inst.root() / "bin" / "Data" / "sys" / "settings.xml");
    EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 1);
    ASSERT_EQ(shell.dialogs.boxes->boxes().size(), 1u);
    const std::string text = shell.dialogs.boxes->boxes()[0].text;
    EXPECT_NE(text.find("sys/settings.xml"), std::string::npos) << text;
    // The message on a line of its own, its code filled in.
    const std::string tail = ". Restart the game please.";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    const std::string trail = "cEngine::cEngine(sContext &context)\nError code ";
    const size_t at = text.rfind(trail);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(at + trail.size() + 6 + tail.size(), text.size()) << text;
    EXPECT_EQ(text.substr(at + trail.size(), 6).find_first_not_of("0123456789abcdef"), std::string::npos) << text;
    EXPECT_TRUE(shell.dialogs.links->links().empty());
    expectEverythingGone();
}
