/*
 * Cuts a text into paragraphs at line breaks and makes a child text line for each, wrapping them
 * to the box on request. A new text or changed() raises m_changed, and the next process runs
 * makeLines, which discards the old lines, translates the stored text once, creates the lines
 * through newLine and finally shifts them together for the vertical alignment. wrapLine measures
 * candidates by setting them on a real line, and shares the running line number k with makeLines,
 * so that later paragraphs continue below the wrapped ones.
 */
#include "Ui/MultilineTextBox.h"

#include <algorithm>

#include "Ui/Scavenger.h"
#include "Ui/Text.h"
#include "system/ErrorTrace.h"
#include "system/StringManager.h"
#include "system/XML.h"

namespace Engine {

namespace {

const char* const kLineDiscardWhere = ".\\Ui\\MultilineTextBox206";

Bool isBlank(char16_t _c) { return _c == u' ' || _c == u'\t'; }

// Spaces and tabs off both ends; a text of nothing else stays as it is.
WString trimmed(const WString& _text) {
    size_t first = 0;
    while (first < _text.size() && isBlank(_text[first])) ++first;
    // An empty text returns here too. Past this point a non-blank character exists, so the second
    // loop stops before last reaches first.
    if (first == _text.size()) return _text;
    size_t last = _text.size();
    while (last > first && isBlank(_text[last - 1])) --last;
    return _text.substr(first, last - first);
}

}  // namespace

cMultilineText::cMultilineText(cView* _parent) : cControl(_parent) {
    QV_TRY
        m_prototype = treeOwned(new cTextLine(this));
        // newLine gives each copy m_textColor in place of the prototype's colour, so the two have
        // to start out equal.
        m_textColor = DXColor(m_prototype->getColor().toARGB());
    QV_CATCH("cMultilineText::cMultilineText(cView* _parent)")
}

cMultilineText::cMultilineText(const cMultilineText& _src)
    : cControl(_src),
      m_changed(true),
      m_interlinear(_src.m_interlinear),
      m_localized(_src.m_localized),
      m_verticalAlign(_src.m_verticalAlign),
      m_textColor(_src.m_textColor),
      m_wrapText(_src.m_wrapText),
      m_wrapStyle(_src.m_wrapStyle) {
    QV_TRY
        m_prototype = treeOwned(new cTextLine(*_src.m_prototype));
        m_prototype->setParent(this);
    QV_CATCH("cMultilineText::cMultilineText(const cMultilineText& _src)")
}

// The prototype and the lines are children: they go with the view tree.
cMultilineText::~cMultilineText() = default;

// A text block is not listed among the shown controls: cControl's own steps
// are skipped on purpose.
void cMultilineText::showed() { cView::showed(); }  // NOLINT(bugprone-parent-virtual-call)
void cMultilineText::hid() { cView::hid(); }        // NOLINT(bugprone-parent-virtual-call)

void cMultilineText::process() {
    QV_TRY
        cControl::process();
        // Several changes before this step cost one layout, because makeLines lowers the flag.
        if (m_changed) makeLines();
    QV_CATCH("void cMultilineText::process()")
}

void cMultilineText::loadXML(iXML* _xml) {
    QV_TRY
        cControl::loadXML(_xml);
        m_prototype->loadXML(_xml);
        // The prototype's position becomes the anchor from which newLine counts down.
        m_position = m_prototype->getPosition();
        m_prototype->setText(WString());
        m_prototype->hide();
        // Lines get texts that are translated already.
        m_prototype->setLocalized(false);

        const iXML& xml = *_xml;
        WString value;
        if (!_xml->getNode("Text", value)) value = xml[u"String"];
        m_text = value;
        // A freshly loaded text has not been looked up yet; with the flag still up from an earlier
        // text, makeLines would skip the translation.
        m_translated = false;
        fromString(m_localized, xml[u"Localized"]);
        fromString(m_interlinear, xml[u"Interlinear"]);
        fromString(m_wrapText, xml[u"WrapText"]);
        // Preset in a local, so a missing attribute gives 3 whatever the block held before.
        Int verticalAlign = 3;
        fromString(verticalAlign, xml[u"VerticalAlign"]);
        m_verticalAlign = verticalAlign;
        Int wrapStyle = 0;
        fromString(wrapStyle, xml[u"WrapStyle"]);
        m_wrapStyle = wrapStyle;
        m_textColor = DXColor(m_prototype->getColor().toARGB());
        makeLines();
    QV_CATCH("void cMultilineText::loadXML(iXML* xml_doc)")
}

void cMultilineText::setAlpha(const Float& _alpha) {
    // A copy, so the lines get the passed value even if the reference points at a member that the
    // base call changes.
    QV_TRY
        const Float alpha = _alpha;
        cControl::setAlpha(alpha);
        for (cTextLine* line : m_lines) line->setAlpha(alpha);
    QV_CATCH("void cMultilineText::setAlpha(const Float& v)")
}

// Writing through this reference neither schedules a layout nor marks the text as untranslated, as
// setText does. After a layout it holds the translated text with real line breaks, not the string
// that was set.
WString& cMultilineText::getText() { return m_text; }

void cMultilineText::setText(const WString& _text, Bool _now) {
    // The comparison is with the stored text, which a layout may have replaced by its translation.
    // Setting the same key again then counts as a change and is looked up anew.
    QV_TRY
        if (_text == m_text) return;
        m_text = _text;
        m_translated = false;
        if (_now) {
            makeLines();
        } else {
            m_changed = true;
        }
    QV_CATCH("void cMultilineText::setText(const WString& _text, Bool _now)")
}

// The setters in this group only store their value; existing lines stay as they are until
// changed() or makeLines() brings a new layout.
Bool& cMultilineText::getLocalized() { return m_localized; }
void cMultilineText::setLocalized(const Bool& _localized) { m_localized = _localized; }
Bool& cMultilineText::getWrapText() { return m_wrapText; }
void cMultilineText::setWrapText(const Bool& _wrap) { m_wrapText = _wrap; }
Int& cMultilineText::getWrapStyle() { return m_wrapStyle; }
void cMultilineText::setWrapStyle(const Int& _style) { m_wrapStyle = _style; }
Int& cMultilineText::getVerticalAlign() { return m_verticalAlign; }
void cMultilineText::setVerticalAlign(const Int& _align) { m_verticalAlign = _align; }

void cMultilineText::changed() {
    QV_TRY
        m_changed = true;
    QV_CATCH("void cMultilineText::changed()")
}

Float cMultilineText::getTextMultiplier() const {
    QV_TRY
        return m_prototype->getMultiplier();
    QV_CATCH("cMultilineText::getTextMultiplier")
}

void cMultilineText::setTextMultiplier(Float _multiplier) {
    QV_TRY
        m_prototype->setMultiplier(_multiplier);
    QV_CATCH("cMultilineText::setTextMultiplier")
}

Float cMultilineText::getTextInterlinear() const {
    QV_TRY
        return m_interlinear;
    QV_CATCH("cMultilineText::getTextInterlinear")
}

void cMultilineText::setTextInterlinear(Float _interlinear) {
    QV_TRY
        m_interlinear = _interlinear;
        m_changed = true;
    QV_CATCH("cMultilineText::setTextInterlinear")
}

// Lines already made keep their colour; newLine gives this one to the lines of the next layout.
void cMultilineText::setTextColor(UInt _argb) { m_textColor = DXColor(_argb); }

// Measures the lines of the last layout, so a text still waiting for process is not counted. Three
// lines with a first height of 30 and a spacing of 40 give 30 + 2 x 40 = 110.
Vector2 cMultilineText::getTextSize() {
    if (m_lines.empty()) return Vector2(0, 0);
    Float width = 0;
    for (cTextLine* line : m_lines) width = std::max(width, line->getWidth());
    const Float height = m_lines.front()->getHeight() + m_interlinear * static_cast<Float>(m_lines.size() - 1);
    return Vector2(width, height);
}

// ---------------------------------------------------------------- layout

cTextLine* cMultilineText::newLine(UInt _k) {
    QV_TRY
        cTextLine* line = treeOwned(new cTextLine(*m_prototype));
        line->setParent(this);
        line->setPosition(Vector2(m_position.x, m_position.y + static_cast<Float>(_k) * m_interlinear));
        // The prototype is hidden after loading, so its copy has to be shown explicitly.
        line->show();
        line->enable();
        line->setColor(m_textColor);
        line->setAlpha(getAlpha());
        m_lines.push_back(line);
        return line;
    QV_CATCH("cTextLine* cMultilineText::newLine(UInt k)")
}

void cMultilineText::makeLines() {
    QV_TRY
        for (cTextLine* line : m_lines) {
            // Out of sight now; deleted at the end of the frame.
            line->hide();
            discard(line, String(kLineDiscardWhere));
        }
        m_lines.clear();
        // The copies start from the prototype, so it takes the box's current size before the first
        // newLine.
        m_prototype->setSize(m_size);

        if (m_localized && !m_translated) {
            m_text = WString(iStringManager::getInstance() ? iStringManager::getInstance()->getString(m_text) : m_text);
            // The translation overwrites its own key in m_text, so a second lookup would use
            // translated text as a key. Without a string manager the text stays as it is and still
            // counts as translated.
            m_translated = true;
        }
        // "/n" in the data stands for a line break.
        for (size_t at = m_text.find(u"/n"); at != WString::npos; at = m_text.find(u"/n", at)) {
            // Two characters become one: "a/nb" turns into a, line break, b. Running after the
            // translation, this also converts marks that came with the translated string.
            m_text[at] = u'\n';
            m_text.erase(at + 1, 1);
        }

        // A copy: the lines' layout must not see the stored text change.
        const WString text = m_text;
        UInt k = 0;
        size_t start = 0;
        // Two breaks in a row give an empty piece, which still gets its own line and so keeps the
        // gap: a, break, break, b makes three lines.
        for (size_t brk = text.find(u'\n'); brk != WString::npos; brk = text.find(u'\n', start)) {
            const WString piece = text.substr(start, brk - start);
            cTextLine* line = newLine(k);
            line->setText(piece);
            // wrapLine leaves k at the last line it made, so the increment below gives the next
            // paragraph the first free place.
            if (m_wrapText) wrapLine(piece, k, line);
            ++k;
            start = brk + 1;
        }
        const WString last = text.substr(start);
        // A break at the very end adds no empty line, and an empty text gives no lines at all.
        if (!last.empty()) {
            cTextLine* line = newLine(k);
            line->setText(last);
            if (m_wrapText) wrapLine(last, k, line);
        }

        const Float n = static_cast<Float>(m_lines.size());
        const Float interlinear = m_interlinear;
        Float offset = 0;
        // The offsets treat the anchor as the box's centre. With 3 lines, a spacing of 40 and a
        // height of 200: case 0 gives -40, so the lines lie at -40, 0 and 40; case 1 gives -80,
        // half a spacing below the top edge; case 2 gives 0, so the last line lies at 80, half a
        // spacing above the bottom edge. Other values leave the first line on the anchor.
        switch (m_verticalAlign) {
            case 0: offset = interlinear / 2 - interlinear * n / 2; break;
            case 1: offset = -m_size.y / 2 + interlinear / 2; break;
            case 2: offset = m_size.y / 2 - interlinear * n + interlinear / 2; break;
            default: break;
        }
        if (offset != 0) {
            for (cTextLine* line : m_lines) line->setPosition(line->getPosition() + Vector2(0, offset));
        }
        m_changed = false;
    QV_CATCH("void cMultilineText::makeLines()")
}

// Judges the text the line holds at this moment, so a candidate must be set on the line before
// asking. A width equal to the box still fits.
Bool cMultilineText::fits(cTextLine* _line) const { return _line->getWidth() <= m_size.x; }

// Works on one line at a time: shortens its text until it fits, then moves the remainder to a new
// line and tests that one in turn. The line is left holding its final text on the way out.
void cMultilineText::wrapLine(const WString& _paragraph, UInt& _k, cTextLine* _line) {
    QV_TRY
        WString work = _paragraph;
        WString rest;
        cTextLine* line = _line;
        line->setText(work);

        if (m_wrapStyle == 0) {
            while (!fits(line)) {
                // The last space before which the line fits; failing that,
                // the first one (a word wider than the box stays whole on
                // its line). A paragraph's own leading blanks are no break.
                size_t cut = WString::npos;
                // Goes from the end towards index 1, so the first fit found is the longest. With
                // room for 7 equally wide characters, "aaa bbb ccc" breaks at index 7 and leaves
                // "ccc" for the next line.
                for (size_t i = work.size(); i-- > 1;) {
                    // Of a run of blanks only the first can be the break, so the line does not end
                    // in the blanks before it.
                    if (work[i] != u' ' || isBlank(work[i - 1])) continue;
                    // Stored before the test: if nothing fits, cut ends at the earliest usable
                    // space and the line keeps the text before it.
                    cut = i;
                    line->setText(work.substr(0, i));
                    if (fits(line)) break;
                }
                // No space to break at: the paragraph is never cut.
                if (cut == WString::npos) {
                    line->setText(work);
                    return;
                }
                // The blanks at the break go with it: the next line begins
                // at its word.
                size_t next = cut;
                while (next < work.size() && isBlank(work[next])) ++next;
                // Only blanks were left after the break, so no further line is made.
                if (next == work.size()) return;
                ++_k;
                line = newLine(_k);
                work = work.substr(next);
                line->setText(work);
            }
            return;
        }

        while (!fits(line)) {
            const Int length = static_cast<Int>(work.size());
            Bool fitted = false;
            for (size_t i = work.size(); i-- > 0;) {
                if (work[i] != u' ') continue;
                // The remainder still begins with the space at the break; trimmed takes it off
                // before the next line is made.
                rest = work.substr(i);
                line->setText(work.substr(0, i));
                if (fits(line)) {
                    fitted = true;
                    break;
                }
            }
            // No space gave a prefix that fits, so a word has to be split. The search below
            // overwrites the text and remainder that the failed attempts left.
            if (!fitted) {
                // The longest prefix that fits, by halving steps.
                Int step = length / 2;
                // With 10 characters of which 7 fit, cut goes 0, 5, 7, 8 and back to 7: a fit adds
                // the step, a miss takes it off, and the step halves each time (5, 2, 1, 0).
                Int cut = 0;
                for (;;) {
                    // Keeps both substr calls within the text when a step overshoots either end.
                    cut = std::clamp(cut, 0, length);
                    rest = work.substr(static_cast<size_t>(cut));
                    line->setText(work.substr(0, static_cast<size_t>(cut)));
                    if (fits(line)) {
                        if (step < 1) break;
                        cut += step;
                        step /= 2;
                    } else {
                        if (cut == 0) break;  // not even an empty line fits
                        // A used-up step is set back to 1, so cut keeps falling until a prefix
                        // fits or it reaches 0; a step of 0 would repeat the same test forever.
                        if (step < 1) step = 1;
                        cut -= step;
                        step /= 2;
                    }
                }
            }
            if (rest.empty()) return;
            WString next = trimmed(rest);
            if (next.size() >= work.size()) {
                // Nothing was taken off (a box narrower than one character,
                // or nothing but blanks): the line takes one character, so
                // that every continuation line makes progress.
                line->setText(work.substr(0, 1));
                rest = work.substr(1);
                if (rest.empty()) return;
                next = trimmed(rest);
            }
            ++_k;
            line = newLine(_k);
            // The remainder is now shorter than the previous work, since at least one character
            // stayed behind or was trimmed; this is what ends the outer loop.
            work = next;
            line->setText(work);
            rest.clear();
        }
    QV_CATCH("void cMultilineText::wrapLine(const WString& c)")
}

}  // namespace Engine
