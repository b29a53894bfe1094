// The renderer's display configuration: window placement, the letterboxed
// full screen on several desktops, the conversions between window and
// virtual coordinates, the device's set-up states and the light
// configurations read from the constants.
#include <gtest/gtest.h>

#include <ostream>

#include "GraphicsFixture.h"
#include "platform/messagebox/MessageBox.h"
#include "system/Settings.h"

using namespace Engine;
using namespace platform::gfx;
using qvtest::cGraphicsTest;
using qvtest::rectSprite;
using qvtest::sGraphicsConfig;

namespace {

// One desktop with its expected results, derived from a picture of 800 by 600. The scale is the
// smaller of desktopW / 800 and desktopH / 600, the visible size is 800 and 600 times that, and
// each offset is half of what is left over. For 1920 by 1080: min(2.4, 1.8) = 1.8, visible 1440 by
// 1080, offset (1920 - 1440) / 2 = 240.
struct sLetterboxCase {
    int desktopW, desktopH;
    int visibleW, visibleH;
    Float offsetX, offsetY;
    Float scale;
    // (400, 300) of the virtual screen on the desktop.
    Float centreX, centreY;
    // GoogleTest finds this by argument-dependent lookup and uses it to name the desktop in a
    // failure, where it would otherwise dump the bytes of the struct.
    friend void PrintTo(const sLetterboxCase& _c, std::ostream* _os) { *_os << _c.desktopW << "x" << _c.desktopH; }
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one that cGraphicsTest already has.
class Letterbox : public cGraphicsTest, public ::testing::WithParamInterface<sLetterboxCase> {};

TEST_P(Letterbox, FullScreenMapsTheVirtualScreenIntoTheLargest43Rectangle) {
    const sLetterboxCase& c = GetParam();
    sGraphicsConfig config;
    config.desktop = {0, 0, c.desktopW, c.desktopH};
    // The work area is 40 pixels shorter than the desktop, while the expected sizes use the full
    // desktop height. A letterbox worked out from the work area would therefore fail here.
    config.workArea = {0, 0, c.desktopW, c.desktopH - 40};
    config.settings = R"(width="800" height="600" fullscreen="1")";
    start(config);

    EXPECT_TRUE(graphics->isFullScreen());
    EXPECT_EQ(graphics->getVisibleWidth(), c.visibleW);
    EXPECT_EQ(graphics->getVisibleHeight(), c.visibleH);
    EXPECT_FLOAT_EQ(graphics->getOffset().x, c.offsetX);
    EXPECT_FLOAT_EQ(graphics->getOffset().y, c.offsetY);
    EXPECT_FLOAT_EQ(graphics->getScale().x, c.scale);
    EXPECT_FLOAT_EQ(graphics->getScale().y, c.scale);

    const sPresentParameters& p = device().getPresentParameters();
    // The back buffer covers the whole desktop, not just the visible picture, because the bars are
    // drawn into it as well.
    EXPECT_EQ(p.backBufferWidth, UInt(c.desktopW));
    EXPECT_EQ(p.backBufferHeight, UInt(c.desktopH));
    EXPECT_FALSE(p.windowed);
    EXPECT_EQ(p.presentationInterval, PRESENT_INTERVAL_IMMEDIATE);
    EXPECT_TRUE(window->isFullscreen());

    // Both conversions, and the screen matrix that render units use.
    Vector2 onScreen;
    // The result is offset + virtual * scale. On 1280 by 1024 that is 0 + 400 * 1.6 = 640 and 32 +
    // 300 * 1.6 = 512.
    graphics->virtualToScreen(Vector2(400, 300), onScreen);
    EXPECT_FLOAT_EQ(onScreen.x, c.centreX);
    EXPECT_FLOAT_EQ(onScreen.y, c.centreY);
    Vector2 back;
    graphics->screenToVirtual(onScreen, back);
    // Going back divides by a scale such as 1.8 that a float cannot hold exactly, so the round
    // trip is compared with a tolerance.
    EXPECT_NEAR(back.x, 400, 1e-3);
    EXPECT_NEAR(back.y, 300, 1e-3);
    // The matrix has to carry both the scale and the offset, so that vertices transformed by it
    // agree with virtualToScreen.
    const Vector3 viaMatrix = Vector3(400, 300, 0).transform(*graphics->getScreenMatrix());
    EXPECT_FLOAT_EQ(viaMatrix.x, c.centreX);
    EXPECT_FLOAT_EQ(viaMatrix.y, c.centreY);

    // A sprite vertex lands where the letterbox puts it, without the
    // window's half-pixel move.
    device().clearLog();
    frame([&] { graphics->render(rectSprite(400, 300, 500, 400), static_cast<cTexture*>(nullptr), 0, 0); });
    const auto draws = device().draws();
    // The checks below index draws[0] and draws[1], so a wrong count has to end the test here.
    ASSERT_EQ(draws.size(), 2u);  // the sprite, then the bars
    // vertexFloat takes a vertex number and a byte offset into the vertex: x is at 0 and y at 4.
    // vertexUInt reads the colour at 12 in the same way.
    EXPECT_FLOAT_EQ(draws[0].vertexFloat(0, 0), c.centreX);
    EXPECT_FLOAT_EQ(draws[0].vertexFloat(0, 4), c.centreY);

    // The bars: two quads in opaque black covering what the picture does not.
    const auto& bars = draws[1];
    EXPECT_FALSE(bars.indexed);
    // Without indices four triangles are twelve vertices: 0 to 5 form the first bar and 6 to 11
    // the second.
    EXPECT_EQ(bars.primitiveCount, 4u);
    Float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    // Taking the extremes over the six vertices gives the bar's rectangle whatever order its
    // corners are written in.
    for (UInt v = 0; v < 6; ++v) {
        minX = std::min(minX, bars.vertexFloat(v, 0));
        maxX = std::max(maxX, bars.vertexFloat(v, 0));
        minY = std::min(minY, bars.vertexFloat(v, 4));
        maxY = std::max(maxY, bars.vertexFloat(v, 4));
        EXPECT_EQ(bars.vertexUInt(v, 12), 0xFF000000u);
    }
    // Side bars are expected when there is a horizontal offset, otherwise bars above and below. A
    // 4:3 desktop has both offsets at 0 and takes the second branch: the bars are still drawn, but
    // the first spans y 0 to 0 and the second starts at 768, the bottom edge.
    if (c.offsetX > 0) {
        EXPECT_EQ(std::make_pair(minX, maxX), std::make_pair(0.0f, c.offsetX));
        EXPECT_EQ(std::make_pair(minY, maxY), std::make_pair(0.0f, Float(c.desktopH)));
        // Vertex 6 opens the second bar, which starts where the picture ends: 1440 + 240 = 1680 on
        // the 1920 wide desktop.
        EXPECT_FLOAT_EQ(bars.vertexFloat(6, 0), Float(c.visibleW) + c.offsetX);
    } else {
        EXPECT_EQ(std::make_pair(minX, maxX), std::make_pair(0.0f, Float(c.desktopW)));
        EXPECT_EQ(std::make_pair(minY, maxY), std::make_pair(0.0f, c.offsetY));
        EXPECT_FLOAT_EQ(bars.vertexFloat(6, 4), Float(c.visibleH) + c.offsetY);
    }
}

// The three rows cover a desktop wider than 4:3 (bars at the sides), one narrower (1280 / 800 =
// 1.6 is less than 1024 / 600, so bars above and below) and one of exactly 4:3.
INSTANTIATE_TEST_SUITE_P(Desktops, Letterbox,
                         ::testing::Values(sLetterboxCase{1920, 1080, 1440, 1080, 240, 0, 1.8f, 960, 540},
                                           sLetterboxCase{1280, 1024, 1280, 960, 0, 32, 1.6f, 640, 512},
                                           sLetterboxCase{1024, 768, 1024, 768, 0, 0, 1.28f, 512, 384}));

TEST_F(cGraphicsTest, AWindowIsCentredInTheWorkAreaWithAOneToOneBackBuffer) {
    start();
    EXPECT_FALSE(graphics->isFullScreen());
    EXPECT_EQ(graphics->getWidth(), 800);
    EXPECT_EQ(graphics->getHeight(), 600);
    EXPECT_EQ(window->clientSize(), (platform::sSize{800, 600}));
    // Work area 1920 x 1040: the client area starts at ((1920 - 800) / 2,
    // (1040 - 600) / 2).
    EXPECT_EQ(window->position(), (platform::sPoint{560, 220}));
    EXPECT_TRUE(window->isVisible());
    const sPresentParameters& p = device().getPresentParameters();
    EXPECT_EQ(p.backBufferWidth, 800u);
    EXPECT_EQ(p.backBufferHeight, 600u);
    EXPECT_TRUE(p.windowed);
    EXPECT_EQ(p.autoDepthStencilFormat, UInt(FMT_D24S8));

    Rect position;
    graphics->getScreenPosition(position);
    EXPECT_EQ(position, Rect(560, 220, 1360, 820));
    Vector2 out;
    // In a window the two conversions are not inverses. virtualToScreen adds the window's place on
    // the desktop, 10 + 560 and 20 + 220, while screenToVirtual takes a point that is already
    // relative to the client area and returns it unchanged.
    graphics->virtualToScreen(Vector2(10, 20), out);
    EXPECT_EQ(out, Vector2(570, 240));
    graphics->screenToVirtual(Vector2(10, 20), out);
    EXPECT_EQ(out, Vector2(10, 20));

    // Window vertices move half a pixel up and left.
    device().clearLog();
    frame([&] { graphics->render(rectSprite(10, 20, 30, 40), static_cast<cTexture*>(nullptr), 0, 0); });
    const auto draws = device().draws();
    // A window has no bars, so the sprite is the only draw, where the letterboxed screen makes
    // two.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].vertexFloat(0, 0), 9.5f);
    EXPECT_FLOAT_EQ(draws[0].vertexFloat(0, 4), 19.5f);
    // Vertex 3 is the corner opposite vertex 0. Both move by the same half pixel, so the sprite
    // keeps its size of 20 by 20.
    EXPECT_FLOAT_EQ(draws[0].vertexFloat(3, 0), 29.5f);
    EXPECT_FLOAT_EQ(draws[0].vertexFloat(3, 4), 39.5f);
}

TEST_F(cGraphicsTest, AWindowNearTheTopIsMovedOntoTheScreen) {
    sGraphicsConfig config;
    config.workArea = {0, 0, 1920, 640};  // 600 + a 28-pixel frame fits, centred top is 20
    start(config);
    // The frame makes the window 628 pixels high, which fits into 640. It only has to move, not
    // give way to full screen.
    EXPECT_FALSE(graphics->isFullScreen());
    // The centred client top (20) minus the 24-pixel title is negative: the
    // outer rectangle starts at 0.
    EXPECT_EQ(window->position(), (platform::sPoint{560, 24}));
}

// A window larger than the screen holds gives way to the default window,
// said once, and the settings keep the default: the whole picture is seen
// and the mouse lands where it points. Only where even the default window
// does not fit is the game played full screen, letterboxed on the desktop.
TEST_F(cGraphicsTest, AWindowLargerThanTheScreenGivesWayToTheDefaultWindow) {
    // "told" says whether a message box is expected. The default window needs 808 by 628 pixels
    // with its frame, so on 800 by 600 it gives way to full screen without a box, since the
    // settings already asked for the default. The last case goes through both steps, from 1920 by
    // 1080 to the default and then to full screen, and still shows a single box.
    const struct {
        const char* name;
        const char* settings;
        platform::sRect desktop;
        bool told;
        bool fullscreen;
    } cases[] = {
        {"1920 by 1080 on 1024 by 768", R"(width="1920" height="1080" fullscreen="0")", {0, 0, 1024, 768}, true, false},
        {"16000 by 12000 on 1024 by 768",
         R"(width="16000" height="12000" fullscreen="0")",
         {0, 0, 1024, 768},
         true,
         false},
        {"the default window on 800 by 600",
         R"(width="800" height="600" fullscreen="0")",
         {0, 0, 800, 600},
         false,
         true},
        {"1920 by 1080 on 800 by 600", R"(width="1920" height="1080" fullscreen="0")", {0, 0, 800, 600}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recording = std::make_unique<platform::cRecordingMessageBox>();
        // The reference is taken before the pointer is moved away. Moving a unique_ptr leaves the
        // object where it is, so the boxes can still be read through it while it is installed.
        const platform::cRecordingMessageBox& boxes = *recording;
        platform::setMessageBox(std::move(recording));
        sGraphicsConfig config;
        config.settings = c.settings;
        config.desktop = c.desktop;
        // Desktop and work area are the same here, so the frame alone decides whether a window
        // fits.
        config.workArea = c.desktop;
        start(config);
        EXPECT_EQ(boxes.boxes().size(), c.told ? 1u : 0u);
        EXPECT_EQ(graphics->isFullScreen(), c.fullscreen);
        EXPECT_FALSE(graphics->isWindowScaling());
        const sPresentParameters& p = device().getPresentParameters();
        EXPECT_EQ(p.windowed, !c.fullscreen);
        // The 800 by 600 picture fills the window, or the desktop's 4:3 middle.
        Vector2 corner;
        // The far corner shows scale and offset together: a wrong value in either would move it
        // away from the edge of the picture.
        graphics->virtualToScreen(Vector2(800, 600), corner);
        Rect position;
        graphics->getScreenPosition(position);
        if (c.fullscreen) {
            EXPECT_EQ(corner, Vector2(Float(c.desktop.width), Float(c.desktop.height)));
        } else {
            EXPECT_EQ(window->clientSize(), (platform::sSize{800, 600}));
            EXPECT_EQ(p.backBufferWidth, 800u);
            EXPECT_EQ(p.backBufferHeight, 600u);
            // In a window virtualToScreen gives desktop coordinates, so the far corner of the
            // picture has to meet the far corner of the client area.
            EXPECT_EQ(corner, Vector2(position.x2, position.y2));
        }
        // The destructor writes the settings back, so the graphics must be gone before the values
        // are read.
        graphics.reset();
        Int width = 0, height = 0;
        // Starting from the opposite of the expected value makes the check fail if the property is
        // absent and the variable is left alone. The zeros for width and height serve the same
        // purpose.
        Bool stored = !c.fullscreen;
        iSettings::getInstance()->getPropertyT(u"graphics", u"width", width);
        iSettings::getInstance()->getPropertyT(u"graphics", u"height", height);
        iSettings::getInstance()->getPropertyT(u"graphics", u"fullscreen", stored);
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 600);
        EXPECT_EQ(stored, c.fullscreen);
        // Each case starts the engine anew, so the fixture is taken down by hand. GoogleTest calls
        // TearDown once more after the test body, and does not call SetUp between the cases, so
        // TearDown has to bear being repeated.
        TearDown();
        platform::setMessageBox(nullptr);
    }
}

TEST_F(cGraphicsTest, ForceWindowedKeepsTheOuterSizeAndScalesTheMouse) {
    sGraphicsConfig config;
    config.settings = R"(width="1920" height="1080" fullscreen="0")";
    config.constants = R"(force_windowed="1")";
    start(config);
    EXPECT_FALSE(graphics->isFullScreen());
    EXPECT_TRUE(graphics->isWindowScaling());
    // The frame (4 + 4 by 24 + 4) comes off the client area; the back buffer
    // keeps the configured size.
    EXPECT_EQ(window->clientSize(), (platform::sSize{1912, 1052}));
    EXPECT_EQ(device().getPresentParameters().backBufferWidth, 1920u);
    EXPECT_EQ(device().getPresentParameters().backBufferHeight, 1080u);
    // The overlay rectangle follows the client area in real pixels, not the larger back buffer.
    EXPECT_EQ(graphics->getOverlayRect(), Rect(0, 0, 1912, 1052));
    Vector2 out;
    // The mouse is scaled by back buffer over client area: 956 * 1920 / 1912 = 960 and 526 * 1080
    // / 1052 = 540, so the middle of the window is the middle of the picture.
    graphics->screenToVirtual(Vector2(956, 526), out);
    EXPECT_NEAR(out.x, 960, 1e-3);
    EXPECT_NEAR(out.y, 540, 1e-3);
    // This is read while the graphics still exist, so the value does not depend on what the
    // destructor writes.
    Bool stored = true;
    iSettings::getInstance()->getPropertyT(u"graphics", u"fullscreen", stored);
    EXPECT_FALSE(stored);
}

TEST_F(cGraphicsTest, FitsWorkAreaCountsTheWindowFrame) {
    sGraphicsConfig config;
    // This is exactly 800 + 4 + 4 by 600 + 24 + 4, so the first check shows that a window which
    // just fills the work area counts as fitting.
    config.workArea = {0, 0, 808, 628};
    start(config);
    EXPECT_TRUE(graphics->fitsWorkArea(false));
    // One more pixel of title makes the outer height 629 against 628. The changed answer also
    // shows that the frame is looked up at the call and not remembered from the start.
    window->setFrame({4, 25, 4, 4});
    EXPECT_FALSE(graphics->fitsWorkArea(false));
    // The same frame passes with true, so the argument decides whether the extra pixel matters.
    EXPECT_TRUE(graphics->fitsWorkArea(true));
}

TEST_F(cGraphicsTest, SetUpStatesAndTheOrthographicProjection) {
    start();
    auto& d = device();
    // Together these suit flat sprites: pixels with alpha 0 are dropped by the alpha test (greater
    // than 0), the rest are blended by their alpha, either winding is drawn, and with depth off
    // the order of drawing decides what lies on top.
    const std::pair<UInt, UInt> states[] = {
        {RS_ALPHABLENDENABLE, 1},      {RS_ALPHATESTENABLE, 1},
        {RS_ALPHAFUNC, CMP_GREATER},   {RS_ALPHAREF, 0},
        {RS_SRCBLEND, BLEND_SRCALPHA}, {RS_DESTBLEND, BLEND_INVSRCALPHA},
        {RS_BLENDOP, BLENDOP_ADD},     {RS_LIGHTING, 0},
        {RS_CULLMODE, CULL_NONE},      {RS_ZENABLE, 0},
        {RS_ZWRITEENABLE, 0},
    };
    for (const auto& [state, value] : states) {
        // The start value matches none of the expected ones, so a state that the device does not
        // report cannot pass by accident.
        UInt v = 0xDEAD;
        d.getRenderState(state, v);
        EXPECT_EQ(v, value) << "render state " << state;
    }
    // Colour and alpha are both texture times vertex colour, so a white vertex shows the texture
    // as it is. Clamping keeps the opposite edge of a texture from bleeding in at a sprite's
    // border.
    const std::pair<UInt, UInt> stage[] = {
        {TSS_COLOROP, TOP_MODULATE}, {TSS_COLORARG1, TA_TEXTURE},    {TSS_COLORARG2, TA_DIFFUSE},
        {TSS_ALPHAOP, TOP_MODULATE}, {TSS_ALPHAARG1, TA_TEXTURE},    {TSS_ALPHAARG2, TA_DIFFUSE},
        {TSS_TEXCOORDINDEX, 0},      {TSS_ADDRESSU, TADDRESS_CLAMP}, {TSS_ADDRESSV, TADDRESS_CLAMP},
    };
    for (const auto& [type, value] : stage) {
        UInt v = 0xDEAD;
        d.getTextureStageState(0, type, v);
        EXPECT_EQ(v, value) << "stage state " << type;
    }
    sMaterial material;
    d.getMaterial(material);
    EXPECT_EQ(material.diffuse.r, 1.0f);
    EXPECT_EQ(material.power, 7.0f);

    // y grows downwards: the virtual corners land on the clip-space corners.
    const Matrix& p = *graphics->getProjectionMatrix();
    // The mapping is x / 400 - 1 and 1 - y / 300: (0, 0) gives (-1, 1) and (800, 600) gives (1,
    // -1).
    const Vector3 topLeft = Vector3(0, 0, 0).transform(p);
    const Vector3 bottomRight = Vector3(800, 600, 0).transform(p);
    EXPECT_FLOAT_EQ(topLeft.x, -1);
    EXPECT_FLOAT_EQ(topLeft.y, 1);
    EXPECT_FLOAT_EQ(bottomRight.x, 1);
    EXPECT_FLOAT_EQ(bottomRight.y, -1);
    // A depth of 8000 lands on 1, the far end of the clip range, so anything deeper would be
    // clipped.
    EXPECT_FLOAT_EQ(Vector3(0, 0, 8000).transform(p).z, 1);
    EXPECT_EQ(*graphics->getViewMatrix(), Matrix());
    // A window needs neither scale nor offset, so the screen matrix stays as a default-built one.
    // Full screen puts the letterbox into it.
    EXPECT_EQ(*graphics->getScreenMatrix(), Matrix());
    sMatrix onDevice;
    d.getTransform(TS_PROJECTION, onDevice);
    // The engine's matrix is a flat array and the device's is four rows of four, so row 3, column
    // 1 is element 3 * 4 + 1 = 13. That element holds the vertical shift, and a transposed copy
    // would have it at [1][3] and fail.
    EXPECT_EQ(onDevice.m[0][0], p.m[0]);
    EXPECT_EQ(onDevice.m[3][1], p.m[13]);
}

TEST_F(cGraphicsTest, LightConfigurationsComeFromTheConstants) {
    sGraphicsConfig config;
    // The count promises two configurations but only lights0 is described, so the second has to
    // exist and be empty. The raw strings are joined as they stand, so the space at the start of
    // each later one keeps the attributes apart.
    config.sections = R"(<lightConfig count="2"/>)"
                      R"(<lights0 count="2" ambient="0x80402010" light_0_type="3" light_0_direction="0 2 0")"
                      R"( light_1_type="1" light_1_diffuse="0xFF00FF00" light_1_position="1 2 3")"
                      R"( light_1_range="50" light_1_attenuation1="0.5"/>)";
    start(config);
    const auto& configs = graphics->getLightConfigs();
    // The sizes are asserted because the lines below index into both lists.
    ASSERT_EQ(configs.size(), 2u);
    ASSERT_EQ(configs[0].m_lights.size(), 2u);
    EXPECT_TRUE(configs[1].m_lights.empty());
    EXPECT_EQ(configs[0].m_ambient.toARGB(), 0x80402010u);
    const sLight& sun = configs[0].m_lights[0];
    EXPECT_EQ(sun.type, UInt(LIGHT_DIRECTIONAL));
    // Configured with y up, stored with y down and normalised.
    EXPECT_NEAR(sun.direction.x, 0, 1e-6);
    // The configured (0, 2, 0) becomes (0, 1, 0) by normalising and (0, -1, 0) by turning y over.
    // The tolerance is wider here than for x and z, which leaves room for an approximate
    // normalisation.
    EXPECT_NEAR(sun.direction.y, -1, 1e-2);
    EXPECT_NEAR(sun.direction.z, 0, 1e-6);
    const sLight& lamp = configs[0].m_lights[1];
    EXPECT_EQ(lamp.type, UInt(LIGHT_POINT));
    // The colour 0xFF00FF00 is alpha, red, green, blue, with each byte divided by 255, so green is
    // 1 and red is 0.
    EXPECT_EQ(lamp.diffuse.g, 1.0f);
    EXPECT_EQ(lamp.diffuse.r, 0.0f);
    EXPECT_EQ(lamp.position.z, 3.0f);
    EXPECT_EQ(lamp.range, 50.0f);
    EXPECT_EQ(lamp.attenuation1, 0.5f);
}

TEST_F(cGraphicsTest, TheDestructorWritesTheGraphicsSettingsBack) {
    sGraphicsConfig config;
    // No fullscreen value is given, so the false read back below also shows that a window is the
    // default and that the destructor stores it.
    config.settings = R"(width="800" height="600")";
    start(config);
    // The new size has to reach the settings as reserve_sprite_count, which shows that the
    // destructor writes the current state and not the values read at the start.
    graphics->resizeBuffers(2048);
    graphics.reset();
    auto* settings = iSettings::getInstance();
    Int width = 0;
    Bool fullscreen = true;
    UInt reserve = 0;
    settings->getPropertyT(u"graphics", u"width", width);
    settings->getPropertyT(u"graphics", u"fullscreen", fullscreen);
    settings->getPropertyT(u"graphics", u"reserve_sprite_count", reserve);
    EXPECT_EQ(width, 800);
    EXPECT_FALSE(fullscreen);
    EXPECT_EQ(reserve, 2048u);
    // Both instance pointers are cleared with the object, so later code sees null and not a
    // dangling pointer.
    EXPECT_EQ(iGraphics::getInstance(), nullptr);
    EXPECT_EQ(iGraphicsFactory::getInstance(), nullptr);
}

// A window the settings ask for that cannot be made gives way to the default
// window, 800 x 600 in a window: the player is told in one box that names
// the settings file, the values and why, and the settings hold the default,
// so the values that failed are not written back. A window that can be made
// is kept without a word.
TEST_F(cGraphicsTest, AWindowThatCannotBeMadeGivesWayToTheDefaultWindowAndIsNotWrittenBack) {
    // Each case pairs a settings text with the limits of the pretended device and the reason
    // expected in the box. An empty reason means that the values are kept and no box appears.
    struct Case {
        const char* name;
        const char* settings;  // as the box shows them
        UInt refusals;         // device creations the system refuses
        UInt largest;          // the widest and highest back buffer of the device
        const char* why;       // empty: kept as asked
    };
    // Several cases fix which reason wins. With a width of 100000 and a height of -1 the negative
    // height is named, and -99999999999 is reported as negative, not as too large. The screen's
    // limit is the work area less the frame, 1920 - 8 = 1912 by 1040 - 28 = 1012, so 1012 is kept
    // and 1013 is not. That limit is for windows: in full screen the device's largest back buffer
    // counts. With one refusal the first device creation fails and the one for the default window
    // succeeds.
    const Case cases[] = {
        {"negative height", R"(width="800" height="-1" fullscreen="0")", 0, 16384, "a window cannot be -1 pixels high"},
        {"zero width", R"(width="0" height="600")", 0, 16384, "a window cannot be 0 pixels wide"},
        {"huge width, negative height", R"(width="100000" height="-1")", 0, 16384, "a window cannot be -1 pixels high"},
        {"not a number", R"(width="abc" height="600")", 0, 16384, "the width is not a number"},
        {"beyond a number", R"(width="800" height="99999999999")", 0, 16384, "the height 99999999999 is too large"},
        {"below a number", R"(width="-99999999999" height="600")", 0, 16384,
         "a window cannot be -99999999999 pixels wide"},
        {"larger than the screen holds", R"(width="1920" height="1080" fullscreen="0")", 0, 16384,
         "a window of 1920 by 1080 pixels is larger than the screen holds (1912 by 1012 at most)"},
        {"far larger than the screen holds", R"(width="16000" height="12000")", 0, 16384,
         "a window of 16000 by 12000 pixels is larger than the screen holds (1912 by 1012 at most)"},
        {"just higher than the screen holds", R"(width="1024" height="1013" fullscreen="0")", 0, 16384,
         "a window of 1024 by 1013 pixels is larger than the screen holds (1912 by 1012 at most)"},
        {"as large as the screen holds", R"(width="1912" height="1012" fullscreen="0")", 0, 16384, ""},
        {"full screen neither 0 nor 1", R"(width="800" height="600" fullscreen="yes")", 0, 16384,
         "fullscreen must be 0 (a window) or 1"},
        {"full screen 2", R"(width="800" height="600" fullscreen="2")", 0, 16384,
         "fullscreen must be 0 (a window) or 1"},
        {"one pixel", R"(width="1" height="1" fullscreen="0")", 0, 16384,
         "a window of 1 by 1 pixels is too small to play in (320 by 240 at least)"},
        {"one pixel wide", R"(width="1" height="600" fullscreen="0")", 0, 16384,
         "a window of 1 by 600 pixels is too small to play in (320 by 240 at least)"},
        {"just below the least height", R"(width="800" height="239")", 0, 16384,
         "a window of 800 by 239 pixels is too small to play in (320 by 240 at least)"},
        {"an exponent", R"(width="1e3" height="600" fullscreen="0")", 0, 16384,
         "the width \"1e3\" is not written as a whole number"},
        {"a huge exponent", R"(width="1e300" height="600" fullscreen="0")", 0, 16384,
         "the width \"1e300\" is not written as a whole number"},
        {"a leading zero", R"(width="0800" height="600" fullscreen="0")", 0, 16384,
         "the width \"0800\" is not written as a whole number"},
        {"the least window", R"(width="320" height="240" fullscreen="0")", 0, 16384, ""},
        {"wider than the device makes, full screen", R"(width="100000" height="600" fullscreen="1")", 0, 16384,
         "the graphics of this computer cannot make a window 100000 pixels wide (16384 at most)"},
        {"higher than the device makes, full screen", R"(width="800" height="3000" fullscreen="1")", 0, 2048,
         "the graphics of this computer cannot make a window 3000 pixels high (2048 at most)"},
        {"refused by the device", R"(width="1024" height="768" fullscreen="1")", 1, 16384,
         "the graphics of this computer cannot make it"},
        {"a window that can be made", R"(width="1024" height="768" fullscreen="0")", 0, 16384, ""},
        {"full screen", R"(width="800" height="600" fullscreen="1")", 0, 16384, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto recording = std::make_unique<platform::cRecordingMessageBox>();
        const platform::cRecordingMessageBox& boxes = *recording;
        platform::setMessageBox(std::move(recording));
        sGraphicsConfig config;
        config.settings = c.settings;
        // prepare sets up the system without building the graphics. The limits and refusals must
        // be in place before the constructor below, because that is where the device is created.
        prepare(config);
        system->caps().maxTargetSize = c.largest;
        system->failures().failCreateDevice = c.refusals;
        graphics = std::make_unique<cGraphics>(nullptr);

        const bool fallsBack = *c.why != 0;
        if (fallsBack) {
            ASSERT_EQ(boxes.boxes().size(), 1u);
            const platform::sMessageBox& box = boxes.boxes().front();
            EXPECT_EQ(box.caption, "Settings");
            // The text is matched in two pieces, since the folder between the opening quote and
            // /sys/settings.xml depends on where the test runs.
            EXPECT_NE(box.text.find(std::string("(") + c.settings + " in \""), std::string::npos) << box.text;
            const std::string said = "/sys/settings.xml\"): " + std::string(c.why) + ". It opens in its default window";
            EXPECT_NE(box.text.find(said + " of 800 by 600 instead"), std::string::npos) << box.text;
            EXPECT_FALSE(graphics->isFullScreen());
            const sPresentParameters& p = device().getPresentParameters();
            EXPECT_EQ(p.backBufferWidth, 800u);
            EXPECT_EQ(p.backBufferHeight, 600u);
            // The default is a window even when the failed settings asked for full screen, as the
            // refused 1024 by 768 case does.
            EXPECT_TRUE(p.windowed);
            EXPECT_EQ(window->clientSize(), (platform::sSize{800, 600}));
        } else {
            EXPECT_TRUE(boxes.boxes().empty());
        }

        // What the settings file gets at the end.
        graphics.reset();
        Int width = 0, height = 0;
        Bool full = true;
        iSettings::getInstance()->getPropertyT(u"graphics", u"width", width);
        iSettings::getInstance()->getPropertyT(u"graphics", u"height", height);
        iSettings::getInstance()->getPropertyT(u"graphics", u"fullscreen", full);
        if (fallsBack) {
            EXPECT_EQ(width, 800);
            EXPECT_EQ(height, 600);
            EXPECT_FALSE(full);
        } else {
            // The values read back are spelled out again and looked up in the original text. A
            // case that is kept must therefore give width, height and fullscreen in this order and
            // with single spaces, as in width="320" height="240" fullscreen="0".
            const std::string kept = "width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                                     "\" fullscreen=\"" + (full ? "1" : "0");
            EXPECT_NE(std::string(c.settings).find(kept), std::string::npos) << kept;
        }
        // As above, each case builds its own engine, so the old one has to be taken down before
        // the next prepare.
        TearDown();
        platform::setMessageBox(nullptr);
    }
}

TEST_F(cGraphicsTest, BarTexturesTileOutwardsFromThePicture) {
    sGraphicsConfig config;
    config.settings = R"(width="800" height="600" fullscreen="1")";
    config.constants = R"(left_border_texture="bar.tga" up_border_texture="bar.tga")"
                       R"( left_border_texture_size="60 30 0")";
    // The texture file has to exist before the graphics are built, so the set-up is split here and
    // the constructor is called after the file is written.
    prepare(config);
    // A 2 x 2 white TGA for the bars.
    std::string tga(18, '\0');
    // Only these header bytes differ from zero: type 2 is uncompressed true colour, 12 and 14 are
    // the low bytes of width and height, 16 is the bits per pixel, and 0x28 means eight alpha bits
    // with the top row first.
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 32;
    tga[17] = 0x28;
    // Two by two pixels of four bytes each are 16 bytes, all at full value: opaque white.
    tga += std::string(16, '\xFF');
    file("bar.tga", tga);
    graphics = std::make_unique<cGraphics>(nullptr);
    EXPECT_TRUE(graphics->isBorderShown());
    device().clearLog();
    // Nothing is rendered in this frame, so the single draw that follows is the bars, which do not
    // depend on any sprite.
    frame([] {});
    const auto draws = device().draws();
    ASSERT_EQ(draws.size(), 1u);
    const auto& bars = draws[0];
    EXPECT_NE(bars.texture, nullptr);
    // The coordinates run well outside 0 to 1, so the address mode must wrap. Under clamp the
    // texture's edge would be smeared across the bar.
    EXPECT_EQ(bars.stageState(TSS_ADDRESSU), UInt(TADDRESS_WRAP));
    // Left bar: x 0..240, u = (x - 240) / 60 + 1: 1 at the picture, -3 at
    // the screen edge; v = y / 30.
    for (UInt v = 0; v < 6; ++v) {
        const Float x = bars.vertexFloat(v, 0), y = bars.vertexFloat(v, 4);
        EXPECT_FLOAT_EQ(bars.vertexFloat(v, 16), (x - 240) / 60 + 1);
        EXPECT_FLOAT_EQ(bars.vertexFloat(v, 20), y / 30);
        // Textured bars use white vertices so that the modulate stage leaves the texture's colours
        // alone. The untextured bars are black.
        EXPECT_EQ(bars.vertexUInt(v, 12), 0xFFFFFFFFu);
    }
    // Right bar: u = 1 - (x - 1680) / 60.
    for (UInt v = 6; v < 12; ++v) EXPECT_FLOAT_EQ(bars.vertexFloat(v, 16), 1 - (bars.vertexFloat(v, 0) - 1680) / 60);
    // Addressing goes back to clamp after the bars.
    UInt address = 0;
    // Sprites rely on the clamp from the set-up, so a wrap left behind by the bars would carry
    // over into the next frame.
    device().getTextureStageState(0, TSS_ADDRESSU, address);
    EXPECT_EQ(address, UInt(TADDRESS_CLAMP));
}

}  // namespace
