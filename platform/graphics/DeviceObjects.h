#pragma once
// Device objects shared by both backends (internal to platform/graphics).
// Each keeps its contents in CPU memory; a backend that mirrors them on the
// GPU reads the version counter to know when to upload again, and hands the
// GPU name back through the releaser when the object dies.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/graphics/Device.h"
#include "platform/memory/LargeBlocks.h"

namespace platform::gfx {

class cTextureObject;

// Takes GPU names of dying objects; they are deleted later on the main thread.
// Thread-safe.
class iGpuReleaser {
public:
    enum eKind { Texture, Buffer, Program };
    virtual ~iGpuReleaser() = default;
    virtual void releaseName(eKind kind, UInt name) = 0;
    // The GPU's copy of a texture that gave up its CPU copy, read into
    // texels (width x height). False off the main thread or without a GPU copy.
    virtual bool readTexels(const cTextureObject& /*texture*/, std::uint32_t* /*texels*/) { return false; }
    // A texture gave up its CPU copy; and one got it back or dies.
    virtual void copyDropped(cTextureObject* /*texture*/) {}
    virtual void copyRestored(cTextureObject* /*texture*/) {}
};

// What a GPU backend keeps per object. Touched on the main thread only.
struct sGpuSlot {
    UInt name = 0;
    std::uint64_t uploadedVersion = 0;
    UInt samplerKey = 0xFFFFFFFFu;  // texture parameters last applied
    // Dynamic buffers are sent by range: the size of the GPU storage (0 none
    // yet), the byte range of it that holds the current contents, and for
    // buffers compared before sending, a copy of the bytes sent.
    UInt storage = 0;
    UInt validFrom = 0, validTo = 0;
    std::vector<std::uint8_t> sent;
    // Textures: the presented-frame count when the contents were last sent.
    std::uint64_t uploadedAtFrame = 0;
    // Textures made empty on the GPU: which bands of rows hold defined
    // texels (zeroed, then written); empty when all of them do.
    std::vector<bool> definedBands;
};

template <class I>
class cRefCounted : public I {
public:
    UInt addRef() override { return ++m_refs; }
    UInt release() override {
        const UInt left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

protected:
    ~cRefCounted() override = default;

private:
    std::atomic<UInt> m_refs{1};
};

class cTextureObject final : public cRefCounted<iTexture> {
public:
    cTextureObject(UInt width, UInt height, UInt format, UInt usage, UInt pool, std::shared_ptr<iGpuReleaser> releaser);

    UInt getLevelCount() override { return 1; }
    HResult getLevelDesc(UInt level, sSurfaceDesc& desc) override;
    HResult lockRect(UInt level, sLockedRect& locked, const sRect* rect, UInt flags) override;
    HResult unlockRect(UInt level) override;

    UInt width() const { return m_width; }
    UInt height() const { return m_height; }
    UInt format() const { return m_format; }
    // Direct access for uploading on the main thread while unlocked.
    const std::uint32_t* texels() const { return m_texels.data(); }
    bool isLocked() const;
    std::uint64_t version() const;
    UInt usage() const { return m_usage; }

    // The CPU copy of a USAGE_DEVICE_COPY texture (main thread): given up
    // while the GPU holds this version of the contents and nothing has the
    // texture locked (false when it is kept), read back from the GPU
    // (false when it cannot be). texels() is empty without the copy.
    // Without it, a read-only lock brings it back; a writing lock gives the
    // rectangle alone, its old texels not kept (the caller writes all of
    // it), and the rectangle waits as a patch for the next upload.
    bool dropTexels(std::uint64_t uploadedVersion);
    bool restoreTexels();
    bool hasTexels() const { return !m_dropped.load(std::memory_order_acquire); }
    struct sPatch {
        sRect rect;
        std::vector<std::uint32_t> texels;
    };
    // The patches written since the last upload, handed over (main thread).
    std::vector<sPatch> takePatches();

    sGpuSlot gpu;

private:
    ~cTextureObject() override;
    bool restoreLocked();

    const UInt m_width, m_height, m_format, m_usage, m_pool;
    std::shared_ptr<iGpuReleaser> m_releaser;
    std::mutex m_mutex;
    cPixelBlock m_texels;
    // Written under m_mutex; read without it by isLocked and version, which
    // every draw asks.
    std::atomic<bool> m_locked{false};
    bool m_lockWrites = false;
    std::atomic<std::uint64_t> m_version{1};
    std::atomic<bool> m_dropped{false};
    std::vector<sPatch> m_patches;
    bool m_patchLocked = false;
};

// Vertex and index buffers share one implementation.
template <class I>
class cBufferObject final : public cRefCounted<I> {
public:
    cBufferObject(const sBufferDesc& desc, std::shared_ptr<iGpuReleaser> releaser)
        : m_desc(desc), m_releaser(std::move(releaser)), m_bytes(desc.size, 0) {}

    HResult getDesc(sBufferDesc& desc) override {
        desc = m_desc;
        return kOk;
    }
    HResult lock(UInt offset, UInt size, void*& data, UInt flags) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        data = nullptr;
        if (m_locked || offset > m_desc.size) return kErrInvalidCall;
        if (size == 0) size = m_desc.size - offset;
        if (size > m_desc.size - offset) return kErrInvalidCall;
        m_locked = true;
        m_lockWrites = (flags & LOCK_READONLY) == 0;
        data = m_bytes.data() + offset;
        return kOk;
    }
    HResult unlock() override {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_locked) return kErrInvalidCall;
        // The new version first: whoever sees the buffer unlocked sees it.
        if (m_lockWrites) ++m_version;
        m_locked = false;
        return kOk;
    }

    const sBufferDesc& desc() const { return m_desc; }
    bool isLocked() const { return m_locked.load(std::memory_order_acquire); }
    // Acquire: the bytes an unlock published with this version are seen.
    std::uint64_t version() const { return m_version.load(std::memory_order_acquire); }
    // Direct access for drawing on the main thread while unlocked.
    const std::uint8_t* bytes() const { return m_bytes.data(); }

    sGpuSlot gpu;

private:
    ~cBufferObject() override {
        if (gpu.name && m_releaser) m_releaser->releaseName(iGpuReleaser::Buffer, gpu.name);
    }

    const sBufferDesc m_desc;
    std::shared_ptr<iGpuReleaser> m_releaser;
    std::mutex m_mutex;  // lock and unlock
    std::vector<std::uint8_t> m_bytes;
    // Written under m_mutex; read without it by isLocked and version, which
    // every draw asks.
    std::atomic<bool> m_locked{false};
    bool m_lockWrites = false;
    std::atomic<std::uint64_t> m_version{1};
};

using cVertexBufferObject = cBufferObject<iVertexBuffer>;
using cIndexBufferObject = cBufferObject<iIndexBuffer>;

// A reference that holds one count while set.
template <class T>
class cRef {
public:
    cRef() = default;
    explicit cRef(T* p) : m_p(p) {
        if (m_p) m_p->addRef();
    }
    cRef(const cRef& o) : cRef(o.m_p) {}
    cRef& operator=(const cRef& o) {
        reset(o.m_p);
        return *this;
    }
    ~cRef() { reset(nullptr); }
    void reset(T* p) {
        if (p) p->addRef();
        if (m_p) m_p->release();
        m_p = p;
    }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace platform::gfx
