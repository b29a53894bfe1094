// The gallery: every screen and panel of both game modes, as the screen tour
// of the layout check reaches them, drawn by the OpenGL device in a real
// window and read back. Writes one PNG per screen, a contact sheet of
// captioned thumbnails of the screens and panels and one of the hover tips
// into the folder given as the first argument.
//
// Run under a virtual display (make shots does).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Game/ScreenTour.h"
#include "assetlib/Files.h"
#include "assetlib/Image.h"
#include "assetlib/ImageFiles.h"
#include "assetlib/Text.h"
#include "graphics/Graphics.h"
#include "logic/Logic.h"
#include "platform/graphics/GLDevice.h"
#include "support/CursorWindow.h"
#include "support/GameDriver.h"
#include "support/OwnDisplay.h"

using namespace Engine;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kThumbW = 320;
constexpr int kThumbH = 240;
constexpr int kCaption = 22;
constexpr int kColumns = 5;

std::filesystem::path g_folder = "shots";

struct sShot {
    std::string name;
    assets::Image image;
};

std::vector<sShot>& shots() {
    static std::vector<sShot> list;
    return list;
}

std::string fileName(size_t _index, const std::string& _screen) {
    std::string s;
    for (char c : _screen) s += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%03zu-", _index);
    return prefix + s + ".png";
}

// The frame as the device draws it now.
void capture(const std::string& _screen) {
    iLogic::getInstance()->drawProcess();
    std::vector<UInt> pixels;
    if (cGraphics::getInstance()->getDevice()->readBackBuffer({0, 0, kWidth, kHeight}, pixels) != platform::gfx::kOk ||
        pixels.size() < static_cast<size_t>(kWidth) * static_cast<size_t>(kHeight)) {
        ADD_FAILURE() << "no read-back of " << _screen;
        return;
    }
    assets::Image image(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, assets::Color::rgb(pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)]));
    const std::string file = fileName(shots().size() + 1, _screen);
    assets::writeFile(g_folder / file, assets::encodePng(image));
    std::printf("shots: %s\n", file.c_str());
    shots().push_back({_screen, std::move(image)});
}

// A box-filtered thumbnail.
assets::Image thumbnail(const assets::Image& _src) {
    assets::Image thumb(kThumbW, kThumbH, assets::Color::rgb(0));
    const int fx = _src.width() / kThumbW, fy = _src.height() / kThumbH;
    for (int y = 0; y < kThumbH; ++y)
        for (int x = 0; x < kThumbW; ++x) {
            const int sx = x * _src.width() / kThumbW, sy = y * _src.height() / kThumbH;
            unsigned r = 0, g = 0, b = 0, n = 0;
            for (int dy = 0; dy < std::max(fy, 1); ++dy)
                for (int dx = 0; dx < std::max(fx, 1); ++dx) {
                    const assets::Color c = _src.pixel(std::min(sx + dx, _src.width() - 1),
                                                       std::min(sy + dy, _src.height() - 1));
                    r += c.r, g += c.g, b += c.b, ++n;
                }
            thumb.setPixel(x, y, {static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n),
                                  static_cast<std::uint8_t>(b / n), 255});
        }
    return thumb;
}

// The most rows of thumbnails one sheet holds: an image is at most 8192
// pixels high.
constexpr int kSheetRows = 8192 / (kThumbH + kCaption + 8);

// Sheets of captioned thumbnails of the shots _pick takes: _name.png, then
// _name-2.png and on when they fill more than one.
void writeSheets(const std::string& _name, bool (*_pick)(const std::string& _screen)) {
    std::vector<int> picked;
    for (size_t i = 0; i < shots().size(); ++i)
        if (_pick(shots()[i].name)) picked.push_back(static_cast<int>(i));
    const int count = static_cast<int>(picked.size());
    const int cellW = kThumbW + 8, cellH = kThumbH + kCaption + 8;
    assets::FontFace face(assets::pinnedFontPath());
    assets::TextStyle style;
    style.size = 12;
    for (int first = 0, page = 1; first < count; first += kColumns * kSheetRows, ++page) {
        const int onPage = std::min(count - first, kColumns * kSheetRows);
        const int rows = (onPage + kColumns - 1) / kColumns;
        assets::Image sheet(kColumns * cellW, rows * cellH, assets::Color::rgb(0x202020));
        for (int k = 0; k < onPage; ++k) {
            const int i = picked[static_cast<size_t>(first) + static_cast<size_t>(k)];
            const int x = (k % kColumns) * cellW + 4, y = (k / kColumns) * cellH + 4;
            sheet.draw(thumbnail(shots()[static_cast<size_t>(i)].image), x, y);
            std::string caption = std::to_string(i + 1) + " " + shots()[static_cast<size_t>(i)].name;
            while (caption.size() > 4 && assets::measureText(face, caption, style) > kThumbW) caption.pop_back();
            assets::drawText(sheet, face, caption, static_cast<float>(x), static_cast<float>(y + kThumbH + 15),
                             style);
        }
        const std::string file = _name + (page == 1 ? "" : "-" + std::to_string(page)) + ".png";
        assets::writeFile(g_folder / file, assets::encodePng(sheet));
        std::printf("shots: %s (%d screens)\n", file.c_str(), onPage);
    }
}

// A stop at a hover tip the walk opened by resting on a button or sensor.
bool isHoverTipStop(const std::string& _screen) { return _screen.find(": tip \"") != std::string::npos; }

// The screens and panels on the contact sheet, the hover tips on their own.
void writeContactSheet() {
    writeSheets("contact-sheet", [](const std::string& _screen) { return !isHoverTipStop(_screen); });
    writeSheets("tips-sheet", [](const std::string& _screen) { return isHoverTipStop(_screen); });
}

void tour(bool _story) {
    qvtest::prepareRealWindows();
    qvtest::GameDriver::sOptions options = qvtest::tourOptions();
    options.keepFocus = true;
    // A player of an earlier run: the driver cannot type a new one's name
    // into a real window.
    options.commonFiles["profiles/profiles.xml"] =
        "<Profiles NextID='2' CurrentUser='Wilhelmina' NowPlaying='0'><Profile Name='Wilhelmina' ID='1'/></Profiles>";
    qvtest::cCursorWindow* window = nullptr;
    // The cursor rests in a corner, where it lights nothing up.
    qvtest::useRealWindow(options, window, platform::sPoint{799, 599});
    qvtest::GameDriver game(options);
    auto visit = [](const std::string& _screen) { capture(_screen); };
    if (_story)
        qvtest::tourStoryGame(game, visit);
    else
        qvtest::tourNormalGame(game, visit);
}

TEST(Shots, TheNormalGame) {
    std::string why;
    ASSERT_TRUE(qvtest::displayForTest(why)) << why;
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    tour(false);
}

TEST(Shots, TheStoryGame) {
    std::string why;
    ASSERT_TRUE(qvtest::displayForTest(why)) << why;
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    tour(true);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) g_folder = argv[1];
    std::filesystem::create_directories(g_folder);
    const int result = RUN_ALL_TESTS();
    writeContactSheet();
    return result;
}
