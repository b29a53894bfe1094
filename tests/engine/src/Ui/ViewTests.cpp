/*
 * Puts small trees of views through showing, enabling, fading, holding, copying and deletion, and
 * checks the hooks they run and the registries that the process passes walk. Probe writes its
 * hooks to the shared g_log and counts its passes, while frame() runs the passes in the driver's
 * order. The fixture owns the root views and parents own their children. Setup and deletion log
 * too, so g_log has to be cleared before the action whose hooks are compared. After each test the
 * process, absolute and fading registries must be empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Ui/Scavenger.h"
#include "Ui/View.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

// Global, so that a Probe's destructor can still write to it when TearDown or the scavenger
// deletes the view.
std::vector<std::string> g_log;

// A view that logs its hooks as "name.hook" and counts its passes.
class Probe : public cView {
public:
    Probe(std::string name, cView* parent) : cView(parent), m_name(std::move(name)) {}
    // By the time cView's own destructor runs, virtual calls no longer reach Probe, so deletion
    // logs this entry and none for hooks the base might call from there.
    ~Probe() override { g_log.push_back(m_name + ".deleted"); }

    // The logging hooks write their entry before they call the base version, so hooks the base
    // sets off in turn appear after the one that caused them.
    void showed() override {
        g_log.push_back(m_name + ".showed");
        cView::showed();
    }
    void hid() override {
        g_log.push_back(m_name + ".hid");
        cView::hid();
    }
    void enabled() override {
        g_log.push_back(m_name + ".enabled");
        cView::enabled();
    }
    void disabled() override {
        g_log.push_back(m_name + ".disabled");
        cView::disabled();
    }
    void absoluteEnabled() override {
        g_log.push_back(m_name + ".absoluteEnabled");
        cView::absoluteEnabled();
    }
    void absoluteDisabled() override {
        g_log.push_back(m_name + ".absoluteDisabled");
        cView::absoluteDisabled();
    }
    // Counted before the callback, which may run a nested pass over this same view or take it out.
    // The base version is not called.
    void process() override {
        ++processed;
        if (onProcess) onProcess(this);
    }
    void absoluteProcess() override { ++absoluteProcessed; }

    std::string m_name;
    int processed = 0;
    int absoluteProcessed = 0;
    std::function<void(Probe*)> onProcess;
};

Bool inProcess(const cView* v) { return UI::getProcessViews().count(const_cast<cView*>(v)) != 0; }
Bool inAbsolute(const cView* v) { return UI::getAbsoluteProcessViews().count(const_cast<cView*>(v)) != 0; }

// One frame of the driver, without drawing.
void frame() {
    // While a root fades, neither process pass runs. The check comes before the fading pass, so
    // the frame in which a fade ends is still held and processing resumes in the next one. Views
    // discarded by the fading pass are deleted by the same frame's scavenger call.
    if (UI::getTransparenty().empty()) {
        UI::runAbsoluteProcessPass();
        UI::runProcessPass();
    }
    UI::runFadingPass();
    cScavenger::freeAll();
}

// The members are public because the hook table's setup functions reach them through a plain
// ViewTest reference, which protected access from a derived test class would not allow. TearDown
// can expect empty registries only after the roots and the scavenger's views are gone.
class ViewTest : public ::testing::Test {
public:
    void SetUp() override { g_log.clear(); }
    void TearDown() override {
        roots.clear();
        cScavenger::freeAll();
        EXPECT_TRUE(UI::getProcessViews().empty());
        EXPECT_TRUE(UI::getAbsoluteProcessViews().empty());
        EXPECT_TRUE(UI::getTransparenty().empty());
    }

    // The list holds pointers, so the returned view keeps its address when more roots are added.
    Probe* root(const std::string& name) {
        roots.push_back(std::make_unique<Probe>(name, nullptr));
        return roots.back().get();
    }
    // A root shown and enabled, with a shown and enabled child.
    std::pair<Probe*, Probe*> liveTree() {
        // The child is made while its parent is still hidden and disabled, and each is then
        // switched on by itself.
        Probe* p = root("p");
        Probe* c = new Probe("c", p);
        p->show();
        p->enable();
        c->show();
        c->enable();
        g_log.clear();
        return {p, c};
    }

    // Only roots are owned here: a child is deleted by its parent, and one kept here as well would
    // be deleted twice.
    std::vector<std::unique_ptr<Probe>> roots;
    // With the default fade speed of 3.3, a frame of 0.1 s moves the transparency by 0.33.
    qvtest::ManualTimer timer{0.1f};
};

}  // namespace

TEST_F(ViewTest, NewViewStartsHiddenAndDisabled) {
    Probe* p = root("p");
    Probe* c = new Probe("c", p);
    EXPECT_FALSE(p->isVisible());
    EXPECT_FALSE(p->isEnabled());
    EXPECT_FALSE(p->isAbsoluteEnabled());
    EXPECT_FALSE(c->isVisible());
    EXPECT_EQ(p->getTransparency(), 0);
    EXPECT_EQ(p->getTransparencySpeed(), 3.3f);
    EXPECT_TRUE(cView::isValid(c));
    EXPECT_TRUE(g_log.empty());
    EXPECT_FALSE(inProcess(p));
}

// The hooks each state change delivers, in order, and who ends up processed.
TEST_F(ViewTest, HookTable) {
    // setup builds the views and returns them, act makes the change under test on them. hooks is
    // compared entry for entry, repeats included; processed lists names in any order.
    struct Case {
        const char* name;
        std::function<std::vector<Probe*>(ViewTest&)> setup;  // p, c, ...
        std::function<void(std::vector<Probe*>&)> act;
        std::vector<std::string> hooks;
        std::vector<std::string> processed;
    };
    auto hiddenRoot = [](ViewTest& t) { return std::vector<Probe*>{t.root("v")}; };
    auto live = [](ViewTest& t) {
        auto [p, c] = t.liveTree();
        return std::vector<Probe*>{p, c};
    };
    // p shown and enabled; c a hidden, disabled child.
    auto shownParentHiddenChild = [](ViewTest& t) {
        Probe* p = t.root("p");
        Probe* c = new Probe("c", p);
        p->show();
        p->enable();
        return std::vector<Probe*>{p, c};
    };
    // p hidden but enabled; c shown and enabled under it.
    auto hiddenParentLiveChild = [](ViewTest& t) {
        Probe* p = t.root("p");
        Probe* c = new Probe("c", p);
        p->enable();
        c->show();
        c->enable();
        return std::vector<Probe*>{p, c};
    };
    // p enabled but hidden before c is made, so c inherits "enabled".
    auto enabledHiddenParentLiveChild = [](ViewTest& t) {
        Probe* p = t.root("p");
        p->enable();
        Probe* c = new Probe("c", p);
        c->show();
        c->enable();
        return std::vector<Probe*>{p, c};
    };
    // p shown but disabled; c shown and enabled under it.
    auto disabledParentLiveChild = [](ViewTest& t) {
        Probe* p = t.root("p");
        Probe* c = new Probe("c", p);
        p->show();
        c->show();
        c->enable();
        return std::vector<Probe*>{p, c};
    };

    // Some hooks come more than once: hiding a live p gives c.hid twice, and showing a hidden one
    // gives c.enabled twice. The repeats and their places are part of what is checked.
    const Case cases[] = {
        {"enable on a hidden view runs no hook", hiddenRoot, [](auto& v) { v[0]->enable(); }, {}, {}},
        {"show after enable",
         hiddenRoot,
         [](auto& v) {
             // On a hidden view enable() sets the flag without a hook; show() then delivers showed
             // and, for the waiting flag, enabled.
             v[0]->enable();
             v[0]->show();
         },
         {"v.showed", "v.enabled"},
         {"v"}},
        {"show twice calls showed again",
         hiddenRoot,
         [](auto& v) {
             v[0]->show();
             v[0]->show();
         },
         {"v.showed", "v.showed"},
         {}},
        {"hide on a hidden view still calls hid", hiddenRoot, [](auto& v) { v[0]->hide(); }, {"v.hid"}, {}},
        {"disable on a disabled view does nothing", hiddenRoot, [](auto& v) { v[0]->disable(); }, {}, {}},
        {"absoluteEnable on a hidden, disabled view",
         hiddenRoot,
         [](auto& v) { v[0]->absoluteEnable(); },
         {"v.absoluteEnabled"},
         {}},
        {"child shown under a shown parent",
         shownParentHiddenChild,
         [](auto& v) {
             v[1]->enable();
             v[1]->show();
         },
         {"c.showed", "c.enabled"},
         {"p", "c"}},
        {"enable runs the children's hooks first",
         disabledParentLiveChild,
         [](auto& v) { v[0]->enable(); },
         {"c.enabled", "p.enabled"},
         {"p", "c"}},
        {"disable runs the children's hooks first",
         live,
         [](auto& v) { v[0]->disable(); },
         {"c.disabled", "p.disabled"},
         {}},
        {"hide: own hid before the children are told",
         live,
         [](auto& v) { v[0]->hide(); },
         {"p.hid", "p.disabled", "c.disabled", "c.hid", "c.hid"},
         {}},
        {"show of a parent reaches a visible child",
         hiddenParentLiveChild,
         [](auto& v) { v[0]->show(); },
         {"p.showed", "p.enabled", "c.enabled", "c.showed", "c.enabled"},
         {"p", "c"}},
        {"a child shown under a hidden parent stays hidden", hiddenParentLiveChild, [](auto&) {}, {}, {}},
        {"setParent(null) on a hidden child with its own flag on",
         hiddenParentLiveChild,
         [](auto& v) { v[1]->setParent(nullptr); },
         {"c.showed"},
         {}},
        {"setParent(null) on a hidden, enabled child",
         enabledHiddenParentLiveChild,
         [](auto& v) { v[1]->setParent(nullptr); },
         {"c.enabled", "c.showed", "c.enabled"},
         {"c"}},
        {"setParent under a hidden parent",
         live,
         [](auto& v) {
             // q goes into the list as a hidden root, so the loop at the end of the case takes it
             // into roots. c becomes its child and leaves the process registry, while p stays.
             v.push_back(new Probe("q", nullptr));
             v[1]->setParent(v[2]);
         },
         {"c.hid", "c.disabled", "c.disabled"},
         {"p"}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Probe*> views = c.setup(*this);
        g_log.clear();
        c.act(views);
        EXPECT_EQ(g_log, c.hooks);
        std::vector<std::string> processed;
        for (Probe* v : views)
            if (inProcess(v)) processed.push_back(v->m_name);
        std::vector<std::string> expected = c.processed;
        std::sort(processed.begin(), processed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(processed, expected);
        // Views made by the action that are roots of their own.
        for (size_t i = 0; i < views.size(); ++i) {
            // A child detached by setParent(nullptr), or a q made by the action, has no owner yet.
            // It joins roots, or nothing would delete it.
            bool owned = false;
            for (auto& r : roots) owned = owned || r.get() == views[i];
            if (!owned && !views[i]->getParent()) roots.emplace_back(views[i]);
        }
        roots.clear();
    }
}

TEST_F(ViewTest, VisibilityFlagsFollowTheParent) {
    Probe* p = root("p");
    Probe* c = new Probe("c", p);
    c->enable();
    c->show();
    // The own flag is on, but the effective one waits for the parent. Showing p is then enough to
    // bring c into the process registry, and hiding p takes it out again.
    EXPECT_FALSE(c->isVisible());
    EXPECT_TRUE(c->isOwnVisible());
    EXPECT_FALSE(inProcess(c));
    p->enable();
    p->show();
    EXPECT_TRUE(c->isVisible());
    EXPECT_TRUE(inProcess(c));
    EXPECT_TRUE(c->isReady());
    p->hide();
    EXPECT_FALSE(c->isVisible());
    EXPECT_FALSE(inProcess(c));
    EXPECT_FALSE(inProcess(p));
    // A child of a visible parent takes the parent's effective states.
    p->show();
    Probe* late = new Probe("late", p);
    EXPECT_TRUE(late->getParent() == p);
    late->enable();
    EXPECT_FALSE(inProcess(late));
    late->show();
    EXPECT_TRUE(inProcess(late));
}

TEST_F(ViewTest, LoadXmlAppliesVisibilityThenEnabling) {
    struct Case {
        const char* xml;
        // visible and enabled are the effective states and ownEnabled is the view's flag. They can
        // differ: Enable without Visible sets the flag on a view that stays hidden.
        bool visible, ownEnabled, enabled, absolute, processed;
        Float speed;
        std::vector<std::string> hooks;
    };
    // Without Visible='1' the view is hidden outright, so hid is logged even though it was hidden
    // before. AbsoluteEnable takes effect all the same, and an absent speed leaves the default
    // 3.3.
    const Case cases[] = {
        {"<e Enable='1'/>", false, true, false, false, false, 3.3f, {"v.hid"}},
        {"<e Visible='1' Enable='1'/>", true, true, true, false, true, 3.3f, {"v.showed", "v.enabled"}},
        {"<e Visible='1'/>", true, false, false, false, false, 3.3f, {"v.showed"}},
        {"<e TranparencySpeed='2' AbsoluteEnable='1'/>",
         false,
         false,
         false,
         true,
         false,
         2.0f,
         {"v.hid", "v.absoluteEnabled"}},
        {"<e/>", false, false, false, false, false, 3.3f, {"v.hid"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        Probe* v = root("v");
        auto xml = qvtest::parseXML(c.xml);
        g_log.clear();
        v->loadXML(xml.get());
        EXPECT_EQ(v->isVisible(), c.visible);
        EXPECT_EQ(v->isEnabled() && v->isVisible(), c.enabled);
        EXPECT_EQ(v->isOwnEnabled(), c.ownEnabled);
        EXPECT_EQ(v->isAbsoluteEnabled(), c.absolute);
        EXPECT_EQ(inProcess(v), c.processed);
        EXPECT_EQ(v->getTransparencySpeed(), c.speed);
        EXPECT_EQ(g_log, c.hooks);
        roots.clear();
    }
}

TEST_F(ViewTest, LoadXmlAbsoluteEnableZeroKeepsAbsoluteState) {
    Probe* v = root("v");
    v->absoluteEnable();
    // A zero is treated as if absent, not as a call to absoluteDisable().
    auto xml = qvtest::parseXML("<e AbsoluteEnable='0'/>");
    v->loadXML(xml.get());
    EXPECT_TRUE(v->isAbsoluteEnabled());
}

TEST_F(ViewTest, AbsolutePassRunsWhileHiddenAndDisabled) {
    Probe* v = root("v");
    v->absoluteEnable();
    EXPECT_TRUE(inAbsolute(v));
    frame();
    frame();
    EXPECT_EQ(v->absoluteProcessed, 2);
    EXPECT_EQ(v->processed, 0);
    v->absoluteDisable();
    frame();
    EXPECT_EQ(v->absoluteProcessed, 2);
    EXPECT_FALSE(inAbsolute(v));
}

// A held view and everything under it skip the process pass, a view made
// under it too, while they stay enabled and registered (their input still
// binds); the absolute pass and the other views go on. Released, they run
// again; the hold is a flag, not a count.
TEST_F(ViewTest, AHeldSubtreeSkipsTheProcessPassUntilReleased) {
    auto [p, c] = liveTree();
    // g sits two levels under the held p, so the hold has to reach further than p's own children.
    Probe* g = new Probe("g", c);
    Probe* other = root("other");
    for (Probe* v : {g, other}) {
        v->show();
        v->enable();
    }
    p->absoluteEnable();
    p->setHeld(true);
    p->setHeld(true);
    Probe* late = new Probe("late", g);
    late->show();
    late->enable();
    frame();
    EXPECT_EQ(other->processed, 1);
    EXPECT_EQ(p->absoluteProcessed, 1);
    for (Probe* v : {p, c, g, late}) {
        EXPECT_EQ(v->processed, 0) << v->m_name;
        EXPECT_TRUE(v->isUnderHold()) << v->m_name;
        EXPECT_TRUE(v->isEnabled()) << v->m_name;
        EXPECT_TRUE(inProcess(v)) << v->m_name;
    }
    EXPECT_FALSE(other->isUnderHold());
    p->setHeld(false);
    frame();
    for (Probe* v : {p, c, g, late}) EXPECT_EQ(v->processed, 1) << v->m_name;
    EXPECT_EQ(other->processed, 2);
    p->absoluteDisable();
}

TEST_F(ViewTest, ChangesDuringAPassWaitForTheNextFrame) {
    auto [p, c] = liveTree();
    Probe* other = root("other");
    other->show();

    // Enabled inside another view's process: first processed next frame.
    p->onProcess = [other](Probe*) { other->enable(); };
    c->onProcess = [other](Probe*) { other->enable(); };
    frame();
    EXPECT_EQ(other->processed, 0);
    EXPECT_TRUE(inProcess(other));
    p->onProcess = nullptr;
    c->onProcess = nullptr;
    frame();
    EXPECT_EQ(other->processed, 1);

    // Disabled inside its own process: called once, then never again.
    other->onProcess = [](Probe* self) { self->disable(); };
    frame();
    EXPECT_EQ(other->processed, 2);
    frame();
    EXPECT_EQ(other->processed, 2);
    EXPECT_FALSE(inProcess(other));
}

TEST_F(ViewTest, ViewDisabledOrDeletedByAnotherDuringThePass) {
    // The pass runs in creation order: a victim made before the view that
    // takes it out has had its turn, one made after it never gets it.
    for (bool deleteIt : {false, true}) {
        for (bool victimFirst : {false, true}) {
            SCOPED_TRACE(std::string(deleteIt ? "deleted" : "disabled") +
                         (victimFirst ? ", made first" : ", made later"));
            Probe* first = root("first");
            Probe* second = root("second");
            Probe* victim = victimFirst ? first : second;
            Probe* a = victimFirst ? second : first;
            for (Probe* v : {first, second}) {
                v->show();
                v->enable();
            }
            // Captures the loop's locals by reference, which holds because it runs only inside
            // frame() of the same round. Resetting the slot deletes the view but leaves the list's
            // length alone, so the loop over roots goes on undisturbed.
            a->onProcess = [&](Probe*) {
                if (deleteIt) {
                    for (auto& r : roots)
                        if (r.get() == victim) r.reset();
                } else {
                    victim->disable();
                }
            };
            frame();
            EXPECT_EQ(a->processed, 1);
            if (!deleteIt) {
                EXPECT_EQ(victim->processed, victimFirst ? 1 : 0);
                frame();
                EXPECT_EQ(victim->processed, victimFirst ? 1 : 0);
            }
            roots.clear();
            frame();
        }
    }
}

TEST_F(ViewTest, ViewDeletingItselfInsideItsProcessIsNotTouchedAgain) {
    Probe* a = root("a");
    Probe* b = root("b");
    for (Probe* v : {a, b}) {
        v->show();
        v->enable();
    }
    a->onProcess = [this](Probe* self) {
        // The owner lets go first, or roots would delete the view a second time. Its slot stays
        // behind as null.
        for (auto& r : roots)
            if (r.get() == self) static_cast<void>(r.release());
        delete self;  // only its pointer is compared afterwards
    };
    frame();
    EXPECT_EQ(b->processed, 1);
    EXPECT_FALSE(cView::isValid(a));
    frame();
    EXPECT_EQ(b->processed, 2);
}

TEST_F(ViewTest, RemovedAndAddedAgainWithinOnePass) {
    Probe* a = root("a");
    Probe* b = root("b");
    for (Probe* v : {a, b}) {
        v->show();
        v->enable();
    }
    // The first made takes the second out and puts it back.
    Probe* first = a;
    Probe* second = b;
    first->onProcess = [second](Probe*) {
        // Removed and added again before its turn, b keeps the turn. A lone disable() would have
        // lost it, and a view new to the registry would have waited for the next frame; neither
        // may happen here.
        second->disable();
        second->enable();
    };
    frame();
    EXPECT_EQ(second->processed, 1);
    EXPECT_TRUE(inProcess(second));
}

// A pass run inside another's step (a view that drives the frame itself)
// walks the registry whole; what either pass changes waits for the outer
// pass's end, so the outer walk goes on over the registry it began with.
TEST_F(ViewTest, APassInsideAnotherLeavesTheChangesToTheOuterEnd) {
    Probe* a = root("a");
    Probe* b = root("b");
    std::vector<Probe*> later;
    for (Probe* v : {a, b}) {
        v->show();
        v->enable();
    }
    bool nested = false;
    a->onProcess = [&](Probe*) {
        // The inner pass calls a again, and without this return it would start passes without end.
        // It is also why a counts 2 after one frame: the outer call and the inner one.
        if (nested) return;
        nested = true;
        // Enough newcomers to outgrow the registry's room.
        for (int i = 0; i < 64; ++i) {
            later.push_back(root("later"));
            later.back()->show();
            later.back()->enable();
        }
        // Walks the registry as it stood when the outer pass began: a and b run, the 64 newcomers
        // do not.
        UI::runProcessPass();
        b->disable();
    };
    frame();
    EXPECT_EQ(a->processed, 2);
    EXPECT_EQ(b->processed, 1) << "processed by the inner pass only, disabled before the outer one's turn";
    for (Probe* v : later) EXPECT_EQ(v->processed, 0) << "added during a pass: first processed next frame";
    EXPECT_FALSE(inProcess(b));
    frame();
    EXPECT_EQ(a->processed, 3);
    EXPECT_EQ(b->processed, 1);
    for (Probe* v : later) EXPECT_EQ(v->processed, 1);
}

TEST_F(ViewTest, RootFadeHoldsBothPasses) {
    auto [p, c] = liveTree();
    // A separate root, registered for both passes, shows that a fade holds the other views too and
    // not only the fading tree.
    Probe* worker = root("worker");
    worker->show();
    worker->enable();
    worker->absoluteEnable();

    p->hideTransparently();
    // Processing of the fading subtree stops at once; the own flag stays.
    EXPECT_FALSE(inProcess(p));
    EXPECT_FALSE(inProcess(c));
    EXPECT_TRUE(p->isOwnEnabled());

    // 1 - 0.33 per frame: hidden in the fourth frame; nothing processed till then.
    const Float expected[] = {0.67f, 0.34f, 0.01f};
    for (Float t : expected) {
        frame();
        EXPECT_NEAR(p->getTransparency(), t, 1e-4f);
        EXPECT_TRUE(p->isOwnVisible());
    }
    frame();
    EXPECT_FALSE(p->isOwnVisible());
    EXPECT_EQ(p->getTransparency(), 0);
    // Still 0 after the fourth frame, as frame() looked for fades before the fading pass finished
    // this one.
    EXPECT_EQ(worker->processed, 0);
    EXPECT_EQ(worker->absoluteProcessed, 0);
    EXPECT_TRUE(UI::getTransparenty().empty());

    frame();
    EXPECT_EQ(worker->processed, 1);
    EXPECT_EQ(worker->absoluteProcessed, 1);

    // show() resumes processing without enable().
    p->show();
    EXPECT_TRUE(inProcess(p));
    EXPECT_TRUE(inProcess(c));
}

TEST_F(ViewTest, ShowTransparentlyRisesFromTheCurrentValue) {
    Probe* p = root("p");
    p->showTransparently();
    EXPECT_EQ(p->getFadeState(), 1);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->getTransparency(), 0);
    // Changed after the fade began and still used by it: 4 * 0.3 s = 1.2 in one frame, which
    // passes 1 and ends the fade.
    p->setTransparencySpeed(4);
    timer.setDt(0.3f);
    frame();
    EXPECT_NEAR(p->getTransparency(), 1.2f, 1e-5f);  // not clamped
    EXPECT_EQ(p->getFadeState(), 0);
    EXPECT_TRUE(UI::getTransparenty().empty());
}

TEST_F(ViewTest, DiscardTransparentlyDeletesAtMinusPointTwo) {
    auto [p, c] = liveTree();
    p->absoluteEnable();
    p->setTransparencySpeed(1);
    // With speed 1 a frame takes off 0.25. Quarters are exact in binary, so the fourth frame lands
    // on exactly 0 and can be compared without a tolerance.
    timer.setDt(0.25f);
    static_cast<void>(roots.front().release());  // the scavenger deletes it

    p->discardTransparently();
    EXPECT_TRUE(p->isDiscarding());
    // Unlike hideTransparently(), a discard clears the own flag too, and the absolute one.
    EXPECT_FALSE(p->isOwnEnabled());
    EXPECT_FALSE(p->isAbsoluteEnabled());
    EXPECT_FALSE(inProcess(c));

    // 0.75, 0.5, 0.25, 0: still alive and shown, even at 0.
    for (int i = 0; i < 4; ++i) {
        frame();
        ASSERT_TRUE(cView::isValid(p));
        EXPECT_TRUE(p->isOwnVisible());
    }
    EXPECT_EQ(p->getTransparency(), 0);
    g_log.clear();
    frame();  // -0.25 <= -0.2: hidden, discarded and deleted in the same frame
    EXPECT_FALSE(cView::isValid(p));
    EXPECT_FALSE(cView::isValid(c));
    EXPECT_TRUE(UI::getTransparenty().empty());
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "p.deleted"), g_log.end());
}

TEST_F(ViewTest, FadesOfAViewWithAParentAreIgnored) {
    auto [p, c] = liveTree();
    // None of the three calls may register c: a single entry in the fading registry would hold
    // both passes, and the frame below would process nothing.
    c->hideTransparently();
    c->discardTransparently();
    c->showTransparently();
    EXPECT_TRUE(UI::getTransparenty().empty());
    EXPECT_EQ(c->getFadeState(), 0);
    EXPECT_TRUE(inProcess(c));
    frame();
    EXPECT_EQ(c->processed, 1);
    EXPECT_EQ(p->processed, 1);
}

TEST_F(ViewTest, RootAlphaAndTransparencyHooks) {
    auto [p, c] = liveTree();
    Probe* g = new Probe("g", c);
    EXPECT_EQ(g->getRootAlpha(), 1);
    p->setTransparency(0.25f);
    // The value comes from p, two levels up, so a change on the root shows at once in the views
    // below.
    EXPECT_EQ(g->getRootAlpha(), 0.25f);
    EXPECT_EQ(c->getRootAlpha(), 0.25f);
}

TEST_F(ViewTest, LockReachesTheWholeSubtree) {
    auto [p, c] = liveTree();
    Probe* g = new Probe("g", c);
    p->lock();
    EXPECT_TRUE(p->isLocked());
    EXPECT_TRUE(g->isLocked());
    // Unlocking works downwards only: c and g are open, while p above stays locked.
    c->unlock();
    EXPECT_TRUE(p->isLocked());
    EXPECT_FALSE(c->isLocked());
    EXPECT_FALSE(g->isLocked());
}

TEST_F(ViewTest, DeletingARootDeletesTheSubtree) {
    auto [p, c] = liveTree();
    Probe* g = new Probe("g", c);
    g->show();
    g->enable();
    EXPECT_TRUE(inProcess(g));
    roots.clear();
    EXPECT_FALSE(cView::isValid(p));
    EXPECT_FALSE(cView::isValid(c));
    EXPECT_FALSE(cView::isValid(g));
    EXPECT_TRUE(UI::getProcessViews().empty());
}

TEST_F(ViewTest, StateOperationsIgnoreDeadViews) {
    Probe* p = root("p");
    roots.clear();
    // Only the liveness test reads the pointer, which is no longer a view.
    EXPECT_FALSE(cView::isValid(p));
    EXPECT_FALSE(cView::isValid(nullptr));
}

TEST_F(ViewTest, CopyAndAssignmentTakeTheOwnFlags) {
    auto [p, c] = liveTree();
    c->absoluteEnable();
    c->lock();
    c->setTransparencySpeed(5);
    {
        // Copied as a plain cView, so its hooks are not logged. The copy takes c's flags and speed
        // but no place in the tree, and enters both registries by itself; the block's end takes it
        // out again.
        cView copy(*c);
        EXPECT_EQ(copy.getParent(), nullptr);
        EXPECT_TRUE(copy.getChildren().empty());
        EXPECT_TRUE(copy.isOwnVisible());
        EXPECT_TRUE(copy.isVisible());
        EXPECT_TRUE(copy.isLocked());
        EXPECT_EQ(copy.getTransparency(), 0);
        EXPECT_EQ(copy.getTransparencySpeed(), 5);
        EXPECT_TRUE(inProcess(&copy));
        EXPECT_TRUE(inAbsolute(&copy));
    }
    cView target(nullptr);
    // Assignment has to register an existing view as well, not merely copy the flags: target was
    // made hidden and disabled.
    target = *c;
    EXPECT_TRUE(target.isOwnEnabled());
    EXPECT_TRUE(inProcess(&target));
    EXPECT_TRUE(inAbsolute(&target));
    target.disable();
    target.absoluteDisable();
}

TEST_F(ViewTest, ForEachInTreeIsPreOrder) {
    Probe* p = root("p");
    Probe* c = new Probe("c", p);
    new Probe("g", c);
    // Static, so that the lambda can use it without a capture; it would keep its contents if the
    // test ran again, hence the clear().
    static std::vector<std::string> seen;
    seen.clear();
    p->forEachInTree([](cView* v) { seen.push_back(static_cast<Probe*>(v)->m_name); });
    EXPECT_EQ(seen, (std::vector<std::string>{"p", "c", "g"}));
}
