#include "graphics/TextureAtlas.h"

#include <algorithm>
#include <string_view>

#include "graphics/DeviceResources.h"
#include "system/Owner.h"
#include "system/ResourceManager.h"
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

sAtlasPage::sAtlasPage(UInt _width, UInt _height, UInt _padding)
    : width(_width), height(_height), packer(_width, _height, _padding) {}

sAtlasPage::~sAtlasPage() {
    if (!texture) return;
    cDeviceResources::removeTextureMemory(width * height * 4);
    texture->release();
}

// ------------------------------------------------------------ the atlas

namespace {

// The first two folders of an image's path ("game/ui" of
// "game/ui/goals/star.png"): the data keeps what is shown together there.
std::string_view dataFolder(const String& _file) {
    const std::string_view path(_file);
    const size_t last = path.rfind('/');
    if (last == std::string_view::npos) return {};
    const size_t first = path.find('/');
    const size_t second = first == last ? last : path.find('/', first + 1);
    return path.substr(0, second);
}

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

void cTextureAtlas::setHeld(Bool _held) {
    std::vector<std::shared_ptr<sAtlasPage>> dropped;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_held && !_held) {
            m_holdEnded = true;
            dropPlan(dropped);
        }
        // What waits when a load starts joins its plan; what comes while the
        // worker plans does not, so that a plan is the same in every run.
        if (_held)
            m_waitingAtHold = m_waiting;
        else
            m_waitingAtHold.clear();
        m_held = _held;
    }
    // Pages dropped go here, outside the lock.
}

Bool cTextureAtlas::isHeld() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_held;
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
    std::erase(m_waitingAtHold, _texture);
}

size_t cTextureAtlas::getPageCount() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_pages.size();
}

size_t cTextureAtlas::getWaitingCount() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_waiting.size();
}

size_t cTextureAtlas::getPlannedCount() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_plan.size();
}

void cTextureAtlas::reset() {
    std::vector<std::shared_ptr<sAtlasPage>> pages;
    std::unordered_map<String, sPlacement> plan;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        pages.swap(m_pages);
        plan.swap(m_plan);
        m_device = nullptr;
        // No load outlives its renderer.
        m_held = m_holdEnded = false;
        m_waitingAtHold.clear();
    }
    // Pages no texture holds go here, outside the lock.
}

void cTextureAtlas::dropIfEmpty(const std::shared_ptr<sAtlasPage>& _page,
                                std::vector<std::shared_ptr<sAtlasPage>>& _dropped) {
    if (_page->packer.live()) return;
    auto it = std::find(m_pages.begin(), m_pages.end(), _page);
    if (it == m_pages.end()) return;
    _dropped.push_back(std::move(*it));
    m_pages.erase(it);
}

void cTextureAtlas::dropPlan(std::vector<std::shared_ptr<sAtlasPage>>& _dropped) {
    for (auto& [file, placement] : m_plan) {
        placement.page->packer.free(placement.slot);
        dropIfEmpty(placement.page, _dropped);
    }
    m_plan.clear();
}

void cTextureAtlas::release(const std::shared_ptr<sAtlasPage>& _page, const sAtlasSlot& _slot) {
    if (!_page) return;
    std::vector<std::shared_ptr<sAtlasPage>> dropped;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        _page->packer.free(_slot);
        dropIfEmpty(_page, dropped);
    }
}

Bool cTextureAtlas::pageSizeFor(const std::vector<std::pair<UInt, UInt>>& _sizes, UInt _largest, UInt& _width,
                                UInt& _height) {
    UInt width = 1, height = 1;
    unsigned long long cells = 0;
    for (const auto& [w, h] : _sizes) {
        while (width < w + 2 * kPadding && width < _largest) width *= 2;
        while (height < h + 2 * kPadding && height < _largest) height *= 2;
        cells += (w + 2ull * kPadding) * (h + 2ull * kPadding);
    }
    width = std::min(width, _largest);
    height = std::min(height, _largest);
    for (;;) {
        cAtlasPacker trial(width, height, kPadding);
        sAtlasSlot slot;
        // A page smaller than the cells together is not tried.
        if (static_cast<unsigned long long>(width) * height >= cells &&
            std::all_of(_sizes.begin(), _sizes.end(), [&](const std::pair<UInt, UInt>& _size) {
                return trial.place(_size.first, _size.second, slot);
            })) {
            _width = width;
            _height = height;
            return true;
        }
        if (width >= _largest && height >= _largest) return false;
        // Twice the room: the shorter side doubles, so pages stay near square.
        if ((width <= height && width < _largest) || height >= _largest)
            width = std::min(width * 2, _largest);
        else
            height = std::min(height * 2, _largest);
    }
}

std::vector<cTextureAtlas::sPlacement> cTextureAtlas::layOut(const std::vector<sPlannedImage>& _batch,
                                                             Bool _newestFirst) {
    std::vector<sPlacement> placements(_batch.size());
    // Indices of the batch, tallest first (then widest, then in order).
    const auto sorted = [&](size_t _from, size_t _to) {
        std::vector<size_t> run(_to - _from);
        for (size_t i = 0; i < run.size(); ++i) run[i] = _from + i;
        std::stable_sort(run.begin(), run.end(), [&](size_t _a, size_t _b) {
            if (_batch[_a].height != _batch[_b].height) return _batch[_a].height > _batch[_b].height;
            return _batch[_a].width > _batch[_b].width;
        });
        return run;
    };
    const auto sizes = [&](const std::vector<size_t>& _run) {
        std::vector<std::pair<UInt, UInt>> out;
        out.reserve(_run.size());
        for (size_t i : _run) out.emplace_back(_batch[i].width, _batch[i].height);
        return out;
    };
    const auto fitsPage = [&](size_t _from, size_t _to, UInt& _width, UInt& _height) {
        return pageSizeFor(sizes(sorted(_from, _to)), m_pageSize, _width, _height);
    };
    const auto place = [&](const std::shared_ptr<sAtlasPage>& _page, size_t _i) {
        if (!_page->packer.place(_batch[_i].width, _batch[_i].height, placements[_i].slot)) return false;
        placements[_i].page = _page;
        return true;
    };
    const auto newPage = [&](UInt _width, UInt _height) {
        m_pages.push_back(std::make_shared<sAtlasPage>(_width, _height, kPadding));
        return m_pages.back();
    };
    // Runs that fill a page of the largest size each.
    size_t from = 0;
    UInt width = 0, height = 0;
    while (from < _batch.size() && !fitsPage(from, _batch.size(), width, height)) {
        // The longest run a page holds (one image always fits)...
        size_t fitting = from + 1, failing = _batch.size();
        while (failing - fitting > 1) {
            const size_t middle = fitting + (failing - fitting) / 2;
            (fitsPage(from, middle, width, height) ? fitting : failing) = middle;
        }
        // ... ending where a folder of the data ends: the folder the cut
        // falls in (the interface's, say) goes whole to a later page, unless
        // that would leave more than a quarter of the page to the rest.
        const auto cell = [&](size_t _i) {
            return (_batch[_i].width + 2ull * kPadding) * (_batch[_i].height + 2ull * kPadding);
        };
        unsigned long long whole = 0;
        for (size_t i = from; i < fitting; ++i) whole += cell(i);
        unsigned long long kept = whole;  // the cells of [from, cut)
        for (size_t cut = fitting; cut - from > 1 && 4 * kept >= 3 * whole; kept -= cell(--cut))
            if (dataFolder(_batch[cut - 1].file) != dataFolder(_batch[cut].file)) {
                fitting = cut;
                break;
            }
        const std::shared_ptr<sAtlasPage> page = newPage(m_pageSize, m_pageSize);
        for (size_t i : sorted(from, fitting)) place(page, i);
        from = fitting;
    }
    // What is left goes into the room the pages have. What a load leaves
    // over tries the oldest pages first: what every screen keeps (the fonts,
    // the common controls) lies there, and a load's last folders are mostly
    // the interface drawn with them. Images that come a few at a time while
    // a screen runs (its effects) try the largest pages first, the newest of
    // them first: the screen's own, which holds its field, rather than a
    // small page that took what its load left over.
    std::vector<std::shared_ptr<sAtlasPage>> pages(m_pages);
    if (_newestFirst) {
        std::reverse(pages.begin(), pages.end());
        std::stable_sort(pages.begin(), pages.end(), [](const auto& _a, const auto& _b) {
            return static_cast<unsigned long long>(_a->width) * _a->height >
                   static_cast<unsigned long long>(_b->width) * _b->height;
        });
    }
    std::vector<size_t> rest;
    for (size_t i : sorted(from, _batch.size()))
        if (std::none_of(pages.begin(), pages.end(), [&](const auto& _page) { return place(_page, i); }))
            rest.push_back(i);
    // Then into one page, the smallest that holds it; but into a page of
    // half its room, what that leaves going into a page of its own after
    // it, where the two together take no more than five eighths of the
    // one: a device keeps every texel of a page, used or not.
    while (!rest.empty()) {
        if (!pageSizeFor(sizes(rest), m_pageSize, width, height)) width = height = m_pageSize;
        // The longer side halves (the height of a square page), so pages
        // stay near square; or else the other.
        const Bool heightFirst = height >= width;
        for (const Bool tall : {heightFirst, !heightFirst}) {
            if (rest.size() < 2) break;
            const UInt halfWidth = tall ? width : width / 2, halfHeight = tall ? height / 2 : height;
            cAtlasPacker trial(halfWidth, halfHeight, kPadding);
            sAtlasSlot slot;
            std::vector<std::pair<UInt, UInt>> left;
            for (size_t i : rest)
                if (!trial.place(_batch[i].width, _batch[i].height, slot))
                    left.emplace_back(_batch[i].width, _batch[i].height);
            if (left.size() == rest.size()) continue;
            UInt leftWidth = 0, leftHeight = 0;
            if (!left.empty() && !pageSizeFor(left, m_pageSize, leftWidth, leftHeight)) continue;
            const unsigned long long whole = static_cast<unsigned long long>(width) * height;
            if (8 * (static_cast<unsigned long long>(halfWidth) * halfHeight +
                     static_cast<unsigned long long>(leftWidth) * leftHeight) > 5 * whole)
                continue;
            width = halfWidth;
            height = halfHeight;
            break;
        }
        const std::shared_ptr<sAtlasPage> page = newPage(width, height);
        std::vector<size_t> left;
        for (size_t i : rest)
            if (!place(page, i)) left.push_back(i);
        if (left.size() == rest.size()) {
            m_pages.pop_back();  // not one fits even an empty page
            break;
        }
        rest.swap(left);
    }
    return placements;
}

void cTextureAtlas::plan(const std::vector<sPlannedImage>& _images) {
    std::vector<std::shared_ptr<sAtlasPage>> dropped;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Without a hold the images would be placed as they come anyway.
        if (!m_enabled || !m_held) return;
        dropPlan(dropped);
        // The images waiting already go first, then the load's, once each.
        std::vector<sPlannedImage> batch;
        const auto add = [&](const String& _file, UInt _width, UInt _height) {
            if (_file.empty() || !fits(_width, _height) || _width + 2 * kPadding > m_pageSize ||
                _height + 2 * kPadding > m_pageSize || m_plan.count(_file))
                return;
            m_plan[_file];
            batch.push_back({_file, _width, _height});
        };
        for (const cTexture* texture : m_waiting)
            if (texture->isPackable() && !texture->isPacked() &&
                std::find(m_waitingAtHold.begin(), m_waitingAtHold.end(), texture) != m_waitingAtHold.end())
                add(texture->getFile(), texture->getImageWidth(), texture->getImageHeight());
        for (const sPlannedImage& image : _images) add(image.file, image.width, image.height);
        const std::vector<sPlacement> placements = layOut(batch, false);
        for (size_t i = 0; i < batch.size(); ++i) {
            if (placements[i].page)
                m_plan[batch[i].file] = placements[i];
            else
                m_plan.erase(batch[i].file);
        }
    }
    // Pages dropped go here, outside the lock.
}

UInt cTextureAtlas::pack(gfx::iGraphicsDevice* _device) {
    std::vector<std::shared_ptr<sAtlasPage>> dropped;
    std::lock_guard<std::mutex> guard(m_mutex);
    // The first pack after a hold places what the load left over; later
    // ones place what comes while a screen runs.
    const Bool afterLoad = m_holdEnded && !m_held;
    if (!m_held) m_holdEnded = false;
    if (m_waiting.empty()) return 0;
    if (m_device != _device) {
        // Pages of another device are forgotten; pages laid out and not made
        // yet belong to none.
        std::erase_if(m_pages, [&](const std::shared_ptr<sAtlasPage>& _page) {
            return _page->texture && (dropped.push_back(_page), true);
        });
        std::erase_if(m_plan, [](const auto& _entry) { return _entry.second.page->texture != nullptr; });
        m_device = _device;
    }
    std::vector<cTexture*> batch;
    batch.swap(m_waiting);
    if (!m_enabled || !_device) return 0;
    std::erase_if(batch, [this](cTexture* _texture) {
        const UInt width = _texture->getImageWidth(), height = _texture->getImageHeight();
        return _texture->isPacked() || !_texture->isPackable() || !_texture->getDeviceTexture() ||
               !fits(width, height) || width > _texture->getTextureWidth() || height > _texture->getTextureHeight() ||
               width + 2 * kPadding > m_pageSize || height + 2 * kPadding > m_pageSize;
    });
    UInt packed = 0;
    // An image's own copy goes back as it joins its page; the system gets
    // the freed memory back in steps of cResourceManager::kGiveBackBytes,
    // counted across packs, so that the frames that pack a few small images
    // pay for no return of their own.
    const auto copy = [&](const sPlacement& _placement, cTexture* _texture) {
        if (!copyInto(_device, _placement, _texture)) {
            dropIfEmpty(_placement.page, dropped);
            return;
        }
        ++packed;
        cResourceManager::giveBackFreed(4ull * _texture->getImageWidth() * _texture->getImageHeight());
    };
    // The images the plan has a cell for go to it.
    std::vector<cTexture*> unplanned;
    for (cTexture* texture : batch) {
        const auto it = m_plan.find(texture->getFile());
        if (it == m_plan.end()) {
            unplanned.push_back(texture);
            continue;
        }
        const sPlacement placement = it->second;
        m_plan.erase(it);
        if (placement.slot.cellWidth == texture->getImageWidth() + 2 * kPadding &&
            placement.slot.cellHeight == texture->getImageHeight() + 2 * kPadding) {
            copy(placement, texture);
        } else {
            // The image is not the size its file declared: its cell goes
            // back and it is placed as one not planned.
            placement.page->packer.free(placement.slot);
            dropIfEmpty(placement.page, dropped);
            unplanned.push_back(texture);
        }
    }
    // While held, the others wait for the load's end.
    if (m_held) {
        m_waiting = std::move(unplanned);
    } else {
        std::vector<sPlannedImage> sizes;
        sizes.reserve(unplanned.size());
        for (const cTexture* texture : unplanned)
            sizes.push_back({texture->getFile(), texture->getImageWidth(), texture->getImageHeight()});
        const std::vector<sPlacement> placements = layOut(sizes, !afterLoad);
        for (size_t i = 0; i < unplanned.size(); ++i)
            if (placements[i].page) copy(placements[i], unplanned[i]);
    }
    return packed;
}

Bool cTextureAtlas::copyInto(gfx::iGraphicsDevice* _device, const sPlacement& _placement, cTexture* _texture) {
    sAtlasPage& page = *_placement.page;
    const sAtlasSlot& slot = _placement.slot;
    if (!page.texture) {
        // A page is written only when images join it (on this thread): the
        // device may keep it on the GPU alone in between, and from the
        // start, so that the page is never held whole on the CPU as well.
        gfx::iTexture* texture = nullptr;
        if (gfx::succeeded(_device->createTexture(page.width, page.height, 1,
                                                  gfx::USAGE_DEVICE_COPY | gfx::USAGE_DEVICE_EMPTY, gfx::FMT_A8R8G8B8,
                                                  gfx::POOL_MANAGED, texture)) &&
            texture) {
            page.texture = texture;
            cDeviceResources::addTextureMemory(page.width * page.height * 4);
        }
    }
    gfx::iTexture* source = _texture->getDeviceTexture();
    const UInt width = _texture->getImageWidth(), height = _texture->getImageHeight();
    gfx::sLockedRect in, out;
    const gfx::sRect cell{static_cast<Int>(slot.cellX), static_cast<Int>(slot.cellY),
                          static_cast<Int>(slot.cellX + width + 2 * kPadding),
                          static_cast<Int>(slot.cellY + height + 2 * kPadding)};
    Bool copied = false;
    if (page.texture && source && gfx::succeeded(source->lockRect(0, in, nullptr, gfx::LOCK_READONLY)) && in.bits) {
        if (gfx::succeeded(page.texture->lockRect(0, out, &cell, 0)) && out.bits) {
            copyPadded(in, out, width, height, kPadding);
            page.texture->unlockRect(0);
            copied = true;
        }
        source->unlockRect(0);
    }
    if (!copied) {
        page.packer.free(slot);
        return false;
    }
    // The copy goes to the device at once: the page's pending writes never
    // add up to a second copy of a load's images.
    _device->preloadTexture(page.texture);
    _texture->setPacking(_placement.page, slot);
    _texture->giveUpOwnTexture();
    return true;
}

}  // namespace Engine
