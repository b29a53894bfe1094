/*
 * Keeps a column of text rows and a window over it. A row sits at the same index in m_rows (its
 * button) and m_texts (its whole text) and carries that index as its user value, which
 * onItemSelect reports. Adding, removing and scrolling change the rows or m_firstLine and then
 * call updateList, which brings the window into range and shows, hides and places the rows.
 */
#include "Ui/ListBox.h"

#include <algorithm>
#include <cmath>

#include "Ui/Button.h"
#include "Ui/Scavenger.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

namespace Engine {

namespace {

const char* const kRowDiscardWhere = ".\\Ui\\ListBox153";

// The click handlers are static and have only the sender, so they work for direct children of the
// list; a null sender or another kind of parent gives null.
cListBox* listOf(cView* _sender) { return _sender ? dynamic_cast<cListBox*>(_sender->getParent()) : nullptr; }

}  // namespace

cListBox::cListBox(cView* _parent) : cPicture(_parent) {
    m_rows.reserve(20);
    m_upButton = treeOwned(new cButton(this));
    m_downButton = treeOwned(new cButton(this));
    m_button = treeOwned(new cTextButton(this));
    m_upButton->setOnClick(&cListBox::onScrollUp);
    m_downButton->setOnClick(&cListBox::onScrollDown);
    m_button->setOnClick(&cListBox::onItemSelect);
}

cListBox::~cListBox() = default;

void cListBox::loadXML(iXML* _xml) {
    QV_TRY
        cPicture::loadXML(_xml);
        const iXML& xml = *_xml;
        fromString(m_interlinear, xml[u"Interlinear"]);
        fromString(m_maxRows, xml[u"MaxRows"]);
        fromString(m_topLeft, xml[u"TopLeft"]);
        fromString(m_bottomRight, xml[u"BottomRight"]);
        fromString(m_textWidth, xml[u"TextWidth"]);

        iXML* child = nullptr;
        if (_xml->get(String("UpButton"), child)) m_upButton->loadXML(child);
        if (_xml->get(String("DownButton"), child)) m_downButton->loadXML(child);
        if (_xml->get(String("Button"), child)) m_button->loadXML(child);
        m_button->hide();

        // Comes after TextWidth and the prototype are loaded: addString copies the prototype and
        // cuts the text to that width.
        if (_xml->get(String("Strings"), child)) {
            UInt count = 0;
            fromString(count, (*child)[u"Count"]);
            for (UInt i = 0; i < count; ++i) {
                addString((*child)[WString(u"str") + intToWString(static_cast<Int>(i))]);
            }
        }
        // Needed even without Strings, since an empty list must hide both scroll buttons.
        updateList();
    QV_CATCH("void cListBox::loadXML(iXML* xml_doc)")
}

void cListBox::addString(const WString& _text) {
    auto* row = treeOwned(new cTextButton(*m_button));
    m_rows.push_back(row);
    row->setParent(this);
    // The row is in m_rows already, so size - 1 is its own index: 0 for the first.
    row->setUserValue(static_cast<std::intptr_t>(m_rows.size() - 1));
    m_texts.push_back(_text);
    row->setText(m_textWidth > 0 ? row->getLabel()->fitted(_text, m_textWidth) : _text);
    updateList();
}

void cListBox::clear() {
    QV_TRY
        for (cTextButton* row : m_rows) discard(row, String(kRowDiscardWhere));
        m_rows.clear();
        m_texts.clear();
        updateList();
    QV_CATCH("cListBox::clear")
}

UInt cListBox::getVisibleCount() const {
    // An area 320 high with a spacing of 50 gives 6.4, so 6 whole rows.
    const Float rows = (m_bottomRight.y - m_topLeft.y) / m_interlinear;
    // An empty area or a spacing of 0 holds no row (and the division must
    // not reach an integer when it is not finite).
    if (!std::isfinite(rows) || !(rows >= 1)) return 0;
    // Compared as Float before the conversion, so a huge quotient never reaches UInt and the
    // result never exceeds the row count.
    if (rows >= static_cast<Float>(m_rows.size())) return static_cast<UInt>(m_rows.size());
    return static_cast<UInt>(rows);
}

void cListBox::updateList() {
    QV_TRY
        if (m_rows.empty()) {
            m_upButton->hide();
            m_downButton->hide();
            return;
        }
        const UInt count = static_cast<UInt>(m_rows.size());
        const Float h = m_bottomRight.y - m_topLeft.y;
        const UInt visible = getVisibleCount();

        // Keep the window as full as the rows allow.
        if (m_firstLine >= count) m_firstLine = count - 1;
        if (count - m_firstLine < visible) m_firstLine = count - visible;
        const UInt end = std::min(m_firstLine + visible, count);

        // The area is centred on the list's y, and the first row's centre lies half a spacing
        // below its top: list y 300, height 200 and spacing 50 give 225, then 275, 325 and 375.
        const Vector2 top(getPosition().x, getPosition().y - h / 2 + m_interlinear / 2);
        for (UInt i = 0; i < count; ++i) {
            cTextButton* row = m_rows[i];
            if (i < m_firstLine || i >= end) {
                row->hide();
                continue;
            }
            row->show();
            row->enable();
            row->setPosition(Vector2(top.x, top.y + static_cast<Float>(i - m_firstLine) * m_interlinear));
        }
        if (end == count)
            m_downButton->hide();
        else
            m_downButton->show();
        if (m_firstLine == 0)
            m_upButton->hide();
        else
            m_upButton->show();
    QV_CATCH("void cListBox::updateList()")
}

void cListBox::setFirstLine(UInt _line) {
    QV_TRY
        m_firstLine = _line;
        updateList();
    QV_CATCH("void cListBox::setFirstLine(UInt val)")
}

// The reference points into m_texts, so adding or removing rows can invalidate it; copy the text
// to keep it.
const WString& cListBox::getRowText(UInt _index) const {
    if (_index >= m_rows.size()) throw String("cListBox::getRowText: no such row");
    return m_texts[_index];
}

void cListBox::removeString(const WString& _text) {
    QV_TRY
        const auto text = std::find(m_texts.begin(), m_texts.end(), _text);
        if (text != m_texts.end()) removeRow(m_rows.begin() + (text - m_texts.begin()));
    QV_CATCH("cListBox::removeString")
}

void cListBox::removeAt(UInt _index) {
    QV_TRY
        if (_index < m_rows.size()) removeRow(m_rows.begin() + _index);
    QV_CATCH("cListBox::removeAt")
}

void cListBox::removeRow(ROWS::iterator _row) {
    // A removed row leaves the tree at the end of the frame (it must not
    // stay drawn and clickable), and the rows after it keep reporting their
    // real index.
    discard(*_row, String(kRowDiscardWhere));
    // The text goes first because its index is computed from _row, which is valid only until
    // m_rows is changed.
    m_texts.erase(m_texts.begin() + (_row - m_rows.begin()));
    _row = m_rows.erase(_row);
    // erase returned the row after the removed one: taking out index 2 of five rows turns the user
    // values 3 and 4 into 2 and 3.
    for (; _row != m_rows.end(); ++_row) (*_row)->setUserValue((*_row)->getUserValue() - 1);
    updateList();
}

void cListBox::onScrollUp(cView* _sender) {
    cListBox* list = listOf(_sender);
    // Stops at 0, where the unsigned first line would wrap round.
    if (!list || list->m_firstLine == 0) return;
    --list->m_firstLine;
    list->updateList();
}

void cListBox::onScrollDown(cView* _sender) {
    cListBox* list = listOf(_sender);
    // Bounds the step to the last row; updateList then pulls the window back if it would no longer
    // be full.
    if (!list || list->m_firstLine + 1 >= list->m_rows.size()) return;
    ++list->m_firstLine;
    list->updateList();
}

void cListBox::onItemSelect(cView* _sender) {
    QV_TRY
        cListBox* list = listOf(_sender);
        auto* row = dynamic_cast<cControl*>(_sender);
        if (!list || !row || !list->m_onSelect) return;
        list->m_onSelect(static_cast<UInt>(row->getUserValue()), list);
    QV_CATCH("void cListBox::onItemSelect(cView* _parent)")
}

}  // namespace Engine
