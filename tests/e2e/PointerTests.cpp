// The pointer as absolute devices move it (a tablet, a touch screen, a
// remote desktop, XTest's absolute motion): it jumps from one place to the
// next with no relative motion in between, and may jump into and out of the
// window. The shipped program must follow it all the same: a button's look,
// an award's tip and a click on a panel that just came up under the resting
// pointer. Every motion here is one absolute jump; no test nudges the
// pointer to wake a control up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/RealGame.h"
#include "support/WindowTestSupport.h"

using namespace qvtest;
using namespace std::chrono_literals;

namespace {

// How long a look may take to follow the pointer (a few frames under the
// sanitizers and the software renderer; a deadline for a loaded machine, the
// wait ends as soon as the look follows).
constexpr auto kFollow = 20s;

constexpr float kCreditsBackY = kExitY;

const platform::image::sImage& dataPicture(const std::string& _file) {
    static std::vector<std::pair<std::string, platform::image::sImage>> cache;
    for (const auto& [file, image] : cache)
        if (file == _file) return image;
    cache.emplace_back(_file, readImage(std::filesystem::path(std::getenv("QV_DATA_DIR")) / _file));
    return cache.back().second;
}

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.failure().empty()) << x.failure();
        game = std::make_unique<RealGame>(x);
        ASSERT_TRUE(game->failure().empty()) << game->failure();
        ASSERT_TRUE(game->skipLogos(kScreen)) << "no main menu after the logos";
        ASSERT_TRUE(game->waitUntilShown(shown::firstUser, kScreen)) << "no first-player panel";
        x.type("Ann");
        x.tap("Return");
        ASSERT_TRUE(game->waitUntilShown(shown::menu, kPanel)) << "Return did not confirm the name";
        outside();
    }
    void TearDown() override {
        if (HasFailure() && game) game->keepScreen("end");
        game.reset();
    }

    // One absolute jump to a point of the virtual screen, or out of the
    // window (right of it).
    void jump(float _vx, float _vy) { game->moveTo(_vx, _vy); }
    void outside() {
        int sx = 0, sy = 0;
        game->at(800, 300, sx, sy);
        x.moveTo(std::min(sx + 40, x.width() - 1), sy);
    }
    // A press and a release where the pointer rests.
    void clickHere() {
        x.button(1, true);
        std::this_thread::sleep_for(60ms);
        x.button(1, false);
    }

    // Which frame of a button strip (four frames side by side: normal,
    // hover, pressed, disabled) the button centred at (vx, vy) shows: its
    // ends and its top band, where no text lies, are compared; -1 when none
    // matches.
    int buttonFrame(const std::string& _strip, float _vx, float _vy) {
        const platform::image::sImage& image = dataPicture(_strip);
        const int w = static_cast<int>(image.width) / 4;
        const int h = static_cast<int>(image.height);
        const std::vector<std::pair<int, int>> spots = {{10, h / 2}, {w - 10, h / 2}, {w / 2, 5}, {14, h - 8}};
        for (int frame = 0; frame < 4; ++frame) {
            bool all = true;
            for (const auto& [px, py] : spots) {
                int sx = 0, sy = 0;
                game->at(_vx - static_cast<float>(w) / 2 + static_cast<float>(px),
                         _vy - static_cast<float>(h) / 2 + static_cast<float>(py), sx, sy);
                const std::uint32_t expected =
                    image.pixels[static_cast<std::size_t>(py) * image.width + static_cast<std::size_t>(frame * w + px)];
                if (!samePixel(x.pixel(sx, sy), expected)) {
                    all = false;
                    break;
                }
            }
            if (all) return frame;
        }
        return -1;
    }
    bool waitForFrame(const std::string& _strip, float _vx, float _vy, int _frame) {
        return waitFor([&] { return buttonFrame(_strip, _vx, _vy) == _frame; }, kFollow);
    }

    // Whether the award tip of the award button at (ax, ay) is up: the tip
    // stands beside its award towards the screen's centre (awards of the
    // upper left quarter only: their tip is not mirrored).
    bool showsTipOf(float _ax, float _ay) {
        const platform::image::sImage& image = dataPicture("Awards/award_tip.png");
        const float h = static_cast<float>(image.height);
        // The layout's offset of the tip from its award.
        const float left = _ax + 20;
        const float top = _ay + 10;
        // The lower part of its left edge: a long text may run over the
        // upper part.
        for (const int py : {static_cast<int>(h * 0.68f), static_cast<int>(h * 0.77f)}) {
            const int px = 8;
            int sx = 0, sy = 0;
            game->at(left + static_cast<float>(px), top + static_cast<float>(py), sx, sy);
            const std::uint32_t expected =
                image.pixels[static_cast<std::size_t>(py) * image.width + static_cast<std::size_t>(px)];
            if (!samePixel(x.pixel(sx, sy), expected)) return false;
        }
        return true;
    }

    XSession x;
    std::unique_ptr<RealGame> game;
};

constexpr const char* kButton = "Common/button.png";

}  // namespace

TEST_F(PointerTest, AMainMenuButtonHighlightsWhenThePointerJumpsOnAndEndsWhenItJumpsOff) {
    ASSERT_TRUE(waitForFrame(kButton, 400, kPlayY, 0)) << "Play does not look normal at the start";
    struct Step {
        const char* what;
        float vx, vy;  // vx < 0: out of the window
        int play, options;
    };
    const Step steps[] = {
        {"into the window onto Play", 400, kPlayY, 1, 0},
        {"from Play onto Options", 420, kOptionsY, 0, 1},
        {"off every button, inside the window", 100, 560, 0, 0},
        {"onto Play again", 380, kPlayY + 10, 1, 0},
        {"out of the window", -1, 0, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.vx < 0)
            outside();
        else
            jump(s.vx, s.vy);
        EXPECT_TRUE(waitForFrame(kButton, 400, kPlayY, s.play)) << "Play shows " << buttonFrame(kButton, 400, kPlayY);
        EXPECT_TRUE(waitForFrame(kButton, 400, kOptionsY, s.options))
            << "Options shows " << buttonFrame(kButton, 400, kOptionsY);
        // And it stays so while the pointer rests.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(buttonFrame(kButton, 400, kPlayY), s.play);
    }
}

TEST_F(PointerTest, AnAwardsTipOpensOnAJumpFollowsToTheNextAwardAndEndsWhenThePointerLeaves) {
    jump(400, kAwardsY);
    clickHere();
    ASSERT_TRUE(game->waitUntilShown(shown::awards, kPanel)) << "no awards gallery";
    outside();
    // The first two awards of the top row.
    constexpr float a1x = 150, a2x = 250, ay = 130;
    std::this_thread::sleep_for(500ms);
    ASSERT_FALSE(showsTipOf(a1x, ay));
    ASSERT_FALSE(showsTipOf(a2x, ay));
    struct Step {
        const char* what;
        float vx, vy;
        bool tip1, tip2;
    };
    const Step steps[] = {
        {"into the window onto the first award", a1x, ay, true, false},
        {"onto the second award", a2x + 10, ay - 5, false, true},
        {"back onto the first", a1x - 10, ay + 10, true, false},
        {"off the awards, inside the window", 700, 560, false, false},
        {"onto the second again", a2x, ay, false, true},
        {"out of the window", -1, 0, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.vx < 0)
            outside();
        else
            jump(s.vx, s.vy);
        EXPECT_TRUE(waitFor([&] { return showsTipOf(a1x, ay) == s.tip1 && showsTipOf(a2x, ay) == s.tip2; }, kFollow))
            << "first tip " << showsTipOf(a1x, ay) << ", second tip " << showsTipOf(a2x, ay);
        // Resting, the tip stays as it is.
        std::this_thread::sleep_for(400ms);
        EXPECT_EQ(showsTipOf(a1x, ay), s.tip1);
        EXPECT_EQ(showsTipOf(a2x, ay), s.tip2);
    }
}

// A panel that comes up under the resting pointer answers the first click
// on its button: the credits panel's way back lies where the main screen's
// Exit is, so after going back the pointer rests on Exit as the menu comes
// up again, and on the exit question's No the same way back.
TEST_F(PointerTest, AFreshlyShownPanelsButtonAnswersTheFirstClick) {
    jump(400, kCreditsY);
    clickHere();
    ASSERT_TRUE(game->waitUntilShown(shown::credits, kPanel)) << "Credits did not answer the first click";
    std::this_thread::sleep_for(1s);
    jump(400, kCreditsBackY);
    clickHere();
    ASSERT_TRUE(waitFor([&] { return game->shows(shown::menu) && !game->shows(shown::credits); }, kPanel))
        << "the credits panel's button did not answer the first click";
    // The menu came up under the pointer, which has not moved since.
    std::this_thread::sleep_for(1s);
    clickHere();
    ASSERT_TRUE(game->waitUntilShown(shown::exitQuestion, kPanel))
        << "Exit, shown under the resting pointer, did not answer the first click";
    std::this_thread::sleep_for(1s);
    jump(495, 400);  // No
    clickHere();
    EXPECT_TRUE(waitFor([&] { return !game->shows(shown::exitQuestion) && game->shows(shown::menu); }, kPanel))
        << "No did not answer the first click";
}

// The story game's comic pages, each continued by its button: one click
// each, the pointer resting on the button while the next page comes up.
TEST_F(PointerTest, EachComicPageIsContinuedByOneClick) {
    jump(400, kStoryY);
    clickHere();
    ASSERT_TRUE(game->waitUntilShown(shown::comics, kScreen)) << "no comic after Story game";
    jump(680, 544);
    // The demo's first comic has two pages.
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        std::this_thread::sleep_for(2s);  // the page has faded in
        ASSERT_TRUE(game->shows(shown::comics)) << "the comic ended early";
        clickHere();
    }
    EXPECT_TRUE(waitFor([&] { return !game->shows(shown::comics); }, kScreen))
        << "two clicks did not end the comic's two pages";
}
