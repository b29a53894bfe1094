// The demo layout with one of each text control, loaded from the built data
// folder with the generated bitmap fonts, laid out and drawn.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "Ui/Letter.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Scavenger.h"
#include "Ui/TextBox.h"
#include "Ui/TextCoinStar.h"
#include "Ui/TextMoney.h"
#include "input/Input.h"
#include "platform/input/FakeInput.h"
#include "support/BuiltData.h"
#include "support/UiSupport.h"
#include "system/ResourceManager.h"
#include "system/XML.h"
#include "support/Unavailable.h"

using namespace Engine;

namespace {

std::vector<cControl*> g_drawn;
void draw(cControl* _control) { g_drawn.push_back(_control); }

class TextGalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The gallery is a test layout: it lives in the tests' fixtures, not in
        // the shipped data.
        if (!m_data.mount({{"Test/TextGallery.xml", qvtest::fixtureFile("TextGallery.xml")}}))
            QV_UNAVAILABLE() << "QV_DATA_DIR is set by the test runner";
        platform::setInputSystem(std::make_unique<platform::cFakeInputSystem>());
        m_input = std::make_unique<cInput>(m_data.context());
        m_input->acquireDevices();
        m_started = true;
    }

    void TearDown() override {
        if (!m_started) return;
        m_root.reset();
        cScavenger::freeAll();
        m_input.reset();
        platform::setInputSystem(nullptr);
        m_data.unmount();
    }

    // Builds the gallery: each child element by its tag.
    void build() {
        iXML* doc = m_data.resources().getXML("Test/TextGallery.xml");
        m_root = std::make_unique<cView>(nullptr);
        m_root->loadXML(doc);
        const std::map<String, std::function<cView*(cView*)>> kinds = {
            {"Title", [](cView* p) { return new cTextLine(p); }},
            {"Line", [](cView* p) { return new cTextLine(p); }},
            {"Price", [](cView* p) { return new cPriceText(p); }},
            {"Money", [](cView* p) { return new cTextMoney(p); }},
            {"MegaMoney", [](cView* p) { return new cMegaTextMoney(p); }},
            {"Multiline", [](cView* p) { return new cMultilineText(p); }},
            {"TextBox", [](cView* p) { return new cTextBox(p); }},
            {"CoinStar", [](cView* p) { return new cTextCoinStar(p); }},
        };
        for (UInt i = 0; i < doc->getCount(); ++i) {
            iXML* child = nullptr;
            String tag;
            ASSERT_TRUE(doc->get(i, child, &tag));
            auto kind = kinds.find(tag);
            ASSERT_NE(kind, kinds.end()) << tag;
            cView* view = kind->second(m_root.get());
            view->loadXML(child);
            m_views[tag].push_back(view);
        }
        doc->release();
    }

    template <class T>
    T* first(const String& tag) {
        return dynamic_cast<T*>(m_views.at(tag).front());
    }

    // One frame: typed characters, the per-frame step, the draw pass.
    void frame() {
        m_input->process();
        UI::runProcessPass();
        g_drawn.clear();
        UI::forEachShownControl(draw);
    }

    static std::vector<iGraphics::sSprite> spritesOf(cControl* _control) {
        if (_control->getMultiSprites()) return _control->getSprites();
        return {_control->getSprite()};
    }

    qvtest::BuiltData m_data;
    std::unique_ptr<cInput> m_input;
    std::unique_ptr<cView> m_root;
    std::map<String, std::vector<cView*>> m_views;
    bool m_started = false;
};

TEST_F(TextGalleryTest, EveryTextKindLoadsAndDraws) {
    build();
    EXPECT_EQ(m_views.size(), 8u);
    EXPECT_EQ(m_views["Line"].size(), 3u);
    frame();

    // Every shown control draws inside the screen, text with its font image.
    size_t glyphs = 0;
    for (cControl* control : g_drawn) {
        for (const iGraphics::sSprite& s : spritesOf(control)) {
            for (const iGraphics::sCorner& c : {s.m_topLeft, s.m_bottomRight}) {
                EXPECT_GE(c.x, 0);
                EXPECT_LE(c.x, 800);
                EXPECT_GE(c.y, 0);
                EXPECT_LE(c.y, 600);
            }
        }
        if (dynamic_cast<cTextLine*>(control)) {
            glyphs += control->getSprites().size();
            EXPECT_NE(control->getPicture(), nullptr);
        }
    }
    EXPECT_GT(glyphs, 100u);

    // The lines by their alignment.
    const std::vector<cView*>& lines = m_views["Line"];
    auto extent = [](cView* v) {
        float left = 1e9f, right = -1e9f;
        for (const auto& s : static_cast<cTextLine*>(v)->getSprites()) {
            left = std::min(left, s.m_topLeft.x);
            right = std::max(right, s.m_topRight.x);
        }
        return std::make_pair(left, right);
    };
    EXPECT_NEAR(extent(lines[0]).first, 40, 6);
    EXPECT_NEAR(extent(lines[1]).second, 760, 6);
    const auto centred = extent(lines[2]);
    // Spaced with Intersymbol: the width counts each of the three spaces
    // wider than the pen moves, so the line sits left of its centre.
    EXPECT_NEAR((centred.first + centred.second) / 2, 400 - 3 * 1.25f * 10 * 0.5f / 2, 1);

    // The title comes from the second font.
    cTextLine* title = first<cTextLine>("Title");
    EXPECT_EQ(title->getFontName(), "Fonts/title.fnt");
    EXPECT_EQ(title->getSprites().size(), 11u);  // "Text gallery" without its space

    // The multi-line text wrapped within its box.
    cMultilineText* multiline = first<cMultilineText>("Multiline");
    EXPECT_EQ(multiline->getLines().size(), 3u);
    for (cTextLine* line : multiline->getLines()) EXPECT_LE(line->getWidth(), 360);
}

TEST_F(TextGalleryTest, TextsReactToTheirOwners) {
    build();
    frame();

    cMegaTextMoney* mega = first<cMegaTextMoney>("MegaMoney");
    mega->setValue(2500000);
    EXPECT_EQ(mega->getText(), WString(u"2M"));

    cTextCoinStar* price = first<cTextCoinStar>("CoinStar");
    iResourcePtr coin = m_data.resources().getTexture("Test/coin.png");
    iResourcePtr star = m_data.resources().getTexture("Test/star.png");
    EXPECT_EQ(price->getIcon().getPicture(), coin);
    price->setStarMode(true);
    frame();
    EXPECT_EQ(price->getIcon().getPicture(), star);
    coin->release();
    star->release();

    // The player types a name into the box; the caret follows it.
    cTextBox* box = first<cTextBox>("TextBox");
    for (char16_t c : std::u16string(u"Farmer Jo")) m_input->insertChar(c);
    frame();
    EXPECT_EQ(box->getText(), WString(u"Farmer Jo"));
    EXPECT_GT(box->getCaret()->getPosition().x, 400 + box->getWidth() / 2);
    EXPECT_TRUE(box->getCaret()->isShown());

    cTextMoney* money = first<cTextMoney>("Money");
    money->disable();
    EXPECT_EQ(money->getCoin()->getAnimFrame(), 1u);
}

}  // namespace
