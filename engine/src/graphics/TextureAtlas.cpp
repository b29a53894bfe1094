#include "graphics/TextureAtlas.h"

#include <algorithm>

#include "graphics/DeviceResources.h"
#include "system/Owner.h"
#include "graphics/Texture.h"
#include "platform/graphics/Device.h"

namespace Engine {

namespace gfx = platform::gfx;

// ------------------------------------------------------------ placement

cAtlasPacker::cAtlasPacker(UInt _width, UInt _height, UInt _padding)
    : m_width(_width), m_height(_height), m_padding(_padding) {}

Bool cAtlasPacker::place(UInt _width, UInt _height, sAtlasSlot& _slot) {
    if (!_width || !_height) return false;
    const unsigned long long w = _width + 2ull * m_padding, h = _height + 2ull * m_padding;
    if (w > m_width || h > m_height) return false;
    const UInt cw = static_cast<UInt>(w), ch = static_cast<UInt>(h);
    auto take = [&](UInt _x, UInt _y, UInt _cellWidth, UInt _cellHeight) {
        _slot.cellX = _x;
        _slot.cellY = _y;
        _slot.cellWidth = _cellWidth;
        _slot.cellHeight = _cellHeight;
        _slot.x = _x + m_padding;
        _slot.y = _y + m_padding;
        ++m_live;
        return true;
    };
    // A cell given back that holds the image, the smallest such one (a
    // texture loaded again finds its old cell); what the image leaves of it
    // to the right and below stays free.
    auto best = m_freeCells.end();
    for (auto it = m_freeCells.begin(); it != m_freeCells.end(); ++it)
        if (it->width >= cw && it->height >= ch &&
            (best == m_freeCells.end() || static_cast<unsigned long long>(it->width) * it->height < static_cast<unsigned long long>(best->width) * best->height))
            best = it;
    if (best != m_freeCells.end()) {
        const sCell cell = *best;
        m_freeCells.erase(best);
        const UInt minimum = 2 * m_padding + 1;
        if (cell.width - cw >= minimum) m_freeCells.push_back({cell.x + cw, cell.y, cell.width - cw, ch});
        if (cell.height - ch >= minimum) m_freeCells.push_back({cell.x, cell.y + ch, cell.width, cell.height - ch});
        return take(cell.x, cell.y, cw, ch);
    }
    // The lowest shelf the image fits that still has room across.
    sShelf* shelf = nullptr;
    for (sShelf& s : m_shelves)
        if (s.height >= ch && m_width - s.used >= cw && (!shelf || s.height < shelf->height)) shelf = &s;
    if (!shelf) {
        if (m_height - m_top < ch) return false;
        m_shelves.push_back({m_top, ch, 0});
        m_top += ch;
        shelf = &m_shelves.back();
    }
    const UInt x = shelf->used;
    shelf->used += cw;
    // What the image leaves of the shelf's height below it is a cell of its
    // own for shorter images, so a low image on a tall shelf wastes nothing.
    if (shelf->height - ch >= 2 * m_padding + 1) m_freeCells.push_back({x, shelf->y + ch, cw, shelf->height - ch});
    return take(x, shelf->y, cw, ch);
}

void cAtlasPacker::free(const sAtlasSlot& _slot) {
    if (!m_live) return;
    --m_live;
    m_freeCells.push_back({_slot.cellX, _slot.cellY, _slot.cellWidth, _slot.cellHeight});
    if (!m_live) {
        // Empty again: the whole page is free.
        m_freeCells.clear();
        m_shelves.clear();
        m_top = 0;
    }
}

// ------------------------------------------------------------ pages

sAtlasPage::sAtlasPage(gfx::iTexture* _texture, UInt _width, UInt _height, UInt _padding)
    : texture(_texture), width(_width), height(_height), packer(_width, _height, _padding) {
    cDeviceResources::addTextureMemory(width * height * 4);
}

sAtlasPage::~sAtlasPage() {
    cDeviceResources::removeTextureMemory(width * height * 4);
    if (texture) texture->release();
}

// ------------------------------------------------------------ the atlas

cTextureAtlas& cTextureAtlas::get() {
    // Never destroyed: textures held by other statics may go after it at
    // exit. Its pages go with the renderer (reset) and their textures.
    static const gsl::owner<cTextureAtlas*> atlas = new cTextureAtlas();
    return *atlas;
}

void cTextureAtlas::setEnabled(Bool _enabled) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_enabled = _enabled;
}

void cTextureAtlas::setPageSize(UInt _size) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_pageSize = std::max<UInt>(_size, 2 * kPadding + 1);
}

Bool cTextureAtlas::isEnabled() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_enabled;
}

Bool cTextureAtlas::fits(UInt _width, UInt _height) {
    return _width && _height && _width <= kMaxSide && _height <= kMaxSide &&
           static_cast<unsigned long long>(_width) * _height <= kMaxTexels;
}

void cTextureAtlas::enqueue(cTexture* _texture) {
    if (!_texture) return;
    std::lock_guard<std::mutex> guard(m_mutex);
    if (std::find(m_waiting.begin(), m_waiting.end(), _texture) == m_waiting.end()) m_waiting.push_back(_texture);
}

void cTextureAtlas::forget(cTexture* _texture) {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::erase(m_waiting, _texture);
}

size_t cTextureAtlas::getPageCount() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_pages.size();
}

size_t cTextureAtlas::getWaitingCount() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_waiting.size();
}

void cTextureAtlas::reset() {
    std::vector<std::shared_ptr<sAtlasPage>> pages;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        pages.swap(m_pages);
        m_device = nullptr;
    }
    // Pages no texture holds go here, outside the lock.
}

void cTextureAtlas::release(const std::shared_ptr<sAtlasPage>& _page, const sAtlasSlot& _slot) {
    if (!_page) return;
    std::shared_ptr<sAtlasPage> dropped;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        _page->packer.free(_slot);
        if (!_page->packer.live()) {
            auto it = std::find(m_pages.begin(), m_pages.end(), _page);
            if (it != m_pages.end()) {
                dropped = std::move(*it);
                m_pages.erase(it);
            }
        }
    }
}

UInt cTextureAtlas::pack(gfx::iGraphicsDevice* _device) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_waiting.empty()) return 0;
    if (m_device != _device) {
        m_pages.clear();
        m_device = _device;
    }
    UInt packed = 0;
    if (m_enabled && _device)
        for (cTexture* texture : m_waiting)
            if (packOne(_device, texture)) ++packed;
    m_waiting.clear();
    return packed;
}

namespace {

// Copies the image (w x h at the top-left of _source) to _target with its
// edge texels repeated _padding times around it; _target points at the
// cell's top-left texel.
void copyPadded(const gfx::sLockedRect& _source, const gfx::sLockedRect& _target, UInt _width, UInt _height,
                UInt _padding) {
    const auto* src = static_cast<const Byte*>(_source.bits);
    auto* dst = static_cast<Byte*>(_target.bits);
    const UInt rows = _height + 2 * _padding;
    for (UInt r = 0; r < rows; ++r) {
        const UInt from = std::min(r > _padding ? r - _padding : 0u, _height - 1);
        const auto* in = reinterpret_cast<const UInt*>(src + static_cast<size_t>(from) * _source.pitch);
        auto* out = reinterpret_cast<UInt*>(dst + static_cast<size_t>(r) * _target.pitch);
        std::fill(out, out + _padding, in[0]);
        std::copy(in, in + _width, out + _padding);
        std::fill(out + _padding + _width, out + 2 * _padding + _width, in[_width - 1]);
    }
}

}  // namespace

Bool cTextureAtlas::packOne(gfx::iGraphicsDevice* _device, cTexture* _texture) {
    if (!_texture || _texture->isPacked() || !_texture->isPackable()) return false;
    gfx::iTexture* source = _texture->getDeviceTexture();
    const UInt width = _texture->getImageWidth(), height = _texture->getImageHeight();
    if (!source || !fits(width, height) || width > _texture->getTextureWidth() ||
        height > _texture->getTextureHeight())
        return false;
    std::shared_ptr<sAtlasPage> page;
    sAtlasSlot slot;
    for (const auto& p : m_pages)
        if (p->packer.place(width, height, slot)) {
            page = p;
            break;
        }
    if (!page) {
        gfx::iTexture* texture = nullptr;
        // A page is written only when images join it (on this thread): the
        // device may keep it on the GPU alone in between, and from the start,
        // so that the page is never held whole on the CPU as well.
        if (gfx::failed(_device->createTexture(m_pageSize, m_pageSize, 1,
                                               gfx::USAGE_DEVICE_COPY | gfx::USAGE_DEVICE_EMPTY, gfx::FMT_A8R8G8B8,
                                               gfx::POOL_MANAGED, texture)) ||
            !texture)
            return false;
        page = std::make_shared<sAtlasPage>(texture, m_pageSize, m_pageSize, kPadding);
        if (!page->packer.place(width, height, slot)) return false;
        m_pages.push_back(page);
    }
    gfx::sLockedRect in, out;
    const gfx::sRect cell{static_cast<Int>(slot.cellX), static_cast<Int>(slot.cellY),
                          static_cast<Int>(slot.cellX + width + 2 * kPadding),
                          static_cast<Int>(slot.cellY + height + 2 * kPadding)};
    Bool copied = false;
    if (gfx::succeeded(source->lockRect(0, in, nullptr, gfx::LOCK_READONLY)) && in.bits) {
        if (gfx::succeeded(page->texture->lockRect(0, out, &cell, 0)) && out.bits) {
            copyPadded(in, out, width, height, kPadding);
            page->texture->unlockRect(0);
            copied = true;
        }
        source->unlockRect(0);
    }
    if (!copied) {
        page->packer.free(slot);
        return false;
    }
    _texture->setPacking(page, slot);
    _texture->giveUpOwnTexture();
    return true;
}

}  // namespace Engine
