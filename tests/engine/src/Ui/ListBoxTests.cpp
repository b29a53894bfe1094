/*
 * Builds list boxes from layout text and drives them as a player would, with a simulated mouse, a
 * manual timer and fake resources. A test makes a list through the fixture, adds rows, scrolls or
 * clicks, then reads back which rows show, where they stand and which index the select callback
 * was given. Rows taken out of a list stay alive until the scavenger is run, so the tests that
 * check their end call it themselves. The callback writes to a global list that the fixture
 * empties around each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Ui/Button.h"
#include "Ui/ListBox.h"
#include "Ui/Scavenger.h"
#include "support/MouseHarness.h"
#include "support/UiSupport.h"
#include "support/WidgetFixtures.h"

using namespace Engine;

namespace {

// The select callback is a plain function with no fixture to write to, so the indices land here,
// in click order.
std::vector<UInt> g_selected;
void onSelect(UInt index, cView* list) {
    EXPECT_NE(dynamic_cast<cListBox*>(list), nullptr);
    g_selected.push_back(index);
}

// A list centred on (400, 300) whose rows are 200 x 40 buttons; the row area
// is `height` high.
std::string listXml(Float height, Float interlinear, const std::string& extra = "") {
    // A height of 250 gives a row area from y 175 to 425. The arrow buttons, at y 120 and 480,
    // stand outside it for the heights used here, so a click on one never lands on a row. The
    // Button child is the prototype that rows are copied from, and `extra` goes in as the last
    // child of the list.
    return "<List Visible='1' Enable='1' position='400 300' size='300 300' TopLeft='250 " +
           std::to_string(300 - height / 2) + "' BottomRight='550 " + std::to_string(300 + height / 2) +
           "' Interlinear='" + std::to_string(interlinear) +
           "' MaxRows='7'>"
           "<UpButton Visible='1' Enable='1' position='400 120' size='40 20'/>"
           "<DownButton Visible='1' Enable='1' position='400 480' size='40 20'/>"
           "<Button Visible='1' Enable='1' size='200 40'><Text Visible='1' Enable='1' " +
           qvtest::kFontAttributes + "/></Button>" + extra + "</List>";
}

class ListBoxTest : public ::testing::Test {
protected:
    // The font goes in before a test loads a layout, because the labels in it name that font.
    void SetUp() override {
        g_selected.clear();
        qvtest::installTestFont(resources);
    }
    // The lists go first and the scavenger runs after them, so that views still queued do not
    // outlive the test. The fixture's resources, timer and mouse are still alive at this point.
    void TearDown() override {
        roots.clear();
        cScavenger::freeAll();
        g_selected.clear();
    }

    // The fixture keeps ownership in `roots`; the returned pointer is good until TearDown. The
    // layout is loaded before rows are added, since each row copies the prototype that the layout
    // brings. The rows are named Row0, Row1 and so on, so a text tells the index a row started
    // with.
    cListBox* make(const std::string& xml, int rows = 0) {
        auto* list = new cListBox(nullptr);
        roots.emplace_back(list);
        list->loadXML(qvtest::parseXML(xml).get());
        list->m_onSelect = onSelect;
        for (int i = 0; i < rows; ++i) list->addString(u"Row" + intToWString(i));
        return list;
    }

    // The indices of the rows that show, and their y positions.
    static std::vector<UInt> shown(const cListBox* list) {
        std::vector<UInt> out;
        for (UInt i = 0; i < list->getRowCount(); ++i)
            if (list->getRows()[i]->isVisible()) out.push_back(i);
        return out;
    }
    static std::vector<Float> shownY(const cListBox* list) {
        std::vector<Float> out;
        for (cTextButton* row : list->getRows())
            if (row->isVisible()) out.push_back(row->getPosition().y);
        return out;
    }

    qvtest::FakeResources resources;
    qvtest::ManualTimer timer{0.02f};
    qvtest::MouseHarness mouse;
    std::vector<std::unique_ptr<cView>> roots;
};

}  // namespace

TEST_F(ListBoxTest, RowsThatFitTheAreaShowFromTheTop) {
    struct Case {
        const char* name;
        Float height, interlinear;
        int rows;
        std::vector<UInt> shown;
        bool up, down;
    };
    // The number of rows shown is the count of whole spacings in the height: 250 / 50 gives 5, and
    // 299 / 50 is 5.98, which still gives 5. The down arrow shows when rows are left below the
    // window, so it shows even where no row fits at all. A spacing of 0 has to give an empty
    // window, not a division by zero.
    const Case cases[] = {
        {"five fit, a sixth waits below", 250, 50, 6, {0, 1, 2, 3, 4}, false, true},
        {"fewer rows than fit", 250, 50, 3, {0, 1, 2}, false, false},
        {"exactly full", 250, 50, 5, {0, 1, 2, 3, 4}, false, false},
        {"a part of a row does not count", 299, 50, 8, {0, 1, 2, 3, 4}, false, true},
        {"narrow spacing", 100, 20, 9, {0, 1, 2, 3, 4}, false, true},
        {"no rows", 250, 50, 0, {}, false, false},
        {"an area of height 0 shows nothing", 0, 50, 3, {}, false, true},
        {"spacing 0 shows nothing", 250, 0, 3, {}, false, true},
    };
    // Each pass leaves one more list at the same place until TearDown; the loop only reads state
    // and sends no clicks that could reach an older list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cListBox* list = make(listXml(c.height, c.interlinear), c.rows);
        EXPECT_EQ(shown(list), c.shown);
        EXPECT_EQ(list->getUpButton()->isVisible(), c.up);
        EXPECT_EQ(list->getDownButton()->isVisible(), c.down);
        EXPECT_FALSE(list->getPrototype()->isVisible());
        if (!c.shown.empty()) {
            // The first row's centre is half a spacing below the area's top.
            EXPECT_FLOAT_EQ(shownY(list).front(), 300 - c.height / 2 + c.interlinear / 2);
            for (cTextButton* row : list->getRows()) {
                if (row->isVisible()) {
                    EXPECT_EQ(row->getPosition().x, 400.0f);
                }
            }
        }
        // MaxRows is read back unchanged and does not limit the list: some cases hold 8 or 9 rows.
        EXPECT_EQ(list->getMaxRows(), 7u);
    }
}

TEST_F(ListBoxTest, ScrollingMovesOneRowAndStopsAtTheLastFullWindow) {
    cListBox* list = make(listXml(250, 50), 8);
    EXPECT_EQ(shownY(list), std::vector<Float>({200, 250, 300, 350, 400}));
    // With 8 rows and room for 5, the last first line is 8 - 5 = 3, so the fourth click changes
    // nothing. The rows move through fixed places: the y values are the same before and after,
    // only the indices differ.
    for (UInt expectedFirst : {1u, 2u, 3u, 3u}) {
        mouse.moveTo(400, 480);
        mouse.click();
        EXPECT_EQ(list->getFirstLine(), expectedFirst);
    }
    EXPECT_EQ(shown(list), std::vector<UInt>({3, 4, 5, 6, 7}));
    EXPECT_EQ(shownY(list), std::vector<Float>({200, 250, 300, 350, 400}));
    EXPECT_FALSE(list->getDownButton()->isVisible());
    EXPECT_TRUE(list->getUpButton()->isVisible());

    for (UInt expectedFirst : {2u, 1u, 0u}) {
        mouse.moveTo(400, 120);
        mouse.click();
        EXPECT_EQ(list->getFirstLine(), expectedFirst);
    }
    EXPECT_FALSE(list->getUpButton()->isVisible());
    EXPECT_TRUE(list->getDownButton()->isVisible());
}

TEST_F(ListBoxTest, ClickingAShownRowReportsItsIndexAfterScrolling) {
    cListBox* list = make(listXml(250, 50), 8);
    mouse.moveTo(400, 480);
    mouse.click();
    mouse.click();
    ASSERT_EQ(list->getFirstLine(), 2u);
    // The third shown row stands at y 300.
    mouse.moveTo(400, 300);
    mouse.click();
    // Two rows are scrolled away and the click hits the third place, so the index is 2 + 2 = 4,
    // not the place 2.
    EXPECT_EQ(g_selected, std::vector<UInt>({4}));
    EXPECT_EQ(list->getRowText(4), u"Row4");
}

TEST_F(ListBoxTest, ClearAndRefillStartsFromTheTop) {
    cListBox* list = make(listXml(250, 50), 8);
    list->setFirstLine(3);
    // A copy, because clear() empties the list's own rows and the old pointers are still needed
    // below.
    const std::vector<cTextButton*> old = list->getRows();
    list->clear();
    EXPECT_EQ(list->getRowCount(), 0u);
    EXPECT_FALSE(list->getUpButton()->isVisible());
    EXPECT_FALSE(list->getDownButton()->isVisible());
    // The old rows leave at the end of the frame.
    EXPECT_TRUE(cView::isValid(old.front()));
    cScavenger::freeAll();
    EXPECT_FALSE(cView::isValid(old.front()));

    for (const char16_t* text : {u"a", u"b", u"c"}) list->addString(text);
    EXPECT_EQ(shown(list), std::vector<UInt>({0, 1, 2}));
    EXPECT_EQ(shownY(list), std::vector<Float>({200, 250, 300}));
    EXPECT_EQ(list->getFirstLine(), 0u);
    EXPECT_FALSE(list->getUpButton()->isVisible());
    EXPECT_FALSE(list->getDownButton()->isVisible());
    mouse.moveTo(400, 250);
    mouse.click();
    // The click at y 250 meets the new second row; a single entry shows that no old row answered
    // too.
    EXPECT_EQ(g_selected, std::vector<UInt>({1}));
}

TEST_F(ListBoxTest, RowsFromTheLayoutAndFromAddStringCopyThePrototype) {
    cListBox* list = make(listXml(250, 50, "<Strings Count='3' str0='Ann' str1='Bob' str2='Cy'/>"));
    ASSERT_EQ(list->getRowCount(), 3u);
    EXPECT_EQ(list->getRowText(0), u"Ann");
    EXPECT_EQ(list->getRowText(2), u"Cy");
    list->addString(u"Dee");
    for (UInt i = 0; i < list->getRowCount(); ++i) {
        cTextButton* row = list->getRows()[i];
        EXPECT_EQ(row->getParent(), list);
        // The user value holds the row's index, for rows from the layout and from addString alike.
        EXPECT_EQ(row->getUserValue(), static_cast<std::intptr_t>(i));
        EXPECT_EQ(row->getSize(), Vector2(200, 40));
        // Each row has a label of its own; a shared one would make every row show the same text.
        EXPECT_NE(row->getLabel(), list->getPrototype()->getLabel());
    }
    // The four rows have indices 0 to 3, so 4 is the first one out of range.
    EXPECT_THROW(list->getRowText(4), String);
}

TEST_F(ListBoxTest, RemovedRowsLeaveAndTheRestKeepTheirRealIndex) {
    cListBox* list = make(listXml(250, 50), 4);
    cTextButton* second = list->getRows()[1];
    list->removeString(u"Row1");
    // Row1 is already gone, so index 0 is Row0 and what stays is Row2 and Row3.
    list->removeAt(0);
    cScavenger::freeAll();
    EXPECT_FALSE(cView::isValid(second));
    ASSERT_EQ(list->getRowCount(), 2u);
    EXPECT_EQ(list->getRowText(0), u"Row2");
    EXPECT_EQ(shownY(list), std::vector<Float>({200, 250}));
    mouse.moveTo(400, 250);
    mouse.click();
    // Row3 now reports 1, its present index, not the 3 it was added with.
    EXPECT_EQ(g_selected, std::vector<UInt>({1}));
    // An index past the end and a text that no row has are both ignored.
    list->removeAt(7);
    list->removeString(u"none");
    EXPECT_EQ(list->getRowCount(), 2u);
}

// A row shows at most TextWidth of its text: a longer text is cut and ends in
// "..." (no blank before the dots), while the row keeps its whole text for
// its owner and for removal.
TEST_F(ListBoxTest, ARowWiderThanTheTextWidthEndsInDotsAndKeepsItsWholeText) {
    std::string xml = listXml(250, 50);
    // 11 is the length of MaxRows='7', so the attribute is put back with TextWidth after it.
    xml.replace(xml.find("MaxRows='7'"), 11, "MaxRows='7' TextWidth='60'");
    cListBox* list = make(xml);
    EXPECT_EQ(list->getTextWidth(), 60);
    const struct {
        const char16_t* text;
        const char16_t* shown;
    } rows[] = {{u"Abcdef", u"Abcdef"}, {u"Abcdefghij", u"Abcdef..."}, {u"Abcde fghij", u"Abcde..."}};
    for (const auto& row : rows) list->addString(row.text);
    for (UInt i = 0; i < list->getRowCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list->getRowText(i), WString(rows[i].text));
        EXPECT_EQ(list->getRows()[i]->getLabel()->getText(), WString(rows[i].shown));
        EXPECT_LE(list->getRows()[i]->getLabel()->getWidth(), 60);
    }
    // Removal goes by the whole text, although this row's label reads "Abcdef...".
    list->removeString(u"Abcdefghij");
    ASSERT_EQ(list->getRowCount(), 2u);
    EXPECT_EQ(list->getRowText(1), u"Abcde fghij");
    // Without a width the text shows whole.
    cListBox* open = make(listXml(250, 50));
    open->addString(u"Abcdefghij");
    EXPECT_EQ(open->getRows()[0]->getLabel()->getText(), u"Abcdefghij");
}
