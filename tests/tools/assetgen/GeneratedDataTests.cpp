// Checks the assets the build generated into the data folder against the
// manifest they came from.
#include "assetlib/BitmapFont.h"
#include "assetlib/Files.h"
#include "assetlib/ImageFiles.h"
#include "assetlib/Manifest.h"

#include "platform/video/Video.h"
#include "tools/Decode.h"
#include "support/Unavailable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace assets;
namespace fs = std::filesystem;

namespace {

class GeneratedDataTest : public testing::Test {
protected:
    void SetUp() override {
        const char* source = std::getenv("QV_SOURCE_DIR");
        const char* data = std::getenv("QV_DATA_DIR");
        if (!source || !data) QV_UNAVAILABLE() << "QV_SOURCE_DIR and QV_DATA_DIR are set by the test runner";
        m_data = data;
        m_source = source;
        fs::path manifest = fs::path(source) / "tools/assetgen/assets.txt";
        Bytes text = readFile(manifest);
        m_entries = parseManifest(std::string(text.begin(), text.end()), manifest.string());
    }

    fs::path m_data;
    fs::path m_source;
    std::vector<ManifestEntry> m_entries;
};

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(GeneratedDataTest, EveryDeclaredFileIsThereAndDecodes) {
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
            } else if (endsWith(out, ".avi")) {
                EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
                EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "AVI ");
            } else if (endsWith(out, ".fnt")) {
                EXPECT_EQ(qvtest::u32At(bytes, 0), kFntMagic);
            }
        }
    }
}

// No stale file: everything in the data folder is a hand-written data file
// or declared by the manifest.
TEST_F(GeneratedDataTest, TheDataFolderHoldsOnlyDeclaredFiles) {
    const fs::path source = fs::path(std::getenv("QV_SOURCE_DIR")) / "data";
    std::set<std::string> declared;
    for (const ManifestEntry& e : m_entries)
        for (const std::string& out : declaredOutputs(e)) declared.insert(out);
    for (const auto& file : fs::recursive_directory_iterator(m_data)) {
        if (!file.is_regular_file()) continue;
        const std::string relative = fs::relative(file.path(), m_data).generic_string();
        EXPECT_TRUE(declared.count(relative) || fs::exists(source / relative)) << relative << " is declared nowhere";
    }
}

// The level families: one backdrop per world, a walker sheet per animal and
// enemy kind (direction rows x frame columns), houses per upgrade level.
TEST_F(GeneratedDataTest, SampleFamiliesCoverEveryWorldAndKind) {
    for (int w = 0; w <= 6; ++w) {
        const std::string world = "Samples/w" + std::to_string(w);
        Image back = qvtest::decodeJpeg(readFile(m_data / (world + "/backdrop.jpg")));
        EXPECT_EQ(back.width(), 800) << world;
        EXPECT_EQ(back.height(), 600) << world;
        EXPECT_TRUE(fs::exists(m_data / (world + "/sky.png"))) << world;
    }
    std::set<std::uint32_t> bodies;
    for (const char* kind : {"chicken", "cow", "pig", "bear", "slime"}) {
        Image sheet = qvtest::decodePng(readFile(m_data / "Samples/Characters" / (std::string(kind) + ".png")));
        EXPECT_EQ(sheet.width(), 64 * 8) << kind;
        EXPECT_EQ(sheet.height(), 64 * 8) << kind;
        // The body's middle tells the kinds apart by colour.
        const Color c = sheet.pixel(32 - 10, 34);
        bodies.insert(static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b);
    }
    EXPECT_EQ(bodies.size(), 5u);
    for (const char* house : {"mill", "bakery"})
        for (int level = 1; level <= 3; ++level)
            EXPECT_EQ(qvtest::decodePng(
                          readFile(m_data / "Samples/Houses" / (house + ("_" + std::to_string(level)) + ".png")))
                          .width(),
                      128 * 4);
}

// A creature's direction pictures: one row of frames each, and no two alike
// (the walk swaps looks only between different pictures).
TEST_F(GeneratedDataTest, DirectionPicturesAreARowEachAndDiffer) {
    std::vector<Image> rows;
    for (const char* dir : {"up", "up_left", "left", "down_left", "down"}) {
        rows.push_back(
            qvtest::decodePng(readFile(m_data / "Game/Characters/w0/Boar" / ("boar_" + std::string(dir) + ".png"))));
        EXPECT_EQ(rows.back().width(), 64 * 4) << dir;
        EXPECT_EQ(rows.back().height(), 64) << dir;
    }
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < i; ++j) EXPECT_NE(rows[i].pixels(), rows[j].pixels()) << i << " " << j;
}

// A producing animal turns to the player to drop its good: its produce look
// is drawn in the colours of its own walking looks, so the player still sees
// the same animal (not a creature of another colour standing in its place).
TEST_F(GeneratedDataTest, AProducingAnimalKeepsItsOwnColours) {
    // The mean colour of the opaque pixels.
    auto meanColour = [](const Image& _image, int _channel) {
        double sum = 0;
        int count = 0;
        for (const Color& c : _image.pixels()) {
            if (c.a != 255) continue;
            sum += _channel == 0 ? c.r : _channel == 1 ? c.g : c.b;
            ++count;
        }
        return count ? sum / count : -1.0;
    };
    for (const char* kind : {"Boar", "BoarUp", "Ram", "Yak", "YakUp"}) {
        std::string low = kind;
        for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const fs::path folder = m_data / "Game/Characters/w0" / kind;
        const Image produce = qvtest::decodePng(readFile(folder / (low + "_produce.png")));
        const Image walk = qvtest::decodePng(readFile(folder / (low + "_down.png")));
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(meanColour(produce, channel), meanColour(walk, channel), 24.0)
                << kind << " channel " << channel;
    }
}

// A picture shrunk to _w x _h as a screen shows it scaled down: each pixel
// the mean of the source pixels whose centres fall in it (colours weighted
// by their alpha).
Image shrunk(const Image& _src, int _w, int _h) {
    Image out(_w, _h);
    for (int y = 0; y < _h; ++y)
        for (int x = 0; x < _w; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            int n = 0;
            for (int sy = y * _src.height() / _h; sy < (y + 1) * _src.height() / _h; ++sy)
                for (int sx = x * _src.width() / _w; sx < (x + 1) * _src.width() / _w; ++sx) {
                    const Color c = _src.pixel(sx, sy);
                    r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
                    ++n;
                }
            if (a > 0)
                out.setPixel(x, y,
                             {static_cast<std::uint8_t>(r / a), static_cast<std::uint8_t>(g / a),
                              static_cast<std::uint8_t>(b / a), static_cast<std::uint8_t>(a / n)});
        }
    return out;
}

// The share of the pixels that one picture covers and the other does not,
// of those either covers: how far apart two silhouettes are.
double silhouetteDistance(const Image& _a, const Image& _b) {
    if (_a.width() != _b.width() || _a.height() != _b.height()) return 1;
    int either = 0, one = 0;
    for (int y = 0; y < _a.height(); ++y)
        for (int x = 0; x < _a.width(); ++x) {
            const bool a = _a.pixel(x, y).a > 128, b = _b.pixel(x, y).a > 128;
            either += a || b;
            one += a != b;
        }
    return either ? static_cast<double>(one) / either : 0;
}

// The goal icons (shown at 24 pixels) and the buy buttons of the animals,
// side by side at their size, then the icon four times and the button twice
// as large: animals-sheet.png in _folder.
void writeAnimalSheet(const fs::path& _data, const fs::path& _folder) {
    const struct {
        int goal;  // -1: no goal icon
        const char* button;
    } animals[] = {{46, "Game/UI/buy_boar.png"},     {47, nullptr},
                   {48, "Game/UI/buy_ram.png"},      {49, nullptr},
                   {50, "Game/UI/buy_yak.png"},      {51, nullptr},
                   {52, "Game/UI/buy_super_w0.png"}, {53, "Game/UI/buy_super_w1.png"},
                   {54, "Game/UI/buy_super_w2.png"}, {55, "Game/UI/buy_super_w3.png"},
                   {56, "Game/UI/buy_super_w4.png"}, {-1, "Game/UI/buy_cat0.png"},
                   {-1, "Game/UI/buy_dog0.png"}};
    constexpr int kGoal = 24, kCell = 2 * 56 + 8;
    auto enlarged = [](const Image& _src, int _k) {
        Image out(_src.width() * _k, _src.height() * _k);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) out.setPixel(x, y, _src.pixel(x / _k, y / _k));
        return out;
    };
    Image sheet(static_cast<int>(std::size(animals)) * kCell, 56 + 8 + 2 * 56 + 4 * kGoal + 24, Color::rgb(0xFFCA28));
    for (size_t i = 0; i < std::size(animals); ++i) {
        const int x = static_cast<int>(i) * kCell + 4;
        if (animals[i].goal >= 0) {
            const Image goal = shrunk(
                qvtest::decodePng(readFile(_data / ("Game/UI/Goals/goal_" + std::to_string(animals[i].goal) + ".png"))),
                kGoal, kGoal);
            sheet.draw(goal, x, 4);
            sheet.draw(enlarged(goal, 4), x, 56 + 8);
        }
        if (animals[i].button) {
            const Image strip = qvtest::decodePng(readFile(_data / animals[i].button));
            const Image button = strip.crop(0, 0, strip.width() / 4, strip.height());
            sheet.draw(button, x + kGoal + 8, 4);
            sheet.draw(enlarged(button, 2), x, 56 + 16 + 4 * kGoal);
        }
    }
    writeFile(_folder / "animals-sheet.png", encodePng(sheet));
}

// Each animal and each service building reads for what it is by its shape,
// not only its colour: no two of them share a silhouette (a yak is not a
// brown boar, a unicorn not a pink pig, the airplane not a house).
TEST_F(GeneratedDataTest, AnimalsAndServiceBuildingsEachHaveAShapeOfTheirOwn) {
    const std::vector<std::string> animals = {
        "Game/Characters/w0/Boar/boar_left.png",       "Game/Characters/w0/Ram/ram_left.png",
        "Game/Characters/w0/Yak/yak_left.png",         "Game/Characters/w0/Bull/bull_left.png",
        "Game/Characters/w1/Unicorn/unicorn_left.png", "Game/Characters/w3/FireHorse/fire_horse_left.png",
        "Game/Characters/w4/Heydrum/heydrum_left.png", "Game/Characters/Cat/cat_left.png"};
    const std::vector<std::string> buildings = {"Game/Service/w0/depot_1.png", "Game/Service/w0/well_1.png",
                                                "Game/Service/w0/car_1.png", "Game/Service/w0/airplane_1.png",
                                                "Game/Houses/w0/Smith/house_1.png"};
    for (const auto* family : {&animals, &buildings}) {
        std::vector<Image> looks;
        for (const std::string& name : *family) {
            const Image sheet = qvtest::decodePng(readFile(m_data / name));
            // The first frame (animation frames stand side by side).
            looks.push_back(sheet.crop(0, 0, sheet.height(), sheet.height()));
        }
        for (size_t i = 0; i < looks.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                EXPECT_GT(silhouetteDistance(looks[i], looks[j]), 0.05) << (*family)[i] << " and " << (*family)[j];
    }
    // At the size the goals and the buy bar show an animal (24 pixels), two
    // animals still read apart: by their colour (the mean of what they
    // cover, a channel apart by kColourApart) or by their outline.
    constexpr int kShown = 24;
    constexpr double kColourApart = 36, kOutlineApart = 0.3;
    std::vector<Image> small;
    for (const std::string& name : animals) {
        const Image sheet = qvtest::decodePng(readFile(m_data / name));
        small.push_back(shrunk(sheet.crop(0, 0, sheet.height(), sheet.height()), kShown, kShown));
    }
    auto meanColour = [](const Image& _look) {
        double sum[3] = {0, 0, 0};
        int n = 0;
        for (const Color& c : _look.pixels())
            if (c.a > 128) sum[0] += c.r, sum[1] += c.g, sum[2] += c.b, ++n;
        return std::array<double, 3>{sum[0] / std::max(n, 1), sum[1] / std::max(n, 1), sum[2] / std::max(n, 1)};
    };
    for (size_t i = 0; i < small.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            const auto a = meanColour(small[i]), b = meanColour(small[j]);
            const double colour = std::max({std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])});
            const double outline = silhouetteDistance(small[i], small[j]);
            EXPECT_TRUE(colour >= kColourApart || outline >= kOutlineApart)
                << animals[i] << " and " << animals[j] << " at " << kShown << " pixels: colours " << colour
                << " apart, outlines " << outline;
        }
    // With QV_SHEET_DIR set, the goal icons and buy buttons side by side
    // (animals-sheet.png), at their size, then the icon four times and the
    // button twice as large.
    const char* sheetDir = std::getenv("QV_SHEET_DIR");
    if (sheetDir) writeAnimalSheet(m_data, sheetDir);
    // A building is clicked where it stands: its picture covers its middle.
    for (const std::string& name : buildings)
        for (int level = 1; level <= 5; ++level) {
            std::string file = name;
            file.replace(file.find("_1.png"), 6, "_" + std::to_string(level) + ".png");
            const Image look = qvtest::decodePng(readFile(m_data / file));
            EXPECT_GT(look.pixel(look.height() / 2, look.height() / 2).a, 128) << file;
        }
}

// An animal's goal icon, its buy button and its picture in the car's hold
// show the same animal: the manifest draws them with one breed and colour.
TEST_F(GeneratedDataTest, AnAnimalsGoalIconShowsTheAnimalItsBuyButtonShows) {
    const auto entry = [&](const std::string& _output) -> const ManifestEntry* {
        for (const ManifestEntry& e : m_entries)
            if (e.output == _output) return &e;
        ADD_FAILURE() << _output << " is not in the manifest";
        return nullptr;
    };
    const struct {
        int goal;
        const char* button;
        const char* hold;
    } animals[] = {
        {46, "Game/UI/buy_boar.png", "Game/UI/CarHold/pet_Boar.png"},
        {48, "Game/UI/buy_ram.png", "Game/UI/CarHold/pet_Ram.png"},
        {50, "Game/UI/buy_yak.png", "Game/UI/CarHold/pet_Yak.png"},
        {52, "Game/UI/buy_super_w0.png", "Game/UI/CarHold/pet_Bull.png"},
        {53, "Game/UI/buy_super_w1.png", "Game/UI/CarHold/pet_Unicorn.png"},
        {54, "Game/UI/buy_super_w2.png", "Game/UI/CarHold/pet_IneyHorse.png"},
        {55, "Game/UI/buy_super_w3.png", "Game/UI/CarHold/pet_FireHorse.png"},
        {56, "Game/UI/buy_super_w4.png", "Game/UI/CarHold/pet_Heydrum.png"},
    };
    std::set<std::string> breeds;
    for (const auto& a : animals) {
        const ManifestEntry* goal = entry("Game/UI/Goals/goal_" + std::to_string(a.goal) + ".png");
        const ManifestEntry* button = entry(a.button);
        const ManifestEntry* hold = entry(a.hold);
        if (!goal || !button || !hold) continue;
        SCOPED_TRACE(a.button);
        EXPECT_EQ(goal->text("breed"), button->text("animal"));
        EXPECT_EQ(goal->text("color"), button->text("animal_color"));
        EXPECT_EQ(goal->text("breed"), hold->text("breed"));
        EXPECT_EQ(goal->text("color"), hold->text("color"));
        breeds.insert(goal->text("breed"));
    }
    EXPECT_EQ(breeds.size(), std::size(animals)) << "each animal a breed of its own";
}

TEST_F(GeneratedDataTest, SplashScreensFillTheVirtualScreen) {
    for (const char* name : {"logo/logo.jpg", "logo/logo2.jpg", "logo/logo3.jpg"}) {
        Image img = qvtest::decodeJpeg(readFile(m_data / name));
        EXPECT_EQ(img.width(), 800) << name;
        EXPECT_EQ(img.height(), 600) << name;
    }
}

// The sell screen draws its car at the size its layout gives: a picture of
// another shape would show stretched.
TEST_F(GeneratedDataTest, TheSellScreensCarsHaveTheShapeTheyAreShownAt) {
    const Bytes layout = readFile(m_source / "data/Game/UI/Car.xml");
    const std::string text(layout.begin(), layout.end());
    const std::regex picture(R"re(Picture="(Game/UI/CarHold/car\d\.png)"[^>]*size="(\d+) (\d+)")re");
    int seen = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), picture); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        const double shownW = std::stod((*it)[2]), shownH = std::stod((*it)[3]);
        Image img = qvtest::decodePng(readFile(m_data / name));
        const double ratio = (static_cast<double>(img.width()) / img.height()) / (shownW / shownH);
        EXPECT_NEAR(ratio, 1.0, 0.05) << name << " is " << img.width() << "x" << img.height() << ", shown " << shownW
                                      << "x" << shownH;
        ++seen;
    }
    EXPECT_GE(seen, 5);
}

// The airplane in the buy screen's hold is the plane alone: no upgrade stars
// stand in its picture's corner, where they would hang above the plane apart
// from every control of the screen. The rows over its tail fin stay empty.
TEST_F(GeneratedDataTest, TheHoldsAirplaneCarriesNoLooseMarks) {
    for (int level = 1; level <= 5; ++level) {
        const std::string name = "Game/UI/Airplane/plane_" + std::to_string(level) + ".png";
        const Image img = qvtest::decodePng(readFile(m_data / name));
        // The pictures are drawn on a 128-unit square; the fin's top is below
        // 30 units at every level.
        const int clear = img.height() * 24 / 128;
        int covered = 0;
        for (int y = 0; y < clear; ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y).a > 0x20) ++covered;
        EXPECT_EQ(covered, 0) << name;
    }
}

// The plus mark on a house's upgrade button (the upgrade asks for goods as
// well as money) reads as a plus at its 16 pixels: its light strokes cross
// the badge's middle both across and up and down, not as a lone dash.
TEST_F(GeneratedDataTest, TheUpgradePlusMarkIsACross) {
    const Image img = qvtest::decodePng(readFile(m_data / "Game/Houses/w0/plus.png"));
    const auto light = [&](int _x, int _y) {
        const Color c = img.pixel(_x, _y);
        return c.a > 100 && c.r > 200 && c.g > 200 && c.b > 180;
    };
    int across = 0, upright = 0;
    for (int i = 0; i < img.width(); ++i) across += light(i, img.height() / 2) ? 1 : 0;
    for (int i = 0; i < img.height(); ++i) upright += light(img.width() / 2, i) ? 1 : 0;
    EXPECT_GE(across, img.width() / 3);
    EXPECT_GE(upright, img.height() / 3);
}

// The archive's result of a level (frames: gold, silver, done without a
// medal) is drawn in the colours of the medal the finish panel gave for it:
// a silver result does not read as gold.
TEST_F(GeneratedDataTest, TheArchivesResultsShowTheFinishPanelsMedals) {
    // The mean colour of the opaque pixels of columns [_x0, _x1).
    const auto meanColour = [](const Image& _image, int _x0, int _x1) {
        std::array<double, 3> sum{};
        int count = 0;
        for (int y = 0; y < _image.height(); ++y)
            for (int x = _x0; x < _x1; ++x) {
                const Color c = _image.pixel(x, y);
                if (c.a != 255) continue;
                sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
                ++count;
            }
        for (double& channel : sum) channel = count ? channel / count : -1.0;
        return sum;
    };
    const Image results = qvtest::decodePng(readFile(m_data / "Map/results.png"));
    constexpr int kFrames = 3;
    ASSERT_EQ(results.width(), results.height() * kFrames);
    const char* medals[kFrames] = {"Game/UI/medal_gold_big.png", "Game/UI/medal_silver_big.png",
                                   "Game/UI/medal_none.png"};
    for (int frame = 0; frame < kFrames; ++frame) {
        const Image medal = qvtest::decodePng(readFile(m_data / medals[frame]));
        const auto want = meanColour(medal, 0, medal.width());
        const auto got = meanColour(results, frame * results.height(), (frame + 1) * results.height());
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(got[channel], want[channel], 24.0) << medals[frame] << " channel " << channel;
    }
}

TEST_F(GeneratedDataTest, FontsCoverLatinOneAndMatchTheirTextures) {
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

TEST_F(GeneratedDataTest, DemoPackHoldsItsPictures) {
    auto entries = qvtest::listPack(m_data / "packs/demo.pack");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "demo/common/button.png");
    EXPECT_EQ(entries[0].method, 0);
    EXPECT_EQ(entries[0].data, readFile(m_data / "Common/button.png"));
    EXPECT_EQ(entries[1].name, "demo/mainmenu/mascot.png");
    EXPECT_EQ(entries[1].method, 8);
    EXPECT_EQ(entries[1].data, readFile(m_data / "MainMenu/mascot.png"));
}

TEST_F(GeneratedDataTest, MenuMusicLoopsWithoutAClick) {
    qvtest::DecodedSound music = qvtest::decodeOgg(readFile(m_data / "Music/menu.ogg"));
    ASSERT_GT(music.samples.size(), 1000u);
    EXPECT_NEAR(static_cast<double>(music.frames) / music.rate, 8.0, 0.01);
    // Both ends are (nearly) silent, so the end runs into the start.
    EXPECT_LT(std::fabs(music.samples.front()), 0.02f);
    EXPECT_LT(std::fabs(music.samples.back()), 0.02f);
}

// The comic's clip, read back with the game's own decoder.
class BytesSource : public platform::iVideoSource {
public:
    explicit BytesSource(Bytes bytes) : m_bytes(std::move(bytes)) {}
    int read(std::uint8_t* buffer, int size) override {
        const std::size_t n = std::min(static_cast<std::size_t>(size), m_bytes.size() - m_pos);
        std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return static_cast<int>(n);
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        std::int64_t base = whence == 1 ? static_cast<std::int64_t>(m_pos) : whence == 2 ? size() : 0;
        if (base + offset < 0 || base + offset > size()) return -1;
        m_pos = static_cast<std::size_t>(base + offset);
        return static_cast<std::int64_t>(m_pos);
    }
    std::int64_t size() override { return static_cast<std::int64_t>(m_bytes.size()); }

private:
    Bytes m_bytes;
    std::size_t m_pos = 0;
};

TEST_F(GeneratedDataTest, ComicClipPlaysFourSecondsOfPictures) {
    BytesSource source(readFile(m_data / "Comics/farm_story.avi"));
    auto clip = platform::createFFmpegVideoLibrary()->open(source, "farm_story.avi");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->info().width, 320);
    EXPECT_EQ(clip->info().height, 240);
    EXPECT_NEAR(clip->info().secondsPerFrame, 1.0 / 15, 1e-9);
    EXPECT_EQ(clip->info().frameCount, 60u);
    int decoded = 0;
    while (clip->decodeNextFrame()) ++decoded;
    EXPECT_EQ(decoded, 60);
}

}  // namespace

namespace {

// The relative luminance of an sRGB colour (as contrast between text and its
// ground is reckoned).
double luminance(Color _c) {
    auto channel = [](std::uint8_t _v) {
        const double v = _v / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(_c.r) + 0.7152 * channel(_c.g) + 0.0722 * channel(_c.b);
}

double contrast(Color _a, Color _b) {
    const double a = luminance(_a), b = luminance(_b);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// An attribute's value in a tag's text, or "".
std::string attribute(const std::string& _tag, const std::string& _name) {
    const std::string key = " " + _name + "=\"";
    size_t at = _tag.find(key);
    if (at == std::string::npos) {
        const std::string line = "\n" + key.substr(1);
        at = _tag.find(line);
        if (at == std::string::npos) return "";
    }
    const size_t from = _tag.find('"', at) + 1;
    return _tag.substr(from, _tag.find('"', from) - from);
}

}  // namespace

namespace {

// A button of a layout with its frames and its label's colours: the button's
// tag, and the label's tag (the first text inside the button).
struct sLabelledButton {
    std::string file, tag, label;
};

// Every button of every layout under _data that has a picture and a frame for
// _frame ("frame_disabled", "frame_hover"), with its label: the first tag
// inside it that holds _ink ("color_disabled", "Color").
std::vector<sLabelledButton> labelledButtons(const fs::path& _data, const std::string& _frame,
                                             const std::string& _ink) {
    std::vector<sLabelledButton> found;
    for (const auto& entry : fs::recursive_directory_iterator(_data)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
        const Bytes bytes = readFile(entry.path());
        const std::string text(bytes.begin(), bytes.end());
        for (size_t at = text.find(_frame + "=\""); at != std::string::npos; at = text.find(_frame + "=\"", at + 1)) {
            const size_t open = text.rfind('<', at), close = text.find('>', at);
            if (open == std::string::npos || close == std::string::npos) continue;
            const std::string tag = text.substr(open, close - open);
            const std::string name = tag.substr(1, tag.find_first_of(" \n\t") - 1);
            const size_t end = text.find("</" + name + ">", close);
            size_t ink = text.find(_ink + "=\"", close);
            while (ink != std::string::npos && !std::isspace(static_cast<unsigned char>(text[ink - 1])))
                ink = text.find(_ink + "=\"", ink + 1);
            const size_t label = ink == std::string::npos ? ink : text.rfind('<', ink);
            if (attribute(tag, "Picture").empty() || end == std::string::npos || label == std::string::npos ||
                label > end)
                continue;
            const size_t labelEnd = text.find('>', label);
            found.push_back({fs::relative(entry.path(), _data).string(), tag, text.substr(label, labelEnd - label)});
        }
    }
    return found;
}

// The mean colour of the middle of a button's frame (its opaque pixels);
// false where none is opaque.
bool faceOf(const fs::path& _data, const std::string& _tag, int _frame, Color& _face) {
    const Image sheet = qvtest::decodePng(readFile(_data / attribute(_tag, "Picture")));
    const std::string columnsText = attribute(_tag, "anim_columns"), framesText = attribute(_tag, "frames_count");
    const int columns = columnsText.empty() ? 1 : std::stoi(columnsText);
    const int frames = framesText.empty() ? 1 : std::stoi(framesText);
    const int rows = (frames + columns - 1) / columns;
    const int w = sheet.width() / columns, h = sheet.height() / rows;
    const int x0 = (_frame % columns) * w, y0 = (_frame / columns) * h;
    double r = 0, g = 0, b = 0, n = 0;
    for (int y = y0 + h / 4; y < y0 + 3 * h / 4; ++y)
        for (int x = x0 + w / 4; x < x0 + 3 * w / 4; ++x)
            if (const Color c = sheet.pixel(x, y); c.a > 200) {
                r += c.r;
                g += c.g;
                b += c.b;
                ++n;
            }
    if (n == 0) return false;
    _face = Color{static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n), static_cast<std::uint8_t>(b / n),
                  255};
    return true;
}

Color inkOf(const std::string& _value) {
    return Color::rgb(static_cast<std::uint32_t>(std::stoul(_value.substr(2), nullptr, 16)));
}

}  // namespace

// A disabled button's label reads on its disabled face: for every button of
// every layout that has a frame for its disabled state and a colour for its
// label there, the label's colour stands at least 3:1 from the mean colour of
// the middle of that frame (its opaque pixels). A disabled button still tells
// what it would do: its count, its price, its word.
TEST_F(GeneratedDataTest, ADisabledButtonsLabelReadsOnItsFace) {
    size_t checked = 0;
    for (const sLabelledButton& button : labelledButtons(m_data, "frame_disabled", "color_disabled")) {
        const std::string value = attribute(button.label, "color_disabled");
        Color face;
        if (value.empty() || !faceOf(m_data, button.tag, std::stoi(attribute(button.tag, "frame_disabled")), face))
            continue;
        ++checked;
        EXPECT_GE(contrast(face, inkOf(value)), 3.0)
            << button.file << ": a disabled " << attribute(button.tag, "Picture") << " (face " << int(face.r) << ","
            << int(face.g) << "," << int(face.b) << ") with its label in " << value;
    }
    EXPECT_GT(checked, 100u);
}

// A hovered button's label reads at least as well as the same label
// unhovered: for every button with a frame and a label colour for hover, the
// label's contrast with the middle of its hover frame is no lower than its
// contrast with the middle of its normal frame, and its letters keep their
// line (no hover wave: Offset absent or 0), as they do unhovered. The hover
// says "this one", not "hard to read".
TEST_F(GeneratedDataTest, AHoveredButtonsLabelReadsAsWellAsUnhovered) {
    size_t checked = 0;
    for (const sLabelledButton& button : labelledButtons(m_data, "frame_hover", "Color")) {
        const std::string wave = attribute(button.label, "Offset");
        EXPECT_TRUE(wave.empty() || std::stof(wave) == 0.0f)
            << button.file << ": the label " << attribute(button.label, "String") << " of "
            << attribute(button.tag, "Picture") << " waves by " << wave << " under the pointer";
        const std::string normalInk = attribute(button.label, "Color");
        const std::string hoverInk = attribute(button.label, "color_hover");
        const std::string normalFrame = attribute(button.tag, "frame_normal");
        Color normal, hover;
        if (normalInk.empty() || !faceOf(m_data, button.tag, normalFrame.empty() ? 0 : std::stoi(normalFrame), normal) ||
            !faceOf(m_data, button.tag, std::stoi(attribute(button.tag, "frame_hover")), hover))
            continue;
        ++checked;
        const double unhovered = contrast(normal, inkOf(normalInk));
        const double hovered = contrast(hover, inkOf(hoverInk.empty() ? normalInk : hoverInk));
        EXPECT_GE(hovered + 0.01, unhovered)
            << button.file << ": " << attribute(button.tag, "Picture") << " hovered (face " << int(hover.r) << ","
            << int(hover.g) << "," << int(hover.b) << ", label " << (hoverInk.empty() ? normalInk : hoverInk)
            << ") reads at " << hovered << ":1, unhovered (face " << int(normal.r) << "," << int(normal.g) << ","
            << int(normal.b) << ", label " << normalInk << ") at " << unhovered << ":1";
    }
    EXPECT_GT(checked, 100u);
}

namespace {

// An sRGB colour in CIE L*a*b* (D65).
std::array<double, 3> labOf(Color _c) {
    auto linear = [](std::uint8_t _v) {
        const double v = _v / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = linear(_c.r), g = linear(_c.g), b = linear(_c.b);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double _t) { return _t > 0.008856 ? std::cbrt(_t) : 7.787 * _t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// How far apart two colours look (CIE76): hue counts as well as lightness.
double colourDistance(Color _a, Color _b) {
    const std::array<double, 3> a = labOf(_a), b = labOf(_b);
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

// A level's name on the map stands apart from its card in every world: the
// title font's colours, at the top and at the bottom of its gradient, lie at
// least as far from the middle of each world's card as a reader needs
// (CIE76 distance 55: the pale cards of the ice worlds pass at their top,
// an orange card under the orange title does not). Luminance alone misses a
// title of the card's own hue.
TEST_F(GeneratedDataTest, ALevelsNameStandsApartFromEveryWorldsCard) {
    const Bytes bytes = readFile(m_data / "Map/LevelInfo.xml");
    const std::string layout(bytes.begin(), bytes.end());
    const size_t desc = layout.find("<Desc ");
    ASSERT_NE(desc, std::string::npos);
    const std::string font = attribute(layout.substr(desc, layout.find('>', desc) - desc), "Font");
    const ManifestEntry* title = nullptr;
    for (const ManifestEntry& e : m_entries)
        if (e.output == font) title = &e;
    ASSERT_NE(title, nullptr) << font << " is not made by the generator";
    const Color inks[] = {title->color("top", Color::rgb(0xFFFFFF)), title->color("bottom", Color::rgb(0xFFFFFF))};
    const size_t states = layout.find("<WorldBackStates>");
    ASSERT_NE(states, std::string::npos);
    const std::string backs = layout.substr(states, layout.find("</WorldBackStates>") - states);
    std::set<std::string> cards;
    for (size_t at = backs.find("<s "); at != std::string::npos; at = backs.find("<s ", at + 1))
        cards.insert(attribute(backs.substr(at, backs.find('>', at) - at), "Picture"));
    EXPECT_GE(cards.size(), 7u);
    for (const std::string& card : cards) {
        Color face;
        ASSERT_TRUE(faceOf(m_data, "<s Picture=\"" + card + "\"", 0, face)) << card;
        for (const Color& ink : inks)
            EXPECT_GE(colourDistance(face, ink), 55.0)
                << card << " (face " << int(face.r) << "," << int(face.g) << "," << int(face.b) << ") under the title in "
                << int(ink.r) << "," << int(ink.g) << "," << int(ink.b);
    }
}
