#include "platform/memory/LargeBlocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "platform/Sanitizers.h"

namespace platform {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t roundUp(std::size_t value, std::size_t step) noexcept { return (value + step - 1) / step * step; }

std::size_t smallPage() noexcept {
    static const std::size_t page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? std::size_t(size) : std::size_t(4096);
    }();
    return page;
}

}  // namespace

std::size_t largeBlockLength(std::size_t bytes) noexcept {
    const std::size_t huge = roundUp(bytes, kHugePage);
    // Up to an eighth more for a block in huge pages alone.
    if (huge - bytes <= bytes / 8) return huge;
    return roundUp(bytes, smallPage());
}

void* allocateLargeBlock(std::size_t bytes) {
    const std::size_t length = largeBlockLength(bytes);
    if (length < bytes) throw std::bad_alloc();
    // Mapped with room to start on a huge-page boundary; the rest goes back.
    const std::size_t slack = kHugePage - smallPage();
    if (length > std::size_t(-1) - slack) throw std::bad_alloc();
    void* mapped = mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    char* const first = static_cast<char*>(mapped);
    const std::size_t lead = (kHugePage - reinterpret_cast<std::uintptr_t>(first) % kHugePage) % kHugePage;
    char* const block = first + lead;
    if (lead > 0) munmap(first, lead);
    if (slack > lead) munmap(block + length, slack - lead);
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the block is made of small ones.
    madvise(block, length, MADV_HUGEPAGE);
#endif
    return block;
}

void freeLargeBlock(void* block, std::size_t bytes) noexcept {
    if (block) munmap(block, largeBlockLength(bytes));
}

// Advice that a heap block this large, mapped on its own by the allocator,
// be made of huge pages where whole ones fit in it.
void adviseHugePages(void* block, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    char* const start = static_cast<char*>(block);
    const std::size_t lead = (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
    if (bytes >= lead + kHugePage) madvise(start + lead, (bytes - lead) / kHugePage * kHugePage, MADV_HUGEPAGE);
#else
    (void)block, (void)bytes;
#endif
}

void* allocateBlock(std::size_t bytes) {
    if (!kAddressSanitizer && bytes >= kLargeBlockBytes) return allocateLargeBlock(bytes);
    void* const block = ::operator new(bytes);
    adviseHugePages(block, bytes);
    return block;
}

void freeBlock(void* block, std::size_t bytes) noexcept {
    if (!kAddressSanitizer && bytes >= kLargeBlockBytes)
        freeLargeBlock(block, bytes);
    else
        ::operator delete(block);
}

cPixelBlock::cPixelBlock(std::size_t count) {
    if (count == 0) return;
    if (count > std::size_t(-1) / sizeof(std::uint32_t)) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(std::uint32_t);
    m_data = static_cast<std::uint32_t*>(allocateBlock(bytes));
    // A block mapped on its own is zero already, its pages untouched.
    if (kAddressSanitizer || bytes < kLargeBlockBytes) std::memset(m_data, 0, bytes);
    m_count = count;
}

cPixelBlock::~cPixelBlock() {
    if (m_data) freeBlock(m_data, m_count * sizeof(std::uint32_t));
}

}  // namespace platform
