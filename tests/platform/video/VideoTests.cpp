// The FFmpeg video backend on clips the tests encode: opening through a byte
// source, frame counts of both kinds of container, decoding to the end,
// seeking by frame number, conversion to BGRA rows, and the printed reasons
// of a failed open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/video/Video.h"
#include "support/SoundFixtures.h"
#include "support/VideoFixtures.h"

namespace {

using platform::iVideoClip;

// A source over bytes in memory that records how it is read.
class MemorySource : public platform::iVideoSource {
public:
    explicit MemorySource(std::string bytes) : m_bytes(std::move(bytes)) {}

    int read(std::uint8_t* buffer, int size) override {
        m_largestRead = std::max(m_largestRead, size);
        if (m_failAfter >= 0 && m_pos >= static_cast<std::size_t>(m_failAfter)) return -1;
        if (m_pos >= m_bytes.size()) return 0;
        const std::size_t n = std::min(static_cast<std::size_t>(size), m_bytes.size() - m_pos);
        std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return static_cast<int>(n);
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        const std::int64_t base = whence == 1   ? static_cast<std::int64_t>(m_pos)
                                  : whence == 2 ? static_cast<std::int64_t>(m_bytes.size())
                                                : 0;
        if (base + offset < 0) return -1;
        m_pos = static_cast<std::size_t>(base + offset);
        return static_cast<std::int64_t>(m_pos);
    }
    std::int64_t size() override { return static_cast<std::int64_t>(m_bytes.size()); }

    [[nodiscard]] int largestRead() const { return m_largestRead; }
    // Reads at or beyond this offset fail.
    void failAfter(long long offset) { m_failAfter = offset; }

private:
    std::string m_bytes;
    std::size_t m_pos = 0;
    int m_largestRead = 0;
    long long m_failAfter = -1;
};

// Clips are encoded once per shape for the whole test program.
const std::string& clip(const qvtest::ClipShape& shape) {
    static std::map<std::string, std::string> made;
    const std::string key = shape.container + "/" + std::to_string(shape.frames) + "/" + std::to_string(shape.fps) +
                            "/" + std::to_string(shape.keyInterval) + "/" + std::to_string(shape.width) + "x" +
                            std::to_string(shape.height);
    auto found = made.find(key);
    if (found == made.end()) found = made.emplace(key, qvtest::makeClip(shape)).first;
    return found->second;
}

qvtest::ClipShape shape(const std::string& container, int frames = 30) {
    qvtest::ClipShape s;
    s.container = container;
    s.frames = frames;
    return s;
}

// The frame number the clip's current picture shows.
int shownFrame(iVideoClip& video) {
    const auto& info = video.info();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(info.width * info.height * 4));
    if (!video.copyFrame(pixels.data(), static_cast<std::size_t>(info.width) * 4,
                         static_cast<std::uint32_t>(info.width), static_cast<std::uint32_t>(info.height)))
        return -2;
    return qvtest::stripeNumber(pixels.data(), static_cast<std::size_t>(info.width) * 4, info.width, info.height);
}

class VideoBackend : public ::testing::TestWithParam<const char*> {
protected:
    std::unique_ptr<platform::iVideoLibrary> library = platform::createFFmpegVideoLibrary();
};

TEST_P(VideoBackend, OpensWithSizeRateAndFrameCountEvenWhenTheContainerCountsNone) {
    MemorySource source(clip(shape(GetParam())));
    auto video = library->open(source, "Comics/Clip");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->info().width, 64);
    EXPECT_EQ(video->info().height, 48);
    EXPECT_NEAR(video->info().secondsPerFrame, 1.0 / 15, 1e-9);
    // Matroska reports no frame count: it comes from duration x rate.
    EXPECT_EQ(video->info().frameCount, 30u);
    // The library reads through the one 0x20000-byte buffer.
    EXPECT_EQ(source.largestRead(), 0x20000);
}

TEST_P(VideoBackend, DecodesEveryFrameInOrderThenEndsAndKeepsTheLastPicture) {
    MemorySource source(clip(shape(GetParam())));
    auto video = library->open(source, "clip");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(shownFrame(*video), -2) << "no picture before the first decode";
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(video->decodeNextFrame()) << "frame " << i;
        EXPECT_EQ(shownFrame(*video), i);
    }
    EXPECT_FALSE(video->decodeNextFrame());
    EXPECT_FALSE(video->decodeNextFrame());
    EXPECT_EQ(shownFrame(*video), 29);
}

TEST_P(VideoBackend, SeekMakesTheAskedFrameTheNextOne) {
    MemorySource source(clip(shape(GetParam())));
    auto video = library->open(source, "clip");
    ASSERT_NE(video, nullptr);
    struct Case {
        std::uint32_t frame, early;
        int expected;
    };
    // Forward and backward, across key frames (every 12), with and without
    // landing early, to the last frame and past it.
    const Case cases[] = {{13, 0, 13}, {5, 3, 5}, {0, 30, 0}, {24, 30, 24}, {29, 2, 29}, {11, 0, 11}, {1000, 30, 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seek " << c.frame << " early " << c.early);
        ASSERT_TRUE(video->seek(c.frame, c.early));
        ASSERT_TRUE(video->decodeNextFrame());
        EXPECT_EQ(shownFrame(*video), c.expected);
    }
    // After a seek the clip plays on to its end.
    ASSERT_TRUE(video->seek(27, 0));
    int decoded = 0;
    while (video->decodeNextFrame()) ++decoded;
    EXPECT_EQ(decoded, 3);
    EXPECT_EQ(shownFrame(*video), 29);
    // A seek after the end starts over.
    ASSERT_TRUE(video->seek(0, 0));
    ASSERT_TRUE(video->decodeNextFrame());
    EXPECT_EQ(shownFrame(*video), 0);
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoBackend, ::testing::Values("avi", "matroska"));

TEST(VideoBackendCopy, WritesOnlyTheAskedRowsAndWidthAtThePitch) {
    auto library = platform::createFFmpegVideoLibrary();
    MemorySource source(clip(shape("avi")));
    auto video = library->open(source, "clip");
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(video->decodeNextFrame());
    ASSERT_TRUE(video->decodeNextFrame());  // frame 1: the first stripe white
    const std::size_t pitch = 100 * 4;
    std::vector<std::uint8_t> texture(pitch * 60, 0xCD);
    // A texture larger than the picture takes the picture's size; the rest
    // stays untouched.
    ASSERT_TRUE(video->copyFrame(texture.data(), pitch, 100, 60));
    EXPECT_GT(texture[4 * 4], 170);        // blue of a white stripe pixel
    EXPECT_LT(texture[12 * 4], 85);        // black stripe
    EXPECT_EQ(texture[4 * 4 + 3], 0xFF);   // opaque
    EXPECT_EQ(texture[64 * 4], 0xCD);      // beyond the picture's width
    EXPECT_EQ(texture[48 * pitch], 0xCD);  // beyond its height
    // A smaller region copies only that.
    std::vector<std::uint8_t> small(pitch * 60, 0xCD);
    ASSERT_TRUE(video->copyFrame(small.data(), pitch, 10, 3));
    EXPECT_NE(small[9 * 4], 0xCD);
    EXPECT_EQ(small[10 * 4], 0xCD);
    EXPECT_EQ(small[3 * pitch], 0xCD);
}

TEST(VideoBackendFailures, PrintTheReasonAndGiveNoClip) {
    auto library = platform::createFFmpegVideoLibrary();
    const std::string wav = qvtest::makeWav(1, 16, 22050, qvtest::sineWave(2205, 1, 22050, 440, 8000));
    std::string truncated = clip(shape("avi")).substr(0, 200);
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"empty", "", "Error: Unknown input format\n"},
        {"text", std::string(300, 'x'), "Error: Unknown input format\n"},
        {"sound only", wav, "Error: Tthere are no video stream in file Data/clip.wav"},
        {"cut after the header", truncated, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySource source(c.bytes);
        testing::internal::CaptureStdout();
        auto video = library->open(source, "Data/clip.wav");
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(video, nullptr);
        if (!c.message.empty()) {
            EXPECT_EQ(printed, c.message);
        }
        EXPECT_FALSE(printed.empty());
    }
}

TEST(VideoBackendFailures, AFailingSourceEndsTheClipEarly) {
    auto library = platform::createFFmpegVideoLibrary();
    // Key frames only, so the clip is much larger than the input buffer.
    qvtest::ClipShape big = shape("avi", 120);
    big.width = 512;
    big.height = 384;
    big.keyInterval = 1;
    const std::string& bytes = clip(big);
    ASSERT_GT(bytes.size(), 0x40000u);
    MemorySource source(bytes);
    auto video = library->open(source, "clip");
    ASSERT_NE(video, nullptr);
    source.failAfter(static_cast<long long>(bytes.size() / 2));
    int decoded = 0;
    while (decoded < 200 && video->decodeNextFrame()) ++decoded;
    EXPECT_GT(decoded, 0);
    EXPECT_LT(decoded, 120);
    EXPECT_FALSE(video->decodeNextFrame());
}

TEST(FakeVideo, DecodesItsDescriptionAndRecordsTheCalls) {
    platform::cFakeVideoLibrary library;
    MemorySource bad("not a clip");
    testing::internal::CaptureStdout();
    EXPECT_EQ(library.open(bad, "a"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Unknown input format\n");

    MemorySource source("FAKEVIDEO 4 2 25 3 0");
    auto video = library.open(source, "b");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->info().frameCount, 0u);  // as reported
    EXPECT_DOUBLE_EQ(video->info().secondsPerFrame, 0.04);
    std::uint32_t pixels[8] = {};
    EXPECT_FALSE(video->copyFrame(reinterpret_cast<std::uint8_t*>(pixels), 16, 4, 2));
    ASSERT_TRUE(video->decodeNextFrame());
    ASSERT_TRUE(video->decodeNextFrame());
    ASSERT_TRUE(video->copyFrame(reinterpret_cast<std::uint8_t*>(pixels), 16, 4, 2));
    EXPECT_EQ(pixels[7], platform::cFakeVideoLibrary::pixelOf(1));
    video->seek(7, 2);
    ASSERT_TRUE(video->decodeNextFrame());  // clamped to the last frame
    EXPECT_FALSE(video->decodeNextFrame());
    EXPECT_EQ(library.log()->decoded, 3);
    ASSERT_EQ(library.log()->seeks.size(), 1u);
    EXPECT_EQ(library.log()->seeks[0], std::make_pair(7u, 2u));
    EXPECT_EQ(library.log()->names, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
