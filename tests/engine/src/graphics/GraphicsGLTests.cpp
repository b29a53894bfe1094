// The renderer on the OpenGL device in a real window under the virtual
// display (Mesa's software rasteriser), checked through read-back. Skipped
// when there is no display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GraphicsFixture.h"
#include "ImageFiles.h"
#include "Ui/PyroEffect.h"
#include "Ui/Scavenger.h"
#include "graphics/Texture.h"
#include "logic/Logic.h"
#include "platform/graphics/GLDevice.h"
#include "platform/window/Window.h"
#include "support/SdlTestSupport.h"
#include "support/OwnDisplay.h"
#include "support/Unavailable.h"
#include "system/ResourceManager.h"

// Mesa's driver and the desktop bus keep a few allocations for the life of the
// process; leak checking would report them at exit.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:libgallium\nleak:swrast_dri.so\nleak:libLLVM\n";
}

using namespace Engine;
using namespace platform::gfx;
using qvtest::rectSprite;

// Holds the video subsystem up until the process ends.
platform::gfx::iGraphicsSystem* g_videoKeeper = nullptr;

namespace {

int channel(UInt argb, int shift) { return int((argb >> shift) & 0xFF); }

class cGLGraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::avoidSessionBusAutolaunch();
        // One rasteriser thread: the sanitizers follow it, and results do
        // not depend on scheduling.
        setenv("LP_NUM_THREADS", "0", 0);
        if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;

        folders = std::make_unique<qvtest::cGameFolders>();
        folders->data("sys/constants.xml", std::string("<main><game app_directory=\"") +
                                               qvtest::cGameFolders::kAppDirectory + "\"/></main>");
        folders->data("sys/settings.xml", R"(<main><graphics width="320" height="240" fullscreen="0"/></main>)");
        folders->start(true, true);
        timer = std::make_unique<qvtest::ManualTimer>(0.02f);
        platform::setParticleLibraryFactory(
            platform::nullParticleLibraryFactory(std::make_shared<platform::cParticleCallLog>()));

        // The video subsystem stays up for the rest of the process: unloading
        // the GL driver would hide its allocations from the leak report's
        // suppressions.
        if (!g_videoKeeper) g_videoKeeper = createGLGraphicsSystem().release();
        platform::setWindow(platform::createSdlWindow());
        platform::sWindowCreate params;
        params.title = "renderer test";
        params.width = 320;
        params.height = 240;
        if (!platform::window().create(params)) QV_UNAVAILABLE() << "no window: " << platform::window().errorText();
        platform::gfx::setGraphicsSystem(createGLGraphicsSystem());
        try {
            graphics = std::make_unique<cGraphics>(nullptr);
        } catch (const String& e) {
            QV_UNAVAILABLE() << "no OpenGL device: " << e << " " << lastGLDeviceError();
        }
    }

    void TearDown() override {
        graphics.reset();
        platform::gfx::setGraphicsSystem(nullptr);
        if (platform::window().exists()) platform::window().destroy();
        platform::setWindow(nullptr);
        platform::setParticleLibraryFactory(nullptr);
        timer.reset();
        if (folders) folders->stop();
    }

    // Packed ARGB of the back buffer's pixel, as drawn so far.
    UInt pixel(int _x, int _y) {
        std::vector<UInt> px;
        EXPECT_EQ(graphics->getDevice()->readBackBuffer({_x, _y, _x + 1, _y + 1}, px), kOk);
        return px.empty() ? 0xDEADBEEFu : px[0];
    }

    // The whole 320 x 240 back buffer, as drawn so far.
    std::vector<UInt> screen() {
        std::vector<UInt> px;
        EXPECT_EQ(graphics->getDevice()->readBackBuffer({0, 0, 320, 240}, px), kOk);
        return px;
    }

    std::unique_ptr<qvtest::cGameFolders> folders;
    std::unique_ptr<qvtest::ManualTimer> timer;
    std::unique_ptr<cGraphics> graphics;
};

TEST_F(cGLGraphicsTest, AColouredSpriteCoversExactlyItsPixels) {
    graphics->beginRender();
    graphics->render(rectSprite(100, 50, 200, 120, 0xFFFF0000), static_cast<cTexture*>(nullptr), 0, 0);
    graphics->endRender();
    EXPECT_EQ(pixel(100, 50) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixel(199, 119) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixel(150, 80) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixel(99, 50) & 0xFFFFFF, 0u);
    EXPECT_EQ(pixel(200, 119) & 0xFFFFFF, 0u);
    EXPECT_EQ(pixel(100, 49) & 0xFFFFFF, 0u);
    EXPECT_EQ(pixel(100, 120) & 0xFFFFFF, 0u);
    // The next frame presents this one and starts clean.
    graphics->beginRender();
    graphics->endRender();
    EXPECT_EQ(pixel(150, 80) & 0xFFFFFF, 0u);
}

TEST_F(cGLGraphicsTest, AnAdditiveSpriteBrightensWhatIsBelow) {
    graphics->beginRender();
    graphics->render(rectSprite(0, 0, 320, 240, 0xFF808080), static_cast<cTexture*>(nullptr), 0, 0);
    // Source x source alpha + destination: 0x40 at alpha 0x80 adds about 0x20.
    graphics->render(rectSprite(50, 50, 150, 150, 0x80404040), static_cast<cTexture*>(nullptr), cGraphics::RT_ADDITIVE,
                     0);
    // Normal blending for comparison: a mix of the two.
    graphics->render(rectSprite(200, 50, 300, 150, 0x80404040), static_cast<cTexture*>(nullptr), 0, 0);
    graphics->endRender();
    const UInt grey = pixel(10, 10), added = pixel(100, 100), mixed = pixel(250, 100);
    for (int shift : {0, 8, 16}) {
        EXPECT_NEAR(channel(grey, shift), 0x80, 1);
        EXPECT_NEAR(channel(added, shift), 0x80 + 0x20, 2);
        EXPECT_NEAR(channel(mixed, shift), (0x40 + 0x80) / 2.0, 2);
    }
}

TEST_F(cGLGraphicsTest, ATexturedSpriteShowsItsImage) {
    // 2 x 2 texels, each drawn over a 20 x 20 square with point filtering.
    qvtest::files::Pixels texels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    iFileManager* files = iFileManager::getInstance();
    const std::string png = qvtest::files::png(2, 2, texels);
    files->writeFile("quad.png", png.data(), static_cast<ULong>(png.size()));
    iResourcePtr res = iResourceManager::getInstance()->getTexture("quad.png");
    auto* texture = dynamic_cast<cTexture*>(res);
    ASSERT_NE(texture, nullptr);
    graphics->beginRender();
    graphics->render(rectSprite(40, 40, 80, 80), texture, 0, 0);
    graphics->endRender();
    EXPECT_EQ(pixel(45, 45) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixel(75, 45) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(pixel(45, 75) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(pixel(75, 75) & 0xFFFFFF, 0xFFFFFFu);
    res->release();
}

// An image read from a file lives on the GPU alone once drawn; it still
// draws whole, and a lock that writes one texel keeps the others.
TEST_F(cGLGraphicsTest, AFileImageKeptOnTheGpuAloneKeepsItsTexelsWhenWritten) {
    qvtest::files::Pixels texels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    iFileManager* files = iFileManager::getInstance();
    const std::string png = qvtest::files::png(2, 2, texels);
    files->writeFile("alone.png", png.data(), static_cast<ULong>(png.size()));
    iResourcePtr res = iResourceManager::getInstance()->getTexture("alone.png");
    auto* texture = dynamic_cast<cTexture*>(res);
    ASSERT_NE(texture, nullptr);
    texture->setPackable(false);
    auto frame = [&] {
        graphics->beginRender();
        graphics->render(rectSprite(40, 40, 80, 80), texture, 0, 0);
        graphics->endRender();
    };
    auto expectQuad = [&](UInt _topLeft) {
        EXPECT_EQ(pixel(45, 45) & 0xFFFFFF, _topLeft);
        EXPECT_EQ(pixel(75, 45) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(pixel(45, 75) & 0xFFFFFF, 0x0000FFu);
        EXPECT_EQ(pixel(75, 75) & 0xFFFFFF, 0xFFFFFFu);
    };
    frame();
    frame();
    platform::gfx::sSurfaceDesc desc;
    ASSERT_NE(texture->getDeviceTexture(), nullptr);
    ASSERT_EQ(texture->getDeviceTexture()->getLevelDesc(0, desc), kOk);
    EXPECT_TRUE(desc.usage & platform::gfx::USAGE_DEVICE_COPY);
    expectQuad(0xFF0000u);

    const sTextureLockedDat locked = graphics->lockTexture(texture);
    ASSERT_NE(locked.m_bits, nullptr);
    static_cast<UInt*>(locked.m_bits)[0] = 0xFFFFFF00u;
    graphics->unlockTexture(texture);
    frame();
    expectQuad(0xFFFF00u);
    res->release();
}

// A still screen: the frame that shows what the last one showed is left
// undrawn, and the back buffer still holds exactly what drawing it would give.
TEST_F(cGLGraphicsTest, AStillFrameReadsTheSameWithAndWithoutRedrawSaving) {
    EXPECT_TRUE(graphics->isRedrawSaving()) << "a device that keeps its last frame saves redraws from the start";
    // A screen with nothing on it yet (the first frames of a program) is
    // still too: the empty frame is compared with the empty one before it
    // (the first present may still change the target: one more frame).
    for (int i = 0; i < 4; ++i) {
        graphics->beginRender();
        graphics->endRender();
    }
    EXPECT_GE(graphics->getSavedFrameCount(), 2u);
    EXPECT_EQ(pixel(10, 10) & 0xFFFFFF, 0u);

    qvtest::files::Pixels texels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    iFileManager* files = iFileManager::getInstance();
    const std::string png = qvtest::files::png(2, 2, texels);
    files->writeFile("still.png", png.data(), static_cast<ULong>(png.size()));
    const cTexture texture{String("still.png")};
    auto frame = [&] {
        graphics->beginRender();
        graphics->render(rectSprite(0, 0, 320, 240, 0xFF204060), static_cast<cTexture*>(nullptr), 0, 0);
        graphics->render(rectSprite(40, 40, 120, 120), const_cast<cTexture*>(&texture), cGraphics::RT_LINEAR, 0);
        graphics->render(rectSprite(100, 90, 260, 200, 0x80FFC000), static_cast<cTexture*>(nullptr),
                         cGraphics::RT_ADDITIVE, 0);
        graphics->endRender();
    };

    graphics->setRedrawSaving(false);
    const std::uint64_t savedBefore = graphics->getSavedFrameCount();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(graphics->getSavedFrameCount(), savedBefore);
    const std::vector<UInt> drawn = screen();

    graphics->setRedrawSaving(true);
    frame();  // drawn: nothing to compare with yet
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(graphics->getSavedFrameCount() - savedBefore, 4u);
    const std::vector<UInt> kept = screen();
    ASSERT_EQ(kept.size(), drawn.size());
    size_t differing = 0;
    for (size_t i = 0; i < kept.size(); ++i) differing += kept[i] != drawn[i];
    EXPECT_EQ(differing, 0u) << "pixels of the still frame that differ with redraw saving";
    EXPECT_EQ(pixel(10, 10) & 0xFFFFFF, 0x204060u);
}

// What must make a frame equal in its calls be drawn again.
TEST_F(cGLGraphicsTest, RedrawSavingDrawsAgainWhenTheFrameOrWhatItShowsChanged) {
    struct sCase {
        const char* what;
        std::function<void(cGraphics&)> change;
        Float x;  // where the sprite is drawn after the change
        bool saved;
    };
    const sCase cases[] = {
        {"nothing", [](cGraphics&) {}, 40, true},
        {"the sprite moved", [](cGraphics&) {}, 60, false},
        {"a texture's texels were written",
         [](cGraphics& _g) {
             iTexture* t = nullptr;
             ASSERT_EQ(_g.getDevice()->createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, t), kOk);
             sLockedRect locked;
             ASSERT_EQ(t->lockRect(0, locked, nullptr, 0), kOk);
             static_cast<UInt*>(locked.bits)[0] = 0xFF00FF00u;
             t->unlockRect(0);
             t->release();
         },
         40, false},
        {"the window asked for a repaint", [](cGraphics&) { platform::requestRepaint(); }, 40, false},
        {"redraw saving was switched off", [](cGraphics& _g) { _g.setRedrawSaving(false); }, 40, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        graphics->setRedrawSaving(true);
        auto frame = [&](Float _x) {
            graphics->beginRender();
            graphics->render(rectSprite(_x, 40, _x + 40, 80, 0xFFFF0000), static_cast<cTexture*>(nullptr), 0, 0);
            graphics->endRender();
        };
        frame(40);
        frame(40);
        const std::uint64_t before = graphics->getSavedFrameCount();
        c.change(*graphics);
        frame(c.x);
        EXPECT_EQ(graphics->getSavedFrameCount() - before, c.saved ? 1u : 0u);
        // Whichever way, the sprite is where the last frame put it, and
        // nowhere else.
        EXPECT_EQ(pixel(int(c.x) + 35, 60) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(pixel(int(c.x) - 5, 60) & 0xFFFFFF, 0u);
        EXPECT_EQ(pixel(45, 60) & 0xFFFFFF, c.x == 40 ? 0xFF0000u : 0u);
    }
}

// A frame that differs from the last drawn one in a few sprites is drawn
// only where they were and are, over the last frame; the back buffer then
// holds exactly what drawing it whole gives, and so does the frame after it.
TEST_F(cGLGraphicsTest, AFrameDrawnInPartReadsTheSameAsDrawnWhole) {
    const bool keeps = graphics->getDevice()->keepsDrawnFrame();
    EXPECT_TRUE(keeps) << "Mesa's software renderer on X11 keeps the drawn frame through a swap";
    iFileManager* files = iFileManager::getInstance();
    const qvtest::files::Pixels texelsA = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    const qvtest::files::Pixels texelsB = {0xFF00FFFF, 0xFFFF00FF, 0x80FFFF00, 0xFF000000};
    const std::string pngA = qvtest::files::png(2, 2, texelsA), pngB = qvtest::files::png(2, 2, texelsB);
    files->writeFile("partA.png", pngA.data(), static_cast<ULong>(pngA.size()));
    files->writeFile("partB.png", pngB.data(), static_cast<ULong>(pngB.size()));
    const cTexture pictureA{String("partA.png")}, pictureB{String("partB.png")};

    struct sScene {
        Float x = 60, y = 50;  // a blended sprite, under an additive one
        UInt color = 0xC0FF0000;
        const cTexture* texture = nullptr;  // of the blended sprite
        UInt renderType = 0;                // of the blended sprite
        const cTexture* picture = nullptr;  // drawn enlarged with bilinear filtering
        UInt back = 0xFF204060;             // a full-screen sprite under everything
    };
    auto frame = [&](const sScene& _s) {
        graphics->beginRender();
        graphics->render(rectSprite(0, 0, 320, 240, _s.back), static_cast<cTexture*>(nullptr), 0, 0);
        graphics->render(rectSprite(40, 40, 120, 120), const_cast<cTexture*>(&pictureA), cGraphics::RT_LINEAR, 0);
        graphics->render(rectSprite(_s.x, _s.y, _s.x + 40, _s.y + 30, _s.color), const_cast<cTexture*>(_s.texture),
                         _s.renderType, 0);
        graphics->render(rectSprite(200, 20, 250, 70), const_cast<cTexture*>(_s.picture), cGraphics::RT_LINEAR, 0);
        graphics->render(rectSprite(100, 90, 260, 200, 0x80FFC000), static_cast<cTexture*>(nullptr),
                         cGraphics::RT_ADDITIVE, 0);
        graphics->endRender();
    };
    auto differing = [](const std::vector<UInt>& _a, const std::vector<UInt>& _b) {
        if (_a.size() != _b.size()) return _a.size() + _b.size();
        size_t n = 0;
        for (size_t i = 0; i < _a.size(); ++i) n += _a[i] != _b[i];
        return n;
    };

    sScene base;
    base.picture = &pictureA;
    struct sCase {
        const char* what;
        std::function<void(sScene&)> change;
        bool inPart;    // drawn in part (where the device keeps its frame)
        bool regroups;  // the sprites fall into other chunks
    };
    const sCase cases[] = {
        {"a sprite moved under an additive one", [](sScene& _s) { _s.x = 130; }, true, false},
        {"a sprite moved by a fraction of a pixel", [](sScene& _s) { _s.x += 0.6f; }, true, false},
        {"a sprite's colour changed", [](sScene& _s) { _s.color = 0x8000FF00; }, true, false},
        {"a sprite shows another picture", [&](sScene& _s) { _s.picture = &pictureB; }, true, false},
        {"a sprite drawn like the one before it joins its chunk",
         [&](sScene& _s) {
             _s.texture = &pictureA;
             _s.renderType = cGraphics::RT_LINEAR;
         },
         true, true},
        {"the full-screen sprite changed", [](sScene& _s) { _s.back = 0xFF406020; }, false, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        sScene changed = base;
        c.change(changed);
        graphics->setRedrawSaving(false);
        frame(changed);
        const std::vector<UInt> wholeChanged = screen();
        const size_t chunksChanged = graphics->getChunks().size();
        frame(base);
        const std::vector<UInt> wholeBase = screen();
        ASSERT_GT(differing(wholeChanged, wholeBase), 0u) << "the change shows";
        EXPECT_EQ(chunksChanged != graphics->getChunks().size(), c.regroups);

        graphics->setRedrawSaving(true);
        frame(base);
        frame(base);
        const std::uint64_t parts = graphics->getPartFrameCount();
        frame(changed);
        EXPECT_EQ(graphics->getPartFrameCount() - parts, c.inPart && keeps ? 1u : 0u);
        EXPECT_EQ(differing(screen(), wholeChanged), 0u) << "pixels that differ from the frame drawn whole";
        // Back again: drawn over the frame drawn in part.
        frame(base);
        EXPECT_EQ(graphics->getPartFrameCount() - parts, c.inPart && keeps ? 2u : 0u);
        EXPECT_EQ(differing(screen(), wholeBase), 0u) << "pixels that differ after the way back";
    }
}

// A draw area lies inside the back buffer and holds something.
TEST_F(cGLGraphicsTest, ADrawAreaOutsideTheBackBufferIsRefused) {
    iGraphicsDevice* device = graphics->getDevice();
    ASSERT_TRUE(device->keepsDrawnFrame());
    const struct {
        sRect area;
        HResult result;
    } cases[] = {
        {{0, 0, 320, 240}, kOk},
        {{10, 20, 11, 21}, kOk},
        {{10, 20, 10, 30}, kErrInvalidCall},
        {{10, 20, 30, 20}, kErrInvalidCall},
        {{-1, 0, 10, 10}, kErrInvalidCall},
        {{0, 0, 321, 240}, kErrInvalidCall},
        {{0, 0, 320, 241}, kErrInvalidCall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.left << "," << c.area.top << "," << c.area.right << ","
                                        << c.area.bottom);
        EXPECT_EQ(device->setDrawArea(&c.area), c.result);
        EXPECT_EQ(device->setDrawArea(nullptr), kOk);
    }
    // The frame drawn stays through a present; held to an area, a clear
    // leaves the rest; the present lifts the area.
    graphics->beginRender();
    graphics->render(rectSprite(0, 0, 320, 240, 0xFF0000FF), static_cast<cTexture*>(nullptr), 0, 0);
    graphics->endRender();
    ASSERT_EQ(device->present(), kOk);
    EXPECT_EQ(pixel(15, 5) & 0xFFFFFF, 0x0000FFu);
    const sRect corner{0, 0, 10, 10};
    ASSERT_EQ(device->setDrawArea(&corner), kOk);
    ASSERT_EQ(device->clear(CLEAR_TARGET, 0xFFFF0000, 1, 0), kOk);
    EXPECT_EQ(pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixel(15, 5) & 0xFFFFFF, 0x0000FFu);
    ASSERT_EQ(device->present(), kOk);
    ASSERT_EQ(device->clear(CLEAR_TARGET, 0xFF00FF00, 1, 0), kOk);
    EXPECT_EQ(pixel(15, 5) & 0xFFFFFF, 0x00FF00u);
}

// Images packed side by side into one page, drawn enlarged with bilinear
// filtering: each sprite shows its own colour up to its edges, nothing of
// its neighbour in the page.
TEST_F(cGLGraphicsTest, PackedImagesShowOnlyTheirOwnTexelsUpToTheirEdges) {
    iFileManager* files = iFileManager::getInstance();
    const UInt colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    std::vector<std::unique_ptr<cTexture>> textures;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "packed" + std::to_string(i) + ".png";
        const std::string png = qvtest::files::png(4, 4, qvtest::files::Pixels(16, colours[i]));
        files->writeFile(name, png.data(), static_cast<ULong>(png.size()));
        textures.push_back(std::make_unique<cTexture>(String(name)));
    }
    graphics->beginRender();
    graphics->endRender();
    for (const auto& t : textures) {
        ASSERT_TRUE(t->isPacked());
        EXPECT_EQ(t->getPageTexture(), textures[0]->getPageTexture());
    }
    graphics->beginRender();
    for (int i = 0; i < 3; ++i) {
        const Float x = 20.0f + 100.0f * Float(i);
        graphics->render(rectSprite(x, 60, x + 80, 140), textures[size_t(i)].get(), cGraphics::RT_LINEAR, 0);
    }
    graphics->endRender();
    for (int i = 0; i < 3; ++i) {
        const int x = 20 + 100 * i;
        for (const auto& [px, py] : {std::pair{x, 60}, std::pair{x + 79, 60}, std::pair{x, 139},
                                      std::pair{x + 79, 139}, std::pair{x + 40, 100}}) {
            const UInt p = pixel(px, py);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(channel(p, shift), channel(colours[i], shift), 2)
                    << "sprite " << i << " at " << px << "," << py;
        }
    }
}

TEST_F(cGLGraphicsTest, AParticleEffectPutsColouredPixelsOnScreen) {
    // The renderer again, this time with the real particle library.
    graphics.reset();
    platform::setParticleLibraryFactory(nullptr);
    graphics = std::make_unique<cGraphics>(nullptr);
    iFileManager* files = iFileManager::getInstance();
    const std::string png = qvtest::files::png(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    files->writeFile("fx/dot.png", png.data(), static_cast<ULong>(png.size()));
    const std::string effectFile =
        R"(<ParticleEffect version="1"><Emitter name="Red">)"
        R"(<Layer texture="fx/dot.png" rate="0" burst="40" loop="0" life="5" speed="0" width="40" height="40">)"
        R"(<Size time="0" value="8"/><Color time="0" value="FFFF0000"/></Layer></Emitter></ParticleEffect>)";
    files->writeFile("fx/red.pyro", effectFile.data(), static_cast<ULong>(effectFile.size()));
    const std::string layout = "<e Visible='1' Enable='1' position='160 120' pyro_file='fx/red.pyro'/>";
    files->writeFile("fx/layout.xml", layout.data(), static_cast<ULong>(layout.size()));

    auto effect = std::make_unique<cPyroEffect>(nullptr, "fx/layout.xml");
    ASSERT_NE(effect->getEmitter(), nullptr);
    effect->start(false, 0);
    effect->processPyroEffect(0.1f, true);
    graphics->beginRender();
    cLogic::draw(effect.get());
    graphics->endRender();

    std::vector<UInt> px;
    ASSERT_EQ(graphics->getDevice()->readBackBuffer({130, 90, 190, 150}, px), kOk);
    int red = 0, other = 0;
    for (UInt p : px) {
        if (channel(p, 16) > 0x80 && channel(p, 8) < 0x40 && channel(p, 0) < 0x40)
            ++red;
        else if (p & 0xFFFFFF)
            ++other;
    }
    EXPECT_GT(red, 64);
    EXPECT_EQ(other, 0);
    // Nothing far from the emitter.
    EXPECT_EQ(pixel(10, 10) & 0xFFFFFF, 0u);
    effect.reset();
    cScavenger::freeAll();
}

}  // namespace
