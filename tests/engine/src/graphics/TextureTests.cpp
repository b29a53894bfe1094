// Textures through the renderer's factory: each image format from a file,
// sizes a device refuses, the u and v scales, empty and dynamic textures,
// the texture-memory count, hit-test and colour masks, and the failures.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

#include "GraphicsFixture.h"
#include "ImageFiles.h"
#include "graphics/GraphicsFactory.h"
#include "graphics/Mask.h"
#include "graphics/Texture.h"
#include "graphics/TextureMask.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"

using namespace Engine;
using namespace platform::gfx;
using qvtest::cGraphicsTest;
using qvtest::sGraphicsConfig;
namespace files = qvtest::files;

namespace {

// A small picture: opaque colours that survive JPEG, one transparent texel.
files::Pixels picture(std::uint32_t w, std::uint32_t h) {
    // Colours follow the position: for 16 x 8, columns 0 to 7 of rows 0 to 3 are red, columns 8 to
    // 15 there are green, and rows 4 to 7 are blue. A decoder that flips or mirrors the image
    // therefore changes what a fixed texel holds. Texels are pushed row by row from the top, so
    // (x, y) sits at y * w + x.
    files::Pixels p;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            p.push_back(y < h / 2 ? (x < w / 2 ? 0xFFFF0000 : 0xFF00FF00) : 0xFF0000FF);
    return p;
}

// Shared ground for the tests: the device starts from m_config, load() notes what it fetched, and
// TearDown hands those references back. A test must not release a texture from load() itself, or
// it would be released twice.
class cTextureTest : public cGraphicsTest {
protected:
    // m_config is read here, so a derived fixture has to change it before calling this SetUp.
    void SetUp() override { start(m_config); }

    cTexture* load(const std::string& _path) {
        iResourcePtr res = iResourceManager::getInstance()->getTexture(_path);
        auto* t = dynamic_cast<cTexture*>(res);
        // Records a failure but carries on and returns null, so a caller that goes on to use the
        // pointer should assert on it first.
        EXPECT_NE(t, nullptr);
        m_loaded.push_back(res);
        return t;
    }

    void TearDown() override {
        // One release per load() call, done before the base fixture's teardown runs.
        for (iResourcePtr r : m_loaded) r->release();
        cGraphicsTest::TearDown();
    }

    // Texel (x, y) of level 0.
    static UInt texel(cTexture* _t, UInt _x, UInt _y) {
        // Reads one texel through a read-only lock of the whole level. It assumes four bytes per
        // texel, as in A8R8G8B8. ASSERT macros cannot be used here because the function returns a
        // value.
        sLockedRect locked;
        EXPECT_EQ(_t->getDeviceTexture()->lockRect(0, locked, nullptr, LOCK_READONLY), kOk);
        UInt v = 0;
        // Rows lie pitch bytes apart, which may be more than width * 4, so the offset is counted
        // in bytes. With a pitch of 64, texel (3, 6) starts at 6 * 64 + 3 * 4 = 396.
        std::memcpy(&v, static_cast<Byte*>(locked.bits) + _y * UInt(locked.pitch) + _x * 4, 4);
        _t->getDeviceTexture()->unlockRect(0);
        return v;
    }

    // Runs the call and returns the String it threw, or an empty one if it returned normally. The
    // callers look for expected text in the result, so a call that wrongly succeeds fails their
    // check. An exception of another type passes through to the test framework.
    static String errorOf(const std::function<void()>& _f) {
        try {
            _f();
        } catch (const String& e) {
            return e;
        }
        return "";
    }

    sGraphicsConfig m_config;
    std::vector<iResourcePtr> m_loaded;
};

// One row of the format table. The name serves as the end of the file name and, with dots
// replaced, as the test's name; write builds the file's bytes; lossy picks the tolerance for the
// texel comparison.
struct sFormatCase {
    const char* name;
    std::string (*write)(std::uint32_t, std::uint32_t, const files::Pixels&);
    bool lossy;
    // GoogleTest finds this by argument-dependent lookup and prints the name in failure reports
    // instead of the struct's raw bytes.
    friend void PrintTo(const sFormatCase& _c, std::ostream* _os) { *_os << _c.name; }
};

class Formats : public cTextureTest, public ::testing::WithParamInterface<sFormatCase> {};

TEST_P(Formats, DecodeIntoTheirTexture) {
    const sFormatCase& c = GetParam();
    const files::Pixels p = picture(16, 8);
    const std::string path = std::string("pic.") + c.name;
    file(path, c.write(16, 8, p));
    // The count is compared as a difference. The 16 x 8 texture must add 16 * 8 * 4 = 512 bytes,
    // which leaves no room for further mip levels.
    const UInt before = graphics->getTextureMemory();
    cTexture* t = load(path);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getTextureWidth(), 16u);
    EXPECT_EQ(t->getTextureHeight(), 8u);
    EXPECT_EQ(t->getImageWidth(), 16u);
    EXPECT_EQ(t->getImageHeight(), 8u);
    EXPECT_EQ(t->getUScale(), 1.0f);
    EXPECT_EQ(t->getVScale(), 1.0f);
    EXPECT_EQ(t->getFormat(), UInt(PIXEL_FORMAT_A8R8G8B8));
    EXPECT_EQ(graphics->getTextureMemory() - before, 16u * 8 * 4);
    const int tolerance = c.lossy ? 24 : 0;
    // One texel from the red part, one from the green and two from the blue, the last being the
    // bottom right corner. An image decoded upside down would show blue at (1, 1).
    for (const auto& [x, y] : {std::pair<UInt, UInt>{1, 1}, {14, 2}, {3, 6}, {15, 7}}) {
        const UInt want = p[y * 16 + x], got = texel(t, x, y);
        // Channels are compared one by one, since a small error in a high byte would be a huge
        // difference in the packed value. Lossless formats have to match exactly.
        for (int shift : {0, 8, 16, 24})
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), tolerance)
                << c.name << " texel " << x << "," << y;
    }
}

// These wrappers fix the row-order flag, because the table's function pointer takes only width,
// height and pixels. Both row orders are expected to decode to the same picture.
std::string tgaTopDown(std::uint32_t w, std::uint32_t h, const files::Pixels& p) { return files::tga(w, h, p, true); }
std::string tgaBottomUp(std::uint32_t w, std::uint32_t h, const files::Pixels& p) { return files::tga(w, h, p, false); }
std::string bmpBottomUp(std::uint32_t w, std::uint32_t h, const files::Pixels& p) { return files::bmp(w, h, p, false); }
std::string bmpTopDown(std::uint32_t w, std::uint32_t h, const files::Pixels& p) { return files::bmp(w, h, p, true); }

INSTANTIATE_TEST_SUITE_P(Files, Formats,
                         ::testing::Values(sFormatCase{"png", files::png, false}, sFormatCase{"jng", files::jng, true},
                                           sFormatCase{"jpg", files::jpeg, true}, sFormatCase{"tga", tgaTopDown, false},
                                           sFormatCase{"bottomup.tga", tgaBottomUp, false},
                                           sFormatCase{"bmp", bmpBottomUp, false},
                                           sFormatCase{"topdown.bmp", bmpTopDown, false},
                                           sFormatCase{"dds", files::dds, false}),
                         [](const auto& tc) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter's name, so "bottomup.tga" becomes "bottomup_tga".
                             std::string n = tc.param.name;
                             for (char& ch : n)
                                 if (ch == '.') ch = '_';
                             return n;
                         });

class cPow2Test : public cTextureTest {
protected:
    void SetUp() override {
        // Has to come before the base SetUp, which starts the device from this configuration.
        m_config.pow2Only = true;
        cTextureTest::SetUp();
    }
};

// Each side rounds up to the next power of two, 100 to 128 and 60 to 64, and the image keeps its
// size instead of being stretched. The scales tell how much of the texture the image covers.
TEST_F(cPow2Test, ANonPowerOfTwoImageFillsTheTopLeftOfALargerTexture) {
    files::Pixels p(100 * 60, 0xFF336699);
    // Marks the image's last texel, index 5999, so that the check at (99, 59) proves the image was
    // copied unscaled.
    p[59 * 100 + 99] = 0x80FFFFFF;
    file("wide.png", files::png(100, 60, p));
    cTexture* t = load("wide.png");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getTextureWidth(), 128u);
    EXPECT_EQ(t->getTextureHeight(), 64u);
    EXPECT_EQ(t->getImageWidth(), 100u);
    EXPECT_EQ(t->getImageHeight(), 60u);
    // 100 / 128 = 0.78125 across and 60 / 64 = 0.9375 down.
    EXPECT_FLOAT_EQ(t->getUScale(), 0.78125f);
    EXPECT_FLOAT_EQ(t->getVScale(), 0.9375f);
    // Half a texel is measured on the texture, not the image: 0.5 / 128 across and 0.5 / 64 down.
    EXPECT_FLOAT_EQ(t->getUHalfTexel(), 0.00390625f);
    EXPECT_FLOAT_EQ(t->getVHalfTexel(), 0.0078125f);
    EXPECT_EQ(texel(t, 0, 0), 0xFF336699u);
    EXPECT_EQ(texel(t, 99, 59), 0x80FFFFFFu);
    // The first column right of the image and the first row below it: the padding has to be zero,
    // not leftover memory.
    EXPECT_EQ(texel(t, 100, 0), 0u);
    EXPECT_EQ(texel(t, 0, 60), 0u);
    // The count goes by the padded size, 32768 bytes, not by the image's 24000.
    EXPECT_EQ(graphics->getTextureMemory(), 128u * 64 * 4);

    // A 100 x 50 image in the same kind of texture: both scales 0.78125.
    file("half.tga", files::tga(100, 50, files::Pixels(100 * 50, 0xFF000000), true));
    // The height of 50 rounds up to 64, and 50 / 64 equals 100 / 128.
    cTexture* half = load("half.tga");
    EXPECT_FLOAT_EQ(half->getUScale(), 0.78125f);
    EXPECT_FLOAT_EQ(half->getVScale(), 0.78125f);
}

TEST_F(cTextureTest, AFileThatCannotBeDecodedIsReportedWithItsNameAndReason) {
    const std::string good = files::png(8, 8, picture(8, 8));
    struct sCase {
        const char* path;
        std::string bytes;
        // A failed texture creation: the reason below the device report's
        // own three lines, before the call trail.
        const char* reason;
        // An error of its own: how its first line begins.
        const char* start;
    };
    // 64 zero bytes with a four-byte tag at offset 44. The replacement is as long as what it
    // replaces, so the size stays 64.
    std::string pvr(64, '\0');
    pvr.replace(44, 4, "PVR!");
    const std::string failedCall =
        "Direct3D function call failed\nD3DXCreateTextureFromFileInMemoryEx(...)\n"
        "D3DXERR_INVALIDDATA\nCan't decode the image: ";
    // Exactly one of reason and start is set per row, and the loop picks its check by whether
    // reason is null. The cut PNG still has its signature, so it reaches the PNG decoder, while
    // the noise matches no format.
    const sCase cases[] = {
        {"cut.png", good.substr(0, good.size() / 2), nullptr, "Can't decode the image: PNG"},
        {"noise.dds", std::string(40, 'x'), "unsupported image format (not PNG, JPEG, JNG, DDS, TGA or BMP)", nullptr},
        {"empty.png", "", "the file is empty", nullptr},
        {"cut.dds", std::string("DDS ") + std::string(20, '\0'), "DDS: truncated header", nullptr},
        {"legacy.dds", pvr, nullptr, "Unsupported texture format: PVR texture container."},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.path);
        file(c.path, c.bytes);
        const String e = errorOf([&] { iResourceManager::getInstance()->getTexture(c.path); });
        const String named = String(" filename: ") + c.path;
        if (c.reason) {
            // rfind with position 0 only matches at the very start, so this pins the message from
            // its first character through the heading of the call trail.
            EXPECT_EQ(e.rfind(failedCall + c.reason + named + "\n\nCall Stack:\n", 0), 0u) << e;
        } else {
            EXPECT_EQ(e.rfind(c.start, 0), 0u) << e;
            // Only the first line is searched, because the call trail further down repeats the
            // path and would satisfy a search of the whole text.
            EXPECT_NE(e.substr(0, e.find('\n')).find(named), String::npos) << e;
        }
        EXPECT_NE(e.find(String("void cTexture::load(const String& name) \"") + c.path + "\""), String::npos) << e;
    }
    // Nothing was cached for them, and nothing counted.
    EXPECT_EQ(graphics->getTextureMemory(), 0u);
    std::set<String> names;
    iResourceManager::getInstance()->getResourceNames(names);
    for (const sCase& c : cases) EXPECT_EQ(names.count(c.path), 0u);
    clearErrorTrace();
}

// Memory the device or the decoder is refused passes, and says nothing of
// the file: the error it throws carries it (a reader waits it out), where a
// damaged file's error carries no system error at all.
TEST_F(cTextureTest, MemoryRefusedIsToldApartFromDamage) {
    const std::string good = files::png(8, 8, picture(8, 8));
    const struct {
        const char* what;
        std::string bytes;
        bool deviceRefuses;
        int error;  // what the error carries
        const char* report;
    } cases[] = {
        {"the device has no memory", good, true, ENOMEM, "E_OUTOFMEMORY"},
        {"the JPEG path's device has no memory", files::jpeg(8, 8, picture(8, 8)), true, ENOMEM, "E_OUTOFMEMORY"},
        {"cut short", good.substr(0, good.size() / 2), false, 0, "Can't decode the image: PNG"},
        {"no image", std::string(40, 'x'), false, 0, "D3DXERR_INVALIDDATA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Arms more than one refusal, so that a second attempt at creating the texture is refused
        // as well.
        if (c.deviceRefuses) device().failCreations(3, kErrOutOfMemory);
        iTexture* t = nullptr;
        sImageInfo info;
        // No row expects -1, so a call that throws nothing fails the comparison even where 0 is
        // expected.
        int carried = -1;
        String e;
        try {
            graphics->getResource(c.bytes.data(), ULong(c.bytes.size()), t, RLT_MANAGED, &info, 0, 0);
        } catch (const String& thrown) {
            // Asked inside the handler, while the exception is still the current one.
            carried = caughtSystemError();
            e = thrown;
        }
        // Disarms refusals that were not used up, so the next row starts with a device that
        // creates textures.
        device().failCreations(0);
        EXPECT_EQ(carried, c.error) << e;
        EXPECT_NE(e.find(c.report), String::npos) << e;
        EXPECT_EQ(t, nullptr);
        clearErrorTrace();
    }
}

TEST_F(cTextureTest, EmptyTexturesAreClearedAndFallBackToTheManagedPool) {
    iTexture* t = nullptr;
    sImageInfo info;
    // No data and a size of 0 ask for an empty texture, and the last two arguments give its
    // dimensions. The calls that pass image bytes leave those at 0.
    graphics->getResource(nullptr, 0, t, RLT_VIDEOMEM, &info, 256, 256);
    ASSERT_NE(t, nullptr);
    sLockedRect locked;
    ASSERT_EQ(t->lockRect(0, locked, nullptr, LOCK_READONLY), kOk);
    const Byte* bits = static_cast<const Byte*>(locked.bits);
    // Checks 256 rows of pitch bytes, so any padding at the row ends has to be zero too.
    EXPECT_TRUE(std::all_of(bits, bits + 256 * locked.pitch, [](Byte b) { return b == 0; }));
    t->unlockRect(0);
    t->release();

    // Video memory full: the managed pool, silently.
    device().setVideoMemoryFull(true);
    // Empties the log so that the count below covers only the next request: one refused attempt,
    // then one in the managed pool.
    device().clearLog();
    graphics->getResource(nullptr, 0, t, RLT_VIDEOMEM, &info, 32, 32);
    ASSERT_NE(t, nullptr);
    const auto creates = device().callsOf(eCall::CreateTexture);
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[1].e, UInt(POOL_MANAGED));
    t->release();

    // Both attempts failing is an error now.
    device().failCreations(2);
    const String e = errorOf([&] { graphics->getResource(nullptr, 0, t, RLT_VIDEOMEM, &info, 32, 32); });
    EXPECT_EQ(e.rfind("Direct3D function call failed\nCreateTexture(...)\nD3DERR_OUTOFVIDEOMEMORY\n\nCall Stack:\n", 0),
              0u)
        << e;
    // t still held the pointer released above when the call began, so null here shows that a
    // failing getResource resets its output.
    EXPECT_EQ(t, nullptr);
    clearErrorTrace();
}

TEST_F(cTextureTest, DynamicTexturesCountTheirMemoryWhileTheyHoldIt) {
    const UInt before = graphics->getTextureMemory();
    {
        // The inner scope makes the destructor run before the last count is taken.
        cTexture t;
        t.createDynamic(320, 240, PIXEL_FORMAT_A8R8G8B8);
        EXPECT_EQ(t.getTextureWidth(), 320u);
        EXPECT_EQ(t.getImageHeight(), 240u);
        EXPECT_EQ(t.getUScale(), 1.0f);
        EXPECT_EQ(t.getUHalfTexel(), 0.0f);
        EXPECT_EQ(graphics->getTextureMemory(), before + 320 * 240 * 4);
        const sTextureLockedDat locked = graphics->lockTexture(&t);
        ASSERT_NE(locked.m_bits, nullptr);
        EXPECT_EQ(locked.m_width, 320u);
        EXPECT_GE(locked.m_pitch, 320 * 4);
        static_cast<UInt*>(locked.m_bits)[0] = 0xFF123456;
        graphics->unlockTexture(&t);
        EXPECT_EQ(texel(&t, 0, 0), 0xFF123456u);
        // preUpdate gives up the device texture, and its 320 * 240 * 4 = 307200 bytes leave the
        // count at once.
        t.preUpdate();
        EXPECT_EQ(t.getDeviceTexture(), nullptr);
        EXPECT_EQ(graphics->getTextureMemory(), before);
        // Created again so that the destructor has a live texture of 1024 bytes to give back.
        t.createDynamic(16, 16, PIXEL_FORMAT_A8R8G8B8);
    }
    EXPECT_EQ(graphics->getTextureMemory(), before);
    // Without a device texture there is nothing to lock.
    cTexture empty;
    EXPECT_EQ(graphics->lockTexture(&empty).m_bits, nullptr);
    // Unlocking after a lock that returned no bits has to be harmless too.
    graphics->unlockTexture(&empty);
}

TEST_F(cTextureTest, ATextureOutlivingTheRendererStillReleasesItsDeviceTexture) {
    auto t = std::make_unique<cTexture>();
    t->createDynamic(8, 8, PIXEL_FORMAT_A8R8G8B8);
    iTexture* deviceTexture = t->getDeviceTexture();
    // The extra reference keeps the pointer usable after the cTexture is gone. The final release
    // returns 0 only if the cTexture has dropped its own reference.
    deviceTexture->addRef();
    // The order is the point of the test: the renderer goes first, then the texture.
    graphics.reset();
    t.reset();
    EXPECT_EQ(deviceTexture->release(), 0u);
}

TEST_F(cTextureTest, ReloadingATextureKeepsTheCountRight) {
    file("a.tga", files::tga(4, 4, files::Pixels(16, 0xFFFFFFFF), true));
    cTexture* t = load("a.tga");
    EXPECT_EQ(graphics->getTextureMemory(), 64u);
    // The 4 x 4 texture takes 64 bytes. Counting the new device texture without taking off the old
    // one would give 128. The same cTexture has to stay valid, as t is used again below.
    iResourceManager::getInstance()->refresh();
    EXPECT_EQ(graphics->getTextureMemory(), 64u);
    EXPECT_NE(t->getDeviceTexture(), nullptr);
}

TEST_F(cTextureTest, MasksMarkEveryTexelThatIsNotFullyTransparent) {
    // White with alpha 0: the colour must not set a bit, only the alpha may.
    files::Pixels p(5 * 3, 0x00FFFFFF);
    // Row 1, column 3, index 8: black with the smallest alpha that is not zero, so a mask that
    // used a higher threshold would miss it.
    p[1 * 5 + 3] = 0x01000000;  // alpha 1 of 255
    file("m.png", files::png(5, 3, p));
    cMask mask;
    graphics->getMask("m.png", mask);
    ASSERT_EQ(mask.getWidth(), 5u);
    ASSERT_EQ(mask.getHeight(), 3u);
    int set = 0;
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 3; ++y) set += mask.isSet(x, y);
    // Together with the next check, this shows that the bit is at (3, 1) and nowhere else, which
    // would catch swapped axes.
    EXPECT_EQ(set, 1);
    EXPECT_TRUE(mask.isSet(3, 1));
    // The UI's hit tests read masks through the renderer.
    cMask viaUi;
    UI::loadTextureMask("m.png", viaUi);
    EXPECT_EQ(viaUi.getColumns(), mask.getColumns());

    std::vector<DXColor> colors;
    UInt w = 0, h = 0;
    graphics->getColorMask("m.png", colors, w, h);
    ASSERT_EQ(colors.size(), 15u);
    EXPECT_EQ(w, 5u);
    EXPECT_EQ(h, 3u);
    // Colours are stored row by row, x + y * width. The texel at index 0 keeps its white although
    // its alpha is 0.
    EXPECT_EQ(colors[3 + 1 * 5].toARGB(), 0x01000000u);
    EXPECT_EQ(colors[0].toARGB(), 0x00FFFFFFu);

    // A texture container that masks do not read leaves the mask as it was.
    std::string pvr(64, '\0');
    pvr.replace(44, 4, "PVR!");
    file("p.dds", pvr);
    graphics->getMask("p.dds", mask);
    // The width of 5 is left from m.png, so the same mask object has to be passed in again.
    EXPECT_EQ(mask.getWidth(), 5u);
    // A broken file says which one.
    file("bad.png", std::string("\x89PNG\r\n\x1A\n", 8));
    const String e = errorOf([&] { graphics->getMask("bad.png", mask); });
    EXPECT_EQ(e.rfind("Can't decode the image \"bad.png\"", 0), 0u) << e;
    clearErrorTrace();
}

TEST_F(cTextureTest, BuffersFallBackToTheManagedPoolWhenVideoMemoryIsFull) {
    device().setVideoMemoryFull(true);
    iVertexBuffer* vb = nullptr;
    iIndexBuffer* ib = nullptr;
    // Ten vertices of 24 bytes make the 240 bytes checked below.
    graphics->getResource(10, 24, FVF_SPRITE, vb, RLT_VIDEOMEM);
    graphics->getResource(30, ib, RLT_VIDEOMEM);
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(ib, nullptr);
    sBufferDesc desc;
    vb->getDesc(desc);
    EXPECT_EQ(desc.size, 240u);
    EXPECT_EQ(desc.pool, UInt(POOL_MANAGED));
    ib->getDesc(desc);
    // 30 indices in 60 bytes: the indices are 16 bits wide.
    EXPECT_EQ(desc.size, 60u);
    vb->release();
    ib->release();
}

}  // namespace
