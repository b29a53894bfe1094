// Damaged files of the data folder: for each kind of file the game reads, a
// copy cut in half and an empty one. Every failure says which file it was
// reading and why, in the error it throws or in the "error" log; nothing
// crashes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Sound/SoundManager.h"
#include "Ui/Video.h"
#include "graphics/GraphicsResources.h"
#include "system/ResourceManager.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/sound/SdlSoundLibrary.h"
#include "platform/video/Video.h"
#include "support/GameFolders.h"
#include "support/GraphicsFiles.h"
#include "support/ResourceDevice.h"
#include "support/SdlTestSupport.h"
#include "support/SoundFixtures.h"
#include "support/VideoFixtures.h"
#include "support/ZipWriter.h"
#include "platform/graphics/vs11/Vs11.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Filled by capture() while it is the error log hook. The tests share it, so a round clears it
// just before the step whose lines it wants to judge.
std::vector<std::string> g_logged;
void capture(const String& text) { g_logged.push_back(text); }

// A compiled shader as the file would hold it: the assembler's 32-bit tokens taken as bytes, four
// for each token.
std::string shaderBytes() {
    std::vector<std::uint32_t> tokens;
    std::string error;
    platform::assembleVs11("vs.1.1\nmov oPos, v0\nmov oD0, v5\n", tokens, error);
    return std::string(reinterpret_cast<const char*>(tokens.data()), tokens.size() * 4);
}

// What loading one file says: the text it throws, then every line it logged.
using Load = std::function<void(const String& path)>;

// Gives back what a loader returned. Null is let through, so that a reader that logs its error and
// returns nothing is judged by its log lines and does not crash the test.
void release(iResourcePtr res) {
    if (res) res->release();
}

// One row of the table, used twice: with damaged copies of `good`, then with `good` itself.
struct Kind {
    const char* what;
    std::string path;  // in the data folder
    std::string good;
    Load load;
    // A part of the message is enough. It applies to the cut copy alone; an empty one must say
    // "empty file" whatever its kind.
    const char* cutReason;  // the reason a cut copy gives
    // Bytes a cut copy keeps; 0: half. Sounds and clips cut in half still
    // play what is there, so theirs are cut inside the header.
    size_t cut = 0;
};

}  // namespace

// Sets up the platform's sound, video and message box once, then gives each damaged copy a data
// folder and a start of its own. A reader may throw its error or log it; both are gathered into
// one text, which must hold the path and the reason on one line. A second pass loads the undamaged
// files, which shows that the damage caused the errors and not the fixtures.
TEST(DamagedData, EveryReaderNamesTheFileAndTheReason) {
    qvtest::avoidSessionBusAutolaunch();
    qvtest::ResourceDevice device;
    platform::setMessageBox(std::make_unique<platform::cRecordingMessageBox>());
    platform::setSoundLibrary(std::make_unique<platform::cSdlSoundLibrary>());
    platform::setVideo(nullptr);  // the real clip library
    // The old hook is kept and put back at the end, since the hook outlives the test.
    const ErrorLogHook previousHook = setErrorLogHook(&capture);

    // The manager is looked up when a loader runs, not when the table is built: at that point no
    // round has started its folders.
    auto resources = [] { return cResourceManager::getInstance(); };
    qvtest::ClipShape clip;
    clip.frames = 4;
    const Kind kinds[] = {
        {"XML document", "ui/menu.xml", "<menu><button x='1'/><button x='2'/></menu>",
         [&](const String& p) { resources()->getXML(p)->release(); }, "line"},
        {"bitmap font", "fonts/main.fnt", qvtest::fntFile({{0x30, 0x39, 0}}, qvtest::numberedGlyphs(10)),
         [&](const String& p) { release(resources()->getFont(p)); }, "Unexpected end of source"},
        {"animation", "models/walk.anim",
         qvtest::animFile(1, {{-1, {{qvtest::translation16(0, 1, 0), 0}, {qvtest::translation16(0, 2, 0), 1}}}}),
         [&](const String& p) { release(resources()->getAnimation(p)); }, "Unexpected end of source"},
        {"mesh", "models/box.mesh", qvtest::meshFile(0x102, qvtest::quadVertices(), qvtest::quadIndices()),
         [&](const String& p) { release(resources()->getMesh(p)); }, "Unexpected end of source"},
        {"vertex shader", "shaders/tint.vsh", shaderBytes(),
         [&](const String& p) { release(resources()->getShader(p)); }, "Vertex shader"},
        {"WAV sound", "sounds/click.wav", qvtest::makeWav(1, 16, 22050, qvtest::sineWave(2205, 1, 22050, 330.0, 8000)),
         [&](const String& p) { release(resources()->getSound(p)); }, "not a WAV or Ogg Vorbis sound", 30},
        {"Ogg sound", "sounds/tune.ogg", qvtest::makeOgg(1, 22050, qvtest::sineWave(22050, 1, 22050, 440.0, 8000)),
         [&](const String& p) { release(resources()->getSound(p)); }, "not a WAV or Ogg Vorbis sound", 40},
        {"video clip", "comics/story.avi", qvtest::makeClip(clip),
         [&](const String& p) {
             // A clip that cannot be played is expected to stay closed, so this loader checks that
             // itself. The pass over good files therefore cannot use it and opens the clip with
             // code of its own.
             std::unique_ptr<cVideoControl> video(new cVideoControl(nullptr));
             video->setVideoPath(p);
             video->play();
             EXPECT_FALSE(video->isOpened());
         },
         "not a clip the game plays", 100},
    };

    for (const Kind& kind : kinds) {
        // Half of the XML text, 21 of its 43 characters, is "<menu><button x='1'/>": well-formed
        // up to there, with the menu left open. A kind with a `cut` of its own keeps that many
        // bytes instead.
        const struct {
            const char* how;
            std::string bytes;
            std::string reason;
        } damages[] = {{"cut", kind.good.substr(0, kind.cut ? kind.cut : kind.good.size() / 2), kind.cutReason},
                       {"empty", "", "empty file"}};
        for (const auto& damage : damages) {
            SCOPED_TRACE(std::string(kind.what) + ", " + damage.how);
            // New folders for each round, so that no file or loaded resource of the round before
            // can answer for this one.
            qvtest::cGameFolders folders;
            folders.data(kind.path, damage.bytes);
            folders.start();
            registerGraphicsResources();
            cSoundManager sounds;
            // Cleared after the start, so that the text holds what the load logged and nothing
            // from starting up.
            g_logged.clear();
            std::string said;
            try {
                kind.load(kind.path);
            } catch (const String& trace) {
                // Errors are thrown as a String; an exception of another type is not caught here
                // and fails the test.
                said = trace;
            }
            // Done after each load, whether it threw or not, so that the next round does not begin
            // with this one's trace.
            clearErrorTrace();
            for (const std::string& line : g_logged) said += "\n" + line;
            EXPECT_NE(said.find(kind.path), std::string::npos) << said;
            EXPECT_NE(said.find(damage.reason), std::string::npos) << said;
            // The reason stands beside the path, on the same line.
            const size_t at = said.find(kind.path);
            if (at != std::string::npos) {
                // Cuts out the line around the first mention of the path. In "oops\nui/menu.xml:
                // empty file" the path is at 5 and the newline before it at 4, so the line begins
                // at 5. With no newline after it the length is huge, and substr stops at the end
                // of the text.
                const size_t begin = said.rfind('\n', at) == std::string::npos ? 0 : said.rfind('\n', at) + 1;
                const std::string line = said.substr(begin, said.find('\n', at) - begin);
                EXPECT_NE(line.find(damage.reason), std::string::npos) << line;
            }
        }
    }
    // The good files load without a word.
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        qvtest::cGameFolders folders;
        folders.data(kind.path, kind.good);
        folders.start();
        registerGraphicsResources();
        cSoundManager sounds;
        g_logged.clear();
        // The clip is the one kind whose loader expects failure, so it is played here with the
        // opposite expectation.
        if (std::string(kind.what) == "video clip") {
            std::unique_ptr<cVideoControl> video(new cVideoControl(nullptr));
            video->setVideoPath(kind.path);
            video->play();
            EXPECT_TRUE(video->isOpened());
        } else {
            EXPECT_NO_THROW(kind.load(kind.path));
        }
        // front() is evaluated when the check fails, and then the list has a line; on an empty
        // vector it would be undefined.
        EXPECT_TRUE(g_logged.empty()) << g_logged.front();
        clearErrorTrace();
    }
    // The hook, the sound creator and the platform objects are global, so they are reset for the
    // tests that run after this one in the same process.
    setErrorLogHook(previousHook);
    cResourceManager::setCreator(RESOURCE_SOUND, nullptr);
    platform::setSoundLibrary(nullptr);
    platform::setMessageBox(nullptr);
}

// Here the start itself must fail, unlike with a damaged loose file, which is noticed when it is
// loaded. If start() did not throw, `thrown` would stay empty and the search for the message would
// fail.
TEST(DamagedData, ADamagedPackStopsTheStartNamingItAndWritesTheErrorLog) {
    platform::setMessageBox(std::make_unique<platform::cRecordingMessageBox>());
    const ErrorLogHook previousHook = setErrorLogHook(&capture);
    qvtest::TempDir scratch;
    // The archive's bytes come back as a string, from which the damaged copies are cut. A zip
    // keeps its directory at the end, so the first half has no list of entries left.
    const std::string good = qvtest::writeZip(scratch.path() / "one.pack",
                                              {{"ui/a.xml", "<a/>", false}, {"ui/b.txt", std::string(500, 'b'), true}});
    const struct {
        const char* how;
        std::string bytes;
        const char* reason;
    } damages[] = {{"cut in half", good.substr(0, good.size() / 2), "not a pack (zip) archive"},
                   {"empty", "", "empty file"}};
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.how);
        qvtest::cGameFolders folders;
        folders.data("packs/one.pack", damage.bytes);
        g_logged.clear();
        std::string thrown;
        try {
            folders.start();
        } catch (const String& trace) {
            thrown = trace;
        }
        clearErrorTrace();
        // The reason goes with the error, which the fatal path logs once:
        // no line of its own before it.
        EXPECT_NE(thrown.find("packs/one.pack cannot be opened: " + std::string(damage.reason)), std::string::npos)
            << thrown;
        // As above, the first line is read when there is one, since the message is built on
        // failure.
        EXPECT_TRUE(g_logged.empty()) << g_logged[0];
    }
    setErrorLogHook(previousHook);
    platform::setMessageBox(nullptr);
}

// A damaged entry of a pack is named with the pack it came from, whichever
// reader finds the damage.
TEST(DamagedData, AnEntryOfAPackIsNamedWithItsPack) {
    qvtest::ResourceDevice device;
    platform::setMessageBox(std::make_unique<platform::cRecordingMessageBox>());
    qvtest::TempDir scratch;
    const std::string font = qvtest::fntFile({{0x30, 0x39, 0}}, qvtest::numberedGlyphs(10));
    // The archive is whole and its entries are damaged: the menu is not closed and the font ends
    // halfway. The start therefore succeeds, and the damage shows when an entry is read.
    const std::string pack = qvtest::writeZip(
        scratch.path() / "one.pack",
        {{"ui/menu.xml", "<menu><button x='1'/>", true}, {"fonts/main.fnt", font.substr(0, font.size() / 2), false}});
    const struct {
        const char* what;
        std::string path;
        std::function<void(const String&)> load;
        const char* reason;
    } cases[] = {
        {"XML document", "ui/menu.xml", [](const String& p) { cResourceManager::getInstance()->getXML(p)->release(); },
         "no element found"},
        {"bitmap font", "fonts/main.fnt", [](const String& p) { release(cResourceManager::getInstance()->getFont(p)); },
         "Unexpected end of source"},
    };
    // One start serves both cases. The data folder gets nothing but the pack, so neither path can
    // be found as a loose file.
    qvtest::cGameFolders folders;
    folders.data("packs/one.pack", pack);
    folders.start();
    registerGraphicsResources();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No log hook is set in this test: the error has to be thrown, as logged lines are not
        // looked at.
        std::string said;
        try {
            c.load(c.path);
        } catch (const String& trace) {
            said = trace;
        }
        clearErrorTrace();
        // Reason, entry and pack must all stand in the first line of the error; further lines do
        // not count. Without a newline the whole text is taken.
        const std::string firstLine = said.substr(0, said.find('\n'));
        EXPECT_NE(firstLine.find(c.reason), std::string::npos) << said;
        // The pack is named by a full path whose beginning depends on where the test's folders
        // lie, so the text is matched in two pieces, before and after that part.
        EXPECT_NE(firstLine.find("filename: " + c.path + " in the pack \""), std::string::npos) << said;
        EXPECT_NE(firstLine.find("/Data/packs/one.pack\""), std::string::npos) << said;
    }
    platform::setMessageBox(nullptr);
}
