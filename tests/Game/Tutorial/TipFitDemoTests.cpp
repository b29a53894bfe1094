// A blocking tip's panel follows its text, on the demo data: every tip's text,
// in a blocking tip opened to each side of its point, has every line inside
// the panel (clear of its rim), none under the arrow that reaches into the
// panel's corner, and the OK button inside the panel below the last line; a
// text of fewer lines gets a shorter panel than the layout's.
#include <gtest/gtest.h>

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

TEST(TipFitDemo, EveryTipsTextLiesInItsPanelOnEverySide) {
    if (!qvtest::GameDriver::hasBuiltData()) QV_UNAVAILABLE() << "no demo data";
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(0);
    ASSERT_NE(screen, nullptr);
    cLevel& level = *screen->getLevel();
    cTutorial& tutorial = *cTutorial::getInstance();
    std::vector<std::string> faults;
    int shorter = 0;
    for (Int id = 0; id < TIP_COUNT; ++id) {
        const auto tip = static_cast<eTip>(id);
        tutorial.clear();
        tutorial.forget(tip);
        // A point no field piece lies at: the tip opens where it is asked.
        const Vector2 point(400, 300);
        ASSERT_TRUE(tutorial.tryShowTip(tip, &level, &point, TIP_BLOCKING)) << WString(getTipName(id)).narrow();
        auto* blocking = dynamic_cast<cBlockingTip*>(tutorial.getActiveTip());
        ASSERT_NE(blocking, nullptr);
        if (blocking->getSize().y < 170) ++shorter;
        for (const bool left : {false, true})
            for (const bool above : {false, true}) {
                blocking->placeAt(point, left, above);
                const qvtest::sRect panel = laid(*blocking);
                const qvtest::sRect arrow = laid(*blocking->getArrow());
                const qvtest::sRect ok = laid(*blocking->getOkButton());
                std::string where = WString(getTipName(id)).narrow() + (left ? " left" : " right") +
                                    (above ? " above" : " below") + ": ";
                Float lastBottom = panel.top;
                for (cTextLine* line : blocking->getTextView()->getLines()) {
                    const qvtest::sRect r = qvtest::textRect(*line, line->getWidth(), line->getHeight());
                    lastBottom = std::max(lastBottom, r.bottom);
                    if (r.left < panel.left + kSide || r.right > panel.right - kSide || r.top < panel.top + kEnd ||
                        r.bottom > panel.bottom - kEnd)
                        faults.push_back(where + "line " + qvtest::str(r) + " leaves the panel " + qvtest::str(panel));
                    if (r.overlaps(arrow, 0))
                        faults.push_back(where + "line " + qvtest::str(r) + " under the arrow " + qvtest::str(arrow));
                }
                if (!panel.contains(ok, kSide) || ok.bottom > panel.bottom - kEnd || ok.top < lastBottom)
                    faults.push_back(where + "the OK button " + qvtest::str(ok) + " not inside the panel " +
                                     qvtest::str(panel) + " below the text");
            }
    }
    tutorial.clear();
    EXPECT_TRUE(game.leaveLevel());
    EXPECT_GT(shorter, TIP_COUNT / 2) << "most tips say less than their layout's box holds";
    std::string report;
    for (size_t i = 0; i < faults.size() && i < 20; ++i) report += faults[i] + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, among them:\n" << report;
}

}  // namespace
