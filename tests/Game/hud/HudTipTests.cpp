// The status panel's tutorial tips, each once its moment comes: the
// buy-animal tip once the money covers the first animal (later in the story
// game), the goals tip after 23 seconds, the fish-feeding tip once the
// boar's tip was shown, the no-money tip while the money arrow shows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Common/GameMode.h"
#include "Game/hud/AimButton.h"
#include "Game/HudFixtures.h"
#include "Game/level/Level.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Ui/Scavenger.h"
#include "Ui/TextButton.h"
#include "support/TutorialSupport.h"
#include "system/Profile.h"

using namespace Engine;
using qvtest::HudWorld;

namespace {

const std::string kFlying =
    "<FlyingTip BodyOffset='10 10'><Panel Visible='1' Enable='1' position='400 300' size='100 50'/></FlyingTip>";
const std::string kBlocking =
    "<BlockingTip BodyOffset='10 10'><Panel Visible='1' Enable='1' position='400 300' size='200 100'/>"
    "<OkButton Visible='1' Enable='1' position='450 330' size='60 20'/></BlockingTip>";
const std::string kBig =
    "<FishFeedingTip BodyOffset='0 0'><Panel Visible='1' Enable='1' position='600 150' size='200 100'/>"
    "<Pic Visible='1' Enable='1' position='540 150' size='40 40'/></FishFeedingTip>";

struct TipCase {
    const char* what;
    eTip tip;
    bool story;
    // Level time of the frame before and of the frame at the moment.
    Float before;
    Float at;
    // What makes the moment come besides the time.
    std::function<void(cStatusPanel&, cTutorial&)> moment;
    // The view the tip hangs under (flying) or blocks (blocking): the level.
    bool blocks;
    // Where the tip points; null: its layout places it.
    std::function<const Vector2*(cStatusPanel&)> point;
};

const Vector2* none(cStatusPanel&) { return nullptr; }

// The lower right corner, 6 in, of the buy button the tip is for: the tip
// at the animal shop hangs right of it, below the bar.
const Vector2* buyCorner(cStatusPanel& _p) {
    static Vector2 corner;
    const cControl& button = *_p.getBuyButton(_p.getBuyTipButton());
    corner = button.getPosition() + button.getSize() * 0.5f - Vector2(6, 6);
    return &corner;
}

TEST(HudTips, EachTipComesOnceAtItsMoment) {
    const TipCase cases[] = {
        {"buy animal, normal game",
         Tip_BuyPetsButton2,
         false,
         0.9f,
         1.1f,
         {},
         false,
         buyCorner},
        {"buy animal, story game",
         Tip_BuyPetsButton,
         true,
         14.9f,
         15.1f,
         {},
         false,
         buyCorner},
        {"goals",
         Tip_LevelGoals,
         false,
         22.9f,
         23.1f,
         {},
         false,
         // Low on the button, well inside its right edge (a press there
         // opens the goals, clear of the Menu button beside it): the tip
         // hangs left of it, below the bar and clear of the buy bar.
         [](cStatusPanel& _p) {
             static Vector2 corner;
             corner = _p.getAimButton()->getPosition() + _p.getAimButton()->getSize() * 0.5f -
                      Vector2(cStatusPanel::GOALS_TIP_INSET, 8);
             return &corner;
         }},
        {"fish feeding, once the boar's tip was shown", Tip_Feeding, false, 5, 5,
         [](cStatusPanel&, cTutorial& _t) { _t.complete(Tip_Boar); }, false, none},
        {"no money", Tip_NotMoney, false, 5, 5, [](cStatusPanel& _p, cTutorial&) { _p.showMoneyPointer(); }, true,
         none},
    };
    for (const TipCase& c : cases) {
        SCOPED_TRACE(c.what);
        isStoryMode = c.story;
        HudWorld world("<G Type='2' Val='1'/>", {{cFlyingTip::LAYOUT, kFlying},
                                                 {cTutorial::BLOCKING_LAYOUT, kBlocking},
                                                 {cTutorial::FISH_FEEDING_LAYOUT, kBig}});
        auto level = std::make_unique<cLevel>();
        level->show();
        level->enable();
        auto panel = std::make_unique<cStatusPanel>();
        panel->enable();
        panel->changeMoney(c.tip == Tip_NotMoney ? 0 : 250);
        auto tutorial = std::make_unique<cTutorial>(nullptr);
        // A player who has seen every other tip; the boar's stays unseen
        // for the fish-feeding tip.
        for (Int tip = 0; tip < TIP_COUNT; ++tip)
            if (tip != c.tip && !(c.tip == Tip_Feeding && tip == Tip_Boar)) tutorial->complete(static_cast<eTip>(tip));

        level->setLevelTime(c.before);
        world.step(100);
        panel->process();
        EXPECT_EQ(tutorial->getActiveTip(), nullptr);
        if (c.moment) c.moment(*panel, *tutorial);
        level->setLevelTime(c.at);
        panel->process();
        iTip* tip = tutorial->getActiveTip();
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tutorial->getActiveTipId(), c.tip);
        EXPECT_TRUE(cProfile::getBool(getTipName(c.tip)));
        if (c.blocks) {
            EXPECT_NE(dynamic_cast<cBlockingTip*>(tip), nullptr);
            qvtest::standTip();
            EXPECT_EQ(tutorial->getBlockedView(), level.get());
            EXPECT_FALSE(level->isOwnEnabled());
        } else {
            EXPECT_EQ(tip->getParent(), level.get());
            EXPECT_TRUE(level->isOwnEnabled());
        }
        if (auto* flying = dynamic_cast<cFlyingTip*>(tip); flying && c.point(*panel)) {
            const Vector2 pointed = flying->getPosition() - flying->getPointOffset();
            EXPECT_FLOAT_EQ(pointed.x, c.point(*panel)->x);
            EXPECT_FLOAT_EQ(pointed.y, c.point(*panel)->y);
        }

        // Once gone, it does not come back.
        tutorial->clear();
        cScavenger::freeAll();
        EXPECT_TRUE(level->isOwnEnabled());
        panel->process();
        EXPECT_EQ(tutorial->getActiveTip(), nullptr);
        tutorial.reset();
        panel.reset();
        level.reset();
    }
}

}  // namespace
