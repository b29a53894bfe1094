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
//
// Where images go. A batch of images (those waiting at a pack, or those a
// load is about to read) is cut, in the order it came, into runs that one
// page of the largest size each holds, a run ending where a folder of the
// data ends: images loaded together (an animal's, a building's, the
// interface's) share a page, and so a draw. What is left goes into the room
// the pages have, then into one page as small as holds it, or into one of
// half that room and a small one for what it leaves, where those two take
// no more than five eighths of it: a device keeps every texel of a page,
// used or not (a software rasteriser in the process's own memory). Images
// that come a few at a time while a screen runs try the largest pages first,
// the newest of them first: the screen's own. Each run is
// placed tallest first, so that a shelf is about as tall as every image on
// it, and pages have sides that are powers of two, so that a texel's
// coordinates are exact in float.
//
// A screen's load is laid out before its images are read: the loader holds
// packing while it loads and gives the atlas the sizes its image files
// declare (plan), and each image goes to its cell as soon as it is read, so
// that a load never holds its images and their page at once.
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "system/String.h"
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
    sAtlasPage(UInt _width, UInt _height, UInt _padding);
    ~sAtlasPage();
    sAtlasPage(const sAtlasPage&) = delete;
    sAtlasPage& operator=(const sAtlasPage&) = delete;

    // Made when the first image is copied in (main thread, atlas's lock):
    // a page laid out for a load takes no memory before its images come.
    platform::gfx::iTexture* texture = nullptr;
    const UInt width, height;
    cAtlasPacker packer;  // guarded by the atlas's lock
};

// An image a load is about to read: its file and the size it declares.
struct sPlannedImage {
    String file;
    UInt width = 0, height = 0;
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
    // The largest page made from now on (kPageSize unless a test sets
    // another).
    void setPageSize(UInt _size);
    // While held, pack places only the images the plan has a cell for; the
    // others wait (drawn alone meanwhile) and the first pack after the hold
    // places them all together. The hold's end drops the plan's cells no
    // image came for.
    void setHeld(Bool _held);
    Bool isHeld() const;
    // While held: lays out the images a load is about to read, in the order
    // it reads them, after the images that waited when the hold began (or
    // began again, at the load's start). Each gets its cell now, and goes
    // into it at the first pack after it is read. Replaces the last plan.
    // Any thread.
    void plan(const std::vector<sPlannedImage>& _images);
    // Images the plan has a cell for and that have not come yet.
    size_t getPlannedCount() const;

    // The page that holds every image of the sizes given (in that order),
    // placed tallest first: the smallest with sides powers of two, at most
    // _largest on a side. False when not even the largest does.
    static Bool pageSizeFor(const std::vector<std::pair<UInt, UInt>>& _sizes, UInt _largest, UInt& _width,
                            UInt& _height);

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

    // Where an image of a batch goes: its page (null: nowhere) and cell.
    struct sPlacement {
        std::shared_ptr<sAtlasPage> page;
        sAtlasSlot slot;
    };
    // Lays a batch out (its files and sizes, in the order they came) as the
    // header describes; new pages join m_pages without a device texture.
    // The room of the pages there already is tried oldest first, or newest
    // first when _newestFirst.
    std::vector<sPlacement> layOut(const std::vector<sPlannedImage>& _batch, Bool _newestFirst);
    // Gives back the cells of the plan that no image came for.
    void dropPlan(std::vector<std::shared_ptr<sAtlasPage>>& _dropped);
    // Copies a texture's image into its cell, making the page's device
    // texture first if need be; false (the cell given back) when it cannot
    // be read or written.
    Bool copyInto(platform::gfx::iGraphicsDevice* _device, const sPlacement& _placement, cTexture* _texture);
    // Forgets a page that holds nothing.
    void dropIfEmpty(const std::shared_ptr<sAtlasPage>& _page, std::vector<std::shared_ptr<sAtlasPage>>& _dropped);

    mutable std::mutex m_mutex;
    Bool m_enabled = true;
    Bool m_held = false;
    // A hold has ended since the last pack that placed what was left.
    Bool m_holdEnded = false;
    UInt m_pageSize = kPageSize;
    platform::gfx::iGraphicsDevice* m_device = nullptr;
    std::vector<std::shared_ptr<sAtlasPage>> m_pages;
    std::vector<cTexture*> m_waiting;
    // The images that waited when the hold began (a plan takes them in).
    std::vector<cTexture*> m_waitingAtHold;
    // The cells laid out for the images a load is about to read, by file.
    std::unordered_map<String, sPlacement> m_plan;
};

}  // namespace Engine
