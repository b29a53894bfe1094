/*
 * Lets the player load goods and animals for one car trip to market, and either sends the load or
 * gives it back. Goods leave the depot the moment a sell button is pressed, while animals are just
 * counted in loadedPets and stay on the field until OK. A press goes from the row's button to a
 * static handler, which finds the row as the button's parent, fills the hold (m_hold) and calls
 * update() to rebuild the rows, scroll box, sum and OK button. Showing the screen must come first,
 * as it takes the count of field animals that the rows subtract from. OK turns the hold into a
 * trip, and Cancel or destruction unloads it to the depot.
 */
#include "Game/vehicles/CarScreen.h"

#include <algorithm>
#include <string>

#include "Common/GameMode.h"
#include "Game/hud/CarMinimap.h"
#include "Game/vehicles/CarUI.h"
#include "Game/buildings/Depot.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Ui/Layout.h"
#include "Ui/Picture.h"
#include "Ui/Scavenger.h"
#include "Ui/ScrollBox.h"
#include "Ui/Text.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "input/Input.h"
#include "system/Decimal.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/XML.h"

using namespace Engine;

// Where the list of field animals comes from. While it is null the list is empty, so the animal
// rows find nothing to offer.
cCarScreen::fFieldPets cCarScreen::s_fieldPets = nullptr;

namespace {

// The sell buttons' tips teach the first sale. Once the player has loaded
// something, the rows have closed up under them: the one coming up or
// standing goes at once, and neither comes again.
void endSellTips() {
    for (const eTip tip : {Tip_DepotSell1Button, Tip_DepotSellMaxButton}) {
        cTutorialHook hook(tip);
        hook.hideTip(true);
        hook.complete();
    }
}

// Without a minimap strip the car counts as being at home, so the sell buttons stay usable.
Bool isCarAway() {
    cCarMinimap* strip = cCarMinimap::getInstance();
    return strip && strip->isTripActive();
}

// A price of 0 stands in when there is no status panel, and sendPets then takes nothing off the
// sum for an animal that has gone.
ULong petSellCost(ePet _pet) {
    cStatusPanel* panel = cStatusPanel::getInstance();
    return panel ? panel->getPetSellCost(_pet) : 0;
}

// Asks the source anew on each call. It is read when the screen is shown and again on OK, because
// the field can change in between.
std::vector<cCarScreen::sFieldPet> fieldPetList() {
    std::vector<cCarScreen::sFieldPet> pets;
    if (cCarScreen::fFieldPets source = cCarScreen::getFieldPetSource()) source(pets);
    return pets;
}

void setControlEnabled(cView* _view, Bool _enabled) {
    if (_enabled)
        _view->enable();
    else
        _view->disable();
}

}  // namespace

// ---------------------------------------------------------------- lines

cCarScreen::cLine::cLine(cView* _parent) : cView(_parent) {
    QV_TRY
        CountText = treeOwned(new cTextLine(this));
        CostText = treeOwned(new cTextLine(this));
        Icon = treeOwned(new ICON(this));
        PictureX = treeOwned(new cPicture(this));
        IconMoney = treeOwned(new cPicture(this));
        Sell1Button = treeOwned(new cTextAnimButton(this));
        SellAllButton = treeOwned(new cTextAnimButton(this));
        // Both buttons of a row share one click handler, which tells them apart by this tag.
        Sell1Button->setUserValue(TAG_SELL1);
        SellAllButton->setUserValue(TAG_SELL_ALL);
    QV_CATCH("cCarScreen::cLine::cLine(cView* _parent)")
}

cCarScreen::cLine::~cLine() = default;

void cCarScreen::cLine::loadXML(iXML* _xml) {
    QV_TRY
        cView::loadXML(_xml);
        loadChildXML(CountText, _xml, u"CountText");
        loadChildXML(CostText, _xml, u"CostText");
        loadChildXML(Icon, _xml, u"Icon");
        loadChildXML(PictureX, _xml, u"PictureX");
        loadChildXML(IconMoney, _xml, u"IconMoney");
        loadChildXML(Sell1Button, _xml, u"Sell1Button");
        loadChildXML(SellAllButton, _xml, u"SellAllButton");
        // The order here fixes the meaning of each offsets index, and setPosition must use the
        // same one: PictureX is 2 and Icon is 3, although they are created the other way round.
        const cControl* controls[7] = {CountText, CostText, PictureX, Icon, IconMoney, Sell1Button, SellAllButton};
        // The positions from the layout become offsets from the row's place. They are saved once,
        // before any move, so that placing a row again and again does not add up.
        for (UInt i = 0; i < 7; ++i) offsets[i] = controls[i]->getPosition();
    QV_CATCH("void cCarScreen::cLine::loadXML(iXML* xml_doc)")
}

void cCarScreen::cLine::setSellEnabled(Bool _enabled) {
    setControlEnabled(Sell1Button, _enabled);
    setControlEnabled(SellAllButton, _enabled);
}

void cCarScreen::cLine::enabled() {
    QV_TRY
        cView::enabled();
        // Turns both buttons on even if the car is away. cCarScreen::update has to run afterwards
        // to set them by the car and the row's visibility.
        setSellEnabled(true);
    QV_CATCH("void cCarScreen::cLine::enabled()")
}

void cCarScreen::cLine::disabled() {
    QV_TRY
        cView::disabled();
        setSellEnabled(false);
    QV_CATCH("void cCarScreen::cLine::disabled()")
}

// Moves the parts one by one to place plus offset and does not call the base method, so the row's
// own position is not changed here. With a place of (100, 50) and a CountText offset of (10, 5),
// the text lands at (110, 55).
void cCarScreen::cLine::setPosition(const Vector2& _pos) {
    QV_TRY
        CountText->setPosition(_pos + offsets[0]);
        CostText->setPosition(_pos + offsets[1]);
        Icon->setPosition(_pos + offsets[3]);
        PictureX->setPosition(_pos + offsets[2]);
        IconMoney->setPosition(_pos + offsets[4]);
        Sell1Button->setPosition(_pos + offsets[5]);
        SellAllButton->setPosition(_pos + offsets[6]);
        // Must follow the move of the icon, since the tip is placed from the icon's new position.
        Icon->getTip().updatePos(Icon->getPosition(), false);
    QV_CATCH("void cCarScreen::cLine::setPosition(const Vector2& _pos)")
}

// Hands its argument back so that a row's update() can end with it and tell the screen whether the
// row needs a place. The buttons it turns on are set again by cCarScreen::update for the rows it
// shows.
Bool cCarScreen::cLine::showAvailable(Bool _available) {
    if (_available) {
        show();
        enable();
        setSellEnabled(true);
        Icon->getTip().updatePos(Icon->getPosition(), false);
    } else {
        hide();
        setSellEnabled(false);
    }
    return _available;
}

cCarScreen::cProductLine::cProductLine(cView* _parent, const eProduct _type)
    : cLine(_parent), kind(_type), sell1Tip(Tip_DepotSell1Button), sellAllTip(Tip_DepotSellMaxButton) {
    Sell1Button->setOnClick(&cCarScreen::onProdSellButton);
    SellAllButton->setOnClick(&cCarScreen::onProdSellButton);
}

cCarScreen::cProductLine::~cProductLine() = default;

void cCarScreen::cProductLine::process() {
    QV_TRY
        cView::process();
        cTutorial* tutorial = cTutorial::getInstance();
        cCarScreen* screen = cCarScreen::getInstance();
        // Only on the standing screen: not while it fades in or closes.
        if (!tutorial || !tutorial->isShown(Tip_DepotInside) || !screen || !screen->isReady()) return;
        // Both tips had: nothing to look for on this frame.
        if (tutorial->isShown(Tip_DepotSell1Button) && tutorial->isShown(Tip_DepotSellMaxButton)) return;
        // The sell-all button's tip on the first row, at the button's right
        // end, the row's right end: the tip hangs right of the rows and its
        // arrow leaves the label readable.
        if (this == screen->getFirstShownProductLine() && SellAllButton->isReady() &&
            tutorial->isShown(Tip_DepotSell1Button)) {
            // Positions are button centres, so half the width leads to the right end. This tip
            // waits until the sell-one tip has been shown, which keeps the two in order.
            const Vector2 allEnd = SellAllButton->getPosition() + Vector2(SellAllButton->getSize().x / 2, 0);
            sellAllTip.tryShowBlockingTip(screen, &allEnd);
        }
        // The sell-one button's tip on the lowest row, at the button's lower
        // left corner: the tip hangs below the rows, and its arrow leaves the
        // button's label, the sell-all button beside it and every other row
        // readable.
        if (this == screen->getLowestShownProductLine() && Sell1Button->isReady()) {
            const Vector2& size = Sell1Button->getSize();
            // A point 4 right of and 1 above the lower left corner, with y growing downwards. A
            // button of 80 by 30 at (300, 200) gives (264, 214).
            const Vector2 corner = Sell1Button->getPosition() + Vector2(4 - size.x / 2, size.y / 2 - 1);
            sell1Tip.tryShowBlockingTip(screen, &corner);
        }
    QV_CATCH("void cCarScreen::cProductLine::process()")
}

Bool cCarScreen::cProductLine::update() {
    QV_TRY
        cDepot* depot = cDepot::getInstance();
        // Loaded goods have already left the depot, so this is what can still be loaded. With no
        // depot the stock is 0 and the row hides.
        const UInt stock = depot ? depot->counts[kind] : 0;
        CountText->setText(decimal(stock));
        CostText->setText(decimal(cProduct::productsInfo[kind].SaleCost));
        return showAvailable(stock != 0);
    QV_CATCH("Bool cCarScreen::cProductLine::update()")
}

cCarScreen::cPetLine::cPetLine(cView* _parent, const ePet _type) : cLine(_parent), kind(_type) {
    Sell1Button->setOnClick(&cCarScreen::onPetSellButton);
    SellAllButton->setOnClick(&cCarScreen::onPetSellButton);
}

cCarScreen::cPetLine::~cPetLine() = default;

Bool cCarScreen::cPetLine::update() {
    QV_TRY
        cCarScreen* screen = cCarScreen::getInstance();
        const UInt field = screen ? screen->fieldPets[kind] : 0;
        const UInt loaded = screen ? screen->loadedPets[kind] : 0;
        // The animals loaded so far are still on the field and have to be subtracted: 5 on the
        // field with 2 loaded leaves 3. The comparison keeps the unsigned difference from wrapping
        // around.
        const UInt remaining = field > loaded ? field - loaded : 0;
        CountText->setText(decimal(remaining));
        CostText->setText(decimal(petSellCost(kind)));
        return showAvailable(remaining != 0);
    QV_CATCH("Bool cCarScreen::cPetLine::update()")
}

cCarScreen::cUpPetLine::cUpPetLine(cView* _parent, const ePet _type) : cPetLine(_parent, _type) {}

void cCarScreen::cUpPetLine::loadXML(iXML* _xml) {
    QV_TRY
        cLine::loadXML(_xml);
        iXML* states = getChildXML(_xml, u"States", u"States");
        // Nodes past LOOKS are ignored; with fewer nodes the remaining looks keep their defaults.
        const UInt count = std::min<UInt>(LOOKS, states->getNodeCount());
        for (UInt i = 0; i < count; ++i)
            if (iXML* child = getChildXMLAt(states, i)) States[i].loadXML(child);
    QV_CATCH("void cCarScreen::cUpPetLine::loadXML(iXML* xml_doc)")
}

Bool cCarScreen::cUpPetLine::update() {
    QV_TRY
        const UInt level = cProfile::getUInt(modeKey(kind == PET_CAT ? u"UpCat" : u"UpDog"));
        // Levels beyond the last look show the last one, so the index stays inside States.
        const cState& look = States[std::min<UInt>(level, LOOKS - 1)];
        // The icon is redrawn only when its look differs, since update() runs after each press and
        // scroll step. The qualified assignment replaces just the cState part of the icon and
        // leaves the rest of the control alone.
        if (static_cast<const cState&>(*Icon) != look) {
            Icon->cState::operator=(look);
            Icon->setDirty();
        }
        return cPetLine::update();
    QV_CATCH("Bool cCarScreen::cUpPetLine::update()")
}

cCarScreen::cCatLine::~cCatLine() = default;
cCarScreen::cDogLine::~cDogLine() = default;

// ---------------------------------------------------------------- screen

cCarScreen::cCarScreen(cView* _parent) : cTradeScreen(_parent), m_screenTip(Tip_DepotInside) {
    // The children have to exist before loadLayout, because loadXML reads the layout straight into
    // them. The screen starts hidden and disabled until it is opened.
    QV_TRY
        m_scroll = treeOwned(new cScrollBox(this));
        for (UInt k = 0; k < PRODUCT_LINES; ++k) m_productLines[k] = treeOwned(new cProductLine(this, eProduct(k)));
        for (UInt k = 0; k < PET_LINES; ++k) m_petLines[k] = treeOwned(new cPetLine(this, ePet(k)));
        m_catLine = treeOwned(new cCatLine(this));
        m_dogLine = treeOwned(new cDogLine(this));
        m_moneyText = treeOwned(new cTextMoney(this));
        m_moneyBack = treeOwned(new cPicture(m_moneyText));
        m_hold = cCarUI::create(this);
        loadLayout(*this, LAYOUT);
        m_okButton->setOnClick(&cCarScreen::onOkButton);
        m_cancelButton->setOnClick(&cCarScreen::onCancelButton);
        m_scroll->setOnChange(&cCarScreen::onScroll);
        hide();
        disable();
    QV_CATCH("cCarScreen::cCarScreen")
}

// Goods loaded but not sent go back to the depot. The wheel binding holds a pointer to this screen
// and must not outlive it. Exceptions are caught here because one leaving a destructor would end
// the program.
cCarScreen::~cCarScreen() {
    try {
        returnLoad();
        if (m_wheelBound)
            if (cInput* input = cInput::getInstance()) input->unbindMouse(&cCarScreen::onMouseWheel, this);
        m_wheelBound = false;
    } catch (...) {
        logErrorOf([] { return "cCarScreen::~cCarScreen: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cCarScreen::loadXML(iXML* _xml) {
    QV_TRY
        cTradeScreen::loadXML(_xml);
        iXML* productLines = getChildXML(_xml, u"ProductLines", u"ProductLines");
        // The k-th child belongs to product k, so the order in the layout has to follow eProduct.
        // The animal rows below depend on ePet in the same way.
        for (UInt k = 0; k < PRODUCT_LINES; ++k) loadChildXML(m_productLines[k], productLines, k, u"ProductLines");
        iXML* petLines = getChildXML(_xml, u"PetLines", u"PetLines");
        for (UInt k = 0; k < PET_LINES; ++k) loadChildXML(m_petLines[k], petLines, k);
        loadChildXML(m_catLine, _xml, u"CatLine", u"CatLine");
        loadChildXML(m_dogLine, _xml, u"DogLine", u"DogLine");
        iXML* productPlaces = getChildXML(_xml, u"ProductPlaces", u"ProductPlaces");
        // One place per product line; further places are never used.
        const UInt placeCount = std::min<UInt>(PRODUCT_LINES, productPlaces->getNodeCount());
        m_productPlaces.assign(placeCount, Vector2(0, 0));
        for (UInt i = 0; i < placeCount; ++i)
            readAttribute(getChildXMLAt(productPlaces, i), u"pos", m_productPlaces[i]);
        iXML* petPlaces = getChildXML(_xml, u"PetPlaces", u"PetPlaces");
        // update() indexes these places from 0 to WINDOW_LINES - 1, so PET_PLACES may not be
        // smaller than WINDOW_LINES.
        for (UInt i = 0; i < PET_PLACES; ++i)
            readAttribute(getChildXMLAt(petPlaces, i, u"PetPlaces"), u"pos", m_petPlaces[i]);
        loadChildXML(m_moneyText, _xml, u"SellMoneyText");
        loadChildXML(m_moneyBack, _xml, u"MoneyBack");
        loadChildXML(m_scroll, _xml, u"Scroll");
        // The tip position is optional. Without it the screen tip stays where the tutorial puts
        // it.
        m_hasScreenTipPos = !(*_xml)[u"TipPos"].empty();
        if (m_hasScreenTipPos) readAttribute(_xml, u"TipPos", m_screenTipPos);
    QV_CATCH("void cCarScreen::loadXML(iXML* xml_doc)")
}

// Maps an animal kind to its row, the cat and the dog having rows of their own. update() uses the
// result unchecked for each kind below PET_KINDS, so a new kind needs a row here as well.
cCarScreen::cPetLine* cCarScreen::getAnimalLine(UInt _i) const {
    if (_i < PET_LINES) return m_petLines[_i];
    if (_i == PET_CAT) return m_catLine;
    if (_i == PET_DOG) return m_dogLine;
    return nullptr;
}

// update() hands out places in the same order as this search, so the first visible row is the one
// standing on the first place.
const cCarScreen::cProductLine* cCarScreen::getFirstShownProductLine() const {
    for (const cProductLine* line : m_productLines)
        if (line->isOwnVisible()) return line;
    return nullptr;
}

const cCarScreen::cProductLine* cCarScreen::getLowestShownProductLine() const {
    const cProductLine* first = getFirstShownProductLine();
    if (!first) return nullptr;
    const Float column = first->Sell1Button->getPosition().x;
    const cProductLine* lowest = first;
    // Looks only at the column of the first visible row. The x values are compared exactly, so
    // rows of one column need the same sum of place and button offset. Rows at y 100, 140 and 180
    // give the one at 180.
    for (const cProductLine* line : m_productLines)
        if (line->isOwnVisible() && line->Sell1Button->getPosition().x == column &&
            line->Sell1Button->getPosition().y > lowest->Sell1Button->getPosition().y)
            lowest = line;
    return lowest;
}

void cCarScreen::update(Bool _reset) {
    QV_TRY
        if (_reset) {
            m_scrollFirst = 0;
            m_scroll->setPosition(0.0f);
        }
        const Bool away = isCarAway();
        // Counts the products in stock, which closes the gaps: a product without stock takes no
        // place and the next one moves up.
        UInt d = 0;
        for (cProductLine* line : m_productLines) {
            if (line->update()) {
                // Lines beyond the last place stay hidden.
                if (d < m_productPlaces.size())
                    line->setPosition(m_productPlaces[d]);
                else
                    line->hide();
                ++d;
            }
            // Has the last word over showAvailable, which has just turned the buttons on: they
            // work only in a visible row while the car is at home.
            line->setSellEnabled(!away && line->isOwnVisible());
        }
        // Counts the animal rows that have something to sell, not the kinds. At each step it is
        // the index the next such row would get.
        Int n = 0;
        for (UInt i = 0; i < PET_KINDS; ++i) {
            cPetLine* line = getAnimalLine(i);
            // Rows outside the window are still updated, because they must be counted for the
            // scroll range, and then hidden. With m_scrollFirst at 2, the rows numbered 0 and 1
            // are hidden and number 2 goes to m_petPlaces[0].
            if (n < m_scrollFirst || n >= m_scrollFirst + WINDOW_LINES) {
                if (line->update()) ++n;
                line->hide();
            } else {
                if (line->update()) {
                    line->setPosition(m_petPlaces[n - m_scrollFirst]);
                    ++n;
                }
                line->setSellEnabled(!away && line->isOwnVisible());
            }
        }
        // Kept for onScroll and onMouseWheel, which work out the scroll range from it.
        m_animalLineCount = n;
        if (away) {
            m_hold->hide();
            m_moneyText->hide();
        } else {
            m_hold->show();
            m_moneyText->show();
        }
        if (n > WINDOW_LINES) {
            if (!m_scroll->isOwnVisible()) m_scroll->show();
        } else {
            m_scroll->hide();
        }
        m_moneyText->setText(decimal(m_hold->total));
        // An empty hold cannot be sent.
        setControlEnabled(m_okButton, m_hold->total != 0);
    QV_CATCH("void cCarScreen::update(Bool _reset)")
}

void cCarScreen::showed() {
    QV_TRY
        cTradeScreen::showed();
        // Starts from zero for each kind, then counts the animals now on the field. The rows work
        // with this count until the screen is shown again.
        for (UInt k = 0; k < PET_KINDS; ++k) {
            fieldPets[ePet(k)] = 0;
            loadedPets[ePet(k)] = 0;
        }
        // Kinds outside the range have no row and are left out.
        for (const sFieldPet& pet : fieldPetList())
            if (pet.kind >= 0 && UInt(pet.kind) < PET_KINDS) fieldPets[pet.kind] += 1;
        update(true);
    QV_CATCH("void cCarScreen::showed()")
}

void cCarScreen::enabled() {
    QV_TRY
        cTradeScreen::enabled();
        // The flag keeps the binding single, however often the screen is enabled, and disabled()
        // undoes it.
        if (cInput* input = cInput::getInstance(); input && !m_wheelBound) {
            input->bindMouse(&cCarScreen::onMouseWheel, this);
            m_wheelBound = true;
        }
        // Must come after the base call, since enabling a row turns its sell buttons on even while
        // the car is away. The scroll position is kept.
        update(false);
    QV_CATCH("void cCarScreen::enabled()")
}

void cCarScreen::disabled() {
    QV_TRY
        cTradeScreen::disabled();
        if (cInput* input = cInput::getInstance(); input && m_wheelBound) {
            input->unbindMouse(&cCarScreen::onMouseWheel, this);
            m_wheelBound = false;
        }
    QV_CATCH("void cCarScreen::disabled()")
}

void cCarScreen::process() {
    QV_TRY
        cTradeScreen::process();
        if (isReady()) {
            const Vector2 origin(0, 0);
            cTutorial* tutorial = cTutorial::getInstance();
            // Moved as a whole (panel, text and OK) to the screen's own place
            // for it, clear of the rows of goods and animals.
            if (m_screenTip.tryShowSimpleTip(this, &origin) && m_hasScreenTipPos && tutorial &&
                tutorial->getActiveTip())
                tutorial->getActiveTip()->cControl::setPosition(m_screenTipPos);
        }
    QV_CATCH("void cCarScreen::process()")
}

void cCarScreen::onProdSellButton(cView* _sender) {
    QV_TRY
        cCarScreen* screen = getInstance();
        cControl* button = dynamic_cast<cControl*>(_sender);
        cProductLine* line = _sender ? dynamic_cast<cProductLine*>(_sender->getParent()) : nullptr;
        if (!screen || !button || !line) return;
        cDepot* depot = cDepot::getInstance();
        const eProduct k = line->kind;
        // Moves one unit from the depot to the hold and reports whether it could. Both sides
        // change together, so no unit is lost or doubled. Sell-all repeats it until the hold
        // refuses or the stock runs out: with 7 in stock and room for 4, 3 stay in the depot.
        auto step = [&]() {
            if (!depot || !screen->m_hold->canAddProduct(k) || depot->counts[k] == 0) return false;
            screen->m_hold->addProduct(k);
            depot->removeProducts(k, 1);
            return true;
        };
        Bool sold = false;
        if (button->getUserValue() == TAG_SELL1)
            sold = step();
        else if (button->getUserValue() == TAG_SELL_ALL)
            while (step()) sold = true;
        if (sold) endSellTips();
        screen->update(false);
    QV_CATCH("void cCarScreen::onProdSellButton(cView* _sender)")
}

void cCarScreen::onPetSellButton(cView* _sender) {
    QV_TRY
        cCarScreen* screen = getInstance();
        cControl* button = dynamic_cast<cControl*>(_sender);
        cPetLine* line = _sender ? dynamic_cast<cPetLine*>(_sender->getParent()) : nullptr;
        if (!screen || !button || !line) return;
        const ePet k = line->kind;
        // A reference into the map, so raising it below is what shrinks the row's remaining count
        // in update().
        UInt& loaded = screen->loadedPets[k];
        const UInt field = screen->fieldPets[k];
        const UInt remaining = field > loaded ? field - loaded : 0;
        Bool reset = false;
        const UInt before = loaded;
        if (button->getUserValue() == TAG_SELL1) {
            if (screen->m_hold->canAddPet(k) && remaining != 0) {
                screen->m_hold->addPet(k);
                ++loaded;
            }
            // Loading the last animal removes the row and shortens the list, so the view goes back
            // to the top. Otherwise, when the list shrinks to exactly WINDOW_LINES rows with
            // m_scrollFirst at 1, the first row would stay hidden and the scroll box with it.
            reset = remaining == 1;
        } else if (button->getUserValue() == TAG_SELL_ALL) {
            while (screen->m_hold->canAddPet(k) && loaded < field) {
                screen->m_hold->addPet(k);
                ++loaded;
            }
            reset = true;
        }
        if (loaded != before) endSellTips();
        screen->update(reset);
    QV_CATCH("void cCarScreen::onPetSellButton(cView* _sender)")
}

void cCarScreen::onScroll(cView*, Float _value) {
    QV_TRY
        cCarScreen* screen = getInstance();
        if (!screen) return;
        // The number of steps the window can move, at least 0 so that the clamp below has a valid
        // range.
        const Int span = std::max(0, screen->m_animalLineCount - WINDOW_LINES);
        // The fraction is cut off, not rounded. If 7 rows met a window of 5, the span would be 2:
        // a value of 0.6 gives 1, and only the full 1.0 reaches 2.
        screen->m_scrollFirst = std::clamp(Int(Float(span) * _value), 0, span);
        screen->update(false);
    QV_CATCH("void cCarScreen::onScroll(cView* _sender, Float _value)")
}

void cCarScreen::onMouseWheel(eControl _control, Int _value, void* _view) {
    QV_TRY
        cCarScreen* screen = getInstance();
        if (!screen || _view != screen || _control != CONTROL_MOUSE_WHEEL) return;
        const Int before = screen->m_scrollFirst;
        // A positive value moves towards the first row. The check for the other direction stops
        // once the last row is in the window.
        if (_value > 0) {
            if (screen->m_scrollFirst > 0) --screen->m_scrollFirst;
        } else if (screen->m_scrollFirst + WINDOW_LINES < screen->m_animalLineCount) {
            ++screen->m_scrollFirst;
        }
        if (screen->m_scrollFirst == before) return;
        // Moves the scroll box to match the new first row, as the wheel changes m_scrollFirst
        // directly. With a span of 2, first row 1 stands at 0.5.
        screen->m_scroll->setPosition(Float(screen->m_scrollFirst) / Float(screen->m_animalLineCount - WINDOW_LINES));
        screen->update(false);
    QV_CATCH("void cCarScreen::onMouseWheel(eControl _control, Int _value, void* _view)")
}

// Takes the loaded animals off the field and returns the price of those no longer there. The field
// is read afresh, as animals may have gone since the screen was shown. With 3 loaded, 2 found and
// a price of 100, it returns 100.
ULong cCarScreen::sendPets() {
    // A working copy that is counted down for each animal found; what is left at the end is
    // missing.
    std::map<ePet, UInt> toSend = loadedPets;
    for (const sFieldPet& pet : fieldPetList()) {
        auto it = toSend.find(pet.kind);
        // Passes over kinds not loaded or already complete, and animals that are lost or have no
        // view.
        if (it == toSend.end() || it->second == 0 || pet.lost || !pet.view) continue;
        discard(pet.view, String("Game\\CarScreen:onOkButton"));
        --it->second;
    }
    ULong missing = 0;
    for (auto& [kind, left] : toSend) {
        missing += petSellCost(kind) * left;
        loadedPets[kind] = 0;
    }
    return missing;
}

void cCarScreen::onOkButton(cView*) {
    QV_TRY
        cCarScreen* screen = getInstance();
        if (!screen) return;
        cCarUI* hold = screen->m_hold;
        // The hold was filled at full price, so the value of the missing animals is taken off
        // below. The hold itself must keep its load through close(), as it is read afterwards.
        const ULong missing = screen->sendPets();
        screen->close();
        if (hold->total != 0) {
            // Stops at 0, since the unsigned difference would wrap: a total of 500 with 600
            // missing pays 0, and the trip still starts.
            const ULong sum = hold->total > missing ? hold->total - missing : 0;
            if (cCarMinimap* strip = cCarMinimap::getInstance()) strip->addHorse(sum, 0);
            if (cLevel* level = cLevel::getInstance()) {
                // The counts are read from the hold and so must be passed on before it is cleared.
                level->setCarLoadCount(Int(hold->getEnemyInside()));
                level->setCarLoadDogs(Int(hold->getPetBoxCount(PET_DOG)));
                level->setCarLoadCats(Int(hold->getPetBoxCount(PET_CAT)));
                if (hold->isOnlyWoodAndStone())
                    level->setWoodStoneLoadSent(1.0f);
                else
                    level->setOnlyWoodStoneLoads(0.0f);
            }
            hold->clear();
        }
    QV_CATCH("void cCarScreen::onOkButton(cView*)")
}

void cCarScreen::onCancelButton(cView*) {
    QV_TRY
        cCarScreen* screen = getInstance();
        if (!screen) return;
        // Animals need no return here, because they never left the field. Their loaded counts are
        // zeroed the next time the screen is shown.
        screen->m_hold->unloadToDepot();
        screen->close();
    QV_CATCH("void cCarScreen::onCancelButton(cView*)")
}

// Unloads whatever has not been sent; an empty hold makes it do nothing, so repeated calls do no
// harm. Zeroing the loaded counts lets the animal rows offer the full field again.
void cCarScreen::returnLoad() {
    QV_TRY
        if (!m_hold || (m_hold->getBoxes().empty() && m_hold->total == 0)) return;
        m_hold->unloadToDepot();
        for (auto& entry : loadedPets) entry.second = 0;
    QV_CATCH("void cCarScreen::returnLoad()")
}

// Does nothing without a screen. Being noexcept, it has to catch everything itself, as an escaping
// exception would end the program; errors go to the log.
void cCarScreen::returnOpenLoad() noexcept {
    try {
        if (cCarScreen* screen = getInstance()) screen->returnLoad();
    } catch (...) {
        logError("cCarScreen::returnOpenLoad: " + errorTrace());
        clearErrorTrace();
    }
}
