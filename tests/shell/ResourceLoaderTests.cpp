// The resource loader: the folders each request lists, the de-duplicated
// wanted list, one reference per wanted path across switches, the worker
// (stopping it mid-load, an error on it) and the switch-off constant.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "shell/ResourceLoader.h"
#include "Game/LevelFixtures.h"
#include "Game/level/Levels.h"
#include "engine/src/graphics/ImageFiles.h"
#include "graphics/Texture.h"
#include "logic/Logic.h"
#include "shell/LoadProgress.h"
#include "shell/ShellSupport.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "graphics/TextureAtlas.h"
#include "system/Profile.h"
#include "system/Settings.h"
#include "system/ResourceManager.h"

using namespace Engine;
using qvtest::ShellInstallation;
using GROUPS = std::vector<cResourceLoader::GROUP>;

namespace {

GROUPS base() { return {{"Fonts", true}, {"Common", true}, {"Music", true}, {"Sounds", true}}; }

GROUPS operator+(GROUPS _a, const GROUPS& _b) {
    _a.insert(_a.end(), _b.begin(), _b.end());
    return _a;
}

// Frames until the load has ended and the progress screen is gone. The
// frames take no time on the test clock: while the worker still loads, the
// main thread gives it some real time.
void finishLoad(cResourceLoader& _loader) {
    iLogic* logic = iLogic::getInstance();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!_loader.isFinished() && std::chrono::steady_clock::now() < limit) {
        logic->process();
        _loader.process();
        qvtest::waitForWorker();
    }
    ASSERT_TRUE(_loader.isFinished());
    // The discarded progress screen goes at the end of the next frame.
    logic->process();
}

std::map<String, Int> counts() {
    std::map<String, Int> out;
    std::set<String> names;
    cResourceManager* resources = cResourceManager::getInstance();
    resources->getResourceNames(names);
    // Documents stay cached whoever gives them back (their release counts
    // nothing), so only the other kinds are compared.
    for (const String& name : names) {
        if (cResourceManager::getExtensionType(name) == RESOURCE_XML) continue;
        iResourcePtr resource = resources->getResource(name);
        out[name] = resource->getCount() - 1;
        resource->release();
    }
    return out;
}

}  // namespace

TEST(ResourceLoader, RequestsListTheirFolders) {
    ShellInstallation shell;
    shell.start();
    cResourceLoader loader;
    struct Case {
        const char* name;
        void (cResourceLoader::*request)();
        GROUPS groups;
    };
    const Case cases[] = {
        {"logo", &cResourceLoader::loadLogo, {{"Common", true}, {"Logo", true}}},
        {"main menu", &cResourceLoader::loadMainMenu, base() + GROUPS{{"MainMenu", true}}},
        {"map screen", &cResourceLoader::loadMapScreen,
         base() + GROUPS{{"Loader", true},
                         {"Tutorial", true},
                         {"Map", true},
                         {"Shop", true},
                         {"Game/ui/tips", true},
                         {"mainmenu/panels", true},
                         {"Game/Products", true},
                         {"Game/ui/icons", true}}},
        {"comics", &cResourceLoader::loadComics, base() + GROUPS{{"Comics", true}}},
        {"super project", &cResourceLoader::loadSuperProject, base() + GROUPS{{"SuperProject", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (loader.*c.request)();
        EXPECT_EQ(loader.getLastGroups(), c.groups);
        finishLoad(loader);
    }
}

// The level's folders: its world, the start animals that need their own
// folders, the world's enemy (world 5 has no second special animal), each
// house kind once.
TEST(ResourceLoader, LevelListsItsWorldAnimalsAndHouses) {
    ShellInstallation shell;
    qvtest::writeCatalogues(
        shell, qvtest::catalogueXml(
                   qvtest::levelXml() +
                   qvtest::levelXml("World='6' Index='2' RWorld='1'",
                                    "<StartPets><P Type='1' Count='2'/><P Type='4'/><P Type='5'/></StartPets>"
                                    "<Houses><H Type='3' PosIndex='0'/><H Type='3' PosIndex='1'/>"
                                    "<H Type='17' PosIndex='2'/><H Type='0' PosIndex='3' Upgrade='-1'/></Houses>",
                                    false)));
    shell.start();
    cLevels levels;
    levels.loadXML();
    levels.currentLevel = 1;
    cResourceLoader loader;
    loader.loadMap();
    const String w = "Game/Characters/w5";
    const GROUPS expected = base() + GROUPS{{"Loader", true},
                                            {"Game/Back/w5", true},
                                            {w + "/Dog", true},
                                            {w + "/Cat", true},
                                            {w + "/Boar", true},
                                            {w + "/Ram", true},
                                            {w + "/Yak", true},
                                            {w + "/BoarUp", true},
                                            {w + "/BoarUp", true},
                                            {w + "/YakUp", true},
                                            {w + "/FireGiant", true},
                                            {w, false},
                                            {"Game/Houses/w5/Melt", true},
                                            {"Game/Houses/w5/Spinnery", true},
                                            {"Game/Houses/w5/SawMill", true},
                                            {"Game/Houses/w5", false},
                                            {"Game/Characters", false},
                                            {"Game/Houses", false},
                                            {"Game/Products", true},
                                            {"Game/Service/w5", true},
                                            {"Game/Service/Depot", true},
                                            {"Game/Service/", false},
                                            {"Game/UI", true},
                                            {"Tutorial", true}};
    EXPECT_EQ(loader.getLastGroups(), expected);

    levels.currentLevel = 0;
    loader.loadMap();
    const GROUPS& world0 = loader.getLastGroups();
    EXPECT_NE(std::find(world0.begin(), world0.end(), cResourceLoader::GROUP{"Game/Characters/w0/Bear", true}),
              world0.end());
    EXPECT_NE(std::find(world0.begin(), world0.end(), cResourceLoader::GROUP{"Game/Characters/w0/Bull", true}),
              world0.end());
    finishLoad(loader);
}

// A folder whose name begins another's lists the other's files too: the
// wanted list keeps each path once, and the loader one reference to it.
TEST(ResourceLoader, WantedPathsAreListedOnce) {
    ShellInstallation shell;
    qvtest::writeCatalogues(shell, qvtest::catalogueXml(qvtest::levelXml("", "<StartPets><P Type='1'/></StartPets>")));
    shell.files("Game/Characters/w0/Boar", {"boar.png"});
    shell.files("Game/Characters/w0/BoarUp", {"boarup.png"});
    shell.start();
    cLevels levels;
    levels.loadXML();
    cResourceLoader loader;
    loader.loadMap();
    std::vector<String> wanted = loader.getWantedPaths();
    EXPECT_EQ(std::count(wanted.begin(), wanted.end(), "game/characters/w0/boarup/boarup.png"), 1);
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(std::adjacent_find(wanted.begin(), wanted.end()), wanted.end());
    finishLoad(loader);
    const auto held = counts();
    EXPECT_EQ(held.at("game/characters/w0/boarup/boarup.png"), 1);
    EXPECT_EQ(held.at("game/characters/w0/boar/boar.png"), 1);
}

// Menu, another screen, menu again: every count comes back to where it was,
// kept resources are not loaded twice, and what only the other screen used is
// gone.
TEST(ResourceLoader, ReferenceCountsComeBackAfterASwitchAndBack) {
    ShellInstallation shell;
    shell.files("Common", {"button.png", "panel.png"});
    shell.files("Fonts", {"font.png"});
    shell.files("MainMenu", {"back.png", "house.png"});
    shell.files("Map", {"map.png"});
    shell.data("MainMenu/layout.xml", "<Menu/>");
    shell.start();
    cResourceLoader loader;

    loader.loadMainMenu();
    finishLoad(loader);
    const auto menu = counts();
    EXPECT_EQ(menu.at("mainmenu/back.png"), 1);
    EXPECT_EQ(menu.at("common/button.png"), 1);
    EXPECT_EQ(menu.count("map/map.png"), 0u);
    iResourcePtr kept = cResourceManager::getInstance()->getTexture("common/button.png");
    kept->release();

    for (int round = 0; round < 3; ++round) {
        loader.loadMapScreen();
        finishLoad(loader);
        const auto map = counts();
        EXPECT_EQ(map.count("mainmenu/back.png"), 0u);
        EXPECT_EQ(map.at("map/map.png"), 1);
        EXPECT_EQ(map.at("common/button.png"), 1);

        loader.loadMainMenu();
        finishLoad(loader);
        EXPECT_EQ(counts(), menu);
    }
    // The same object all along: kept, never reloaded.
    iResourcePtr again = cResourceManager::getInstance()->getTexture("common/button.png");
    EXPECT_EQ(again, kept);
    again->release();
}

// With every folder loaded already nothing is loaded, shown or started.
TEST(ResourceLoader, NothingNewMeansNoWorkerAndNoProgress) {
    ShellInstallation shell;
    shell.files("Common", {"a.png"});
    shell.start();
    cResourceLoader loader;
    loader.loadMainMenu();
    finishLoad(loader);
    loader.loadComics();
    EXPECT_TRUE(loader.isFinished());
    EXPECT_FALSE(loader.hasWorker());
    EXPECT_EQ(loader.getProgress(), nullptr);
}

TEST(ResourceLoader, DisabledLoaderDoesNothing) {
    ShellInstallation shell("disable_loader='1'");
    shell.files("Common", {"a.png"});
    shell.files("MainMenu", {"b.png"});
    shell.start();
    cResourceLoader loader;
    EXPECT_TRUE(loader.isLoaderDisabled());
    loader.loadMainMenu();
    EXPECT_TRUE(loader.getWantedPaths().empty());
    EXPECT_TRUE(loader.isFinished());
    EXPECT_FALSE(loader.hasWorker());
    EXPECT_EQ(loader.getProgress(), nullptr);
    std::set<String> names;
    cResourceManager::getInstance()->getResourceNames(names);
    EXPECT_EQ(names.count("common/a.png"), 0u);
    EXPECT_EQ(names.count("mainmenu/b.png"), 0u);
}

// A load's images go to pages laid out for the whole load, from the sizes
// their files declare; the logo's load (no progress screen) lays nothing
// out and leaves its images waiting for the menu's.
TEST(ResourceLoader, TexturePackingWaitsForTheLoadToEnd) {
    ShellInstallation shell;
    const std::string image = qvtest::files::png(4, 4, qvtest::files::Pixels(16, 0xFF00FF00));
    shell.data("Common/a.png", image);
    shell.data("Logo/b.png", image);
    shell.data("MainMenu/c.png", image);
    shell.start();
    cTextureAtlas& atlas = cTextureAtlas::get();
    {
        cResourceLoader loader;
        loader.loadLogo();
        EXPECT_TRUE(atlas.isHeld());
        finishLoad(loader);
        EXPECT_TRUE(atlas.isHeld()) << "the logo's images wait for the menu's";
        loader.loadMainMenu();
        EXPECT_TRUE(atlas.isHeld());
        // The worker lays the menu's image out from its file's header first.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (loader.getLoadedCount() < 1 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(atlas.getPlannedCount(), 1u);
        finishLoad(loader);
        EXPECT_FALSE(atlas.isHeld());
        EXPECT_EQ(atlas.getPlannedCount(), 0u) << "the hold's end drops what the plan kept";
        loader.loadComics();  // nothing new: no hold
        EXPECT_FALSE(atlas.isHeld());
        loader.loadLogo();
    }
    EXPECT_FALSE(atlas.isHeld()) << "a loader that goes ends its hold";
}

// The progress screen's bar reaches its end before it fades, and the
// screen is gone once the loader reports the end.
TEST(ResourceLoader, ProgressScreenFinishesItsBarThenFades) {
    ShellInstallation shell;
    shell.files("MainMenu", {"a.png", "b.png", "c.png"});
    shell.start();
    cResourceLoader loader;
    loader.loadMainMenu();
    cLoadProgress* progress = loader.getProgress();
    ASSERT_NE(progress, nullptr);
    EXPECT_FLOAT_EQ(progress->getBarTime(), cResourceLoader::SCREEN_BAR_TIME);
    iLogic* logic = iLogic::getInstance();
    bool sawFade = false;
    for (int i = 0; i < 100000 && !loader.isFinished(); ++i) {
        logic->process();
        loader.process();
        qvtest::waitForWorker();
        if (loader.getProgress() && !loader.getProgress()->isEnabled()) {
            EXPECT_TRUE(loader.getProgress()->isDone());
            sawFade = true;
        }
    }
    EXPECT_TRUE(sawFade);
    EXPECT_TRUE(loader.isFinished());
    EXPECT_FALSE(loader.hasWorker());
}

// The load's temporary memory goes back to the system once, at the load's
// end; the frames of the bar's fade that follow free nothing and pay for no
// return.
TEST(ResourceLoader, ALoadGivesFreeMemoryBackAtItsEndNotOnEveryFrameOfTheFade) {
    ShellInstallation shell;
    shell.files("MainMenu", {"a.png", "b.png", "c.png"});
    shell.start();
    cResourceLoader loader;
    cResourceManager::giveBackFreeMemory();
    const unsigned long long start = cResourceManager::getGiveBackCount();
    loader.loadMainMenu();
    iLogic* logic = iLogic::getInstance();
    int fadeFrames = 0;
    unsigned long long atFade = 0;
    for (int i = 0; i < 100000 && !loader.isFinished(); ++i) {
        logic->process();
        loader.process();
        qvtest::waitForWorker();
        if (loader.getProgress() && !loader.getProgress()->isEnabled() && fadeFrames++ == 0)
            atFade = cResourceManager::getGiveBackCount();
    }
    ASSERT_TRUE(loader.isFinished());
    EXPECT_GE(fadeFrames, 3);
    EXPECT_GE(atFade - start, 1u) << "the load's end gives its memory back";
    EXPECT_EQ(cResourceManager::getGiveBackCount() - atFade, 0u) << "over " << fadeFrames << " frames of the fade";
}

// Quitting while a load runs: the worker stops after the resource it is
// on, is joined, and only then are the references given back. Nothing is
// created after the loader is gone.
TEST(ResourceLoader, QuittingMidLoadJoinsBeforeReleasing) {
    static std::atomic<int> made{0};
    static std::atomic<bool> slow{true};
    made = 0;
    ShellInstallation shell;
    std::vector<std::string> names;
    names.reserve(200);
    for (int i = 0; i < 200; ++i) names.push_back("pic" + std::to_string(i) + ".png");
    shell.files("MainMenu", names);
    shell.start();
    const auto previous = cResourceManager::getCreator(RESOURCE_TEXTURE);
    cResourceManager::setCreator(RESOURCE_TEXTURE, [](const String& _path) -> iResourcePtr {
        ++made;
        if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return new cTexture(_path, 8, 8, 8, 8);
    });
    {
        auto loader = std::make_unique<cResourceLoader>();
        loader->loadMainMenu();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (made < 10 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(made.load(), 10);
        loader.reset();
    }
    const int afterDelete = made.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(made.load(), afterDelete);
    EXPECT_LT(afterDelete, 200);
    // Every reference the loader took has been given back: nothing is left
    // but what nobody holds, and clearing leaves no picture.
    cResourceManager::getInstance()->clearUseless();
    std::set<String> left;
    cResourceManager::getInstance()->getResourceNames(left);
    for (const String& name : left) EXPECT_EQ(cResourceManager::getExtensionType(name), RESOURCE_XML) << name;
    cResourceManager::setCreator(RESOURCE_TEXTURE, previous);
}

// A resource that fails on the worker ends the worker; its trace comes out
// of process on the main thread.
TEST(ResourceLoader, WorkerErrorIsThrownOnTheMainThread) {
    ShellInstallation shell;
    shell.files("Common", {"a.png", "broken.png", "c.png"});
    shell.start();
    qvtest::TestTextures::broken = {"common/broken.png"};
    cResourceLoader loader;
    loader.loadLogo();
    String caught;
    for (int i = 0; i < 1000 && caught.empty(); ++i) {
        try {
            loader.process();
        } catch (const std::string& _text) {
            caught = _text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(caught.rfind("Broken picture.\n", 0), 0u) << caught;
    EXPECT_NE(caught.find("\nloaderThreadProc\n"), std::string::npos) << caught;
    EXPECT_NE(caught.find("void cResourceLoader::process()"), std::string::npos) << caught;
    EXPECT_EQ(caught, errorTrace());
    EXPECT_FALSE(loader.hasWorker());
    clearErrorTrace();
}

// A few hundred files through the worker while the main thread runs its
// frames (the ThreadSanitizer build runs this too).
TEST(ResourceLoader, LoadsHundredsOfFiles) {
    ShellInstallation shell;
    std::vector<std::string> names;
    names.reserve(300);
    for (int i = 0; i < 300; ++i) names.push_back("f" + std::to_string(i) + ".png");
    shell.files("MainMenu", names);
    for (int i = 0; i < 20; ++i) shell.data("MainMenu/Texts/a" + std::to_string(i) + ".xml", "<A/>");
    shell.start();
    cResourceLoader loader;
    loader.loadMainMenu();
    EXPECT_TRUE(loader.hasWorker());
    finishLoad(loader);
    const auto held = counts();
    for (int i = 0; i < 300; ++i) EXPECT_EQ(held.at("mainmenu/f" + std::to_string(i) + ".png"), 1);
    // Neither the award gallery's documents nor the progress screen's files
    // are among them: each reads its own when it shows.
    EXPECT_EQ(loader.getHeldPaths().size(), 300u + 20u);
    EXPECT_EQ(held.count("awards/awards.xml"), 0u);
    EXPECT_EQ(loader.getHeldPaths().count("loader/background.png"), 0u);
}

// The main thread saves the player's profile and the settings (each save
// writes a common-folder file and changes the file index) while the worker
// looks up and reads a few hundred documents through the same index. The
// ThreadSanitizer run of `make test` runs this too.
TEST(ResourceLoader, SavingWhileTheWorkerLoads) {
    ShellInstallation shell;
    constexpr int kDocuments = 300;
    for (int i = 0; i < kDocuments; ++i)
        shell.data("MainMenu/d" + std::to_string(i) + ".xml", "<D N='" + std::to_string(i) + "'/>");
    shell.start();
    cProfile profile(u"Ann");
    iSettings* settings = iSettings::getInstance();
    ASSERT_NE(settings, nullptr);
    cFileManager* files = cFileManager::getInstance();

    cResourceLoader loader;
    loader.loadMainMenu();
    ASSERT_TRUE(loader.hasWorker());
    int saves = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // At least a few saves, then more as long as the worker still loads.
    while (std::chrono::steady_clock::now() < limit &&
           (saves < 5 || loader.getLoadedCount() < loader.getWantedPaths().size())) {
        cProfile::setInt(u"Saves", saves);
        profile.save();
        settings->setPropertyT(u"test", u"saves", saves);
        settings->save();
        // A file of its own each time: a new key in the index.
        const String note = "notes/n" + intToString(saves) + ".txt";
        files->writeFile(note, "x", 1);
        EXPECT_TRUE(files->isCommonExist(note));
        ++saves;
    }
    finishLoad(loader);
    EXPECT_GE(saves, 5);
    const auto held = loader.getHeldPaths();
    for (int i = 0; i < kDocuments; ++i) EXPECT_EQ(held.count("mainmenu/d" + std::to_string(i) + ".xml"), 1u) << i;
    FILE_LIST profiles;
    files->getIndexedFilenames(cProfile::getProfilesDir(), profiles, true);
    EXPECT_FALSE(profiles.empty());
}
