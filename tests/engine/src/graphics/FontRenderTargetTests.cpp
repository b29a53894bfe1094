/*
 * Draws lines of text into textures through cFontRenderTarget and checks their size, their pixels
 * and the memory counted for them. The rasteriser's extent sets the texture size, and the device's
 * textureMemory count grows by the texture's share when it is made. Changing the text, calling
 * preUpdate or destroying the target gives that share back. A texture needs both a device and some
 * text, so the tests create a ResourceDevice before any target that is expected to have one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "graphics/FontRenderTarget.h"
#include "platform/text/TextRasteriser.h"
#include "support/ResourceDevice.h"
#include "system/ErrorTrace.h"

using namespace Engine;
namespace gfx = platform::gfx;

namespace {

// Expected sizes and pixels are worked out with this font, so the comparisons hold only while it
// matches the font the target draws with.
const platform::sFontDesc kFont{platform::fontHeightForPoints(10), platform::eTextQuality::Mono};

// The bytes one target adds to the memory count, at four per texel of level 0. Call it only while
// the target has a texture, as the pointer is used without a check.
UInt share(const cFontRenderTarget& target) {
    gfx::sSurfaceDesc desc;
    target.getDeviceTexture()->getLevelDesc(0, desc);
    return desc.width * desc.height * 4;
}

}  // namespace

TEST(FontRenderTarget, EmptyTextHasNoTexture) {
    qvtest::ResourceDevice device;
    const UInt before = device.textureMemory();
    cFontRenderTarget target(u"");
    EXPECT_EQ(target.getType(), RESOURCE_TEXT_TARGET);
    EXPECT_EQ(target.getDeviceTexture(), nullptr);
    // Empty text reports a size of 1 and not 0, which keeps the half texel finite: 0.5 / 1 = 0.5.
    EXPECT_EQ(target.getTextureWidth(), 1u);
    EXPECT_EQ(target.getTextureHeight(), 1u);
    EXPECT_EQ(target.getImageWidth(), 1u);
    EXPECT_EQ(target.getImageHeight(), 1u);
    EXPECT_EQ(target.getUHalfTexel(), 0.5f);
    EXPECT_EQ(target.blit(), 1u);
    EXPECT_EQ(device.textureMemory(), before);
}

TEST(FontRenderTarget, SizesFromTheRasterisersExtent) {
    qvtest::ResourceDevice device;
    for (const char16_t* text : {u"A", u"Hello", u"Score: 1200"}) {
        const platform::sTextExtent extent = platform::textRasteriser().measureLine(kFont, text);
        cFontRenderTarget target(text);
        EXPECT_EQ(target.getTextureWidth(), UInt(extent.width));
        EXPECT_EQ(target.getTextureHeight(), UInt(extent.height));
        EXPECT_EQ(target.getImageWidth(), UInt(extent.width));
        EXPECT_EQ(target.blit(), UInt(extent.width));
        // Half a texel in texture coordinates is 0.5 divided by the size in texels, so a texture
        // 40 wide would give 0.0125.
        EXPECT_FLOAT_EQ(target.getUHalfTexel(), 0.5f / Float(extent.width));
        EXPECT_FLOAT_EQ(target.getVHalfTexel(), 0.5f / Float(extent.height));
        EXPECT_EQ(target.getUScale(), 1) << "the null device makes the exact size";
    }
}

TEST(FontRenderTarget, AlphaIsRedAndRowsFlipIntoPlace) {
    qvtest::ResourceDevice device;
    const std::u16string text = u"Hi|_";
    cFontRenderTarget target(text);
    const int w = int(target.getTextureWidth()), h = int(target.getTextureHeight());

    // What the rasteriser draws into the same rectangle, top row first.
    platform::sTextBitmap expected;
    expected.reset(w, h);
    platform::textRasteriser().drawText(kFont, text, {0, 0, w - 1, h - 1}, expected);

    gfx::iTexture* texture = target.getDeviceTexture();
    ASSERT_NE(texture, nullptr);
    gfx::sLockedRect locked;
    ASSERT_EQ(texture->lockRect(0, locked, nullptr, gfx::LOCK_READONLY), gfx::kOk);
    int lit = 0, clear = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The pitch is the row step in bytes and may be larger than w * 4. The row is
            // therefore found with a char pointer and only then indexed by texel.
            const std::uint32_t texel = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(locked.bits) +
                                                                               locked.pitch * y)[x];
            const std::uint32_t a = texel >> 24, r = (texel >> 16) & 0xFF, g = (texel >> 8) & 0xFF, b = texel & 0xFF;
            ASSERT_EQ(a, r) << x << "," << y;
            // The rasteriser's bitmap stores blue, green and red in that order, so index 2 is red,
            // while the texel keeps alpha in its top byte and red below it.
            ASSERT_EQ(r, expected.pixel(x, y)[2]) << x << "," << y;
            ASSERT_EQ(g, expected.pixel(x, y)[1]);
            ASSERT_EQ(b, expected.pixel(x, y)[0]);
            (a == 255 ? lit : clear) += 1;
            ASSERT_TRUE(a == 0 || a == 255) << "one-bit text";
        }
    texture->unlockRect(0);
    // Two blank images would also match texel by texel. These counts prove that text was drawn,
    // and that it does not fill most of the area.
    EXPECT_GT(lit, 10);
    EXPECT_GT(clear, lit);
}

TEST(FontRenderTarget, ReplacingTextKeepsTheMemoryCount) {
    qvtest::ResourceDevice device;
    const UInt before = device.textureMemory();
    {
        cFontRenderTarget target(u"Short");
        const UInt first = share(target);
        EXPECT_EQ(device.textureMemory(), before + first);
        gfx::iTexture* old = target.getDeviceTexture();
        // The extra reference keeps the old texture alive after setText has dropped it. The
        // release below then returns 0 only if the target no longer holds a reference of its own.
        old->addRef();  // to see it given up

        target.setText(u"A longer line of text");
        EXPECT_EQ(target.getText(), u"A longer line of text");
        EXPECT_EQ(old->release(), 0u) << "the previous texture was released";
        EXPECT_GT(share(target), first);
        EXPECT_EQ(device.textureMemory(), before + share(target));

        target.setText(u"");
        EXPECT_EQ(device.textureMemory(), before);
        EXPECT_EQ(target.getDeviceTexture(), nullptr);

        target.setText(u"Back");
        // preUpdate gives up the texture and its share of the count but keeps the text, from which
        // update builds the texture again.
        target.preUpdate();
        EXPECT_EQ(target.getDeviceTexture(), nullptr);
        EXPECT_EQ(device.textureMemory(), before);
        target.update();
        EXPECT_EQ(device.textureMemory(), before + share(target));
    }
    EXPECT_EQ(device.textureMemory(), before) << "the destructor gives its share back";
}

TEST(FontRenderTarget, DeviceFailureAndNoDevice) {
    {
        // Without a device the sizes still follow the text.
        cFontRenderTarget target(u"Hello");
        EXPECT_EQ(target.getDeviceTexture(), nullptr);
        EXPECT_EQ(target.getTextureWidth(), UInt(platform::textRasteriser().measureLine(kFont, u"Hello").width));
    }
    qvtest::ResourceDevice device;
    // The count is the whole program's: textures an earlier test keeps count too.
    const UInt before = device.textureMemory();
    // The next texture creation is refused. The count before it was taken first, so a share added
    // too early would show up at the end.
    device.device().failCreations(1);
    try {
        cFontRenderTarget target(u"Hello");
        FAIL() << "a refused texture went unreported";
    } catch (const String& trace) {
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the trace. The check after it takes the last line, and whatever lies
        // between is left open.
        EXPECT_EQ(trace.rfind("Direct3D function call failed\nCreateTexture(...)\nD3DERR_OUTOFVIDEOMEMORY\n", 0), 0u)
            << trace;
        EXPECT_EQ(trace.substr(trace.rfind('\n') + 1), "cFontRenderTarget::cFontRenderTarget(const WString& text)");
    }
    EXPECT_EQ(device.textureMemory(), before) << "a refused texture counts nothing";
    clearErrorTrace();
}
