// Shaders, meshes and animations drawn by the renderer on the OpenGL device,
// in a hidden window under the virtual display (Mesa's software rasteriser),
// checked through read-back. Skipped when there is no display.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Animation.h"
#include "graphics/FontRenderTarget.h"
#include "graphics/Graphics.h"
#include "graphics/Mesh.h"
#include "graphics/Shader.h"
#include "platform/graphics/GLDevice.h"
#include "platform/graphics/vs11/Vs11.h"
#include "platform/window/Window.h"
#include "support/GameFolders.h"
#include "support/GraphicsFiles.h"
#include "support/SdlTestSupport.h"
#include "support/UiSupport.h"
#include "support/OwnDisplay.h"
#include "support/Unavailable.h"

// Mesa's driver and the desktop bus keep a few allocations for the life of the
// process; leak checking would report them at exit.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:libgallium\nleak:swrast_dri.so\nleak:libLLVM\n";
}

using namespace Engine;
namespace gfx = platform::gfx;
using qvtest::MeshVertex;

namespace {

constexpr Int kWidth = 320, kHeight = 240;

// The window service unloads the GL driver when it ends, before the leak
// checker runs at exit; allocations the driver keeps would then come from an
// unknown module that no suppression can name. Every library loaded so far
// stays mapped until the process ends.
void pinLoadedLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

class GLResources : public ::testing::Test {
protected:
    void SetUp() override {
        // No session bus is needed, and Mesa draws on one thread (its worker
        // threads' hand-offs confuse the sanitizers).
        qvtest::avoidSessionBusAutolaunch();
        setenv("LP_NUM_THREADS", "0", 0);
        if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;

        folders = std::make_unique<qvtest::cGameFolders>();
        folders->data("sys/constants.xml",
                      std::string("<main><game app_directory=\"") + qvtest::cGameFolders::kAppDirectory +
                          "\"/><graphics/>"
                          // One white directional light shining along +x,
                          // a dim grey ambient.
                          R"(<lightConfig count="1"/><lights0 count="1" ambient="0xFF202020" light_0_type="3")"
                          R"( light_0_diffuse="0xFFFFFFFF" light_0_direction="1 0 0"/></main>)");
        folders->data("sys/settings.xml", "<main><graphics width=\"" + std::to_string(kWidth) + "\" height=\"" +
                                              std::to_string(kHeight) + "\" fullscreen=\"0\"/></main>");
        folders->start(true, true);

        platform::setWindow(platform::createSdlWindow());
        windowSet = true;
        platform::sWindowCreate params;
        params.title = "resources";
        params.width = kWidth;
        params.height = kHeight;
        if (!platform::window().create(params)) QV_UNAVAILABLE() << "no window: " << platform::window().errorText();
        platform::window().hide();
        platform::gfx::setGraphicsSystem(platform::gfx::createGLGraphicsSystem());
        try {
            graphics = std::make_unique<cGraphics>(nullptr);
        } catch (const String& trace) {
            QV_UNAVAILABLE() << "no OpenGL device: " << trace << " " << gfx::lastGLDeviceError();
        }
        pinLoadedLibraries();
        platform::window().hide();
    }

    void TearDown() override {
        graphics.reset();
        gfx::setGraphicsSystem(nullptr);
        if (windowSet) {
            platform::window().destroy();
            platform::setWindow(nullptr);
        }
        if (folders) folders->stop();
    }

    // Draws one frame and reads the whole back buffer.
    template <class F>
    std::vector<UInt> frame(F&& body) {
        graphics->beginRender();
        body();
        graphics->endRender();
        const gfx::sPresentParameters& p = graphics->getPresentParameters();
        width = static_cast<Int>(p.backBufferWidth);
        height = static_cast<Int>(p.backBufferHeight);
        std::vector<UInt> argb;
        EXPECT_EQ(graphics->getDevice()->readBackBuffer({0, 0, width, height}, argb), gfx::kOk);
        return argb;
    }

    // The back-buffer pixel of a virtual-screen position (in a window the
    // back buffer is the virtual screen, stretched if anything).
    [[nodiscard]] Int column(Float x) const { return static_cast<Int>(x * static_cast<Float>(width) / kWidth); }
    [[nodiscard]] Int row(Float y) const { return static_cast<Int>(y * static_cast<Float>(height) / kHeight); }

    UInt at(const std::vector<UInt>& pixels, Float x, Float y) {
        const Int px = column(x), py = row(y);
        if (px < 0 || py < 0 || px >= width || py >= height) return 0xDEADBEEF;
        return pixels[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)];
    }

    // Columns of the middle row (virtual y) whose green channel is above a
    // half: the horizontal extent of what was drawn there, in back-buffer
    // pixels; {-1, -1} when nothing.
    std::pair<Int, Int> litColumns(const std::vector<UInt>& pixels, Float y) {
        const Int r = row(y);
        std::pair<Int, Int> span{-1, -1};
        if (r < 0 || r >= height) return span;
        for (Int x = 0; x < width; ++x)
            if (((pixels[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(x)] >> 8) & 0xFF) >
                0x80) {
                if (span.first < 0) span.first = x;
                span.second = x;
            }
        return span;
    }

    // A mesh control's render unit: local y up, placed at (x, y) of the
    // virtual screen at depth 5 (as cControl builds it). Meshes are made in
    // pixels: a scaled world would scale the normals too, as the device's
    // lighting takes them, and dim the light.
    static iGraphics::sUnit unitAt(iMesh* mesh, Float x, Float y) {
        iGraphics::sUnit unit;
        unit.m_mesh = mesh;
        const Matrix flip = Matrix::fromAxes(Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, -1), Vector3(0, 0, 0));
        unit.m_world = flip * Matrix::translation(Vector3(x, y, 5));
        unit.m_material.m_diffuse = DXColor(1, 1, 1, 1);
        unit.m_material.m_ambient = DXColor(1, 1, 1, 1);
        return unit;
    }

    static std::unique_ptr<iMesh> mesh(const std::string& bytes) {
        return std::unique_ptr<iMesh>(iMesh::create("test.mesh", bytes.data(), static_cast<ULong>(bytes.size())));
    }

    std::unique_ptr<qvtest::cGameFolders> folders;
    bool windowSet = false;
    qvtest::ManualTimer timer{0.02f};
    std::unique_ptr<cGraphics> graphics;
    Int width = 0, height = 0;
};

// Two triangles of each winding over the same quad, so that culling never
// hides it whichever way the transforms turn it.
std::vector<std::uint16_t> bothWindings(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    return {a, b, c, a, c, d, a, c, b, a, d, c};
}

int green(UInt argb) { return static_cast<int>((argb >> 8) & 0xFF); }

}  // namespace

TEST_F(GLResources, PassthroughShaderDrawsTheSamePixelsAsNone) {
    std::vector<std::uint32_t> tokens;
    std::string error;
    ASSERT_TRUE(
        platform::assembleVs11("vs.1.1\n"
                               "dp4 oPos.x, v0, c0\n"
                               "dp4 oPos.y, v0, c1\n"
                               "dp4 oPos.z, v0, c2\n"
                               "dp4 oPos.w, v0, c3\n"
                               "mov oD0, v5\n"
                               "mov oT0, v7\n",
                               tokens, error))
        << error;
    cShader shader("pass.vsh", tokens.data(), static_cast<ULong>(tokens.size() * 4));
    ASSERT_NE(shader.getHandle(), 0u);

    // Text from the text render target on a quad with four corner colours.
    cFontRenderTarget text(u"Shader 42");
    ASSERT_NE(text.getDeviceTexture(), nullptr);
    iGraphics::sSprite sprite;
    sprite.m_topLeft = {20, 40, 0xFFFF0000};
    sprite.m_topRight = {180, 40, 0xFF00FF00};
    sprite.m_bottomLeft = {20, 90, 0xFF0000FF};
    sprite.m_bottomRight = {180, 90, 0xFFFFFFFF};

    const std::vector<UInt> plain = frame([&] { graphics->render(sprite, &text, 0, 0); });
    iGraphics::sSprite shaded = sprite;
    shaded.setShader(&shader);
    const std::vector<UInt> through = frame([&] { graphics->render(shaded, &text, 0, 0); });
    shaded.setShader(nullptr);

    ASSERT_EQ(plain.size(), through.size());
    int drawn = 0, differing = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] & 0xFFFFFF) ++drawn;
        for (int shift : {0, 8, 16})
            if (std::abs(int((plain[i] >> shift) & 0xFF) - int((through[i] >> shift) & 0xFF)) > 2) {
                ++differing;
                break;
            }
    }
    EXPECT_GT(drawn, 50) << "the text was drawn";
    EXPECT_EQ(differing, 0);
}

TEST_F(GLResources, ASpritesShaderConstantsReachItsShader) {
    // The vertex colour comes from register c4, which only the sprite's
    // constants fill.
    std::vector<std::uint32_t> tokens;
    std::string error;
    ASSERT_TRUE(
        platform::assembleVs11("vs.1.1\n"
                               "dp4 oPos.x, v0, c0\n"
                               "dp4 oPos.y, v0, c1\n"
                               "dp4 oPos.z, v0, c2\n"
                               "dp4 oPos.w, v0, c3\n"
                               "mov oD0, c4\n",
                               tokens, error))
        << error;
    cShader shader("tint.vsh", tokens.data(), static_cast<ULong>(tokens.size() * 4));
    ASSERT_NE(shader.getHandle(), 0u);

    const Float green[4] = {0, 1, 0, 1};
    iGraphics::SHADER_CONSTANTS constants{{4, green, 1}};
    iGraphics::sSprite sprite;
    sprite.m_topLeft = {20, 20, 0xFFFF0000};
    sprite.m_topRight = {100, 20, 0xFFFF0000};
    sprite.m_bottomLeft = {20, 60, 0xFFFF0000};
    sprite.m_bottomRight = {100, 60, 0xFFFF0000};
    sprite.setShader(&shader);
    sprite.m_constants = &constants;
    const std::vector<UInt> pixels = frame([&] { graphics->render(sprite, static_cast<cTexture*>(nullptr), 0, 0); });
    sprite.setShader(nullptr);
    EXPECT_EQ(at(pixels, 60, 40) & 0xFFFFFF, 0x00FF00u) << "green from the constant, not the red corners";
    EXPECT_EQ(at(pixels, 150, 100) & 0xFFFFFF, 0u);
}

TEST_F(GLResources, LitMeshIsBrighterOnTheLitSide) {
    // Two quads side by side; the left one faces -x (towards the light's
    // origin), the right one +x (away from it).
    std::vector<MeshVertex> v(8);
    const Float xs[8] = {-1, 0, 0, -1, 0, 1, 1, 0};
    const Float ys[8] = {-1, -1, 1, 1, -1, -1, 1, 1};
    for (int i = 0; i < 8; ++i) {
        v[i].x = xs[i] * 40;
        v[i].y = ys[i] * 40;
        v[i].nx = i < 4 ? -1.0f : 1.0f;
        v[i].nz = 0;
    }
    std::vector<std::uint16_t> indices = bothWindings(0, 1, 2, 3);
    for (std::uint16_t i : bothWindings(4, 5, 6, 7)) indices.push_back(i);
    std::unique_ptr<iMesh> quads = mesh(qvtest::meshFile(0x12, v, indices));

    iGraphics::sUnit unit = unitAt(quads.get(), 100, 75);
    unit.m_lit = true;
    unit.m_lightTable = 0;
    const std::vector<UInt> pixels = frame([&] { graphics->render(unit, 0, 0); });
    const int lit = green(at(pixels, 80, 75)), dark = green(at(pixels, 120, 75));
    EXPECT_GT(lit, 200);
    EXPECT_GT(dark, 10) << "the ambient light reaches the far side";
    EXPECT_LT(dark, 80);
    EXPECT_EQ(at(pixels, 20, 20) & 0xFFFFFF, 0u) << "the background stays black";
}

TEST_F(GLResources, SkinnedMeshMovesWithItsBones) {
    // A quad whose left edge hangs on bone 0 and right edge on bone 1.
    std::vector<MeshVertex> v = qvtest::quadVertices();
    for (MeshVertex& vertex : v) vertex.x *= 20, vertex.y *= 20;
    v[1].bones[0] = v[2].bones[0] = 1;
    const std::vector<qvtest::Matrix16> binds{qvtest::identity16(), qvtest::identity16()};
    std::unique_ptr<iMesh> skinned = mesh(qvtest::meshFile(0x111C, v, bothWindings(0, 1, 2, 3), &binds));
    ASSERT_NE(skinned->getBones(), nullptr);

    // Bone 0 stays; bone 1 moves 20 pixels along x between time 0 and 1.
    const std::string animBytes = qvtest::animFile(
        2, {{-1, {{qvtest::identity16(), 0}}},
            {-1, {{qvtest::translation16(0, 0, 0), 0}, {qvtest::translation16(20, 0, 0), 1}}}});
    cAnimation anim("stretch.anim", {animBytes.data(), static_cast<ULong>(animBytes.size())});

    iGraphics::sUnit unit = unitAt(skinned.get(), 80, 75);
    unit.m_animation = &anim;
    unit.m_time = 0;
    const std::pair<Int, Int> rest = litColumns(frame([&] { graphics->render(unit, 0, 0); }), 75);
    unit.m_time = 1;
    const std::pair<Int, Int> stretched = litColumns(frame([&] { graphics->render(unit, 0, 0); }), 75);

    ASSERT_GE(rest.first, 0) << "the quad was drawn";
    const Int unit20 = column(20) - column(0);  // 20 pixels of the virtual screen
    EXPECT_NEAR(rest.second - rest.first + 1, 2 * unit20, 2);
    EXPECT_NEAR(stretched.first, rest.first, 1) << "the edge on bone 0 stays";
    EXPECT_NEAR(stretched.second - rest.second, unit20, 2) << "the edge on bone 1 moves with it";
}
