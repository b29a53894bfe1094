// The entry sequence on test backends: a run that ends by itself, and the
// fatal path from the switcher, from the loader's worker and from the
// engine's own start-up.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Game/level/Levels.h"
#include "ShellSupport.h"
#include "logic/Engine.h"
#include "platform/filesystem/FileSystem.h"
#include "shell/MainLoop.h"
#include "shell/ResourceLoader.h"
#include "shell/Screens.h"
#include "shell/WinMain.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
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

bool g_changeASetting = false;

std::string bytesOf(const std::filesystem::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Changes a setting once the engine stands, as the options panel would.
void changeASettingOnceBuilt(const char* _step) {
    if (g_changeASetting && String(_step) == "+cStringManager")
        iSettings::getInstance()->setPropertyT(u"sound", u"volume", 37);
}

}  // namespace

// A run over a per-user folder that takes no new file (every file the game
// would make there is refused, as on a full disk), after a first run wrote
// the settings, with a setting changed: the end says the settings were not
// saved, and the exit code tells a launcher that play was lost.
TEST(Entry, AnEndThatLosesPlayTellsItAndSaysSoInItsExitCode) {
    const struct {
        const char* what;
        bool change;
        Int code;
    } cases[] = {
        {"a setting changed", true, kExitPlayLost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::ShellInstallation shell;
        qvtest::TestScreens::install({});
        ASSERT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 0);
        const std::filesystem::path settings = shell.inst.commonPath() / "sys" / "settings.xml";
        ASSERT_TRUE(std::filesystem::exists(settings));
        const std::string before = bytesOf(settings);

        g_changeASetting = c.change;
        setEngineStepHook(changeASettingOnceBuilt);
        auto full = std::make_unique<platform::cFaultyFileSystem>();
        full->failCreates(ENOSPC);
        platform::setFileSystem(std::move(full));
        const Int code = wWinMain(nullptr, nullptr, nullptr, 0);
        platform::setFileSystem(nullptr);
        setEngineStepHook(nullptr);
        g_changeASetting = false;
        qvtest::TestScreens::uninstall();

        EXPECT_EQ(code, c.code);
        EXPECT_EQ(playLostAtEnd(), c.change);
        std::string told;
        for (const auto& box : shell.dialogs.boxes->boxes()) told += box.text + "\n";
        if (c.change) {
            EXPECT_NE(told.find("The settings file was not saved"), std::string::npos) << told;
            EXPECT_NE(told.find("what was not saved is lost"), std::string::npos) << told;
        } else {
            EXPECT_EQ(told, "") << "nothing was lost";
        }
        EXPECT_EQ(bytesOf(settings), before);
        expectEverythingGone();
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
