#pragma once
// Texture pages: small images loaded from files are copied into shared
// device textures ("pages"), so that sprites of different images can be
// drawn by one draw call. A packed cTexture gives its own device texture up
// and reads it again when a caller wants the image alone (binds it, locks
// it, wraps or mirrors it, or maps it onto a mesh); only the sprite and
// particle paths of the renderer draw from the page, and only while the
// sprite's texture coordinates stay inside the image.
//
// An image sits in its page with a frame of its own edge texels around it
// (kPadding wide), so bilinear filtering at the image's border reads what a
// clamped texture of its own would read.
//
// Loading may happen on the loader thread; pages are written on the main
// thread only, between frames (cGraphics::beginRender calls pack), so a
// page is never written while it is drawn from. Textures may be released
// on any thread.
#include <memory>
#include <mutex>
#include <vector>

#include "system/Types.h"

namespace platform::gfx {
class iGraphicsDevice;
class iTexture;
}  // namespace platform::gfx

namespace Engine {

class cTexture;

// Where an image lies in a page: the cell it took (padding included) and
// the image's own top-left corner inside it.
struct sAtlasSlot {
    UInt cellX = 0, cellY = 0, cellWidth = 0, cellHeight = 0;
    UInt x = 0, y = 0;
};

// The placement of images in one page: shelves from the top down, and cells
// given back are reused for images they can hold. No device involved.
class cAtlasPacker {
public:
    cAtlasPacker(UInt _width, UInt _height, UInt _padding);
    // Finds room for an image of _width x _height; false when the page has
    // none.
    [[nodiscard]] Bool place(UInt _width, UInt _height, sAtlasSlot& _slot);
    // Gives a slot's cell back.
    void free(const sAtlasSlot& _slot);
    // Images placed and not freed.
    UInt live() const { return m_live; }
    UInt getWidth() const { return m_width; }
    UInt getHeight() const { return m_height; }
    UInt getPadding() const { return m_padding; }

private:
    struct sShelf {
        UInt y, height, used;
    };
    struct sCell {
        UInt x, y, width, height;
    };
    const UInt m_width, m_height, m_padding;
    std::vector<sShelf> m_shelves;
    std::vector<sCell> m_freeCells;
    UInt m_top = 0;
    UInt m_live = 0;
};

// One device texture holding packed images. Dies (and gives up its device
// texture) when neither the atlas nor any packed texture holds it.
struct sAtlasPage {
    sAtlasPage(platform::gfx::iTexture* _texture, UInt _width, UInt _height, UInt _padding);
    ~sAtlasPage();
    sAtlasPage(const sAtlasPage&) = delete;
    sAtlasPage& operator=(const sAtlasPage&) = delete;

    platform::gfx::iTexture* const texture;
    const UInt width, height;
    cAtlasPacker packer;  // guarded by the atlas's lock
};

class cTextureAtlas {
public:
    static constexpr UInt kPageSize = 2048;
    static constexpr UInt kPadding = 2;
    // Images longer than this on a side, or of more texels than kMaxTexels,
    // stay alone: full-screen backgrounds do, panels join a page (and so
    // give up their own copy even while they are not shown).
    static constexpr UInt kMaxSide = 1024;
    static constexpr UInt kMaxTexels = 640 * 480;

    // The process's atlas.
    static cTextureAtlas& get();

    // Packing on (default) or off; off leaves textures packed so far where
    // they are and packs no more.
    void setEnabled(Bool _enabled);
    Bool isEnabled() const;
    // The size of pages made from now on (kPageSize unless a test sets
    // another).
    void setPageSize(UInt _size);

    // Whether an image of that size is packed at all.
    static Bool fits(UInt _width, UInt _height);

    // A texture whose device texture now holds its image asks to be
    // copied into a page at the next pack. Any thread.
    void enqueue(cTexture* _texture);
    // A texture goes or gives its image up: it leaves the queue. Any thread.
    void forget(cTexture* _texture);
    // Copies the waiting images into pages of _device (main thread, between
    // frames). Returns how many were packed.
    UInt pack(platform::gfx::iGraphicsDevice* _device);
    // Forgets the pages (the device goes away): textures packed so far keep
    // their page until they give it up; later ones start new pages.
    void reset();

    // Gives a packed texture's cell back; the page goes when it is empty
    // and the atlas no longer places into it. Any thread.
    void release(const std::shared_ptr<sAtlasPage>& _page, const sAtlasSlot& _slot);

    // The pages images are placed into now, and the queue's length.
    size_t getPageCount() const;
    size_t getWaitingCount() const;

private:
    cTextureAtlas() = default;
    // Copies one texture's image into a page; false when it stays alone.
    Bool packOne(platform::gfx::iGraphicsDevice* _device, cTexture* _texture);

    mutable std::mutex m_mutex;
    Bool m_enabled = true;
    UInt m_pageSize = kPageSize;
    platform::gfx::iGraphicsDevice* m_device = nullptr;
    std::vector<std::shared_ptr<sAtlasPage>> m_pages;
    std::vector<cTexture*> m_waiting;
};

}  // namespace Engine
