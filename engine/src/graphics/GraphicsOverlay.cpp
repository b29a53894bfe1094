// cGraphics: the developers' text overlay with its system font, the
// wireframe switch and screenshots.
#include <algorithm>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/DeviceResources.h"
#include "graphics/Graphics.h"
#include "graphics/JpegFile.h"
#include "platform/text/TextRasteriser.h"
#include "platform/window/Window.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/FrameDriver.h"
#include "system/Timer.h"

namespace Engine {

using namespace platform::gfx;

namespace {

// The system font: bold, 16 pixels high (the cell height).
const platform::sFontDesc kSysFont{16, platform::eTextQuality::Mono};

struct sOverlayVertex {
    Float x, y, z;
    UInt color;
    Float u, v;
};
static_assert(sizeof(sOverlayVertex) == cGraphics::kVertexSize);

UInt powerOfTwoAtLeast(UInt _value) {
    UInt p = 1;
    while (p < _value && p < 0x80000000u) p <<= 1;
    return p;
}

}  // namespace

void cGraphics::textOut(const WString& _string) {
    QV_TRY
        m_overlayText += _string;
        m_overlayText += u"\n";
    QV_CATCH("void cGraphics::textOut(const WString& _string)")
}

void cGraphics::showTriangles(Bool _show) {
    QV_TRY
        setRenderState(RS_FILLMODE, _show ? FILL_WIREFRAME : FILL_SOLID);
        m_trianglesMode = _show;
    QV_CATCH("void cGraphics::showTriangles(Bool _is_show)")
}

// ------------------------------------------------------------ system font

void cGraphics::crateSysFont() {
    QV_TRY
        if (m_sysFontLooked) return;
        // Once per device: a missing face is not looked for at every frame.
        m_sysFontLooked = true;
        try {
            platform::textRasteriser().metrics(kSysFont);
            m_sysFont = true;
        } catch (const std::string&) {
            // Without a face the overlay draws nothing; the game runs on.
        }
    QV_CATCH("void cGraphics::crateSysFont()")
}

// Gives up the font and every device object made for it, so that a reset
// starts from nothing and resets do not pile objects up.
void cGraphics::releaseSysFont() {
    if (m_sysFontTexture) m_sysFontTexture->release();
    m_sysFontTexture = nullptr;
    m_sysFontTextureWidth = m_sysFontTextureHeight = 0;
    if (m_sysFontVertices) m_sysFontVertices->release();
    m_sysFontVertices = nullptr;
    m_sysFont = false;
    m_sysFontLooked = false;
}

bool cGraphics::overlayLinesWanted() const {
    return m_showTextureMemory || m_showFps || m_showTriangles || (m_showCursorPos && iLogic::getInstance());
}

WString cGraphics::composeOverlay() const {
    // Asked every frame: with nothing to show, no text is put together.
    if (!overlayLinesWanted()) return WString();
    iLogic* logic = iLogic::getInstance();
    std::ostringstream out;
    if (m_showTextureMemory) {
        const UInt bytes = cDeviceResources::getTextureMemory();
        out << "Tex mem: ";
        if (bytes < 0x400u)
            out << bytes << " Bytes\n";
        else if (bytes < 0x100000u)
            out << (bytes >> 10) << " KBytes\n";
        else if (bytes < 0x40000000u)
            out << (bytes >> 20) << " MBytes\n";
        else
            out << (bytes >> 30) << " GBytes\n";
    }
    if (m_showFps) {
        iTimer* timer = iTimer::getInstance();
        out << "FPS: " << m_fps << "\n";
        out << "PPS: " << (logic ? logic->m_updatesPerSecond : 0.0f) << "\n";
        out << "TPS: " << (timer ? timer->getFps() : 0.0f) << "\n";
    }
    if (m_showTriangles) out << "Triangles: " << m_triangles << "\n";
    if (m_showCursorPos && logic) {
        const Vector2& cursor = logic->getCursorPosition();
        out << "X: " << cursor.x << "\nY: " << cursor.y << "\n";
    }
    return String(out.str()).widen();
}

void cGraphics::drawOverlay() {
    // The usual frame: no line of the overlay switched on and no text handed
    // in. Its overlay is the one empty line, with nothing to draw.
    if (m_overlayText.empty() && !overlayLinesWanted()) {
        m_triangles = 0;
        m_lastOverlayText = u"\n";
        return;
    }
    textOut(composeOverlay());
    m_triangles = 0;
    m_lastOverlayText = m_overlayText;
    const WString text = std::move(m_overlayText);
    m_overlayText.clear();

    const Int left = static_cast<Int>(m_overlayRect.x1);
    const Int top = static_cast<Int>(m_overlayRect.y1);
    const Int width = static_cast<Int>(m_overlayRect.x2 - m_overlayRect.x1);
    const Int maxHeight = static_cast<Int>(m_overlayRect.y2 - m_overlayRect.y1);
    if (width <= 0 || maxHeight <= 0) return;

    // Only as many rows as the lines need; trailing empty lines draw nothing.
    const std::size_t last = text.find_last_not_of(u"\r\n");
    if (last == WString::npos) return;
    crateSysFont();
    if (!m_sysFont) return;
    const std::u16string_view shown(text.data(), last + 1);
    platform::sTextBitmap bitmap;
    try {
        platform::iTextRasteriser& rasteriser = platform::textRasteriser();
        const Int lines = 1 + static_cast<Int>(std::count(shown.begin(), shown.end(), u'\n'));
        const Int height = std::min(maxHeight, lines * std::max(rasteriser.metrics(kSysFont).height, 1));
        bitmap.reset(width, height);
        rasteriser.drawText(kSysFont, shown, {0, 0, width, height}, bitmap);
    } catch (const std::string&) {
        return;
    }
    const UInt w = static_cast<UInt>(bitmap.width), h = static_cast<UInt>(bitmap.height);

    if (!m_sysFontTexture || m_sysFontTextureWidth < w || m_sysFontTextureHeight < h) {
        if (m_sysFontTexture) m_sysFontTexture->release();
        m_sysFontTexture = nullptr;
        const UInt tw = powerOfTwoAtLeast(std::max(w, m_sysFontTextureWidth));
        const UInt th = powerOfTwoAtLeast(std::max(h, m_sysFontTextureHeight));
        if (failed(m_device->createTexture(tw, th, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, m_sysFontTexture)) ||
            !m_sysFontTexture) {
            m_sysFontTexture = nullptr;
            return;
        }
        m_sysFontTextureWidth = tw;
        m_sysFontTextureHeight = th;
    }
    if (!m_sysFontVertices && (failed(m_device->createVertexBuffer(6 * kVertexSize, USAGE_WRITEONLY | USAGE_DYNAMIC,
                                                                   FVF_SPRITE, POOL_MANAGED, m_sysFontVertices)) ||
                               !m_sysFontVertices)) {
        m_sysFontVertices = nullptr;
        return;
    }
    drawTextBitmap(bitmap, m_sysFontTexture, m_sysFontTextureWidth, m_sysFontTextureHeight, m_sysFontVertices, left,
                   top);
}

void cGraphics::drawTextBitmap(const platform::sTextBitmap& _bitmap, iTexture* _texture, UInt _textureWidth,
                               UInt _textureHeight, iVertexBuffer* _vertices, Int _left, Int _top) {
    const UInt w = std::min(static_cast<UInt>(_bitmap.width), _textureWidth);
    const UInt h = std::min(static_cast<UInt>(_bitmap.height), _textureHeight);
    if (w == 0 || h == 0) return;
    // The text's coverage becomes the alpha of the font colour.
    sLockedRect locked;
    const sRect area{0, 0, static_cast<Int>(w), static_cast<Int>(h)};
    if (failed(_texture->lockRect(0, locked, &area, 0)) || !locked.bits) return;
    const UInt rgb = m_sysFontColor & 0x00FFFFFFu;
    const UInt alpha = m_sysFontColor >> 24;
    for (UInt y = 0; y < h; ++y) {
        UInt* row = reinterpret_cast<UInt*>(static_cast<Byte*>(locked.bits) +
                                            static_cast<std::ptrdiff_t>(y) * locked.pitch);
        for (UInt x = 0; x < w; ++x) {
            const UInt coverage = *_bitmap.pixel(static_cast<int>(x), static_cast<int>(y));
            row[x] = ((alpha * coverage / 255u) << 24) | rgb;
        }
    }
    _texture->unlockRect(0);

    void* data = nullptr;
    if (failed(_vertices->lock(0, 0, data, LOCK_DISCARD)) || !data) return;
    const Float x1 = static_cast<Float>(_left) - 0.5f, y1 = static_cast<Float>(_top) - 0.5f;
    const Float x2 = x1 + static_cast<Float>(w), y2 = y1 + static_cast<Float>(h);
    const Float u2 = static_cast<Float>(w) / static_cast<Float>(_textureWidth);
    const Float v2 = static_cast<Float>(h) / static_cast<Float>(_textureHeight);
    const sOverlayVertex quad[6] = {{x1, y1, 0, 0xFFFFFFFF, 0, 0},  {x2, y1, 0, 0xFFFFFFFF, u2, 0},
                                    {x1, y2, 0, 0xFFFFFFFF, 0, v2}, {x1, y2, 0, 0xFFFFFFFF, 0, v2},
                                    {x2, y1, 0, 0xFFFFFFFF, u2, 0}, {x2, y2, 0, 0xFFFFFFFF, u2, v2}};
    std::copy(std::begin(quad), std::end(quad), static_cast<sOverlayVertex*>(data));
    _vertices->unlock();

    setRenderState(RS_ALPHABLENDENABLE, 1);
    setRenderState(RS_ALPHATESTENABLE, 1);
    setRenderState(RS_ALPHAREF, 0);
    setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    setStageState(TSS_COLOROP, TOP_MODULATE);
    setStageState(TSS_COLORARG1, TA_TEXTURE);
    setStageState(TSS_COLORARG2, TA_DIFFUSE);
    setStageState(TSS_ALPHAOP, TOP_MODULATE);
    setStageState(TSS_ALPHAARG1, TA_TEXTURE);
    setStageState(TSS_ALPHAARG2, TA_DIFFUSE);
    setStageState(TSS_ADDRESSU, TADDRESS_CLAMP);
    setStageState(TSS_ADDRESSV, TADDRESS_CLAMP);
    setFilters(TEXF_POINT, TEXF_POINT);
    UInt shader = 0;
    m_device->getVertexShader(shader);
    if (shader != FVF_SPRITE) m_device->setVertexShader(FVF_SPRITE);
    m_device->setTexture(0, _texture);
    m_device->setStreamSource(0, _vertices, kVertexSize);
    m_device->drawPrimitive(PT_TRIANGLELIST, 0, 2);
    // The device lets go of the font's objects, so a release frees them.
    m_device->setTexture(0, nullptr);
    bindSpriteBuffers();
}

// ------------------------------------------------------------ wait screen

namespace {

// The words of a wait on one texture: the widest line the overlay's width
// takes at most, the lines that fit its height.
constexpr UInt kWaitTextureWidth = 1024;
constexpr UInt kWaitTextureHeight = 256;
constexpr Int kWaitMargin = 16;

// The words broken at spaces into lines no wider than width; a word wider
// than a line stands alone on its line (and is cut by the bitmap's edge).
std::vector<std::u16string> wrapWords(platform::iTextRasteriser& _rasteriser, const std::u16string& _words,
                                      int _width) {
    std::vector<std::u16string> lines;
    std::u16string line;
    size_t at = 0;
    while (at < _words.size()) {
        size_t end = _words.find(u' ', at);
        if (end == std::u16string::npos) end = _words.size();
        const std::u16string word = _words.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        std::u16string longer = line;
        if (!longer.empty()) longer += u' ';
        longer += word;
        if (!line.empty() && _rasteriser.measureLine(kSysFont, longer).width > _width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

void cGraphics::prepareWaitScreen() {
    m_waitWanted = true;
    if (!m_device || (m_waitTexture && m_waitVertices)) return;
    try {
        // Loads the face: drawing with it later opens no file.
        platform::textRasteriser().metrics(kSysFont);
    } catch (const std::string&) {
        // Without a face the words are told on standard error and in the
        // log only, as before.
        return;
    }
    if (!m_waitTexture && (failed(m_device->createTexture(kWaitTextureWidth, kWaitTextureHeight, 1, 0,
                                                          FMT_A8R8G8B8, POOL_MANAGED, m_waitTexture)) ||
                           !m_waitTexture)) {
        m_waitTexture = nullptr;
        return;
    }
    m_waitTextureWidth = kWaitTextureWidth;
    m_waitTextureHeight = kWaitTextureHeight;
    if (!m_waitVertices && (failed(m_device->createVertexBuffer(6 * kVertexSize, USAGE_WRITEONLY | USAGE_DYNAMIC,
                                                                FVF_SPRITE, POOL_MANAGED, m_waitVertices)) ||
                            !m_waitVertices))
        m_waitVertices = nullptr;
}

void cGraphics::releaseWaitScreen() {
    if (m_waitTexture) m_waitTexture->release();
    m_waitTexture = nullptr;
    m_waitTextureWidth = m_waitTextureHeight = 0;
    if (m_waitVertices) m_waitVertices->release();
    m_waitVertices = nullptr;
}

void cGraphics::drawWaitWords(const WString& _words) {
    if (!m_waitTexture || !m_waitVertices || _words.empty()) return;
    const Int left = static_cast<Int>(m_overlayRect.x1) + kWaitMargin;
    const Int width = std::min(static_cast<Int>(m_overlayRect.x2 - m_overlayRect.x1) - 2 * kWaitMargin,
                               static_cast<Int>(m_waitTextureWidth));
    if (width <= 0) return;
    platform::sTextBitmap bitmap;
    try {
        platform::iTextRasteriser& rasteriser = platform::textRasteriser();
        const std::vector<std::u16string> lines = wrapWords(rasteriser, std::u16string(_words), width);
        const Int lineHeight = std::max(rasteriser.metrics(kSysFont).height, 1);
        const Int height = std::min(static_cast<Int>(lines.size()) * lineHeight, static_cast<Int>(m_waitTextureHeight));
        if (height <= 0) return;
        bitmap.reset(width, height);
        Int top = 0;
        for (const std::u16string& line : lines) {
            if (top >= height) break;
            rasteriser.drawText(kSysFont, line, {0, top, width, height}, bitmap);
            top += lineHeight;
        }
    } catch (const std::string&) {
        return;
    } catch (const std::bad_alloc&) {
        // No memory even for the words: the screen stays as it is.
        return;
    }
    // In the middle of the screen, where the eye is.
    const Int middle = static_cast<Int>((m_overlayRect.y1 + m_overlayRect.y2) * 0.5f);
    drawTextBitmap(bitmap, m_waitTexture, m_waitTextureWidth, m_waitTextureHeight, m_waitVertices, left,
                   middle - bitmap.height / 2);
}

void cGraphics::drawWaitScreen(const WString& _words) {
    if (m_frameBegun || m_sceneBegun || !m_device || !m_waitTexture || platform::displayLost()) return;
    // The frame drawn last is shown first, as at any frame's start.
    if (!presentDrawnFrame()) return;
    m_device->clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF000000, 0.0f, 0);
    if (failed(m_device->beginScene())) return;
    setRenderState(RS_STENCILENABLE, 0);
    drawWaitWords(_words);
    m_device->endScene();
    // Shown now: the loop that would show it is held by the wait.
    m_framePresented = false;
    (void)presentDrawnFrame();
    // The next frame of the game is drawn whole.
    m_shown.valid = false;
}

// ------------------------------------------------------------ screenshot

void cGraphics::screenshot(const WString& _name, const Rect& _area) {
    QV_TRY
        if (_name.empty()) return;
        // Checked like every path written through the file manager: a name
        // that leaves the common folder is refused before anything is read.
        const String name = _name.narrow();
        checkRelativePath(name);
        iFileManager* files = iFileManager::getInstance();
        if (!files || !m_device) return;

        Rect area = _area;
        if (area.x1 == 0 && area.y1 == 0 && area.x2 == 0 && area.y2 == 0)
            area = Rect(0, 0, static_cast<Float>(m_width), static_cast<Float>(m_height));
        Float x = area.x1, y = area.y1, w = area.x2 - area.x1, h = area.y2 - area.y1;
        if (m_is_full_screen) {
            x = x * m_scaleX + m_offsetX;
            y = y * m_scaleY + m_offsetY;
            w *= m_scaleX;
            h *= m_scaleY;
        }
        const Int left = static_cast<Int>(x), top = static_cast<Int>(y);
        const Int width = static_cast<Int>(w), height = static_cast<Int>(h);
        if (width <= 0 || height <= 0) return;

        std::vector<UInt> pixels;
        if (failed(m_device->readBackBuffer({left, top, left + width, top + height}, pixels)) ||
            pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
            return;

        sBitmapInfoHeader header;
        header.m_width = width;
        header.m_height = height;
        header.m_bitCount = 24;
        header.m_sizeImage = static_cast<UInt>(width * height * 3);
        const std::size_t stride = bitmapStride(header);
        std::vector<Byte> bits(stride * static_cast<std::size_t>(height));
        for (Int row = 0; row < height; ++row) {
            // Bottom-up: the bitmap's first row is the picture's last.
            const UInt* source = &pixels[static_cast<std::size_t>(height - 1 - row) * static_cast<std::size_t>(width)];
            Byte* out = &bits[static_cast<std::size_t>(row) * stride];
            for (Int col = 0; col < width; ++col) {
                const UInt argb = source[col];
                *out++ = static_cast<Byte>(argb);
                *out++ = static_cast<Byte>(argb >> 8);
                *out++ = static_cast<Byte>(argb >> 16);
            }
        }
        std::vector<Byte> jpeg;
        WString error;
        if (!encodeJpeg(&header, bits.data(), kScreenshotQuality, jpeg, &error)) return;
        // Written whole, safely, under the very name the file manager
        // registers for it in the common folder.
        files->writeFile(name, jpeg.data(), static_cast<ULong>(jpeg.size()));
    QV_CATCH("void cGraphics::screenshot()")
}

}  // namespace Engine
