#pragma once
// cMultilineText: a text of several lines in a box. The text is cut at line
// breaks ("/n" in the data), each paragraph optionally wrapped to the box's
// width, and every resulting line is a copy of one hidden prototype text
// line configured from the same element, Interlinear units below the one
// before, the block aligned vertically in the box (VerticalAlign).
//
// Wrap styles: 0 breaks at spaces only (the blanks at a break go with it, so
// a continuation line begins at its word; a word wider than the box stays
// whole); any other style also splits words that do not fit and trims each
// new line. Every continuation line takes at least one character, so even a
// box narrower than one character ends its layout.
//
// The box is the control's size (x: wrap width; y: the height VerticalAlign
// 1 and 2 use); its position is the anchor of the first line. The control
// itself is never drawn, only its lines. Main thread only.
#include <list>

#include "Ui/Control.h"

namespace Engine {

class cTextLine;

class cMultilineText : public cControl {
public:
    typedef std::list<cTextLine*> LINES;

    explicit cMultilineText(cView* _parent);
    // The settings and a copy of the source's prototype; no lines, an empty
    // text, a layout pending.
    cMultilineText(const cMultilineText& _src);
    cMultilineText& operator=(const cMultilineText&) = delete;
    ~cMultilineText() override;

    // The control's step, then the layout when one is pending.
    void process() override;
    // The control's attributes; the line attributes configure the prototype;
    // the text from a "Text" child or else String; Localized, Interlinear,
    // WrapText, VerticalAlign (3 when missing) and WrapStyle (0 when
    // missing); then the layout.
    void loadXML(iXML* _xml) override;
    // The view's own: the control is not drawn, its lines are.
    void showed() override;
    void hid() override;
    // Also the alpha of every line.
    void setAlpha(const Float& _alpha) override;

    virtual WString& getText();
    // A changed text is stored; `_now` lays it out at once, otherwise in the
    // next process (that is, once the control is enabled).
    virtual void setText(const WString& _text, Bool _now);
    virtual Bool& getLocalized();
    virtual void setLocalized(const Bool& _localized);
    virtual Bool& getWrapText();
    virtual void setWrapText(const Bool& _wrap);
    virtual Int& getWrapStyle();
    virtual void setWrapStyle(const Int& _style);
    virtual Int& getVerticalAlign();
    virtual void setVerticalAlign(const Int& _align);

    // A layout in the next process.
    void changed();
    // Discards the old lines and lays the text out again.
    void makeLines();
    // A copy of the prototype as line k under the control.
    cTextLine* newLine(UInt _k);

    Float getTextMultiplier() const;
    // Lines made later take it.
    void setTextMultiplier(Float _multiplier);
    Float getTextInterlinear() const;
    void setTextInterlinear(Float _interlinear);
    const DXColor& getTextColor() const { return m_textColor; }
    // From 0xAARRGGBB.
    void setTextColor(UInt _argb);
    // Width: the widest line; height: the first line's height plus
    // Interlinear for every further line; 0 x 0 without lines.
    Vector2 getTextSize();

    const LINES& getLines() const { return m_lines; }
    cTextLine* getPrototype() const { return m_prototype; }
    Bool isChanged() const { return m_changed; }

protected:
    // Wraps one paragraph whose first line is `_line` (line k); may add
    // lines and raise k.
    void wrapLine(const WString& _paragraph, UInt& _k, cTextLine* _line);
    Bool fits(cTextLine* _line) const;

    LINES m_lines;
    cTextLine* m_prototype = nullptr;
    WString m_text;
    Bool m_changed = true;
    Float m_interlinear = 40.0f;
    Bool m_localized = true;
    Int m_verticalAlign = 3;
    DXColor m_textColor;
    Bool m_wrapText = false;
    Int m_wrapStyle = 0;
    // The stored text is a translation already: a later layout without a
    // new text does not look it up again.
    Bool m_translated = false;
};

}  // namespace Engine
