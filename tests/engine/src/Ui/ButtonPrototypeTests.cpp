#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Ui/ButtonPrototype.h"
#include "Ui/Scavenger.h"
#include "graphics/TextureMask.h"
#include "support/MouseHarness.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

using Events = std::vector<std::string>;

// Every callback, state hook and sound writes one line here.
Events g_log;

// A button that names itself in the log and notes its state hook.
class Recorder : public cButtonPrototype {
public:
    Recorder(cView* parent, std::string name) : cButtonPrototype(parent), m_name(std::move(name)) {}
    Recorder(const Recorder& src) = default;
    void setStatePicture(eButtonState state) override {
        ++hooks;
        g_log.push_back(m_name + " state " + std::to_string(state));
    }
    std::string m_name;
    int hooks = 0;
};

std::string nameOf(cView* v) { return dynamic_cast<Recorder*>(v)->m_name; }
void onClick(cView* v) { g_log.push_back(nameOf(v) + " click"); }
void onPress(cView* v) { g_log.push_back(nameOf(v) + " press"); }
void onHover(cView* v) { g_log.push_back(nameOf(v) + " hover"); }
void onUnhover(cView* v) { g_log.push_back(nameOf(v) + " unhover"); }

// Masks the test made, by texture path, handed out by the mask loader.
std::map<String, cMask> g_masks;
void loadTestMask(const String& path, cMask& mask) {
    auto it = g_masks.find(path);
    if (it == g_masks.end()) throw String("File \"" + path + "\" not found.");
    mask = it->second;
}

// The graphics service's rule from 32-bit ARGB pixels, row by row: a cell is
// solid where alpha / 255 is above 0.001.
cMask maskFromPixels(const std::vector<UInt>& argb, UInt width, UInt height) {
    cMask mask;
    mask.getColumns().assign(width, cMask::COLUMN(height, 0));
    for (UInt y = 0; y < height; ++y)
        for (UInt x = 0; x < width; ++x)
            mask.getColumns()[x][y] = static_cast<Float>(argb[y * width + x] >> 24) / 255.0f > 0.001f ? 1 : 0;
    return mask;
}

// An 8 x 4 picture, opaque except its top-right quarter, which is clear
// (alpha 0) with a faint border pixel (alpha 1, still solid) at its corner.
constexpr UInt kMaskW = 8;
constexpr UInt kMaskH = 4;
std::vector<UInt> holedPixels() {
    std::vector<UInt> px(kMaskW * kMaskH, 0xFF336699u);
    for (UInt y = 0; y < 2; ++y)
        for (UInt x = 4; x < 8; ++x) px[y * kMaskW + x] = 0x00FFFFFFu;
    px[1 * kMaskW + 4] = 0x01FFFFFFu;
    return px;
}
bool isHole(UInt x, UInt y) { return x >= 4 && y < 2 && !(x == 4 && y == 1); }

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        resources.add("click.wav", clickSound = new qvtest::FakeSound);
        resources.add("hover.wav", hoverSound = new qvtest::FakeSound);
        mouse.sounds().onPlay = [this](iResourcePtr s) {
            g_log.push_back(s == clickSound ? "sound click" : s == hoverSound ? "sound hover" : "sound ?");
        };
        g_masks.clear();
        g_masks["holed.png"] = maskFromPixels(holedPixels(), kMaskW, kMaskH);
        g_masks["empty.png"] = cMask();
        UI::setMaskLoader(loadTestMask);
    }
    void TearDown() override {
        roots.clear();
        cScavenger::freeAll();
        UI::setMaskLoader(nullptr);
        EXPECT_TRUE(cButtonPrototype::getDeepSet().empty());
        g_log.clear();
    }

    // A button with sounds and all callbacks, centred on (x, y) with the
    // given size and depth, loaded while hidden and then enabled and shown:
    // it takes its first state from the cursor where it really is.
    Recorder* make(const std::string& name, Float x, Float y, Float w = 40, Float h = 20, Float deep = 0,
                   const std::string& extra = "") {
        std::ostringstream xml;
        xml << "<b position='" << x << " " << y << "' size='" << w << " " << h << "' deep='" << deep << "' " << extra
            << "><Sounds Click='click.wav' Hover='hover.wav'/></b>";
        auto* b = new Recorder(nullptr, name);
        roots.emplace_back(b);
        b->setOnClick(onClick);
        b->setOnPress(onPress);
        b->setOnHover(onHover);
        b->setOnUnhover(onUnhover);
        b->loadXML(qvtest::parseXML(xml.str()).get());
        b->enable();
        b->show();
        return b;
    }

    // Runs a script of "move x y", "press", "release", "click", "lock" and
    // "unlock" steps and answers what they logged.
    Events run(Recorder* b, const std::vector<std::string>& script) {
        g_log.clear();
        for (const std::string& step : script) {
            std::istringstream in(step);
            std::string verb;
            in >> verb;
            if (verb == "move") {
                Float x = 0, y = 0;
                in >> x >> y;
                mouse.moveTo(x, y);
            } else if (verb == "press") {
                mouse.press();
            } else if (verb == "release") {
                mouse.release();
            } else if (verb == "click") {
                mouse.click();
            } else if (verb == "lock") {
                b->lock();
            } else if (verb == "unlock") {
                b->unlock();
            } else {
                ADD_FAILURE() << "unknown step " << step;
            }
        }
        return g_log;
    }

    qvtest::FakeResources resources;
    qvtest::ManualTimer timer{0.02f};
    qvtest::MouseHarness mouse;
    iResourcePtr clickSound = nullptr;
    iResourcePtr hoverSound = nullptr;
    std::vector<std::unique_ptr<cView>> roots;
};

}  // namespace

// ---------------------------------------------------------------- transitions

TEST_F(ButtonTest, CallbackOrderOfPressReleaseAndLeaving) {
    // The button covers 80..120 x 90..110; (300, 300) is away from it.
    struct Case {
        const char* name;
        const char* extra;  // further attributes of the button
        std::vector<std::string> script;
        Events expected;
    };
    const Case cases[] = {
        {"hover, then leave",
         "",
         {"move 100 100", "move 300 300"},
         {"A state 2", "A hover", "sound hover", "A state 1", "A unhover"}},
        {"click over the button",
         "",
         {"move 100 100", "press", "release"},
         {"A state 2", "A hover", "sound hover", "sound click", "A state 3", "A unhover", "A press", "A state 2",
          "A hover", "A click"}},
        {"release away from the button",
         "",
         {"move 100 100", "press", "move 300 300", "release"},
         {"A state 2", "A hover", "sound hover", "sound click", "A state 3", "A unhover", "A press", "A state 1",
          "A unhover"}},
        {"leave and come back while pressed",
         "",
         {"move 100 100", "press", "move 300 300", "move 110 95", "release"},
         {"A state 2", "A hover", "sound hover", "sound click", "A state 3", "A unhover", "A press", "A state 2",
          "A hover", "A click"}},
        {"press and release in one frame",
         "",
         {"move 100 100", "click"},
         {"A state 2", "A hover", "sound hover", "sound click", "A state 3", "A unhover", "A press", "A state 2",
          "A hover", "A click"}},
        {"sound on release, over the button",
         "SoundOnUnclick='1'",
         {"move 100 100", "press", "release"},
         {"A state 2", "A hover", "sound hover", "A state 3", "A unhover", "A press", "sound click", "A state 2",
          "A hover", "A click"}},
        {"sound on release, away from the button",
         "SoundOnUnclick='1'",
         {"move 100 100", "press", "move 300 300", "release"},
         {"A state 2", "A hover", "sound hover", "A state 3", "A unhover", "A press", "sound click", "A state 1",
          "A unhover"}},
        {"press away, release over",
         "",
         {"move 300 300", "press", "move 100 100", "release"},
         {"A state 2", "A hover", "sound hover"}},
        {"locked: nothing at all", "", {"lock", "move 100 100", "press", "release", "move 300 300"}, {}},
        {"pressed, then locked: stays pressed until a release after unlocking",
         "",
         {"move 100 100", "press", "lock", "release", "move 300 300", "unlock", "release"},
         {"A state 2", "A hover", "sound hover", "sound click", "A state 3", "A unhover", "A press", "A state 1",
          "A unhover"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mouse.placeCursor(300, 300);
        Recorder* a = make("A", 100, 100, 40, 20, 0, c.extra);
        EXPECT_EQ(run(a, c.script), c.expected);
        roots.clear();
    }
}

TEST_F(ButtonTest, ReleaseGoesOnlyToTheButtonThatTookThePress) {
    mouse.placeCursor(300, 300);
    make("A", 100, 100);
    Recorder* b = make("B", 200, 100);
    EXPECT_EQ(run(b, {"move 100 100", "press", "move 200 100", "release"}),
              (Events{"A state 2", "A hover", "sound hover", "sound click", "A state 3", "A unhover", "A press",
                      "B state 2", "B hover", "sound hover", "A state 1", "A unhover"}));
}

TEST_F(ButtonTest, EnablingUnderTheRestingCursor) {
    mouse.placeCursor(100, 100);
    // A plain button hovers at once, with its sound.
    g_log.clear();
    Recorder* plain = make("P", 100, 100);
    EXPECT_EQ(plain->getState(), BUTTON_HOVER);
    EXPECT_EQ(g_log, (Events{"P state 2", "P hover", "sound hover"}));
    roots.clear();

    // A deep-processing one is not in the deep set during its own showing:
    // it starts normal, and the next movement brings the hover.
    Recorder* deep = make("D", 100, 100, 40, 20, 0, "IsDeepProcessing='1'");
    EXPECT_EQ(deep->getState(), BUTTON_NORMAL);
    EXPECT_EQ(run(deep, {"move 101 100"}), (Events{"D state 2", "D hover", "sound hover"}));

    // Shown already and enabled again: the rule applies normally.
    deep->disable();
    EXPECT_EQ(deep->getState(), BUTTON_DISABLED);
    g_log.clear();
    deep->enable();
    EXPECT_EQ(g_log, (Events{"D state 2", "D hover", "sound hover"}));
}

TEST_F(ButtonTest, HiddenOrDisabledButtonsHaveNoHandlers) {
    mouse.placeCursor(300, 300);
    Recorder* a = make("A", 100, 100);
    EXPECT_EQ(a->getState(), BUTTON_NORMAL);
    a->hide();
    EXPECT_EQ(a->getState(), BUTTON_DISABLED);
    EXPECT_TRUE(a->isOwnEnabled());
    EXPECT_EQ(run(a, {"move 100 100", "press", "release"}), Events{});

    a->show();
    a->disable();
    EXPECT_EQ(run(a, {"move 101 100", "press", "release"}), Events{});

    // Listening again: an owner's state 0 is left by the next movement.
    a->enable();
    EXPECT_EQ(a->getState(), BUTTON_HOVER);
    a->setState(BUTTON_DISABLED);
    EXPECT_EQ(run(a, {"move 102 100"}), (Events{"A state 2", "A hover", "sound hover"}));
}

TEST_F(ButtonTest, SetStateCallsTheHookOnlyOnAChange) {
    Recorder* a = make("A", 100, 100);
    const int before = a->hooks;
    a->setState(a->getState());
    EXPECT_EQ(a->hooks, before);
    a->setState(BUTTON_PRESSED);
    EXPECT_EQ(a->hooks, before + 1);

    // A new button holds no state, so even state 0 takes effect.
    Recorder fresh(nullptr, "F");
    EXPECT_EQ(fresh.getState(), BUTTON_NO_STATE);
    fresh.setState(BUTTON_DISABLED);
    EXPECT_EQ(fresh.hooks, 1);
}

TEST_F(ButtonTest, SoundEnableOffSilencesBothSounds) {
    Recorder* a = make("A", 100, 100);
    a->setSoundEnable(false);
    EXPECT_EQ(run(a, {"move 100 100", "click"}),
              (Events{"A state 2", "A hover", "A state 3", "A unhover", "A press", "A state 2", "A hover", "A click"}));
}

TEST_F(ButtonTest, HoverCallbackThatChangesTheStateSilencesTheHoverSound) {
    Recorder* a = make("A", 100, 100);
    a->setOnHover([](cView* v) { static_cast<cButtonPrototype*>(v)->setState(BUTTON_NORMAL); });
    EXPECT_EQ(run(a, {"move 100 100"}), (Events{"A state 2", "A state 1"}));
}

// ---------------------------------------------------------------- deep processing

TEST_F(ButtonTest, OnlyTheTopmostOfOverlappingDeepButtonsReacts) {
    // L covers 80..120, U covers 100..140: the overlap is 100..120.
    mouse.placeCursor(300, 300);
    Recorder* lower = make("L", 100, 100, 40, 20, 1, "IsDeepProcessing='1'");
    Recorder* upper = make("U", 120, 100, 40, 20, 2, "IsDeepProcessing='1'");
    EXPECT_EQ(run(lower, {"move 85 100"}), (Events{"L state 2", "L hover", "sound hover"}));
    // Into the overlap: the lower one leaves hover, the upper one takes it.
    Events entering = run(lower, {"move 110 100"});
    std::sort(entering.begin(), entering.end());
    EXPECT_EQ(entering, (Events{"L state 1", "L unhover", "U hover", "U state 2", "sound hover"}));
    EXPECT_EQ(run(lower, {"press", "release"}),
              (Events{"sound click", "U state 3", "U unhover", "U press", "U state 2", "U hover", "U click"}));
    EXPECT_EQ(lower->getState(), BUTTON_NORMAL);
    EXPECT_EQ(upper->getState(), BUTTON_HOVER);
    EXPECT_EQ(cButtonPrototype::getDeepButtonAt(Vector2(110, 100)), upper);
    EXPECT_EQ(cButtonPrototype::getDeepButtonAt(Vector2(85, 100)), lower);
    EXPECT_EQ(cButtonPrototype::getDeepButtonAt(Vector2(300, 300)), nullptr);
    EXPECT_TRUE(cButtonPrototype::isDeepest(upper));
    EXPECT_FALSE(cButtonPrototype::isDeepest(lower));
}

TEST_F(ButtonTest, ShownButDisabledOrLockedDeepButtonStillShadows) {
    for (const char* how : {"disabled", "locked"}) {
        SCOPED_TRACE(how);
        mouse.placeCursor(300, 300);
        Recorder* lower = make("L", 100, 100, 40, 20, 1, "IsDeepProcessing='1'");
        Recorder* upper = make("U", 120, 100, 40, 20, 2, "IsDeepProcessing='1'");
        if (std::string(how) == "disabled") {
            upper->disable();
        } else {
            upper->lock();
        }
        // The shadowed button runs its unhover callback on every movement.
        EXPECT_EQ(run(lower, {"move 110 100", "move 111 100", "press", "release"}), (Events{"L unhover", "L unhover"}));
        EXPECT_EQ(lower->getState(), BUTTON_NORMAL);
        roots.clear();
    }
}

TEST_F(ButtonTest, HiddenDeepButtonNoLongerShadows) {
    mouse.placeCursor(300, 300);
    Recorder* lower = make("L", 100, 100, 40, 20, 1, "IsDeepProcessing='1'");
    Recorder* upper = make("U", 120, 100, 40, 20, 2, "IsDeepProcessing='1'");
    upper->hide();
    EXPECT_EQ(cButtonPrototype::getDeepSet().count(upper), 0u);
    EXPECT_EQ(run(lower, {"move 110 100"}), (Events{"L state 2", "L hover", "sound hover"}));
}

// A press goes to the deep button that was on top when it came, also when
// that button leaves the set in its own press (a good picked up from the
// field): the button under it does not get the same press. The input calls
// the handlers in an order of its own, so both orders of making are tried.
TEST_F(ButtonTest, ADeepButtonLeavingInItsOwnPressDoesNotPassThatPressOn) {
    for (const bool upperFirst : {true, false}) {
        SCOPED_TRACE(upperFirst ? "upper made first" : "lower made first");
        mouse.placeCursor(300, 300);
        Recorder* lower = nullptr;
        Recorder* upper = nullptr;
        if (upperFirst) upper = make("U", 120, 100, 40, 20, 2, "IsDeepProcessing='1'");
        lower = make("L", 100, 100, 40, 20, 1, "IsDeepProcessing='1'");
        if (!upperFirst) upper = make("U", 120, 100, 40, 20, 2, "IsDeepProcessing='1'");
        upper->setOnPress([](cView* _v) {
            g_log.push_back(nameOf(_v) + " press");
            _v->hide();
        });
        const Events first = run(lower, {"move 110 100", "press", "release"});
        EXPECT_NE(std::find(first.begin(), first.end(), "U press"), first.end());
        EXPECT_EQ(std::find(first.begin(), first.end(), "L press"), first.end());
        // The next press there is the lower one's.
        const Events second = run(lower, {"press", "release"});
        EXPECT_NE(std::find(second.begin(), second.end(), "L press"), second.end());
        roots.clear();
    }
}

TEST_F(ButtonTest, ButtonsWithoutTheRuleNeitherShadowNorAreShadowed) {
    mouse.placeCursor(300, 300);
    Recorder* lower = make("L", 100, 100, 40, 20, 1);
    make("U", 120, 100, 40, 20, 2, "IsDeepProcessing='1'");
    Events events = run(lower, {"move 110 100"});
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (Events{"L hover", "L state 2", "U hover", "U state 2", "sound hover", "sound hover"}));
}

TEST_F(ButtonTest, DeepButtonAtTheLowestDepthNeverReacts) {
    mouse.placeCursor(300, 300);
    Recorder* a = make("A", 100, 100, 40, 20, -1000000, "IsDeepProcessing='1'");
    EXPECT_EQ(run(a, {"move 100 100", "press", "release"}), (Events{"A unhover"}));
    EXPECT_EQ(a->getState(), BUTTON_NORMAL);
    EXPECT_EQ(cButtonPrototype::getDeepButtonAt(Vector2(100, 100)), nullptr);
}

TEST_F(ButtonTest, DeepFlagJoinsAndLeavesTheSetOnlyWhileShown) {
    Recorder* a = make("A", 100, 100);
    a->setDeepProcessing(true);
    EXPECT_EQ(cButtonPrototype::getDeepSet().count(a), 1u);
    a->setDeepProcessing(false);
    EXPECT_EQ(cButtonPrototype::getDeepSet().count(a), 0u);
    a->hide();
    a->setDeepProcessing(true);
    EXPECT_EQ(cButtonPrototype::getDeepSet().count(a), 0u);
    a->show();
    EXPECT_EQ(cButtonPrototype::getDeepSet().count(a), 1u);
    // A copy stores the flag without joining: it is not shown.
    Recorder copy(*a);
    EXPECT_TRUE(copy.getDeepProcessing());
    EXPECT_EQ(cButtonPrototype::getDeepSet().count(&copy), 0u);
}

// ---------------------------------------------------------------- mask hit test

TEST_F(ButtonTest, MaskFollowsTheDrawnPictureWhenMirroredAndTurned) {
    // For each look, the centres of the picture's four quarters are found
    // from the sprite the control draws (corners and texture rectangle); the
    // hit test must answer what the texel drawn there says.
    struct Case {
        Bool inverseX, inverseY;
        Float angle;
    };
    const Case cases[] = {
        {false, false, 0}, {true, false, 0},  {false, true, 0},  {true, true, 0},   {false, false, 90},
        {true, false, 90}, {false, true, 90}, {true, false, 30}, {true, true, 180}, {false, true, -60},
    };
    Recorder* a = make("A", 200, 150, 80, 40, 0, "texture_mask='holed.png'");
    ASSERT_TRUE(a->hasMask());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mirror " << c.inverseX << c.inverseY << " angle " << c.angle);
        a->setInverseX(c.inverseX);
        a->setInverseY(c.inverseY);
        a->setAngle(c.angle);
        const iGraphics::sSprite& s = a->getSprite();
        const Vector2 tl(s.m_topLeft.x, s.m_topLeft.y);
        const Vector2 across = Vector2(s.m_topRight.x, s.m_topRight.y) - tl;
        const Vector2 down = Vector2(s.m_bottomLeft.x, s.m_bottomLeft.y) - tl;
        int holes = 0;
        for (Float fa : {0.25f, 0.75f}) {
            for (Float fb : {0.25f, 0.75f}) {
                const Vector2 p = tl + across * fa + down * fb;
                const Float u = s.m_left + (s.m_right - s.m_left) * fa;
                const Float v = s.m_top + (s.m_bottom - s.m_top) * fb;
                const bool hole = isHole(static_cast<UInt>(u * kMaskW), static_cast<UInt>(v * kMaskH));
                holes += hole;
                EXPECT_EQ(a->pointInRect(p), !hole) << "at " << p.x << ", " << p.y;
            }
        }
        EXPECT_EQ(holes, 1);
    }
}

TEST_F(ButtonTest, MaskCellsAtTheEdgesAndTheFaintPixel) {
    Recorder* a = make("A", 200, 150, 80, 40, 0, "texture_mask='holed.png'");
    struct Case {
        Float x, y;
        Bool hit;
    };
    // (W - 1) and (H - 1) map the right and bottom edges to the last cells.
    // The picture covers 160..240 x 130..170; column = 7 u / 80, row = 3 v / 40.
    const Case cases[] = {
        {240, 130, false},  // top-right corner: in the clear quarter
        {160, 130, true},   // top-left corner
        {240, 170, true},   // bottom-right corner: the last column and row
        {210, 150, true},   // column 4, row 1: alpha 1 still counts as solid
        {220, 150, false},  // column 5, row 1
        {210, 135, false},  // column 4, row 0
        {241, 150, false},  // outside the rectangle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(a->pointInRect(Vector2(c.x, c.y)), c.hit);
    }
}

TEST_F(ButtonTest, MaskOnAControlOfNoExtentHitsNothing) {
    Recorder* a = make("A", 200, 150, 80, 40, 0, "texture_mask='holed.png'");
    for (Vector2 size : {Vector2(0, 0), Vector2(0, 40), Vector2(80, 0)}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        a->setSize(size);
        // The centre lies on the rectangle's edges, so only the mask can say no.
        EXPECT_TRUE(a->isPointInside(Vector2(200, 150)));
        EXPECT_FALSE(a->pointInRect(Vector2(200, 150)));
    }
}

TEST_F(ButtonTest, MaskInForceOnlyWithCellsAndAPath) {
    struct Case {
        const char* attribute;
        Bool hasMask;
    };
    const Case cases[] = {
        {"", false},
        {"texture_mask=''", false},
        {"texture_mask='empty.png'", false},
        {"texture_mask='holed.png'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        Recorder* a = make("A", 200, 150, 80, 40, 0, c.attribute);
        EXPECT_EQ(a->hasMask(), c.hasMask);
        // Without a mask the whole rectangle counts, the clear corner too.
        EXPECT_EQ(a->pointInRect(Vector2(235, 135)), !c.hasMask);
        roots.clear();
    }
    // A later empty path drops the mask from the test.
    Recorder* a = make("A", 200, 150, 80, 40, 0, "texture_mask='holed.png'");
    a->setTextureMask("");
    EXPECT_FALSE(a->hasMask());
    EXPECT_TRUE(a->pointInRect(Vector2(235, 135)));
}

TEST_F(ButtonTest, MaskLoadFailuresFailTheLoad) {
    struct Case {
        const char* name;
        UI::MASK_LOADER loader;
        const char* message;
    };
    const Case cases[] = {
        {"missing file", loadTestMask, "File \"missing.png\" not found."},
        {"no renderer", nullptr, "No renderer to read the mask \"missing.png\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UI::setMaskLoader(c.loader);
        Recorder b(nullptr, "B");
        try {
            b.loadXML(qvtest::parseXML("<b texture_mask='missing.png'/>").get());
            ADD_FAILURE() << "no error";
        } catch (const String& e) {
            EXPECT_EQ(e.rfind(c.message, 0), 0u) << e;
            EXPECT_NE(e.find("void cButtonPrototype::loadXML(iXML* xml_doc)"), String::npos) << e;
        }
        EXPECT_FALSE(b.hasMask());
    }
}

TEST_F(ButtonTest, MaskedButtonIgnoresPressesOnItsClearPixels) {
    mouse.placeCursor(0, 0);
    Recorder* a = make("A", 200, 150, 80, 40, 0, "texture_mask='holed.png'");
    // Inside the rectangle but over the clear quarter: nothing.
    EXPECT_EQ(run(a, {"move 230 135", "press", "release"}), Events{});
    EXPECT_EQ(run(a, {"move 170 165", "click"}),
              (Events{"A state 2", "A hover", "sound hover", "sound click", "A state 3", "A unhover", "A press",
                      "A state 2", "A hover", "A click"}));
}

// ---------------------------------------------------------------- loading, copies, end

TEST_F(ButtonTest, LoadReadsTheButtonAttributes) {
    Recorder* a = make("A", 100, 100, 40, 20, 0, "SoundOnUnclick='1' IsDeepProcessing='1'");
    EXPECT_TRUE(a->getSoundOnUnclick());
    EXPECT_TRUE(a->getDeepProcessing());
    EXPECT_EQ(a->getClickSound(), clickSound);
    EXPECT_EQ(a->getHoverSound(), hoverSound);
    EXPECT_EQ(clickSound->getCount(), 2);

    // A second load: a missing IsDeepProcessing turns it off, SoundOnUnclick
    // and the sounds stay, an empty Click keeps the click sound, a new Hover
    // replaces the hover sound.
    iResourcePtr other = new qvtest::FakeSound;
    resources.add("other.wav", other);
    a->loadXML(qvtest::parseXML("<b Visible='1' Enable='1'><Sounds Click='' Hover='other.wav'/></b>").get());
    EXPECT_FALSE(a->getDeepProcessing());
    EXPECT_EQ(cButtonPrototype::getDeepSet().count(a), 0u);
    EXPECT_TRUE(a->getSoundOnUnclick());
    EXPECT_EQ(a->getClickSound(), clickSound);
    EXPECT_EQ(a->getHoverSound(), other);
    EXPECT_EQ(hoverSound->getCount(), 1);

    // A sound file that cannot be had fails the load.
    EXPECT_THROW(a->loadXML(qvtest::parseXML("<b><Sounds Click='nowhere.wav'/></b>").get()), String);
}

TEST_F(ButtonTest, CopyTakesItsOwnReferencesAndTheMask) {
    Recorder* a = make("A", 200, 150, 80, 40, 0, "SoundOnUnclick='1' texture_mask='holed.png'");
    a->setSoundEnable(false);
    int marker = 0;
    a->setUserData(&marker);
    {
        Recorder copy(*a);
        EXPECT_EQ(clickSound->getCount(), 3);
        EXPECT_EQ(hoverSound->getCount(), 3);
        EXPECT_TRUE(copy.hasMask());
        EXPECT_EQ(copy.getMask().getWidth(), kMaskW);
        EXPECT_TRUE(copy.getSoundOnUnclick());
        EXPECT_TRUE(copy.getSoundEnable());
        EXPECT_EQ(copy.getUserData(), &marker);
        EXPECT_EQ(copy.getOnClick(), a->getOnClick());
        EXPECT_EQ(copy.getState(), a->getState());
    }
    EXPECT_EQ(clickSound->getCount(), 2);
    EXPECT_EQ(hoverSound->getCount(), 2);
}

TEST_F(ButtonTest, DestroyedButtonLetsGoOfInputAndSounds) {
    mouse.placeCursor(300, 300);
    Recorder* a = make("A", 100, 100, 40, 20, 0, "IsDeepProcessing='1'");
    EXPECT_EQ(clickSound->getCount(), 2);
    roots.clear();
    (void)a;
    EXPECT_EQ(clickSound->getCount(), 1);
    EXPECT_EQ(hoverSound->getCount(), 1);
    EXPECT_TRUE(cButtonPrototype::getDeepSet().empty());
    // Its handlers are gone: input reaches nothing.
    EXPECT_EQ(run(nullptr, {"move 100 100", "press", "release"}), Events{});
}

TEST_F(ButtonTest, ButtonDiscardedInsideItsClickStaysValidUntilTheEndOfTheFrame) {
    mouse.placeCursor(300, 300);
    auto* a = new Recorder(nullptr, "A");
    a->loadXML(qvtest::parseXML("<b Visible='1' Enable='1' position='100 100' size='40 20'/>").get());
    a->setOnClick([](cView* v) {
        g_log.push_back("discard");
        discard(v, "test");
    });
    EXPECT_EQ(run(a, {"move 100 100", "click"}), (Events{"A state 2", "A state 3", "A state 2", "discard"}));
    EXPECT_TRUE(cView::isValid(a));
    cScavenger::freeAll();
    EXPECT_FALSE(cView::isValid(a));
    EXPECT_EQ(run(nullptr, {"move 101 100", "click"}), Events{});
}
