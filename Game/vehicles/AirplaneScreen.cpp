/*
 * Runs the screen where goods are loaded onto the airplane and paid for. There is one row per
 * product kind, and its buttons add fixed counts to the hold, whose total is the price of the
 * load. No money is taken while loading: free money is the panel's money less that total, and the
 * OK button charges the load and sends the trip. Every change of the load made by a buy button
 * ends in update, which refreshes rows, buttons, total and the OK button together.
 */
#include "Game/vehicles/AirplaneScreen.h"

#include <string>

#include "Game/hud/AirMinimap.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/AirplaneUI.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/Tutorial.h"
#include "Ui/Layout.h"
#include "Ui/Picture.h"
#include "Ui/Text.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "system/Decimal.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

namespace {

UInt buyCost(eProduct _kind) { return cProduct::productsInfo[_kind].BuyCost; }

// The order matches the indexes of m_buy and m_tags.
const char16_t* const BUY_NAMES[cAirplaneScreen::BUY_BUTTONS] = {u"Buy1Button", u"Buy2Button", u"Buy3Button"};

}  // namespace

// ---------------------------------------------------------------- lines

cAirplaneScreen::cLine::cLine(cView* _parent) : cView(_parent) {
    QV_TRY
        CostText = treeOwned(new cTextLine(this));
        Icon = treeOwned(new cTipButton<cButtonPrototype, cHouseTip>(this));
        IconMoney = treeOwned(new cPicture(this));
        for (cTextAnimButton*& button : m_buy) button = treeOwned(new cTextAnimButton(this));
    QV_CATCH("cAirplaneScreen::cLine::cLine(cView* _parent)")
}

void cAirplaneScreen::cLine::loadXML(iXML* _xml) {
    QV_TRY
        cView::loadXML(_xml);
        loadChildXML(CostText, _xml, u"CostText");
        loadChildXML(Icon, _xml, u"Icon");
        loadChildXML(IconMoney, _xml, u"IconMoney");
        for (Int i = 0; i < BUY_BUTTONS; ++i) loadChildXML(m_buy[i], _xml, BUY_NAMES[i]);
        for (Int i = 0; i < BUY_BUTTONS; ++i) {
            // Starts at 0 for each button, so a button missing from the data gets a count of 0 and
            // buys nothing.
            UInt count = 0;
            if (iXML* button = getChildXML(_xml, BUY_NAMES[i])) readAttribute(button, u"ProductCount", count);
            m_tags[i] = static_cast<Int>(count);
        }
        const cControl* controls[] = {CostText, Icon, IconMoney, m_buy[0], m_buy[1], m_buy[2]};
        // The positions in the layout are taken as distances from the row's origin. They must be
        // stored before the first setPosition of the row, which overwrites the children's
        // positions.
        for (size_t i = 0; i < std::size(controls); ++i) m_offsets[i] = controls[i]->getPosition();
    QV_CATCH("void cAirplaneScreen::cLine::loadXML(iXML* xml_doc)")
}

void cAirplaneScreen::cLine::enabled() {
    QV_TRY
        cView::enabled();
        // This enables the buttons regardless of money, so cProductLine::update calls updateButton
        // only after enabling the row.
        for (cTextAnimButton* button : m_buy) button->enable();
    QV_CATCH("void cAirplaneScreen::cLine::enabled()")
}

void cAirplaneScreen::cLine::disabled() {
    QV_TRY
        cView::disabled();
        for (cTextAnimButton* button : m_buy) button->disable();
    QV_CATCH("void cAirplaneScreen::cLine::disabled()")
}

void cAirplaneScreen::cLine::setPosition(const Vector2& _pos) {
    // The order must be the one used in loadXML, since m_offsets is matched by index alone.
    QV_TRY
        cControl* controls[] = {CostText, Icon, IconMoney, m_buy[0], m_buy[1], m_buy[2]};
        // Places are worked out from the stored offsets and not from the present positions, so
        // repeated calls do not add up: an offset of (40, 5) at place (100, 200) gives (140, 205).
        // The row's own position is left alone.
        for (size_t i = 0; i < std::size(controls); ++i) controls[i]->setPosition(_pos + m_offsets[i]);
    QV_CATCH("void cAirplaneScreen::cLine::setPosition(const Vector2& _pos)")
}

Int cAirplaneScreen::cLine::getTag(const cView* _button) const {
    for (Int i = 0; i < BUY_BUTTONS; ++i)
        if (m_buy[i] == _button) return m_tags[i];
    // A view that is none of the row's buttons counts as 0 goods.
    return 0;
}

cAirplaneScreen::cProductLine::cProductLine(cView* _parent, const eProduct _type) : cLine(_parent), kind(_type) {
    // One static handler serves all rows; it finds the row as the parent of the pressed button, so
    // the buttons have to stay direct children of their line.
    QV_TRY
        for (cTextAnimButton* button : m_buy) button->setOnClick(&cAirplaneScreen::onBuyButton);
    QV_CATCH("cAirplaneScreen::cProductLine::cProductLine(cView* _parent, const eProduct _type)")
}

void cAirplaneScreen::cProductLine::process() {
    QV_TRY
        cView::process();
        const cTutorial* tutorial = cTutorial::getInstance();
        // The row's tip waits until the screen's own tip has been shown and the first buy button
        // is ready.
        if (!tutorial || !tutorial->isShown(Tip_AirplaneInside) || !m_buy[0]->isReady()) return;
        // At the right end of the row's last buy button: the arrow leaves the
        // buttons' counts readable.
        const cTextAnimButton* last = m_buy[BUY_BUTTONS - 1];
        const Vector2 at = last->getPosition() + Vector2(last->getSize().x / 2, 0);
        m_buyTip.tryShowBlockingTip(cAirplaneScreen::getInstance(), &at);
    QV_CATCH("void cAirplaneScreen::cProductLine::process()")
}

// Refreshes the row and tells whether its kind is open in this level. On false the row is hidden
// and must not use up a place on the screen.
Bool cAirplaneScreen::cProductLine::update() {
    QV_TRY
        CostText->setText(decimal(buyCost(kind)));
        const cLevel* level = cLevel::getInstance();
        if (level && level->isFromMarketProductAccesible(kind)) {
            show();
            enable();
            for (cTextAnimButton* button : m_buy) updateButton(button);
            Icon->getTip().updatePos(Icon->getPosition(), false);
            return true;
        }
        hide();
        disable();
        return false;
    QV_CATCH("Bool cAirplaneScreen::cProductLine::update()")
}

Bool cAirplaneScreen::cProductLine::updateButton(cTextAnimButton* _button) {
    QV_TRY
        const Int n = getTag(_button);
        // The price is for the button's whole count: at a BuyCost of 100 a button for 3 costs 300,
        // and with 250 free it is disabled though a button for 2 is not.
        const ULong cost = static_cast<ULong>(buyCost(kind)) * static_cast<ULong>(n);
        _button->setText(decimal(static_cast<ULong>(n)));
        _button->show();
        const cAirplaneScreen* screen = cAirplaneScreen::getInstance();
        // Without a screen nothing is free, which disables each button that costs something.
        const UInt free = screen ? screen->getFreeMoney() : 0;
        if (free < cost) {
            _button->disable();
            return false;
        }
        _button->enable();
        return true;
    QV_CATCH("Bool cAirplaneScreen::cProductLine::updateButton(cTextAnimButton* _button)")
}

// ---------------------------------------------------------------- the screen

cAirplaneScreen::cAirplaneScreen(cView* _parent) : cTradeScreen(_parent) {
    QV_TRY
        m_insideTip.setTip(Tip_AirplaneInside);
        m_lines.reserve(static_cast<size_t>(LINES));
        // The index in m_lines is also the product kind, and loadXML relies on the same order in
        // the data.
        for (Int k = 0; k < LINES; ++k) m_lines.push_back(treeOwned(new cProductLine(this, static_cast<eProduct>(k))));
        m_moneyText = treeOwned(new cTextMoney(this));
        m_hold = cAirplaneUI::create(this);
        // loadXML fills the rows and the money text, so they have to be made before this call.
        loadLayout(*this, LAYOUT);
        m_okButton->setOnClick(&cAirplaneScreen::onOkButton);
        m_cancelButton->setOnClick(&cAirplaneScreen::onCancelButton);
        // The screen starts closed; a press on the airplane shows and enables it.
        hide();
        disable();
    QV_CATCH("cAirplaneScreen::cAirplaneScreen")
}

cAirplaneScreen::~cAirplaneScreen() = default;

void cAirplaneScreen::loadXML(iXML* _xml) {
    QV_TRY
        cTradeScreen::loadXML(_xml);
        iXML* lines = getChildXML(_xml, u"ProductLines", u"ProductLines");
        // Each kind needs its own element, so too few of them is an error, while surplus ones are
        // ignored.
        if (lines->getNodeCount() < static_cast<UInt>(LINES)) throw u"ProductLines";
        for (Int k = 0; k < LINES; ++k) loadChildXML(m_lines[static_cast<size_t>(k)], lines, static_cast<UInt>(k));
        iXML* places = getChildXML(_xml, u"ProductPlaces", u"ProductPlaces");
        // The screen has room for 16 lines; further places are ignored.
        m_places.clear();
        for (UInt i = 0; i < places->getNodeCount() && i < MAX_PLACES; ++i) {
            Vector2 pos;
            readAttribute(getChildXMLAt(places, i), u"pos", pos);
            m_places.push_back(pos);
        }
        loadChildXML(m_moneyText, _xml, u"BuyMoneyText");
    QV_CATCH("void cAirplaneScreen::loadXML(iXML* xml_doc)")
}

void cAirplaneScreen::showed() {
    QV_TRY
        cTradeScreen::showed();
        // Money, open kinds and the load may have changed while the screen was hidden, so
        // everything is worked out again.
        update();
    QV_CATCH("void cAirplaneScreen::showed()")
}

void cAirplaneScreen::enabled() {
    QV_TRY
        cTradeScreen::enabled();
        // Has to follow the base's call, so that the enabled state of the OK button and the buy
        // buttons is decided last by money and load.
        update();
    QV_CATCH("void cAirplaneScreen::enabled()")
}

void cAirplaneScreen::disabled() {
    QV_TRY
        cTradeScreen::disabled();
    QV_CATCH("void cAirplaneScreen::disabled()")
}

void cAirplaneScreen::update() {
    QV_TRY
        size_t d = 0;
        for (cProductLine* line : m_lines) {
            if (!line->update()) continue;
            if (d < m_places.size()) {
                // The place index advances only for open rows, so they close up without holes: if
                // kinds 0, 2 and 5 are open they take places 0, 1 and 2.
                line->setPosition(m_places[d++]);
            } else {
                // More open kinds than places: the rest cannot be shown.
                line->hide();
                line->disable();
            }
        }
        const UInt total = m_hold ? m_hold->total : 0;
        if (m_moneyText) m_moneyText->setText(decimal(total));
        // An empty load cannot be sent, so OK opens up with the first product in the hold.
        if (total != 0)
            m_okButton->enable();
        else
            m_okButton->disable();
    QV_CATCH("void cAirplaneScreen::update()")
}

// The money not yet bound by the load. Goods in the hold are unpaid until OK, so with 500 on the
// panel and 180 loaded 320 are free. Without a panel the result is 0.
UInt cAirplaneScreen::getFreeMoney() const {
    const cStatusPanel* panel = cStatusPanel::getInstance();
    const ULong money = panel ? panel->getMoney() : 0;
    const UInt total = m_hold ? m_hold->total : 0;
    // The money can fall below the load while the screen is open: nothing
    // is free then.
    return money > total ? money - total : 0;
}

void cAirplaneScreen::onBuyButton(cView* _sender) {
    QV_TRY
        cAirplaneScreen* screen = getInstance();
        if (!screen || !_sender) return;
        const cProductLine* line = dynamic_cast<const cProductLine*>(_sender->getParent());
        if (!line) return;
        const eProduct kind = line->getKind();
        const Int n = line->getTag(_sender);
        for (Int i = 0; i < n; ++i) {
            // Checked before each single piece, so a button for 3 may add fewer: if the hold
            // refuses the third, the first two stay loaded.
            if (!screen->m_hold->canAddProduct(kind)) break;
            screen->m_hold->addProduct(kind);
        }
        // All rows are refreshed, not just the pressed one, because the larger load leaves less
        // free money for every kind.
        screen->update();
    QV_CATCH("void cAirplaneScreen::onBuyButton(cView* _sender)")
}

void cAirplaneScreen::onOkButton(cView*) {
    QV_TRY
        cAirplaneScreen* screen = getInstance();
        if (!screen) return;
        cAirplaneUI* hold = screen->m_hold;
        cStatusPanel* panel = cStatusPanel::getInstance();
        const ULong money = panel ? panel->getMoney() : 0;
        // Without a panel the money counts as 0, so a load with a price stops here as well.
        if (hold->total != 0 && hold->total > money) {
            // The money fell below the load while the screen was open: no
            // trip on credit; the screen stays for the player to take goods out.
            screen->update();
            return;
        }
        screen->close();
        // With nothing loaded the screen just closes, without a trip or a charge.
        if (hold->total == 0) return;
        sHorseData data;
        data.elapsed = 0;
        data.cost = hold->total;
        // Cost and counts have to be copied before the hold is cleared below.
        hold->getProdCounts(data.counts);
        if (cAirMinimap* strip = cAirMinimap::getInstance()) strip->addHorse(data);
        hold->clear();
        // The panel is given the new balance, not the difference: 500 less a cost of 180 passes
        // 320. The cost comes from the trip's data because the hold has already been cleared.
        if (panel) panel->changeMoney(panel->getMoney() - data.cost);
    QV_CATCH("void cAirplaneScreen::onOkButton(cView*)")
}

void cAirplaneScreen::onCancelButton(cView*) {
    QV_TRY
        cAirplaneScreen* screen = getInstance();
        if (!screen) return;
        // No money has to be given back, since loading alone charges nothing.
        screen->m_hold->unload();
        screen->close();
    QV_CATCH("void cAirplaneScreen::onCancelButton(cView*)")
}
