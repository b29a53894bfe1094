// The data check over the assembled data folder: every file an XML file
// names exists, and every file the resource loader's folder lists would load
// loads through the resource manager of the running game.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "shell/ResourceLoader.h"
#include "system/Resource.h"
#include "system/ResourceManager.h"
#include "shell/MainLoop.h"
#include "support/DataCheck.h"
#include "support/GameDriver.h"
#include "support/TempDir.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"

namespace fs = std::filesystem;
using namespace Engine;

namespace {

// Pins down the reference scan on small temporary folders, then turns it on the built data, and
// last loads through a running game what the resource loader lists. The scan's own tests write
// their files first, with parent folders made as needed and bytes kept as given, so the expected
// line numbers hold. The tests over the built data fail at once when it is absent. The loading
// test gathers paths request by request, and only after the last load has settled asks the
// resource manager for each one.
void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(DataCheck, FindsEachReferenceToAMissingFile) {
    const struct {
        const char* xml;
        std::vector<std::string> dangling;  // "element attribute value line"
    } cases[] = {
        {"<Root><Logo Picture=\"Pics/missing.png\"/></Root>", {"Logo Picture Pics/missing.png 1"}},
        {"<Root>\n  <Ok Picture=\"Pics/Here.PNG\" Sound='Snd\\here.wav'/>\n</Root>", {}},
        {"<Root>\n<!-- <Old Picture=\"gone.png\"/> -->\n<Music File=\"Snd/none.ogg\"/></Root>",
         {"Music File Snd/none.ogg 3"}},
        {"<Root><Anim Frames=\"Pics/here.png, Pics/two.png\" Name=\"not.a.file\" Font=\"f.fnt\"/></Root>",
         {"Anim Frames Pics/two.png 1", "Anim Font f.fnt 1"}},
        {"<Root><Inner><Deep Layout=\"Other/x.xml\"/></Inner></Root>", {"Deep Layout Other/x.xml 1"}},
    };
    // Each case gets a folder of its own holding just here.png and here.wav beside the XML, so no
    // case can satisfy another's reference.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        qvtest::TempDir data;
        write(data.path() / "Pics" / "here.png", "png");
        write(data.path() / "Snd" / "here.wav", "wav");
        write(data.path() / "Menu" / "Screen.xml", c.xml);
        std::vector<std::string> found;
        for (const auto& d : qvtest::findDanglingReferences(data.path())) {
            EXPECT_EQ(d.file, "Menu/Screen.xml");
            found.push_back(d.element + " " + d.attribute + " " + d.value + " " + std::to_string(d.line));
        }
        // Compares whole lists, so an extra, missing or reordered report fails; Frames must come
        // before Font, as in the element.
        EXPECT_EQ(found, c.dangling);
    }
}

TEST(DataCheck, ADanglingReferenceNamesFileElementAndAttribute) {
    qvtest::TempDir data;
    write(data.path() / "MainMenu" / "Broken.xml",
          "<Broken>\n  <Icon Visible=\"1\" Picture=\"MainMenu/nowhere.png\"/>\n</Broken>\n");
    const auto dangling = qvtest::findDanglingReferences(data.path());
    ASSERT_EQ(dangling.size(), 1u);
    EXPECT_EQ(qvtest::describe(dangling[0]),
              "MainMenu/Broken.xml:2: <Icon Picture=\"MainMenu/nowhere.png\"> names a missing file");
}

TEST(DataCheck, EveryFileTheBuiltDataNamesExists) {
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    // ADD_FAILURE does not end the test, so one run reports all the dangling references.
    for (const auto& d : qvtest::findDanglingReferences(qvtest::GameDriver::builtData()))
        ADD_FAILURE() << qvtest::describe(d);
}

// Every request of the loader that needs no level: its folders' files are
// loaded by the worker, then each is asked of the resource manager again.
TEST(DataCheck, EveryFileOfTheLoadersFolderListsLoads) {
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    qvtest::GameDriver game;
    game.start();
    // The loader is fetched through the main loop, so the test first waits until a first screen
    // stands.
    ASSERT_TRUE(game.until([] { return cMainLoop::getInstance()->getLoop() != nullptr; }, 30, "the main menu"));
    cResourceLoader& loader = *cMainLoop::getInstance()->getResourceLoader();

    const struct {
        const char* name;
        void (cResourceLoader::*request)();
    } requests[] = {
        {"logo", &cResourceLoader::loadLogo},
        {"main menu", &cResourceLoader::loadMainMenu},
        {"map screen", &cResourceLoader::loadMapScreen},
        {"comics", &cResourceLoader::loadComics},
        {"super project", &cResourceLoader::loadSuperProject},
    };
    std::set<String> paths;
    for (const auto& r : requests) {
        SCOPED_TRACE(r.name);
        (loader.*r.request)();
        // Both lists are read right after the request, before process() runs here. The set keeps a
        // path shared by several requests once.
        paths.insert(loader.getWantedPaths().begin(), loader.getWantedPaths().end());
        paths.insert(loader.getHeldPaths().begin(), loader.getHeldPaths().end());
        // The predicate drives the loader itself on each try; a request must finish before the
        // next one is made, and a timeout ends the test.
        ASSERT_TRUE(game.until(
            [&] {
                loader.process();
                return loader.isFinished();
            },
            30, std::string("the ") + r.name + " load"));
    }
    // The last load's progress screen leaves through the deferred deletion.
    game.step(5);
    // Without a lower bound, empty lists would let the loop below pass with nothing checked.
    EXPECT_GT(paths.size(), 20u);
    cResourceManager& resources = *cResourceManager::getInstance();
    size_t checked = 0;
    for (const String& path : paths) {
        // Clips and other files the manager has no kind for are read by
        // their players, not loaded here.
        if (cResourceManager::getExtensionType(path) == RESOURCE_UNKNOWN) continue;
        ++checked;
        try {
            iResourcePtr resource = resources.getResource(path);
            EXPECT_NE(resource, nullptr) << path;
            if (resource) resources.unloadUselessResource(path);
        } catch (const std::string& error) {
            // A failed load is recorded against its path and the loop goes on; the trace is
            // cleared so that it does not carry over to the next path.
            ADD_FAILURE() << path << ": " << error;
            clearErrorTrace();
        }
    }
    // Counted after the skip, so a set made up mostly of unknown kinds cannot pass either.
    EXPECT_GT(checked, 20u);
    game.stop();
    EXPECT_TRUE(game.messageBoxes().boxes().empty());
}

}  // namespace
