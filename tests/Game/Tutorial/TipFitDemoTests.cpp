// A tip's panel follows its text, on the demo data: every tip's text, in a
// blocking tip opened to each side of its point and in a flying tip opened to
// each side and slid along it as far as it goes, has every line inside the
// panel (clear of its rim), none under the arrow that reaches into the
// panel, and a blocking tip's OK button inside the panel below the last line;
// a text of fewer lines gets a shorter panel than the layout's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Text.h"
#include "Ui/TextButton.h"
#include "support/GameDriver.h"
#include "support/ScreenRect.h"
#include "support/Unavailable.h"

using namespace Engine;

namespace {

// How far a line keeps from the panel's sides (its rim and inner line), and
// from its top and bottom.
constexpr Float kSide = 14.0f;
constexpr Float kEnd = 6.0f;

qvtest::sRect laid(const cControl& _c) {
    const Vector2& p = _c.getPosition();
    const Vector2 half = _c.getSize() / 2;
    return {p.x - half.x, p.y - half.y, p.x + half.x, p.y + half.y};
}

// The lines of the text view that lie outside the panel or under the arrow.
void judgeLines(cMultilineText& _text, const qvtest::sRect& _panel, const qvtest::sRect& _arrow,
                const std::string& _where, std::vector<std::string>& _faults, Float& _lastBottom) {
    _lastBottom = _panel.top;
    for (cTextLine* line : _text.getLines()) {
        const qvtest::sRect r = qvtest::textRect(*line, line->getWidth(), line->getHeight());
        _lastBottom = std::max(_lastBottom, r.bottom);
        if (r.left < _panel.left + kSide || r.right > _panel.right - kSide || r.top < _panel.top + kEnd ||
            r.bottom > _panel.bottom - kEnd)
            _faults.push_back(_where + "line " + qvtest::str(r) + " leaves the panel " + qvtest::str(_panel));
        if (r.overlaps(_arrow, 0))
            _faults.push_back(_where + "line " + qvtest::str(r) + " under the arrow " + qvtest::str(_arrow));
    }
}

TEST(TipFitDemo, EveryTipsTextLiesInItsPanelOnEverySide) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(0);
    ASSERT_NE(screen, nullptr);
    cLevel& level = *screen->getLevel();
    cTutorial& tutorial = *cTutorial::getInstance();
    // The kinds of tip whose panel follows the text, and the panel's height
    // as the layout draws it.
    const struct {
        eTipType type;
        const char* name;
        Float layoutHeight;
    } kinds[] = {{TIP_BLOCKING, "blocking", 170}, {TIP_FLYING, "flying", 140}};
    for (const auto& kind : kinds) {
        std::vector<std::string> faults;
        int shorter = 0;
        for (Int id = 0; id < TIP_COUNT; ++id) {
            const auto tip = static_cast<eTip>(id);
            tutorial.clear();
            tutorial.forget(tip);
            // A point no field piece lies at: the tip opens where it is asked.
            const Vector2 point(400, 300);
            const std::string name = std::string(kind.name) + " " + WString(getTipName(id)).narrow();
            ASSERT_TRUE(tutorial.tryShowTip(tip, &level, &point, kind.type)) << name;
            iTip* shown = tutorial.getActiveTip();
            ASSERT_NE(shown, nullptr);
            if (shown->getSize().y < kind.layoutHeight) ++shorter;
            for (const bool left : {false, true})
                for (const bool above : {false, true}) {
                    std::string where = name + (left ? " left" : " right") + (above ? " above" : " below");
                    if (auto* blocking = dynamic_cast<cBlockingTip*>(shown)) {
                        blocking->placeAt(point, left, above);
                        const qvtest::sRect panel = laid(*blocking);
                        Float lastBottom = 0;
                        judgeLines(*blocking->getTextView(), panel, laid(*blocking->getArrow()), where + ": ", faults,
                                   lastBottom);
                        const qvtest::sRect ok = laid(*blocking->getOkButton());
                        if (!panel.contains(ok, kSide) || ok.bottom > panel.bottom - kEnd || ok.top < lastBottom)
                            faults.push_back(where + ": the OK button " + qvtest::str(ok) + " not inside the panel " +
                                             qvtest::str(panel) + " below the text");
                    }
                    auto* flying = dynamic_cast<cFlyingTip*>(shown);
                    if (!flying) continue;
                    // Where it stands, and slid back along its side or up or
                    // down beside its point as far as it goes.
                    const Vector2 most = flying->getMaxSlideBack();
                    for (const Vector2 slide : {Vector2(0, 0), Vector2(-most.x, 0), Vector2(0, -most.y)}) {
                        flying->placeAt(point, left, above, slide);
                        const std::string at = where + " slid (" + std::to_string(std::lround(slide.x)) + "," +
                                               std::to_string(std::lround(slide.y)) + "): ";
                        const qvtest::sRect panel = laid(*flying);
                        const qvtest::sRect arrow = laid(*flying->getArrow());
                        Float lastBottom = 0;
                        judgeLines(*flying->getTextView(), panel, arrow, at, faults, lastBottom);
                        // The arrow stands against the panel, its point off it.
                        if (arrow.intersect(panel).area() <= 0 || panel.containsPoint(point.x, point.y))
                            faults.push_back(at + "the arrow " + qvtest::str(arrow) + " off the panel " +
                                             qvtest::str(panel) + " or the panel over the point");
                    }
                }
        }
        tutorial.clear();
        EXPECT_GT(shorter, TIP_COUNT / 2) << kind.name << ": most tips say less than their layout's box holds";
        std::string report;
        for (size_t i = 0; i < faults.size() && i < 20; ++i) report += faults[i] + "\n";
        EXPECT_TRUE(faults.empty()) << kind.name << ": " << faults.size() << " faults, among them:\n" << report;
    }
    EXPECT_TRUE(game.leaveLevel());
}

}  // namespace
