// The per-frame counters of the recording null device: known frames give
// known counts, one test per counter, so the counts cannot drift unseen.
// The OpenGL device counts by the same rules (GLDeviceTests has its GL calls).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/graphics/NullDevice.h"
#include "support/SpriteVertex.h"

using namespace platform::gfx;

namespace {

using qvtest::sSpriteVertex;

constexpr UInt kBufferQuads = 8;
constexpr UInt kQuadBytes = 4 * sizeof(sSpriteVertex);  // 96
constexpr UInt kQuadIndexBytes = 6 * 2;                 // 12
constexpr UInt kTextureBytes = 4 * 4 * 4;               // a 4 x 4 texture

class FrameCounters : public ::testing::Test {
protected:
    void SetUp() override {
        sPresentParameters p;
        p.backBufferWidth = 64;
        p.backBufferHeight = 32;
        ASSERT_EQ(system.createDevice(nullptr, p, owned), kOk);
        dev = system.device();
        ASSERT_NE(dev, nullptr);
        dev->setRecording(false);
        const UInt dyn = USAGE_WRITEONLY | USAGE_DYNAMIC;
        ASSERT_EQ(dev->createVertexBuffer(kBufferQuads * kQuadBytes, dyn, FVF_SPRITE, POOL_DEFAULT, vb), kOk);
        ASSERT_EQ(dev->createIndexBuffer(kBufferQuads * kQuadIndexBytes, dyn, FMT_INDEX16, POOL_DEFAULT, ib), kOk);
        for (iTexture*& t : tex) ASSERT_EQ(dev->createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, t), kOk);
        dev->setStreamSource(0, vb, sizeof(sSpriteVertex));
        dev->setIndices(ib, 0);
        dev->setVertexShader(FVF_SPRITE);
    }

    void TearDown() override {
        dev->setTexture(0, nullptr);
        for (iTexture* t : tex)
            if (t) t->release();
        if (vb) vb->release();
        if (ib) ib->release();
    }

    // Writes `count` quads as the renderer does every frame (the whole
    // buffers locked with discard, the same quad indices again), `shift`
    // moving every vertex.
    void fill(UInt count, float shift = 0) {
        void* p = nullptr;
        ASSERT_EQ(vb->lock(0, 0, p, LOCK_DISCARD), kOk);
        auto* v = static_cast<sSpriteVertex*>(p);
        for (UInt q = 0; q < count; ++q)
            for (UInt c = 0; c < 4; ++c)
                v[4 * q + c] = {float(q * 4 + (c & 1) * 4) + shift,
                                float((c >> 1) * 4),
                                0,
                                0xFFFFFFFFu,
                                float(c & 1),
                                float(c >> 1)};
        ASSERT_EQ(vb->unlock(), kOk);
        ASSERT_EQ(ib->lock(0, 0, p, LOCK_DISCARD), kOk);
        auto* i = static_cast<std::uint16_t*>(p);
        for (UInt q = 0; q < count; ++q) {
            const std::uint16_t k = std::uint16_t(4 * q);
            const std::uint16_t quad[6] = {k,
                                           std::uint16_t(k + 2),
                                           std::uint16_t(k + 1),
                                           std::uint16_t(k + 1),
                                           std::uint16_t(k + 2),
                                           std::uint16_t(k + 3)};
            std::memcpy(i + 6 * q, quad, sizeof quad);
        }
        ASSERT_EQ(ib->unlock(), kOk);
    }

    void drawQuad(UInt q) { ASSERT_EQ(dev->drawIndexedPrimitive(PT_TRIANGLELIST, 4 * q, 4, 6 * q, 2), kOk); }

    // The reference frame: three quads, the first with texture 0, the next
    // two with texture 1 (set twice); `between` runs before the first draw.
    // More quads than three are drawn last, with texture 1.
    sFrameCounters frame(const std::function<void()>& between = {}, UInt quads = 3) {
        fill(quads);
        dev->beginScene();
        if (between) between();
        dev->setTexture(0, tex[0]);
        drawQuad(0);
        dev->setTexture(0, tex[1]);
        drawQuad(1);
        dev->setTexture(0, tex[1]);
        drawQuad(2);
        for (UInt q = 3; q < quads; ++q) drawQuad(q);
        dev->endScene();
        const sFrameCounters inFrame = dev->currentFrameCounters();
        EXPECT_EQ(dev->present(), kOk);
        const sFrameCounters last = dev->lastFrameCounters();
        EXPECT_EQ(inFrame.drawCalls, last.drawCalls) << "present() closes the frame it counted";
        EXPECT_EQ(dev->currentFrameCounters().drawCalls, 0u) << "and starts the next one at zero";
        return last;
    }

    cNullGraphicsSystem system;
    std::unique_ptr<iGraphicsDevice> owned;
    cNullDevice* dev = nullptr;
    iVertexBuffer* vb = nullptr;
    iIndexBuffer* ib = nullptr;
    iTexture* tex[2] = {};
};

}  // namespace

TEST_F(FrameCounters, DrawCallsCountEveryDrawThatReachesTheBackend) {
    EXPECT_EQ(frame().drawCalls, 3u);
    // A refused draw (reading past the buffer) is no draw.
    const sFrameCounters second = frame(
        [&] { EXPECT_NE(dev->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 6 * kBufferQuads, 2), kOk); });
    EXPECT_EQ(second.drawCalls, 3u);
}

TEST_F(FrameCounters, TextureBindsCountOnlyChangesOfTheTextureDrawnWith) {
    EXPECT_EQ(frame().textureBinds, 2u);  // 0, then 1 (set again for the third quad: no bind)
    EXPECT_EQ(frame().textureBinds, 2u);  // the next frame starts with 0 again
    // A disabled stage draws without a texture: one bind to none, one back.
    const sFrameCounters off = frame([&] {
        dev->setTexture(0, tex[1]);
        dev->setTextureStageState(0, TSS_COLOROP, TOP_DISABLE);
        drawQuad(0);
        dev->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    });
    EXPECT_EQ(off.textureBinds, 3u);
}

TEST_F(FrameCounters, StateChangesCountOnlySettingsThatDiffer) {
    // First frame: the vertex layout, the sampler and the six raster groups.
    EXPECT_EQ(frame().stateChanges, 8u);
    // Same states again, texture changes in between: nothing is sent.
    EXPECT_EQ(frame().stateChanges, 0u);
    // Writing a value the state already has sends nothing either.
    EXPECT_EQ(frame([&] { dev->setRenderState(RS_ALPHABLENDENABLE, 0); }).stateChanges, 0u);
    // Blending on with its factors: one group.
    EXPECT_EQ(frame([&] {
                  dev->setRenderState(RS_ALPHABLENDENABLE, 1);
                  dev->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
                  dev->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
              }).stateChanges,
              1u);
    EXPECT_EQ(frame().stateChanges, 0u);
    // A partial colour mask: a clear (and a present) write through a full
    // one, so the partial mask is sent again after them, a full one is not.
    EXPECT_EQ(frame([&] { dev->setRenderState(RS_COLORWRITEENABLE, 0x7); }).stateChanges, 1u);
    EXPECT_EQ(frame().stateChanges, 1u);
    EXPECT_EQ(frame([&] { dev->setRenderState(RS_COLORWRITEENABLE, 0xF); }).stateChanges, 1u);
    EXPECT_EQ(frame([&] { dev->clear(CLEAR_TARGET, 0, 1, 0); }).stateChanges, 0u);
    // The sampler's filter.
    EXPECT_EQ(frame([&] { dev->setTextureStageState(0, TSS_MAGFILTER, TEXF_LINEAR); }).stateChanges, 1u);
    // Another vertex layout (the stride) and back.
    EXPECT_EQ(frame([&] {
                  dev->setStreamSource(0, vb, 2 * sizeof(sSpriteVertex));
                  dev->setTexture(0, tex[0]);
                  ASSERT_EQ(dev->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 2, 0, 1), kOk);
                  dev->setStreamSource(0, vb, sizeof(sSpriteVertex));
              }).stateChanges,
              2u);
}

TEST_F(FrameCounters, BytesUploadedFollowTheSpritesDrawn) {
    // First frame: the quads' vertices and indices read, and both textures.
    EXPECT_EQ(frame().bytesUploaded, 3 * kQuadBytes + 3 * kQuadIndexBytes + 2 * kTextureBytes);
    // Later frames: the vertices again (new contents), the same quad
    // indices are not sent again, the textures stay.
    EXPECT_EQ(frame().bytesUploaded, 3 * kQuadBytes);
    // Moved sprites: still only the vertices drawn, not the whole buffer.
    fill(3, 1.0f);
    EXPECT_EQ(frame().bytesUploaded, 3 * kQuadBytes);
    // A changed texture is sent again.
    sLockedRect locked;
    ASSERT_EQ(tex[0]->lockRect(0, locked, nullptr, 0), kOk);
    ASSERT_EQ(tex[0]->unlockRect(0), kOk);
    EXPECT_EQ(frame().bytesUploaded, 3 * kQuadBytes + kTextureBytes);
    // One more sprite: its vertices and its indices.
    EXPECT_EQ(frame({}, 4).bytesUploaded, 4 * kQuadBytes + kQuadIndexBytes);
    // Fewer: the indices sent before still hold.
    EXPECT_EQ(frame({}, 3).bytesUploaded, 3 * kQuadBytes);
}

// A texture sent ahead is not sent again by the draw; one written since is.
TEST_F(FrameCounters, PreloadedTexturesAreSentOnceAheadOfTheirDraw) {
    EXPECT_EQ(dev->preloadTexture(nullptr), kErrInvalidCall);
    EXPECT_EQ(dev->preloadTexture(tex[0]), kOk);
    EXPECT_EQ(dev->preloadTexture(tex[0]), kOk);
    EXPECT_EQ(dev->currentFrameCounters().texturesUploaded, 1u) << "the second preload sends nothing";
    EXPECT_EQ(dev->currentFrameCounters().bytesUploaded, kTextureBytes);
    EXPECT_EQ(dev->present(), kOk);
    const sFrameCounters first = frame();
    EXPECT_EQ(first.texturesUploaded, 1u) << "only the texture not sent ahead";
    EXPECT_EQ(first.bytesUploaded, 3 * kQuadBytes + 3 * kQuadIndexBytes + kTextureBytes);
    sLockedRect locked;
    ASSERT_EQ(tex[0]->lockRect(0, locked, nullptr, 0), kOk);
    ASSERT_EQ(tex[0]->unlockRect(0), kOk);
    EXPECT_EQ(dev->preloadTexture(tex[0]), kOk);
    EXPECT_EQ(dev->present(), kOk);
    EXPECT_EQ(frame().texturesUploaded, 0u);
}

TEST_F(FrameCounters, GlCallsStayZeroWithoutGl) {
    EXPECT_EQ(frame().glCalls, 0u);
    EXPECT_EQ(dev->lastFrameCounters().drawCalls, 3u);
}
