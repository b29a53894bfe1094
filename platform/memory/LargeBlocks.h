#pragma once
// Memory for large buffers that are written whole soon after they are made:
// decoded images and the CPU copies of textures. Such a block is mapped on
// its own and goes back to the system when freed, as the C library would do,
// but in huge pages where the system offers them: touching a fresh block
// then costs one fault per 2 MiB instead of one per 4 KiB, which is most of
// what reading an image costs on a virtual machine.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

// Blocks of this size and more are mapped on their own.
constexpr std::size_t kLargeBlockBytes = std::size_t(1) << 20;

// A zero-filled block of at least `bytes` (kLargeBlockBytes or more);
// throws std::bad_alloc when the system has no room.
void* allocateLargeBlock(std::size_t bytes);
// Gives back a block that allocateLargeBlock made for the same `bytes`.
void freeLargeBlock(void* block, std::size_t bytes) noexcept;
// The bytes a block for `bytes` takes: whole huge pages when rounding up
// wastes little, whole small pages otherwise.
std::size_t largeBlockLength(std::size_t bytes) noexcept;

// Any block: a large one from allocateLargeBlock, a smaller one from the
// heap. Under the address sanitizer every block comes from the heap, whose
// edges it watches: a decoder that writes past its image is caught there.
void* allocateBlock(std::size_t bytes);
void freeBlock(void* block, std::size_t bytes) noexcept;

// An allocator for vectors that may be large: small ones come from the heap.
template <class T>
struct cLargeBlockAllocator {
    using value_type = T;

    cLargeBlockAllocator() noexcept = default;
    template <class U>
    cLargeBlockAllocator(const cLargeBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        // A vector asks for no more than max_size(): the bytes cannot overflow.
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        return static_cast<T*>(allocateBlock(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { freeBlock(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const cLargeBlockAllocator<U>&) const noexcept {
        return true;
    }
};

// ARGB pixels, top row first.
using tPixels = std::vector<std::uint32_t, cLargeBlockAllocator<std::uint32_t>>;

// A fixed number of ARGB pixels, zero until written: a texture's CPU copy.
// It is made and given back whole (a large block comes zero from the system,
// its pages untouched until written; a small one is cleared in one pass),
// where a vector of millions of pixels costs a call per pixel to make and
// another to unmake in builds that leave the standard library's per-element
// paths uninlined (the sanitizer build).
class cPixelBlock {
public:
    cPixelBlock() noexcept = default;
    explicit cPixelBlock(std::size_t count);
    ~cPixelBlock();
    cPixelBlock(cPixelBlock&& other) noexcept { swap(other); }
    cPixelBlock& operator=(cPixelBlock&& other) noexcept {
        cPixelBlock(std::move(other)).swap(*this);
        return *this;
    }
    cPixelBlock(const cPixelBlock&) = delete;
    cPixelBlock& operator=(const cPixelBlock&) = delete;

    std::uint32_t* data() noexcept { return m_data; }
    const std::uint32_t* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_count; }
    bool empty() const noexcept { return m_count == 0; }
    void swap(cPixelBlock& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_count, other.m_count);
    }

private:
    std::uint32_t* m_data = nullptr;
    std::size_t m_count = 0;
};

}  // namespace platform
