// The video control with a renderer on the null device: its frames go into
// a device texture of the clip's size, which is the control's picture.
#include <gtest/gtest.h>

#include <cstring>

#include "Ui/Video.h"
#include "engine/src/graphics/GraphicsFixture.h"
#include "graphics/DynamicTexture.h"
#include "graphics/Texture.h"
#include "platform/video/Video.h"

using namespace Engine;

namespace {

// Installs the fake video library before start() and removes it before the base fixture shuts
// down.
class VideoRendererTest : public qvtest::cGraphicsTest {
protected:
    void SetUp() override {
        platform::setVideo(std::make_unique<platform::cFakeVideoLibrary>());
        start();
    }
    void TearDown() override {
        platform::setVideo(nullptr);
        cGraphicsTest::TearDown();
    }
};

TEST_F(VideoRendererTest, FramesGoIntoADeviceTextureThatIsThePicture) {
    file("Clips/Clip.fake", "FAKEVIDEO 6 4 10 5");
    // The level before any control exists; the last line of the test compares against it.
    const UInt memory = graphics->getTextureMemory();
    {
        cVideoControl video(nullptr);
        video.setVideoPath("clips/clip.fake");
        video.play();
        // At 10 pictures a second, 0.1 s is one picture: the first process() shows picture 0, the
        // second picture 1.
        timer->setDt(0.1f);
        video.process();
        video.process();
        cTexture* texture = video.getTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(dynamic_cast<cMemoryTexture*>(texture), nullptr);
        ASSERT_NE(texture->getDeviceTexture(), nullptr);
        EXPECT_EQ(texture->getTextureWidth(), 6u);
        EXPECT_EQ(texture->getTextureHeight(), 4u);
        // 24 pixels of 4 bytes, 96 in all: the second picture went into the same texture as the
        // first.
        EXPECT_EQ(graphics->getTextureMemory(), memory + 6 * 4 * 4);
        platform::gfx::sLockedRect locked;
        ASSERT_EQ(texture->getDeviceTexture()->lockRect(0, locked, nullptr, platform::gfx::LOCK_READONLY),
                  platform::gfx::kOk);
        UInt last = 0;
        // The last pixel, row 3 and column 5. The row offset uses the pitch, since a locked row
        // may be longer than 6 * 4 bytes.
        std::memcpy(&last, static_cast<Byte*>(locked.bits) + 3 * UInt(locked.pitch) + 5 * 4, 4);
        texture->getDeviceTexture()->unlockRect(0);
        EXPECT_EQ(last, platform::cFakeVideoLibrary::pixelOf(1));
    }
    // The control gave its texture back.
    EXPECT_EQ(graphics->getTextureMemory(), memory);
}

}  // namespace
