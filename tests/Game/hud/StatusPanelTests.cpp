// The status panel: the one writer of the money and what it refreshes, the
// layout it needs, the perfect-time indicator, the per-frame timeline
// (showing phase, time, arrows, first-affordable fanfares) and the flying
// money text it starts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Game/effects/AimAchieveEffect.h"
#include "Game/hud/FlyMoneyText.h"
#include "Game/HudFixtures.h"
#include "Game/level/Level.h"
#include "Game/hud/StatusPanel.h"
#include "Storage.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "support/Thrown.h"
#include "support/UiSupport.h"
#include "system/ErrorLog.h"
#include "system/Serialize.h"

using namespace Engine;
using qvtest::HudWorld;

namespace {

// Every live goal fanfare (they are children of the panel here).
std::vector<cAimAchieveEffect*> fanfares(cView* _parent) {
    std::vector<cAimAchieveEffect*> found;
    // The panel has other children too, so the cast picks out the effects by type. The result
    // keeps the order of the child list, and the tests below read entry 0 as the first button's
    // fanfare.
    for (cView* child : _parent->getChildren())
        if (auto* effect = dynamic_cast<cAimAchieveEffect*>(child)) found.push_back(effect);
    return found;
}

// At file scope because recordLog has nowhere else to put its lines. It outlives a test, so
// whoever installs the hook clears it first.
std::vector<String> loggedLines;
void recordLog(const String& _text) { loggedLines.push_back(_text); }

}  // namespace

TEST(StatusPanel, MoneyEnablesTheButtonsItPaysForAndIsStoredOnEveryChange) {
    for (const bool story : {false, true}) {
        SCOPED_TRACE(story);
        HudWorld world;
        // The mode is set before the panel is built: the price and the label checked right after
        // construction must already be those of that mode.
        isStoryMode = story;
        cStatusPanel panel;
        // Normal costs 100..600, story costs one less.
        const ULong first = story ? 99 : 100;
        EXPECT_EQ(panel.getCost(0), first);
        EXPECT_EQ(panel.getBuyButton(0)->getLabel()->getText(), WString(std::to_string(first).c_str()));
        struct sCase {
            ULong money;
            Int enabled;  // buttons 0..enabled-1 enabled, the rest disabled
        } cases[] = {{first + 200, 3}, {first + 199, 2}, {0, 0}, {first + 500, 6}, {first + 499, 5}};
        // The costs lie 100 apart, so in the normal game 300 just pays for buttons 0 to 2 and 299
        // only for 0 and 1. The amounts go down to 0 and up again, so buttons have to be disabled
        // as well as enabled.
        for (const sCase& c : cases) {
            SCOPED_TRACE(c.money);
            // Shown anew for each amount, so that the arrow check below proves that changeMoney
            // hides it, even when the new amount is 0.
            panel.showMoneyPointer();
            panel.changeMoney(c.money);
            EXPECT_EQ(panel.getMoney(), c.money);
            EXPECT_EQ(panel.getMoneyText()->getText(), WString(std::to_string(c.money).c_str()));
            EXPECT_FALSE(panel.getMoneyArrow()->isVisible());
            // The super animal's button sells nothing in a level that gives
            // no wheat, and stays disabled.
            for (Int i = 0; i < cStatusPanel::BUY_BUTTONS; ++i)
                EXPECT_EQ(panel.getBuyButton(i)->isOwnEnabled(), i < c.enabled && panel.isBuyButtonForSale(i)) << i;
            EXPECT_FALSE(panel.isBuyButtonForSale(3));
        }
        // An unchanged value still writes the profile, under the mode's key.
        const WString key = story ? u"s_Money" : u"Money";
        // The planted 5 differs from the panel's money, which is still the last case's amount. If
        // changeMoney returned early on an equal value, the 5 would survive and the next check
        // would fail.
        cProfile::setULong(key, 5);
        panel.changeMoney(panel.getMoney());
        EXPECT_EQ(cProfile::getULong(key), panel.getMoney());
        // Mode-free keys.
        EXPECT_EQ(cProfile::getInt(u"LastDoneGoal"), -1);
        // The key ends in a letter counted from the button's index, so button 0 has a and button 5
        // has f.
        EXPECT_EQ(cStatusPanel::fanfareKey(0), u"EffectBuy0a");
        EXPECT_EQ(cStatusPanel::fanfareKey(5), u"EffectBuy0f");
    }
}

// Each layout lacks or spoils one part and expects the error that names it. The last one is
// complete and throws nothing, which shows that the other failures come from the part left out and
// not from the shared pieces.
TEST(StatusPanel, EachMissingRequiredPartOfTheLayoutNamesItself) {
    const std::string perfect = "<PerfectTimeText/>";
    const std::string style = "<Style/>";
    const std::string aim = "<AimButton><Aim/></AimButton>";
    std::string skins, threeSkins;
    // Four skins make a full list. Three are refused under the same name as a list that is absent,
    // so a short list is not padded out.
    for (int i = 0; i < 4; ++i) skins += "<S Picture='s.png'/>";
    for (int i = 0; i < 3; ++i) threeSkins += "<S Picture='s.png'/>";
    // Five buttons fail like a missing block, under the block's own name, while six buttons
    // without a sensor fail under the name of the sensor.
    auto buttons = [](int _count, bool _sensor) {
        std::string s = "<BuyPetsButtons0 DogSellCoeff='1' UpPetSellCoeff='1' PetSellCoeff='1' SuperPetSellCoeff='1'>";
        for (int i = 0; i < _count; ++i) s += std::string("<B Cost='1'>") + (_sensor ? "<Sensor/>" : "") + "</B>";
        return s + "</BuyPetsButtons0>";
    };
    const std::string shop = "<CatSkins>" + skins + "</CatSkins><DogSkins>" + skins + "</DogSkins>";
    struct sCase {
        std::string layout;
        std::string error;
    } cases[] = {
        {perfect + aim + shop + buttons(6, true), "Style"},
        {style + aim + shop + buttons(6, true), "PerfectTimeText"},
        {style + perfect + "<AimButton/>" + shop + buttons(6, true), "Aim not found."},
        {style + perfect + aim + "<DogSkins>" + skins + "</DogSkins>" + buttons(6, true), "CatSkins"},
        {style + perfect + aim + "<CatSkins>" + skins + "</CatSkins>" + buttons(6, true), "DogSkins"},
        {style + perfect + aim + "<CatSkins>" + skins + "</CatSkins><DogSkins>" + threeSkins + "</DogSkins>" +
             buttons(6, true),
         "DogSkins"},
        {style + perfect + aim + shop, "BuyPetsButtons0"},
        {style + perfect + aim + shop + buttons(5, true), "BuyPetsButtons0"},
        {style + perfect + aim + shop + buttons(6, false), "Sensor"},
        {style + perfect + aim + shop + buttons(6, true), "(nothing thrown)"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.layout);
        HudWorld world("", {{"Game/UI/PanelStatus.xml", "<PanelStatus>" + c.layout + "</PanelStatus>"}});
        const std::string text = qvtest::thrownText([] { cStatusPanel panel; });
        // Only the first line is compared, since more text may follow it. Without a line break
        // find gives npos, and substr then takes the whole text.
        EXPECT_EQ(text.substr(0, text.find('\n')), c.error) << text;
        // A constructor that throws must leave no instance registered, or the next case would fail
        // on the existing object and not on its own missing part. The complete panel is gone too,
        // as it lives only inside the lambda.
        EXPECT_EQ(cStatusPanel::getInstance(), nullptr);
    }
    HudWorld world;
    cStatusPanel panel;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the message. The failed second panel must also leave the first one
    // registered.
    EXPECT_EQ(qvtest::thrownText([] { cStatusPanel second; }).rfind("Object already exist.", 0), 0u);
    EXPECT_EQ(cStatusPanel::getInstance(), &panel);
}

TEST(StatusPanel, ShopDataMissingCoefficientsCountZeroAndSkinLevelsPastTheLastShowTheLast) {
    HudWorld world("",
                   {{"Game/UI/PanelStatus.xml", "<PanelStatus><Style/><PerfectTimeText/><AimButton><Aim/></AimButton>" +
                                                    qvtest::animalShopXml("PetSellCoeff='0.5'") + "</PanelStatus>"}});
    // Both levels are stored before the panel is built, because it picks the button pictures from
    // them. With four skins, 7 is past the end and shows skin 3, while 2 is in range and shows
    // skin 2.
    cProfile::setUInt(u"UpCat", 7);
    cProfile::setUInt(u"UpDog", 2);
    loggedLines.clear();
    const ErrorLogHook previous = setErrorLogHook(&recordLog);
    {
        cStatusPanel panel;
        // The old hook returns as soon as the panel is built, so the count below covers
        // construction alone: one line for each of the three coefficients the layout leaves out.
        setErrorLogHook(previous);
        EXPECT_FLOAT_EQ(panel.getPetSellCoeff(), 0.5f);
        EXPECT_FLOAT_EQ(panel.getDogSellCoeff(), 0);
        EXPECT_FLOAT_EQ(panel.getUpPetSellCoeff(), 0);
        EXPECT_FLOAT_EQ(panel.getSuperPetSellCoeff(), 0);
        EXPECT_EQ(loggedLines.size(), 3u);
        EXPECT_EQ(panel.getCatSkin(3), "skin3.png");
        EXPECT_EQ(panel.getBuyButton(4)->getPictureName(), "skin3.png");
        EXPECT_EQ(panel.getBuyButton(5)->getPictureName(), "skin2.png");
        // The limit applies to the picture only; the stored level is not cut down to 3.
        EXPECT_EQ(cProfile::getUInt(u"UpCat"), 7u);
    }
}

// The sale price is figured in single precision, as the coefficients are
// kept: 100 at 0.7 gives 70 (the product rounds to 70.0), 0.6999 still 69.
TEST(StatusPanel, SalePricesAreFiguredInSinglePrecision) {
    // As a float 0.7 is slightly too small, and 100 times it is about 69.9999988. In double that
    // would be cut to 69, but in single precision it rounds to 70 before the fraction is dropped.
    // 0.29 and 0.57 hang on the same rounding, while 0.6999 gives 69.99 and shows that the price
    // is cut, not rounded.
    const struct {
        const char* coefficient;
        ULong boar;
    } cases[] = {{"0.7", 70}, {"0.6999", 69}, {"0.5", 50}, {"0.29", 29}, {"0.57", 57}};
    // The story game has lower costs, so the 100 behind these figures needs the normal mode.
    isStoryMode = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coefficient);
        HudWorld world("",
                       {{"Game/UI/PanelStatus.xml",
                         "<PanelStatus><Style/><PerfectTimeText/><AimButton><Aim/></AimButton>" +
                             qvtest::animalShopXml(std::string("DogSellCoeff='1' UpPetSellCoeff='1' PetSellCoeff='") +
                                                   c.coefficient + "' SuperPetSellCoeff='1'") +
                             "</PanelStatus>"}});
        cStatusPanel panel;
        EXPECT_EQ(panel.getPetSellCost(PET_BOAR), c.boar);
    }
}

TEST(StatusPanel, LevelResultShowsGoldOrSilverLimitOrHides) {
    HudWorld world;
    cLevel level;
    cStatusPanel panel;
    struct sCase {
        Int result;
        bool shown;
        Float limit;
        UInt color;
        const char* picture;
    } cases[] = {{0, true, 100, 0xFFB8860B, "gold.png"},
                 {1, true, 160, 4286083228u, "silver.png"},
                 {2, false, 0, 0, ""},
                 {-1, false, 0, 0, ""},
                 {7, false, 0, 0, ""}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.result);
        // Both parts are shown first, so a result other than 0 or 1 has to hide them actively, the
        // negative one included.
        panel.getPerfectTimeText()->show();
        panel.getPerfectPicture()->show();
        panel.updateLevelResult(c.result);
        EXPECT_EQ(panel.getPerfectTimeText()->isOwnVisible(), c.shown);
        EXPECT_EQ(panel.getPerfectPicture()->isOwnVisible(), c.shown);
        // For hidden results the limit, colour and picture in the table are fillers and are not
        // compared.
        if (!c.shown) continue;
        EXPECT_EQ(panel.getPerfectTimeText()->getText(), formatTime(c.limit));
        EXPECT_EQ(panel.getPerfectTimeText()->getColor().toARGB(), c.color);
        EXPECT_EQ(panel.getPerfectPicture()->getPictureName(), c.picture);
    }
}

TEST(StatusPanel, TimelineShowingPhaseTimeAndArrows) {
    HudWorld world;
    cLevel level;
    cStatusPanel panel;
    panel.enable();
    level.setLevelTime(0);
    panel.startShowing();
    panel.showMoneyPointer();
    // A marker that no time format produces: as long as it stands, process has not written the
    // time.
    panel.getTimeText()->setText(u"x");
    // 0.1 s frames: the showing phase holds four frames (0.33 s reached in
    // the fourth) and ends on the fifth; nothing else runs meanwhile.
    for (int frame = 0; frame < 5; ++frame) {
        world.step(100);
        // Asked before process runs, so the fifth pass still finds the phase on, and it is that
        // pass's process call which ends it.
        EXPECT_TRUE(panel.isShowingPhase()) << frame;
        panel.process();
    }
    EXPECT_FALSE(panel.isShowingPhase());
    EXPECT_EQ(panel.getTimeText()->getText(), u"x");
    EXPECT_NEAR(panel.getMoneyArrow()->getAlpha(), 1, 1e-6) << "no fading while showing";
    // The first frame after it draws the time, even at 0, and ages the arrow.
    world.step(100);
    panel.process();
    EXPECT_EQ(panel.getTimeText()->getText(), formatTime(0));
    // The alpha is 1.3 - 0.33 * age and is not held at 1: after 0.1 s it is 1.267, and it stays
    // above 1 for about 0.9 s.
    EXPECT_NEAR(panel.getMoneyArrow()->getAlpha(), 1.3f - 0.33f * 0.1f, 1e-4);
    // Fades by 0.33 a second and goes after 3 s, at about 0.31.
    for (int frame = 0; frame < 28; ++frame) {
        world.step(100);
        panel.process();
    }
    EXPECT_TRUE(panel.getMoneyArrow()->isVisible());
    EXPECT_NEAR(panel.getMoneyArrow()->getAlpha(), 1.3f - 0.33f * 2.9f, 1e-3);
    // One long frame takes the age from 2.9 to 3.1 s, clear of the limit of 3, so the rounding of
    // the added frames cannot decide the result. The alpha is still updated in the frame that
    // hides the arrow.
    world.step(200);
    panel.process();
    EXPECT_FALSE(panel.getMoneyArrow()->isVisible());
    EXPECT_NEAR(panel.getMoneyArrow()->getAlpha(), 1.3f - 0.33f * 3.1f, 1e-3);
    // The sheep arrow fades the same way, and a new pointer starts young.
    panel.showSheepPointer();
    world.step(500);
    panel.process();
    EXPECT_NEAR(panel.getSheepArrow()->getAlpha(), 1.3f - 0.33f * 0.5f, 1e-3);
    // A disabled panel stands.
    panel.disable();
    // At 65 s the text would differ from that of 0, so an unchanged text shows that process did
    // nothing.
    level.setLevelTime(65);
    panel.process();
    EXPECT_EQ(panel.getTimeText()->getText(), formatTime(0));
}

// The flag of button 0 is cleared after the panel is built, because the constructor itself may set
// it, as the next test shows.
TEST(StatusPanel, FanfaresGreetEachAffordableButtonOnceLowestFirstAfterTwoSeconds) {
    HudWorld world("<G Type='2' Val='1'/>");
    cLevel level;
    cStatusPanel panel;
    // A player who has not seen the first button's fanfare yet.
    cProfile::setBool(u"EffectBuy0a", false);
    panel.enable();
    panel.changeMoney(250);  // buttons 0 and 1 affordable
    // The limit is strict: at exactly 2 s nothing starts yet.
    level.setLevelTime(2);
    world.step(100);
    panel.process();
    EXPECT_TRUE(fanfares(&panel).empty()) << "not before the level time passes 2 s";
    level.setLevelTime(2.5f);
    panel.process();
    ASSERT_EQ(fanfares(&panel).size(), 1u);
    EXPECT_EQ(fanfares(&panel)[0]->getGoal(), cAimAchieveEffect::NO_GOAL);
    EXPECT_EQ(fanfares(&panel)[0]->getPosition(), panel.getBuyButton(0)->getPosition());
    EXPECT_TRUE(cProfile::getBool(u"EffectBuy0a"));
    EXPECT_FALSE(cProfile::getBool(u"EffectBuy0b"));
    // The pause of 0.5 s runs down in 0.1 s frames before button 1 gets its
    // own (about the sixth frame; the clock's rounding decides which side).
    for (int frame = 0; frame < 4; ++frame) {
        // The clock is not stepped again. Each process call counts the last frame's 0.1 s once
        // more, so these four calls use up 0.4 s of the pause.
        panel.process();
        EXPECT_FALSE(cProfile::getBool(u"EffectBuy0b")) << frame;
    }
    // Three more calls bring the total to 0.7 s, past the 0.5 s pause whichever way the rounding
    // falls.
    for (int frame = 0; frame < 3; ++frame) panel.process();
    EXPECT_TRUE(cProfile::getBool(u"EffectBuy0b"));
    EXPECT_EQ(fanfares(&panel).size(), 2u);
    // Each button once per player.
    for (int frame = 0; frame < 20; ++frame) panel.process();
    // Twenty calls are 2 s, several pauses long, so a repeat would have had time to start. The
    // money of 250 does not reach button 2 at 300.
    EXPECT_EQ(fanfares(&panel).size(), 2u);
}

TEST(StatusPanel, TheFirstButtonIsPresetWhereItIsAffordableFromTheStart) {
    struct sCase {
        unsigned level;
        int secondStartMoney;
        bool preset;
    } cases[] = {{0, 50, true}, {1, 50, false}, {1, 99, false}, {1, 100, true}};
    // At level index 1 the preset depends on the start money covering the first cost of 100: 99
    // does not, 100 does. At index 0 it is set although the figure given is 50.
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.level);
        SCOPED_TRACE(c.secondStartMoney);
        HudWorld world("<G Type='2' Val='1'/>", {}, c.secondStartMoney);
        // Set before the panel exists, since the constructor decides on the preset.
        world.levels.currentLevel = c.level;
        cStatusPanel panel;
        EXPECT_EQ(cProfile::getBool(u"EffectBuy0a"), c.preset);
    }
}

TEST(StatusPanel, FlyingMoneyStartsBesideTheMiddleOfTheMoneyText) {
    HudWorld world;
    cLevel level;
    cStatusPanel panel;
    panel.changeMoney(1234);
    cPriceText* money = panel.getMoneyText();
    // Four digits share this width, so the middle lies three digit steps along, halved: 3/8 of the
    // width from the text's position.
    const Float width = money->getWidth();
    panel.startFlyingMoneyEffect(75);
    // The start call's result is not used here, so the new text is fetched from the registry,
    // which must hold just this one.
    ASSERT_EQ(cRegistry<cFlyMoneyText>::storage.size(), 1u);
    cFlyMoneyText* text = *cRegistry<cFlyMoneyText>::storage.begin();
    EXPECT_EQ(text->getParent(), &panel);
    EXPECT_EQ(text->getText(), u"75");
    EXPECT_FLOAT_EQ(text->getDeep(), money->getDeep() + 0.1f);
    EXPECT_TRUE(text->isOwnVisible());
    // Angle 270 on a circle of 50 around the point 50 to the right: the
    // text starts on the middle of "1234".
    EXPECT_NEAR(text->getPosition().x, money->getPosition().x + width * 3 * 0.5f / 4, 1e-3);
    EXPECT_NEAR(text->getPosition().y, money->getPosition().y, 1e-3);
}

TEST(DecorItem, ReadsItsAttributesAndKeepsWhatIsMissing) {
    sDecorItem item;
    // The picture value has leading blanks and two names; only the first name is kept. The parsed
    // document is gone after this statement, so the item must hold its own values.
    item.loadXML(qvtest::parseXML("<D position='10 20' Alpha='0.5' Picture='  a.png b.png' Visible='0'/>").get());
    EXPECT_EQ(item.position, Vector2(10, 20));
    EXPECT_EQ(item.size, Vector2(0, 0));
    EXPECT_FLOAT_EQ(item.alpha, 0.5f);
    EXPECT_FLOAT_EQ(item.deep, 0);
    EXPECT_EQ(item.picture, "a.png");
    EXPECT_EQ(item.pyro, "");
    EXPECT_FALSE(item.visible);
    // A second load into the same item gives mostly the attributes the first one lacked. Position,
    // picture and the hidden state must survive, so loading may not reset absent attributes to
    // their defaults.
    item.loadXML(qvtest::parseXML("<D size='3 4' deep='7' Pyro='p.pyro' RenderType='2'/>").get());
    EXPECT_EQ(item.position, Vector2(10, 20));
    EXPECT_EQ(item.size, Vector2(3, 4));
    EXPECT_FLOAT_EQ(item.deep, 7);
    EXPECT_EQ(item.picture, "a.png");
    EXPECT_EQ(item.pyro, "p.pyro");
    EXPECT_FALSE(item.visible);
    EXPECT_EQ(item.renderType, 2u);
}
