// The demo layout with one of each text control, loaded from the built data
// folder with the generated bitmap fonts, laid out and drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "Ui/MultilineTextBox.h"
#include "Ui/Scavenger.h"
#include "Ui/TextBox.h"
#include "Ui/TextCoinStar.h"
#include "Ui/TextMoney.h"
#include "graphics/Font.h"
#include "graphics/Letter.h"
#include "graphics/ResourceManager.h"
#include "graphics/Texture.h"
#include "input/Input.h"
#include "platform/input/FakeInput.h"
#include "platform/paths/Paths.h"
#include "support/TempDir.h"
#include "support/UiSupport.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Textures as the renderer would describe them: the PNG's own size.
iResourcePtr pngTexture(const String& _path) {
    std::vector<Byte> bytes;
    cFileManager::getInstance()->readFile(_path, bytes);
    if (bytes.size() < 24) throw String("not a picture: " + _path);
    auto be32 = [&](size_t at) {
        return (UInt(bytes[at]) << 24) | (UInt(bytes[at + 1]) << 16) | (UInt(bytes[at + 2]) << 8) | UInt(bytes[at + 3]);
    };
    return new cTexture(_path, be32(16), be32(20), be32(16), be32(20));
}

std::vector<cControl*> g_drawn;
void draw(cControl* _control) { g_drawn.push_back(_control); }

class TextGalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* data = std::getenv("QV_DATA_DIR");
        if (!data) GTEST_SKIP() << "QV_DATA_DIR is set by the test runner";
        const std::filesystem::path bin = std::filesystem::path(data).parent_path();
        platform::setPaths(std::make_unique<platform::cFixedPaths>(bin.string() + "/", m_user.path().string() + "/"));
        m_context.m_dataFolder = "Data";
        m_files = std::make_unique<cFileManager>(m_context, String(bin.string() + "/").widen(), "pack", nullptr);
        m_resources = std::make_unique<cResourceManager>();
        cResourceManager::setCreator(RESOURCE_TEXTURE, pngTexture);
        cFont::registerCreator();
        platform::setInputSystem(std::make_unique<platform::cFakeInputSystem>());
        m_input = std::make_unique<cInput>(m_context);
        m_input->acquireDevices();
        m_started = true;
    }

    void TearDown() override {
        if (!m_started) return;
        m_root.reset();
        cScavenger::freeAll();
        m_input.reset();
        platform::setInputSystem(nullptr);
        m_resources.reset();
        cResourceManager::setCreator(RESOURCE_TEXTURE, nullptr);
        cResourceManager::setCreator(RESOURCE_FONT, nullptr);
        m_files.reset();
        platform::setPaths(nullptr);
        clearErrorTrace();
    }

    // Builds the gallery: each child element by its tag.
    void build() {
        iXML* doc = m_resources->getXML("Test/TextGallery.xml");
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

    qvtest::TempDir m_user;
    sContext m_context;
    std::unique_ptr<cFileManager> m_files;
    std::unique_ptr<cResourceManager> m_resources;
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
    iResourcePtr coin = m_resources->getTexture("Test/coin.png");
    iResourcePtr star = m_resources->getTexture("Test/star.png");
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
