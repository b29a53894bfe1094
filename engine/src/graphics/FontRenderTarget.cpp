#include "graphics/FontRenderTarget.h"

#include <cstdint>

#include "graphics/GraphicsFactory.h"
#include "graphics/Sprite.h"
#include "platform/graphics/Device.h"
#include "platform/text/TextRasteriser.h"
#include "system/ErrorTrace.h"

namespace Engine {

namespace gfx = platform::gfx;

cFontRenderTarget::cFontRenderTarget(const WString& _text) : cTexture(static_cast<gfx::iTexture*>(nullptr)) {
    QV_TRY
        setText(_text);
    QV_CATCH("cFontRenderTarget::cFontRenderTarget(const WString& text)")
}

cFontRenderTarget::~cFontRenderTarget() = default;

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
        // The old texture's share goes with it, by the sizes it was counted
        // with.
        releaseDeviceTexture();

        const platform::sFontDesc font{platform::fontHeightForPoints(10), platform::eTextQuality::Mono};
        platform::iTextRasteriser& rasteriser = platform::textRasteriser();
        const platform::sTextExtent extent =
            m_text.empty() ? platform::sTextExtent{} : rasteriser.measureLine(font, m_text);
        const Bool drawn = extent.width > 0 && extent.height > 0;
        const UInt cx = drawn ? static_cast<UInt>(extent.width) : 1;
        const UInt cy = drawn ? static_cast<UInt>(extent.height) : 1;

        iGraphicsFactory* factory = iGraphicsFactory::getInstance();
        if (drawn && factory) {
            platform::sTextBitmap bitmap;
            bitmap.reset(extent.width, extent.height);
            rasteriser.drawText(font, m_text, platform::sTextRect{0, 0, extent.width - 1, extent.height - 1},
                                bitmap);

            gfx::iTexture* texture = nullptr;
            factory->getResource(nullptr, 0, texture, RLT_MANAGED, nullptr, cx, cy);
            m_texture = texture;
            m_format = PIXEL_FORMAT_A8R8G8B8;
            gfx::sSurfaceDesc desc;
            m_texture->getLevelDesc(0, desc);
            if (desc.width) m_uScale = static_cast<Float>(cx) / static_cast<Float>(desc.width);
            if (desc.height) m_vScale = static_cast<Float>(cy) / static_cast<Float>(desc.height);

            // Blue, green, red and red again as alpha: white text opaque,
            // the black background transparent. Rows are flipped by reading
            // the bitmap from its top.
            gfx::sLockedRect locked;
            if (gfx::succeeded(m_texture->lockRect(0, locked, nullptr, 0)) && locked.bits) {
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
        m_uHalfTexel = 0.5f / static_cast<Float>(cx);
        m_vHalfTexel = 0.5f / static_cast<Float>(cy);
        if (m_texture)
            if (iGraphics* graphics = iGraphics::getInstance()) graphics->addTextureMemory(memoryShare());
        return cx;
    QV_CATCH("UInt cFontRenderTarget::blit()")
}

}  // namespace Engine
