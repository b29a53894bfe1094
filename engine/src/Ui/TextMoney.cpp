/*
 * Turns amounts of money into sprite text with a coin beside it. An amount enters through
 * setValue, becomes a plain or shortened string, and is laid out as sprites; makeSprites then
 * shifts the digit sprites in place, so the string itself holds no separators. Loading runs from
 * the base class down, because the coin's position is resolved against the text position read
 * before it. A change of spacing marks the line dirty, and makeLetters rebuilds nothing while that
 * flag is clear.
 */
#include "Ui/TextMoney.h"

#include <algorithm>

#include "system/ErrorTrace.h"
#include "system/StringManager.h"
#include "system/XML.h"

namespace Engine {

namespace {

// Without a string manager the text comes back untranslated, so the suffixes still load.
WString translate(const WString& _text) {
    iStringManager* strings = iStringManager::getInstance();
    return strings ? WString(strings->getString(_text)) : _text;
}

}  // namespace

// ---------------------------------------------------------------- cPriceText

cPriceText::cPriceText(cView* _parent) : cTextLine(_parent) {}

cPriceText::cPriceText(const cPriceText& _src) : cTextLine(_src), m_degreeOffset(_src.m_degreeOffset) {}

cPriceText::~cPriceText() = default;

void cPriceText::loadXML(iXML* _xml) {
    QV_TRY
        cTextLine::loadXML(_xml);
        Float offset = m_degreeOffset;
        fromString(offset, (*_xml)[u"DegreeOffset"]);
        // Goes through the setter, so an unchanged offset does not force a rebuild.
        setDegreeOffset(offset);
    QV_CATCH("cPriceText::loadXML")
}

void cPriceText::setDegreeOffset(Float _offset) {
    if (_offset == m_degreeOffset) return;
    m_degreeOffset = _offset;
    // The shift is added to finished sprites, so a new offset shows once the letters are built
    // again.
    m_dirty = true;
}

void cPriceText::makeLetters() {
    QV_TRY
        if (!m_dirty || m_textureName.empty() || m_fontName.empty()) return;
        cTextLine::makeLetters();
    QV_CATCH("cPriceText::makeLetters")
}

void cPriceText::makeSprites(SPRITES& _sprites, UInt _frame, Float _alpha) {
    QV_TRY
        cTextLine::makeSprites(_sprites, _frame, _alpha);
        // The address tells the line's own list from one that another caller passes in, which
        // keeps the plain spacing.
        if (&_sprites == &m_sprites) spreadDigits(_sprites);
    QV_CATCH("cPriceText::makeSprites")
}

void cPriceText::spreadDigits(SPRITES& _sprites) const {
    // Up to three records form a single group and stay unshifted, without even the thirds a longer
    // number gets.
    if (_sprites.size() <= 3) return;
    // Records are paired with the stored text from the right, record k (from
    // the last) with character len - 1 - k.
    const Int length = static_cast<Int>(m_text.size());
    // Counts the digits since the last non-digit. For 1234567 and an offset of 4, the digits 7, 6
    // and 5 move by 0, 4/3 and 8/3, and 4 starts again at 0; this opens the gap between 4 and 5.
    UInt run = 0;
    Int k = 0;
    for (auto it = _sprites.rbegin(); it != _sprites.rend(); ++it, ++k) {
        // Negative when there are more records than characters; such records count as non-digits.
        const Int index = length - 1 - k;
        const Bool digit = index >= 0 && m_text[static_cast<size_t>(index)] >= u'0' &&
                           m_text[static_cast<size_t>(index)] <= u'9';
        // A suffix or sign restarts the grouping, so it begins at the units digit and not at the
        // end of the text.
        if (!digit) {
            run = 0;
            continue;
        }
        const Float dx = static_cast<Float>(run % 3) / 3.0f * m_degreeOffset;
        // The four corners move together, so the glyph keeps its size.
        for (iGraphics::sCorner* corner : {&it->m_topLeft, &it->m_topRight, &it->m_bottomLeft, &it->m_bottomRight}) {
            corner->x += dx;
        }
        ++run;
    }
}

// ---------------------------------------------------------------- cTextMoney

cTextMoney::cTextMoney(cView* _parent) : cPriceText(_parent) {
    QV_TRY
        m_coin = treeOwned(new cPicture(this));
    QV_CATCH("cTextMoney::cTextMoney")
}

cTextMoney::cTextMoney(const cTextMoney& _src) : cPriceText(_src) {
    QV_TRY
        m_coin = treeOwned(new cPicture(*_src.m_coin));
        // A copied view starts without a parent, so the coin has to be attached to the new text
        // here.
        m_coin->setParent(this);
    QV_CATCH("cTextMoney::cTextMoney")
}

// The coin is a child view, and the view's destructor deletes its children; m_coin is a plain
// pointer.
cTextMoney::~cTextMoney() = default;

void cTextMoney::loadXML(iXML* _xml) {
    QV_TRY
        cPriceText::loadXML(_xml);
        iXML* coin = nullptr;
        if (!_xml->get("Coin", coin) || !coin) throw "Can't find Coin";
        m_coin->loadXML(coin);
        // Coin positions in the layouts are relative to the text.
        m_coin->setPosition(m_position + m_coin->getPosition());
    QV_CATCH("void cTextMoney::loadXML(iXML* xml_doc)")
}

// The view also calls this hook when it is shown or its parent is enabled, so the coin's frame
// follows the effective state, not just the own flag.
void cTextMoney::enabled() {
    QV_TRY
        cPriceText::enabled();
        m_coin->setAnimFrame(0);
    QV_CATCH("void cTextMoney::enabled()")
}

void cTextMoney::disabled() {
    QV_TRY
        cPriceText::disabled();
        m_coin->setAnimFrame(1);
    QV_CATCH("void cTextMoney::disabled()")
}

void cTextMoney::setCoin(const cState& _state) {
    // The reference to the base part limits the comparison and the assignment to the coin's
    // cState.
    QV_TRY
        cState& coin = *m_coin;
        if (!(coin != _state)) return;
        coin = _state;
        m_coin->setDirty();
    QV_CATCH("cTextMoney::setCoin")
}

Float cTextMoney::getWidthWithCoin() {
    QV_TRY
        const Vector2& coinSize = m_coin->getSize();
        // The coin is centred on its position. A coin 20 wide at x 85 and a text 50 wide at x 100
        // give 20 + 50 + 15 - 10 = 75, the span from 75 to 150.
        return coinSize.x + cTextLine::getWidth() + (m_position.x - m_coin->getPosition().x) - coinSize.x / 2;
    QV_CATCH("cTextMoney::getWidth")
}

Float cTextMoney::getCenter() {
    QV_TRY
        const Float width = cTextLine::getWidth();
        Float textLeft = m_position.x;
        if (m_align == 0) {
            textLeft -= width / 2;
        } else if (m_align == 2) {
            textLeft -= width;
        }
        const Float coinLeft = m_coin->getPosition().x - m_coin->getSize().x / 2;
        // For a text starting at 100, a coin whose left edge is 75 and a joint width of 75, the
        // centre is 75 + 37.5 = 112.5.
        return std::min(textLeft, coinLeft) + getWidthWithCoin() / 2;
    QV_CATCH("cTextMoney::getCenter")
}

Float cTextMoney::getHeightWithCoin() {
    QV_TRY
        return std::max(cTextLine::getHeight(), m_coin->getSize().y);
    QV_CATCH("cTextMoney::getHeightWithCoin")
}

// ---------------------------------------------------------------- cMegaTextMoney

cMegaTextMoney::cMegaTextMoney(cView* _parent) : cTextMoney(_parent) {}

cMegaTextMoney::cMegaTextMoney(const cMegaTextMoney& _src)
    : cTextMoney(_src),
      m_thousand(_src.m_thousand),
      m_million(_src.m_million),
      m_billion(_src.m_billion),
      m_showFullPrice(_src.m_showFullPrice) {}

cMegaTextMoney::~cMegaTextMoney() = default;

void cMegaTextMoney::loadXML(iXML* _xml) {
    QV_TRY
        cTextMoney::loadXML(_xml);
        const iXML& xml = *_xml;
        fromString(m_showFullPrice, xml[u"ShowFullPrice"]);
        m_thousand = translate(xml[u"Thousand"]);
        m_million = translate(xml[u"Million"]);
        m_billion = translate(xml[u"Billion"]);
    QV_CATCH("cMegaTextMoney::loadXML")
}

void cMegaTextMoney::setValue(Int _value) {
    QV_TRY
        WString shown;
        // The largest unit is tested first, since billions would pass the test for millions too.
        // 99999 stays in full, 100000 becomes 100 with the thousands suffix, and 1999999 becomes 1
        // with the millions suffix.
        if (m_showFullPrice || _value < 100000) {
            shown = intToWString(_value);
        } else if (_value >= 1000000000) {
            shown = intToWString(_value / 1000000000) + m_billion;
        } else if (_value >= 1000000) {
            shown = intToWString(_value / 1000000) + m_million;
        } else {
            shown = intToWString(_value / 1000) + m_thousand;
        }
        setText(shown);
        process();
    QV_CATCH("cMegaTextMoney::setValue")
}

}  // namespace Engine
