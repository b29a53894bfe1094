// The background group: its four decoration groups, items that show only
// when they say so, offset effects, a failing item and clearing.
#include <gtest/gtest.h>

#include "TextFixture.h"
#include "Ui/Back.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Picture.h"
#include "Ui/PyroEffect.h"
#include "graphics/PyroLibrary.h"
#include "platform/particles/Particles.h"

using namespace Engine;

namespace {

// SetUp writes this under pyro/spark.pyro, the path that the effect items in BuildsEveryGroup
// name.
const char* const EFFECT_FILE = R"(<ParticleEffect version="1"><Emitter name="Sparks">
<Layer texture="pyro/spark.png" rate="40" life="1"/></Emitter></ParticleEffect>)";

class BackTest : public qvtest::TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        files->writeData("pyro/spark.pyro", EFFECT_FILE);
        files->rebuild();
        // The fixture owns the library and setPyroLibrary gets only a raw pointer, so the global
        // pointer must be cleared before this member dies.
        library = std::make_unique<platform::cNullParticleLibrary>(log, platform::sNullParticleOptions{});
        setPyroLibrary(library.get());
    }
    void TearDown() override {
        TextFixture::TearDown();
        // Cleared after the base teardown, so that whatever still ends there finds the library in
        // place; the library itself goes later, with the fixture.
        setPyroLibrary(nullptr);
    }

    // Picks the views of one kind by dynamic_cast, so an object of a class derived from T counts
    // as well.
    template <class T>
    std::vector<T*> decoration(const cBack& _back) {
        std::vector<T*> out;
        for (cView* view : _back.getBackViews())
            if (T* item = dynamic_cast<T*>(view)) out.push_back(item);
        return out;
    }

    std::shared_ptr<platform::cParticleCallLog> log = std::make_shared<platform::cParticleCallLog>();
    std::unique_ptr<platform::iParticleLibrary> library;
};

}  // namespace

TEST_F(BackTest, BuildsEveryGroup) {
    const std::string xml =
        "<Back Visible='1' Enable='1'>"
        "<Background><P Picture='pics/a.png' Visible='1' Enable='1'/><Q Picture='pics/b.png'/></Background>"
        "<BackText><T " +
        fontAttributes() +
        " String='Hello' Visible='1'/></BackText>"
        "<BackMultitext><M " +
        fontAttributes() +
        " String='Two words' Visible='1'/></BackMultitext>"
        "<BackPyro><E pyro_file='pyro/spark.pyro' position='100 50' Visible='1' Enable='1'/>"
        "<E pyro_file='pyro/spark.pyro' position='300 200' UseOffset='1' Visible='1' Enable='1'/></BackPyro>"
        "</Back>";
    cBack* back = load<cBack>(xml);
    EXPECT_EQ(back->getType(), 0);
    // Two pictures, one text line, one multiline text and two effects: 2 + 1 + 1 + 2 = 6.
    EXPECT_EQ(back->getBackViews().size(), 6u);
    for (cView* view : back->getBackViews()) EXPECT_EQ(view->getParent(), back);

    const auto pictures = decoration<cPicture>(*back);
    ASSERT_EQ(pictures.size(), 2u);
    // Counting the shown pictures keeps the check free of the order in which the views are listed:
    // P adds 1, Q adds 0.
    int shown = 0;
    for (cPicture* picture : pictures) shown += picture->isOwnVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1);  // the one without Visible stays hidden
    EXPECT_EQ(decoration<cTextLine>(*back).size(), 1u);
    EXPECT_EQ(decoration<cMultilineText>(*back).size(), 1u);

    const auto effects = decoration<cPyroEffect>(*back);
    ASSERT_EQ(effects.size(), 2u);
    // The effects are told apart by their data, not by their order. With UseOffset the position
    // '300 200' becomes the offset and the view stays at 0, 0; without it the view itself moves to
    // 100, 50. The final count proves that exactly one effect took the offset branch.
    int offset = 0;
    for (cPyroEffect* effect : effects) {
        EXPECT_TRUE(effect->isStarted());
        EXPECT_FLOAT_EQ(effect->getLifeTime(), 0);  // no LiveTime: it never ends
        const sPyroData& data = effect->getPyroData();
        if (data.m_offsetX == 300) {
            ++offset;
            EXPECT_FLOAT_EQ(data.m_offsetY, 200);
            EXPECT_FLOAT_EQ(effect->getPosition().x, 0);
            EXPECT_FLOAT_EQ(effect->getPosition().y, 0);
        } else {
            EXPECT_FLOAT_EQ(effect->getPosition().x, 100);
            EXPECT_FLOAT_EQ(effect->getPosition().y, 50);
        }
    }
    EXPECT_EQ(offset, 1);
}

TEST_F(BackTest, EmptyGroupsBuildNothing) {
    // Groups that are absent and groups that are present but empty must give the same result.
    for (const char* xml : {"<Back/>", "<Back><Background/><BackText/><BackMultitext/><BackPyro/></Back>"}) {
        cBack* back = load<cBack>(xml);
        EXPECT_TRUE(back->getBackViews().empty()) << xml;
        EXPECT_TRUE(back->getChildren().empty()) << xml;
    }
}

// A failing item ends the load with its error; the items before it stay.
TEST_F(BackTest, FailingItemKeepsWhatWasMade) {
    // Made first and loaded by hand, so that the pointer is still there to inspect after loadXML
    // throws.
    cBack* back = make<cBack>();
    auto doc = qvtest::parseXML(
        "<Back><Background><P Picture='pics/a.png'/></Background>"
        "<BackPyro><E pyro_file='pyro/missing.pyro'/></BackPyro></Back>");
    try {
        back->loadXML(doc.get());
        // Unlike FAIL, this doesn't leave the test, so the checks below and the clearing of the
        // trace still run.
        ADD_FAILURE() << "no error";
    } catch (const std::string& _text) {
        // The trace names the inner method first, then its caller.
        EXPECT_NE(_text.find("cBack::loadBack\ncBack::loadXML"), std::string::npos) << _text;
    }
    EXPECT_EQ(decoration<cPicture>(*back).size(), 1u);
    clearErrorTrace();
}

TEST_F(BackTest, ClearDiscardsTheDecoration) {
    cBack* back = load<cBack>(
        "<Back><Background><P Picture='pics/a.png'/><P Picture='pics/b.png'/></Background></Back>");
    // A direct child that didn't come from the XML, so it isn't decoration and clear must leave it
    // alone.
    cPicture* own = new cPicture(back);
    back->clear();
    EXPECT_TRUE(back->getBackViews().empty());
    // The list empties at once, but discarded views can remain children until the scavenger runs.
    // Of the three children, only the picture made by hand is left.
    cScavenger::freeAll();
    ASSERT_EQ(back->getChildren().size(), 1u);
    EXPECT_EQ(*back->getChildren().begin(), own);
}
