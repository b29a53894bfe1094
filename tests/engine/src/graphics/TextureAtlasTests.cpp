// Texture pages: where images are placed in a page, how they are copied
// with their edge frame, how sprites are drawn from a page, when a texture
// stays alone, a full page, and cells and pages given back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "GraphicsFixture.h"
#include "ImageFiles.h"
#include "graphics/Texture.h"
#include "graphics/TextureAtlas.h"
#include "system/ResourceManager.h"

using namespace Engine;
using namespace platform::gfx;
using qvtest::rectSprite;

namespace {

// ------------------------------------------------------------ placement

struct sPlaceCase {
    const char* name;
    UInt page;
    std::vector<std::pair<UInt, UInt>> images;
    // Where each image's top-left texel lands; {-1, -1}: it finds no room.
    std::vector<std::pair<int, int>> at;
    friend void PrintTo(const sPlaceCase& _c, std::ostream* _os) { *_os << _c.name; }
};

class AtlasPlacement : public ::testing::TestWithParam<sPlaceCase> {};

TEST_P(AtlasPlacement, ImagesGoWhereThereIsRoomWithTheirFrame) {
    cAtlasPacker packer(GetParam().page, GetParam().page, 2);
    ASSERT_EQ(GetParam().images.size(), GetParam().at.size());
    for (size_t i = 0; i < GetParam().images.size(); ++i) {
        sAtlasSlot slot;
        const auto [w, h] = GetParam().images[i];
        const Bool placed = packer.place(w, h, slot);
        const auto [x, y] = GetParam().at[i];
        ASSERT_EQ(placed, x >= 0) << "image " << i;
        if (!placed) continue;
        EXPECT_EQ(int(slot.x), x) << "image " << i;
        EXPECT_EQ(int(slot.y), y) << "image " << i;
        EXPECT_EQ(slot.x, slot.cellX + 2);
        EXPECT_EQ(slot.y, slot.cellY + 2);
        EXPECT_LE(slot.cellX + w + 4, GetParam().page);
        EXPECT_LE(slot.cellY + h + 4, GetParam().page);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtlasPlacement,
    ::testing::Values(sPlaceCase{"FirstInsideItsFrame", 64, {{10, 10}}, {{2, 2}}},
                      sPlaceCase{"BesideOnTheSameShelf", 64, {{10, 10}, {10, 8}}, {{2, 2}, {16, 2}}},
                      sPlaceCase{"NextShelfWhenTheRowIsFull", 32, {{12, 12}, {12, 12}, {12, 12}},
                                 {{2, 2}, {18, 2}, {2, 18}}},
                      sPlaceCase{"LowImagesStackOnATallShelf", 64, {{10, 20}, {10, 4}, {10, 4}, {10, 4}},
                                 {{2, 2}, {16, 2}, {16, 10}, {16, 18}}},
                      sPlaceCase{"ExactlyThePage", 32, {{28, 28}, {1, 1}}, {{2, 2}, {-1, -1}}},
                      sPlaceCase{"LargerThanThePage", 32, {{29, 4}, {4, 29}}, {{-1, -1}, {-1, -1}}},
                      sPlaceCase{"Empty", 32, {{0, 4}, {4, 0}}, {{-1, -1}, {-1, -1}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(AtlasPlacement, CellsDoNotOverlapAndFreedOnesAreUsedAgain) {
    cAtlasPacker packer(128, 128, 2);
    std::vector<sAtlasSlot> slots;
    for (UInt i = 0; i < 40; ++i) {
        sAtlasSlot slot;
        if (packer.place(3 + i * 7 % 19, 2 + i * 5 % 13, slot)) slots.push_back(slot);
    }
    ASSERT_GT(slots.size(), 20u);
    EXPECT_EQ(packer.live(), slots.size());
    for (size_t a = 0; a < slots.size(); ++a)
        for (size_t b = a + 1; b < slots.size(); ++b) {
            const sAtlasSlot &p = slots[a], &q = slots[b];
            const bool apart = p.cellX + p.cellWidth <= q.cellX || q.cellX + q.cellWidth <= p.cellX ||
                               p.cellY + p.cellHeight <= q.cellY || q.cellY + q.cellHeight <= p.cellY;
            EXPECT_TRUE(apart) << a << " and " << b;
        }
    // A cell given back takes a smaller image at its own corner; the rest of
    // it stays free for another.
    const sAtlasSlot first = slots[0];
    packer.free(first);
    sAtlasSlot again, rest;
    ASSERT_TRUE(packer.place(first.cellWidth - 4 - 2, first.cellHeight - 4, again));
    EXPECT_EQ(again.cellX, first.cellX);
    EXPECT_EQ(again.cellY, first.cellY);
    // Empty again, the whole page is free.
    for (size_t i = 1; i < slots.size(); ++i) packer.free(slots[i]);
    packer.free(again);
    EXPECT_EQ(packer.live(), 0u);
    ASSERT_TRUE(packer.place(124, 124, rest));
    EXPECT_EQ(rest.x, 2u);
}

// ------------------------------------------------------------ the renderer's pages

class cAtlasTest : public qvtest::cGraphicsTest {
protected:
    void SetUp() override {
        start();
        m_memoryBefore = graphics->getTextureMemory();
    }
    void TearDown() override {
        m_textures.clear();
        cTextureAtlas::get().setPageSize(cTextureAtlas::kPageSize);
        cTextureAtlas::get().setEnabled(true);
        cTextureAtlas::get().setHeld(false);
        cGraphicsTest::TearDown();
    }

    // A texture read from a PNG file of the given texels.
    cTexture* load(const std::string& _name, UInt _w, UInt _h, const qvtest::files::Pixels& _texels) {
        file(_name, qvtest::files::png(_w, _h, _texels));
        m_textures.push_back(std::make_unique<cTexture>(String(_name)));
        return m_textures.back().get();
    }
    cTexture* solid(const std::string& _name, UInt _w, UInt _h, UInt _argb) {
        return load(_name, _w, _h, qvtest::files::Pixels(size_t(_w) * _h, _argb));
    }

    // The texel at (x, y) of a device texture.
    static UInt texel(iTexture* _texture, UInt _x, UInt _y) {
        sLockedRect locked;
        if (_texture->lockRect(0, locked, nullptr, LOCK_READONLY) != kOk) return 0xDEADBEEF;
        const UInt value =
            reinterpret_cast<const UInt*>(static_cast<const Byte*>(locked.bits) + size_t(_y) * locked.pitch)[_x];
        _texture->unlockRect(0);
        return value;
    }

    // A load of 10 x 10 images, four to a page: laid out from the sizes its
    // files declare, then read, then packed by a frame.
    std::vector<cTexture*> planAndRead(const std::vector<std::string>& _files) {
        cTextureAtlas& atlas = cTextureAtlas::get();
        atlas.setPageSize(32);
        atlas.setHeld(true);
        std::vector<sPlannedImage> images;
        std::vector<cTexture*> textures;
        images.reserve(_files.size());
        textures.reserve(_files.size());
        for (const std::string& f : _files) images.push_back({String(f), 10, 10});
        atlas.plan(images);
        for (const std::string& f : _files) textures.push_back(solid(f, 10, 10, 0xFF808080));
        frame([] {});
        return textures;
    }

    // The texture memory of the page a packed texture lies in.
    static UInt pageBytesOf(const cTexture* _texture) {
        const sAtlasPage& page = *_texture->getPacking().page;
        return page.width * page.height * 4;
    }

    static constexpr UInt kU = 16, kV = 20;  // byte offsets of a sprite vertex's texture coordinates

    std::vector<std::unique_ptr<cTexture>> m_textures;
    UInt m_memoryBefore = 0;
};

// Panels join a page, so that one loaded and not shown holds no copy of its
// own; full-screen backgrounds and longer images stay alone.
TEST(AtlasPlacement, PanelsArePackedAndBackgroundsStayAlone) {
    const struct {
        UInt width, height;
        Bool packed;
    } cases[] = {{1, 1, true},     {460, 480, true},    {640, 480, true},  {560, 470, true},
                 {800, 600, false}, {1025, 16, false}, {16, 1025, false}, {0, 16, false}};
    for (const auto& c : cases)
        EXPECT_EQ(cTextureAtlas::fits(c.width, c.height), c.packed) << c.width << " x " << c.height;
}

TEST_F(cAtlasTest, ASmallImageIsCopiedIntoAPageWithItsEdgesRepeated) {
    // 3 x 2 texels: a b c / d e f.
    const qvtest::files::Pixels texels = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006};
    cTexture* t = load("img.png", 3, 2, texels);
    EXPECT_FALSE(t->isPacked()) << "packed at the next frame, not on the loading thread";
    frame([] {});
    ASSERT_TRUE(t->isPacked());
    iTexture* page = t->getPageTexture();
    const sAtlasSlot slot = t->getPacking().slot;
    for (UInt y = 0; y < 2; ++y)
        for (UInt x = 0; x < 3; ++x) EXPECT_EQ(texel(page, slot.x + x, slot.y + y), texels[y * 3 + x]);
    // The frame around it repeats the edge texels, corners included.
    EXPECT_EQ(texel(page, slot.x - 2, slot.y - 2), texels[0]);
    EXPECT_EQ(texel(page, slot.x - 1, slot.y + 1), texels[3]);
    EXPECT_EQ(texel(page, slot.x + 4, slot.y - 1), texels[2]);
    EXPECT_EQ(texel(page, slot.x + 1, slot.y + 3), texels[4]);
    EXPECT_EQ(texel(page, slot.x + 4, slot.y + 3), texels[5]);
    // The page holds the image: the texture's own device texture is given
    // up, with its share of the texture memory, and comes back, read again,
    // when it is wanted alone.
    const UInt pageBytes = pageBytesOf(t);
    EXPECT_FALSE(t->hasOwnDeviceTexture());
    EXPECT_EQ(graphics->getTextureMemory(), m_memoryBefore + pageBytes);
    EXPECT_EQ(texel(t->getDeviceTexture(), 1, 1), texels[4]);
    EXPECT_TRUE(t->hasOwnDeviceTexture());
    EXPECT_TRUE(t->isPacked());
    EXPECT_GT(graphics->getTextureMemory(), m_memoryBefore + pageBytes);
    EXPECT_EQ(t->getImageWidth(), 3u);
    EXPECT_EQ(t->getUScale(), 1.0f);
}

TEST_F(cAtlasTest, SpritesOfDifferentImagesAreOneDrawFromThePageWithTheirCoordinatesMapped) {
    cTexture* a = solid("a.png", 4, 4, 0xFFFF0000);
    cTexture* b = solid("b.png", 8, 2, 0xFF00FF00);
    frame([] {});
    ASSERT_TRUE(a->isPacked() && b->isPacked());
    ASSERT_EQ(a->getPageTexture(), b->getPageTexture());
    iGraphics::sSprite sb = rectSprite(20, 0, 30, 10);
    sb.m_left = 0.25f;
    sb.m_right = 0.75f;
    sb.m_top = 0.5f;
    sb.m_bottom = 1;
    device().clearLog();
    frame([&] {
        graphics->render(rectSprite(0, 0, 10, 10), a, 0, 0);
        graphics->render(sb, b, 0, 0);
    });
    const auto draws = device().draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].texture, a->getPageTexture());
    EXPECT_EQ(draws[0].primitiveCount, 4u);
    const Float width = static_cast<Float>(a->getPacking().page->width),
                height = static_cast<Float>(a->getPacking().page->height);
    const sAtlasSlot sa = a->getPacking().slot, sl = b->getPacking().slot;
    // Corners top-left, top-right, bottom-left, bottom-right.
    EXPECT_FLOAT_EQ(draws[0].vertexFloat(0, kU), Float(sa.x) / width);
    EXPECT_FLOAT_EQ(draws[0].vertexFloat(3, kU), Float(sa.x + 4) / width);
    EXPECT_FLOAT_EQ(draws[0].vertexFloat(3, kV), Float(sa.y + 4) / height);
    EXPECT_FLOAT_EQ(draws[0].vertexFloat(4, kU), (Float(sl.x) + 0.25f * 8) / width);
    EXPECT_FLOAT_EQ(draws[0].vertexFloat(5, kU), (Float(sl.x) + 0.75f * 8) / width);
    EXPECT_FLOAT_EQ(draws[0].vertexFloat(4, kV), (Float(sl.y) + 0.5f * 2) / height);
    EXPECT_FLOAT_EQ(draws[0].vertexFloat(7, kV), Float(sl.y + 2) / height);
}

struct sAloneCase {
    const char* name;
    Float left, right;  // the sprite's u range
    UInt renderType;
    std::function<void(cGraphics&, cTexture*)> before;  // what is done to the texture first
    friend void PrintTo(const sAloneCase& _c, std::ostream* _os) { *_os << _c.name; }
};

class AtlasAlone : public cAtlasTest, public ::testing::WithParamInterface<sAloneCase> {};

TEST_P(AtlasAlone, TheSpriteIsDrawnFromTheTexturesOwnDeviceTexture) {
    cTexture* t = solid("t.png", 4, 4, 0xFF0000FF);
    if (GetParam().before) GetParam().before(*graphics, t);
    frame([] {});
    iGraphics::sSprite s = rectSprite(0, 0, 10, 10);
    s.m_left = GetParam().left;
    s.m_right = GetParam().right;
    device().clearLog();
    frame([&] { graphics->render(s, t, GetParam().renderType, 0); });
    const auto draws = device().draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].texture, t->getDeviceTexture());
    EXPECT_FLOAT_EQ(draws[0].vertexFloat(0, kU), GetParam().left * t->getUScale());
    EXPECT_FLOAT_EQ(draws[0].vertexFloat(1, kU), GetParam().right * t->getUScale());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtlasAlone,
    ::testing::Values(sAloneCase{"RepeatingCoordinates", 0, 3, 0, nullptr},
                      sAloneCase{"NegativeCoordinates", -0.5f, 1, 0, nullptr},
                      sAloneCase{"Mirrored", 0, 1, cGraphics::RT_MIRROR, nullptr},
                      sAloneCase{"KeptOut", 0, 1, 0, [](cGraphics&, cTexture* _t) { _t->setPackable(false); }},
                      sAloneCase{"PackingSwitchedOff", 0, 1, 0,
                                 [](cGraphics&, cTexture*) { cTextureAtlas::get().setEnabled(false); }},
                      // Written after loading: the page's copy would be stale.
                      sAloneCase{"WrittenThroughALock", 0, 1, 0,
                                 [](cGraphics& _g, cTexture* _t) {
                                     _g.beginRender();
                                     _g.endRender();
                                     ASSERT_TRUE(_t->isPacked());
                                     _g.lockTexture(_t);
                                     _g.unlockTexture(_t);
                                     EXPECT_FALSE(_t->isPacked());
                                 }}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(cAtlasTest, AFullPageStartsANewOneAndAnImageLargerThanAPageStaysAlone) {
    cTextureAtlas::get().setPageSize(16);
    cTexture* first = solid("first.png", 10, 10, 0xFFFF0000);
    cTexture* second = solid("second.png", 10, 10, 0xFF00FF00);
    cTexture* large = solid("large.png", 20, 20, 0xFF0000FF);
    frame([] {});
    ASSERT_TRUE(first->isPacked() && second->isPacked());
    EXPECT_NE(first->getPageTexture(), second->getPageTexture());
    EXPECT_EQ(cTextureAtlas::get().getPageCount(), 2u);
    EXPECT_FALSE(large->isPacked());
    device().clearLog();
    frame([&] {
        graphics->render(rectSprite(0, 0, 10, 10), first, 0, 0);
        graphics->render(rectSprite(0, 0, 10, 10), second, 0, 0);
        graphics->render(rectSprite(0, 0, 10, 10), large, 0, 0);
    });
    const auto draws = device().draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].texture, first->getPageTexture());
    EXPECT_EQ(draws[1].texture, second->getPageTexture());
    EXPECT_EQ(draws[2].texture, large->getDeviceTexture());
}

TEST_F(cAtlasTest, ReleasedTexturesGiveTheirCellsAndAtLastTheirPageBack) {
    cTexture* a = solid("a.png", 6, 6, 0xFFFF0000);
    cTexture* b = solid("b.png", 6, 6, 0xFF00FF00);
    frame([] {});
    ASSERT_TRUE(a->isPacked() && b->isPacked());
    const sAtlasSlot slotA = a->getPacking().slot;
    EXPECT_EQ(cTextureAtlas::get().getPageCount(), 1u);
    const UInt pageBytes = pageBytesOf(a);
    // The page holds both images: only the page counts.
    EXPECT_EQ(graphics->getTextureMemory(), m_memoryBefore + pageBytes);

    m_textures.erase(m_textures.begin());  // a
    EXPECT_EQ(cTextureAtlas::get().getPageCount(), 1u);
    cTexture* c = solid("c.png", 6, 6, 0xFF0000FF);
    frame([] {});
    ASSERT_TRUE(c->isPacked());
    EXPECT_EQ(c->getPacking().slot.x, slotA.x);
    EXPECT_EQ(c->getPacking().slot.y, slotA.y);
    EXPECT_EQ(c->getPageTexture(), b->getPageTexture());

    // A texture given up before its first frame never reaches a page.
    solid("d.png", 6, 6, 0xFFFFFFFF);
    EXPECT_EQ(cTextureAtlas::get().getWaitingCount(), 1u);
    m_textures.pop_back();
    EXPECT_EQ(cTextureAtlas::get().getWaitingCount(), 0u);

    m_textures.clear();
    EXPECT_EQ(cTextureAtlas::get().getPageCount(), 0u);
    EXPECT_EQ(graphics->getTextureMemory(), m_memoryBefore);
}

// The images' own copies go back as they join their pages, and the system
// gets the freed memory back once per kGiveBackBytes of them, however they
// are spread over frames: a frame that packs a few small images pays for no
// return.
TEST_F(cAtlasTest, FreeMemoryGoesBackOncePerAmountPackedAcrossFrames) {
    // 256 x 256 texels are 256 KiB.
    constexpr UInt kSide = 256;
    constexpr int perReturn = int(cResourceManager::kGiveBackBytes / (4ull * kSide * kSide));
    const struct {
        const char* name;
        int images, perFrame;
        unsigned long long returns;
    } cases[] = {
        {"one image a frame", 2 * perReturn, 1, 2},
        {"four images a frame", 2 * perReturn, 4, 2},
        {"all in one frame", 2 * perReturn, 2 * perReturn, 2},
        {"one image short, a frame each", perReturn - 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whatever an earlier test freed is counted from a return on.
        cResourceManager::giveBackFreeMemory();
        const unsigned long long before = cResourceManager::getGiveBackCount();
        for (int i = 0; i < c.images; ++i) {
            solid(std::string(c.name) + std::to_string(i) + ".png", kSide, kSide, 0xFF808080);
            if ((i + 1) % c.perFrame == 0 || i + 1 == c.images) frame([] {});
        }
        for (const auto& texture : m_textures) ASSERT_TRUE(texture->isPacked());
        EXPECT_EQ(cResourceManager::getGiveBackCount() - before, c.returns);
        m_textures.clear();
    }
}

// A page is the smallest with sides powers of two that holds every image
// given (placed tallest first), or none when not even the largest does.
TEST(AtlasPlacement, APageIsTheSmallestPowerOfTwoThatHoldsItsImages) {
    using tSizes = std::vector<std::pair<UInt, UInt>>;
    const struct {
        const char* name;
        tSizes sizes;
        UInt largest;
        Bool holds;
        UInt width, height;
    } cases[] = {
        {"one small image", {{3, 2}}, 2048, true, 8, 8},
        {"three squares: the shorter side doubles", {{100, 100}, {100, 100}, {100, 100}}, 2048, true, 256, 256},
        {"two that fit one shelf", {{100, 100}, {100, 100}}, 2048, true, 256, 128},
        {"a second shelf", {{60, 28}, {28, 28}}, 2048, true, 64, 64},
        {"a wide strip", {{800, 60}}, 2048, true, 1024, 64},
        {"the largest page, full", {{1000, 1000}, {1000, 1000}, {1000, 1000}, {1000, 1000}}, 2048, true, 2048, 2048},
        {"more than the largest page",
         {{1000, 1000}, {1000, 1000}, {1000, 1000}, {1000, 1000}, {1000, 1000}},
         2048,
         false,
         0,
         0},
        {"a small largest page", {{10, 10}, {10, 10}}, 16, false, 0, 0},
    };
    for (const auto& c : cases) {
        UInt width = 0, height = 0;
        EXPECT_EQ(cTextureAtlas::pageSizeFor(c.sizes, c.largest, width, height), c.holds) << c.name;
        if (!c.holds) continue;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
}

// The images of one frame are placed together, tallest first, into one page
// sized for them; a later image takes the room left before a new page.
TEST_F(cAtlasTest, ImagesWaitingTogetherShareOnePageSizedForThem) {
    cTexture* strip = solid("strip.png", 100, 20, 0xFFFF0000);
    cTexture* tall = solid("tall.png", 50, 100, 0xFF00FF00);
    cTexture* dot = solid("dot.png", 8, 8, 0xFF0000FF);
    frame([] {});
    ASSERT_TRUE(strip->isPacked() && tall->isPacked() && dot->isPacked());
    const auto page = tall->getPacking().page;
    EXPECT_EQ(strip->getPacking().page, page);
    EXPECT_EQ(dot->getPacking().page, page);
    EXPECT_EQ(page->width, 128u);
    EXPECT_EQ(page->height, 128u);
    // The tallest went first, to the top-left corner.
    EXPECT_EQ(tall->getPacking().slot.cellX, 0u);
    EXPECT_EQ(tall->getPacking().slot.cellY, 0u);
    EXPECT_EQ(graphics->getTextureMemory(), m_memoryBefore + 128u * 128u * 4u);
    // The page keeps room for more.
    cTexture* late = solid("late.png", 8, 8, 0xFFFFFFFF);
    frame([] {});
    ASSERT_TRUE(late->isPacked());
    EXPECT_EQ(late->getPacking().page, page);
    EXPECT_EQ(cTextureAtlas::get().getPageCount(), 1u);
    // What does not fit gets a page of its own, sized for it.
    cTexture* wide = solid("wide.png", 200, 30, 0xFF808080);
    frame([] {});
    ASSERT_TRUE(wide->isPacked());
    EXPECT_NE(wide->getPacking().page, page);
    EXPECT_EQ(wide->getPacking().page->width, 256u);
    EXPECT_EQ(wide->getPacking().page->height, 64u);
}

// A page keeps every texel on the device, used or not: images that the
// smallest page holding them all would leave largely empty go into a page of
// half that room and what it cannot take into a page of its own, when the
// two take no more than five eighths of the one; never into a half too
// narrow or too low for one of them.
TEST_F(cAtlasTest, ImagesThatWouldFillHalfAPageGoIntoAHalfPageAndTheRestBesideIt) {
    // Tallest first, the wide strip finds no shelf left in 128 x 64, so the
    // page that holds all three is 128 x 128; 128 x 64 and 128 x 16 take 5/8.
    cTexture* square = solid("square.png", 60, 60, 0xFFFF0000);
    cTexture* low = solid("low.png", 60, 28, 0xFF00FF00);
    cTexture* strip = solid("strip.png", 120, 8, 0xFF0000FF);
    frame([] {});
    ASSERT_TRUE(square->isPacked() && low->isPacked() && strip->isPacked());
    const auto half = square->getPacking().page;
    EXPECT_EQ(low->getPacking().page, half);
    EXPECT_EQ(half->width, 128u);
    EXPECT_EQ(half->height, 64u);
    EXPECT_NE(strip->getPacking().page, half);
    EXPECT_EQ(strip->getPacking().page->width, 128u);
    EXPECT_EQ(strip->getPacking().page->height, 16u);
    EXPECT_EQ(graphics->getTextureMemory(), m_memoryBefore + (128u * 64u + 128u * 16u) * 4u);
    m_textures.clear();

    // A tall image needs the page's whole height: the half would be too low
    // for it, so the other side halves (64 x 128, and 16 x 16 for the dot).
    cTexture* tall = solid("tall.png", 60, 120, 0xFFFF0000);
    cTexture* dot = solid("dot.png", 8, 8, 0xFF00FF00);
    frame([] {});
    ASSERT_TRUE(tall->isPacked() && dot->isPacked());
    EXPECT_EQ(tall->getPacking().page->width, 64u);
    EXPECT_EQ(tall->getPacking().page->height, 128u);
}

// An image that comes while a screen runs joins the screen's large page
// where it has room, not a smaller page made after it for what did not fit.
TEST_F(cAtlasTest, AnImageComingLaterTriesTheLargestPageFirst) {
    cTexture* tall = solid("tall.png", 50, 100, 0xFFFF0000);
    cTexture* strip = solid("strip.png", 100, 20, 0xFF00FF00);
    frame([] {});
    ASSERT_TRUE(tall->isPacked() && strip->isPacked());
    const auto large = tall->getPacking().page;
    ASSERT_EQ(large->width * large->height, 128u * 128u);
    cTexture* wide = solid("wide.png", 140, 10, 0xFF0000FF);
    frame([] {});
    ASSERT_TRUE(wide->isPacked());
    const auto small = wide->getPacking().page;
    ASSERT_NE(small, large);
    ASSERT_LT(small->width * small->height, large->width * large->height);
    cTexture* late = solid("late.png", 8, 8, 0xFFFFFFFF);
    frame([] {});
    ASSERT_TRUE(late->isPacked());
    EXPECT_EQ(late->getPacking().page, large);
}

// While packing is held, an image the plan has a cell for goes to it as
// soon as it is read, and the page takes memory only then; the others wait
// (drawn alone) for the hold's end, which also gives back the cells no image
// came for.
TEST_F(cAtlasTest, HeldPackingPlacesPlannedImagesAsTheyComeAndTheOthersAtTheEnd) {
    cTextureAtlas& atlas = cTextureAtlas::get();
    atlas.setHeld(true);
    atlas.plan({{"a.png", 10, 10}, {"b.png", 10, 10}, {"wrong.png", 20, 20}});
    EXPECT_EQ(atlas.getPlannedCount(), 3u);
    ASSERT_EQ(atlas.getPageCount(), 1u);
    EXPECT_EQ(graphics->getTextureMemory(), m_memoryBefore) << "no page memory before an image comes";

    cTexture* a = solid("a.png", 10, 10, 0xFFFF0000);
    cTexture* c = solid("c.png", 10, 10, 0xFF00FF00);
    // Not the size its file was planned with: it waits like one not planned.
    cTexture* wrong = solid("wrong.png", 10, 10, 0xFF0000FF);
    frame([] {});
    ASSERT_TRUE(a->isPacked());
    // The page, and the two waiting alone.
    EXPECT_EQ(graphics->getTextureMemory(), m_memoryBefore + pageBytesOf(a) + 2u * 10u * 10u * 4u);
    EXPECT_FALSE(c->isPacked());
    EXPECT_FALSE(wrong->isPacked());
    EXPECT_TRUE(c->hasOwnDeviceTexture());
    EXPECT_EQ(atlas.getWaitingCount(), 2u);
    EXPECT_EQ(atlas.getPlannedCount(), 1u) << "b has not come";

    atlas.setHeld(false);
    EXPECT_EQ(atlas.getPlannedCount(), 0u);
    frame([] {});
    ASSERT_TRUE(c->isPacked() && wrong->isPacked());
    // What a load leaves over goes into the room its pages have.
    EXPECT_EQ(c->getPacking().page, a->getPacking().page);
    EXPECT_EQ(wrong->getPacking().page, a->getPacking().page);
    EXPECT_EQ(atlas.getWaitingCount(), 0u);
}

// A plan takes in the images that waited when its load began, and not one
// read meanwhile by the screen (which one that is depends on timing).
TEST_F(cAtlasTest, APlanTakesInWhatWaitedWhenTheLoadBegan) {
    cTextureAtlas& atlas = cTextureAtlas::get();
    atlas.setHeld(true);
    cTexture* early = solid("early.png", 10, 10, 0xFFFF0000);
    atlas.setHeld(true);  // the next load begins
    cTexture* late = solid("late.png", 10, 10, 0xFF00FF00);
    atlas.plan({{"a.png", 10, 10}});
    EXPECT_EQ(atlas.getPlannedCount(), 2u);
    frame([] {});
    EXPECT_TRUE(early->isPacked());
    EXPECT_FALSE(late->isPacked());
    atlas.setHeld(false);
    frame([] {});
    EXPECT_TRUE(late->isPacked());
}

// A load is cut, in its order, into pages of the largest size, each ending
// where a folder ends; what is left takes the room the pages have, then a
// page of its own, as small as holds it.
TEST_F(cAtlasTest, APlanFillsPagesFolderByFolder) {
    cTextureAtlas& atlas = cTextureAtlas::get();
    const std::vector<std::string> files = {"data/fields/1.png", "data/fields/2.png", "data/fields/3.png",
                                            "data/panels/1.png", "data/panels/2.png", "data/panels/3.png"};
    const std::vector<cTexture*> textures = planAndRead(files);
    for (size_t i = 0; i < files.size(); ++i) ASSERT_TRUE(textures[i]->isPacked()) << files[i];
    const auto first = textures[0]->getPacking().page;
    // The first page takes the first folder whole, not the first four.
    EXPECT_EQ(textures[1]->getPacking().page, first);
    EXPECT_EQ(textures[2]->getPacking().page, first);
    EXPECT_EQ(first->width, 32u);
    EXPECT_EQ(first->height, 32u);
    // The next folder: one into the room left, two into a page for them.
    EXPECT_EQ(textures[3]->getPacking().page, first);
    const auto second = textures[4]->getPacking().page;
    EXPECT_NE(second, first);
    EXPECT_EQ(textures[5]->getPacking().page, second);
    EXPECT_EQ(second->width, 32u);
    EXPECT_EQ(second->height, 16u);
    EXPECT_EQ(atlas.getPlannedCount(), 0u);
}

// A folder boundary far back does not cut a page short: a page left more
// than a quarter empty would go to waste.
TEST_F(cAtlasTest, APlanKeepsAPageFullRatherThanEndItAtAFolderFarBack) {
    const std::vector<std::string> files = {"data/title/1.png",  "data/fields/1.png", "data/fields/2.png",
                                            "data/fields/3.png", "data/fields/4.png", "data/fields/5.png"};
    const std::vector<cTexture*> textures = planAndRead(files);
    const auto first = textures[0]->getPacking().page;
    ASSERT_TRUE(first);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(textures[i]->getPacking().page, first) << files[i];
    EXPECT_NE(textures[4]->getPacking().page, first);
    EXPECT_EQ(textures[5]->getPacking().page, textures[4]->getPacking().page);
}

// The size an image file declares, read from its header alone.
TEST_F(cAtlasTest, AnImageFileDeclaresItsSizeInItsHeader) {
    file("image.png", qvtest::files::png(37, 5, qvtest::files::Pixels(37 * 5, 0xFFFFFFFF)));
    std::string jng = "\x8BJNG\r\n\x1A\n";
    jng += std::string("\0\0\0\x10JHDR\0\0\x01\x02\0\0\0\x03", 16);
    file("image.jng", jng);
    file("short.png", std::string("\x89PNG", 4));
    file("photo.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\0\0\0\0", 24));
    const struct {
        const char* file;
        Bool known;
        UInt width, height;
    } cases[] = {{"image.png", true, 37, 5},
                 {"image.jng", true, 258, 3},
                 {"short.png", false, 0, 0},
                 {"photo.jpg", false, 0, 0},
                 {"missing.png", false, 0, 0}};
    for (const auto& c : cases) {
        UInt width = 0, height = 0;
        EXPECT_EQ(readImageFileSize(String(c.file), width, height), c.known) << c.file;
        if (!c.known) continue;
        EXPECT_EQ(width, c.width) << c.file;
        EXPECT_EQ(height, c.height) << c.file;
    }
}

}  // namespace
