/*
 * Builds composites from XML strings and checks the order in which their views are made, how alpha
 * spreads through nested composites, and when cleared views are really deleted. The fixture
 * supplies a test font, fake resources and a timer of 0.1 seconds a frame, and it owns the
 * composites that have no parent. Deletion goes through the scavenger's queue, so a cleared view
 * lives on until freeAll runs. The particle test stands apart, with its own game folder and a null
 * particle library.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Composite.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/PyroEffect.h"
#include "Ui/Scavenger.h"
#include "Ui/Text.h"
#include "graphics/PyroLibrary.h"
#include "platform/particles/Particles.h"
#include "support/GameFolders.h"
#include "support/UiSupport.h"
#include "support/WidgetFixtures.h"

using namespace Engine;

namespace {

class CompositeTest : public ::testing::Test {
protected:
    void SetUp() override { qvtest::installTestFont(resources); }
    void TearDown() override {
        // The roots go first, so that anything their end hands to the scavenger is freed as well
        // and nothing stays queued for the next test.
        roots.clear();
        cScavenger::freeAll();
    }

    cComposite* make(const std::string& xml, cView* parent = nullptr) {
        auto* c = new cComposite(parent);
        // A composite with a parent is left to that parent; keeping it here too would delete it
        // twice.
        if (!parent) roots.emplace_back(c);
        c->loadXML(qvtest::parseXML(xml).get());
        return c;
    }

    // Declared before roots: members are destroyed in reverse order, so the resources and the
    // timer outlive the views.
    qvtest::FakeResources resources;
    qvtest::ManualTimer timer{0.1f};
    std::vector<std::unique_ptr<cView>> roots;
};

const std::string kText = std::string("Visible='1' Enable='1' ") + qvtest::kFontAttributes;

}  // namespace

TEST_F(CompositeTest, ListsBuildTheirViewsInOrderWhateverTheTags) {
    cComposite* c = make(
        "<Page Visible='1' Enable='1' Picture='page/back.png'>"
        "<SubTexts><one String='A' " +
        kText + "/><x String='B' " + kText + "/><one String='C' " + kText +
        "/></SubTexts>"
        "<SubPictures><p Picture='page/a.png'/><q Picture='page/b.png'/></SubPictures>"
        "<SubMultitexts><m String='M' " +
        kText + "/></SubMultitexts></Page>");
    std::vector<std::string> kinds;
    std::vector<std::u16string> texts;
    for (cView* v : c->getSubViews()) {
        EXPECT_EQ(v->getParent(), c);
        if (auto* m = dynamic_cast<cMultilineText*>(v)) {
            kinds.push_back("multi");
            texts.push_back(m->getText());
        } else if (auto* t = dynamic_cast<cTextLine*>(v)) {
            kinds.push_back("text");
            texts.push_back(t->getText());
        } else if (dynamic_cast<cPicture*>(v)) {
            kinds.push_back("picture");
        }
    }
    // Pictures first, then texts, then multi-line texts; within a list by
    // position, that is by tag first and then in document order.
    EXPECT_EQ(kinds, std::vector<std::string>({"picture", "picture", "text", "text", "text", "multi"}));
    // The tags are one, x, one: both entries tagged one (A and C) come before x (B), although B
    // stands second in the XML.
    EXPECT_EQ(texts, std::vector<std::u16string>({u"A", u"C", u"B", u"M"}));
}

TEST_F(CompositeTest, AlphaReachesEveryViewUnderTheComposite) {
    cComposite* outer = make("<Page Visible='1' Enable='1'/>");
    cComposite* inner = make("<Panel Visible='1' Enable='1'><SubTexts><t String='A' " + kText +
                                 "/></SubTexts><SubPictures><p/></SubPictures></Panel>",
                             outer);
    // Set on the outer composite alone; the value has to pass through the nested one to reach its
    // text and its picture.
    outer->setAlpha(0.5f);
    EXPECT_EQ(outer->getAlpha(), 0.5f);
    EXPECT_EQ(inner->getAlpha(), 0.5f);
    for (cView* v : inner->getSubViews()) EXPECT_EQ(dynamic_cast<cControl*>(v)->getAlpha(), 0.5f);
}

TEST_F(CompositeTest, ClearLeavesTheViewsUntilTheEndOfTheFrame) {
    cComposite* c = make(
        "<Page Visible='1' Enable='1'><SubPictures><p Visible='1'/><q Visible='1'/></SubPictures></Page>");
    // A copy, because clear empties the list and the pointers are still needed to ask after the
    // views.
    const std::vector<cView*> views(c->getSubViews().begin(), c->getSubViews().end());
    c->clear();
    EXPECT_TRUE(c->getSubViews().empty());
    for (cView* v : views) {
        EXPECT_TRUE(cView::isValid(v));
        EXPECT_TRUE(v->isVisible());
    }
    cScavenger::freeAll();
    // The views are deleted by now: their addresses may be looked up, but not dereferenced.
    for (cView* v : views) EXPECT_FALSE(cView::isValid(v));
    EXPECT_TRUE(c->getChildren().empty());
    // Clearing a composite that is already empty queues nothing.
    c->clear();
    EXPECT_TRUE(cScavenger::getQueue().empty());
}

TEST(CompositePyroTest, ParticleEffectsStartAtOnce) {
    qvtest::cGameFolders folders;
    folders.data("pyro/spark.pyro", R"(<ParticleEffect version="1"><Emitter name="Sparks">
<Layer texture="pyro/spark.png" rate="40" life="1"/></Emitter></ParticleEffect>)");
    folders.start();
    auto log = std::make_shared<platform::cParticleCallLog>();
    platform::cNullParticleLibrary library(log, {});
    setPyroLibrary(&library);
    qvtest::ManualTimer timer(0.1f);
    {
        // The inner block ends the page before the scavenger is emptied and the library is
        // withdrawn.
        cComposite page(nullptr);
        page.loadXML(qvtest::parseXML("<Page Visible='1' Enable='1'><SubPyro><e Visible='1' Enable='1' "
                                      "pyro_file='pyro/spark.pyro' LiveTime='2'/></SubPyro></Page>")
                         .get());
        ASSERT_EQ(page.getSubViews().size(), 1u);
        auto* effect = dynamic_cast<cPyroEffect*>(page.getSubViews().front());
        ASSERT_NE(effect, nullptr);
        EXPECT_TRUE(effect->isStarted());
        EXPECT_TRUE(effect->isActive());
        EXPECT_FALSE(effect->getDiscardAtEnd());
        EXPECT_EQ(effect->getLifeTime(), 2.0f);
    }
    cScavenger::freeAll();
    // The library is a local of this test, so the global pointer to it is taken back before it
    // goes out of scope.
    setPyroLibrary(nullptr);
}
