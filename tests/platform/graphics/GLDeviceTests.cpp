// The OpenGL device in a real (hidden) window under the virtual display,
// drawn by Mesa's software rasteriser and checked through read-back.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/filesystem/FileSystem.h"
#include "platform/graphics/DeviceObjects.h"
#include "platform/graphics/GLDevice.h"
#include "platform/graphics/vs11/Vs11.h"
#include "support/OwnDisplay.h"
#include "support/Unavailable.h"
#include "support/SpriteVertex.h"
#include "support/TempDir.h"

using namespace platform::gfx;

namespace {

constexpr UInt kW = 64, kH = 48;

using qvtest::sSpriteVertex;

struct sNormalVertex {
    float x, y, z;
    float nx, ny, nz;
};

struct sSkinVertex {
    float x, y, z;
    float w0, w1, w2;
    std::uint8_t bones[4];
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(sSkinVertex) == 48);

sMatrix orthoOffCenter(float l, float r, float b, float t, float zn, float zf) {
    sMatrix m;
    m.m[0][0] = 2 / (r - l);
    m.m[1][1] = 2 / (t - b);
    m.m[2][2] = 1 / (zf - zn);
    m.m[3][0] = (l + r) / (l - r);
    m.m[3][1] = (t + b) / (b - t);
    m.m[3][2] = zn / (zn - zf);
    return m;
}

sMatrix translation(float x, float y, float z) {
    sMatrix m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

int channel(UInt argb, int shift) { return int((argb >> shift) & 0xFF); }

class GLDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // Mesa's software rasteriser hands work to threads in ways the thread
        // checker cannot see; one thread draws the same pixels.
        setenv("LP_NUM_THREADS", "0", 0);
        if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) QV_UNAVAILABLE() << "no display: " << SDL_GetError();
        m_video = true;
        // The depth and stencil the window layer asks for: frames then go
        // straight into the window's back buffer.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        m_window = SDL_CreateWindow("gl device test", 0, 0, int(kW), int(kH), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m_window) QV_UNAVAILABLE() << "no window: " << SDL_GetError();
        remakeDevice({});
    }

    // The renderer's 2D set-up: y down, pixel coordinates, no lighting.
    void setUp2D(UInt height) {
        dev->setTransform(TS_PROJECTION, orthoOffCenter(0, float(kW), float(height), 0, -8000, 8000));
        dev->setRenderState(RS_LIGHTING, 0);
        dev->setRenderState(RS_CULLMODE, CULL_NONE);
        dev->setRenderState(RS_ZENABLE, 0);
        dev->setTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
        dev->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
        dev->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        dev->setTextureStageState(0, TSS_ADDRESSU, TADDRESS_CLAMP);
        dev->setTextureStageState(0, TSS_ADDRESSV, TADDRESS_CLAMP);
    }

    // A new graphics system and device on the window (the buffers made for
    // the last one let go), keeping linked programs in programFolder ("" none),
    // with the 2D set-up.
    void remakeDevice(const std::string& programFolder) {
        for (auto* b : m_buffers) b->release();
        for (auto* b : m_indexBuffers) b->release();
        m_buffers.clear();
        m_indexBuffers.clear();
        dev.reset();
        system = createGLGraphicsSystem(programFolder);
        sPresentParameters p;
        p.backBufferWidth = kW;
        p.backBufferHeight = kH;
        p.windowed = true;
        p.autoDepthStencilFormat = FMT_D24S8;
        ASSERT_EQ(system->createDevice(m_window, p, dev), kOk) << lastGLDeviceError();
        setUp2D(kH);
    }

    void TearDown() override {
        for (auto* b : m_buffers) b->release();
        for (auto* b : m_indexBuffers) b->release();
        dev.reset();
        system.reset();
        if (m_window) SDL_DestroyWindow(m_window);
        (void)m_video;  // video stays up: unloading the GL driver hides its allocations from leak reports
    }

    template <class V>
    void drawVertices(const std::vector<V>& v, UInt fvf, UInt type = PT_TRIANGLELIST) {
        iVertexBuffer* vb = nullptr;
        ASSERT_EQ(dev->createVertexBuffer(UInt(v.size() * sizeof(V)), USAGE_WRITEONLY, fvf, POOL_MANAGED, vb), kOk);
        m_buffers.push_back(vb);
        void* p = nullptr;
        ASSERT_EQ(vb->lock(0, 0, p, 0), kOk);
        std::memcpy(p, v.data(), v.size() * sizeof(V));
        vb->unlock();
        dev->setStreamSource(0, vb, sizeof(V));
        dev->setVertexShader(fvf);
        const UInt prims = type == PT_TRIANGLELIST ? UInt(v.size() / 3) : UInt(v.size() - 2);
        ASSERT_EQ(dev->drawPrimitive(type, 0, prims), kOk);
    }

    // A sprite quad the way the renderer writes it in a window: corners moved
    // by half a pixel, two indexed triangles.
    void drawQuad(float x0, float y0, float x1, float y1, UInt color, float u1 = 1, float v1 = 1) {
        const float o = -0.5f;
        const std::vector<sSpriteVertex> v = {{x0 + o, y0 + o, 0, color, 0, 0},
                                              {x1 + o, y0 + o, 0, color, u1, 0},
                                              {x0 + o, y1 + o, 0, color, 0, v1},
                                              {x1 + o, y1 + o, 0, color, u1, v1}};
        iVertexBuffer* vb = nullptr;
        iIndexBuffer* ib = nullptr;
        ASSERT_EQ(dev->createVertexBuffer(4 * 24, USAGE_WRITEONLY | USAGE_DYNAMIC, FVF_SPRITE, POOL_DEFAULT, vb), kOk);
        ASSERT_EQ(dev->createIndexBuffer(12, USAGE_WRITEONLY | USAGE_DYNAMIC, FMT_INDEX16, POOL_DEFAULT, ib), kOk);
        m_buffers.push_back(vb);
        m_indexBuffers.push_back(ib);
        void* p = nullptr;
        vb->lock(0, 0, p, LOCK_DISCARD);
        std::memcpy(p, v.data(), 96);
        vb->unlock();
        const std::uint16_t idx[6] = {0, 2, 1, 1, 2, 3};
        ib->lock(0, 0, p, LOCK_DISCARD);
        std::memcpy(p, idx, 12);
        ib->unlock();
        dev->setStreamSource(0, vb, 24);
        dev->setIndices(ib, 0);
        dev->setVertexShader(FVF_SPRITE);
        ASSERT_EQ(dev->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2), kOk);
    }

    iTexture* makeTexture(UInt w, UInt h, const std::vector<UInt>& texels) {
        iTexture* t = nullptr;
        EXPECT_EQ(dev->createTexture(w, h, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, t), kOk);
        sLockedRect lr;
        t->lockRect(0, lr, nullptr, 0);
        for (UInt y = 0; y < h; ++y)
            std::memcpy(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch, &texels[y * w], w * 4);
        t->unlockRect(0);
        return t;
    }

    UInt pixel(int x, int y) {
        std::vector<UInt> px;
        EXPECT_EQ(dev->readBackBuffer({x, y, x + 1, y + 1}, px), kOk);
        return px.empty() ? 0xDEADBEEFu : px[0];
    }

    void begin(UInt clear = 0xFF000000u) {
        ASSERT_EQ(dev->clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, clear, 1.0f, 0), kOk);
        ASSERT_EQ(dev->beginScene(), kOk);
    }
    void end() { ASSERT_EQ(dev->endScene(), kOk); }

    std::unique_ptr<iGraphicsSystem> system;
    std::unique_ptr<iGraphicsDevice> dev;

private:
    bool m_video = false;
    SDL_Window* m_window = nullptr;
    std::vector<iVertexBuffer*> m_buffers;
    std::vector<iIndexBuffer*> m_indexBuffers;
};

#define EXPECT_NEAR_ARGB(actual, expected, tol)                                                                   \
    do {                                                                                                          \
        const UInt a_ = (actual), e_ = (expected);                                                                \
        for (int s_ : {0, 8, 16})                                                                                 \
            EXPECT_NEAR(channel(a_, s_), channel(e_, s_), tol) << std::hex << "got 0x" << a_ << " want 0x" << e_; \
    } while (0)

}  // namespace

TEST_F(GLDevice, ColouredQuadCoversExactlyItsPixels) {
    begin();
    drawQuad(10, 8, 30, 20, 0xFFFF0000u);
    end();
    EXPECT_EQ(pixel(10, 8) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixel(29, 19) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixel(9, 8) & 0xFFFFFF, 0u);
    EXPECT_EQ(pixel(30, 19) & 0xFFFFFF, 0u);
    EXPECT_EQ(pixel(10, 7) & 0xFFFFFF, 0u);
    EXPECT_EQ(pixel(10, 20) & 0xFFFFFF, 0u);

    // Read-back returns rows top first, and survives a present.
    ASSERT_EQ(dev->present(), kOk);
    std::vector<UInt> px;
    ASSERT_EQ(dev->readBackBuffer({8, 6, 12, 10}, px), kOk);
    ASSERT_EQ(px.size(), 16u);
    EXPECT_EQ(px[0] & 0xFFFFFF, 0u);                 // (8, 6)
    EXPECT_EQ(px[2 * 4 + 2] & 0xFFFFFF, 0xFF0000u);  // (10, 8)
    EXPECT_EQ(dev->readBackBuffer({60, 40, 65, 41}, px), kErrInvalidCall);
}

TEST_F(GLDevice, TexturedQuadUsesTheTexelsAndLaterUpdates) {
    iTexture* t = makeTexture(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
    dev->setTexture(0, t);
    begin();
    drawQuad(0, 0, 20, 20, 0xFFFFFFFFu);
    end();
    EXPECT_EQ(pixel(4, 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixel(15, 4) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(pixel(4, 15) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(pixel(15, 15) & 0xFFFFFF, 0xFFFFFFu);

    // A texel written after the first upload reaches the next draw; the
    // vertex colour modulates.
    sLockedRect lr;
    const sRect one{0, 0, 1, 1};
    ASSERT_EQ(t->lockRect(0, lr, &one, 0), kOk);
    *static_cast<UInt*>(lr.bits) = 0xFFFFFF00u;
    t->unlockRect(0);
    begin();
    drawQuad(0, 0, 20, 20, 0xFF808080u);
    end();
    EXPECT_NEAR_ARGB(pixel(4, 4), 0x808000u, 2);
    EXPECT_NEAR_ARGB(pixel(15, 15), 0x808080u, 2);
    dev->setTexture(0, nullptr);
    t->release();
}

// A texture sent ahead draws its texels without being sent again, and the
// texture bound when it was sent still draws its own.
TEST_F(GLDevice, APreloadedTextureDrawsWithoutAnUploadAndKeepsTheBinding) {
    iTexture* bound = makeTexture(1, 1, {0xFF0000FFu});
    iTexture* ahead = makeTexture(1, 1, {0xFF00FF00u});
    dev->setTexture(0, bound);
    begin();
    drawQuad(0, 0, 10, 10, 0xFFFFFFFFu);
    end();
    ASSERT_EQ(dev->present(), kOk);

    EXPECT_EQ(dev->preloadTexture(ahead), kOk);
    EXPECT_EQ(dev->currentFrameCounters().texturesUploaded, 1u);
    ASSERT_EQ(dev->present(), kOk);
    begin();
    drawQuad(0, 0, 10, 10, 0xFFFFFFFFu);
    dev->setTexture(0, ahead);
    drawQuad(10, 0, 20, 10, 0xFFFFFFFFu);
    end();
    EXPECT_EQ(dev->currentFrameCounters().texturesUploaded, 0u);
    EXPECT_EQ(pixel(4, 4) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(pixel(14, 4) & 0xFFFFFF, 0x00FF00u);
    dev->setTexture(0, nullptr);
    bound->release();
    ahead->release();
}

// A texture that may live on the GPU alone gives up its CPU copy once sent
// (a copy brought back by a read goes again after a while unchanged); a read
// on the main thread brings the texels back, on another thread it fails, and
// the device's end gives every copy back.
TEST_F(GLDevice, ATextureKeptOnTheGpuAloneComesBackWhole) {
    const std::vector<UInt> texels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    iTexture* t = nullptr;
    ASSERT_EQ(dev->createTexture(2, 2, 1, USAGE_DEVICE_COPY, FMT_A8R8G8B8, POOL_MANAGED, t), kOk);
    sLockedRect lr;
    ASSERT_EQ(t->lockRect(0, lr, nullptr, 0), kOk);
    std::memcpy(lr.bits, texels.data(), 16);
    t->unlockRect(0);
    auto* object = static_cast<cTextureObject*>(t);
    auto frames = [&](int _count) {
        for (int i = 0; i < _count; ++i) {
            dev->setTexture(0, t);
            begin();
            drawQuad(0, 0, 20, 20, 0xFFFFFFFFu);
            end();
            ASSERT_EQ(dev->present(), kOk);
        }
    };
    frames(1);
    ASSERT_FALSE(object->hasTexels()) << "kept once the GPU holds it";
    EXPECT_EQ(pixel(4, 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixel(15, 15) & 0xFFFFFF, 0xFFFFFFu);

    HResult elsewhere = kOk;
    std::thread([&] {
        sLockedRect other;
        elsewhere = t->lockRect(0, other, nullptr, LOCK_READONLY);
        if (succeeded(elsewhere)) t->unlockRect(0);
    }).join();
    EXPECT_EQ(elsewhere, kErrInvalidCall);

    // A rectangle written without the copy goes to the GPU alone, beside the
    // texels it already holds; a read on this thread brings the copy back
    // with the rectangle in it.
    const sRect one{1, 1, 2, 2};
    ASSERT_EQ(t->lockRect(0, lr, &one, 0), kOk);
    EXPECT_EQ(lr.pitch, 4);
    *static_cast<UInt*>(lr.bits) = 0xFFFFFF00u;
    t->unlockRect(0);
    EXPECT_FALSE(object->hasTexels());
    frames(1);
    EXPECT_EQ(pixel(4, 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixel(15, 4) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(pixel(15, 15) & 0xFFFFFF, 0xFFFF00u);
    ASSERT_EQ(t->lockRect(0, lr, nullptr, LOCK_READONLY), kOk);
    EXPECT_TRUE(object->hasTexels());
    const auto* read = static_cast<const UInt*>(lr.bits);
    EXPECT_EQ(std::vector<UInt>(read, read + 4),
              (std::vector<UInt>{texels[0], texels[1], texels[2], 0xFFFFFF00u}));
    t->unlockRect(0);

    // Written and not yet sent when the copy comes back: the patch is in it.
    frames(130);
    ASSERT_FALSE(object->hasTexels());
    const sRect first{0, 0, 1, 1};
    ASSERT_EQ(t->lockRect(0, lr, &first, 0), kOk);
    *static_cast<UInt*>(lr.bits) = 0xFF000080u;
    t->unlockRect(0);
    ASSERT_EQ(t->lockRect(0, lr, nullptr, LOCK_READONLY), kOk);
    read = static_cast<const UInt*>(lr.bits);
    EXPECT_EQ(std::vector<UInt>(read, read + 4),
              (std::vector<UInt>{0xFF000080u, texels[1], texels[2], 0xFFFFFF00u}));
    t->unlockRect(0);
    frames(1);
    EXPECT_EQ(pixel(4, 4) & 0xFFFFFF, 0x000080u);

    // Given up again, then the device ends: the texture keeps its texels.
    frames(130);
    ASSERT_FALSE(object->hasTexels());
    dev->setTexture(0, nullptr);
    dev.reset();
    EXPECT_TRUE(object->hasTexels());
    ASSERT_EQ(t->lockRect(0, lr, nullptr, LOCK_READONLY), kOk);
    EXPECT_EQ(static_cast<const UInt*>(lr.bits)[0], 0xFF000080u);
    EXPECT_EQ(static_cast<const UInt*>(lr.bits)[3], 0xFFFFFF00u);
    t->unlockRect(0);
    t->release();
}

// A texture made empty on the GPU alone never holds a CPU copy of its own:
// only the rectangles written travel, over zero texels, and a read (before
// or after the first draw) or the device's end gives the whole of it back,
// zero also in rows far below anything written.
TEST_F(GLDevice, ATextureMadeEmptyHoldsOnlyWhatIsWritten) {
    for (const int height : {4, 40})
    for (const bool readFirst : {true, false}) {
        SCOPED_TRACE(std::string(readFirst ? "read before the first draw" : "read after the first draw") +
                     ", height " + std::to_string(height));
        iTexture* t = nullptr;
        ASSERT_EQ(dev->createTexture(4, UInt(height), 1, USAGE_DEVICE_COPY | USAGE_DEVICE_EMPTY, FMT_A8R8G8B8,
                                     POOL_MANAGED, t),
                  kOk);
        auto* object = static_cast<cTextureObject*>(t);
        EXPECT_FALSE(object->hasTexels());
        sLockedRect lr;
        const sRect right{2, 0, 4, 4};
        ASSERT_EQ(t->lockRect(0, lr, &right, 0), kOk);
        EXPECT_EQ(lr.pitch, 8);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 2; ++x) static_cast<UInt*>(lr.bits)[y * 2 + x] = 0xFF00FF00u;
        t->unlockRect(0);
        EXPECT_FALSE(object->hasTexels());
        if (!readFirst) {
            dev->setTexture(0, t);
            begin(0xFF0000FFu);
            drawQuad(0, 0, 40, 40, 0xFFFFFFFFu);
            end();
            ASSERT_EQ(dev->present(), kOk);
            const int y = height == 4 ? 20 : 2;  // a written row
            EXPECT_EQ(pixel(30, y) & 0xFFFFFF, 0x00FF00u);
            EXPECT_EQ(pixel(5, y) & 0xFFFFFF, 0u) << "zero where nothing was written";
        }
        ASSERT_EQ(t->lockRect(0, lr, nullptr, LOCK_READONLY), kOk);
        const auto* read = static_cast<const UInt*>(lr.bits);
        const std::vector<UInt> row{0u, 0u, 0xFF00FF00u, 0xFF00FF00u}, zero(4, 0u);
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(std::vector<UInt>(read + y * 4, read + y * 4 + 4), y < 4 ? row : zero) << "row " << y;
        t->unlockRect(0);
        dev->setTexture(0, nullptr);
        t->release();
    }
}

TEST_F(GLDevice, AdditiveQuadBrightensGrey) {
    begin(0xFF808080u);
    dev->setRenderState(RS_ALPHABLENDENABLE, 1);
    dev->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    dev->setRenderState(RS_DESTBLEND, BLEND_ONE);
    drawQuad(0, 0, 16, 16, 0x80FF4020u);
    end();
    EXPECT_NEAR_ARGB(pixel(8, 8), 0xFFA090u, 2);  // grey + half of the colour
    EXPECT_NEAR_ARGB(pixel(20, 20), 0x808080u, 0);
}

TEST_F(GLDevice, AlphaTestDropsTexelsAtOrBelowTheReference) {
    iTexture* t = makeTexture(2, 1, {0x40FF0000u, 0xC0FF0000u});
    dev->setTexture(0, t);
    dev->setRenderState(RS_ALPHATESTENABLE, 1);
    dev->setRenderState(RS_ALPHAFUNC, CMP_GREATER);
    dev->setRenderState(RS_ALPHAREF, 0x80);
    begin();
    drawQuad(0, 0, 20, 10, 0xFFFFFFFFu);
    end();
    EXPECT_EQ(pixel(4, 4) & 0xFFFFFF, 0u);
    EXPECT_EQ(pixel(15, 4) & 0xFFFFFF, 0xFF0000u);
    dev->setRenderState(RS_ALPHAREF, 0x30);
    begin();
    drawQuad(0, 0, 20, 10, 0xFFFFFFFFu);
    end();
    EXPECT_EQ(pixel(4, 4) & 0xFFFFFF, 0xFF0000u);
    dev->setTexture(0, nullptr);
    t->release();
}

// Unlit and unblended, a vertex goes through world, view and projection
// taken as one matrix: each of them moves the quad, and a change of any
// between two draws moves the next.
TEST_F(GLDevice, WorldAndViewMoveAnUnlitQuad) {
    struct sCase {
        const char* name;
        sMatrix world, view;
        int x, y;  // a pixel inside the moved 10 x 10 quad; the origin's stays clear
    };
    sMatrix doubled;
    doubled.m[0][0] = doubled.m[1][1] = 2;
    const sCase cases[] = {
        {"world", translation(20, 10, 0), sMatrix::identity(), 25, 15},
        {"view", sMatrix::identity(), translation(30, 0, 0), 35, 5},
        {"both, world first", doubled, translation(5, 20, 0), 20, 35},  // 0..20 doubled, then moved
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        dev->setTransform(worldMatrix(0), c.world);
        dev->setTransform(TS_VIEW, c.view);
        begin();
        drawQuad(0, 0, 10, 10, 0xFF00FF00u);
        end();
        EXPECT_EQ(pixel(c.x, c.y) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(pixel(2, 2) & 0xFFFFFF, 0u);
    }
    dev->setTransform(worldMatrix(0), sMatrix::identity());
    dev->setTransform(TS_VIEW, sMatrix::identity());
}

// The renderer's sprite state: blending by source alpha and an alpha test
// that drops only texels of alpha 0. Such a texel leaves the colour as it
// was, and must leave depth and stencil as they were too: a second quad
// drawn over both texels shows where the first one wrote.
TEST_F(GLDevice, ClearTexelsUnderTheSpriteBlendLeaveColourDepthAndStencilAsTheyWere) {
    enum eWritten { kColour, kDepth, kStencil };
    struct sCase {
        const char* name;
        eWritten written;
        UInt clearTexel, solidTexel;  // what the second quad leaves over the clear and the solid texel
    };
    const sCase cases[] = {
        {"colour", kColour, 0x336699u, 0x00FF00u},
        {"depth", kDepth, 0xFF0000u, 0x00FF00u},      // the second quad passes only where no depth was written
        {"stencil", kStencil, 0x336699u, 0x0000FFu},  // and only where the first set the stencil
    };
    iTexture* t = makeTexture(2, 1, {0x00FF0000u, 0xFF00FF00u});
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        dev->setRenderState(RS_ALPHABLENDENABLE, 1);
        dev->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        dev->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        dev->setRenderState(RS_BLENDOP, BLENDOP_ADD);
        dev->setRenderState(RS_ALPHATESTENABLE, 1);
        dev->setRenderState(RS_ALPHAFUNC, CMP_GREATER);
        dev->setRenderState(RS_ALPHAREF, 0);
        dev->setRenderState(RS_ZENABLE, c.written == kDepth);
        dev->setRenderState(RS_ZWRITEENABLE, c.written == kDepth);
        dev->setRenderState(RS_ZFUNC, CMP_LESS);
        dev->setRenderState(RS_STENCILENABLE, c.written == kStencil);
        dev->setRenderState(RS_STENCILFUNC, CMP_ALWAYS);
        dev->setRenderState(RS_STENCILREF, 1);
        dev->setRenderState(RS_STENCILPASS, STENCILOP_REPLACE);
        begin(0xFF336699u);
        dev->setTexture(0, t);
        drawQuad(0, 0, 20, 10, 0xFFFFFFFFu);
        dev->setTexture(0, nullptr);
        if (c.written == kDepth) drawQuad(0, 0, 20, 10, 0xFFFF0000u);  // the same depth: only where none was written
        if (c.written == kStencil) {
            dev->setRenderState(RS_STENCILFUNC, CMP_EQUAL);
            dev->setRenderState(RS_STENCILPASS, STENCILOP_KEEP);
            drawQuad(0, 0, 20, 10, 0xFF0000FFu);
        }
        end();
        EXPECT_EQ(pixel(4, 4) & 0xFFFFFF, c.clearTexel);
        EXPECT_EQ(pixel(15, 4) & 0xFFFFFF, c.solidTexel);
    }
    dev->setRenderState(RS_ZENABLE, 0);
    dev->setRenderState(RS_STENCILENABLE, 0);
    t->release();
}

TEST_F(GLDevice, StencilMaskThenMaskedDraw) {
    begin();
    // Mask pass: stencil := 1 where drawn, colour buffer untouched.
    dev->setRenderState(RS_STENCILENABLE, 1);
    dev->setRenderState(RS_STENCILFUNC, CMP_ALWAYS);
    dev->setRenderState(RS_STENCILREF, 1);
    dev->setRenderState(RS_STENCILPASS, STENCILOP_REPLACE);
    dev->setRenderState(RS_ALPHABLENDENABLE, 1);
    dev->setRenderState(RS_SRCBLEND, BLEND_ZERO);
    dev->setRenderState(RS_DESTBLEND, BLEND_ONE);
    drawQuad(10, 10, 20, 20, 0xFFFF0000u);
    // Masked: green everywhere the stencil holds 1.
    dev->setRenderState(RS_STENCILFUNC, CMP_EQUAL);
    dev->setRenderState(RS_STENCILPASS, STENCILOP_KEEP);
    dev->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    dev->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    drawQuad(0, 0, float(kW), float(kH), 0xFF00FF00u);
    end();
    EXPECT_EQ(pixel(15, 15) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(pixel(10, 10) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(pixel(5, 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(pixel(20, 15) & 0xFFFFFF, 0u);
}

TEST_F(GLDevice, PointLightMakesTheNearSideBrighter) {
    dev->setRenderState(RS_LIGHTING, 1);
    sMaterial m;
    m.diffuse = {1, 1, 1, 1};
    dev->setMaterial(m);
    sLight l;
    l.type = LIGHT_POINT;
    l.diffuse = {1, 1, 1, 1};
    l.position = {0, 24, -30};  // in front of the left edge; lighting is per vertex
    l.range = 1000;
    l.attenuation0 = 1;
    ASSERT_EQ(dev->setLight(0, l), kOk);
    ASSERT_EQ(dev->lightEnable(0, true), kOk);
    // A quad across the screen facing the viewer (normal towards -z).
    const std::vector<sNormalVertex> quad = {{0, 0, 0, 0, 0, -1},  {64, 0, 0, 0, 0, -1},  {0, 48, 0, 0, 0, -1},
                                             {64, 0, 0, 0, 0, -1}, {64, 48, 0, 0, 0, -1}, {0, 48, 0, 0, 0, -1}};
    begin();
    drawVertices(quad, FVF_MESH_NORMAL);
    end();
    const int nearSide = channel(pixel(3, 24), 0), farSide = channel(pixel(60, 24), 0);
    EXPECT_GT(nearSide, 170);              // about 0.78 of full diffuse at the left vertices
    EXPECT_LT(farSide, nearSide * 2 / 3);  // about 0.40 at the right ones

    // A directional light straight on gives full diffuse everywhere; the
    // global ambient adds to an unlit material.
    l.type = LIGHT_DIRECTIONAL;
    l.diffuse = {0.5f, 0.5f, 0.5f, 1};
    l.direction = {0, 0, 1};
    dev->setLight(0, l);
    m.ambient = {1, 1, 1, 1};
    dev->setMaterial(m);
    dev->setRenderState(RS_AMBIENT, 0xFF202020u);
    begin();
    drawVertices(quad, FVF_MESH_NORMAL);
    end();
    EXPECT_NEAR_ARGB(pixel(3, 24), 0xA0A0A0u, 2);
    EXPECT_NEAR_ARGB(pixel(60, 40), 0xA0A0A0u, 2);
}

TEST_F(GLDevice, VertexBlendingMovesVertices) {
    dev->setTransform(worldMatrix(0), sMatrix::identity());
    dev->setTransform(worldMatrix(1), translation(20, 0, 0));
    dev->setTransform(worldMatrix(5), translation(0, 20, 0));
    auto square = [](float w0, float w1, float w2, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
        std::vector<sSkinVertex> v;
        const float c[6][2] = {{2, 2}, {12, 2}, {2, 12}, {12, 2}, {12, 12}, {2, 12}};
        for (const auto& p : c) v.push_back({p[0], p[1], 0, w0, w1, w2, {b0, b1, b2, b3}, 0, 0, -1, 0, 0});
        return v;
    };
    // Three weights, indexed: the weights are 0, so the fourth (implied)
    // weight 1 takes bone index 3's matrix: world 5.
    dev->setRenderState(RS_VERTEXBLEND, VBF_3WEIGHTS);
    dev->setRenderState(RS_INDEXEDVERTEXBLENDENABLE, 1);
    begin();
    drawVertices(square(0, 0, 0, 0, 1, 0, 5), FVF_MESH_SKINNED);
    end();
    EXPECT_EQ(pixel(6, 6) & 0xFFFFFF, 0u);
    EXPECT_EQ(pixel(6, 26) & 0xFFFFFF, 0xFFFFFFu);
    // Half of bone 1's matrix: moved by 10 to the right.
    begin();
    drawVertices(square(0.5f, 0.5f, 0, 0, 1, 0, 0), FVF_MESH_SKINNED);
    end();
    EXPECT_EQ(pixel(13, 6) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(pixel(4, 6) & 0xFFFFFF, 0u);
    // Not indexed, one weight: world 0 and world 1 by (w0, 1 - w0).
    dev->setRenderState(RS_INDEXEDVERTEXBLENDENABLE, 0);
    dev->setRenderState(RS_VERTEXBLEND, VBF_1WEIGHTS);
    begin();
    drawVertices(square(0.0f, 0, 0, 9, 9, 9, 9), FVF_MESH_SKINNED);
    end();
    EXPECT_EQ(pixel(26, 6) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(pixel(6, 6) & 0xFFFFFF, 0u);
}

TEST_F(GLDevice, WireframeLeavesTheInsideEmpty) {
    dev->setRenderState(RS_FILLMODE, FILL_WIREFRAME);
    begin();
    drawQuad(10, 10, 40, 40, 0xFFFFFFFFu);
    end();
    EXPECT_EQ(pixel(25, 18) & 0xFFFFFF, 0u);
    // The top edge runs between rows 9 and 10: either may carry the line.
    int lit = 0;
    for (int x = 8; x < 42; ++x) lit += ((pixel(x, 9) | pixel(x, 10)) & 0xFF) > 0x80;
    EXPECT_GT(lit, 20);
}

TEST_F(GLDevice, DepthTestWithTheRendererClear) {
    // Cleared to 0 with "greater": nearer is larger z here.
    dev->setRenderState(RS_ZENABLE, 1);
    dev->setRenderState(RS_ZWRITEENABLE, 1);
    dev->setRenderState(RS_ZFUNC, CMP_GREATER);
    ASSERT_EQ(dev->clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF000000u, 0.0f, 0), kOk);
    ASSERT_EQ(dev->beginScene(), kOk);
    auto tri = [](float z, UInt c) {
        return std::vector<sSpriteVertex>{{0, 0, z, c, 0, 0}, {40, 0, z, c, 0, 0}, {0, 40, z, c, 0, 0}};
    };
    drawVertices(tri(100, 0xFFFF0000u), FVF_SPRITE);
    drawVertices(tri(-100, 0xFF0000FFu), FVF_SPRITE);  // behind: hidden
    end();
    EXPECT_EQ(pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
}

// Depth clears are made only when a draw tests depth: what such a draw
// meets must still be the last clear's value, not what an earlier frame's
// draws left, whatever was drawn without the test in between.
TEST_F(GLDevice, ADepthClearPutOffUntilADepthTestedDrawStillHolds) {
    auto tri = [](float z, UInt c) {
        return std::vector<sSpriteVertex>{{0, 0, z, c, 0, 0}, {40, 0, z, c, 0, 0}, {0, 40, z, c, 0, 0}};
    };
    struct sCase {
        const char* name;
        float firstClear, secondClear;  // the second clears depth alone
        UInt expected;
    };
    const sCase cases[] = {
        {"one clear of the whole frame", 0, -1, 0xFF00FFu},
        {"the later of two clears stands", 1, 0, 0xFF00FFu},
        {"a later clear that hides the triangle", 0, 1, 0x00FF00u},
    };
    dev->setRenderState(RS_ZFUNC, CMP_GREATER);
    dev->setRenderState(RS_ZWRITEENABLE, 1);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A frame that leaves the nearest depth everywhere it drew.
        dev->setRenderState(RS_ZENABLE, 1);
        begin();
        drawVertices(tri(7999, 0xFFFFFFFFu), FVF_SPRITE);
        end();
        // The next: cleared, a sprite without the test, then a tested draw.
        dev->setRenderState(RS_ZENABLE, 0);
        ASSERT_EQ(dev->clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF000000u, c.firstClear, 0), kOk);
        if (c.secondClear >= 0) {
            ASSERT_EQ(dev->clear(CLEAR_ZBUFFER, 0, c.secondClear, 0), kOk);
        }
        ASSERT_EQ(dev->beginScene(), kOk);
        drawQuad(0, 0, 40, 40, 0xFF00FF00u);
        dev->setRenderState(RS_ZENABLE, 1);
        drawVertices(tri(0, 0xFFFF00FFu), FVF_SPRITE);
        end();
        EXPECT_EQ(pixel(5, 5) & 0xFFFFFF, c.expected);
    }
    dev->setRenderState(RS_ZENABLE, 0);
}

// A frame drawn over the last one within a draw area, in the window's back
// buffer and in the off-screen target (whose rows run the other way): the
// clear and the draws reach the area only, the rest keeps the frame
// presented before, and the next present lifts the area.
TEST_F(GLDevice, ADrawAreaHoldsClearsAndDrawsOverTheFramePresentedLast) {
    for (const UInt swapEffect : {UInt(SWAPEFFECT_DISCARD), UInt(SWAPEFFECT_COPY)}) {
        SCOPED_TRACE(swapEffect == SWAPEFFECT_COPY ? "off-screen target" : "window's back buffer");
        sPresentParameters p = dev->getPresentParameters();
        p.swapEffect = swapEffect;
        ASSERT_EQ(dev->reset(p), kOk);
        setUp2D(kH);
        ASSERT_TRUE(dev->keepsDrawnFrame());
        begin(0xFF0000FFu);
        end();
        ASSERT_EQ(dev->present(), kOk);

        const sRect area{10, 5, 20, 15};
        ASSERT_EQ(dev->setDrawArea(&area), kOk);
        begin(0xFFFF0000u);
        drawQuad(0, 0, float(kW), float(kH), 0xFF00FF00u);
        end();
        // Inside the area's corners, then just outside each edge.
        const std::tuple<int, int, UInt> expected[] = {{10, 5, 0x00FF00u},  {19, 14, 0x00FF00u}, {9, 5, 0x0000FFu},
                                                       {20, 14, 0x0000FFu}, {10, 4, 0x0000FFu},  {19, 15, 0x0000FFu},
                                                       {40, 40, 0x0000FFu}};
        for (const auto& [x, y, argb] : expected) EXPECT_EQ(pixel(x, y) & 0xFFFFFF, argb) << x << "," << y;

        ASSERT_EQ(dev->present(), kOk);
        begin(0xFFFFFFFFu);
        end();
        EXPECT_EQ(pixel(40, 40) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(pixel(15, 10) & 0xFFFFFF, 0xFFFFFFu);
    }
}

TEST_F(GLDevice, ResetKeepsObjectsAndChangesTheBackBuffer) {
    iTexture* t = makeTexture(1, 1, {0xFF00FFFFu});
    dev->setRenderState(RS_ALPHABLENDENABLE, 1);
    sPresentParameters p = dev->getPresentParameters();
    p.backBufferWidth = 32;
    p.backBufferHeight = 16;
    ASSERT_EQ(dev->reset(p), kOk);
    UInt v = 1;
    dev->getRenderState(RS_ALPHABLENDENABLE, v);
    EXPECT_EQ(v, 0u);
    std::vector<UInt> px;
    EXPECT_EQ(dev->readBackBuffer({0, 0, 33, 1}, px), kErrInvalidCall);
    dev->setTransform(TS_PROJECTION, orthoOffCenter(0, 32, 16, 0, -8000, 8000));
    dev->setRenderState(RS_CULLMODE, CULL_NONE);  // the sprite triangles run counter-clockwise
    dev->setRenderState(RS_LIGHTING, 0);
    dev->setRenderState(RS_ZENABLE, 0);
    dev->setTexture(0, t);
    begin();
    drawQuad(0, 0, 32, 16, 0xFFFFFFFFu);
    end();
    EXPECT_EQ(pixel(31, 15) & 0xFFFFFF, 0x00FFFFu);
    EXPECT_EQ(dev->testCooperativeLevel(), kOk);
    EXPECT_EQ(dev->present(), kOk);
    dev->setTexture(0, nullptr);
    t->release();
}

namespace {

// Stands in for the vs.1.1 translator: whatever the tokens, a shader that
// moves the position by c4 and passes the colour, in the documented shape.
bool fakeTranslator(const std::uint32_t*, std::size_t, std::string& glsl, std::string&) {
    glsl = R"(#version 120
attribute vec4 qv_v0;
attribute vec4 qv_v5;
uniform vec4 qv_c[96];
void main() {
    vec4 p = qv_v0 + qv_c[4];
    gl_Position = vec4(dot(p, qv_c[0]), dot(p, qv_c[1]), dot(p, qv_c[2]), dot(p, qv_c[3]));
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
    gl_FrontColor = qv_v5;
    gl_TexCoord[0] = vec4(0.0, 0.0, 0.0, 1.0);
}
)";
    return true;
}

bool refusingTranslator(const std::uint32_t*, std::size_t, std::string&, std::string& error) {
    error = "unsupported";
    return false;
}

}  // namespace

TEST_F(GLDevice, VertexShadersGoThroughTheTranslator) {
    const UInt decl[] = {vsdStream(0), vsdReg(0, VSDT_FLOAT3), vsdReg(5, VSDT_D3DCOLOR), vsdReg(7, VSDT_FLOAT2),
                         VSD_END};
    const UInt tokens[] = {0xFFFE0101u, 0x0000FFFFu};
    const tVertexShaderTranslator saved = vertexShaderTranslator();
    UInt h = 0;
    setVertexShaderTranslator(nullptr);
    EXPECT_EQ(dev->createVertexShader(decl, 5, tokens, 2, h, 0), kErrNotAvailable);
    setVertexShaderTranslator(refusingTranslator);
    EXPECT_EQ(dev->createVertexShader(decl, 5, tokens, 2, h, 0), kErrInvalidCall);
    setVertexShaderTranslator(fakeTranslator);
    ASSERT_EQ(dev->createVertexShader(decl, 5, tokens, 2, h, 0), kOk);
    setVertexShaderTranslator(saved);

    // Constants 0..3: the transposed projection, as the renderer hands it.
    sMatrix proj = orthoOffCenter(0, float(kW), float(kH), 0, -8000, 8000);
    float c[5][4];
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) c[r][k] = proj.m[k][r];
    c[4][0] = 20;  // moved right by 20
    c[4][1] = c[4][2] = c[4][3] = 0;
    ASSERT_EQ(dev->setVertexShaderConstant(0, c, 5), kOk);
    begin();
    iVertexBuffer* vb = nullptr;
    ASSERT_EQ(dev->createVertexBuffer(4 * 24, 0, 0, POOL_MANAGED, vb), kOk);
    const sSpriteVertex v[4] = {{-0.5f, -0.5f, 0, 0xFF00FF00u, 0, 0},
                                {9.5f, -0.5f, 0, 0xFF00FF00u, 1, 0},
                                {-0.5f, 9.5f, 0, 0xFF00FF00u, 0, 1},
                                {9.5f, 9.5f, 0, 0xFF00FF00u, 1, 1}};
    void* p = nullptr;
    vb->lock(0, 0, p, 0);
    std::memcpy(p, v, sizeof v);
    vb->unlock();
    dev->setStreamSource(0, vb, 24);
    dev->setVertexShader(h);
    ASSERT_EQ(dev->drawPrimitive(PT_TRIANGLESTRIP, 0, 2), kOk);
    end();
    EXPECT_EQ(pixel(20, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(pixel(29, 9) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(pixel(19, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(pixel(30, 9) & 0xFFFFFF, 0u);
    dev->setStreamSource(0, nullptr, 0);
    vb->release();
    EXPECT_EQ(dev->deleteVertexShader(h), kOk);
}

TEST_F(GLDevice, TextureAddressingAndFilters) {
    iTexture* t = makeTexture(2, 1, {0xFFFF0000u, 0xFF00FF00u});
    dev->setTexture(0, t);
    struct {
        UInt mode;
        UInt texels[4];  // colours of the four 5-pixel columns over u 0..2
    } cases[] = {{TADDRESS_WRAP, {0xFF0000u, 0x00FF00u, 0xFF0000u, 0x00FF00u}},
                 {TADDRESS_MIRROR, {0xFF0000u, 0x00FF00u, 0x00FF00u, 0xFF0000u}},
                 {TADDRESS_CLAMP, {0xFF0000u, 0x00FF00u, 0x00FF00u, 0x00FF00u}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        dev->setTextureStageState(0, TSS_ADDRESSU, c.mode);
        begin();
        drawQuad(0, 0, 20, 4, 0xFFFFFFFFu, 2, 1);
        end();
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(pixel(col * 5 + 2, 1) & 0xFFFFFF, c.texels[col]) << "column " << col;
    }
    // Linear filtering blends the two texels in the middle; point does not.
    dev->setTextureStageState(0, TSS_ADDRESSU, TADDRESS_CLAMP);
    dev->setTextureStageState(0, TSS_MAGFILTER, TEXF_LINEAR);
    dev->setTextureStageState(0, TSS_MINFILTER, TEXF_LINEAR);
    begin();
    drawQuad(0, 0, 40, 4, 0xFFFFFFFFu);
    end();
    const UInt mid = pixel(20, 1);
    EXPECT_NEAR(channel(mid, 16), 0x80, 8);
    EXPECT_NEAR(channel(mid, 8), 0x80, 8);
    dev->setTexture(0, nullptr);
    t->release();
}

TEST_F(GLDevice, ObjectsMadeOnAnotherThreadDrawOnTheMainOne) {
    iTexture* t = nullptr;
    iVertexBuffer* vb = nullptr;
    std::thread loader([&] {
        // No GL context on this thread: creation and filling touch only memory.
        if (failed(dev->createTexture(1, 1, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, t))) return;
        sLockedRect lr;
        t->lockRect(0, lr, nullptr, 0);
        *static_cast<UInt*>(lr.bits) = 0xFF123456u;
        t->unlockRect(0);
        if (failed(dev->createVertexBuffer(3 * 24, USAGE_WRITEONLY, FVF_SPRITE, POOL_MANAGED, vb))) return;
        const sSpriteVertex v[3] = {
            {0, 0, 0, 0xFFFFFFFFu, 0, 0}, {30, 0, 0, 0xFFFFFFFFu, 0, 0}, {0, 30, 0, 0xFFFFFFFFu, 0, 0}};
        void* p = nullptr;
        vb->lock(0, 0, p, 0);
        std::memcpy(p, v, sizeof v);
        vb->unlock();
    });
    loader.join();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(vb, nullptr);
    dev->setTexture(0, t);
    dev->setStreamSource(0, vb, 24);
    dev->setVertexShader(FVF_SPRITE);
    begin();
    ASSERT_EQ(dev->drawPrimitive(PT_TRIANGLELIST, 0, 1), kOk);
    end();
    EXPECT_EQ(pixel(3, 3) & 0xFFFFFF, 0x123456u);
    // Released on another thread while bound elsewhere: the device's own
    // reference keeps it until unbound, and its GPU copy goes at the next frame.
    std::thread([&] { t->release(); }).join();
    dev->setTexture(0, nullptr);
    begin();
    end();
    dev->setStreamSource(0, nullptr, 0);
    vb->release();
}

TEST_F(GLDevice, AssembledVertexShaderDrawsThroughTheRealTranslator) {
    std::vector<std::uint32_t> tokens;
    std::string error;
    ASSERT_TRUE(
        platform::assembleVs11("vs.1.1\n"
                               "add r0, v0, c4\n"
                               "dp4 oPos.x, r0, c0\n"
                               "dp4 oPos.y, r0, c1\n"
                               "dp4 oPos.z, r0, c2\n"
                               "dp4 oPos.w, r0, c3\n"
                               "mul oD0, v5, c5\n"
                               "mov oT0, v7\n",
                               tokens, error))
        << error;
    const UInt decl[] = {vsdStream(0), vsdReg(0, VSDT_FLOAT3), vsdReg(5, VSDT_D3DCOLOR), vsdReg(7, VSDT_FLOAT2),
                         VSD_END};
    UInt h = 0;
    ASSERT_EQ(dev->createVertexShader(decl, 5, tokens.data(), tokens.size(), h, 0), kOk);
    const sMatrix proj = orthoOffCenter(0, float(kW), float(kH), 0, -8000, 8000);
    float c[6][4] = {};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) c[r][k] = proj.m[k][r];
    c[4][1] = 10;                                  // moved down by 10
    c[5][0] = c[5][1] = c[5][2] = c[5][3] = 0.5f;  // half the colour
    ASSERT_EQ(dev->setVertexShaderConstant(0, c, 6), kOk);
    dev->setVertexShader(h);
    begin();
    drawQuad(0, 0, 10, 10, 0xFFFF8040u);  // drawQuad leaves the format bound...
    dev->setVertexShader(h);              // ...so draw again with the shader
    ASSERT_EQ(dev->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2), kOk);
    end();
    EXPECT_NEAR_ARGB(pixel(5, 15), 0x804020u, 2);
    EXPECT_EQ(pixel(5, 21) & 0xFFFFFF, 0u);
    EXPECT_EQ(dev->deleteVertexShader(h), kOk);
}

TEST_F(GLDevice, SpotConeAndRangeFollowTheLightingFormulas) {
    // A grid of 8-pixel cells facing the viewer, so per-vertex lighting
    // shows where the light reaches.
    std::vector<sNormalVertex> grid;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const float x0 = float(8 * x), y0 = float(8 * y), x1 = x0 + 8, y1 = y0 + 8;
            for (const auto& p : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}})
                grid.push_back({p.first, p.second, 0, 0, 0, -1});
        }
    dev->setRenderState(RS_LIGHTING, 1);
    sMaterial m;
    m.diffuse = {1, 1, 1, 1};
    dev->setMaterial(m);
    ASSERT_EQ(dev->lightEnable(0, true), kOk);

    sLight spot;
    spot.type = LIGHT_SPOT;
    spot.diffuse = {1, 1, 1, 1};
    spot.position = {32, 24, -40};
    spot.direction = {0, 0, 1};
    spot.range = 1000;
    spot.attenuation0 = 1;
    spot.theta = 0.3f;  // full inside about 8.6 degrees off the axis
    spot.phi = 0.8f;    // nothing beyond about 23 degrees
    spot.falloff = 1;
    ASSERT_EQ(dev->setLight(0, spot), kOk);
    begin();
    drawVertices(grid, FVF_MESH_NORMAL);
    end();
    EXPECT_GT(channel(pixel(32, 24), 0), 240);  // on the axis
    EXPECT_EQ(channel(pixel(2, 2), 0), 0);      // far outside the cone
    EXPECT_EQ(channel(pixel(62, 46), 0), 0);

    // A point light lights nothing beyond its range; inside it, 1/(a0 + a1 d).
    sLight point;
    point.type = LIGHT_POINT;
    point.diffuse = {1, 1, 1, 1};
    point.position = {0, 0, -1};
    point.range = 30;
    point.attenuation0 = 1;
    point.attenuation1 = 0.05f;
    ASSERT_EQ(dev->setLight(0, point), kOk);
    begin();
    drawVertices(grid, FVF_MESH_NORMAL);
    end();
    EXPECT_GT(channel(pixel(0, 0), 0), 230);  // next to the light
    EXPECT_EQ(channel(pixel(63, 47), 0), 0);  // out of range
    const int near = channel(pixel(8, 0), 0), farther = channel(pixel(16, 0), 0);
    EXPECT_GT(near, farther);
}

// Edges through pixel centres: the top and left ones are drawn, the bottom
// and right ones are not, and culling follows the on-screen winding.
TEST_F(GLDevice, IntegerEdgesAndWindingFollowTheScreen) {
    const UInt w = 0xFFFFFFFFu;
    const std::vector<sSpriteVertex> clockwise = {{2, 2, 0, w, 0, 0},  {12, 2, 0, w, 0, 0},  {2, 12, 0, w, 0, 0},
                                                  {12, 2, 0, w, 0, 0}, {12, 12, 0, w, 0, 0}, {2, 12, 0, w, 0, 0}};
    begin();
    drawVertices(clockwise, FVF_SPRITE);
    end();
    EXPECT_EQ(pixel(2, 2) & 0xFF, 0xFFu);
    EXPECT_EQ(pixel(11, 11) & 0xFF, 0xFFu);
    EXPECT_EQ(pixel(12, 5) & 0xFF, 0u);
    EXPECT_EQ(pixel(5, 12) & 0xFF, 0u);
    EXPECT_EQ(pixel(1, 5) & 0xFF, 0u);
    EXPECT_EQ(pixel(5, 1) & 0xFF, 0u);

    struct {
        UInt cull;
        bool drawn;
    } cases[] = {{CULL_NONE, true}, {CULL_CCW, true}, {CULL_CW, false}};
    for (const auto& c : cases) {
        dev->setRenderState(RS_CULLMODE, c.cull);
        begin();
        drawVertices(clockwise, FVF_SPRITE);
        end();
        EXPECT_EQ((pixel(5, 5) & 0xFF) != 0, c.drawn) << "cull mode " << c.cull;
    }
}

// A back buffer of the window's size is drawn straight into the window, any
// other size off-screen and copied on present. The two must give the same
// pixels: edges on pixel centres, winding and culling, pretransformed
// vertices, depth and stencil, and read-back rows top first.
TEST_F(GLDevice, WindowAndOffScreenBackBuffersDrawTheSamePixels) {
    struct sRhwVertex {
        float x, y, z, rhw;
        UInt color;
    };
    const UInt w = 0xFFFFFFFFu;
    auto scene = [&]() {
        begin(0xFF203040u);
        drawQuad(10, 8, 30, 20, 0xFFFF0000u);
        // Clockwise and counter-clockwise on screen; only the first survives.
        dev->setRenderState(RS_CULLMODE, CULL_CCW);
        drawVertices(std::vector<sSpriteVertex>{{34, 2, 0, w, 0, 0},
                                                {44, 2, 0, w, 0, 0},
                                                {34, 12, 0, w, 0, 0},
                                                {48, 2, 0, w, 0, 0},
                                                {48, 12, 0, w, 0, 0},
                                                {58, 2, 0, w, 0, 0}},
                     FVF_SPRITE);
        dev->setRenderState(RS_CULLMODE, CULL_NONE);
        drawVertices(
            std::vector<sRhwVertex>{
                {2.5f, 30.5f, 0, 1, 0xFF00FF00u}, {20.5f, 30.5f, 0, 1, 0xFF00FF00u}, {2.5f, 44.5f, 0, 1, 0xFF00FF00u}},
            FVF_XYZRHW | FVF_DIFFUSE);
        // Stencil marks a band; a quad drawn over it only lands inside the band.
        dev->setRenderState(RS_STENCILENABLE, 1);
        dev->setRenderState(RS_STENCILFUNC, CMP_ALWAYS);
        dev->setRenderState(RS_STENCILREF, 1);
        dev->setRenderState(RS_STENCILPASS, STENCILOP_REPLACE);
        dev->setRenderState(RS_COLORWRITEENABLE, 0);
        drawQuad(30, 30, 60, 36, w);
        dev->setRenderState(RS_COLORWRITEENABLE, 0xF);
        dev->setRenderState(RS_STENCILFUNC, CMP_EQUAL);
        dev->setRenderState(RS_STENCILPASS, STENCILOP_KEEP);
        drawQuad(26, 26, 62, 46, 0xFF0000FFu);
        dev->setRenderState(RS_STENCILENABLE, 0);
        end();
        std::vector<UInt> px;
        EXPECT_EQ(dev->readBackBuffer({0, 0, int(kW), int(kH)}, px), kOk);
        return px;
    };

    const std::vector<UInt> window = scene();
    ASSERT_EQ(window.size(), std::size_t(kW) * kH);
    EXPECT_EQ(window[8 * kW + 10] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(window[5 * kW + 36] & 0xFFFFFF, 0xFFFFFFu);  // the clockwise triangle
    EXPECT_EQ(window[5 * kW + 52] & 0xFFFFFF, 0x203040u);  // the culled one
    EXPECT_EQ(window[32 * kW + 4] & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(window[32 * kW + 40] & 0xFFFFFF, 0x0000FFu);  // inside the band
    EXPECT_EQ(window[28 * kW + 40] & 0xFFFFFF, 0x203040u);  // outside it

    sPresentParameters p = dev->getPresentParameters();
    p.backBufferHeight = kH + 16;
    ASSERT_EQ(dev->reset(p), kOk);
    setUp2D(kH + 16);
    const std::vector<UInt> offScreen = scene();
    ASSERT_EQ(offScreen.size(), window.size());
    int differing = 0;
    for (std::size_t i = 0; i < window.size(); ++i)
        if ((window[i] & 0xFFFFFF) != (offScreen[i] & 0xFFFFFF) && differing++ == 0)
            ADD_FAILURE() << "first difference at (" << i % kW << ", " << i / kW << "): window 0x" << std::hex
                          << window[i] << ", off-screen 0x" << offScreen[i];
    EXPECT_EQ(differing, 0);

    // Both survive a present, and the way back to the window's size works.
    ASSERT_EQ(dev->present(), kOk);
    EXPECT_EQ(pixel(10, 8) & 0xFFFFFF, 0xFF0000u);
    p.backBufferHeight = kH;
    ASSERT_EQ(dev->reset(p), kOk);
    setUp2D(kH);
    EXPECT_EQ(scene(), window);
    ASSERT_EQ(dev->present(), kOk);
    EXPECT_EQ(pixel(10, 8) & 0xFFFFFF, 0xFF0000u);
}

// A dynamic buffer written over between two draws of one frame, as the
// renderer does when a frame holds more sprites than its buffer: each draw
// shows the quad the buffer held when it was made, frame after frame.
TEST_F(GLDevice, ADynamicBufferRewrittenWithinAFrameDrawsWhatEachDrawWasGiven) {
    iVertexBuffer* vb = nullptr;
    iIndexBuffer* ib = nullptr;
    ASSERT_EQ(dev->createVertexBuffer(96, USAGE_WRITEONLY | USAGE_DYNAMIC, FVF_SPRITE, POOL_DEFAULT, vb), kOk);
    ASSERT_EQ(dev->createIndexBuffer(12, USAGE_WRITEONLY | USAGE_DYNAMIC, FMT_INDEX16, POOL_DEFAULT, ib), kOk);
    void* p = nullptr;
    const std::uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
    ASSERT_EQ(ib->lock(0, 0, p, LOCK_DISCARD), kOk);
    std::memcpy(p, quad, sizeof quad);
    ASSERT_EQ(ib->unlock(), kOk);
    // The whole buffer: an 8 x 8 square of one colour at (x, 10).
    auto write = [&](int x, UInt color) {
        ASSERT_EQ(vb->lock(0, 0, p, LOCK_DISCARD), kOk);
        auto* v = static_cast<sSpriteVertex*>(p);
        const float x0 = float(x) - 0.5f, y0 = 9.5f;
        v[0] = {x0, y0, 0, color, 0, 0};
        v[1] = {x0 + 8, y0, 0, color, 1, 0};
        v[2] = {x0, y0 + 8, 0, color, 0, 1};
        v[3] = {x0 + 8, y0 + 8, 0, color, 1, 1};
        ASSERT_EQ(vb->unlock(), kOk);
    };
    dev->setStreamSource(0, vb, 24);
    dev->setIndices(ib, 0);
    dev->setVertexShader(FVF_SPRITE);
    // Where the red and then the green square go in each frame; the third
    // frame repeats the second, the fourth swaps the places of the first.
    struct sFrame {
        int red, green;
    };
    const sFrame frames[] = {{2, 20}, {40, 30}, {40, 30}, {20, 2}};
    for (const sFrame& f : frames) {
        begin();
        write(f.red, 0xFFFF0000u);
        ASSERT_EQ(dev->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2), kOk);
        write(f.green, 0xFF00FF00u);
        ASSERT_EQ(dev->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2), kOk);
        end();
        EXPECT_EQ(pixel(f.red + 4, 14) & 0xFFFFFF, 0xFF0000u) << "red at " << f.red;
        EXPECT_EQ(pixel(f.green + 4, 14) & 0xFFFFFF, 0x00FF00u) << "green at " << f.green;
        EXPECT_EQ(pixel(12, 14) & 0xFFFFFF, 0u) << "between the squares, red at " << f.red;
        ASSERT_EQ(dev->present(), kOk);
    }
    dev->setStreamSource(0, nullptr, 0);
    dev->setIndices(nullptr, 0);
    vb->release();
    ib->release();
}

// Frames the way the renderer draws them: one dynamic vertex and index
// buffer rewritten whole every frame, quads in texture runs. In steady state
// only the vertices drawn are sent, the quad indices are not sent again, no
// setting is sent again, and each more batch costs a fixed few GL calls; the
// pixels follow the vertices of each frame.
TEST_F(GLDevice, SteadyFramesSendOnlyTheVerticesDrawnAndFewGlCalls) {
    constexpr UInt kQuads = 8;
    iVertexBuffer* vb = nullptr;
    iIndexBuffer* ib = nullptr;
    ASSERT_EQ(dev->createVertexBuffer(kQuads * 96, USAGE_WRITEONLY | USAGE_DYNAMIC, FVF_SPRITE, POOL_DEFAULT, vb), kOk);
    ASSERT_EQ(dev->createIndexBuffer(kQuads * 12, USAGE_WRITEONLY | USAGE_DYNAMIC, FMT_INDEX16, POOL_DEFAULT, ib), kOk);
    iTexture* red = makeTexture(1, 1, {0xFFFF0000u});
    iTexture* green = makeTexture(1, 1, {0xFF00FF00u});
    // Quad q is an 8 x 8 square at (x + 10 q, 10).
    auto fill = [&](UInt count, float x) {
        void* p = nullptr;
        ASSERT_EQ(vb->lock(0, 0, p, LOCK_DISCARD), kOk);
        auto* v = static_cast<sSpriteVertex*>(p);
        for (UInt q = 0; q < count; ++q) {
            const float x0 = x + 10.0f * float(q) - 0.5f, y0 = 9.5f;
            v[4 * q + 0] = {x0, y0, 0, 0xFFFFFFFFu, 0, 0};
            v[4 * q + 1] = {x0 + 8, y0, 0, 0xFFFFFFFFu, 1, 0};
            v[4 * q + 2] = {x0, y0 + 8, 0, 0xFFFFFFFFu, 0, 1};
            v[4 * q + 3] = {x0 + 8, y0 + 8, 0, 0xFFFFFFFFu, 1, 1};
        }
        ASSERT_EQ(vb->unlock(), kOk);
        ASSERT_EQ(ib->lock(0, 0, p, LOCK_DISCARD), kOk);
        auto* i = static_cast<std::uint16_t*>(p);
        for (UInt q = 0; q < count; ++q) {
            const auto k = std::uint16_t(4 * q);
            const std::uint16_t quad[6] = {k,
                                           std::uint16_t(k + 2),
                                           std::uint16_t(k + 1),
                                           std::uint16_t(k + 1),
                                           std::uint16_t(k + 2),
                                           std::uint16_t(k + 3)};
            std::memcpy(i + 6 * q, quad, sizeof quad);
        }
        ASSERT_EQ(ib->unlock(), kOk);
    };
    // Quad 0 red, the rest green; presented, so the frame's counts close.
    auto frame = [&](UInt count, float x) -> sFrameCounters {
        fill(count, x);
        EXPECT_EQ(dev->clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF000000u, 1.0f, 0), kOk);
        EXPECT_EQ(dev->beginScene(), kOk);
        dev->setStreamSource(0, vb, 24);
        dev->setIndices(ib, 0);
        dev->setVertexShader(FVF_SPRITE);
        for (UInt q = 0; q < count; ++q) {
            dev->setTexture(0, q == 0 ? red : green);
            EXPECT_EQ(dev->drawIndexedPrimitive(PT_TRIANGLELIST, 4 * q, 4, 6 * q, 2), kOk);
        }
        EXPECT_EQ(dev->endScene(), kOk);
        EXPECT_EQ(pixel(int(x) + 4, 14) & 0xFFFFFF, 0xFF0000u) << "quad 0 at " << x;
        if (count > 1) {
            EXPECT_EQ(pixel(int(x) + 14, 14) & 0xFFFFFF, 0x00FF00u) << "quad 1 at " << x;
        }
        EXPECT_EQ(pixel(int(x) - 2, 14) & 0xFFFFFF, 0u) << "nothing left of quad 0 at " << x;
        EXPECT_EQ(dev->present(), kOk);
        return dev->lastFrameCounters();
    };

    const sFrameCounters first = frame(3, 2);
    EXPECT_EQ(first.drawCalls, 3u);
    EXPECT_EQ(first.bytesUploaded, 3u * 96 + 3u * 12 + 2u * 4);  // vertices, indices, two 1 x 1 textures
    EXPECT_GT(first.stateChanges, 0u);

    const sFrameCounters steady = frame(3, 2);
    EXPECT_EQ(steady.drawCalls, 3u);
    EXPECT_EQ(steady.textureBinds, 2u);  // red, then green for two quads
    EXPECT_EQ(steady.stateChanges, 0u);
    EXPECT_EQ(steady.bytesUploaded, 3u * 96);

    // The sprites move: the new vertices are drawn, still only those sent.
    const sFrameCounters moved = frame(3, 5);
    EXPECT_EQ(moved.bytesUploaded, 3u * 96);
    EXPECT_EQ(moved.glCalls, steady.glCalls);

    // One more batch with the texture in force: its vertices mapped and
    // unmapped, the draw and its error check. Its indices are sent once.
    const sFrameCounters more = frame(4, 5);
    EXPECT_EQ(more.bytesUploaded, 4u * 96 + 12u);
    const sFrameCounters steadyMore = frame(4, 5);
    EXPECT_EQ(steadyMore.glCalls, steady.glCalls + 4);
    EXPECT_EQ(steadyMore.bytesUploaded, 4u * 96);

    dev->setTexture(0, nullptr);
    dev->setStreamSource(0, nullptr, 0);
    dev->setIndices(nullptr, 0);
    red->release();
    green->release();
    vb->release();
    ib->release();
}

namespace {

// The files in a folder by name, with the inode each name stands for: a file
// written again (under a new name, then renamed) stands for another.
std::map<std::string, ino_t> filesIn(const std::filesystem::path& folder) {
    std::map<std::string, ino_t> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) == 0) files[entry.path().filename().string()] = st.st_ino;
    }
    return files;
}

}  // namespace

TEST_F(GLDevice, LinkedProgramsAreKeptAndTheNextDeviceLoadsThemToDrawTheSame) {
    const qvtest::TempDir cache;
    const std::filesystem::path folder = cache.path() / "quorvin" / "programs";
    remakeDevice(folder.string() + "/");
    begin();
    drawQuad(2, 2, 12, 12, 0xFF20C040u);
    end();
    const UInt drawn = pixel(6, 6);
    EXPECT_NEAR_ARGB(drawn, 0xFF20C040u, 2);
    const std::map<std::string, ino_t> kept = filesIn(folder);
    ASSERT_FALSE(kept.empty()) << "the sprite program is kept";

    // The next device finds every program it needs there: nothing is
    // written again, and the quad comes out the same.
    remakeDevice(folder.string() + "/");
    begin();
    drawQuad(2, 2, 12, 12, 0xFF20C040u);
    end();
    EXPECT_EQ(pixel(6, 6), drawn);
    EXPECT_EQ(filesIn(folder), kept);
}

TEST_F(GLDevice, AKeptProgramThatDoesNotLoadIsBuiltAgainAndWrittenAnew) {
    const qvtest::TempDir cache;
    const std::filesystem::path folder = cache.path() / "programs";
    remakeDevice(folder.string() + "/");
    begin();
    drawQuad(2, 2, 12, 12, 0xFFC02040u);
    end();
    const UInt drawn = pixel(6, 6);
    ASSERT_FALSE(filesIn(folder).empty());
    const auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The file's header: its first 32 bytes, the binary's length at 20.
    constexpr std::size_t kHeader = 32;
    const std::map<std::string, ino_t> kept = filesIn(folder);
    ASSERT_GE(kept.size(), 2u) << "two programs are kept";
    const std::string file = (folder / kept.begin()->first).string();
    const std::string good = bytesOf(file);
    const std::string another = bytesOf((folder / std::next(kept.begin())->first).string());
    ASSERT_GT(good.size(), kHeader);
    ASSERT_GT(another.size(), kHeader);
    // The binary of another program behind this one's header, its length
    // set to fit: the driver links it, but it is not this program.
    std::string exchanged = good.substr(0, kHeader) + another.substr(kHeader);
    const std::size_t anotherLength = another.size() - kHeader;
    for (int i = 0; i < 4; ++i) exchanged[20 + std::size_t(i)] = char((anotherLength >> (8 * i)) & 0xFF);

    struct sDamage {
        const char* what;
        std::string bytes;
    };
    std::string otherCheck = good, otherBinary = good, grown = good + "x";
    otherCheck[8] = char(otherCheck[8] ^ 0x5A);
    for (std::size_t i = kHeader; i < otherBinary.size(); i += 7) otherBinary[i] = char(otherBinary[i] ^ 0xA5);
    const sDamage damages[] = {{"cut short", good.substr(0, 20)},
                               {"cut in its binary", good.substr(0, good.size() - 9)},
                               {"kept for other sources", otherCheck},
                               {"a binary the driver refuses", otherBinary},
                               {"another program's binary", exchanged},
                               {"longer than its header says", grown},
                               {"empty", ""}};
    for (const sDamage& d : damages) {
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << d.bytes;
        }
        remakeDevice(folder.string() + "/");
        begin();
        drawQuad(2, 2, 12, 12, 0xFFC02040u);
        end();
        EXPECT_EQ(pixel(6, 6), drawn) << d.what;
        std::ifstream in(file, std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == good) << d.what << ": written anew";
    }
}

TEST_F(GLDevice, ADeviceWhoseProgramFolderCannotBeMadeDrawsAll) {
    const qvtest::TempDir cache;
    cache.write("blocked", "a file where the folder would go");
    remakeDevice((cache.path() / "blocked" / "programs").string() + "/");
    begin();
    drawQuad(2, 2, 12, 12, 0xFF4020C0u);
    end();
    EXPECT_NEAR_ARGB(pixel(6, 6), 0xFF4020C0u, 2);
    EXPECT_EQ(pixel(20, 20), 0xFF000000u);
}

// A disk that refuses the write (full, or failing its sync): the device draws
// all the same, and neither the program nor a temporary file is left.
TEST_F(GLDevice, AProgramTheDiskWillNotTakeIsNotKeptAndLeavesNothing) {
    const qvtest::TempDir cache;
    const std::filesystem::path folder = cache.path() / "programs";
    using eOp = platform::cFaultyFileSystem::eOp;
    for (const eOp op : {eOp::Write, eOp::Sync, eOp::Rename}) {
        auto faulty = std::make_unique<platform::cFaultyFileSystem>();
        faulty->failNext(op, ENOSPC, 1000);
        platform::setFileSystem(std::move(faulty));
        remakeDevice(folder.string() + "/");
        begin();
        drawQuad(2, 2, 12, 12, 0xFF40C020u);
        end();
        platform::setFileSystem(nullptr);
        SCOPED_TRACE(int(op));
        EXPECT_NEAR_ARGB(pixel(6, 6), 0xFF40C020u, 2);
        EXPECT_TRUE(filesIn(folder).empty()) << int(op);
    }
}
