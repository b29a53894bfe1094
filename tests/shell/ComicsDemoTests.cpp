// The demo comic of the built data folder, played with the real video
// library, fonts and sound files: both pages, their captions and the music.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Sound/Sound.h"
#include "Sound/SoundManager.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Text.h"
#include "Ui/Scavenger.h"
#include "Ui/Video.h"
#include "graphics/DynamicTexture.h"
#include "graphics/Font.h"
#include "graphics/Texture.h"
#include "input/Input.h"
#include "platform/input/FakeInput.h"
#include "platform/paths/Paths.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/video/Video.h"
#include "shell/ComicsManager.h"
#include "support/BuiltData.h"
#include "support/TempDir.h"
#include "support/UiSupport.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "support/Unavailable.h"
#include "system/ResourceManager.h"

using namespace Engine;

namespace {

// Plays the comics of the built data folder by stepping the UI process pass by hand. The fixture
// sets up the file, resource, sound and input services the comics manager works with, and takes
// them down after it. Both tests start a comic, run passes until the continue button becomes
// active, look at the video and caption controls, and call onContinue to turn the page. The comic
// reports its end through a plain function, so the count of ends is a file-level variable that
// SetUp clears.
int g_ended = 0;
void countEnd() { ++g_ended; }

class ComicsDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* data = std::getenv("QV_DATA_DIR");
        if (!data) QV_UNAVAILABLE() << "QV_DATA_DIR is set by the test runner";
        g_ended = 0;
        // The paths need the folder that holds the data folder: /build/bin/Data gives /build/bin.
        // The variable must not end in a slash, since parent_path() would then drop just the
        // slash.
        const std::filesystem::path bin = std::filesystem::path(data).parent_path();
        platform::setPaths(std::make_unique<platform::cFixedPaths>(bin.string() + "/", m_user.path().string() + "/"));
        m_context.m_dataFolder = "Data";
        m_files = std::make_unique<cFileManager>(m_context, String(bin.string() + "/").widen(), "pack", nullptr);
        m_resources = std::make_unique<cResourceManager>();
        cResourceManager::setCreator(RESOURCE_TEXTURE, qvtest::pngTexture);
        cFont::registerCreator();
        platform::setSoundLibrary(std::make_unique<platform::cNullSoundLibrary>());
        cSound::registerCreator();
        m_sound = std::make_unique<cSoundManager>();
        platform::setInputSystem(std::make_unique<platform::cFakeInputSystem>());
        m_input = std::make_unique<cInput>(m_context);
        // No video library is put in here, unlike sound and input, because the first test reads
        // the real clip's frame count, size and pixels.
        platform::setVideo(nullptr);
    }
    void TearDown() override {
        // The tests leave the manager they allocate to this line, so it is freed even when an
        // ASSERT ends a test early. It goes before the input, sound and resource managers; with no
        // manager alive the delete does nothing.
        delete cComicsManager::getInstance();
        cScavenger::freeAll();
        m_input.reset();
        platform::setInputSystem(nullptr);
        m_sound.reset();
        m_resources.reset();
        m_files.reset();
        platform::setSoundLibrary(nullptr);
        // The creators are registered globally and not in the fixture's members, so they would
        // carry over into the next test.
        for (Int kind : {RESOURCE_TEXTURE, RESOURCE_FONT, RESOURCE_SOUND}) cResourceManager::setCreator(kind, nullptr);
        platform::setPaths(nullptr);
        clearErrorTrace();
    }

    qvtest::TempDir m_user;
    sContext m_context;
    std::unique_ptr<cFileManager> m_files;
    std::unique_ptr<cResourceManager> m_resources;
    std::unique_ptr<cSoundManager> m_sound;
    std::unique_ptr<cInput> m_input;
    // A pass advances 1/15 s, so the limit of 200 passes below stands for about 13 seconds.
    qvtest::ManualTimer m_timer{1.0f / 15};
};

TEST_F(ComicsDemoTest, TheDemoComicPlaysBothPagesWithCaptionsAndMusic) {
    auto* comics = new cComicsManager(nullptr);
    // The first comic before the first level, the second after the third.
    ASSERT_EQ(comics->getComics().size(), 2u);
    ASSERT_EQ(comics->getComics()[0].Pages.size(), 2u);
    EXPECT_EQ(comics->getComics()[0].showAfter, 0);
    ASSERT_EQ(comics->getComics()[1].Pages.size(), 1u);
    EXPECT_EQ(comics->getComics()[1].showAfter, 3);
    EXPECT_EQ(comics->getContinueButton()->getLabel()->getText(), WString(u"Continue"));
    comics->startComics(0, &countEnd);
    EXPECT_NE(comics->getMusicChannel(), nullptr);
    cVideoControl* video = comics->getComics()[0].Video;
    ASSERT_TRUE(video->isOpened());
    EXPECT_EQ(video->getFramesCount(), 60u);

    std::vector<WString> captions;
    // Runs passes until the page has played, or gives up after `limit` so that a stuck comic fails
    // the checks instead of hanging. A caption that stays up for many passes is noted once, as it
    // is compared with the last one noted.
    auto run = [&](int limit) {
        for (int i = 0; i < limit && !comics->getContinueButton()->isActive(); ++i) {
            UI::runProcessPass();
            cMultilineText* text = comics->getTextView();
            if (text->isOwnVisible() && (captions.empty() || captions.back() != text->getText()))
                captions.push_back(text->getText());
        }
    };
    run(200);
    EXPECT_TRUE(comics->getContinueButton()->isActive());
    EXPECT_EQ(comics->getPendingPage(), 1);
    // 2.5 s at 15 pictures a second is 37.5, so picture 37 is the last one reached.
    EXPECT_EQ(video->getCurrentFrame(), 37);  // the end of page 1 at 2.5 s
    EXPECT_EQ(captions.size(), 3u);
    EXPECT_FALSE(comics->getTextView()->getLines().empty());
    auto* texture = dynamic_cast<cMemoryTexture*>(video->getPicture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getTextureWidth(), 320u);
    EXPECT_EQ(texture->getPixel(0, 0) >> 24, 0xFFu);

    cComicsManager::onContinue(comics->getContinueButton());
    run(200);
    EXPECT_EQ(video->getCurrentFrame(), 59);
    EXPECT_EQ(captions.size(), 4u);
    cComicsManager::onContinue(comics->getContinueButton());
    EXPECT_EQ(g_ended, 1);
    EXPECT_EQ(comics->getMusicChannel(), nullptr);

    // The second comic: its one page of two frames and their captions
    // (the first comic's last caption stands until the first comes).
    captions.assign(1, comics->getTextView()->getText());
    comics->startComics(1, &countEnd);
    EXPECT_NE(comics->getMusicChannel(), nullptr);
    run(200);
    EXPECT_TRUE(comics->getContinueButton()->isActive());
    // One seeded caption plus two new ones; an ASSERT, since the next lines index into the list.
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_EQ(captions[1], WString(u"The first farm runs well. The chick packs for a journey."));
    EXPECT_EQ(captions[2], WString(u"Over the hills lies an orchard that needs a farmer."));
    cComicsManager::onContinue(comics->getContinueButton());
    EXPECT_EQ(g_ended, 2);
}

}  // namespace

// Walks both pages of the first comic and measures the glyphs of a caption when it first appears.
TEST_F(ComicsDemoTest, EveryLetterOfACaptionSitsOnItsLine) {
    auto* comics = new cComicsManager(nullptr);
    comics->startComics(0, &countEnd);
    WString last;
    int seen = 0;
    // A failed ASSERT in here leaves just the lambda, and the page loop goes on. `last` is set
    // before the checks, so a faulty caption is not reported again on the next pass.
    auto check = [&] {
        cMultilineText* text = comics->getTextView();
        if (!text->isOwnVisible() || text->getText() == last) return;
        last = text->getText();
        ++seen;
        // The captions' lines draw their glyphs as sprite lists: all on one
        // row, whose top edge is a whole pixel (a glyph is drawn texel for
        // pixel; from a half pixel the rasteriser shows some letters a pixel
        // lower than the others).
        for (cTextLine* line : text->getLines()) {
            SCOPED_TRACE("caption \"" + line->getText().narrow() + "\"");
            ASSERT_TRUE(line->getMultiSprites());
            const cControl::SPRITES& sprites = line->getSprites();
            ASSERT_FALSE(sprites.empty());
            const Float top = sprites.front().m_topLeft.y, bottom = sprites.front().m_bottomLeft.y;
            EXPECT_EQ(top, std::floor(top));
            for (size_t k = 0; k < sprites.size(); ++k) {
                EXPECT_EQ(sprites[k].m_topLeft.y, top) << "glyph " << k;
                EXPECT_EQ(sprites[k].m_bottomLeft.y, bottom) << "glyph " << k;
                EXPECT_EQ(sprites[k].m_topLeft.x, std::floor(sprites[k].m_topLeft.x)) << "glyph " << k;
            }
        }
    };
    for (int page = 0; page < 2; ++page) {
        for (int i = 0; i < 200 && !comics->getContinueButton()->isActive(); ++i) {
            UI::runProcessPass();
            check();
        }
        cComicsManager::onContinue(comics->getContinueButton());
    }
    // Three captions on page 1 and one on page 2. Without this check the test would pass even if
    // no caption had been shown.
    EXPECT_GE(seen, 4);
}
