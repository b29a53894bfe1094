// A level entry on the demo data: the level's images go to the graphics
// device while the loading bar travels, so the level's first frame, drawn
// right after the bar, has none of them to send (a whole texture page sent
// in the first frame stalls it on a software rasteriser).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Common/GameMode.h"
#include "Game/level/Game.h"
#include "Game/level/Levels.h"
#include "graphics/Texture.h"
#include "platform/graphics/NullDevice.h"
#include "shell/MainLoop.h"
#include "shell/ResourceLoader.h"
#include "support/GameDriver.h"
#include "support/Unavailable.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"

using namespace Engine;

namespace {

TEST(LevelEntryDemo, TheLevelsImagesAreOnTheDeviceWhenItsScreenIsMade) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no built demo data";
    qvtest::GameDriver game;
    game.start();
    platform::gfx::cNullDevice* device = game.device();
    ASSERT_NE(device, nullptr);
    cLevels::getInstance()->loadXML();
    cMainLoop* loop = cMainLoop::getInstance();
    ASSERT_TRUE(
        game.until([&] { return loop->getCurrentLoop() == LOOP_MAIN_MENU && loop->getState() == cMainLoop::STATE_RUN; },
                   30, "the main menu"));

    // Entered twice: the second entry loads the level's images again, after
    // the main menu's load gave them back.
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE("entry " + std::to_string(entry + 1));
        cLevels::getInstance()->currentLevel = 2;
        loop->changeLoop(isStoryMode ? LOOP_STORY_GAME : LOOP_GAME);
        ASSERT_TRUE(game.until([] { return cGame::getInstance() != nullptr; }, 30, "the level screen"));
        cResourceLoader* loader = cResourceLoader::getInstance();
        EXPECT_GT(loader->getPreloadedCount(), 0u);

        // Sending every image of the level again sends nothing: each one
        // (its page, when packed) is on the device already.
        cResourceManager* resources = cResourceManager::getInstance();
        const std::uint64_t before = device->currentFrameCounters().texturesUploaded;
        size_t images = 0;
        for (const String& path : loader->getHeldPaths()) {
            if (cResourceManager::getExtensionType(path) != RESOURCE_TEXTURE) continue;
            const cResourceRef<iResource> image(resources->getTexture(path));
            const auto* texture = dynamic_cast<const cTexture*>(image.get());
            ASSERT_NE(texture, nullptr) << path;
            platform::gfx::iTexture* sent = texture->isPacked() ? texture->getPageTexture()
                                                                : texture->getDeviceTexture();
            if (!sent) continue;
            ++images;
            EXPECT_EQ(device->preloadTexture(sent), platform::gfx::kOk);
            EXPECT_EQ(device->currentFrameCounters().texturesUploaded, before) << path << " was not on the device";
        }
        EXPECT_GT(images, 100u);
        ASSERT_TRUE(game.until([] { return cGame::getInstance()->isIdle(); }, 30, "the level screen standing"));
        ASSERT_TRUE(game.leaveLevel());
        // The main menu's load sends nothing ahead: it also loads panels it
        // shows only later, whose pages would sit on the device unused.
        EXPECT_EQ(cResourceLoader::getInstance()->getPreloadedCount(), 0u);
    }
}

}  // namespace
