// The renderer's developer overlay, its system font, the wireframe switch,
// screenshots and particle effects reaching the renderer from the frame
// driver, on the recording null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GraphicsFixture.h"
#include "Ui/PyroEffect.h"
#include "Ui/Scavenger.h"
#include "graphics/PyroLibrary.h"
#include "logic/Logic.h"
#include "platform/image/Image.h"
#include "platform/text/TextRasteriser.h"
#include "support/MouseHarness.h"
#include "support/ZipWriter.h"
#include "system/XML.h"

using namespace Engine;
using namespace platform::gfx;
using qvtest::cGraphicsTest;
using qvtest::rectSprite;

namespace {

// One eight-bit channel of a packed ARGB value: shift 0 is blue, 8 green, 16 red and 24 alpha.
// channel(0xFF204060, 8) gives 0x40.
int channel(UInt _argb, int _shift) { return static_cast<int>((_argb >> _shift) & 0xFF); }

// ------------------------------------------------------------ overlay

struct sOverlayCase {
    const char* name;
    // Attributes placed in the started configuration; these are the switches under test.
    std::string constants;
    // Bytes reported through addTextureMemory once the renderer has started.
    UInt textureMemory;
    bool logic;             // a frame driver with a cursor exists
    bool sprite;            // the frame draws one sprite (two triangles)
    const char16_t* lines;  // handed to textOut during the frame, or null
    // The whole overlay text, compared exactly. Each entry ends in a line break and one more
    // closes the text, so an overlay with nothing to say is a single line break.
    std::u16string expected;
};

TEST_F(cGraphicsTest, OverlayLinesFollowTheSwitchesInTheirOrder) {
    // The memory cases sit on the unit boundaries and divide downwards: 1023 stays in bytes, 1024
    // becomes 1 KByte, 0xFFFFF is 1048575 / 1024 = 1023 KBytes, and 0x40000000 is exactly 1 GByte.
    // The first case adds memory with no switch set, so the amount must stay hidden.
    const sOverlayCase cases[] = {
        {"nothing", "", 5000, false, false, nullptr, u"\n"},
        {"bytes", "show_texture_memory='1'", 1023, false, false, nullptr, u"Tex mem: 1023 Bytes\n\n"},
        {"kilobytes", "show_texture_memory='1'", 1024, false, false, nullptr, u"Tex mem: 1 KBytes\n\n"},
        {"kilobytes rounded down", "show_texture_memory='1'", 0xFFFFF, false, false, nullptr,
         u"Tex mem: 1023 KBytes\n\n"},
        {"megabytes", "show_texture_memory='1'", 5 * 1048576, false, false, nullptr, u"Tex mem: 5 MBytes\n\n"},
        {"gigabytes", "show_texture_memory='1'", 0x40000000, false, false, nullptr, u"Tex mem: 1 GBytes\n\n"},
        {"rates", "show_fps='1'", 0, false, false, nullptr, u"FPS: 0\nPPS: 0\nTPS: 0\n\n"},
        {"cursor without frame driver", "show_cursor_pos='1'", 0, false, false, nullptr, u"\n"},
        {"triangles and cursor", "show_triangles='1' show_cursor_pos='1'", 0, true, true, nullptr,
         u"Triangles: 2\nX: 12.5\nY: 40\n\n"},
        {"everything after the frame's lines",
         "show_texture_memory='1' show_fps='1' show_triangles='1' show_cursor_pos='1'", 2048, true, true,
         u"first\nsecond",
         u"first\nsecond\nTex mem: 2 KBytes\nFPS: 0\nPPS: 0\nTPS: 0\nTriangles: 2\nX: 12.5\nY: 40\n\n"},
    };
    for (const sOverlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::sGraphicsConfig config;
        config.constants = c.constants;
        start(config);
        std::unique_ptr<qvtest::CursorLogic> logic;
        // Without this object the cursor line is left out even though its switch is on, which the
        // "cursor without frame driver" case checks.
        if (c.logic) {
            logic = std::make_unique<qvtest::CursorLogic>();
            logic->cursor = Vector2(12.5f, 40);
        }
        // The expected texts hold exactly this amount, so start-up itself must leave the counter
        // at zero.
        graphics->addTextureMemory(c.textureMemory);
        frame([&] {
            // Lines from the frame come before the renderer's own, and the missing break after
            // "second" is supplied.
            if (c.lines) graphics->textOut(c.lines);
            if (c.sprite) graphics->render(rectSprite(0, 0, 8, 8), static_cast<cTexture*>(nullptr), 0, 0);
        });
        // The last overlay text is a copy that outlives the frame; the text being collected is a
        // separate one, checked next.
        EXPECT_EQ(graphics->getLastOverlayText(), c.expected);
        // The text lives for one frame; the triangle count starts over.
        EXPECT_TRUE(graphics->getOverlayText().empty());
        EXPECT_EQ(graphics->getTriangleCount(), 0u);
        // The frame driver was made after the renderer, so it goes first, before the fixture is
        // taken down.
        logic.reset();
        // Each case needs its own configuration, hence a full teardown per round. GoogleTest calls
        // TearDown again after the body, so it has to cope with a fixture that is already down.
        TearDown();
    }
}

TEST_F(cGraphicsTest, OverlayTextIsDrawnInTheSystemFontColourLast) {
    qvtest::sGraphicsConfig config;
    config.constants = "sys_font_color='FF00FF00'";
    start(config);
    ASSERT_TRUE(graphics->hasSysFont());
    // Drops what start-up recorded, so that the draw count below belongs to this frame alone.
    device().clearLog();
    frame([&] {
        graphics->render(rectSprite(0, 0, 8, 8), static_cast<cTexture*>(nullptr), 0, 0);
        graphics->textOut(u"Hello");
    });
    const auto draws = device().draws();
    // One draw for the sprite and one for the text; the text comes last and so lies on top.
    ASSERT_EQ(draws.size(), 2u);
    const sDrawRecord& text = draws.back();
    ASSERT_NE(graphics->getSysFontTexture(), nullptr);
    EXPECT_EQ(text.texture, graphics->getSysFontTexture());
    // The text is a plain quad of two triangles, drawn without the index buffer.
    EXPECT_FALSE(text.indexed);
    EXPECT_EQ(text.primitiveCount, 2u);
    EXPECT_EQ(text.renderState(RS_ALPHABLENDENABLE), 1u);
    // At the overlay's top-left corner (the half-pixel move of a window).
    EXPECT_FLOAT_EQ(text.vertexFloat(0, 0), -0.5f);
    EXPECT_FLOAT_EQ(text.vertexFloat(0, 4), -0.5f);

    // The glyphs' coverage in the font colour, transparent elsewhere.
    sLockedRect locked;
    iTexture* texture = graphics->getSysFontTexture();
    ASSERT_EQ(texture->lockRect(0, locked, nullptr, 0), kOk);
    sSurfaceDesc desc;
    texture->getLevelDesc(0, desc);
    UInt covered = 0, stray = 0;
    for (UInt y = 0; y < desc.height; ++y)
        for (UInt x = 0; x < desc.width; ++x) {
            // The pitch counts bytes and may be larger than four times the width, so the row is
            // found in bytes before the pointer is read as texels.
            const UInt texel = reinterpret_cast<const UInt*>(static_cast<const Byte*>(locked.bits) +
                                                             y * UInt(locked.pitch))[x];
            // Coverage lives in the alpha alone: an edge texel such as 0x8000FF00 counts as
            // covered and still has the pure font colour, while a colour scaled by its coverage
            // would count as stray.
            if (texel >> 24) {
                ++covered;
                if ((texel & 0xFFFFFF) != 0x00FF00) ++stray;
            }
        }
    texture->unlockRect(0);
    // A low bound, because the number of covered texels depends on the face in use.
    EXPECT_GT(covered, 20u);
    EXPECT_EQ(stray, 0u);

    // A frame without text draws nothing for it.
    device().clearLog();
    frame([] {});
    EXPECT_TRUE(device().draws().empty());
}

// A face that counts the renderer's questions and draws a block of coverage.
class cCountingRasteriser final : public platform::iTextRasteriser {
public:
    // The counter belongs to the test, which can still read it after ownership of the rasteriser
    // has passed to the platform. It must outlive this object.
    explicit cCountingRasteriser(int& _calls) : m_calls(_calls) {}
    platform::sTextMetrics metrics(const platform::sFontDesc&) override {
        ++m_calls;
        return {12, 4, 16, 16};
    }
    platform::sTextExtent measureLine(const platform::sFontDesc&, std::u16string_view _text) override {
        ++m_calls;
        // Eight pixels for each character on one line: "Hello" measures 40 by 16.
        return {static_cast<int>(_text.size()) * 8, 16};
    }
    int drawText(const platform::sFontDesc&, std::u16string_view, const platform::sTextRect&,
                 platform::sTextBitmap& _bitmap) override {
        ++m_calls;
        // Fills at most 8 by 16 pixels from the corner whatever the text is, cut to the bitmap so
        // that a smaller one is not overrun.
        for (int y = 0; y < std::min(_bitmap.height, 16); ++y)
            for (int x = 0; x < std::min(_bitmap.width, 8); ++x) *_bitmap.pixel(x, y) = 255;
        return 16;
    }
    [[nodiscard]] const std::string& fontFile() const override { return m_file; }

private:
    int& m_calls;
    // fontFile returns a reference, so the string has to be a member and not a temporary.
    std::string m_file;
};

// Finding the face reads the whole font configuration: nothing asks for it
// before the overlay has text to show, so the first frame does not wait.
TEST_F(cGraphicsTest, TheSystemFontIsLookedUpOnlyWhenTheOverlayFirstHasText) {
    // Declared before the restoring object below, so it is destroyed after it and the rasteriser
    // never refers to a dead counter.
    int calls = 0;
    platform::setTextRasteriser(std::make_unique<cCountingRasteriser>(calls));
    // The usual face again afterwards, whatever happens here.
    struct sRestore {
        // A destructor runs on an early return or an exception too, so a failing test does not
        // leave the counting face to the tests after it.
        ~sRestore() { platform::setTextRasteriser(nullptr); }
    } restore;
    // The counting face is already installed here, so a question asked during start-up would be
    // counted as well.
    start();
    frame([&] { graphics->render(rectSprite(0, 0, 8, 8), static_cast<cTexture*>(nullptr), 0, 0); });
    frame([] {});
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(graphics->getSysFontTexture(), nullptr);

    // The first text triggers the lookup and creates the texture within the same frame.
    frame([&] { graphics->textOut(u"Hello"); });
    EXPECT_GT(calls, 0);
    EXPECT_NE(graphics->getSysFontTexture(), nullptr);
    EXPECT_TRUE(graphics->hasSysFont());
}

TEST_F(cGraphicsTest, TheSystemFontsObjectsAreFreedOnEveryReset) {
    start();
    // Several rounds show that the font is built anew after a reset and that the rebuilt objects
    // are freed by the next one.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        frame([&] { graphics->textOut(u"line"); });
        iTexture* texture = graphics->getSysFontTexture();
        iVertexBuffer* vertices = graphics->getSysFontVertices();
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(vertices, nullptr);
        // An extra reference keeps both objects alive through the reset. The pointers can then
        // still be used, and release() returns 0 only if the renderer has given up its own
        // references.
        texture->addRef();
        vertices->addRef();
        device().injectDeviceLoss(0);
        frame([] {});  // presents, finds the device lost and resets it
        EXPECT_EQ(graphics->getSysFontTexture(), nullptr);
        EXPECT_EQ(graphics->getSysFontVertices(), nullptr);
        // Ours were the last references: nothing of the old font is left.
        EXPECT_EQ(texture->release(), 0u);
        EXPECT_EQ(vertices->release(), 0u);
        // The renderer still reports a font although its objects are gone; the next round's text
        // creates them again.
        EXPECT_TRUE(graphics->hasSysFont());
    }
}

TEST_F(cGraphicsTest, TheWireframeSwitchReachesTheDevice) {
    start();
    UInt fill = 0;
    graphics->showTriangles(true);
    // The state is read back from the device, so a switch that changed only the renderer's own
    // flag would fail here.
    device().getRenderState(RS_FILLMODE, fill);
    EXPECT_EQ(fill, UInt(FILL_WIREFRAME));
    EXPECT_TRUE(graphics->isTrianglesMode());
    graphics->showTriangles(false);
    device().getRenderState(RS_FILLMODE, fill);
    EXPECT_EQ(fill, UInt(FILL_SOLID));
    EXPECT_FALSE(graphics->isTrianglesMode());
}

// ------------------------------------------------------------ screenshots

// Four coloured quarters of the back buffer around (cx, cy).
UInt quarters(int _x, int _y, int _cx, int _cy) {
    // The comparisons are strict, so the centre lines belong to the right and lower quarters: with
    // _cx = 400, x = 399 is on the left and x = 400 on the right.
    if (_y < _cy) return _x < _cx ? 0xFFFF0000u : 0xFF00FF00u;
    return _x < _cx ? 0xFF0000FFu : 0xFFFFFFFFu;
}

struct sShotCase {
    const char* name;
    bool fullScreen;
    // In window coordinates, as passed to screenshot(); four zeros stand for the whole picture.
    Rect area;
    int left, top, width, height;  // of the back buffer
};

TEST_F(cGraphicsTest, ScreenshotsWriteTheAreaAsAJpegIntoTheCommonFolder) {
    // In full screen the 800 x 600 picture is scaled by 1080 / 600 = 1.8 to 1440 x 1080 and starts
    // 240 pixels in, beside the bar. The part at (100, 50) then starts at 240 + 100 * 1.8 = 420
    // and 50 * 1.8 = 90, and its 200 x 150 becomes 360 x 270.
    const sShotCase cases[] = {
        {"whole window", false, Rect(0, 0, 0, 0), 0, 0, 800, 600},
        {"part of the window", false, Rect(100, 50, 300, 200), 100, 50, 200, 150},
        {"letterboxed full screen", true, Rect(0, 0, 0, 0), 240, 0, 1440, 1080},
        {"part in full screen", true, Rect(100, 50, 300, 200), 420, 90, 360, 270},
    };
    for (const sShotCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::sGraphicsConfig config;
        config.settings = std::string("width=\"800\" height=\"600\" fullscreen=\"") + (c.fullScreen ? "1" : "0") + "\"";
        start(config);
        ASSERT_EQ(graphics->isFullScreen(), c.fullScreen);
        // The colours meet in the middle of the area expected in the file, not of the screen, so a
        // shot taken from the wrong place shows the wrong quarters.
        const int cx = c.left + c.width / 2, cy = c.top + c.height / 2;
        device().setReadBackPattern([&](int x, int y) { return quarters(x, y, cx, cy); });
        frame([] {});
        device().clearLog();

        // Registered under the lower-cased name, and written exactly there.
        graphics->screenshot(u"Shots/Frame.JPG", Rect(c.area));
        const auto reads = device().callsOf(eCall::ReadBackBuffer);
        ASSERT_EQ(reads.size(), 1u);
        // The recorded arguments are left, top, right and bottom, with right and bottom just past
        // the last pixel.
        EXPECT_EQ(reads[0].a, UInt(c.left));
        EXPECT_EQ(reads[0].b, UInt(c.top));
        EXPECT_EQ(reads[0].c, UInt(c.left + c.width));
        EXPECT_EQ(reads[0].d, UInt(c.top + c.height));
        ASSERT_TRUE(folders->commonExists("shots/frame.jpg"));
        EXPECT_FALSE(folders->commonExists("Shots/Frame.JPG"));
        std::vector<Byte> bytes;
        // Reading under the mixed-case name must reach the lower-cased file, with the same bytes
        // as on disk.
        ASSERT_GT(iFileManager::getInstance()->readFile("Shots/Frame.JPG", bytes), 0u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), folders->readCommon("shots/frame.jpg"));

        platform::image::sImage image;
        std::string error;
        ASSERT_TRUE(platform::image::decodeJpeg(bytes.data(), bytes.size(), image, error)) << error;
        EXPECT_EQ(image.width, UInt(c.width));
        EXPECT_EQ(image.height, UInt(c.height));
        // The middle of each quarter, top row first.
        const int qx[2] = {c.width / 4, 3 * c.width / 4}, qy[2] = {c.height / 4, 3 * c.height / 4};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                // The sample points count from the image's corner, while the pattern counts from
                // the back buffer's, so the area's offset is added for the wanted colour only.
                const UInt want = quarters(c.left + qx[j], c.top + qy[i], cx, cy);
                const UInt got = image.pixels[std::size_t(qy[i]) * image.width + std::size_t(qx[j])];
                // JPEG is lossy, hence the tolerance and samples far from the colour edges. Alpha
                // is left out because the format does not store it.
                for (int shift : {0, 8, 16}) EXPECT_NEAR(channel(got, shift), channel(want, shift), 6);
            }
        TearDown();
    }
}

TEST_F(cGraphicsTest, ScreenshotNamesAreCheckedBeforeAnythingIsWritten) {
    start();
    // Counts every entry below the common folder; the same count afterwards shows that no file or
    // directory was added.
    const auto before = std::distance(std::filesystem::recursive_directory_iterator(folders->commonPath()),
                                      std::filesystem::recursive_directory_iterator());
    device().clearLog();
    // An empty name is passed over quietly, whereas the names below must throw.
    graphics->screenshot(u"", Rect(0, 0, 0, 0));
    // Three ways out of the folder: straight up, up again after first going down, and an absolute
    // path.
    for (const char16_t* bad : {u"../escape.jpg", u"shots/../../escape.jpg", u"/tmp/escape.jpg"}) {
        SCOPED_TRACE(String(WString(bad).narrow()));
        EXPECT_THROW(graphics->screenshot(bad, Rect(0, 0, 0, 0)), String);
    }
    clearErrorTrace();
    // A refused name must not even cost a read of the back buffer.
    EXPECT_TRUE(device().callsOf(eCall::ReadBackBuffer).empty());
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(folders->commonPath()),
                            std::filesystem::recursive_directory_iterator()),
              before);
    // Both climbing names would end up here, one level above the common folder.
    EXPECT_FALSE(std::filesystem::exists(folders->commonPath().parent_path() / "escape.jpg"));
}

// ------------------------------------------------------------ particle effects in the frame

const char* const kEffect = R"(<ParticleEffect version="1"><Emitter name="Sparks">)"
                            R"(<Layer texture="spark.tga" rate="40" life="1"/></Emitter></ParticleEffect>)";

// Builds an effect the way the game does, from a layout document that names the effect file. The
// file and resource managers must be running, and each call overwrites the same layout.xml.
std::unique_ptr<cPyroEffect> effectFromLayout(const std::string& _file) {
    auto effect = std::make_unique<cPyroEffect>(nullptr);
    iXML* doc = nullptr;
    // The name goes in unescaped, so it must not hold an apostrophe, an ampersand or a less-than
    // sign.
    const std::string layout = "<e Visible='1' Enable='1' position='100 50' pyro_file='" + _file + "'/>";
    iFileManager::getInstance()->writeFile("layout.xml", layout.data(), static_cast<ULong>(layout.size()));
    doc = iResourceManager::getInstance()->getXML("layout.xml");
    effect->loadXML(doc);
    // The reference from getXML is given back once loadXML has read the document.
    doc->release();
    return effect;
}

TEST_F(cGraphicsTest, AShownActiveEffectIsDrawnThroughTheRenderer) {
    start();
    file("fx/spark.pyro", kEffect);
    auto effect = effectFromLayout("fx/spark.pyro");
    ASSERT_NE(effect->getEmitter(), nullptr);
    iPyroControl* control = effect.get();
    // Addresses are compared: the interface must hand out the effect's own data, not a copy.
    EXPECT_EQ(&control->getPyroData(), &effect->getPyroData());

    // Not started: the draw step hands nothing to the renderer.
    pyroLog->clear();
    frame([&] { cLogic::draw(effect.get()); });
    EXPECT_EQ(pyroLog->count("render"), 0u);
    EXPECT_TRUE(graphics->getChunks().empty());

    effect->start(false, 0);
    pyroLog->clear();
    frame([&] {
        cLogic::draw(effect.get());
        // Queued with the frame: the emitter has given its quads already.
        EXPECT_EQ(pyroLog->count("render"), 1u);
    });
    // The complete list of calls in order: scale and position reach the emitter before it gives
    // its quads.
    EXPECT_EQ(pyroLog->ops(), (std::vector<std::string>{"setScale", "setPosition", "render"}));
    // Drawing has passed the changed placement on, so the mark is cleared.
    EXPECT_FALSE(effect->getPyroData().m_dirty);

    // Disabled: no longer active, no longer drawn.
    effect->disable();
    pyroLog->clear();
    frame([&] { cLogic::draw(effect.get()); });
    EXPECT_EQ(pyroLog->count("render"), 0u);
    effect.reset();
    cScavenger::freeAll();
}

TEST_F(cGraphicsTest, AnEffectFileLoadsFromAPack) {
    // Only the surroundings are set up here; the renderer is made by hand further down, after the
    // particle library and the folders have been changed.
    prepare({});
    platform::setParticleLibraryFactory(nullptr);
    // The pack is written while the file system is stopped, so that the start after it finds the
    // pack.
    folders->stop();
    qvtest::writeZip(folders->commonPath() / "effects.pack", {{"fx/packed.pyro", kEffect}});
    folders->start(true, true);
    graphics = std::make_unique<cGraphics>(nullptr);
    // The case differs from the name stored in the pack, so the lookup has to ignore it.
    auto effect = effectFromLayout("FX/Packed.pyro");
    ASSERT_NE(effect->getEmitter(), nullptr);
    // The name comes from inside the packed file, which proves that its contents were parsed.
    EXPECT_EQ(effect->getEmitter()->name(), "Sparks");
    effect.reset();
    cScavenger::freeAll();
}

TEST_F(cGraphicsTest, DeviceStatesAreTheSameBeforeAndAfterAParticleChunk) {
    prepare({});
    platform::setParticleLibraryFactory(nullptr);
    graphics = std::make_unique<cGraphics>(nullptr);
    platform::iParticleLibrary* library = graphics->getPyroLibrary();
    ASSERT_NE(library, nullptr);
    // A one-texel picture.
    std::string tga(18, '\0');
    // The 18-byte TGA header: type 2 is uncompressed true colour, bytes 12 and 14 hold a width and
    // height of 1, byte 16 gives 32 bits per pixel, and 0x28 means eight alpha bits with the top
    // row first.
    tga[2] = 2;
    tga[12] = 1;
    tga[14] = 1;
    tga[16] = 32;
    tga[17] = 0x28;
    // The single texel, opaque white.
    tga += std::string(4, '\xFF');
    file("dot.tga", tga);
    // An additive layer: its drawing changes blend states.
    platform::cMemoryParticleFile effectFile(
        R"(<ParticleEffect version="1"><Emitter name="E"><Layer texture="dot.tga" blend="additive")"
        R"( rate="0" burst="5" loop="0" life="5" speed="0"/></Emitter></ParticleEffect>)");
    std::string error;
    auto effect = library->loadEffectFile(effectFile, error);
    ASSERT_TRUE(effect) << error;
    ASSERT_TRUE(effect->createResources());
    auto emitter = effect->createEmitter("E");
    ASSERT_TRUE(emitter);
    // With a rate of 0 only the burst gives particles, and their life of 5 is far longer than
    // these steps of 0.05, so there is something to draw.
    emitter->prepare(0, 0.05f);
    emitter->move(0, 0.05f, 100, 100, 0, true);
    sPyroData data;
    data.m_x = data.m_y = 100;
    // A bare pointer: the emitter has to live until the frame has been drawn.
    data.m_emitter = emitter.get();

    device().clearLog();
    frame([&] {
        // The same sprite is drawn before and after the particles, so a difference between the two
        // draws can come only from the particle chunk.
        graphics->render(rectSprite(0, 0, 8, 8), static_cast<cTexture*>(nullptr), 0, 0);
        graphics->render(data);
        graphics->render(rectSprite(0, 0, 8, 8), static_cast<cTexture*>(nullptr), 0, 0);
    });
    const auto draws = device().draws();
    ASSERT_EQ(draws.size(), 3u);
    // Shows that the particles really changed the blending; without that the comparisons below
    // would prove nothing.
    EXPECT_EQ(draws[1].renderState(RS_DESTBLEND), UInt(BLEND_ONE));
    EXPECT_EQ(draws[0].renderStates, draws[2].renderStates);
    EXPECT_EQ(draws[0].stage0, draws[2].stage0);
    EXPECT_EQ(draws[0].vertexShader, draws[2].vertexShader);
    EXPECT_EQ(draws[0].vertexBuffer, draws[2].vertexBuffer);
    EXPECT_EQ(draws[0].indexBuffer, draws[2].indexBuffer);
    // Taken down in reverse order of creation, while the renderer and its particle library still
    // exist.
    emitter.reset();
    effect->destroyResources();
    effect.reset();
}

}  // namespace
