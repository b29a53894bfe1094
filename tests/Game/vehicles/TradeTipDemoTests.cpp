// The trade screens' tutorial tips on the demo level that opens the market,
// through the shared driver: the sell screen explains itself, then its
// sell-one button, then its sell-all button; the buy screen explains itself,
// then its buy buttons. Each tip stays until OK and leaves its screen
// working, every button as it was: its words ask for clicks on them. A
// screen cancelled
// while one of its tips comes up takes the tip with it: none is left over
// the level, and the level takes clicks again.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Common/GameMode.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/AirplaneScreen.h"
#include "Game/vehicles/AirplaneUI.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/buildings/Depot.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/goods/Product.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Ui/Letter.h"
#include "Ui/TextButton.h"
#include "Ui/TextGlyph.h"
#include "support/GameDriver.h"
#include "system/Profile.h"

using namespace Engine;

namespace {

using qvtest::kWait;
// The demo catalogue's level whose market is open.
constexpr Int kMarketLevel = 2;

// The sell screen's button tips, each as it comes up: the tips OKed before
// it, and the tip itself.
struct sSellTipCase {
    const char* name;
    std::vector<eTip> seenFirst;
    eTip comingUp;
};
const sSellTipCase kSellTipCases[] = {
    {"sell one", {Tip_DepotInside}, Tip_DepotSell1Button},
    {"sell all", {Tip_DepotInside, Tip_DepotSell1Button}, Tip_DepotSellMaxButton},
};

// The digits a line draws, read from the pictures it draws (its sprite
// list, or its letters): each one's cut of the font image matched against
// the font's digits ('?' for one that is none of them). What a player reads,
// whatever text the line holds.
std::string drawnDigits(cTextLine& _line) {
    std::vector<std::pair<Float, Float>> cuts;
    if (_line.getLetters().empty()) {
        for (const iGraphics::sSprite& sprite : _line.getSprites()) cuts.emplace_back(sprite.m_left, sprite.m_right);
    } else {
        for (const cLetter* letter : _line.getLetters())
            if (letter->isVisible()) cuts.emplace_back(letter->getTextureRect().x1, letter->getTextureRect().x2);
    }
    std::string drawn;
    auto near = [](Float _a, Float _b) { return std::fabs(_a - _b) < 1e-4f; };
    for (const auto& [left, right] : cuts) {
        char read = '?';
        for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
            text::sGlyph glyph;
            if (text::getGlyph(_line.getFont(), digit, glyph) && near(glyph.left, left) && near(glyph.right, right))
                read = static_cast<char>(digit);
        }
        drawn += read;
    }
    return drawn;
}

eTip activeTipId() {
    cTutorial* tutorial = cTutorial::getInstance();
    return tutorial && tutorial->getActiveTip() ? tutorial->getActiveTipId() : TIP_NONE;
}

// Waits for tip _tip, checks that it stops _screen, presses its OK and
// waits for it to go. The screen's next tip may follow in the very frame the
// tip goes, so only that this tip is no longer the active one is awaited.
void okTip(qvtest::GameDriver& _game, eTip _tip, cView& _screen) {
    SCOPED_TRACE(WString(getTipName(_tip)).narrow());
    ASSERT_TRUE(_game.until([&] { return activeTipId() == _tip; }, kWait, "the tip"));
    cTutorial& tutorial = *cTutorial::getInstance();
    auto* tip = dynamic_cast<cBlockingTip*>(tutorial.getActiveTip());
    ASSERT_NE(tip, nullptr);
    // It stands and leaves the screen working: its words ask for clicks on
    // the screen's buttons.
    ASSERT_TRUE(_game.until([&] { return !tutorial.isBlockPending(); }, 3, "the tip to stand"));
    EXPECT_EQ(tutorial.getBlockedView(), nullptr);
    EXPECT_TRUE(_screen.isOwnEnabled());
    EXPECT_TRUE(cProfile::getBool(getTipName(_tip)));
    ASSERT_TRUE(_game.until([&] { return tip->getOkButton()->isReady(); }, 3, "the tip's OK"));
    _game.click(*tip->getOkButton());
    ASSERT_TRUE(_game.until([&] { return activeTipId() != _tip; }, 3, "the tip to go"));
}

TEST(TradeTipDemo, EachTradeScreenExplainsItselfAndItsButtonsOnce) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(
        kMarketLevel, u"Anne",
        {Tip_DepotInside, Tip_DepotSell1Button, Tip_DepotSellMaxButton, Tip_AirplaneInside, Tip_AirplaneBuyButtons});
    ASSERT_NE(screen, nullptr);
    cLevel* level = screen->getLevel();

    // The sell screen, with goods to sell.
    cDepot& depot = *cDepot::getInstance();
    depot.addProduct(PRODUCT_WOOL, 3);
    Vector2 at = depot.getGroundPos() + depot.getFieldOffset();
    game.clickAt(at.x, at.y);
    cCarScreen& sell = *cCarScreen::getInstance();
    ASSERT_TRUE(game.until([&] { return sell.isVisible(); }, 3, "the sell screen"));
    ASSERT_NO_FATAL_FAILURE(okTip(game, Tip_DepotInside, sell));
    ASSERT_NO_FATAL_FAILURE(okTip(game, Tip_DepotSell1Button, sell));
    ASSERT_NO_FATAL_FAILURE(okTip(game, Tip_DepotSellMaxButton, sell));
    ASSERT_TRUE(game.runFor(2));
    EXPECT_EQ(activeTipId(), TIP_NONE);
    ASSERT_TRUE(game.until([&] { return sell.isReady(); }, 3, "the sell screen"));
    game.click(*sell.getCancelButton());
    ASSERT_TRUE(game.until([&] { return level->isReady(); }, 5, "the level back"));

    // The buy screen.
    ASSERT_TRUE(level->isAirplaneAccessible());
    cAirplane& airplane = *cAirplane::getInstance();
    at = airplane.getGroundPos() + airplane.getFieldOffset();
    game.clickAt(at.x, at.y);
    cAirplaneScreen& buy = *cAirplaneScreen::getInstance();
    ASSERT_TRUE(game.until([&] { return buy.isVisible(); }, 3, "the buy screen"));
    ASSERT_NO_FATAL_FAILURE(okTip(game, Tip_AirplaneInside, buy));
    ASSERT_NO_FATAL_FAILURE(okTip(game, Tip_AirplaneBuyButtons, buy));
    ASSERT_TRUE(game.runFor(2));
    EXPECT_EQ(activeTipId(), TIP_NONE);
    EXPECT_TRUE(buy.isOwnEnabled());
    EXPECT_TRUE(game.leaveLevel());
}

// The sell screen cancelled as each of its button tips comes up (before it
// stands and blocks the screen): the tip goes with the screen, and no tip of
// the screen comes over the level afterwards.
TEST(TradeTipDemo, ACancelledSellScreenLeavesNoneOfItsTipsOnTheLevel) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(kMarketLevel, u"Anne",
                                    {Tip_DepotInside, Tip_DepotSell1Button, Tip_DepotSellMaxButton});
    ASSERT_TRUE(screen && !HasFailure());
    cLevel* level = screen->getLevel();
    cDepot& depot = *cDepot::getInstance();
    cCarScreen& sell = *cCarScreen::getInstance();
    cTutorial& tutorial = *cTutorial::getInstance();
    for (const sSellTipCase& c : kSellTipCases) {
        SCOPED_TRACE(c.name);
        // The screen's tips come again from the first.
        for (eTip tip : {Tip_DepotInside, Tip_DepotSell1Button, Tip_DepotSellMaxButton}) tutorial.forget(tip);
        depot.addProduct(PRODUCT_WOOL, 3);
        const Vector2 at = depot.getGroundPos() + depot.getFieldOffset();
        game.clickAt(at.x, at.y);
        ASSERT_TRUE(game.until([&] { return sell.isVisible(); }, 3, "the sell screen"));
        for (eTip tip : c.seenFirst) ASSERT_NO_FATAL_FAILURE(okTip(game, tip, sell));
        ASSERT_TRUE(game.until([&] { return activeTipId() == c.comingUp; }, kWait, "the tip coming up"));
        ASSERT_TRUE(tutorial.isBlockPending());
        ASSERT_TRUE(sell.getCancelButton()->isEnabled());
        game.click(*sell.getCancelButton());
        EXPECT_EQ(activeTipId(), TIP_NONE) << "a tip of the cancelled screen";
        ASSERT_TRUE(game.until([&] { return level->isReady(); }, 5, "the level back"));
        ASSERT_TRUE(game.runFor(3));
        EXPECT_EQ(activeTipId(), TIP_NONE) << "a tip of the closed screen over the level";
        EXPECT_EQ(tutorial.getBlockedView(), nullptr);
        EXPECT_FALSE(sell.isVisible());
        EXPECT_FALSE(sell.isOwnEnabled());
        EXPECT_TRUE(level->isReady());
    }
    EXPECT_TRUE(game.leaveLevel());
}

// A sale made as a sell button's tip comes up (before it stands) empties the
// row the tip points at, and the rows close up: the tip goes with the sale,
// and neither sell tip comes afterwards, on this opening or the next. The
// screen's own tip, about the screen and no row, has been had by then.
TEST(TradeTipDemo, ASaleEndsTheSellTipsAndNoneIsLeftPointingAtAGoneRow) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(kMarketLevel, u"Anne",
                                    {Tip_DepotInside, Tip_DepotSell1Button, Tip_DepotSellMaxButton});
    ASSERT_TRUE(screen && !HasFailure());
    cLevel* level = screen->getLevel();
    cDepot& depot = *cDepot::getInstance();
    cCarScreen& sell = *cCarScreen::getInstance();
    cTutorial& tutorial = *cTutorial::getInstance();
    auto open = [&] {
        const Vector2 at = depot.getGroundPos() + depot.getFieldOffset();
        game.clickAt(at.x, at.y);
        return game.until([&] { return sell.isReady(); }, 3, "the sell screen");
    };
    for (const sSellTipCase& c : kSellTipCases) {
        SCOPED_TRACE(c.name);
        for (eTip tip : {Tip_DepotInside, Tip_DepotSell1Button, Tip_DepotSellMaxButton}) tutorial.forget(tip);
        // Two rows of goods: selling one closes the rows up.
        depot.addProduct(PRODUCT_WOOL, 2);
        depot.addProduct(PRODUCT_STONE, 2);
        ASSERT_TRUE(open());
        for (eTip tip : c.seenFirst) ASSERT_NO_FATAL_FAILURE(okTip(game, tip, sell));
        ASSERT_TRUE(game.until([&] { return activeTipId() == c.comingUp; }, kWait, "the tip coming up"));
        ASSERT_TRUE(tutorial.isBlockPending());
        // The row the tip points at, sold whole.
        const cCarScreen::cProductLine* row = c.comingUp == Tip_DepotSell1Button ? sell.getLowestShownProductLine()
                                                                                 : sell.getFirstShownProductLine();
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->SellAllButton->isEnabled());
        game.click(*row->SellAllButton);
        ASSERT_FALSE(row->isVisible()) << "the sold row";
        EXPECT_EQ(activeTipId(), TIP_NONE) << "a sell tip left pointing at the sold row";
        ASSERT_TRUE(game.runFor(3));
        EXPECT_EQ(activeTipId(), TIP_NONE) << "a sell tip after the first sale";
        EXPECT_EQ(tutorial.getBlockedView(), nullptr);
        EXPECT_TRUE(sell.isOwnEnabled());
        // Cancelled (the goods go back) and opened again: still none.
        game.click(*sell.getCancelButton());
        ASSERT_TRUE(game.until([&] { return level->isReady(); }, 5, "the level back"));
        ASSERT_TRUE(open());
        ASSERT_TRUE(sell.getFirstShownProductLine() && sell.getFirstShownProductLine()->Sell1Button->isEnabled());
        ASSERT_TRUE(game.runFor(3));
        EXPECT_EQ(activeTipId(), TIP_NONE) << "a sell tip on the next opening";
        game.click(*sell.getCancelButton());
        ASSERT_TRUE(game.until([&] { return level->isReady(); }, 5, "the level back"));
    }
    EXPECT_TRUE(game.leaveLevel());
}

// Which of the sell screen's buttons work stays as it is from the first
// frame of each of its tips until the tip goes: none turns grey as the tip
// comes to stand, nor does the tip's OK take a press before it is drawn
// enabled. The sell-all tip asks for a click on All: that click, while the
// tip stands, sells the row.
TEST(TradeTipDemo, ASellTipLeavesTheScreensButtonsAsTheyAreAndItsAllSells) {
    qvtest::GameDriver game;
    cGame* screen = game.startLevel(kMarketLevel, u"Anne",
                                    {Tip_DepotInside, Tip_DepotSell1Button, Tip_DepotSellMaxButton});
    ASSERT_TRUE(screen && !HasFailure());
    cDepot& depot = *cDepot::getInstance();
    cCarScreen& sell = *cCarScreen::getInstance();
    cTutorial& tutorial = *cTutorial::getInstance();
    depot.addProduct(PRODUCT_WOOL, 3);
    const Vector2 at = depot.getGroundPos() + depot.getFieldOffset();
    game.clickAt(at.x, at.y);
    ASSERT_TRUE(game.until([&] { return sell.isVisible(); }, 3, "the sell screen"));
    auto buttons = [&] {
        std::vector<cTextAnimButton*> all{sell.getOkButton(), sell.getCancelButton()};
        if (const cCarScreen::cProductLine* row = sell.getFirstShownProductLine()) {
            all.push_back(row->Sell1Button);
            all.push_back(row->SellAllButton);
        }
        return all;
    };
    auto enabledNow = [&] {
        std::string states;
        for (cTextAnimButton* button : buttons()) states += button->isEnabled() ? 'E' : '-';
        return states;
    };
    for (const eTip tip : {Tip_DepotInside, Tip_DepotSell1Button, Tip_DepotSellMaxButton}) {
        SCOPED_TRACE(WString(getTipName(tip)).narrow());
        ASSERT_TRUE(game.until([&] { return activeTipId() == tip; }, kWait, "the tip"));
        const std::string first = enabledNow();
        EXPECT_NE(first.find('E'), std::string::npos) << "the screen takes no click as its tip comes up";
        auto* blocking = dynamic_cast<cBlockingTip*>(tutorial.getActiveTip());
        ASSERT_NE(blocking, nullptr);
        // Through its fade-in and a second after it stands.
        Float stood = -1;
        while (activeTipId() == tip && !HasFailure()) {
            EXPECT_EQ(enabledNow(), first) << "the buttons under the tip changed at " << game.gameTime() << " s";
            if (stood < 0 && !tutorial.isBlockPending()) stood = static_cast<Float>(game.gameTime());
            if (stood >= 0 && game.gameTime() > stood + 1) break;
            ASSERT_TRUE(game.step());
        }
        ASSERT_GE(stood, 0) << "the tip never stood";
        if (tip != Tip_DepotSellMaxButton) {
            ASSERT_TRUE(blocking->getOkButton()->isReady());
            game.click(*blocking->getOkButton());
            continue;
        }
        // "Click here to sell all of them": All sells the row.
        const cCarScreen::cProductLine* row = sell.getFirstShownProductLine();
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->SellAllButton->isEnabled());
        game.click(*row->SellAllButton);
        EXPECT_EQ(depot.counts[PRODUCT_WOOL], 0u) << "All sold nothing";
        EXPECT_EQ(activeTipId(), TIP_NONE);
    }
    game.click(*sell.getCancelButton());
    EXPECT_TRUE(game.leaveLevel());
}

// Each Buy button of the buy screen reads the number of items it adds, over
// the button, on every frame: from the screen's first frame, while its tip
// stops it, and after; read as its letters draw it, and against what a click
// on it then adds to the hold.
// The normal game's market level and the story's first level, whose
// airplane sells wool by 1, 3 and 6.
class BuyLabels : public ::testing::TestWithParam<std::pair<bool, Int>> {};

TEST_P(BuyLabels, EachBuyButtonReadsWhatItAddsFromTheFirstFrame) {
    qvtest::GameDriver game;
    game.start();
    ASSERT_TRUE(game.nameFirstPlayer(u"Anne"));
    isStoryMode = GetParam().first;
    cLevels::getInstance()->loadXML();
    cGame* screen = game.enterLevel(GetParam().second, {Tip_AirplaneInside, Tip_AirplaneBuyButtons});
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(game.until([&] { return screen->isIdle(); }, kWait, "the level screen"));
    ASSERT_TRUE(game.confirmStartPanel());
    cLevel* level = screen->getLevel();
    ASSERT_TRUE(game.until([&] { return !level->isFallingObjects(); }, 5, "the buildings landing"));
    ASSERT_TRUE(level->isAirplaneAccessible());

    cAirplaneScreen& buy = *cAirplaneScreen::getInstance();
    std::vector<std::string> wrong;
    size_t checkedFrames = 0;
    // What each button draws while the screen's tip stands: (line, button).
    std::map<std::pair<Int, Int>, std::string> underTip;
    auto check = [&](const char* _when) {
        if (!buy.isVisible()) return;
        ++checkedFrames;
        for (Int kind = 0; kind < cAirplaneScreen::LINES; ++kind) {
            const cAirplaneScreen::cProductLine& line = *buy.getLine(kind);
            if (!line.isVisible()) continue;
            for (Int i = 0; i < cAirplaneScreen::BUY_BUTTONS; ++i) {
                const cTextAnimButton& button = *line.getBuyButton(i);
                const std::string label = WString(button.getLabel()->getText()).narrow();
                const std::string drawn = drawnDigits(*button.getLabel());
                const Vector2 at = button.getLabel()->getPosition() - button.getPosition();
                const Vector2 half = button.getSize() * 0.5f;
                const std::string adds = std::to_string(line.getTag(i));
                if (std::string(_when) == "under the tip") underTip[std::make_pair(kind, i)] = drawn;
                if (label != adds || drawn != adds || std::abs(at.x) > half.x || std::abs(at.y) > half.y) {
                    std::string fault = std::string(_when) + ": line " + std::to_string(kind);
                    fault.append(", button ").append(std::to_string(i + 1));
                    fault.append(" holds \"").append(label).append("\", draws \"").append(drawn);
                    fault.append("\" off by (").append(std::to_string(at.x)).append(", ");
                    fault.append(std::to_string(at.y)).append("), adds ").append(adds);
                    wrong.push_back(fault);
                }
            }
        }
    };
    cAirplane& airplane = *cAirplane::getInstance();
    const Vector2 at = airplane.getGroundPos() + airplane.getFieldOffset();
    game.clickAt(at.x, at.y);
    ASSERT_TRUE(game.until(
        [&] {
            check("opening");
            return activeTipId() == Tip_AirplaneInside && !cTutorial::getInstance()->isBlockPending();
        },
        kWait, "the screen's tip"));
    ASSERT_TRUE(game.runFor(1));
    check("under the tip");
    auto* tip = dynamic_cast<cBlockingTip*>(cTutorial::getInstance()->getActiveTip());
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(game.until([&] { return tip->getOkButton()->isReady(); }, 3, "the tip's OK"));
    game.click(*tip->getOkButton());
    ASSERT_TRUE(game.until(
        [&] {
            check("after the tip");
            return activeTipId() != Tip_AirplaneInside;
        },
        3, "the tip to go"));
    ASSERT_TRUE(game.runFor(1));
    check("after the tip");
    // Each button clicked (its line's tip put away first) adds what it drew
    // under the screen's tip, while the hold has room and the money pays.
    cAirplaneUI& hold = *buy.getHold();
    auto held = [&](eProduct _kind) {
        std::vector<UInt> pairs;
        hold.getProdCounts(pairs);
        UInt count = 0;
        for (size_t k = 0; k + 1 < pairs.size(); k += 2)
            if (pairs[k] == static_cast<UInt>(_kind)) count += pairs[k + 1];
        return count;
    };
    size_t clicked = 0;
    for (Int kind = 0; kind < cAirplaneScreen::LINES; ++kind) {
        const cAirplaneScreen::cProductLine& line = *buy.getLine(kind);
        if (!line.isVisible()) continue;
        for (Int i = 0; i < cAirplaneScreen::BUY_BUTTONS; ++i) {
            if (cTutorial* tutorial = cTutorial::getInstance(); tutorial->getActiveTip())
                tutorial->hideTip(tutorial->getActiveTip(), true);
            ASSERT_TRUE(game.runFor(0.2f));
            cTextAnimButton& button = *line.getBuyButton(i);
            if (!button.isEnabled() || !hold.canAddProduct(line.getKind())) continue;
            const UInt before = held(line.getKind());
            game.click(button);
            ASSERT_TRUE(game.runFor(0.2f));
            const std::string added = std::to_string(held(line.getKind()) - before);
            const std::string& drawn = underTip[std::make_pair(kind, i)];
            ++clicked;
            // (A hold that filled up took less.)
            EXPECT_TRUE(added == drawn || !hold.canAddProduct(line.getKind()))
                << "line " << kind << ", button " << i + 1 << " drew \"" << drawn
                << "\" under the screen's tip and added " << added;
        }
    }
    EXPECT_GT(clicked, 0u);
    EXPECT_GT(checkedFrames, 2u);
    EXPECT_TRUE(wrong.empty()) << wrong.size()
                               << " wrong labels, the first: " << (wrong.empty() ? std::string() : wrong.front());
    EXPECT_TRUE(game.leaveLevel());
    isStoryMode = false;
}

INSTANTIATE_TEST_SUITE_P(TradeTipDemo, BuyLabels,
                         ::testing::Values(std::make_pair(false, kMarketLevel), std::make_pair(true, Int(0))));

}  // namespace
