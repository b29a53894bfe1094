/*
 * Draws a line of text into a texture made to its measured size and keeps the sizes and scales
 * needed to map it. setText and update both end in blit, which drops the old texture, measures the
 * text, rasterises it into a bitmap in memory and copies that into a new device texture. preUpdate
 * only releases, so update has to follow before there is a texture again.
 */
#include "graphics/FontRenderTarget.h"

#include <cstdint>

#include "graphics/DeviceResources.h"
#include "platform/text/TextRasteriser.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

namespace Engine {

namespace gfx = platform::gfx;

cFontRenderTarget::cFontRenderTarget(const WString& _text) {
    QV_TRY
        setText(_text);
    QV_CATCH("cFontRenderTarget::cFontRenderTarget(const WString& text)")
}

cFontRenderTarget::~cFontRenderTarget() {
    try {
        releaseTexture();
    } catch (...) {
        // No exception may leave a destructor. The rethrow adds this name to the trail, and the
        // handlers below end it: a String is logged, anything else is dropped.
        try {
            rethrowWithTrace("cFontRenderTarget::~cFontRenderTarget()");
        } catch (const String& trace) {
            logError(trace);
        } catch (...) {
        }
    }
}

void cFontRenderTarget::releaseTexture() {
    // A repeated call does nothing, so preUpdate followed by blit takes the memory share off only
    // once.
    if (!m_texture) return;
    cDeviceResources::removeTextureMemory(m_memoryShare);
    m_memoryShare = 0;
    m_texture->release();
    m_texture = nullptr;
}

void cFontRenderTarget::preUpdate() {
    QV_TRY
        releaseTexture();
    QV_CATCH("void cFontRenderTarget::preUpdate()")
}

void cFontRenderTarget::update() {
    QV_TRY
        blit();
    QV_CATCH("void cFontRenderTarget::update()")
}

void cFontRenderTarget::setText(const WString& _text) {
    QV_TRY
        m_text = _text;
        blit();
    QV_CATCH("void cFontRenderTarget::setText(const WString& text)")
}

UInt cFontRenderTarget::blit() {
    QV_TRY
        releaseTexture();

        const platform::sFontDesc font{platform::fontHeightForPoints(10), platform::eTextQuality::Mono};
        platform::iTextRasteriser& rasteriser = platform::textRasteriser();
        // Empty text, or text that measures to nothing, keeps the size 1 by 1, so the half-texel
        // divisions at the end cannot divide by zero.
        UInt cx = 1, cy = 1;
        platform::sTextBitmap bitmap;
        const platform::sTextExtent extent = m_text.empty() ? platform::sTextExtent{}
                                                            : rasteriser.measureLine(font, m_text);
        if (extent.width > 0 && extent.height > 0) {
            cx = static_cast<UInt>(extent.width);
            cy = static_cast<UInt>(extent.height);

            bitmap.reset(extent.width, extent.height);
            rasteriser.drawText(font, m_text, platform::sTextRect{0, 0, extent.width - 1, extent.height - 1}, bitmap);

            m_texture = cDeviceResources::createEmptyTexture(cx, cy);
        }
        // Null for empty text or without a device. The sizes below are set all the same, so the
        // measured size is known even with no texture.
        if (m_texture) {
            gfx::sSurfaceDesc desc;
            m_texture->getLevelDesc(0, desc);
            // Counted from the size the texture reports, not the one asked for, and kept for
            // releaseTexture: 64 by 32 makes 8192 bytes.
            m_memoryShare = desc.width * desc.height * 4;
            cDeviceResources::addTextureMemory(m_memoryShare);
            // The part of the texture that the text covers: 40 pixels in a texture 64 wide give
            // 0.625.
            if (desc.width) m_uScale = static_cast<Float>(cx) / static_cast<Float>(desc.width);
            if (desc.height) m_vScale = static_cast<Float>(cy) / static_cast<Float>(desc.height);
            m_format = PIXEL_FORMAT_A8R8G8B8;

            // Blue, green, red and red again as alpha: white text opaque,
            // the black background transparent.
            gfx::sLockedRect locked;
            if (gfx::succeeded(m_texture->lockRect(0, locked, nullptr, 0)) && locked.bits) {
                // Only the text's own cx by cy pixels are written, and rows are found by the pitch
                // because they may be padded.
                for (UInt y = 0; y < cy; ++y) {
                    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<Byte*>(locked.bits) +
                                                                 static_cast<size_t>(locked.pitch) * y);
                    for (UInt x = 0; x < cx; ++x) {
                        const std::uint8_t* bgr = bitmap.pixel(static_cast<int>(x), static_cast<int>(y));
                        const std::uint32_t b = bgr[0], g = bgr[1], r = bgr[2];
                        row[x] = r << 24 | r << 16 | g << 8 | b;
                    }
                }
                m_texture->unlockRect(0);
            }
        }

        m_imageWidth = m_textureWidth = cx;
        m_imageHeight = m_textureHeight = cy;
        // Half a pixel in texture coordinates, measured against the text's size: a width of 40
        // gives 0.0125.
        m_uHalfTexel = 0.5f / static_cast<Float>(cx);
        m_vHalfTexel = 0.5f / static_cast<Float>(cy);
        return cx;
    QV_CATCH("UInt cFontRenderTarget::blit()")
}

}  // namespace Engine
