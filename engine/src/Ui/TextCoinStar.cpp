/*
 * Adds a currency icon to a price text. Loading fills one icon and two stored looks, and switching
 * the mode copies one of those looks into the icon.
 */
#include "Ui/TextCoinStar.h"

#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

cTextCoinStar::cTextCoinStar(cView* _parent) : cPriceText(_parent), m_icon(this) {}

cTextCoinStar::~cTextCoinStar() = default;

void cTextCoinStar::loadXML(iXML* _xml) {
    QV_TRY
        cPriceText::loadXML(_xml);
        iXML* money = nullptr;
        if (!_xml->get("Money", money) || !money) throw "Can't find Money";
        m_icon.loadXML(money);
        // The position in "Money" is relative to the text's.
        m_icon.setPosition(m_position + m_icon.getPosition());
        iXML* coin = nullptr;
        if (!money->get("Coin", coin) || !coin) throw "Can't find Coin";
        m_coin.loadXML(coin);
        iXML* star = nullptr;
        if (!money->get("Star", star) || !star) throw "Can't find Star";
        m_star.loadXML(star);
        // Comes last because it copies a look that must already be loaded; a mode chosen before
        // loading takes effect here.
        setStarMode(m_starMode);
    QV_CATCH("void cTextCoinStar::loadXML(iXML *xml_doc)")
}

// Assigns through the cState base, so only that part of the icon is replaced and the stored looks
// stay intact for the next switch.
void cTextCoinStar::setStarMode(const Bool _star_mode) {
    QV_TRY
        static_cast<cState&>(m_icon) = _star_mode ? m_star : m_coin;
        m_icon.setDirty();
        m_starMode = _star_mode;
    QV_CATCH("void cTextCoinStar::setStarMode(const Bool _star_mode)")
}

void cTextCoinStar::enabled() {
    QV_TRY
        cPriceText::enabled();
        m_icon.setAnimFrame(0);
    QV_CATCH("void cTextCoinStar::enabled()")
}

void cTextCoinStar::disabled() {
    QV_TRY
        cPriceText::disabled();
        m_icon.setAnimFrame(1);
    QV_CATCH("void cTextCoinStar::disabled()")
}
