// Where a tutorial's tip stands when it points into the field, on the demo
// data. Animals, enemies, goods and cages can be anywhere the animals walk,
// so the tips that point at them are judged at every point of a grid over
// the walking zone, at the point of every building and plot and at every
// building's upgrade button, in every level of both modes, for each kind of
// tip that points into the field (a blocking tip, a flying tip hanging under
// what it explains), all placed by one rule: the tip opens beside its point
// (towards the screen's centre where nothing is in the way), stays wholly on
// the screen, keeps its panel off the point and puts its arrow's corner on
// the point, or, at a building's or a plot's ground point, on that
// building's picture; at an upgrade button its arrow's corner is on the
// button and the arrow beside it, off its price. A tip may slide its
// body along its side towards its point: its arrow still stands against its
// panel. (What else a tip lies over
// is the layout check's matter, on the screens its tour visits: a blocking
// tip holds the level until OK, and a flying tip takes no click, see
// TipClickDemoTests.)
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/buildings/House.h"
#include "Game/buildings/HousePlace.h"
#include "Game/buildings/Upgrade.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Ui/ScreenArea.h"
#include "support/GameDriver.h"
#include "support/ScreenRect.h"
#include "support/Unavailable.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

constexpr Float kStep = 25.0f;

struct sPoint {
    Vector2 at;
    // The picture of the building or plot whose ground point it is, or of
    // the building whose upgrade button it is at; empty for a point of the
    // grid.
    qvtest::sRect building;
    // The upgrade button the point is at; empty elsewhere.
    qvtest::sRect button;
};

// The points a tip can be shown at in the level now running.
std::vector<sPoint> pointsOf(const cLevel& _level) {
    std::vector<sPoint> points;
    const Rect zone = _level.getMovingZone().OutsideRect;
    for (Float y = zone.y1; y <= zone.y2; y += kStep)
        for (Float x = zone.x1; x <= zone.x2; x += kStep) points.push_back({Vector2(x, y), {}});
    for (cHouse* house : qvtest::GameDriver::live<cHouse>())
        if (house && house->isVisible())
            points.push_back({house->getGroundPos() + house->getFieldOffset(), qvtest::spriteRect(house->getSprite())});
    for (cHousePlace* plot : cHousePlace::allPlaces)
        if (plot && plot->isVisible())
            points.push_back({plot->getGroundPosition(), qvtest::spriteRect(plot->getSprite()), {}});
    // At a button: its lower corner below the screen's middle, its upper one
    // above it, a few pixels in, as the building asks for its tip. A point
    // of the grid on a button names the button too.
    for (cUpgradeButton* button : cUpgradeButton::allButtons) {
        auto* building = dynamic_cast<cControl*>(button->getParent());
        if (!button->isVisible() || !building || !building->isVisible()) continue;
        const qvtest::sRect drawn = qvtest::spriteRect(button->getSprite());
        const qvtest::sRect owner = qvtest::spriteRect(building->getSprite());
        for (sPoint& point : points)
            if (point.building.area() == 0 && drawn.containsPoint(point.at.x, point.at.y))
                point = {point.at, owner, drawn};
        const Vector2 half = button->getSize() / 2;
        const Vector2& at = button->getPosition();
        const Float edge = at.y > screenSize().y * 0.5f ? 4 - half.y : half.y - 4;
        points.push_back({at + Vector2(6 - half.x, edge), owner, drawn});
    }
    return points;
}

// Every building's upgrade button shown, as once the shop has sold more than
// the building stands at.
void showUpgradeButtons() {
    for (cUpgradeButton* button : cUpgradeButton::allButtons) {
        const auto* building = dynamic_cast<const cUpgrade*>(button->getParent());
        if (!building) continue;
        cProfile::setUInt(modeKey(cUpgrade::itemNames[building->getItem()]), static_cast<UInt>(cLevel::UPGRADE_LEVELS));
        button->updateButton();
    }
}

// What is wrong with the tip standing for point _p, empty when nothing.
std::string faultOf(iTip& _tip, cPicture* _arrow, const sPoint& _point) {
    const Vector2& p = _point.at;
    const Vector2 screen = screenSize();
    const qvtest::sRect panel = qvtest::spriteRect(_tip.getSprite());
    const qvtest::sRect onScreen{0, 0, screen.x, screen.y};
    if (!onScreen.contains(panel, 0)) return "its panel " + qvtest::str(panel) + " leaves the screen";
    // The body opens beside the point; a flying tip towards the screen's
    // centre.
    if (panel.left < p.x && panel.right > p.x && panel.top < p.y && panel.bottom > p.y)
        return "its panel " + qvtest::str(panel) + " lies over the point";
    if (_arrow) {
        const qvtest::sRect arrow = qvtest::spriteRect(_arrow->getSprite());
        if (arrow.intersect(panel).area() <= 0)
            return "its arrow " + qvtest::str(arrow) + " stands apart from its panel " + qvtest::str(panel);
    }
    const qvtest::sRect& b = _point.building;
    const qvtest::sRect& button = _point.button;
    if (button.area() > 0) {
        const qvtest::sRect arrow = _arrow ? qvtest::spriteRect(_arrow->getSprite()) : qvtest::sRect{};
        if (_arrow &&
            (arrow.intersect(button).area() * 4 > button.area() ||
             !(button.containsPoint(arrow.left, arrow.top) || button.containsPoint(arrow.right, arrow.top) ||
               button.containsPoint(arrow.left, arrow.bottom) || button.containsPoint(arrow.right, arrow.bottom))))
            return "its arrow " + qvtest::str(arrow) + " lies across the button " + qvtest::str(button) +
                   " or has no corner on it";
        return {};
    }
    if (_arrow) {
        const qvtest::sRect arrow = qvtest::spriteRect(_arrow->getSprite());
        const auto near = [](Float _a, Float _b) { return std::fabs(_a - _b) < 1.0f; };
        const bool onPoint = (near(arrow.left, p.x) || near(arrow.right, p.x)) &&
                             (near(arrow.top, p.y) || near(arrow.bottom, p.y));
        // At a building, its corner on the building's picture.
        bool onBuilding = false;
        for (const Float x : {arrow.left, arrow.right})
            for (const Float y : {arrow.top, arrow.bottom})
                onBuilding = onBuilding || (b.area() > 0 && b.containsPoint(x, y));
        if (!onPoint && !onBuilding) return "its arrow " + qvtest::str(arrow) + " has no corner on the point";
    }
    return {};
}

struct ModeReset {
    ~ModeReset() { isStoryMode = false; }
};

TEST(TipPlacementDemo, ATipPointingIntoTheFieldOpensBesideItsPointWhereverThePointIs) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    const ModeReset reset;
    // A tip that holds the level (an animal that landed or starves, the cat,
    // the dog, a bear, a building's upgrade) and one that moves with what it
    // points at (a good, a cage, a bear to click, the well).
    const struct {
        eTip tip;
        eTipType type;
    } kinds[] = {{Tip_PetsHungry, TIP_BLOCKING}, {Tip_Product, TIP_FLYING}};
    std::vector<std::string> faults;
    size_t judged = 0;
    for (const bool story : {false, true}) {
        isStoryMode = story;
        size_t count = 0;
        for (Int index = 0;; ++index) {
            const std::string where = std::string(story ? "story" : "normal") + " level " + std::to_string(index);
            qvtest::GameDriver game;
            cGame* screen = game.startLevel(index);
            ASSERT_NE(screen, nullptr) << where;
            count = cLevels::getInstance()->records.size();
            cLevel& level = *screen->getLevel();
            cTutorial& tutorial = *cTutorial::getInstance();
            showUpgradeButtons();
            game.step();
            for (const auto& kind : kinds) {
                for (const sPoint& point : pointsOf(level)) {
                    const Vector2 p = point.at;
                    tutorial.clear();
                    tutorial.forget(kind.tip);
                    ASSERT_TRUE(tutorial.tryShowTip(kind.tip, &level, &p, kind.type)) << where;
                    iTip* tip = tutorial.getActiveTip();
                    ASSERT_NE(tip, nullptr);
                    cPicture* arrow = nullptr;
                    if (auto* blocking = dynamic_cast<cBlockingTip*>(tip)) arrow = blocking->getArrow();
                    if (auto* flying = dynamic_cast<cFlyingTip*>(tip)) {
                        // A flying tip places itself again as it runs.
                        flying->process();
                        arrow = flying->getArrow();
                    }
                    ++judged;
                    const std::string fault = faultOf(*tip, arrow, point);
                    if (fault.empty()) continue;
                    std::string line = where;
                    line.append(": ").append(WString(getTipName(kind.tip)).narrow());
                    line.append(" at (").append(std::to_string(std::lround(p.x))).append(",");
                    line.append(std::to_string(std::lround(p.y))).append("): ").append(fault);
                    faults.push_back(line);
                }
            }
            tutorial.clear();
            ASSERT_TRUE(game.leaveLevel()) << where;
            if (static_cast<size_t>(index) + 1 >= count) break;
        }
        EXPECT_GT(count, 1u);
    }
    EXPECT_GT(judged, 1000u);
    std::string report;
    for (size_t i = 0; i < faults.size() && i < 20; ++i) report += faults[i] + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << judged << " placements are wrong, among them:\n"
                                << report;
}

}  // namespace
