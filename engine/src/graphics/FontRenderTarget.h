#pragma once
// A line of text drawn into a texture: the text line control's way of showing
// text in a system font instead of a bitmap font. The text is drawn white on
// black with the text rasteriser (10 points, bold, one-bit pixels) and
// copied into a 32-bit texture whose alpha is the red channel, so the letters
// are opaque and the background transparent. Texture and image sizes both
// hold the text's extent in pixels; the control takes the texture size as its
// own. The resource manager never caches a render target: the control that
// made it owns it.
#include "graphics/Texture.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

class cFontRenderTarget : public cTexture {
public:
    explicit cFontRenderTarget(const WString& _text);
    // Gives the device texture and its share of the memory count up.
    ~cFontRenderTarget() override;

    Int getType() const override { return RESOURCE_TEXT_TARGET; }
    // Gives the device texture up (the text stays).
    void preUpdate() override;
    // Draws the text again.
    void update() override;

    // Stores the text and draws it.
    virtual void setText(const WString& _text);
    // Draws the stored text into a new device texture, replacing the old one,
    // and returns the text's width in pixels. An empty text (or one without
    // extent) gets no device texture and a size of 1 x 1. Without a device
    // the sizes follow the text but no device texture is made.
    virtual UInt blit();

    const WString& getText() const { return m_text; }

private:
    void releaseTexture();

    WString m_text;
    // What this target added to the texture-memory count for its device
    // texture, taken off again exactly when the texture goes.
    UInt m_memoryShare = 0;
};

}  // namespace Engine
