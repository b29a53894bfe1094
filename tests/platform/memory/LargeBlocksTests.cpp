#include "platform/memory/LargeBlocks.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

TEST(LargeBlocks, ABlockTakesWholeHugePagesOnlyWhereRoundingUpWastesLittle) {
    struct sCase {
        std::size_t bytes, length;
    };
    const sCase cases[] = {
        {kMiB, kMiB},                     // a huge page would double it
        {800 * 600 * 4, 2 * kMiB},        // a splash image: a tenth more
        {2 * kMiB, 2 * kMiB},             // exactly one
        {2 * kMiB + 1, 2 * kMiB + 4096},  // nearly two: small pages at the end
        {1024 * 768 * 4, 3 * kMiB},       // a third more: small pages at the end
        {2048 * 2048 * 4, 16 * kMiB},     // a texture page
        {15 * kMiB + 12345, 16 * kMiB},   // within an eighth
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(platform::largeBlockLength(c.bytes), c.length);
        EXPECT_GE(platform::largeBlockLength(c.bytes), c.bytes);
    }
}

// Whether the page holding `address` is mapped in this process.
bool mapped(const void* address) {
    unsigned char resident = 0;
    const char* byte = static_cast<const char*>(address);
    void* page = const_cast<char*>(byte - reinterpret_cast<std::uintptr_t>(byte) % 4096);
    return mincore(page, 1, &resident) == 0 || errno != ENOMEM;
}

TEST(LargeBlocks, ABlockStartsOnAHugePageComesZeroedAndGoesBackWhenFreed) {
    for (const std::size_t bytes : {kMiB, std::size_t(800 * 600 * 4), std::size_t(5 * kMiB + 7)}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(platform::allocateLargeBlock(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (2 * kMiB), 0u);
        EXPECT_TRUE(std::all_of(block, block + bytes, [](unsigned char b) { return b == 0; }));
        std::fill(block, block + bytes, 0xAB);  // every byte asked for is writable
        const std::size_t length = platform::largeBlockLength(bytes);
        EXPECT_TRUE(mapped(block + length - 1));
        platform::freeLargeBlock(block, bytes);
        EXPECT_FALSE(mapped(block));
        EXPECT_FALSE(mapped(block + length - 1));
    }
}

TEST(LargeBlocks, PixelsKeepTheirValuesAsTheyGrowPastTheLargeSize) {
    platform::tPixels pixels;
    const std::size_t count = 3 * platform::kLargeBlockBytes / sizeof(std::uint32_t);
    for (std::size_t i = 0; i < count; ++i) pixels.push_back(static_cast<std::uint32_t>(i * 2654435761u));
    for (std::size_t i = 0; i < count; i += 4099) ASSERT_EQ(pixels[i], static_cast<std::uint32_t>(i * 2654435761u));
    platform::tPixels copy = pixels;
    pixels.assign(16, 7u);  // back to a small block
    pixels.shrink_to_fit();
    EXPECT_EQ(copy.size(), count);
    EXPECT_EQ(copy.back(), static_cast<std::uint32_t>((count - 1) * 2654435761u));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 7u), 16);
}

}  // namespace
