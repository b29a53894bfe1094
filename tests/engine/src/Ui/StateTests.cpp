/*
 * Checks the picture, mesh and animation that a control state holds, and the controls built on it.
 * States are filled from XML or by setters, and the reference counts in the fake cache show
 * whether loading, copying, assigning and destroying stay balanced. The later tests run whole
 * controls: a progress display that turns a value into a frame, and a picture that advances and
 * calls back during the process pass. The manual timer sets how far one pass moves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Ui/Picture.h"
#include "Ui/Scavenger.h"
#include "Ui/State.h"
#include "graphics/Animation.h"
#include "graphics/Mesh.h"
#include "graphics/Texture.h"
#include "support/UiSupport.h"

using namespace Engine;

namespace {

// A mesh with nothing but bones. Tests give it two, as many as walk.anim has nodes.
class FakeMesh : public iMesh {
public:
    explicit FakeMesh(size_t bones) : iMesh("mesh"), m_bones(bones) {}
    [[nodiscard]] const std::vector<Matrix>* getBones() const override { return &m_bones; }
    std::vector<Matrix> m_bones;
};

class StateTest : public ::testing::Test {
public:
    void SetUp() override {
        // Resources added here carry one reference of the cache itself, so their counts are one
        // above the number of states using them. Pictures made on request carry none and fall to
        // 0.
        resources.add("a.mesh", new FakeMesh(2));
        resources.add("b.mesh", new FakeMesh(2));
        resources.add("walk.anim", new cAnimation("walk.anim", std::vector<cAnimation::sNode>(2), 2.0f));
        resources.defineTexture("atlas0.png", 256, 256, 256, 256);
        // The entry has index 2 and covers 64 x 64 units from (64, 0) on the 256 x 256 page.
        resources.defineAtlasImage("ui/icon.png", "atlas0.png", 2, Vector2(64, 0), Vector2(64, 64));
    }
    void TearDown() override {
        roots.clear();
        cScavenger::freeAll();
    }

    template <class T>
    T* make(cView* parent = nullptr) {
        T* c = new T(parent);
        // A control with a parent is left to that parent; owning it here as well would delete it
        // twice.
        if (!parent) roots.emplace_back(c);
        return c;
    }
    void load(cState& s, const char* xml) {
        // The document is gone when this returns, so later checks read what the state itself has
        // kept.
        auto doc = qvtest::parseXML(xml);
        s.loadXML(doc.get());
    }
    Int count(const char* path) { return resources.find(path)->getCount(); }

    qvtest::FakeResources resources;
    qvtest::ManualTimer timer{0.1f};
    std::vector<std::unique_ptr<cView>> roots;
};

}  // namespace

TEST_F(StateTest, XmlLoadsResourcesAndLayout) {
    cState s;
    load(s,
         "<e Picture='pics/hero.png' Mesh='a.mesh' Animation='walk.anim' anim_length='2' PlayAnimation='1' "
         "frames_count='6' anim_loop='0' anim_columns='3' anim_rows='2'/>");
    EXPECT_EQ(s.getPictureName(), "pics/hero.png");
    EXPECT_EQ(s.getMesh(), resources.find("a.mesh"));
    EXPECT_EQ(s.getAnimation(), resources.find("walk.anim"));
    // One reference is the cache's, the other the state's.
    EXPECT_EQ(count("a.mesh"), 2);
    EXPECT_EQ(s.getAnimLength(), 2);
    EXPECT_TRUE(s.getPlayAnimation());
    EXPECT_EQ(s.getFramesCount(), 6u);
    EXPECT_FALSE(s.getAnimLoop());
    EXPECT_EQ(s.getAnimColumns(), 3u);
    EXPECT_EQ(s.getAnimRows(), 2u);
    // -1 means that the picture is a whole texture and not an atlas entry.
    EXPECT_EQ(s.getAtlasIndex(), -1);

    // An element without paths clears them; the numbers stay.
    load(s, "<e/>");
    EXPECT_EQ(s.getPicture(), nullptr);
    EXPECT_EQ(s.getMesh(), nullptr);
    EXPECT_EQ(s.getAnimation(), nullptr);
    EXPECT_EQ(count("a.mesh"), 1);
    EXPECT_EQ(count("pics/hero.png"), 0);
    EXPECT_EQ(s.getFramesCount(), 6u);
    EXPECT_EQ(s.getPictureName(), "");
}

TEST_F(StateTest, MissingResourceFailsWithTheTrace) {
    cState s;
    try {
        load(s, "<e Mesh='none.mesh'/>");
        // Reached only when nothing was thrown; without it a load that ignores the missing mesh
        // would pass.
        FAIL();
    } catch (const String& e) {
        // The method that fails adds its own signature on a new line after the message, and the
        // error arrives as a String.
        EXPECT_EQ(e, "File \"none.mesh\" not found.\nvoid cState::loadXML(iXML * _xml_doc)");
    }
}

TEST_F(StateTest, CopyAndDestructionCountReferences) {
    auto s = std::make_unique<cState>();
    load(*s, "<e Picture='p.png' Mesh='a.mesh' Animation='walk.anim'/>");
    EXPECT_EQ(count("p.png"), 1);
    {
        cState copy(*s);
        EXPECT_EQ(count("p.png"), 2);
        // The cache, the original and the copy hold one each. The picture has no cache reference
        // and so stands at 2.
        EXPECT_EQ(count("a.mesh"), 3);
        EXPECT_EQ(count("walk.anim"), 3);
        EXPECT_FALSE(copy != *s);
    }
    EXPECT_EQ(count("p.png"), 1);
    s.reset();
    EXPECT_EQ(count("p.png"), 0);
    EXPECT_EQ(count("a.mesh"), 1);
    EXPECT_EQ(count("walk.anim"), 1);
}

TEST_F(StateTest, AssignmentKeepsAnEqualPicture) {
    cState a;
    cState b;
    a.setPicture("p.png");
    b.setPicture("p.png");
    b.setFramesCount(3);
    EXPECT_EQ(count("p.png"), 2);
    a = b;
    // Each state still holds one: assigning an equal picture must neither leak a reference nor
    // drop the last one.
    EXPECT_EQ(count("p.png"), 2);
    EXPECT_EQ(a.getFramesCount(), 3u);
    b.setPicture("q.png");
    a = b;
    // Changing b left a as the last holder of p.png, and the assignment released that too.
    EXPECT_EQ(count("p.png"), 0);
    EXPECT_EQ(count("q.png"), 2);
}

TEST_F(StateTest, TheTextureFollowsEveryChangeOfThePicture) {
    // The texture is kept beside the picture: after each way of setting,
    // copying or clearing the picture it is the picture as a texture.
    cState s;
    cState other;
    other.setPicture("q.png");
    // Runs one change, checks that the texture matches the picture, and returns the texture so
    // that the caller can also say whether it should be null.
    const auto step = [&](const char* what, auto&& change) {
        change();
        EXPECT_EQ(s.getTexture(), dynamic_cast<cTexture*>(s.getPicture())) << what;
        return s.getTexture();
    };
    EXPECT_EQ(step("new", [] {}), nullptr);
    EXPECT_NE(step("loaded", [&] { load(s, "<e Picture='p.png'/>"); }), nullptr);
    // The mesh loads, but the missing Picture attribute has to clear the old texture.
    EXPECT_EQ(step("loaded without", [&] { load(s, "<e Mesh='a.mesh'/>"); }), nullptr);
    EXPECT_NE(step("set", [&] { s.setPicture("p.png"); }), nullptr);
    // The atlas page is made by the change: looked up only after it.
    const cTexture* byAtlas = step("set by the atlas", [&] { s.setPicture("ui/icon.png"); });
    // The texture is the whole page; the entry's place on it is kept apart in the atlas values.
    EXPECT_EQ(byAtlas, dynamic_cast<cTexture*>(resources.find("atlas0.png")));
    EXPECT_NE(byAtlas, nullptr);
    EXPECT_EQ(step("assigned", [&] { s = other; }), other.getTexture());
    // A mesh is accepted as a picture resource but is no texture, so a stale pointer from the step
    // before would show here.
    EXPECT_EQ(step("a mesh as picture", [&] { s.setPictureResource(resources.find("a.mesh")); }), nullptr);
    EXPECT_NE(step("a resource", [&] { s.setPictureResource(other.getPicture()); }), nullptr);
    EXPECT_EQ(step("cleared", [&] { s.setPictureResource(nullptr); }), nullptr);
    EXPECT_NE(step("set again", [&] { s.setPicture("p.png"); }), nullptr);
    EXPECT_EQ(step("emptied", [&] { s.setPicture(""); }), nullptr);
    other.setPicture("p.png");
    // Checked by hand because step() watches s, and copy construction makes a new state.
    const cState copy(other);
    EXPECT_EQ(copy.getTexture(), other.getTexture());
    EXPECT_NE(copy.getTexture(), nullptr);
}

TEST_F(StateTest, InequalityIgnoresTheAtlasEntry) {
    cState a;
    cState b;
    a.setPicture("ui/icon.png");
    b.setPictureResource(a.getPicture());  // same texture, but named by the atlas path
    EXPECT_NE(a.getAtlasX(), b.getAtlasX());
    // Two states showing different parts of one atlas page therefore compare equal; a caller that
    // must tell them apart has to compare the atlas values too.
    EXPECT_FALSE(a != b);
    b.setAnimLoop(false);
    EXPECT_TRUE(a != b);
}

TEST_F(StateTest, AtlasEntries) {
    cState s;
    s.setPicture("ui/icon.png");
    // The name is that of the page, not the path that was asked for.
    EXPECT_EQ(s.getPictureName(), "atlas0.png");
    EXPECT_EQ(s.getAtlasIndex(), 2);
    EXPECT_EQ(s.getAtlasX(), 64);
    EXPECT_EQ(s.getAtlasY(), 0);
    EXPECT_EQ(s.getAtlasWidth(), 64);
    EXPECT_EQ(s.getAtlasHeight(), 64);
    // Null keeps the old entry; an empty name clears it.
    s.setPictureResource(nullptr);
    EXPECT_EQ(s.getPicture(), nullptr);
    EXPECT_EQ(s.getAtlasIndex(), 2);
    EXPECT_EQ(s.getAtlasX(), 64);
    s.setPicture("");
    EXPECT_EQ(s.getAtlasIndex(), -1);
    EXPECT_EQ(s.getAtlasWidth(), 0);
    // A plain texture has no entry.
    s.setPicture("plain.png");
    EXPECT_EQ(s.getAtlasIndex(), -1);
}

TEST_F(StateTest, AssigningAnotherMeshResetsTheControlsBlend) {
    cControl* c = make<cControl>();
    c->setMesh(resources.find("a.mesh"));
    c->setAnimBlendLeft(0.1f);
    cState same;
    same.setMesh(resources.find("a.mesh"));
    // Assigns through the base part, so the control's own assignment is not used. The blend reset
    // still has to reach the control.
    static_cast<cState&>(*c) = same;
    EXPECT_EQ(c->getAnimBlendLeft(), 0.1f);
    cState other;
    other.setMesh(resources.find("b.mesh"));
    static_cast<cState&>(*c) = other;
    EXPECT_EQ(c->getAnimBlendLeft(), 0);
    // The weight kept in the unit must be reset together with the control's blend time, or the new
    // mesh would start with the old one's blend.
    EXPECT_EQ(c->getUnit().m_blendWeight, 0);
    EXPECT_EQ(c->getMesh(), resources.find("b.mesh"));
}

TEST_F(StateTest, ProgressShowsTheValueAsAFrame) {
    cProgressAnim* p = make<cProgressAnim>();
    p->setFramesCount(11);
    p->setAnimColumns(11);
    EXPECT_EQ(p->getMaxValue(), 100);
    p->setValue(50);
    EXPECT_EQ(p->getAnimFrame(), 5u);
    p->setValue(100);
    // The full value shows the last index, 10; index 11 would lie past the eleven frames.
    EXPECT_EQ(p->getAnimFrame(), 10u);
    // Fetching the sprite clears the dirty flag. Setting an unchanged value must not raise it
    // again.
    p->getSprite();
    p->setValue(100);
    EXPECT_FALSE(p->isDirty());
    p->setValue(9.9f);
    // 9.9 of 100 over eleven frames is 1.089, hence frame 1.
    EXPECT_EQ(p->getAnimFrame(), 1u);
}

TEST_F(StateTest, ProgressXmlDoesNotMoveTheAnimation) {
    cProgressAnim* p = make<cProgressAnim>();
    auto doc = qvtest::parseXML(
        "<e frames_count='4' anim_columns='4' anim_position='0.25' ProgressMaxValue='10' ProgressCurrentValue='8'/>");
    p->loadXML(doc.get());
    EXPECT_EQ(p->getMaxValue(), 10);
    EXPECT_EQ(p->getValue(), 8);
    // Position 0.25 of four frames is frame 1. The loaded value 8 is stored without being shown,
    // as it would lie further on.
    EXPECT_EQ(p->getAnimFrame(), 1u);
    p->setValue(8);  // the same value: nothing
    EXPECT_EQ(p->getAnimFrame(), 1u);
    p->setValue(5);
    // A value that differs does move the animation: 5 of 10 is half way through four frames, frame
    // 2.
    EXPECT_EQ(p->getAnimFrame(), 2u);
    cProgressAnim copy(*p);
    EXPECT_EQ(copy.getValue(), 5);
    EXPECT_EQ(copy.getMaxValue(), 10);
}

TEST_F(StateTest, PictureAnimatesOnlyWhileProcessed) {
    cPicture* p = make<cPicture>();
    EXPECT_EQ(p->getType(), 2);
    auto doc = qvtest::parseXML("<e Visible='1' Enable='1' PlayAnimation='1' anim_length='2'/>");
    p->loadXML(doc.get());
    UI::runProcessPass();
    UI::runProcessPass();
    // The position counts time, not a share of the length: two passes of 0.1 give 0.2 although
    // anim_length is 2.
    EXPECT_NEAR(p->getAnimPosition(), 0.2f, 1e-6f);
    p->hide();
    UI::runProcessPass();
    EXPECT_NEAR(p->getAnimPosition(), 0.2f, 1e-6f);
    p->show();
    timer.setDt(0.5f);
    UI::runProcessPass();
    // The hidden pass is not made up for: 0.2 + 0.5 = 0.7.
    EXPECT_NEAR(p->getAnimPosition(), 0.7f, 1e-6f);
}

namespace {
std::vector<std::string> g_calls;
void onHidden(cPicture*) { g_calls.push_back("hidden"); }
void onProcess(cPicture*) { g_calls.push_back("process"); }
// Returning true ends the repeated call. The log alternates process and shown, so the first call
// here sees 2 entries and asks to be called again, and the second sees 4 and stops.
Bool onShown(cControl*) {
    g_calls.push_back("shown");
    return g_calls.size() >= 4;
}
}  // namespace

TEST_F(StateTest, PictureCallbacks) {
    // The log is global and no fixture clears it.
    g_calls.clear();
    cPicture* p = make<cPicture>();
    p->m_hiddenCallback = onHidden;
    p->m_shownCallback = onShown;
    p->m_processCallback = onProcess;
    p->enable();
    p->show();
    p->show();  // queued once even when showed() comes again
    EXPECT_EQ(p->getFrameCallbacks().size(), 1u);
    UI::runProcessPass();
    UI::runProcessPass();
    UI::runProcessPass();
    // The third pass has no "shown", because the second call returned true.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"process", "shown", "process", "shown", "process"}));
    p->hide();
    EXPECT_EQ(g_calls.back(), "hidden");
}
