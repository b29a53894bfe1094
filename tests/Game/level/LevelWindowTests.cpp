// A level in progress and then its finish panel in a real window under the
// virtual display, read back from the OpenGL device: the backdrop, the HUD's
// texts, the buildings and the panel's texts are drawn where their views
// stand. Each object is found on screen by
// drawing the same frame once more without it: what changes is what it drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Game/ScriptedPlayer.h"
#include "Game/buildings/Depot.h"
#include "Game/level/Game.h"
#include "Game/scenery/GameBack.h"
#include "Game/level/Level.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/level/Levels.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/Well.h"
#include "Ui/Control.h"
#include "Ui/Text.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "shell/MainLoop.h"
#include "system/Profile.h"
#include "graphics/Graphics.h"
#include "logic/Logic.h"
#include "platform/graphics/GLDevice.h"
#include "platform/window/Window.h"
#include "support/CursorWindow.h"
#include "support/GameDriver.h"
#include "support/OwnDisplay.h"
#include "support/SdlTestSupport.h"
#include "support/Unavailable.h"
#include "support/WindowTestSupport.h"

using namespace Engine;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The frame as the device draws it now, 800 x 600 packed ARGB.
std::vector<UInt> screenshot() {
    iLogic::getInstance()->drawProcess();
    std::vector<UInt> pixels;
    EXPECT_EQ(cGraphics::getInstance()->getDevice()->readBackBuffer({0, 0, kWidth, kHeight}, pixels),
              platform::gfx::kOk);
    return pixels;
}

// Where two frames differ: how many pixels, and their bounding box.
struct sChange {
    int count = 0;
    int left = kWidth, top = kHeight, right = -1, bottom = -1;
    // A text aligned to its position's side ends a glyph's bearing short of
    // it, so the point may lie `_margin` pixels outside.
    [[nodiscard]] bool contains(const Vector2& _p, Float _margin = 0) const {
        return _p.x >= left - _margin && _p.x <= right + _margin && _p.y >= top - _margin && _p.y <= bottom + _margin;
    }
};

sChange compare(const std::vector<UInt>& _a, const std::vector<UInt>& _b) {
    sChange change;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
            if (qvtest::samePixel(_a[i], _b[i])) continue;
            ++change.count;
            change.left = std::min(change.left, x);
            change.right = std::max(change.right, x);
            change.top = std::min(change.top, y);
            change.bottom = std::max(change.bottom, y);
        }
    return change;
}

// What the frame loses when the view is left out of it.
sChange drawnBy(cView& _view, const std::vector<UInt>& _frame) {
    _view.setVisible(false);
    const std::vector<UInt> without = screenshot();
    _view.setVisible(true);
    return compare(_frame, without);
}

// A view of the frame and how far from its position it may draw.
struct sObject {
    const char* name;
    cControl* view;
    Float reach;
};

// The view draws around its position and nowhere far from it.
void expectDrawnAround(const sObject& _object, const std::vector<UInt>& _frame) {
    SCOPED_TRACE(_object.name);
    ASSERT_NE(_object.view, nullptr);
    const Vector2 at = _object.view->getPosition();
    const sChange change = drawnBy(*_object.view, _frame);
    EXPECT_GT(change.count, 20);
    EXPECT_TRUE(change.contains(at, 4)) << "drawn in (" << change.left << ", " << change.top << ") - (" << change.right
                                     << ", " << change.bottom << "), view at " << at.x << ", " << at.y;
    EXPECT_GE(change.left, at.x - _object.reach);
    EXPECT_LE(change.right, at.x + _object.reach);
    EXPECT_GE(change.top, at.y - _object.reach);
    EXPECT_LE(change.bottom, at.y + _object.reach);
}

TEST(LevelWindow, ALevelInProgressAndItsFinishPanelAreDrawnWhereTheirViewsStand) {
    if (std::string why; !qvtest::displayForTest(why)) QV_UNAVAILABLE() << why;
    ASSERT_TRUE(qvtest::GameDriver::hasBuiltData()) << "no demo data in QV_DATA_DIR";
    qvtest::prepareRealWindows();

    qvtest::GameDriver::sOptions options;
    options.frameSeconds = 0.05f;
    options.keepFocus = true;
    // A player from an earlier run: the main menu comes without the
    // first-user panel.
    options.commonFiles["profiles/profiles.xml"] =
        "<Profiles NextID='2' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/></Profiles>";
    // The cursor rests in the sky's corner, where it lights no building up.
    qvtest::cCursorWindow* window = nullptr;
    qvtest::useRealWindow(options, window, platform::sPoint{790, 590});
    qvtest::GameDriver game(options);
    if (std::string why; !game.tryStart(why)) QV_UNAVAILABLE() << "no game window: " << why;

    cLevels::getInstance()->loadXML();
    cGame* screen = game.enterLevel(0);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(game.confirmStartPanel());
    ASSERT_TRUE(game.until([&] { return !screen->getLevel()->isFallingObjects(); }, 10, "the buildings landing"));
    ASSERT_TRUE(game.runFor(2));

    const std::vector<UInt> frame = screenshot();
    ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth) * kHeight);
    // Drawing the same state again gives the same frame.
    EXPECT_EQ(compare(frame, screenshot()).count, 0);

    // The backdrop fills the screen around the field.
    ASSERT_NE(screen->getBack(), nullptr);
    const sChange back = drawnBy(*screen->getBack(), frame);
    EXPECT_GT(back.count, kWidth * kHeight / 4) << "the backdrop";

    // Objects are drawn around their centres and nowhere far from them.
    cStatusPanel* hud = cStatusPanel::getInstance();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(cDepot::getInstance(), nullptr);
    ASSERT_NE(cWell::getInstance(), nullptr);
    const sObject objects[] = {
        {"the depot", cDepot::getInstance(), 150},
        {"the well", cWell::getInstance(), 150},
        {"the HUD's money", hud->getMoneyText(), 120},
        {"the HUD's clock", hud->getTimeText(), 120},
        {"the HUD's goal time", hud->getPerfectTimeText(), 120},
    };
    for (const sObject& object : objects) expectDrawnAround(object, frame);

    // The level ends as a won level ends: its time stands, the result is
    // noted and the finish panel counts the money into the bank.
    cLevel* level = screen->getLevel();
    level->setFinished(true);
    level->setLevelTime(95);
    level->updateLevelResult();
    cProfile::setInt(u"Level0", level->getMedal());
    Int newLevel = 0;
    cMainLoop::getInstance()->setNewCompletedLevel(newLevel);
    cLevelFinishPanel* panel = cLevelFinishPanel::getInstance();
    ASSERT_NE(panel, nullptr);
    panel->startShowing();
    ASSERT_TRUE(game.until([&] { return panel->isFlowsDone(); }, 60, "the counting"));
    // The award the level's end made due comes over the panel first; the
    // player confirms it.
    qvtest::closeAwards(game, 60, [](Int) {}, [] {});
    ASSERT_TRUE(panel->isEnabled());
    ASSERT_TRUE(game.runFor(1));
    const std::vector<UInt> finished = screenshot();
    EXPECT_EQ(panel->getLevelNameText()->getText(), u"Meadow");
    const sChange whole = drawnBy(*panel, finished);
    EXPECT_GT(whole.count, 200 * 200) << "the panel";
    EXPECT_TRUE(whole.contains(panel->getOkButton()->getPosition()));
    const sObject parts[] = {
        {"the level's name", panel->getLevelNameText(), 150},
        {"the level's time", panel->getTimeTextValue(), 120},
        {"the bank", panel->getBankmoneyTextValue(), 120},
        {"the OK button", panel->getOkButton(), 120},
    };
    for (const sObject& part : parts) expectDrawnAround(part, finished);
    game.stop();
}

}  // namespace
