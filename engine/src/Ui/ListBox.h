#pragma once
// cListBox: a scrolling list of text rows. The list is a picture (its
// background) that shows as many rows as fit into its row area, one below the
// other and centred on its own x, with an up and a down button that move the
// window over the rows one row at a time. Every row is a copy of the
// prototype row of the layout (element Button) and carries its index in its
// user value; a click on a row reports that index to the owner.
//
// Layout: attributes Interlinear (distance between row centres), MaxRows
// (kept only), TopLeft and BottomRight (only the area's height counts),
// TextWidth (the widest a row's text is shown: a longer one is cut and ends
// in "...", while the row keeps its whole text; 0 or missing: no limit);
// child elements UpButton, DownButton, Button (the prototype row, never
// shown) and Strings (Count, str0, str1, ...).
//
// Main thread only.
#include <vector>

#include "Ui/Picture.h"
#include "Ui/TextButton.h"

namespace Engine {

class cButton;

// The index of the clicked row and the list.
typedef void (*fItemEvent)(UInt _index, cView* _list);

class cListBox : public cPicture {
public:
    typedef std::vector<cTextButton*> ROWS;

    explicit cListBox(cView* _parent);
    cListBox(const cListBox&) = delete;
    cListBox& operator=(const cListBox&) = delete;
    // The rows, buttons and prototype go with the view tree.
    ~cListBox() override;

    void loadXML(iXML* _xml) override;

    // Appends a row with that text.
    void addString(const WString& _text);
    // Hands every row to the deferred deletion; the first line is kept and
    // brought back into range by the next fill.
    void clear();
    // Lays the window out again: which rows show and where, and which scroll
    // buttons show.
    void updateList();
    void setFirstLine(UInt _line);
    UInt getFirstLine() const { return m_firstLine; }
    // The whole text of a row, as it was added; an index beyond the rows
    // throws.
    const WString& getRowText(UInt _index) const;
    // Removes the first row with that text, or the row at that index; the
    // row leaves the list at the end of the frame and the rows after it move
    // up one index.
    void removeString(const WString& _text);
    void removeAt(UInt _index);

    UInt getRowCount() const { return static_cast<UInt>(m_rows.size()); }
    const ROWS& getRows() const { return m_rows; }
    cButton* getUpButton() const { return m_upButton; }
    cButton* getDownButton() const { return m_downButton; }
    cTextButton* getPrototype() const { return m_button; }
    UInt getMaxRows() const { return m_maxRows; }
    Float getTextWidth() const { return m_textWidth; }
    Float getInterlinear() const { return m_interlinear; }
    // How many rows the area holds.
    UInt getVisibleCount() const;

    // Runs when a row is clicked.
    fItemEvent m_onSelect = nullptr;

private:
    static void onScrollUp(cView* _sender);
    static void onScrollDown(cView* _sender);
    static void onItemSelect(cView* _sender);
    void removeRow(ROWS::iterator _row);

    ROWS m_rows;
    // Each row's whole text (its label may show it cut).
    std::vector<WString> m_texts;
    Float m_textWidth = 0;
    cButton* m_upButton = nullptr;
    cButton* m_downButton = nullptr;
    UInt m_maxRows = 10;
    Vector2 m_topLeft{0, 0};
    Vector2 m_bottomRight{0, 0};
    Float m_interlinear = 50;
    UInt m_firstLine = 0;
    cTextButton* m_button = nullptr;
};

}  // namespace Engine
