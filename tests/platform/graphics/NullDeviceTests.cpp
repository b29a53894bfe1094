/*
 * Checks a graphics device that keeps its calls, states and draws in memory, so that a test can
 * read back what was asked of it. A fresh device is built for each fixture test; the test drives
 * it through the ordinary device calls, then inspects the log, the draw records and the counters,
 * or makes it fail on purpose. Draws need bound, unlocked buffers and an open scene, and the log
 * is cleared before a test that counts records from it by position. The last tests need no
 * fixture: they cover the system that creates devices, the names of result codes and the sizes of
 * vertex layouts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "platform/graphics/NullDevice.h"
#include "support/SpriteVertex.h"

using namespace platform::gfx;

namespace {

using qvtest::sSpriteVertex;

// Fixture with its own device per test, since the framework builds a new fixture object for each
// one. The device is held through its interface by owned, while dev points at the same object by
// its concrete type, which the tests use for the log and the fault switches.
class NullDevice : public ::testing::Test {
protected:
    // A fatal failure in here keeps the test body from running, so the tests use dev without
    // checking it.
    void SetUp() override {
        sPresentParameters p;
        // The read-back test depends on this 64 by 32 size: its rectangle ends exactly at the
        // right and bottom edges.
        p.backBufferWidth = 64;
        p.backBufferHeight = 32;
        ASSERT_EQ(system.createDevice(nullptr, p, owned), kOk);
        dev = system.device();
        ASSERT_NE(dev, nullptr);
    }

    // A quad of two triangles in a vertex and an index buffer, bound.
    void bindQuad(UInt indexValueOffset = 0) {
        // Four vertices of 24 bytes: three position floats (12), a colour (4) and two texture
        // coordinates (8). A fatal assertion in this helper leaves only the helper, so the calling
        // test would go on with whatever was bound by then.
        ASSERT_EQ(dev->createVertexBuffer(4 * 24, USAGE_WRITEONLY | USAGE_DYNAMIC, FVF_SPRITE, POOL_DEFAULT, vb), kOk);
        ASSERT_EQ(dev->createIndexBuffer(6 * 2, USAGE_WRITEONLY | USAGE_DYNAMIC, FMT_INDEX16, POOL_DEFAULT, ib), kOk);
        void* p = nullptr;
        ASSERT_EQ(vb->lock(0, 0, p, LOCK_DISCARD), kOk);
        const sSpriteVertex v[4] = {{0, 0, 0, 0xFFFF0000u, 0, 0},
                                    {10, 0, 0, 0xFF00FF00u, 1, 0},
                                    {0, 10, 0, 0xFF0000FFu, 0, 1},
                                    {10, 10, 0, 0xFFFFFFFFu, 1, 1}};
        std::memcpy(p, v, sizeof v);
        ASSERT_EQ(vb->unlock(), kOk);
        ASSERT_EQ(ib->lock(0, 0, p, LOCK_DISCARD), kOk);
        // The offset moves only the last index. With 1 it becomes 4, one past the last vertex,
        // which spoils the second triangle and leaves the first (0, 2, 1) valid.
        const std::uint16_t idx[6] = {0, 2, 1, 1, 2, std::uint16_t(3 + indexValueOffset)};
        std::memcpy(p, idx, sizeof idx);
        ASSERT_EQ(ib->unlock(), kOk);
        ASSERT_EQ(dev->setStreamSource(0, vb, 24), kOk);
        ASSERT_EQ(dev->setIndices(ib, 0), kOk);
        ASSERT_EQ(dev->setVertexShader(FVF_SPRITE), kOk);
    }

    void TearDown() override {
        // Gives back the references from creation. Both pointers are still null in tests that did
        // not call bindQuad. The device is still alive here, as owned is destroyed later together
        // with the fixture.
        if (vb) vb->release();
        if (ib) ib->release();
    }

    // Declared before owned, so it is destroyed after the device it created.
    cNullGraphicsSystem system;
    std::unique_ptr<iGraphicsDevice> owned;
    cNullDevice* dev = nullptr;
    iVertexBuffer* vb = nullptr;
    iIndexBuffer* ib = nullptr;
};

}  // namespace

TEST_F(NullDevice, StatesStartAtTheirDefaultsAndReadBackWhatWasWritten) {
    struct {
        UInt state, value;
    } defaults[] = {{RS_ZENABLE, ZB_TRUE},
                    {RS_ZWRITEENABLE, 1},
                    {RS_ALPHABLENDENABLE, 0},
                    {RS_ALPHATESTENABLE, 0},
                    {RS_SRCBLEND, BLEND_ONE},
                    {RS_DESTBLEND, BLEND_ZERO},
                    {RS_CULLMODE, CULL_CCW},
                    {RS_ZFUNC, CMP_LESSEQUAL},
                    {RS_ALPHAFUNC, CMP_ALWAYS},
                    {RS_LIGHTING, 1},
                    {RS_STENCILENABLE, 0},
                    {RS_STENCILFUNC, CMP_ALWAYS},
                    {RS_STENCILMASK, 0xFFFFFFFFu},
                    {RS_FILLMODE, FILL_SOLID},
                    {RS_VERTEXBLEND, VBF_DISABLE},
                    {RS_BLENDOP, BLENDOP_ADD},
                    {RS_STENCILPASS, STENCILOP_KEEP},
                    {RS_AMBIENT, 0}};
    for (const auto& d : defaults) {
        // Preset to an odd value, so that a getter returning kOk without writing its result would
        // be noticed.
        UInt v = 12345;
        ASSERT_EQ(dev->getRenderState(d.state, v), kOk);
        EXPECT_EQ(v, d.value) << "render state " << d.state;
    }
    // The default colour operation depends on the stage: stage 0 modulates, while stage 1 starts
    // disabled.
    UInt v = 0;
    dev->getTextureStageState(0, TSS_COLOROP, v);
    EXPECT_EQ(v, TOP_MODULATE);
    dev->getTextureStageState(1, TSS_COLOROP, v);
    EXPECT_EQ(v, TOP_DISABLE);
    dev->getTextureStageState(0, TSS_ADDRESSU, v);
    EXPECT_EQ(v, TADDRESS_WRAP);

    EXPECT_EQ(dev->setRenderState(RS_ALPHAREF, 0x88), kOk);
    dev->getRenderState(RS_ALPHAREF, v);
    EXPECT_EQ(v, 0x88u);
    EXPECT_EQ(dev->setTextureStageState(0, TSS_MAGFILTER, TEXF_ANISOTROPIC), kOk);
    dev->getTextureStageState(0, TSS_MAGFILTER, v);
    EXPECT_EQ(v, UInt(TEXF_ANISOTROPIC));

    // The count is one past the last valid number, so it is the smallest one that must be refused,
    // for reading as well as for writing.
    EXPECT_EQ(dev->setRenderState(kRenderStateCount, 1), kErrInvalidCall);
    EXPECT_EQ(dev->getRenderState(kRenderStateCount, v), kErrInvalidCall);
    EXPECT_EQ(dev->setTextureStageState(kTextureStageCount, TSS_COLOROP, 1), kErrInvalidCall);
}

// The device must not filter out redundant writes, because code that is meant to avoid them can
// only be checked if the second, equal write shows up in the log.
TEST_F(NullDevice, RecordsEveryWriteEvenWhenTheValueDoesNotChange) {
    dev->clearLog();
    dev->setRenderState(RS_ALPHABLENDENABLE, 1);
    dev->setRenderState(RS_ALPHABLENDENABLE, 1);
    dev->setTextureStageState(0, TSS_ADDRESSU, TADDRESS_MIRROR);
    sMatrix m;
    m.m[3][0] = 5;
    dev->setTransform(TS_PROJECTION, m);
    const auto writes = dev->callsOf(eCall::SetRenderState);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].a, UInt(RS_ALPHABLENDENABLE));
    EXPECT_EQ(writes[1].b, 1u);
    const auto calls = dev->calls();
    // Two render state writes, one stage state write and one transform, in the order they were
    // made. The log is a copy, so the getter call further down cannot alter it.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].call, eCall::SetTextureStageState);
    EXPECT_EQ(calls[2].c, UInt(TADDRESS_MIRROR));
    EXPECT_EQ(calls[3].matrix.m[3][0], 5.0f);
    EXPECT_EQ(dev->counters().renderStateWrites, 2u);
    sMatrix back;
    dev->getTransform(TS_PROJECTION, back);
    EXPECT_TRUE(back == m);
}

TEST_F(NullDevice, DrawRecordKeepsGeometryAndTheStatesInForce) {
    bindQuad();
    iTexture* tex = nullptr;
    ASSERT_EQ(dev->createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, tex), kOk);
    dev->setTexture(0, tex);
    dev->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    dev->setRenderState(RS_DESTBLEND, BLEND_ONE);
    // Drops the records of the setup. The bindings and states themselves stay in force, and the
    // draw records below must show them.
    dev->clearLog();
    ASSERT_EQ(dev->beginScene(), kOk);
    ASSERT_EQ(dev->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2), kOk);
    // Draws one triangle from vertex 1 on, so it uses vertices 1, 2 and 3.
    ASSERT_EQ(dev->drawPrimitive(PT_TRIANGLELIST, 1, 1), kOk);
    ASSERT_EQ(dev->endScene(), kOk);

    const auto draws = dev->draws();
    ASSERT_EQ(draws.size(), 2u);
    const sDrawRecord& d = draws[0];
    EXPECT_TRUE(d.indexed);
    EXPECT_EQ(d.primitiveCount, 2u);
    EXPECT_EQ(d.texture, tex);
    EXPECT_EQ(d.renderState(RS_SRCBLEND), UInt(BLEND_SRCALPHA));
    EXPECT_EQ(d.renderState(RS_DESTBLEND), UInt(BLEND_ONE));
    EXPECT_EQ(d.stageState(TSS_COLOROP), UInt(TOP_MODULATE));
    // The indices are kept as the draw read them: two triangles take all six.
    EXPECT_EQ(d.indices, (std::vector<UInt>{0, 2, 1, 1, 2, 3}));
    // The second argument is a byte offset into the vertex: 0 is x, and 12 is the colour behind
    // the three position floats.
    EXPECT_EQ(d.vertexFloat(3, 0), 10.0f);
    EXPECT_EQ(d.vertexUInt(2, 12), 0xFF0000FFu);
    EXPECT_FALSE(draws[1].indexed);
    EXPECT_EQ(draws[1].firstVertex, 1u);
    // The vertex number counts from the start of the buffer, not from firstVertex. Vertex 1 has x
    // = 10; counted from firstVertex this would be vertex 2, whose x is 0.
    EXPECT_EQ(draws[1].vertexFloat(1, 0), 10.0f);
    EXPECT_EQ(dev->counters().drawCalls, 2u);
    // Two triangles from the indexed draw and one from the other.
    EXPECT_EQ(dev->counters().primitives, 3u);
    dev->setTexture(0, nullptr);
    tex->release();
}

TEST_F(NullDevice, RefusesDrawsThatWouldReadOutsideTheirBuffers) {
    bindQuad(/*index 3 becomes*/ 4);  // names vertex 4 of a 4-vertex buffer
    dev->beginScene();
    // Two triangles read all six indices, and the last one names the vertex that does not exist.
    // The declared vertex count of 4 does not hide this: the index values themselves are checked.
    EXPECT_EQ(dev->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2), kErrInvalidCall);
    EXPECT_EQ(dev->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 1), kOk);              // first triangle is fine
    // Starting at index 3, two triangles need indices 3 to 8, but the buffer ends at 5.
    EXPECT_EQ(dev->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 3, 2), kErrInvalidCall);  // past the indices
    EXPECT_EQ(dev->drawPrimitive(PT_TRIANGLELIST, 2, 1), kErrInvalidCall);               // vertices 2..4
    EXPECT_EQ(dev->drawPrimitive(PT_TRIANGLELIST, 0, 0), kErrInvalidCall);
    void* p = nullptr;
    vb->lock(0, 0, p, 0);
    EXPECT_EQ(dev->drawPrimitive(PT_TRIANGLELIST, 0, 1), kErrInvalidCall);  // still locked
    vb->unlock();
    // Handles of created shaders have their lowest bit set, as the shader test shows, so this odd
    // value is taken for a shader and not for a vertex format.
    dev->setVertexShader(0x7);  // a shader handle that was never made
    EXPECT_EQ(dev->drawPrimitive(PT_TRIANGLELIST, 0, 1), kErrInvalidCall);
    dev->endScene();
    // Puts a valid format back first, so that the closed scene is the only reason left for the
    // refusal.
    dev->setVertexShader(FVF_SPRITE);
    EXPECT_EQ(dev->drawPrimitive(PT_TRIANGLELIST, 0, 1), kErrInvalidCall);  // outside a scene
}

TEST_F(NullDevice, LostDeviceSequenceEndsWithASuccessfulReset) {
    dev->setRenderState(RS_LIGHTING, 0);
    // The number is how many calls of testCooperativeLevel still answer that the device is lost.
    // The two below use it up, and the third reports that a reset is now possible. Calls of
    // present and reset in between do not count.
    dev->injectDeviceLoss(2);
    EXPECT_EQ(dev->present(), kErrDeviceLost);
    EXPECT_EQ(dev->testCooperativeLevel(), kErrDeviceLost);
    const sPresentParameters p = dev->getPresentParameters();
    EXPECT_EQ(dev->reset(p), kErrDeviceLost);  // not resettable yet
    EXPECT_EQ(dev->testCooperativeLevel(), kErrDeviceLost);
    EXPECT_EQ(dev->testCooperativeLevel(), kErrDeviceNotReset);
    // Being ready for a reset is not enough for presenting: the device stays lost until a reset
    // succeeds.
    EXPECT_EQ(dev->present(), kErrDeviceLost);

    // The next two resets fail with the given code and leave the device waiting for a reset, so
    // the caller can simply try again. The third one goes through.
    dev->failResets(2, kErrOutOfVideoMemory);
    EXPECT_EQ(dev->reset(p), kErrOutOfVideoMemory);
    EXPECT_EQ(dev->reset(p), kErrOutOfVideoMemory);
    EXPECT_EQ(dev->testCooperativeLevel(), kErrDeviceNotReset);
    EXPECT_EQ(dev->reset(p), kOk);
    EXPECT_EQ(dev->testCooperativeLevel(), kOk);
    EXPECT_EQ(dev->present(), kOk);

    UInt v = 0;
    dev->getRenderState(RS_LIGHTING, v);
    EXPECT_EQ(v, 1u) << "a reset puts states back to their defaults";
    // Refused resets are logged too: one while the device was lost, two with the injected failure
    // and one that worked. The counter takes in only the last.
    EXPECT_EQ(dev->callsOf(eCall::Reset).size(), 4u);
    EXPECT_EQ(dev->counters().resets, 1u);
}

// Even a texture in the default pool lives through a reset here. Under Direct3D such objects have
// to be released before the reset, so a test that passes on this device does not prove that the
// caller released them.
TEST_F(NullDevice, ObjectsSurviveAResetAndKeepTheirContents) {
    iTexture* tex = nullptr;
    ASSERT_EQ(dev->createTexture(2, 2, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT, tex), kOk);
    sLockedRect lr;
    ASSERT_EQ(tex->lockRect(0, lr, nullptr, 0), kOk);
    // The last of the four texels, at column 1 of row 1.
    static_cast<UInt*>(lr.bits)[3] = 0x80402010u;
    tex->unlockRect(0);
    // With 0 the device is ready for a reset at once, without any polling.
    dev->injectDeviceLoss(0);
    ASSERT_EQ(dev->reset(dev->getPresentParameters()), kOk);
    ASSERT_EQ(tex->lockRect(0, lr, nullptr, LOCK_READONLY), kOk);
    EXPECT_EQ(static_cast<UInt*>(lr.bits)[3], 0x80402010u);
    tex->unlockRect(0);
    tex->release();
}

TEST_F(NullDevice, CreationFaultsFollowThePool) {
    iTexture* tex = nullptr;
    iVertexBuffer* v = nullptr;
    // Full video memory hits the default pool only; the same vertex buffer is created without
    // trouble in the managed pool.
    dev->setVideoMemoryFull(true);
    EXPECT_EQ(dev->createTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT, tex), kErrOutOfVideoMemory);
    EXPECT_EQ(tex, nullptr);
    EXPECT_EQ(dev->createVertexBuffer(96, USAGE_DYNAMIC, FVF_SPRITE, POOL_DEFAULT, v), kErrOutOfVideoMemory);
    ASSERT_EQ(dev->createVertexBuffer(96, USAGE_DYNAMIC, FVF_SPRITE, POOL_MANAGED, v), kOk);
    v->release();
    dev->setVideoMemoryFull(false);

    // Unlike full video memory, this fault also hits the managed pool. It is used up by one
    // creation, so the same call succeeds the second time.
    dev->failCreations(1, kErrOutOfMemory);
    EXPECT_EQ(dev->createTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, tex), kErrOutOfMemory);
    ASSERT_EQ(dev->createTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, tex), kOk);
    tex->release();
    const auto creates = dev->callsOf(eCall::CreateTexture);
    // Failed creations are logged with their result, so the count is one refusal for memory, one
    // injected failure and one success.
    ASSERT_EQ(creates.size(), 3u);
    EXPECT_EQ(creates[0].result, kErrOutOfVideoMemory);
    EXPECT_EQ(creates[0].e, UInt(POOL_DEFAULT));
}

TEST_F(NullDevice, TextureSizesAndFormats) {
    // The 100 by 60 size appears twice, with only the power-of-two switch changed, which ties the
    // refusal to that switch and not to the size limits.
    struct {
        UInt w, h, format;
        bool pow2Only;
        HResult expected;
    } cases[] = {
        {100, 60, FMT_A8R8G8B8, false, kOk},
        {100, 60, FMT_A8R8G8B8, true, kErrInvalidCall},
        {128, 64, FMT_A8R8G8B8, true, kOk},
        {1, 1, FMT_X8R8G8B8, true, kOk},
        {0, 16, FMT_A8R8G8B8, false, kErrInvalidCall},
        {8192, 16, FMT_A8R8G8B8, false, kErrInvalidCall},  // above the caps
        {16, 16, FMT_R5G6B5, false, kErrInvalidCall},
    };
    for (const auto& c : cases) {
        // Set anew for each case, so that no case inherits the switch from the one before.
        dev->setPow2Only(c.pow2Only);
        iTexture* t = nullptr;
        EXPECT_EQ(dev->createTexture(c.w, c.h, 1, 0, c.format, POOL_MANAGED, t), c.expected)
            << c.w << "x" << c.h << " pow2Only " << c.pow2Only;
        if (t) {
            sSurfaceDesc desc;
            ASSERT_EQ(t->getLevelDesc(0, desc), kOk);
            EXPECT_EQ(desc.width, c.w);
            EXPECT_EQ(desc.height, c.h);
            // The texture was created with one level, so level 1 is already out of range.
            EXPECT_EQ(t->getLevelDesc(1, desc), kErrInvalidCall);
            t->release();
        }
    }
}

TEST_F(NullDevice, TextureRectangleLocks) {
    iTexture* t = nullptr;
    ASSERT_EQ(dev->createTexture(8, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, t), kOk);
    sLockedRect lr;
    // Left, top, right and bottom, with the last two exclusive: columns 2 and 3 of rows 1 and 2.
    const sRect r{2, 1, 4, 3};
    ASSERT_EQ(t->lockRect(0, lr, &r, 0), kOk);
    // Locking a part keeps the pitch of the whole row, 8 texels of 4 bytes. Stepping by the width
    // of the rectangle would write to the wrong rows.
    EXPECT_EQ(lr.pitch, 32);
    // The pointer starts at the corner of the rectangle, so x and y count from there. The texel at
    // (1, 1) gets 0xFF000003 and ends up at column 3, row 2 of the texture.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            reinterpret_cast<UInt*>(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch)[x] = 0xFF000000u | (y * 2 + x);
    sLockedRect again;
    EXPECT_EQ(t->lockRect(0, again, nullptr, 0), kErrInvalidCall);  // already locked
    ASSERT_EQ(t->unlockRect(0), kOk);
    EXPECT_EQ(t->unlockRect(0), kErrInvalidCall);
    ASSERT_EQ(t->lockRect(0, lr, nullptr, LOCK_READONLY), kOk);
    // A row is 8 values long, so row times 8 plus column finds a texel in the full lock. The first
    // one lies outside the rectangle and must still be zero, as it was when the texture was
    // created.
    const auto* px = static_cast<const UInt*>(lr.bits);
    EXPECT_EQ(px[1 * 8 + 2], 0xFF000000u);
    EXPECT_EQ(px[2 * 8 + 3], 0xFF000003u);
    EXPECT_EQ(px[0], 0u);
    t->unlockRect(0);
    // In turn: right edge past the width of 8, no width at all, a negative left edge, and a bottom
    // edge past the height of 4.
    const sRect outside[] = {{6, 0, 9, 1}, {0, 0, 0, 1}, {-1, 0, 1, 1}, {0, 3, 1, 5}};
    for (const auto& o : outside) EXPECT_EQ(t->lockRect(0, lr, &o, 0), kErrInvalidCall);
    t->release();
}

TEST_F(NullDevice, BufferLocksStayInsideTheBuffer) {
    iIndexBuffer* b = nullptr;
    ASSERT_EQ(dev->createIndexBuffer(12, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, b), kOk);
    void* p = nullptr;
    // Bytes 10 to 13 would run past the 12 of the buffer. In the next call the offset alone is
    // already outside, even with a size of 0.
    EXPECT_EQ(b->lock(10, 4, p, 0), kErrInvalidCall);
    EXPECT_EQ(b->lock(13, 0, p, 0), kErrInvalidCall);
    // A size of 0 means the rest of the buffer, here 8 bytes from offset 4. The lock after it is
    // refused because this one is still open.
    ASSERT_EQ(b->lock(4, 0, p, 0), kOk);  // to the end
    EXPECT_EQ(b->lock(0, 0, p, 0), kErrInvalidCall);
    b->unlock();
    b->release();
    // The pointer still holds the address of the released buffer, so finding null afterwards
    // proves that a failed creation overwrites it.
    EXPECT_EQ(dev->createIndexBuffer(12, 0, FMT_A8R8G8B8, POOL_MANAGED, b), kErrInvalidCall);
    EXPECT_EQ(b, nullptr);
}

TEST_F(NullDevice, StateBlocksRecordApplyAndCapture) {
    // Until endStateBlock, state writes go into the block and leave the device as it was.
    ASSERT_EQ(dev->beginStateBlock(), kOk);
    dev->setRenderState(RS_SRCBLEND, BLEND_DESTCOLOR);
    dev->setTextureStageState(0, TSS_ADDRESSU, TADDRESS_MIRROR);
    UInt token = 0, v = 0;
    ASSERT_EQ(dev->endStateBlock(token), kOk);
    EXPECT_NE(token, 0u);
    dev->getRenderState(RS_SRCBLEND, v);
    EXPECT_EQ(v, UInt(BLEND_ONE)) << "recording does not apply";
    ASSERT_EQ(dev->applyStateBlock(token), kOk);
    dev->getRenderState(RS_SRCBLEND, v);
    EXPECT_EQ(v, UInt(BLEND_DESTCOLOR));
    dev->getTextureStageState(0, TSS_ADDRESSU, v);
    EXPECT_EQ(v, UInt(TADDRESS_MIRROR));

    // A block of all states restores everything a foreign drawer changed.
    iTexture* tex = nullptr;
    dev->createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, tex);
    dev->setTexture(0, tex);
    UInt all = 0;
    // Takes in the blend state applied above and the bound texture; both are then changed to see
    // them come back.
    ASSERT_EQ(dev->createStateBlock(SBT_ALL, all), kOk);
    dev->setRenderState(RS_SRCBLEND, BLEND_ZERO);
    dev->setRenderState(RS_STENCILENABLE, 1);
    dev->setTexture(0, nullptr);
    tex->release();  // the block still holds it
    ASSERT_EQ(dev->applyStateBlock(all), kOk);
    dev->getRenderState(RS_SRCBLEND, v);
    EXPECT_EQ(v, UInt(BLEND_DESTCOLOR));
    dev->getRenderState(RS_STENCILENABLE, v);
    EXPECT_EQ(v, 0u);
    // Getting the bound texture hands out a reference, which is released below. The description is
    // read first to show that the texture is alive although the test gave up its own reference.
    iTexture* bound = nullptr;
    dev->getTexture(0, bound);
    EXPECT_EQ(bound, tex);
    sSurfaceDesc desc;
    EXPECT_EQ(bound->getLevelDesc(0, desc), kOk);
    bound->release();

    dev->setRenderState(RS_SRCBLEND, BLEND_INVSRCALPHA);
    // Capturing again refreshes the values of the states the block was recorded with. The token
    // now stands for the inverse source alpha blend instead of the destination colour one.
    ASSERT_EQ(dev->captureStateBlock(token), kOk);
    dev->setRenderState(RS_SRCBLEND, BLEND_ONE);
    dev->applyStateBlock(token);
    dev->getRenderState(RS_SRCBLEND, v);
    EXPECT_EQ(v, UInt(BLEND_INVSRCALPHA));

    EXPECT_EQ(dev->deleteStateBlock(all), kOk);
    EXPECT_EQ(dev->applyStateBlock(all), kErrInvalidCall);
    EXPECT_EQ(dev->deleteStateBlock(all), kErrInvalidCall);
    // Applying the block bound the texture again; this unbinds it.
    dev->setTexture(0, nullptr);
    EXPECT_EQ(dev->deleteStateBlock(token), kOk);
}

// A block of all states, captured again, puts back the stage states, the
// matrices and the shader constants as they stood at its capture.
TEST_F(NullDevice, AnAllStateBlockCapturesAndRestoresStagesMatricesAndConstants) {
    // Fills all 16 elements with one value, so that a single element tells which matrix came back.
    auto matrix = [](float _v) {
        sMatrix m;
        for (auto& row : m.m)
            for (float& x : row) x = _v;
        return m;
    };
    UInt all = 0;
    // Created before the changes on purpose. If the later capture did nothing, applying the block
    // would bring back the values from this moment and the checks would fail.
    ASSERT_EQ(dev->createStateBlock(SBT_ALL, all), kOk);
    const float four[4] = {1, 2, 3, 4};
    dev->setTextureStageState(2, TSS_ADDRESSV, TADDRESS_MIRROR);
    dev->setTransform(TS_VIEW, matrix(2));
    dev->setTransform(worldMatrix(7), matrix(7));
    dev->setVertexShaderConstant(5, four, 1);
    ASSERT_EQ(dev->captureStateBlock(all), kOk);

    const float zero[4] = {};
    dev->setTextureStageState(2, TSS_ADDRESSV, TADDRESS_CLAMP);
    dev->setTransform(TS_VIEW, matrix(0));
    dev->setTransform(worldMatrix(7), matrix(0));
    dev->setVertexShaderConstant(5, zero, 1);
    ASSERT_EQ(dev->applyStateBlock(all), kOk);

    UInt v = 0;
    dev->getTextureStageState(2, TSS_ADDRESSV, v);
    EXPECT_EQ(v, UInt(TADDRESS_MIRROR));
    sMatrix m;
    dev->getTransform(TS_VIEW, m);
    EXPECT_EQ(m.m[1][1], 2.0f);
    dev->getTransform(worldMatrix(7), m);
    EXPECT_EQ(m.m[3][3], 7.0f);
    float back[4] = {};
    dev->getVertexShaderConstant(5, back, 1);
    EXPECT_EQ(back[3], 4.0f);
    EXPECT_EQ(dev->deleteStateBlock(all), kOk);
}

// A block of all states takes its copies only when the device is about to
// change them: whatever changes between its capture and its application,
// in whatever order with other blocks, comes back as it was at the capture.
struct sLateBlockCase {
    const char* name;
    // Runs twice in a test, the second time after a block has put the states back, so it has to
    // work again from there and clean up whatever it makes.
    std::function<void(cNullDevice*)> change;
    // Found by the test framework when it prints the parameter, which then shows the case name and
    // not raw bytes.
    friend void PrintTo(const sLateBlockCase& _c, std::ostream* _os) { *_os << _c.name; }
};

class LateStateBlock : public NullDevice, public ::testing::WithParamInterface<sLateBlockCase> {};

TEST_P(LateStateBlock, ApplyingGivesBackWhatTheCaptureSaw) {
    bindQuad();
    const float one[4] = {1, 1, 1, 1};
    // Differs from the default blend state, so that a block falling back to defaults would be
    // caught.
    dev->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    dev->setVertexShaderConstant(3, one, 1);
    // An older block, captured once, changed past and captured again; a
    // younger one taken now; both wait with their copies untaken.
    UInt older = 0, younger = 0;
    ASSERT_EQ(dev->createStateBlock(SBT_ALL, older), kOk);
    dev->setRenderState(RS_SRCBLEND, BLEND_ZERO);
    dev->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    ASSERT_EQ(dev->captureStateBlock(older), kOk);
    ASSERT_EQ(dev->createStateBlock(SBT_ALL, younger), kOk);
    // A block created and dropped in between leaves no trace.
    UInt dropped = 0;
    ASSERT_EQ(dev->createStateBlock(SBT_ALL, dropped), kOk);
    ASSERT_EQ(dev->deleteStateBlock(dropped), kOk);

    GetParam().change(dev);

    // Checks all the kinds of state, whichever one the case changed, so that a block that restores
    // one kind and damages another is noticed too.
    auto expectCaptured = [&](const char* _when) {
        UInt v = 0;
        dev->getRenderState(RS_SRCBLEND, v);
        EXPECT_EQ(v, UInt(BLEND_SRCALPHA)) << _when;
        dev->getTextureStageState(1, TSS_ADDRESSU, v);
        EXPECT_EQ(v, UInt(TADDRESS_WRAP)) << _when;
        sMatrix m;
        dev->getTransform(worldMatrix(3), m);
        EXPECT_EQ(m.m[0][0], 1.0f) << _when;
        float back[4] = {};
        dev->getVertexShaderConstant(3, back, 1);
        EXPECT_EQ(back[0], 1.0f) << _when;
        // The getter hands out a reference, so an unexpected texture is released even when the
        // check fails.
        iTexture* bound = nullptr;
        dev->getTexture(0, bound);
        EXPECT_EQ(bound, nullptr) << _when;
        if (bound) bound->release();
        sMaterial material;
        dev->getMaterial(material);
        EXPECT_EQ(material.power, 0.0f) << _when;
        // This runs twice in a test; without clearing, the second run would find two draws.
        dev->clearLog();
        dev->beginScene();
        // The buffers are checked through a draw: it is refused if the stream or the indices did
        // not come back, and its record shows which buffers were used.
        EXPECT_EQ(dev->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2), kOk) << _when;
        dev->endScene();
        const auto draws = dev->draws();
        // Fatal, because the next lines read the first record. It leaves only this lambda, and the
        // test goes on.
        ASSERT_EQ(draws.size(), 1u) << _when;
        EXPECT_EQ(draws[0].vertexBuffer, vb) << _when;
        EXPECT_EQ(draws[0].indexBuffer, ib) << _when;
    };
    ASSERT_EQ(dev->applyStateBlock(younger), kOk);
    expectCaptured("the younger block");
    // The older block now faces two more rounds of change since its capture: the application of
    // the younger block and this second change. Neither may leak into what it restores.
    GetParam().change(dev);
    ASSERT_EQ(dev->applyStateBlock(older), kOk);
    expectCaptured("the older block");
    EXPECT_EQ(dev->deleteStateBlock(older), kOk);
    EXPECT_EQ(dev->deleteStateBlock(younger), kOk);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LateStateBlock,
    ::testing::Values(
        sLateBlockCase{"Nothing", [](cNullDevice*) {}},
        sLateBlockCase{"RenderState", [](cNullDevice* d) { d->setRenderState(RS_SRCBLEND, BLEND_ONE); }},
        sLateBlockCase{"StageState", [](cNullDevice* d) { d->setTextureStageState(1, TSS_ADDRESSU, TADDRESS_MIRROR); }},
        sLateBlockCase{"Transform",
                       [](cNullDevice* d) {
                           sMatrix m = sMatrix::identity();
                           m.m[0][0] = 5;
                           d->setTransform(worldMatrix(3), m);
                       }},
        sLateBlockCase{"Constant",
                       [](cNullDevice* d) {
                           const float two[4] = {2, 2, 2, 2};
                           d->setVertexShaderConstant(3, two, 1);
                       }},
        sLateBlockCase{"Texture",
                       [](cNullDevice* d) {
                           iTexture* made = nullptr;
                           d->createTexture(2, 2, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, made);
                           d->setTexture(0, made);
                           // The device keeps the texture alive while it is bound, so the
                           // reference from creation is not needed any more.
                           made->release();
                       }},
        sLateBlockCase{"Material",
                       [](cNullDevice* d) {
                           sMaterial m;
                           m.power = 3;
                           d->setMaterial(m);
                       }},
        sLateBlockCase{"StreamAndIndices",
                       [](cNullDevice* d) {
                           d->setStreamSource(0, nullptr, 0);
                           d->setIndices(nullptr, 0);
                       }},
        // Another block put on the device changes states too.
        sLateBlockCase{"RecordedBlockApplied",
                       [](cNullDevice* d) {
                           d->beginStateBlock();
                           d->setRenderState(RS_SRCBLEND, BLEND_DESTCOLOR);
                           d->setTextureStageState(1, TSS_ADDRESSU, TADDRESS_MIRROR);
                           UInt token = 0;
                           d->endStateBlock(token);
                           d->applyStateBlock(token);
                           // Deleting the block does not undo what it put on the device, so the
                           // changed states are still there for the test to restore.
                           d->deleteStateBlock(token);
                       }}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(NullDevice, LightsAndMaterial) {
    sLight l;
    l.type = LIGHT_POINT;
    l.diffuse = {1, 0.5f, 0, 1};
    l.position = {1, 2, 3};
    l.range = 100;
    ASSERT_EQ(dev->setLight(3, l), kOk);
    sLight back;
    ASSERT_EQ(dev->getLight(3, back), kOk);
    EXPECT_EQ(back.position.z, 3.0f);
    // A light number that was neither set nor enabled has nothing to read.
    EXPECT_EQ(dev->getLight(4, back), kErrInvalidCall);
    bool on = true;
    ASSERT_EQ(dev->getLightEnable(3, on), kOk);
    EXPECT_FALSE(on);
    l.type = 7;
    EXPECT_EQ(dev->setLight(0, l), kErrInvalidCall);

    // Enabling a light that was never set makes a default one.
    for (UInt i = 10; i < 10 + dev->getCaps().maxActiveLights; ++i) ASSERT_EQ(dev->lightEnable(i, true), kOk);
    // The loop has used up the limit with lights from 10 on. Light 3 was set but is still off, so
    // it would be one too many; it can be switched on once light 10 is off.
    EXPECT_EQ(dev->lightEnable(3, true), kErrInvalidCall) << "one more than the device can light with";
    ASSERT_EQ(dev->getLight(10, back), kOk);
    EXPECT_EQ(back.type, UInt(LIGHT_DIRECTIONAL));
    EXPECT_EQ(dev->lightEnable(10, false), kOk);
    EXPECT_EQ(dev->lightEnable(3, true), kOk);

    sMaterial m;
    m.power = 7;
    m.diffuse = {1, 1, 1, 1};
    dev->setMaterial(m);
    sMaterial mb;
    dev->getMaterial(mb);
    EXPECT_EQ(mb.power, 7.0f);
}

TEST_F(NullDevice, VertexShadersKeepTheirTokens) {
    const UInt decl[] = {vsdStream(0), vsdReg(0, VSDT_FLOAT3), vsdReg(5, VSDT_D3DCOLOR), vsdReg(7, VSDT_FLOAT2),
                         VSD_END};
    // The register is in the low bits and the data type from bit 16 up: the second entry is type 4
    // for register 5.
    EXPECT_EQ(decl[1], 0x40020000u);
    EXPECT_EQ(decl[2], 0x40040005u);
    EXPECT_EQ(decl[3], 0x40010007u);
    // vs.1.1; a comment whose payload looks like the end token; mov oPos, v0; end.
    const UInt tokens[] = {0xFFFE0101u, 0x0002FFFEu, 0x0000FFFFu, 0x12345678u, 0x00000001u,
                           0xC00F0000u, 0x90E40000u, 0x0000FFFFu, 0xDEADBEEFu};
    UInt h = 0;
    // The comment token gives its length as two words, so the end value in its payload must be
    // skipped. The real end token is the eighth word, and the ninth is left out of the stored
    // copy.
    ASSERT_EQ(dev->createVertexShader(decl, 5, tokens, 9, h, 0), kOk);
    // The lowest bit tells a shader handle from a vertex format, as both go through
    // setVertexShader.
    EXPECT_EQ(h & 1, 1u);
    EXPECT_EQ(dev->shaderTokens(h), std::vector<UInt>(tokens, tokens + 8)) << "up to and including the end token";

    // Each entry breaks one rule and is otherwise valid. In the last one the comment claims nine
    // words while only one follows.
    struct {
        std::vector<UInt> decl, fn;
    } bad[] = {
        {{vsdStream(0), vsdReg(0, VSDT_FLOAT3)}, {0xFFFE0101u, 0x0000FFFFu}},           // declaration not ended
        {{vsdStream(1), vsdReg(0, VSDT_FLOAT3), VSD_END}, {0xFFFE0101u, 0x0000FFFFu}},  // other stream
        {{vsdStream(0), vsdReg(0, 9), VSD_END}, {0xFFFE0101u, 0x0000FFFFu}},            // unknown type
        {{vsdStream(0), vsdReg(0, VSDT_FLOAT3), VSD_END}, {0xFFFE0200u, 0x0000FFFFu}},  // other version
        {{vsdStream(0), vsdReg(0, VSDT_FLOAT3), VSD_END}, {0xFFFE0101u, 0x00000001u}},  // no end token
        {{vsdStream(0), vsdReg(0, VSDT_FLOAT3), VSD_END}, {0xFFFE0101u, 0x0009FFFEu, 0x0000FFFFu}},  // comment too long
    };
    for (const auto& b : bad) {
        // Not 0 beforehand, so the check below shows that a failed creation clears the handle.
        UInt hb = 99;
        EXPECT_EQ(dev->createVertexShader(b.decl.data(), b.decl.size(), b.fn.data(), b.fn.size(), hb, 0),
                  kErrInvalidCall);
        EXPECT_EQ(hb, 0u);
    }
    EXPECT_EQ(dev->deleteVertexShader(h), kOk);
    EXPECT_EQ(dev->deleteVertexShader(h), kErrInvalidCall);

    float c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Fills registers 94 and 95, the last there is. The next call would also need 96 and must
    // write nothing at all: had it stored its first four floats in 95, the value read back would
    // be 4 and not 8.
    EXPECT_EQ(dev->setVertexShaderConstant(94, c, 2), kOk);
    EXPECT_EQ(dev->setVertexShaderConstant(95, c, 2), kErrInvalidCall);
    float back[4] = {};
    dev->getVertexShaderConstant(95, back, 1);
    EXPECT_EQ(back[3], 8.0f);
}

TEST_F(NullDevice, ReadBackGivesTheClearColourInsideTheBackBuffer) {
    ASSERT_EQ(dev->clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF102030u, 0.0f, 0), kOk);
    std::vector<UInt> px;
    ASSERT_EQ(dev->readBackBuffer({60, 30, 64, 32}, px), kOk);
    // Four columns by two rows make eight pixels; right and bottom are exclusive.
    EXPECT_EQ(px, std::vector<UInt>(8, 0xFF102030u));
    EXPECT_EQ(dev->readBackBuffer({60, 30, 65, 32}, px), kErrInvalidCall);
    // A refused read empties the vector, so the eight pixels of the earlier read cannot be
    // mistaken for new ones.
    EXPECT_TRUE(px.empty());
}

TEST(NullGraphicsSystem, DepthFormatsDeviceCreationAndLifetime) {
    cNullGraphicsSystem system;
    // Once this list is filled, a depth format missing from it is refused.
    system.failures().depthFormats = {FMT_D15S1};
    EXPECT_EQ(system.checkDepthStencilFormat(FMT_X8R8G8B8, FMT_D24S8), kErrNotAvailable);
    EXPECT_EQ(system.checkDepthStencilFormat(FMT_X8R8G8B8, FMT_D15S1), kOk);

    // Used up by one attempt: the first creation fails and leaves the pointer null, the second
    // succeeds.
    system.failures().failCreateDevice = 1;
    sPresentParameters p;
    p.autoDepthStencilFormat = FMT_D15S1;
    std::unique_ptr<iGraphicsDevice> dev;
    EXPECT_EQ(system.createDevice(nullptr, p, dev), kErrNotAvailable);
    EXPECT_EQ(dev, nullptr);
    ASSERT_EQ(system.createDevice(nullptr, p, dev), kOk);
    EXPECT_EQ(system.device(), dev.get());
    EXPECT_EQ(dev->getPresentParameters().backBufferWidth, 800u) << "0 takes the display mode";

    iTexture* tex = nullptr;
    ASSERT_EQ(dev->createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, tex), kOk);
    dev->setTexture(0, tex);
    // The texture is still bound when the device goes. The device gives up its reference, so the
    // release at the end is the last one and returns 0.
    dev.reset();
    EXPECT_EQ(system.device(), nullptr);
    sSurfaceDesc desc;
    EXPECT_EQ(tex->getLevelDesc(0, desc), kOk) << "objects outlive their device";
    EXPECT_EQ(tex->release(), 0u);
}

TEST(GraphicsResults, NamesForTheFailureReport) {
    struct {
        HResult code;
        const char* name;
    } cases[] = {{kErrDeviceLost, "D3DERR_DEVICELOST"},
                 {kErrDeviceNotReset, "D3DERR_DEVICENOTRESET"},
                 {kErrOutOfVideoMemory, "D3DERR_OUTOFVIDEOMEMORY"},
                 {kErrInvalidCall, "D3DERR_INVALIDCALL"},
                 {kErrInvalidData, "D3DXERR_INVALIDDATA"},
                 {kErrOutOfMemory, "E_OUTOFMEMORY"},
                 {kErrInputLost, "DIERR_INPUTLOST"},
                 {kErrNotAcquired, "DIERR_NOTACQUIRED"},
                 {kOk, "S_OK"},
                 {resultCode(0x88769999u), "Unknown"}};
    for (const auto& c : cases) EXPECT_STREQ(resultName(c.code), c.name);
}

TEST(GraphicsVertexFormats, SizesOfTheLayoutsInUse) {
    // A size of 0 marks a combination that is not supported, such as a normal without a position.
    // The others are sums of their parts: a transformed position (16) and a colour (4) give 20.
    struct {
        UInt fvf, size;
    } cases[] = {{FVF_SPRITE, 24},
                 {FVF_MESH_NORMAL, 24},
                 {FVF_MESH_TEX, 20},
                 {FVF_MESH_NORMAL_TEX, 32},
                 {FVF_MESH_SKINNED, 48},
                 {FVF_XYZRHW | FVF_DIFFUSE, 20},
                 {FVF_XYZ | 0x200, 28},
                 {0x1, 0},
                 {FVF_XYZ | FVF_LASTBETA_UBYTE4, 0},
                 {FVF_NORMAL, 0}};
    for (const auto& c : cases) EXPECT_EQ(fvfVertexSize(c.fvf), c.size) << std::hex << c.fvf;
    const sFvfLayout skinned = describeFvf(FVF_MESH_SKINNED);
    // Position (12) and four blend values (16) put the normal at 28; its 12 bytes put the texture
    // coordinates at 40, and their 8 bytes make the 48 expected above.
    EXPECT_EQ(skinned.blendValues, 4u);
    EXPECT_TRUE(skinned.lastBetaUByte4);
    EXPECT_EQ(skinned.normalOffset, 28u);
    EXPECT_EQ(skinned.texOffsets[0], 40u);
}
