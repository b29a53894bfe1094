/*
 * Builds small trees of controls, changes them, and checks both their own state and the order in
 * which the UI walks the shown ones. The fixture makes controls directly or loads them from XML,
 * and owns the parentless ones, while parents own their children. Draw passes go through
 * UI::forEachShownControl with callbacks that append to the global g_drawn, so a test has to clear
 * that list before each pass it wants to judge. Setter tests rely on getSprite, which rebuilds the
 * sprite and lowers the dirty flag. The ordering tests near the end place controls in fixed memory
 * slots instead, and must destroy those by hand before the fixture checks that the shown set is
 * empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Ui/Control.h"
#include "Ui/Picture.h"
#include "Ui/Scavenger.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

// Counts the calls of its own setPosition, to see that moves reach it.
class MovedControl : public cControl {
public:
    using cControl::cControl;
    // Forwards to the base after counting: the base stores the position and carries the move on to
    // the children, so without the call a subtree would stay where it was.
    void setPosition(const Vector2& p) override {
        ++moves;
        cControl::setPosition(p);
    }
    int moves = 0;
};

class ControlTest : public ::testing::Test {
public:
    // The roots go before the check, so an entry still in the shown set here belongs to a control
    // that was not destroyed or did not take itself out.
    void TearDown() override {
        roots.clear();
        cScavenger::freeAll();
        EXPECT_TRUE(UI::getShownControls().empty());
    }

    template <class T = cControl>
    T* make(cView* parent = nullptr) {
        T* c = new T(parent);
        // Only parentless controls are owned here. A child is destroyed with its parent, so
        // listing it as a root too would delete it twice.
        if (!parent) roots.emplace_back(c);
        return c;
    }
    template <class T = cControl>
    T* shown(cView* parent = nullptr) {
        T* c = make<T>(parent);
        c->show();
        c->enable();
        return c;
    }
    void load(cControl* c, const char* xml) {
        auto doc = qvtest::parseXML(xml);
        c->loadXML(doc.get());
    }

    qvtest::FakeResources resources;
    qvtest::ManualTimer timer{0.1f};
    // Declared last and so destroyed first: controls still in it would go before the resources and
    // the timer. TearDown normally empties it earlier. An entry may be null after a test resets
    // it.
    std::vector<std::unique_ptr<cView>> roots;
};

// Compares each channel with a small tolerance, because values such as 64 / 255 may be rounded
// differently on the two sides.
void expectColor(const DXColor& a, const DXColor& b) {
    EXPECT_NEAR(a.r, b.r, 1e-6f);
    EXPECT_NEAR(a.g, b.g, 1e-6f);
    EXPECT_NEAR(a.b, b.b, 1e-6f);
    EXPECT_NEAR(a.a, b.a, 1e-6f);
}

// Shared by all the draw tests and not cleared by the fixture, so what an earlier pass recorded
// stays until a test clears it.
std::vector<cControl*> g_drawn;
void record(cControl* c) { g_drawn.push_back(c); }

}  // namespace

TEST_F(ControlTest, DefaultsOfANewControl) {
    cControl* c = make();
    EXPECT_EQ(c->getType(), 1);
    EXPECT_EQ(c->getTransparency(), 1);
    EXPECT_EQ(c->getSize(), Vector2(1, 1));
    EXPECT_EQ(c->getColor(), DXColor(1, 1, 1, 1));
    // A fresh control starts with flow 1, while loading an element without AnimFlow sets 2, as
    // XmlDefaultsThatResetOnEveryLoad checks.
    EXPECT_EQ(c->getAnimFlow(), 1u);
    EXPECT_EQ(c->getAnimBlendTime(), 0.15f);
    EXPECT_EQ(c->getScale(), Vector3(1, 1, 1));
    EXPECT_TRUE(c->isDirty());
    EXPECT_FALSE(c->isVisible());
    EXPECT_FALSE(c->isShown());
}

TEST_F(ControlTest, DrawPassWalksShownControlsByDepth) {
    cControl* back = shown();
    cControl* front = shown();
    cControl* middle = shown();
    // Made but not shown. Its depth of 50 falls between middle and front, so it would turn up
    // there if having a depth were enough to join the pass.
    cControl* hidden = make();
    back->setDeep(-5);
    front->setDeep(100);
    middle->setDeep(10);
    hidden->setDeep(50);
    EXPECT_FALSE(hidden->isShown());

    g_drawn.clear();
    UI::forEachShownControl(record);
    EXPECT_EQ(g_drawn, (std::vector<cControl*>{back, middle, front}));

    // Equal depths in the order the controls were made.
    middle->setDeep(100);
    g_drawn.clear();
    UI::forEachShownControl(record);
    EXPECT_EQ(g_drawn, (std::vector<cControl*>{back, front, middle}));

    front->hide();
    EXPECT_FALSE(front->isShown());
    g_drawn.clear();
    UI::forEachShownControl(record);
    EXPECT_EQ(g_drawn, (std::vector<cControl*>{back, middle}));
}

// A draw step may destroy controls drawn later in the same pass: they are
// skipped, and they are out of the shown set afterwards.
TEST_F(ControlTest, AControlDestroyedByAnEarlierDrawStepIsNotDrawn) {
    cControl* first = shown();
    cControl* victim = shown();
    cControl* last = shown();
    first->setDeep(1);
    victim->setDeep(2);
    last->setDeep(3);
    // Static because the draw step below is a lambda without captures and receives nothing but the
    // control being drawn.
    static cControl* s_first = nullptr;
    static std::unique_ptr<cView>* s_victimRoot = nullptr;
    s_first = first;
    // Looks for the owning pointer, so that the draw step destroys the victim through its owner.
    // The entry is left null, and TearDown does not delete the control again.
    for (auto& root : roots)
        if (root.get() == victim) s_victimRoot = &root;
    ASSERT_NE(s_victimRoot, nullptr);
    g_drawn.clear();
    UI::forEachShownControl([](cControl* _c) {
        g_drawn.push_back(_c);
        // first has depth 1 and victim depth 2, so the victim dies after the pass has begun but
        // before its turn. The pass must notice this without touching the dead control.
        if (_c == s_first) s_victimRoot->reset();
    });
    EXPECT_EQ(g_drawn, (std::vector<cControl*>{first, last}));
    EXPECT_EQ(UI::getShownControls().size(), 2u);
    g_drawn.clear();
    UI::forEachShownControl(record);
    EXPECT_EQ(g_drawn, (std::vector<cControl*>{first, last}));
}

// A pass keeps the order it walked while the shown set stays as it was;
// every change between passes reaches the next one.
TEST_F(ControlTest, EveryChangeOfTheShownSetReachesTheNextPass) {
    // change receives the fixture so that it can make controls. expected receives the control made
    // by the change, or null when there was none.
    struct Case {
        const char* name;
        std::function<void(ControlTest&, cControl* a, cControl* b)> change;
        std::function<std::vector<cControl*>(cControl* a, cControl* b, cControl* added)> expected;
    };
    // Each case starts with a at depth 1 and b at depth 7. Depth 9 therefore moves a past b, and a
    // new control at depth 5 comes before b and after a, if a is still there.
    const Case cases[] = {
        {"unchanged", [](ControlTest&, cControl*, cControl*) {},
         [](cControl* a, cControl* b, cControl*) {
             return std::vector<cControl*>{a, b};
         }},
        {"re-depthed", [](ControlTest&, cControl* a, cControl*) { a->setDeep(9); },
         [](cControl* a, cControl* b, cControl*) {
             return std::vector<cControl*>{b, a};
         }},
        {"hidden", [](ControlTest&, cControl* a, cControl*) { a->hide(); },
         [](cControl*, cControl* b, cControl*) { return std::vector<cControl*>{b}; }},
        {"hidden and shown again at another depth",
         [](ControlTest&, cControl* a, cControl*) {
             a->hide();
             // The depth changes while the control is out of the shown set, so the order has to
             // pick up the new depth when the control returns.
             a->setDeep(9);
             a->show();
         },
         [](cControl* a, cControl* b, cControl*) {
             return std::vector<cControl*>{b, a};
         }},
        {"shown", [](ControlTest& t, cControl*, cControl*) { t.shown()->setDeep(5); },
         [](cControl* a, cControl* b, cControl* added) {
             return std::vector<cControl*>{a, added, b};
         }},
        {"destroyed and another shown",
         [](ControlTest& t, cControl* a, cControl*) {
             for (auto& root : t.roots)
                 if (root.get() == a) root.reset();
             // Comes after the loop, because adding to roots may reallocate the vector and break
             // the iteration.
             t.shown()->setDeep(5);
         },
         [](cControl*, cControl* b, cControl* added) {
             return std::vector<cControl*>{added, b};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Destroys the controls of the previous case, which would otherwise still be shown and
        // appear in this one's passes.
        roots.clear();
        cControl* a = shown();
        cControl* b = shown();
        a->setDeep(1);
        b->setDeep(7);
        g_drawn.clear();
        UI::forEachShownControl(record);
        // Besides checking the start, this pass gives the UI an order to keep, so the change that
        // follows is tested against a kept order and not a first build.
        ASSERT_EQ(g_drawn, (std::vector<cControl*>{a, b}));
        const size_t before = roots.size();
        c.change(*this, a, b);
        // A destroyed root leaves a null entry and does not shrink the vector. In the last case
        // the size goes from 2 to 3, so the new control is still found.
        cControl* added = roots.size() > before ? static_cast<cControl*>(roots.back().get()) : nullptr;
        g_drawn.clear();
        UI::forEachShownControl(record);
        EXPECT_EQ(g_drawn, c.expected(a, b, added));
        // And the pass after that, with nothing changed in between.
        g_drawn.clear();
        UI::forEachShownControl(record);
        EXPECT_EQ(g_drawn, c.expected(a, b, added));
    }
}

TEST_F(ControlTest, ControlsOfAHiddenParentLeaveTheShownSet) {
    cControl* p = shown();
    cControl* c = shown(p);
    EXPECT_TRUE(c->isShown());
    // Hiding the parent takes the child out of the shown set but keeps the child's own visible
    // state, so showing the parent again is enough to bring it back.
    p->hide();
    EXPECT_FALSE(c->isShown());
    p->show();
    EXPECT_TRUE(c->isShown());
    roots.clear();  // the subtree goes, and with it its shown entries
    EXPECT_TRUE(UI::getShownControls().empty());
}

TEST_F(ControlTest, SettersRaiseDirtyOnlyOnChange) {
    // same sets a value the new control already has and must leave the flag down. changed must
    // raise it. Rows without same check only that the call raises the flag, and rows without
    // changed check only that the call leaves it down, even for a value such as render type 0x40.
    struct Case {
        const char* name;
        std::function<void(cControl*)> same;
        std::function<void(cControl*)> changed;
    };
    const Case cases[] = {
        {"angle", [](cControl* c) { c->setAngle(0); }, [](cControl* c) { c->setAngle(5); }},
        {"alpha", [](cControl* c) { c->setAlpha(1); }, [](cControl* c) { c->setAlpha(0.5f); }},
        {"size", [](cControl* c) { c->setSize(Vector2(1, 1)); }, [](cControl* c) { c->setSize(Vector2(1, 2)); }},
        {"alpha ref", [](cControl* c) { c->setAlphaRef(0); }, [](cControl* c) { c->setAlphaRef(9); }},
        {"anim position", [](cControl* c) { c->setAnimPosition(0); }, [](cControl* c) { c->setAnimPosition(.5f); }},
        {"tile", [](cControl* c) { c->setTile(Vector2()); }, [](cControl* c) { c->setTile(Vector2(0, 3)); }},
        {"inverse x", [](cControl* c) { c->setInverseX(false); }, [](cControl* c) { c->setInverseX(true); }},
        {"inverse y", [](cControl* c) { c->setInverseY(false); }, [](cControl* c) { c->setInverseY(true); }},
        {"double", [](cControl* c) { c->setDoubleAnimRender(false); },
         [](cControl* c) { c->setDoubleAnimRender(true); }},
        {"multi", [](cControl* c) { c->setMultiSprites(false); }, [](cControl* c) { c->setMultiSprites(true); }},
        {"color", [](cControl* c) { c->setColor(DXColor(1, 1, 1, 1)); },
         [](cControl* c) { c->setColor(DXColor(1, 1, 0.9f, 1)); }},
        {"color argb", [](cControl* c) { c->setColorARGB(0xFFFFFFFF); },
         [](cControl* c) { c->setColorARGB(0xFFFFFFFE); }},
        {"scale", [](cControl* c) { c->setScale(Vector3(1, 1, 1)); },
         [](cControl* c) { c->setScale(Vector3(1, 1, 2)); }},
        {"yaw", [](cControl* c) { c->setYaw(0); }, [](cControl* c) { c->setYaw(1); }},
        {"pitch", [](cControl* c) { c->setPitch(0); }, [](cControl* c) { c->setPitch(1); }},
        {"lighting", [](cControl* c) { c->setLightingEnable(false); }, [](cControl* c) { c->setLightingEnable(true); }},
        {"light table", [](cControl* c) { c->setLightTable(0); }, [](cControl* c) { c->setLightTable(2); }},
        {"ambient", [](cControl* c) { c->setAmbientColor(DXColor(1, 1, 1, 1)); },
         [](cControl* c) { c->setAmbientColor(DXColor(0, 1, 1, 1)); }},
        {"specular", [](cControl* c) { c->setSpecularColor(DXColor(1, 1, 1, 1)); },
         [](cControl* c) { c->setSpecularColor(DXColor(1, 0, 1, 1)); }},
        {"emissive", [](cControl* c) { c->setEmissiveColor(DXColor(1, 1, 1, 1)); },
         [](cControl* c) { c->setEmissiveColor(DXColor(1, 1, 1, 0)); }},
        {"power", [](cControl* c) { c->setPower(0); }, [](cControl* c) { c->setPower(8); }},
        {"deep", nullptr, [](cControl* c) { c->setDeep(0); }},
        {"position", nullptr, [](cControl* c) { c->setPosition(Vector2(0, 0)); }},
        {"anim frame", [](cControl* c) { c->setAnimFrame(0); }, nullptr},
        {"render type", [](cControl* c) { c->setRenderType(0x40); }, nullptr},
        {"anim flow", [](cControl* c) { c->setAnimFlow(4); }, nullptr},
        {"aniblend", [](cControl* c) { c->setIsAniblend(true); }, nullptr},
        {"blend left", [](cControl* c) { c->setAnimBlendLeft(1); }, nullptr},
        {"blend time", [](cControl* c) { c->setAnimBlendTime(1); }, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        cControl* c = make();
        // A new control is dirty. Building its sprite lowers the flag, without which the checks
        // below would say nothing about the setter.
        c->getSprite();
        ASSERT_FALSE(c->isDirty());
        // Has to run before changed, since nothing lowers the flag between the two.
        if (k.same) {
            k.same(c);
            EXPECT_FALSE(c->isDirty());
        }
        if (k.changed) {
            k.changed(c);
            EXPECT_TRUE(c->isDirty());
        }
    }
}

TEST_F(ControlTest, ColorFromPackedArgb) {
    cControl* c = make();
    // The bytes are alpha, red, green and blue from the top: 0x80 is 128, 0xFF is 255, 0x40 is 64
    // and the last is 0, each divided by 255.
    c->setColorARGB(0x80FF4000);
    expectColor(c->getColor(), DXColor(1.0f, 64 / 255.0f, 0, 128 / 255.0f));
    c->setColorARGB(0xFFFFFFFF);
    EXPECT_EQ(c->getColor(), DXColor(1, 1, 1, 1));
}

TEST_F(ControlTest, MovingAParentMovesTheSubtreeThroughEachSetPosition) {
    MovedControl* p = make<MovedControl>();
    MovedControl* c = make<MovedControl>(p);
    MovedControl* g = make<MovedControl>(c);
    new cView(p);  // a plain child has nothing to move
    // Set from the top down, because placing a parent also shifts what is below it. Each later
    // call then overrides that shift with the position wanted.
    p->setPosition(Vector2(100, 50));
    c->setPosition(Vector2(110, 60));
    g->setPosition(Vector2(0, 0));
    // The placing above already moved c and g through their parents, so the counters restart here.
    c->moves = g->moves = 0;
    c->getSprite();
    // A shift of 10 in x takes c from 110 to 120 and g from 0 to 10. One call each shows that g is
    // moved by c alone and not a second time by p.
    p->setPositionXY(110, 50);
    EXPECT_EQ(p->getPosition(), Vector2(110, 50));
    EXPECT_EQ(c->getPosition(), Vector2(120, 60));
    EXPECT_EQ(g->getPosition(), Vector2(10, 0));
    EXPECT_EQ(c->moves, 1);
    EXPECT_EQ(g->moves, 1);
    EXPECT_TRUE(c->isDirty());
}

TEST_F(ControlTest, DepthOfASubtree) {
    cControl* p = shown();
    cControl* c = shown(p);
    cControl* other = shown();
    other->setDeep(80);
    p->setDeep(50);
    c->setDeep(55);
    // The child keeps its distance: p rises by 50, from 50 to 100, so c goes from 55 to 105. The
    // other control at 80 was above both and is now below both.
    p->setDeep(100);
    EXPECT_EQ(p->getDeep(), 100);
    EXPECT_EQ(c->getDeep(), 105);
    g_drawn.clear();
    UI::forEachShownControl(record);
    EXPECT_EQ(g_drawn, (std::vector<cControl*>{other, p, c}));
    // A hidden control changes depth without entering the shown set.
    p->hide();
    // The same shift applies while hidden: p drops by 100, so c goes from 105 to 5.
    p->setDeep(0);
    EXPECT_EQ(c->getDeep(), 5);
    EXPECT_FALSE(p->isShown());
    EXPECT_EQ(UI::getShownControls().size(), 1u);
}

TEST_F(ControlTest, XmlAttributes) {
    cControl* c = make();
    load(c,
         "<e Visible='1' Enable='1' deep='7' position='400;300' size='100;50' angle='30' tile='32;32' "
         "AlphaRef='300' anim_position='0.25' color='FF8000' RenderType='0x10' AnimFlow='3' InverceX='1' "
         "InverceY='1' DoubleAnimRender='1' MultiSprites='1' pitch='180' yaw='90' scale='1;2;3' "
         "LightingEnable='1' LightTable='2' AmbientColor='80102030' SpecularColor='112233' "
         "EmissiveColor='44556677' Power='12' AnimBlendTime='0.5' IsAniblend='1'/>");
    EXPECT_TRUE(c->isShown());
    EXPECT_TRUE(c->isEnabled());
    EXPECT_EQ(c->getDeep(), 7);
    EXPECT_EQ(c->getPosition(), Vector2(400, 300));
    EXPECT_EQ(c->getSize(), Vector2(100, 50));
    EXPECT_EQ(c->getAngle(), 30);
    EXPECT_EQ(c->getTile(), Vector2(32, 32));
    EXPECT_EQ(c->getAlphaRef(), 44);  // low byte of 300
    EXPECT_EQ(c->getAnimPosition(), 0.25f);
    expectColor(c->getColor(), DXColor(1, 128 / 255.0f, 0, 1));
    // 0x10 comes from the attribute and 0x200 is added because a tile is set.
    EXPECT_EQ(c->getRenderType(), 0x210u);  // tiling adds mirrored addressing
    EXPECT_EQ(c->getAnimFlow(), 3u);
    EXPECT_TRUE(c->getInverseX());
    EXPECT_TRUE(c->getInverseY());
    EXPECT_TRUE(c->getDoubleAnimRender());
    EXPECT_TRUE(c->getMultiSprites());
    // Angles are given in degrees and kept in radians.
    EXPECT_EQ(c->getPitch(), 180 * kDegToRad);
    EXPECT_EQ(c->getYaw(), 1.5707964f);
    EXPECT_EQ(c->getScale(), Vector3(1, 2, 3));
    EXPECT_TRUE(c->getLightingEnable());
    EXPECT_EQ(c->getLightTable(), 2u);
    // With eight digits the first pair is the alpha: 0x80 is 128.
    EXPECT_NEAR(c->getAmbientColor().a, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(c->getSpecularColor().a, 1);  // six digits keep the alpha
    EXPECT_NEAR(c->getEmissiveColor().r, 0x55 / 255.0f, 1e-6f);
    EXPECT_EQ(c->getPower(), 12);
    EXPECT_EQ(c->getAnimBlendTime(), 0.5f);
    EXPECT_TRUE(c->getIsAniblend());
    EXPECT_TRUE(c->isDirty());
}

TEST_F(ControlTest, XmlColourAlphaAndTiling) {
    struct Case {
        const char* xml;
        Float alpha;
        UInt renderType;
    };
    // An alpha attribute wins over the alpha inside the colour. The 0x200 bit is added to the
    // given render type only when both tile sides are set, so 5 becomes 0x205, while '0;32' and
    // '32' add nothing.
    const Case cases[] = {
        {"<e color='102030'/>", 1.0f, 0},
        {"<e color='80102030'/>", 128 / 255.0f, 0},
        {"<e color='80102030' alpha='1'/>", 1.0f, 0},
        {"<e alpha='0.25'/>", 0.25f, 0},
        {"<e tile='32;32' size='128;64'/>", 1.0f, 0x200},
        {"<e tile='0;32' size='128;64'/>", 1.0f, 0},
        {"<e tile='32' size='128;64'/>", 1.0f, 0},  // one number sets only x
        {"<e RenderType='5' tile='8;8'/>", 1.0f, 0x205},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.xml);
        cControl* c = make();
        load(c, k.xml);
        EXPECT_NEAR(c->getAlpha(), k.alpha, 1e-6f);
        EXPECT_EQ(c->getRenderType(), k.renderType);
    }
}

TEST_F(ControlTest, XmlDefaultsThatResetOnEveryLoad) {
    cControl* c = make();
    c->setAnimPosition(0.7f);
    c->setAnimFlow(5);
    c->setDeep(40);
    // An empty element still writes these properties: position, flow, depth and visibility go back
    // to the loader's defaults, whatever the code had set before.
    load(c, "<e/>");
    EXPECT_EQ(c->getAnimPosition(), 0);
    EXPECT_EQ(c->getAnimFlow(), 2u);
    EXPECT_EQ(c->getDeep(), 0);
    EXPECT_FALSE(c->isVisible());
}

TEST_F(ControlTest, SecondLoadDoesNotRescaleAngles) {
    cControl* c = make();
    load(c, "<e yaw='90' pitch='45'/>");
    EXPECT_EQ(c->getYaw(), 1.5707964f);
    // The stored yaw is already in radians. Converting it again on a load without the attribute
    // would shrink 1.5707964 to about 0.027.
    load(c, "<e/>");
    EXPECT_EQ(c->getYaw(), 1.5707964f);
    EXPECT_EQ(c->getPitch(), 45 * kDegToRad);
    load(c, "<e pitch='90'/>");
    EXPECT_EQ(c->getPitch(), 1.5707964f);
    EXPECT_EQ(c->getYaw(), 1.5707964f);
}

TEST_F(ControlTest, PingPongClock) {
    struct Step {
        Float dt;
        Float position;
        UInt flow;
    };
    cControl* c = make();
    c->setAnimFlow(3);  // forward with ping-pong, length 1
    c->setAnimPosition(0.9f);
    // The steps build on one another. 0.9 + 0.2 = 1.1 passes the length by 0.1 and reflects to
    // 0.9. Going back, 0.9 - 0.5 = 0.4, then 0.4 - 0.5 = -0.1 reflects to 0.1. Each reflection
    // swaps flow 3 and 5.
    const Step steps[] = {
        {0.2f, 0.9f, 5},  // past the end: reflected, now backward
        {0.5f, 0.4f, 5},
        {0.5f, 0.1f, 3},  // below 0: reflected, forward again
        {0.3f, 0.4f, 3},
    };
    for (const Step& s : steps) {
        c->rollAnimation(s.dt);
        EXPECT_NEAR(c->getAnimPosition(), s.position, 1e-5f);
        EXPECT_EQ(c->getAnimFlow(), s.flow);
        EXPECT_TRUE(c->isDirty());
    }
    // Without ping-pong the clock runs on; the rebuild wraps it.
    c->setAnimFlow(2);
    c->setAnimPosition(0.9f);
    c->rollAnimation(0.3f);
    EXPECT_NEAR(c->getAnimPosition(), 1.2f, 1e-5f);
    // Flow 4 runs backward without ping-pong: 0.1 - 0.3 = -0.2, kept as it is and not reflected.
    c->setAnimFlow(4);
    c->setAnimPosition(0.1f);
    c->rollAnimation(0.3f);
    EXPECT_NEAR(c->getAnimPosition(), -0.2f, 1e-5f);
    EXPECT_EQ(c->getAnimFrame(), 0u);
}

TEST_F(ControlTest, FrameFromPositionAndPositionFromFrame) {
    cControl* c = make();
    // The count is set before there are columns to hold it and must survive as 4, or the frames
    // expected below would not come out.
    c->setFramesCount(4);
    c->setAnimColumns(4);
    struct FromPosition {
        Float position;
        UInt frame;
    };
    // The frame is the position times 4, rounded down and held at the last frame: 0.49 gives 1.96
    // and so 1, while 1 and 5 both give 3.
    for (const FromPosition& k : {FromPosition{0, 0}, FromPosition{0.49f, 1}, FromPosition{0.5f, 2},
                                  FromPosition{0.999f, 3}, FromPosition{1, 3}, FromPosition{5, 3}}) {
        c->setAnimPosition(k.position);
        EXPECT_EQ(c->getAnimFrame(), k.frame) << k.position;
    }
    struct FromFrame {
        UInt frame;
        Float position;
    };
    // The position is the start of the frame, 2 / 4 = 0.5. A frame past the end, such as 9, gives
    // 1.0.
    for (const FromFrame& k : {FromFrame{2, 0.5f}, FromFrame{9, 1.0f}, FromFrame{0, 0}, FromFrame{3, 0.75f}}) {
        // Starts from a frame none of the cases asks for, since setting the frame already shown
        // would leave the position untouched.
        c->setAnimPosition(0.3f);  // frame 1
        c->setAnimFrame(k.frame);
        EXPECT_EQ(c->getAnimPosition(), k.position) << k.frame;
    }
    // The frame it already shows leaves the position alone.
    c->setAnimPosition(0.6f);
    c->getSprite();
    // 0.6 * 4 = 2.4, so frame 2 is already showing. Setting it must not pull the position back to
    // 0.5 or raise the flag.
    c->setAnimFrame(2);
    EXPECT_EQ(c->getAnimPosition(), 0.6f);
    EXPECT_FALSE(c->isDirty());
}

TEST_F(ControlTest, NextFrame) {
    cControl* c = make();
    c->setFramesCount(4);
    c->setAnimColumns(4);
    // Looping is on by default, so the frame after the last one is 0. With looping off the last
    // frame repeats.
    EXPECT_EQ(c->nextAnimFrame(1), 2u);
    EXPECT_EQ(c->nextAnimFrame(3), 0u);
    c->setAnimLoop(false);
    EXPECT_EQ(c->nextAnimFrame(3), 3u);
}

TEST_F(ControlTest, FrameCountsFromXml) {
    struct Case {
        const char* xml;
        UInt frames, columns, rows;
        Float length;
    };
    // Counts below 1 and lengths of zero or less become 1, and the frame count is cut to columns
    // times rows: 10 frames in a 3 by 3 layout leave 9.
    const Case cases[] = {
        {"<e frames_count='10' anim_columns='3' anim_rows='3'/>", 9, 3, 3, 1},
        {"<e frames_count='6' anim_columns='3' anim_rows='2' anim_length='2'/>", 6, 3, 2, 2},
        {"<e frames_count='0' anim_columns='0' anim_rows='0' anim_length='0'/>", 1, 1, 1, 1},
        {"<e frames_count='5' anim_columns='0' anim_rows='5' anim_length='-3'/>", 5, 1, 5, 1},
        {"<e frames_count='8'/>", 1, 1, 1, 1},  // cut to the 1 x 1 layout
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.xml);
        cControl* c = make();
        load(c, k.xml);
        EXPECT_EQ(c->getFramesCount(), k.frames);
        EXPECT_EQ(c->getAnimColumns(), k.columns);
        EXPECT_EQ(c->getAnimRows(), k.rows);
        EXPECT_EQ(c->getAnimLength(), k.length);
        // The records come out finite.
        c->setAnimPosition(0.4f);
        c->setDoubleAnimRender(true);
        const iGraphics::sSprite& s = c->getSprite();
        // A zero count or length used as a divisor would show up here as an infinity or a NaN.
        EXPECT_TRUE(std::isfinite(s.m_left) && std::isfinite(s.m_right));
        EXPECT_TRUE(std::isfinite(s.m_top) && std::isfinite(s.m_bottom));
        EXPECT_TRUE(std::isfinite(c->getSecondSprite().m_right));
    }
}

TEST_F(ControlTest, IsPointInside) {
    struct Case {
        Float angle;
        Vector2 point;
        bool inside;
    };
    // The control is centred on 400, 300 and reaches 50 along its long side and 25 along its short
    // one. At 45 degrees the long side runs towards (1, -1): (420, 280) is about 28 along it and
    // inside, while (430, 330) is about 42 along the short side and outside. Turning the point the
    // wrong way would swap both answers.
    const Case cases[] = {
        {0, {400, 300}, true},     {0, {450, 325}, true},  // edges belong to it
        {0, {450.5f, 300}, false}, {0, {400, 326}, false},  {90, {400, 340}, true},
        {90, {440, 300}, false},   {45, {430, 330}, false}, {45, {420, 280}, true},
    };
    cControl* c = make();
    c->setPosition(Vector2(400, 300));
    c->setSize(Vector2(100, 50));
    c->setScale(Vector3(5, 5, 5));  // plays no part
    for (const Case& k : cases) {
        c->setAngle(k.angle);
        EXPECT_EQ(c->isPointInside(k.point), k.inside) << k.angle << " " << k.point.x << "," << k.point.y;
    }
}

namespace {
int g_onceCalls = 0;
int g_everyCalls = 0;
int g_addedCalls = 0;
// Returning true ends the callback, which is then dropped from the list. Returning false, as every
// does, keeps it for the next pass.
Bool once(cControl*) {
    ++g_onceCalls;
    return true;
}
Bool every(cControl*) {
    ++g_everyCalls;
    return false;
}
Bool added(cControl*) {
    ++g_addedCalls;
    return true;
}
// Adds to the callback list while that list is being walked, so the walk has to cope with the list
// growing under it.
Bool adder(cControl* c) {
    c->addFrameCallback(added);
    return true;
}
}  // namespace

TEST_F(ControlTest, FrameCallbacks) {
    // The counters are globals, because the callbacks are plain functions, and would carry counts
    // over from an earlier run.
    g_onceCalls = g_everyCalls = g_addedCalls = 0;
    cPicture* p = shown<cPicture>();
    p->addFrameCallback(once);
    p->addFrameCallback(every);
    p->addFrameCallback(nullptr);
    p->addFrameCallback(adder);
    // Four were added, but the null one is not stored.
    EXPECT_EQ(p->getFrameCallbacks().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The first pass runs once, every, adder and the added callback, and drops all but every.
        // The other two passes run only that one.
        UI::runProcessPass();
    }
    EXPECT_EQ(g_onceCalls, 1);
    EXPECT_EQ(g_everyCalls, 3);
    EXPECT_EQ(g_addedCalls, 1);  // appended during the walk, run in the same walk
    EXPECT_EQ(p->getFrameCallbacks().size(), 1u);
}

TEST_F(ControlTest, CopyTakesPropertiesButNotPlace) {
    cControl* p = shown();
    cControl* src = shown(p);
    src->setPosition(Vector2(5, 6));
    src->setDeep(12);
    src->setAnimFlow(4);
    src->setUserValue(77);
    src->setTile(Vector2(2, 2));
    src->addFrameCallback(every);
    src->setPicture("pics/a.png");
    iResourcePtr picture = resources.find("pics/a.png");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getCount(), 1);  // src's reference
    {
        // Lives on the stack within this block, so its end gives back the copy's reference and the
        // picture's count returns from 2 to 1.
        cControl copy(*src);
        EXPECT_EQ(picture->getCount(), 2);
        EXPECT_EQ(copy.getParent(), nullptr);
        EXPECT_EQ(copy.getPosition(), Vector2(5, 6));
        EXPECT_EQ(copy.getDeep(), 12);
        EXPECT_EQ(copy.getAnimFlow(), 4u);
        EXPECT_EQ(copy.getUserValue(), 77);
        EXPECT_EQ(copy.getTile(), Vector2(2, 2));
        // The source has a callback, a parent and a place in the shown set. None of the three
        // comes along.
        EXPECT_TRUE(copy.getFrameCallbacks().empty());
        EXPECT_TRUE(copy.isDirty());
        EXPECT_FALSE(copy.isShown());  // not drawn until shown
    }
    EXPECT_EQ(picture->getCount(), 1);
}

TEST_F(ControlTest, AssignmentClonesTheLook) {
    cControl* src = make();
    src->setAngle(30);
    src->setColor(DXColor(0.1f, 0.2f, 0.3f, 0.4f));
    src->setTile(Vector2(4, 4));
    src->setAlphaRef(9);
    src->setDeep(20);
    src->setUserValue(3);
    src->setPosition(Vector2(1, 2));
    src->setFramesCount(1);
    cControl* dst = shown();
    cControl* child = shown(dst);
    dst->setColor(DXColor(1, 1, 1, 1));
    *dst = *src;
    // Assignment takes less than the copy constructor: angle, position, depth and the colour's
    // alpha come over, while tile, alpha reference and user value keep the target's own values.
    EXPECT_EQ(dst->getAngle(), 30);
    EXPECT_EQ(dst->getColor(), DXColor(1, 1, 1, 0.4f));  // only the alpha
    EXPECT_EQ(dst->getTile(), Vector2());
    EXPECT_EQ(dst->getAlphaRef(), 0);
    EXPECT_EQ(dst->getUserValue(), 0);
    EXPECT_EQ(dst->getPosition(), Vector2(1, 2));
    EXPECT_EQ(dst->getDeep(), 20);
    EXPECT_EQ(child->getDeep(), 20);  // re-layered with its parent
    // The source was not shown, and the target stays shown all the same.
    EXPECT_TRUE(dst->isShown());
}

namespace {

// Room for one control at an address the test chooses, so that a later
// control can be made below an earlier one, or at the address of one
// destroyed.
struct sSlot {
    // Raw bytes: no control is destroyed when a slot goes away, so whoever calls make must call
    // the destructor, and must do so before calling make again.
    alignas(cControl) unsigned char bytes[sizeof(cControl)];
    cControl* make() { return new (bytes) cControl(nullptr); }
};

}  // namespace

// Equal depths draw in creation order wherever the heap put the controls,
// and a move in depth reorders the next pass without counting as a change
// of the shown set.
TEST_F(ControlTest, EqualDepthsDrawInCreationOrderWhateverTheAddresses) {
    // Sized once and left alone, because growing the vector would move the bytes from under live
    // controls.
    std::vector<sSlot> slots(3);
    // Made from the highest address down: address order is the reverse of
    // creation order.
    cControl* first = slots[2].make();
    cControl* second = slots[1].make();
    cControl* third = slots[0].make();
    for (cControl* c : {first, second, third}) {
        c->show();
        c->enable();
        c->setDeep(4);
    }
    // The premise of the test: if the addresses rose in creation order, sorting by address would
    // pass as well.
    ASSERT_LT(static_cast<void*>(third), static_cast<void*>(first));
    g_drawn.clear();
    UI::forEachShownControl(record);
    EXPECT_EQ(g_drawn, (std::vector<cControl*>{first, second, third}));
    EXPECT_EQ(UI::getDrawOrder(), g_drawn);

    // Moves: the draw order follows, the set itself is the same.
    // A snapshot: the set is compared with it after the moves.
    const auto shownBefore = UI::getShownControls();  // NOLINT(performance-unnecessary-copy-initialization)
    // The depths become 9 for first, 4 for second and -1 for third, which turns the walk around.
    first->setDeep(9);
    third->setDeep(-1);
    EXPECT_TRUE(UI::getShownControls() == shownBefore);
    g_drawn.clear();
    UI::forEachShownControl(record);
    EXPECT_EQ(g_drawn, (std::vector<cControl*>{third, second, first}));
    // Back to equal depths: creation order again.
    first->setDeep(4);
    third->setDeep(4);
    g_drawn.clear();
    UI::forEachShownControl(record);
    EXPECT_EQ(g_drawn, (std::vector<cControl*>{first, second, third}));

    // A control made later at the address of a destroyed one draws after the
    // older ones of its depth.
    second->~cControl();
    // Takes the address of second, which was made between the other two. Anything remembered by
    // address would place it in the middle instead of at the end.
    cControl* reborn = slots[1].make();
    reborn->show();
    reborn->enable();
    reborn->setDeep(4);
    g_drawn.clear();
    UI::forEachShownControl(record);
    EXPECT_EQ(g_drawn, (std::vector<cControl*>{first, third, reborn}));
    // These controls are not in roots, so they are destroyed here, before the slots go and before
    // TearDown looks at the shown set.
    for (cControl* c : {first, third, reborn}) c->~cControl();
}

// A NaN depth set from code keeps the order total: it sorts first.
TEST_F(ControlTest, ANotANumberDepthSortsFirst) {
    cControl* a = shown();
    cControl* b = shown();
    cControl* c = shown();
    a->setDeep(3);
    // NaN compares false with everything, so a plain less-than would call it equal to both 3 and
    // -7, which are not equal to each other. std::sort needs a consistent order and may misbehave
    // without one.
    b->setDeep(NAN);
    c->setDeep(-7);
    g_drawn.clear();
    UI::forEachShownControl(record);
    EXPECT_EQ(g_drawn, (std::vector<cControl*>{b, c, a}));
}

namespace {

// What a pass must walk: the shown set sorted afresh.
std::vector<cControl*> sortedShown() {
    // Sorts a copy with the UI's own comparison, so it checks how the kept order is maintained.
    // What the comparison should say is settled by the tests above.
    std::vector<cControl*> out(UI::getShownControls().begin(), UI::getShownControls().end());
    std::sort(out.begin(), out.end(), UI::sDeepLess());
    return out;
}

// Work a draw step does to other controls while the pass walks.
std::function<void(cControl*)> g_duringPass;
void recordAndChange(cControl* c) {
    // Recorded before the change runs, so a control that gets hidden by its own draw step still
    // counts as walked.
    g_drawn.push_back(c);
    if (g_duringPass) g_duringPass(c);
}

}  // namespace

// The draw order is kept from pass to pass and only the changes are folded
// in; whatever comes and goes between passes (and during one), every pass
// walks the shown set in the order a full sort gives. Controls live in fixed
// slots, so a control made where one was destroyed reuses its address.
TEST_F(ControlTest, TheKeptDrawOrderMatchesAFullSortThroughManyChanges) {
    constexpr int kSlots = 48;
    std::vector<sSlot> slots(kSlots);
    // A null entry marks an empty slot, one where a control may be made.
    std::vector<cControl*> live(kSlots, nullptr);
    // A fixed seed gives the same sequence on each run, so a failing step can be reproduced.
    std::uint32_t seed = 7;
    auto next = [&](std::uint32_t n) {
        seed = seed * 214013u + 2531011u;
        // Takes the higher bits, as the low bits of such a generator repeat after short periods.
        // The result lies between 0 and n - 1.
        return ((seed >> 16) & 0x7FFF) % n;
    };
    auto makeAt = [&](int s) {
        live[size_t(s)] = slots[size_t(s)].make();
        live[size_t(s)]->setDeep(float(next(6)));  // few depths: many ties
        live[size_t(s)]->show();
    };
    auto destroyAt = [&](int s) {
        live[size_t(s)]->~cControl();
        live[size_t(s)] = nullptr;
    };
    for (int s = 0; s < kSlots; ++s) makeAt(s);

    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        // Every twentieth step changes more controls than a fold-in takes.
        const int changes = step % 20 == 19 ? 150 : int(next(6));
        for (int i = 0; i < changes; ++i) {
            const int s = int(next(kSlots));
            cControl* c = live[size_t(s)];
            if (!c) {
                makeAt(s);
                continue;
            }
            // The current state is not looked at first, so hiding a hidden control and showing a
            // shown one are among the cases.
            switch (next(5)) {
                case 0: c->hide(); break;
                case 1: c->show(); break;
                case 2: c->setDeep(float(next(6))); break;
                // Half steps put depths between the whole ones and can take them below 0.
                case 3: c->setDeep(c->getDeep() + (next(2) ? 0.5f : -0.5f)); break;
                default:
                    destroyAt(s);
                    // Half of the destroyed controls are replaced at once, so an entry kept for
                    // the dead one could be mistaken for the new one.
                    if (next(2)) makeAt(s);  // at the same address
                    break;
            }
        }
        // Now and then a draw step hides, shows or moves another control.
        g_duringPass = nullptr;
        if (step % 7 == 3) {
            const int s = int(next(kSlots));
            const unsigned what = next(3);
            // Runs for each control drawn, not once per pass, so a depth change adds 1 at every
            // draw step. The slot may be empty, hence the null check.
            g_duringPass = [&live, s, what](cControl*) {
                cControl* c = live[size_t(s)];
                if (!c) return;
                if (what == 0) c->hide();
                if (what == 1) c->show();
                if (what == 2) c->setDeep(c->getDeep() + 1);
            };
        }
        // Taken before the pass, because a draw step may change the set that it is computed from.
        const std::vector<cControl*> expected = sortedShown();
        g_drawn.clear();
        UI::forEachShownControl(recordAndChange);
        // A pass that changed the set walked what it found; the next one
        // sees the change.
        if (!g_duringPass) {
            ASSERT_EQ(g_drawn, expected);
        }
        // The function refers to the local live vector, so it must not stay in the global after
        // the test returns.
        g_duringPass = nullptr;
        // Holds even after a pass that changed the set: the order asked for now must already
        // include what the draw steps did.
        ASSERT_EQ(UI::getDrawOrder(), sortedShown());
    }
    // The slots do not destroy their controls, and any left shown would fail the check in
    // TearDown.
    for (int s = 0; s < kSlots; ++s)
        if (live[size_t(s)]) destroyAt(s);
}
