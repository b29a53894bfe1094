// Checks the assets the build generated into the data folder against the
// manifest they came from.
#include "assetlib/BitmapFont.h"
#include "assetlib/Files.h"
#include "assetlib/Manifest.h"

#include "tools/Decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace assets;
namespace fs = std::filesystem;

namespace {

class GeneratedDataTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* source = std::getenv("QV_SOURCE_DIR");
        const char* data = std::getenv("QV_DATA_DIR");
        if (!source || !data)
            GTEST_SKIP() << "QV_SOURCE_DIR and QV_DATA_DIR are set by the test runner";
        m_data = data;
        fs::path manifest = fs::path(source) / "tools/assetgen/assets.txt";
        Bytes text = readFile(manifest);
        m_entries = parseManifest(std::string(text.begin(), text.end()), manifest.string());
    }

    fs::path m_data;
    std::vector<ManifestEntry> m_entries;
};

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(GeneratedDataTest, EveryDeclaredFileIsThereAndDecodes)
{
    ASSERT_FALSE(m_entries.empty());
    for (const ManifestEntry& e : m_entries) {
        for (const std::string& out : declaredOutputs(e)) {
            SCOPED_TRACE(out);
            ASSERT_TRUE(fs::exists(m_data / out));
            Bytes bytes = readFile(m_data / out);
            ASSERT_FALSE(bytes.empty());
            if (endsWith(out, ".png") || endsWith(out, ".jpg")) {
                Image img = endsWith(out, ".png") ? qvtest::decodePng(bytes) : qvtest::decodeJpeg(bytes);
                EXPECT_LE(img.width(), 800);
                EXPECT_LE(img.height(), 600);
            } else if (endsWith(out, ".ogg")) {
                EXPECT_GT(qvtest::decodeOgg(bytes).frames, 0);
            } else if (endsWith(out, ".wav") || endsWith(out, ".mesh") || endsWith(out, ".anim")) {
                EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), endsWith(out, ".wav") ? "RIFF" : "rouq");
            } else if (endsWith(out, ".fnt")) {
                EXPECT_EQ(qvtest::u32At(bytes, 0), kFntMagic);
            }
        }
    }
}

TEST_F(GeneratedDataTest, SplashScreensFillTheVirtualScreen)
{
    for (const char* name : {"logo/logo.jpg", "logo/logo2.jpg", "logo/logo3.jpg"}) {
        Image img = qvtest::decodeJpeg(readFile(m_data / name));
        EXPECT_EQ(img.width(), 800) << name;
        EXPECT_EQ(img.height(), 600) << name;
    }
}

TEST_F(GeneratedDataTest, FontsCoverLatinOneAndMatchTheirTextures)
{
    for (const char* name : {"Fonts/regular", "Fonts/title"}) {
        SCOPED_TRACE(name);
        Bytes fnt = readFile(m_data / (std::string(name) + ".fnt"));
        Image tex = qvtest::decodePng(readFile(m_data / (std::string(name) + ".png")));
        const std::uint32_t ranges = qvtest::u32At(fnt, 4);
        const std::uint32_t glyphs = qvtest::u32At(fnt, 8 + 6 * ranges);
        ASSERT_EQ(fnt.size(), 12 + 6 * ranges + 20 * glyphs);
        EXPECT_EQ(glyphs, 95u + 96u);
        bool hasA = false, hasEAcute = false;
        for (std::uint32_t r = 0; r < ranges; ++r) {
            std::uint16_t first = qvtest::u16At(fnt, 8 + 6 * r), last = qvtest::u16At(fnt, 10 + 6 * r);
            hasA |= first <= 'A' && 'A' <= last;
            hasEAcute |= first <= 0xE9 && 0xE9 <= last;
        }
        EXPECT_TRUE(hasA);
        EXPECT_TRUE(hasEAcute);
        // Glyph edges fall on whole pixels of the texture.
        for (std::uint32_t g = 0; g < glyphs; ++g) {
            float left = qvtest::f32At(fnt, 12 + 6 * ranges + 20 * g);
            EXPECT_NEAR(left * tex.width(), std::round(left * tex.width()), 1e-3);
        }
    }
}

TEST_F(GeneratedDataTest, DemoPackHoldsItsPictures)
{
    auto entries = qvtest::listPack(m_data / "packs/demo.pack");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "demo/common/button.png");
    EXPECT_EQ(entries[0].method, 0);
    EXPECT_EQ(entries[0].data, readFile(m_data / "Common/button.png"));
    EXPECT_EQ(entries[1].name, "demo/mainmenu/mascot.png");
    EXPECT_EQ(entries[1].method, 8);
    EXPECT_EQ(entries[1].data, readFile(m_data / "MainMenu/mascot.png"));
}

TEST_F(GeneratedDataTest, MenuMusicLoopsWithoutAClick)
{
    qvtest::DecodedSound music = qvtest::decodeOgg(readFile(m_data / "Music/menu.ogg"));
    ASSERT_GT(music.samples.size(), 1000u);
    EXPECT_NEAR(static_cast<double>(music.frames) / music.rate, 8.0, 0.01);
    // Both ends are (nearly) silent, so the end runs into the start.
    EXPECT_LT(std::fabs(music.samples.front()), 0.02f);
    EXPECT_LT(std::fabs(music.samples.back()), 0.02f);
}

}  // namespace
