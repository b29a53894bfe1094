// The frame's queue: chunk boundaries, the sprite grid, a frame larger than
// the buffers, the states each render-type bit selects, render units and
// particle effects between sprites.
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "GraphicsFixture.h"
#include "graphics/Animation.h"
#include "graphics/Mesh.h"
#include "graphics/PyroData.h"
#include "graphics/PyroLibrary.h"
#include "graphics/Texture.h"

using namespace Engine;
using namespace platform::gfx;
using qvtest::cGraphicsTest;
using qvtest::rectSprite;
using qvtest::sGraphicsConfig;

namespace {

// Queues sprites, mesh units and particle effects on the renderer and then checks the draws,
// states and calls that its device recorded. Most tests clear the log, run one frame and compare
// the recorded draws with values worked out by hand; some also compare the queue's own chunks. The
// fixture starts the renderer with default settings and keeps the textures it hands out until the
// test object is destroyed. Tests that need another configuration tear the fixture down and start
// it again before they make textures or meshes.
class cBatchTest : public cGraphicsTest {
protected:
    void SetUp() override { start(); }

    // A texture of the device, not from a file.
    cTexture* texture(UInt _w = 64, UInt _h = 64) {
        // The first pair given to setSizes below is the size of the surface, the second that of
        // the image on it. Passing the same pair twice leaves the texture coordinates unscaled;
        // the grid test sets a smaller image to get a scale.
        iTexture* t = nullptr;
        device().createTexture(_w, _h, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, t);
        m_textures.push_back(std::make_unique<cTexture>(t));
        m_textures.back()->setSizes(_w, _h, _w, _h);
        // The raw pointer stays valid when the vector grows, because only the owning pointers
        // move.
        return m_textures.back().get();
    }

    // The render states written while the queue was drawn, in order.
    std::vector<std::pair<UInt, UInt>> stateWrites() {
        // Writes outside BeginScene and EndScene are dropped, so states set while the renderer
        // prepares the frame do not disturb the comparison. In a recorded SetRenderState, a is the
        // state and b the value.
        std::vector<std::pair<UInt, UInt>> out;
        bool inScene = false;
        for (const sCall& c : device().calls()) {
            if (c.call == eCall::BeginScene) inScene = true;
            if (c.call == eCall::EndScene) inScene = false;
            if (inScene && c.call == eCall::SetRenderState) out.emplace_back(c.a, c.b);
        }
        return out;
    }

    std::vector<std::unique_ptr<cTexture>> m_textures;
};

struct sQueued {
    int texture;  // index into the test's textures, -1 for none
    UInt type;
    // Passed to render with the type; whether it reaches the device depends on the type's bits, as
    // the alpha reference test below shows.
    Byte alphaRef;
};

struct sChunkCase {
    const char* name;
    std::vector<sQueued> sprites;
    // First vertex, first index and triangle count of each chunk.
    std::vector<std::array<UInt, 3>> chunks;
    // Found by GoogleTest through argument-dependent lookup, so that a failing case is reported by
    // its name and not as raw bytes.
    friend void PrintTo(const sChunkCase& _c, std::ostream* _os) { *_os << _c.name; }
};

// Each case gets a fresh fixture and therefore an empty queue, which is why the expected offsets
// can start at zero.
class ChunkRule : public cBatchTest, public ::testing::WithParamInterface<sChunkCase> {};

TEST_P(ChunkRule, ConsecutiveSpritesShareAChunkWhileTheirStateIsEqual) {
    // The two textures have the same size and format, so only their identity can separate chunks.
    cTexture* textures[2] = {texture(), texture()};
    graphics->beginRender();
    for (const sQueued& q : GetParam().sprites)
        graphics->render(rectSprite(0, 0, 8, 8), q.texture < 0 ? nullptr : textures[q.texture], q.type, q.alphaRef);
    // Cleared between queueing and endRender: a frame this small is not drawn until endRender, so
    // the log then holds its draws alone.
    device().clearLog();
    graphics->endRender();
    const auto& chunks = graphics->getChunks();
    ASSERT_EQ(chunks.size(), GetParam().chunks.size());
    const auto draws = device().draws();
    // One draw per chunk is asserted before indexing, since the loop reads both lists with the
    // same index.
    ASSERT_EQ(draws.size(), chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
        // The same three numbers are checked in the queue's bookkeeping and in the call that
        // reached the device, so an error in either step shows up separately.
        const auto& expected = GetParam().chunks[i];
        EXPECT_EQ(chunks[i].m_firstVertex, expected[0]) << "chunk " << i;
        EXPECT_EQ(chunks[i].m_firstIndex, expected[1]) << "chunk " << i;
        EXPECT_EQ(chunks[i].m_triangleCount, expected[2]) << "chunk " << i;
        EXPECT_EQ(draws[i].minIndex, expected[0]);
        EXPECT_EQ(draws[i].startIndex, expected[1]);
        EXPECT_EQ(draws[i].primitiveCount, expected[2]);
    }
}

// A plain sprite takes 4 vertices, 6 indices and 2 triangles. In ThirdTextureDiffers the first two
// fill vertices 0 to 7 and indices 0 to 11, so the next chunk starts at 8 and 12. In RenderType
// the last sprite has the state of the first but still gets its own chunk at 12 and 18: only
// neighbours are joined, which keeps the drawing order.
INSTANTIATE_TEST_SUITE_P(
    Cuts, ChunkRule,
    ::testing::Values(sChunkCase{"SameState", {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 4}}},
                      sChunkCase{"ThirdTextureDiffers", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {{0, 0, 4}, {8, 12, 2}}},
                      sChunkCase{"NoTexture", {{0, 0, 0}, {-1, 0, 0}, {-1, 0, 0}}, {{0, 0, 2}, {4, 6, 4}}},
                      sChunkCase{"RenderType",
                                 {{0, 0, 0}, {0, 0x800, 0}, {0, 0x800, 0}, {0, 0, 0}},
                                 {{0, 0, 2}, {4, 6, 4}, {12, 18, 2}}},
                      sChunkCase{"AlphaReference", {{0, 0x400, 10}, {0, 0x400, 20}}, {{0, 0, 2}, {4, 6, 2}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The corners form an uneven quadrilateral with four different colours, so a vertex computed from
// the wrong corners or weights gives a wrong number.
TEST_F(cBatchTest, AGridSpriteBlendsItsCornersBilinearly) {
    cTexture* tex = texture(128, 64);
    tex->setSizes(128, 64, 100, 50);  // u scale 0.78125, v scale 0.78125
    iGraphics::sSprite s;
    s.m_topLeft = {100, 100, 0xFF000000};
    s.m_topRight = {300, 120, 0xFFFF0000};
    s.m_bottomLeft = {110, 300, 0xFF00FF00};
    s.m_bottomRight = {290, 310, 0x000000FF};
    // Two subdivisions a side make 3 * 3 = 9 vertices and 2 * 2 cells, thus 8 triangles.
    s.m_subdivisions = 2;
    s.m_left = 0.2f;
    s.m_top = 0.0f;
    s.m_right = 1.0f;
    s.m_bottom = 0.5f;
    device().clearLog();
    frame([&] { graphics->render(s, tex, 0, 0); });
    EXPECT_EQ(graphics->getChunks().at(0).m_vertexCount, 9u);
    const auto draws = device().draws();
    ASSERT_EQ(draws.size(), 1u);
    const auto& d = draws[0];
    EXPECT_EQ(d.numVertices, 9u);
    EXPECT_EQ(d.primitiveCount, 8u);
    // Vertices run row by row, three to a row. A cell whose top left vertex is i gives (i, i+3,
    // i+1) and (i+1, i+3, i+4): cell 0 is 0, 3, 1 and 1, 3, 4.
    EXPECT_EQ(d.indices, (std::vector<UInt>{0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5, 3, 6, 4, 4, 6, 7, 4, 7, 5, 5, 7, 8}));
    // The centre (vertex 4) is the average of the corners, in position and
    // colour; its texture coordinates are the middle of the rectangle
    // times the texture's scales.
    EXPECT_FLOAT_EQ(d.vertexFloat(4, 0), 200.0f - 0.5f);
    // The corner heights average (100 + 120 + 300 + 310) / 4 = 207.5. Positions are shifted by
    // half a pixel, which lines texels up with pixels under Direct3D 8's rasterisation rules.
    EXPECT_FLOAT_EQ(d.vertexFloat(4, 4), 207.5f - 0.5f);
    // Alpha is 3 * 255 / 4 = 191.25, rounded to 0xBF. Red, green and blue are each 255 in one
    // corner only: 63.75, rounded to 0x40.
    EXPECT_EQ(d.vertexUInt(4, 12), 0xBF404040u);
    // The middle of the rectangle is u = (0.2 + 1.0) / 2 = 0.6 and v = (0.0 + 0.5) / 2 = 0.25.
    // Byte offsets 16 and 20 of a vertex hold u and v, after the position and the colour at 12.
    EXPECT_FLOAT_EQ(d.vertexFloat(4, 16), 0.6f * 0.78125f);
    EXPECT_FLOAT_EQ(d.vertexFloat(4, 20), 0.25f * 0.78125f);
    // The corners are the sprite's own.
    EXPECT_FLOAT_EQ(d.vertexFloat(8, 0), 289.5f);
    EXPECT_FLOAT_EQ(d.vertexFloat(8, 4), 309.5f);
    EXPECT_EQ(d.vertexUInt(8, 12), 0x000000FFu);
    // Vertex 2 ends the first row, so it is the top right corner.
    EXPECT_EQ(d.vertexUInt(2, 12), 0xFFFF0000u);
}

TEST_F(cBatchTest, AFrameLargerThanTheBuffersIsDrawnInSeveralBatches) {
    // The limits checked below follow from this reserve: 1024 * 4 = 4096 vertices and 1024 * 6 =
    // 6144 indices.
    ASSERT_EQ(graphics->getSpriteReserve(), 1024u);
    cTexture* textures[3] = {texture(), texture(), texture()};
    device().clearLog();
    graphics->beginRender();
    for (UInt i = 0; i < 5000; ++i) {
        const Float x = static_cast<Float>(i % 700);
        // The colour carries the sprite's number, so the order can be read back from a vertex. The
        // texture changes after each 600 sprites, so chunk ends and buffer ends fall in different
        // places.
        graphics->render(rectSprite(x, 1, x + 5, 6, 0xFF000000 | i), textures[(i / 600) % 3], 0, 0);
    }
    graphics->endRender();
    const auto draws = device().draws();
    UInt primitives = 0;
    for (const auto& d : draws) {
        primitives += d.primitiveCount;
        // A batch may fill the buffers to the last element but must not reach past them.
        EXPECT_LE(d.minIndex + d.numVertices, 4096u);
        EXPECT_LE(d.startIndex + d.primitiveCount * 3, 6144u);
    }
    // 5000 sprites of 2 triangles: none was lost or drawn twice where a batch ended.
    EXPECT_EQ(primitives, 10000u);
    // One clear and one scene for the whole frame.
    EXPECT_EQ(device().callsOf(eCall::Clear).size(), 1u);
    EXPECT_EQ(device().callsOf(eCall::BeginScene).size(), 1u);
    // The last sprite is the last one drawn, with its own colour.
    const auto& last = draws.back();
    // The draw covers numVertices vertices from minIndex on, so this is the last one of sprite
    // 4999.
    const UInt lastVertex = last.minIndex + last.numVertices - 1;
    EXPECT_EQ(last.vertexUInt(lastVertex, 12), 0xFF000000u | 4999u);
}

TEST_F(cBatchTest, ASpriteLargerThanTheBuffersIsLeftOut) {
    // Room for 16 plain sprites: 64 vertices and 96 indices. The 5 by 5 grid has only 36 vertices
    // but needs 5 * 5 * 6 = 150 indices, so the index count is what rules it out; the 3 by 3 grid
    // needs 54 and fits.
    graphics->resizeBuffers(16);
    device().clearLog();
    frame([&] {
        graphics->render(rectSprite(0, 0, 8, 8, 0xFFFFFFFF, 5), static_cast<cTexture*>(nullptr), 0, 0);  // 36 vertices
        graphics->render(rectSprite(0, 0, 8, 8, 0xFFFFFFFF, 3), static_cast<cTexture*>(nullptr), 0,
                         0);  // 16 vertices, 54 indices
    });
    const auto draws = device().draws();
    ASSERT_EQ(draws.size(), 1u);
    // 3 * 3 cells of 2 triangles: the sprite that was left out did not take the next one with it.
    EXPECT_EQ(draws[0].primitiveCount, 18u);
}

TEST_F(cBatchTest, ResizingTheBuffersDuringAFrameKeepsWhatWasQueued) {
    device().clearLog();
    frame([&] {
        graphics->render(rectSprite(0, 0, 8, 8), static_cast<cTexture*>(nullptr), 0, 0);
        // Replaces the buffers while one sprite is already queued in them.
        graphics->resizeBuffers(64);
        graphics->render(rectSprite(8, 0, 16, 8), static_cast<cTexture*>(nullptr), 0, 0);
    });
    // Summed over the draws, because the test does not fix whether the resize splits the frame
    // into more than one.
    UInt primitives = 0;
    for (const auto& d : device().draws()) primitives += d.primitiveCount;
    EXPECT_EQ(primitives, 4u);
    EXPECT_EQ(graphics->getSpriteReserve(), 64u);
}

struct sBlendCase {
    const char* name;
    UInt type;
    // The blend value is expected for both alpha blending and the alpha test, which are switched
    // together.
    UInt src, dest, blend;
    friend void PrintTo(const sBlendCase& _c, std::ostream* _os) { *_os << _c.name; }
};

class BlendBits : public cBatchTest, public ::testing::WithParamInterface<sBlendCase> {};

TEST_P(BlendBits, SelectTheBlendFactors) {
    const sBlendCase& c = GetParam();
    device().clearLog();
    // A single sprite makes a single chunk, so its states can be compared with the defaults and
    // not with those of a neighbour.
    frame([&] { graphics->render(rectSprite(0, 0, 8, 8), texture(), c.type, 0); });
    const auto draws = device().draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].renderState(RS_SRCBLEND), c.src);
    EXPECT_EQ(draws[0].renderState(RS_DESTBLEND), c.dest);
    EXPECT_EQ(draws[0].renderState(RS_ALPHABLENDENABLE), c.blend);
    EXPECT_EQ(draws[0].renderState(RS_ALPHATESTENABLE), c.blend);
    // Exactly the differing states were written.
    std::vector<std::pair<UInt, UInt>> expected;
    // The defaults are source alpha, inverse source alpha and both switches on. Only departures
    // from them may be written, in this order; the Normal case therefore expects no write at all.
    if (c.src != BLEND_SRCALPHA) expected.emplace_back(RS_SRCBLEND, c.src);
    if (c.dest != BLEND_INVSRCALPHA) expected.emplace_back(RS_DESTBLEND, c.dest);
    if (!c.blend) {
        expected.emplace_back(RS_ALPHABLENDENABLE, 0);
        expected.emplace_back(RS_ALPHATESTENABLE, 0);
    }
    EXPECT_EQ(stateWrites(), expected);
}

// 0x840 is 0x800 and 0x40 together and gives the factors of 0x40 alone, which fixes the precedence
// of the two bits.
INSTANTIATE_TEST_SUITE_P(Types, BlendBits,
                         ::testing::Values(sBlendCase{"Normal", 0, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 1},
                                           sBlendCase{"MultiplyDest", 0x1, BLEND_DESTCOLOR, BLEND_SRCALPHA, 1},
                                           sBlendCase{"NoAlpha", 0x2, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 0},
                                           sBlendCase{"Modulate", 0x40, BLEND_DESTCOLOR, BLEND_SRCALPHA, 1},
                                           sBlendCase{"Additive", 0x800, BLEND_SRCALPHA, BLEND_ONE, 1},
                                           sBlendCase{"Multiplicative", 0x1000, BLEND_ZERO, BLEND_SRCCOLOR, 1},
                                           sBlendCase{"ModulateWinsOverAdditive", 0x840, BLEND_DESTCOLOR,
                                                      BLEND_SRCALPHA, 1}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(cBatchTest, MaskAndMaskedChunksUseTheStencil) {
    cTexture* a = texture();
    cTexture* b = texture();
    device().clearLog();
    frame([&] {
        // Bit 0x4 marks the mask, 0x8 a sprite confined to it. The order matters, since the masked
        // sprite tests what the mask left in the stencil.
        graphics->render(rectSprite(0, 0, 8, 8), a, 0x4, 0);
        graphics->render(rectSprite(0, 0, 8, 8), b, 0x8, 0);
        graphics->render(rectSprite(0, 0, 8, 8), a, 0x0, 0);
    });
    // The exact sequence is compared, so a redundant write fails as well as a missing one. The
    // factors zero and one leave the colours on screen unchanged in the mask pass, while texels
    // that pass the alpha test against 0x88 put 1 into the stencil.
    const std::vector<std::pair<UInt, UInt>> expected = {
        // The mask pass: stencil only.
        {RS_STENCILENABLE, 1},
        {RS_STENCILREF, 1},
        {RS_STENCILPASS, STENCILOP_REPLACE},
        {RS_ALPHAREF, 0x88},
        {RS_SRCBLEND, BLEND_ZERO},
        {RS_DESTBLEND, BLEND_ONE},
        {RS_ALPHAREF, 0},
        {RS_STENCILENABLE, 0},
        // Then the mask control itself, drawn normally.
        {RS_SRCBLEND, BLEND_SRCALPHA},
        {RS_DESTBLEND, BLEND_INVSRCALPHA},
        // The masked chunk: where the stencil holds 1.
        {RS_STENCILENABLE, 1},
        {RS_STENCILFUNC, CMP_EQUAL},
        {RS_STENCILPASS, STENCILOP_KEEP},
        // A plain chunk after it switches the stencil off again.
        {RS_STENCILENABLE, 0},
        // The end of the frame finds it off already.
    };
    EXPECT_EQ(stateWrites(), expected);
    const auto draws = device().draws();
    // Three sprites give four draws because the mask is drawn twice, first into the stencil and
    // then in colour.
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].renderState(RS_DESTBLEND), UInt(BLEND_ONE));
    EXPECT_EQ(draws[0].renderState(RS_ALPHAREF), 0x88u);
    EXPECT_EQ(draws[1].renderState(RS_STENCILENABLE), 0u);
    EXPECT_EQ(draws[2].renderState(RS_STENCILFUNC), UInt(CMP_EQUAL));
    // The reference is not written again for the masked chunk; it still holds the 1 of the mask
    // pass.
    EXPECT_EQ(draws[2].renderState(RS_STENCILREF), 1u);
}

TEST_F(cBatchTest, AlphaReferenceFiltersAndAddressingFollowTheBits) {
    struct sCase {
        UInt type;
        Byte alphaRef;
        UInt expectedRef, filter, address;
    };
    // Without 0x400 the sprite's own reference of 50 is ignored and 0 is used. Adding 0x100
    // replaces it by 0xA0. Where 0x20 and 0x80 are both set, as in 0x00A0, linear filtering wins
    // over anisotropic.
    const sCase cases[] = {
        {0x0000, 50, 0, TEXF_POINT, TADDRESS_CLAMP},    {0x0400, 50, 50, TEXF_POINT, TADDRESS_CLAMP},
        {0x0500, 50, 0xA0, TEXF_POINT, TADDRESS_CLAMP}, {0x0020, 0, 0, TEXF_LINEAR, TADDRESS_CLAMP},
        {0x00A0, 0, 0, TEXF_LINEAR, TADDRESS_CLAMP},    {0x0080, 0, 0, TEXF_ANISOTROPIC, TADDRESS_CLAMP},
        {0x0200, 0, 0, TEXF_POINT, TADDRESS_MIRROR},
    };
    cTexture* textures[2] = {texture(), texture()};
    device().clearLog();
    frame([&] {
        int i = 0;
        // Alternating textures keep neighbours in separate chunks, so draw i belongs to case i.
        for (const sCase& c : cases) graphics->render(rectSprite(0, 0, 8, 8), textures[i++ % 2], c.type, c.alphaRef);
    });
    const auto draws = device().draws();
    ASSERT_EQ(draws.size(), std::size(cases));
    for (size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].renderState(RS_ALPHAREF), cases[i].expectedRef) << i;
        EXPECT_EQ(draws[i].stageState(TSS_MINFILTER), cases[i].filter) << i;
        EXPECT_EQ(draws[i].stageState(TSS_MAGFILTER), cases[i].filter) << i;
        EXPECT_EQ(draws[i].stageState(TSS_ADDRESSU), cases[i].address) << i;
        EXPECT_EQ(draws[i].stageState(TSS_ADDRESSV), cases[i].address) << i;
    }
}

TEST_F(cBatchTest, ScaledOutputFiltersAnisotropicallyUnlessPointMagnificationIsAsked) {
    // The fixture has already started with default settings; the renderer has to go before the
    // rest is torn down and started again in full screen.
    graphics.reset();
    TearDown();
    sGraphicsConfig config;
    config.settings = R"(fullscreen="1")";
    start(config);
    cTexture* textures[2] = {texture(), texture()};
    device().clearLog();
    frame([&] {
        graphics->render(rectSprite(0, 0, 8, 8), textures[0], 0x20, 0);
        // 0x21 is the filter bit 0x20 plus bit 0x1, which here asks for point sampling when
        // magnifying and leaves minification linear. Bit 0x20 alone gave linear filtering in the
        // unscaled window of the test above.
        graphics->render(rectSprite(0, 0, 8, 8), textures[1], 0x21, 0);
    });
    const auto draws = device().draws();
    ASSERT_EQ(draws.size(), 3u);  // two chunks and the bars
    EXPECT_EQ(draws[0].stageState(TSS_MINFILTER), UInt(TEXF_ANISOTROPIC));
    EXPECT_EQ(draws[0].stageState(TSS_MAGFILTER), UInt(TEXF_ANISOTROPIC));
    EXPECT_EQ(draws[1].stageState(TSS_MINFILTER), UInt(TEXF_LINEAR));
    EXPECT_EQ(draws[1].stageState(TSS_MAGFILTER), UInt(TEXF_POINT));
}

// A mesh with device buffers of its own.
class cQuadMesh : public iMesh {
public:
    // Makes 4 vertices of 24 bytes and 6 indices of 16 bits. The vertices stay zero, since these
    // tests look at calls and states and not at the shape drawn. The device must outlive the mesh,
    // whose destructor releases both buffers; as a local of the test body it ends before TearDown.
    explicit cQuadMesh(iGraphicsDevice& _device) : iMesh("quad.mesh") {
        _device.createVertexBuffer(4 * 24, USAGE_WRITEONLY, FVF_MESH_NORMAL, POOL_MANAGED, m_vb);
        _device.createIndexBuffer(6 * 2, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, m_ib);
        void* p = nullptr;
        m_vb->lock(0, 0, p, 0);
        std::memset(p, 0, 4 * 24);
        m_vb->unlock();
        m_ib->lock(0, 0, p, 0);
        // Two triangles that share the edge between vertices 1 and 2.
        const UInt16 idx[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(p, idx, sizeof idx);
        m_ib->unlock();
    }
    ~cQuadMesh() override {
        m_vb->release();
        m_ib->release();
    }
    // Null marks the mesh as rigid; the skinned variant below overrides it.
    [[nodiscard]] const std::vector<Matrix>* getBones() const override { return nullptr; }
    [[nodiscard]] const ULong& getFVF() const override { return m_fvf; }
    [[nodiscard]] iVertexBuffer* getVertexBuffer() const override { return m_vb; }
    [[nodiscard]] iIndexBuffer* getIndexBuffer() const override { return m_ib; }
    [[nodiscard]] UInt getTriangleCount() const override { return 2; }
    [[nodiscard]] UInt getVertexCount() const override { return 4; }
    [[nodiscard]] UInt getVertexSize() const override { return 24; }

private:
    iVertexBuffer* m_vb = nullptr;
    iIndexBuffer* m_ib = nullptr;
    // A member and not a constant in the getter, because getFVF returns a reference that must stay
    // valid.
    ULong m_fvf = FVF_MESH_NORMAL;
};

TEST_F(cBatchTest, ARenderUnitIsAChunkOfItsOwnBetweenSprites) {
    cQuadMesh mesh(device());
    iGraphics::sUnit unit;
    unit.m_mesh = &mesh;
    unit.m_lit = false;
    unit.m_world = Matrix::translation(Vector3(5, 6, 0));
    cTexture* tex = texture();
    device().clearLog();
    frame([&] {
        graphics->render(rectSprite(0, 0, 8, 8), tex, 0, 0);
        graphics->render(unit, 0, 0);
        graphics->render(rectSprite(0, 0, 8, 8), tex, 0, 0);
    });
    const auto& chunks = graphics->getChunks();
    ASSERT_EQ(chunks.size(), 3u);
    // The chunk holds the address of the caller's unit, so a unit has to live until the frame has
    // been drawn.
    EXPECT_EQ(chunks[1].m_unit, &unit);
    // The unit draws from its mesh's buffers and takes nothing from the sprite buffers: the second
    // sprite follows the first at vertex 4 and index 6.
    EXPECT_EQ(chunks[2].m_firstVertex, 4u);
    EXPECT_EQ(chunks[2].m_firstIndex, 6u);
    const auto draws = device().draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[1].vertexBuffer, mesh.getVertexBuffer());
    EXPECT_EQ(draws[1].renderState(RS_ZENABLE), 1u);
    EXPECT_EQ(draws[1].renderState(RS_CULLMODE), UInt(CULL_CCW));
    // Translation sits in the fourth row of the matrix, so m[3][0] is the x of (5, 6, 0).
    EXPECT_EQ(draws[1].world.m[3][0], 5.0f);
    // The sprites after the unit come from the sprite buffers again, in 2D.
    EXPECT_EQ(draws[2].vertexBuffer, draws[0].vertexBuffer);
    EXPECT_EQ(draws[2].indexBuffer, draws[0].indexBuffer);
    EXPECT_EQ(draws[2].renderState(RS_ZENABLE), 0u);
    EXPECT_EQ(draws[2].vertexShader, UInt(FVF_SPRITE));
    // The unit's world matrix must not leak into the sprites after it, or they would be moved by
    // (5, 6).
    EXPECT_EQ(draws[2].world, sMatrix::identity());
}

// A skinned quad: two bones bound at the identity.
class cSkinnedQuad : public cQuadMesh {
public:
    using cQuadMesh::cQuadMesh;
    [[nodiscard]] const std::vector<Matrix>* getBones() const override { return &m_bones; }

private:
    // Identity bind matrices drop out of the product, so the world matrices checked below show
    // only pose, blend and unit world.
    std::vector<Matrix> m_bones{Matrix(), Matrix()};
};

TEST_F(cBatchTest, ASkinnedUnitBlendsItsPoseIntoOneWorldMatrixPerBone) {
    cSkinnedQuad mesh(device());
    std::vector<cAnimation::sNode> nodes(2);
    for (auto& node : nodes) node.m_keys.push_back({Matrix(), 0});
    // Bone 1 hangs on bone 0, so the test can tell whether the blended move is passed down the
    // chain.
    nodes[1].m_parent = 0;
    cAnimation animation("walk.anim", nodes, 1);
    iGraphics::sUnit unit;
    unit.m_mesh = &mesh;
    unit.m_animation = &animation;
    unit.m_world = Matrix::translation(Vector3(0, 7, 0));
    // One matrix for two bones: the second pose may be shorter than the skeleton.
    unit.m_blendPose = {Matrix::translation(Vector3(10, 0, 0))};
    unit.m_blendWeight = 0.5f;
    device().clearLog();
    frame([&] { graphics->render(unit, 0, 0); });
    const auto draws = device().draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].renderState(RS_VERTEXBLEND), UInt(VBF_3WEIGHTS));
    EXPECT_EQ(draws[0].renderState(RS_INDEXEDVERTEXBLENDENABLE), 1u);
    // emplace keeps the first matrix set for a bone, so a later reset of the same transform in the
    // frame does not overwrite the value under test.
    std::map<UInt, sMatrix> worlds;
    for (const sCall& c : device().callsOf(eCall::SetTransform))
        if (c.a >= worldMatrix(0) && c.a < worldMatrix(2)) worlds.emplace(c.a, c.matrix);  // the first of each
    ASSERT_EQ(worlds.size(), 2u);
    // Bone 0: half of the second pose's move, then the unit's world.
    EXPECT_FLOAT_EQ(worlds[worldMatrix(0)].m[3][0], 5);
    // At weight 0.5 the x of bone 0 is halfway between 0 and 10, thus 5; the 7 comes from the
    // unit's world. Bone 1 stays at x = 0 although bone 0 is its parent, so the blend works on
    // finished frames and is not inherited.
    EXPECT_FLOAT_EQ(worlds[worldMatrix(0)].m[3][1], 7);
    // Bone 1 has no second pose: its own frame only.
    EXPECT_FLOAT_EQ(worlds[worldMatrix(1)].m[3][0], 0);
    // Blending is off again for what follows.
    UInt blend = 1;
    device().getRenderState(RS_VERTEXBLEND, blend);
    EXPECT_EQ(blend, UInt(VBF_DISABLE));
}

TEST_F(cBatchTest, ALitUnitSetsTheLightsOfItsConfiguration) {
    // The light tables come from the configuration, so the renderer is started again with one that
    // has a single table.
    graphics.reset();
    TearDown();
    sGraphicsConfig config;
    config.sections = R"(<lightConfig count="1"/><lights0 count="1" ambient="0xFF202020" light_0_type="3")"
                      R"( light_0_direction="0 0 1" light_0_diffuse="0xFFFFFFFF"/>)";
    start(config);
    cQuadMesh mesh(device());
    iGraphics::sUnit unit;
    unit.m_mesh = &mesh;
    unit.m_lit = true;
    unit.m_lightTable = 0;
    iGraphics::sUnit unknown = unit;
    unknown.m_lightTable = 7;  // no such configuration: lit by nothing
    device().clearLog();
    frame([&] {
        graphics->render(unit, 0, 0);
        graphics->render(unknown, 0, 0);
    });
    const auto draws = device().draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].renderState(RS_LIGHTING), 1u);
    EXPECT_EQ(draws[0].renderState(RS_AMBIENT), 0xFF202020u);
    // Two lit units but one light set: the unit with the unknown table adds none, and its ambient
    // colour falls to 0 instead of keeping that of the unit before.
    EXPECT_EQ(device().callsOf(eCall::SetLight).size(), 1u);
    EXPECT_EQ(draws[1].renderState(RS_AMBIENT), 0u);
    sLight light;
    device().getLight(0, light);
    EXPECT_EQ(light.type, UInt(LIGHT_DIRECTIONAL));
}

TEST_F(cBatchTest, AParticleEffectIsPlacedAndQueuedInsideAStateBlock) {
    // The library made at set-up places every emitter on the first frame.
    sPyroData data;
    data.m_x = 100;
    data.m_y = 50;
    data.m_offsetX = 3;
    data.m_offsetY = 4;
    data.m_placementZ = 7;
    data.m_z = 9;  // the emitter's own third coordinate, not the placement's
    data.m_scale = 2;
    // Clean from the start, so the placements in the first frame come from the new library and not
    // from this flag.
    data.m_dirty = false;
    auto library = platform::createParticleLibrary();
    platform::cMemoryParticleFile effectFile("x");
    std::string error;
    auto effect = library->loadEffectFile(effectFile, error);
    ASSERT_TRUE(effect);
    auto emitter = effect->createEmitter("Emitter");
    ASSERT_TRUE(emitter);
    data.m_emitter = emitter.get();
    pyroLog->clear();
    device().clearLog();
    frame([&] {
        graphics->render(rectSprite(0, 0, 8, 8), static_cast<cTexture*>(nullptr), 0, 0);
        graphics->render(data);
        graphics->render(data);
        graphics->render(rectSprite(0, 0, 8, 8), static_cast<cTexture*>(nullptr), 0, 0);
    });
    // The same emitter queued twice in the first frame is placed both times.
    EXPECT_EQ(pyroLog->ops(), (std::vector<std::string>{"setScale", "setPosition", "render", "setScale", "setPosition",
                                                        "render"}));
    EXPECT_EQ(pyroLog->calls("setScale")[0].args, (std::vector<double>{2}));
    // The emitter's point (100, 50) lands at (100, 50) + offset.
    EXPECT_EQ(pyroLog->calls("setPosition")[0].args, (std::vector<double>{100 - 200 + 3, 50 - 100 + 4, 7}));
    // The effect is taken when it is queued, inside a state block that
    // the frame's effects share and that goes before the frame is drawn;
    // its quads (none from this emitter) join the sprites' chunk, and the
    // sprites on both sides stay one draw.
    std::vector<eCall> order;
    for (const sCall& c : device().calls())
        if (c.call == eCall::CreateStateBlock || c.call == eCall::CaptureStateBlock ||
            c.call == eCall::ApplyStateBlock || c.call == eCall::DeleteStateBlock ||
            c.call == eCall::DrawIndexedPrimitive)
            order.push_back(c.call);
    // Creating the block takes the state for the first effect and applying it restores that state.
    // The second effect captures again into the same block and applies it. The block is deleted
    // before the only draw.
    EXPECT_EQ(order, (std::vector<eCall>{eCall::CreateStateBlock, eCall::ApplyStateBlock, eCall::CaptureStateBlock,
                                         eCall::ApplyStateBlock, eCall::DeleteStateBlock,
                                         eCall::DrawIndexedPrimitive}));
    // Two sprites of 2 triangles each, joined in one chunk across the effects.
    EXPECT_EQ(device().draws().at(0).primitiveCount, 4u);
    // Placed once; the next frame leaves a clean emitter where it is.
    pyroLog->clear();
    frame([&] { graphics->render(data); });
    EXPECT_EQ(pyroLog->ops(), (std::vector<std::string>{"render"}));
    data.m_dirty = true;
    pyroLog->clear();
    frame([&] { graphics->render(data); });
    EXPECT_EQ(pyroLog->ops(), (std::vector<std::string>{"setScale", "setPosition", "render"}));
    // Rendering clears the flag once it has placed the emitter, so an owner that moves the effect
    // has to set it again.
    EXPECT_FALSE(data.m_dirty);
}

// An emitter that turns the device's fog on while it draws.
class cFoggingEmitter : public platform::iParticleEmitter {
public:
    explicit cFoggingEmitter(iGraphicsDevice& _device) : m_device(_device) {}
    [[nodiscard]] const std::string& name() const override { return m_name; }
    // The remaining overrides do nothing, so render is the only way this emitter touches the
    // device.
    void prepare(float, float) override {}
    void move(float, float, float, float, float, bool) override {}
    void restart() override {}
    void setScale(float) override {}
    void setPosition(float, float, float) override {}
    [[nodiscard]] bool isAlive() const override { return true; }
    [[nodiscard]] bool isFinished() const override { return false; }
    // Written straight to the device, past the renderer, so only restoring a state block can undo
    // it.
    void render() override { m_device.setRenderState(RS_FOGENABLE, 1); }

private:
    iGraphicsDevice& m_device;
    std::string m_name = "fog";
};

TEST_F(cBatchTest, TheFramesEffectsShareAStateBlockThatRestoresTheStateBeforeEach) {
    cFoggingEmitter emitter(device());
    sPyroData data;
    data.m_dirty = false;
    data.m_emitter = &emitter;
    // Starts at neither 0 nor 1, so a query that left the variable untouched would fail the check.
    UInt fog = 2, ambient = 0;
    frame([&] {
        graphics->render(data);
        // Read inside the frame, directly after the effect: the state is restored per effect and
        // not once at the end.
        device().getRenderState(RS_FOGENABLE, fog);
        EXPECT_EQ(fog, 0u);
        // A state changed between two effects stays after the second.
        device().setRenderState(RS_AMBIENT, 0xFF101010u);
        // The block has to be captured anew here. Applying what was taken for the first effect
        // would put the old ambient colour back.
        graphics->render(data);
        device().getRenderState(RS_FOGENABLE, fog);
        device().getRenderState(RS_AMBIENT, ambient);
        EXPECT_EQ(fog, 0u);
        EXPECT_EQ(ambient, 0xFF101010u);
    });
    // A reset drops every block: the next frame's effect makes its own.
    device().injectDeviceLoss(0);
    device().clearLog();
    frame([&] { graphics->render(data); });
    // The injected loss is answered by a single reset at the next frame.
    EXPECT_EQ(device().callsOf(eCall::Reset).size(), 1u);
    device().getRenderState(RS_FOGENABLE, fog);
    EXPECT_EQ(fog, 0u);
    EXPECT_EQ(device().callsOf(eCall::CreateStateBlock).size(), 1u);
    // Creating the block already takes the state, so the only effect of the frame needs no
    // separate capture.
    EXPECT_EQ(device().callsOf(eCall::CaptureStateBlock).size(), 0u);
    EXPECT_EQ(device().callsOf(eCall::DeleteStateBlock).size(), 1u);
}

TEST_F(cBatchTest, UnitsQueuedOutsideAFrameAreDiscarded) {
    cQuadMesh mesh(device());
    iGraphics::sUnit unit;
    unit.m_mesh = &mesh;
    // No beginRender has come before, so neither this unit nor the sprite after it may appear in
    // the next frame.
    graphics->render(unit, 0, 0);
    graphics->render(rectSprite(0, 0, 8, 8), static_cast<cTexture*>(nullptr), 0, 0);
    device().clearLog();
    frame([] {});
    EXPECT_TRUE(device().draws().empty());
}

TEST_F(cBatchTest, ASpriteWithAVertexShaderGetsTheShaderMatrixAndItsConstants) {
    const UInt tokens[] = {0xFFFE0101, 0x00000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};  // mov oPos, v0
    // The file has to exist before the resource manager is asked for it below.
    file("s.vsh", std::string(reinterpret_cast<const char*>(tokens), sizeof tokens));
    iResourcePtr shader = iResourceManager::getInstance()->getShader("s.vsh");
    iGraphics::sSprite s = rectSprite(0, 0, 8, 8);
    s.setShader(shader);
    // Gives back the test's own reference once the sprite has been given the shader.
    shader->release();
    const Float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Start register 10 and two registers of four floats, which uses up the eight values. Entries
    // point to the caller's array, so it has to live until the frame is drawn.
    iGraphics::SHADER_CONSTANTS constants = {{10, values, 2}};
    s.m_constants = &constants;
    device().clearLog();
    frame([&] {
        graphics->render(s, static_cast<cTexture*>(nullptr), 0, 0);
        graphics->render(rectSprite(0, 0, 8, 8), static_cast<cTexture*>(nullptr), 0, 0);
    });
    const auto draws = device().draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[0].vertexShader, UInt(FVF_SPRITE));
    // The plain sprite after it goes back to the fixed vertex format and must not inherit the
    // shader.
    EXPECT_EQ(draws[1].vertexShader, UInt(FVF_SPRITE));
    const auto sets = device().callsOf(eCall::SetVertexShaderConstant);
    ASSERT_EQ(sets.size(), 2u);
    // The first call fills c0 to c3 with the renderer's matrix, the second c10 and c11 with the
    // sprite's constants.
    EXPECT_EQ(sets[0].a, 0u);
    EXPECT_EQ(sets[0].b, 4u);
    EXPECT_EQ(sets[1].a, 10u);
    EXPECT_EQ(sets[1].b, 2u);
}

}  // namespace

namespace {

// The real particle library drawing through the renderer's device adapter.
TEST_F(cGraphicsTest, ParticlesAreDrawnThroughTheDeviceAdapterWithoutAStateBlock) {
    // Builds on the base fixture, which does not start the renderer by itself here. The factory is
    // cleared before cGraphics is made, because the renderer creates its particle library as it is
    // constructed.
    prepare({});
    platform::setParticleLibraryFactory(nullptr);
    graphics = std::make_unique<cGraphics>(nullptr);
    // An 18-byte TGA header for an uncompressed image of one 32-bit pixel, followed by that pixel
    // with all channels at 255.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 1;
    tga[14] = 1;
    tga[16] = 32;
    tga[17] = 0x28;
    tga += std::string(4, '\xFF');
    file("spark.tga", tga);

    platform::iParticleLibrary* library = graphics->getPyroLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(getPyroLibrary(), library);
    platform::cMemoryParticleFile effectFile(
        R"(<ParticleEffect version="1"><Emitter name="Sparks">)"
        R"(<Layer texture="spark.tga" blend="additive" rate="0" burst="10" loop="0" life="5" speed="0"/>)"
        R"(</Emitter></ParticleEffect>)");
    std::string error;
    auto effect = library->loadEffectFile(effectFile, error);
    ASSERT_TRUE(effect) << error;
    // The spark's image is loaded here, so the file written above has to exist by now.
    ASSERT_TRUE(effect->createResources());
    auto emitter = effect->createEmitter("Sparks");
    ASSERT_TRUE(emitter);
    // Lets the burst of ten particles out before the frame; with speed 0 they stay on the
    // emitter's point, which makes their positions predictable.
    emitter->prepare(0, 0.05f);
    // The control moves its emitter to its own point of the virtual screen.
    emitter->move(0, 0.05f, 200, 100, 0, true);

    sPyroData data;
    data.m_x = 200;
    data.m_y = 100;
    data.m_emitter = emitter.get();
    device().clearLog();
    // The effect between two additive sprites: its additive quads are
    // queued in their place, between them, all in one draw from the page
    // the spark's image was copied into.
    const UInt additive = cGraphics::RT_ADDITIVE;
    frame([&] {
        graphics->render(rectSprite(0, 0, 8, 8, 0xFF112233), static_cast<cTexture*>(nullptr), additive, 0);
        graphics->render(data);
        graphics->render(rectSprite(0, 0, 8, 8, 0xFF445566), static_cast<cTexture*>(nullptr), additive, 0);
        graphics->render(data);
    });
    // Its emitters touch the device only through the adapter: no state
    // block is made, taken or applied around them.
    for (const eCall call : {eCall::CreateStateBlock, eCall::CaptureStateBlock, eCall::ApplyStateBlock})
        EXPECT_TRUE(device().callsOf(call).empty()) << int(call);
    auto draws = device().draws();
    // Blend and type are the same throughout, but the sprites have no texture and the quads do, so
    // each change of texture starts a new draw.
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].primitiveCount, 2u);
    EXPECT_EQ(draws[2].primitiveCount, 2u);
    EXPECT_EQ(draws[2].vertexUInt(draws[2].minIndex, 12), 0xFF445566u);
    for (int i : {1, 3}) {
        EXPECT_TRUE(draws[i].indexed);
        // Ten particles of 2 triangles each.
        EXPECT_EQ(draws[i].primitiveCount, 20u);
        EXPECT_NE(draws[i].texture, nullptr);
        EXPECT_EQ(draws[i].renderState(RS_DESTBLEND), UInt(BLEND_ONE));
        // Every particle sits on the emitter's point: (200, 100).
        const UInt first = draws[i].minIndex;
        // Vertices 0 and 3 are opposite corners, so their x values add up to twice the centre, 2 *
        // 200 = 400, whatever the particle's size.
        EXPECT_NEAR(draws[i].vertexFloat(first, 0) + draws[i].vertexFloat(first + 3, 0), 400, 1e-3);
        // Each quad is two triangles over its own corners, and its corners
        // take the spark's place on the page: one texel, the same for all.
        ASSERT_EQ(draws[i].indices.size(), 60u);
        const float u0 = draws[i].vertexFloat(first, 16), v0 = draws[i].vertexFloat(first, 20);
        const float u1 = draws[i].vertexFloat(first + 3, 16), v1 = draws[i].vertexFloat(first + 3, 20);
        EXPECT_TRUE(0 <= u0 && u0 < u1 && u1 <= 1 && 0 <= v0 && v0 < v1 && v1 <= 1)
            << u0 << ".." << u1 << ", " << v0 << ".." << v1;
        EXPECT_LT(u1 - u0, 1.0f);  // a part of the page, not the whole
        for (UInt q = 0; q < 10; ++q) {
            // The first index of quad q names its first vertex, there being 6 indices a quad; the
            // other five are checked relative to it.
            const UInt k = draws[i].indices[6 * q];
            const std::vector<UInt> quad(draws[i].indices.begin() + 6 * q, draws[i].indices.begin() + 6 * q + 6);
            EXPECT_EQ(quad, (std::vector<UInt>{k, k + 1, k + 2, k + 2, k + 1, k + 3})) << "quad " << q;
            // Corners run left to right and then top to bottom, which is why corner 3 gave the far
            // end of the texture rectangle above.
            const float expected[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
            for (UInt c = 0; c < 4; ++c) {
                EXPECT_EQ(draws[i].vertexFloat(k + c, 16), expected[c][0]) << "quad " << q << " corner " << c;
                EXPECT_EQ(draws[i].vertexFloat(k + c, 20), expected[c][1]) << "quad " << q << " corner " << c;
            }
        }
    }
    UInt dest = 0;
    device().getRenderState(RS_DESTBLEND, dest);
    // The last blend stays on the device after the frame, as the adapter restores nothing behind
    // the effects.
    EXPECT_EQ(dest, UInt(BLEND_ONE));
    // Effects and sprites of the same blend are one draw when they share a
    // texture: here none for the sprites, the spark's page for the quads.
    device().clearLog();
    frame([&] {
        graphics->render(data);
        graphics->render(data);
    });
    draws = device().draws();
    ASSERT_EQ(draws.size(), 1u);
    // Two effects of 10 quads and 2 triangles each, joined because no sprite lies between them.
    EXPECT_EQ(draws[0].primitiveCount, 40u);

    // Taken down from the inside out: the emitter before its effect, and both before the renderer,
    // which owns the library they came from.
    emitter.reset();
    effect->destroyResources();
    effect.reset();
    graphics.reset();
    // The global pointer is cleared along with the renderer, so it does not dangle after the
    // library is gone.
    EXPECT_EQ(getPyroLibrary(), nullptr);
}

}  // namespace
