/*
 * Gathers the load for the airplane as a list of boxes, each a count of one product kind, and
 * keeps their summed price in total. The constructor loads the layout first, since loadXML reads
 * the places for each airplane level and builds one hidden prototype box per kind for addProduct
 * to copy. Box i stands on place i, so taking one out moves the later ones up. A press on a box
 * goes through removeBox and then has the buy screen update itself from the lowered total.
 */
#include "Game/vehicles/AirplaneUI.h"

#include <algorithm>

#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/AirplaneScreen.h"
#include "Game/level/Levels.h"
#include "Game/goods/Product.h"
#include "Game/vehicles/TradeHold.h"
#include "Ui/Layout.h"
#include "Ui/Picture.h"
#include "Ui/ProgressFloat.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

namespace {

UInt buyCost(eProduct _kind) { return cProduct::productsInfo[_kind].BuyCost; }

}  // namespace

// ---------------------------------------------------------------- boxes

cAirplaneUI::cProductBox::cProductBox(cView* _parent, const eProduct _type) : cLightButton(_parent), kind(_type) {
    QV_TRY
        m_countProgress = treeOwned(new cProgressFloat(this));
    QV_CATCH("cAirplaneUI::cProductBox::cProductBox(cView* _parent, const eProduct _type)")
}

// The count starts at 0 whatever the source holds, and the bar is a separate copy, so filling this
// box leaves the prototype's bar alone.
cAirplaneUI::cProductBox::cProductBox(const cProductBox& _copy)
    : cLightButton(_copy), kind(_copy.kind), capacity(_copy.capacity), count(0) {
    QV_TRY
        m_countProgress = treeOwned(new cProgressFloat(*_copy.m_countProgress));
        m_countProgress->setParent(this);
        m_countProgress->setVisible(_copy.m_countProgress->isOwnVisible());
        m_countProgress->setEnabled(_copy.m_countProgress->isOwnEnabled());
    QV_CATCH("cAirplaneUI::cProductBox::cProductBox(const cProductBox& _copy)")
}

void cAirplaneUI::cProductBox::loadXML(iXML* _xml) {
    QV_TRY
        cLightButton::loadXML(_xml);
        loadChildXML(m_countProgress, _xml, u"CountProgress");
        readAttribute(_xml, u"Capacity", capacity);
        m_countProgress->setMaxValue(static_cast<Float>(capacity));
        m_countProgress->setCurrentValue(0);
        m_countProgress->setDeep(getDeep() + 1);
    QV_CATCH("void cAirplaneUI::cProductBox::loadXML(iXML* xml_doc)")
}

// Checks neither the capacity nor the total; addProduct keeps both in step.
void cAirplaneUI::cProductBox::setCount(UInt _val) {
    QV_TRY
        count = _val;
        m_countProgress->setCurrentValue(static_cast<Float>(_val));
    QV_CATCH("void cAirplaneUI::cProductBox::setCount(UInt _val)")
}

void cAirplaneUI::cProductBox::clicked() {
    QV_TRY
        cButtonPrototype::clicked();
        cAirplaneUI* hold = cAirplaneUI::getInstance();
        if (!hold) return;
        // Nothing was paid while the box stood in the hold: it simply goes.
        hold->removeBox(this);
        if (cAirplaneScreen* screen = cAirplaneScreen::getInstance()) screen->update();
    QV_CATCH("void cAirplaneUI::cProductBox::clicked()")
}

// ---------------------------------------------------------------- the hold

cAirplaneUI::cAirplaneUI(cView* _parent) : cTradeHold(_parent) {
    QV_TRY
        loadLayout(*this, LAYOUT);
    QV_CATCH("cAirplaneUI::cAirplaneUI(cView* _parent)")
}

// Empties the lists of pointers; the prototypes were handed to the view tree by treeOwned. An
// exception must not leave a destructor, so it is logged and dropped here.
cAirplaneUI::~cAirplaneUI() {
    try {
        boxes.clear();
        productProtos.clear();
    } catch (...) {
        logErrorOf([] { return "cAirplaneUI::~cAirplaneUI: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cAirplaneUI::loadXML(iXML* _xml) {
    QV_TRY
        cBack::loadXML(_xml);
        readAttribute(_xml, u"CenterPosition", m_centre);
        iXML* slotProto = getChildXML(_xml, u"SlotProto");

        forEachHoldLevel(_xml, LEVELS, [this, slotProto](UInt _n, iXML* _level) {
            m_places[_n].clear();
            m_levelPictures[_n] = loadHoldLevel(this, _level, slotProto, m_centre, m_places[_n], nullptr);
        });

        iXML* protos = getChildXML(_xml, u"ProductBoxes", u"ProductBoxes");
        // The node's index is the kind, so the layout's order matters; nodes past BUY_KINDS are
        // not read.
        if (protos->getNodeCount() < static_cast<UInt>(BUY_KINDS)) throw u"ProductBoxes";
        productProtos.assign(static_cast<size_t>(BUY_KINDS), nullptr);
        for (Int k = 0; k < BUY_KINDS; ++k) {
            cProductBox* proto = treeOwned(new cProductBox(this, static_cast<eProduct>(k)));
            productProtos[static_cast<size_t>(k)] = proto;
            proto->loadXML(getChildXMLAt(protos, static_cast<UInt>(k), u"ProductBoxes"));
            proto->hide();
        }
    QV_CATCH("void cAirplaneUI::loadXML(iXML* xml_doc)")
}

void cAirplaneUI::showed() {
    QV_TRY
        cBack::showed();
        showUpgradePicture();
    QV_CATCH("void cAirplaneUI::showed()")
}

void cAirplaneUI::showUpgradePicture() {
    QV_TRY
        showLevelPicture(getLevel());
    QV_CATCH("void cAirplaneUI::showUpgradePicture()")
}

UInt cAirplaneUI::getLevel() const {
    const cAirplane* airplane = cAirplane::getInstance();
    const UInt level = airplane ? airplane->getUpgrade() : 0;
    // Keeps the result a valid index into m_places: with five levels, an upgrade of 7 gives 4.
    return level < LEVELS ? level : LEVELS - 1;
}

UInt cAirplaneUI::getPlacesCount() const { return static_cast<UInt>(m_places[getLevel()].size()); }

// addProduct opens a further box when this finds none, so a kind has at most one box with room: 23
// items at capacity 10 stand as 10, 10 and 3.
cAirplaneUI::cProductBox* cAirplaneUI::findNotFilledBox(const eProduct _type) const {
    for (cProductBox* box : boxes)
        if (box->getKind() == _type && box->getCount() < box->getCapacity()) return box;
    return nullptr;
}

Bool cAirplaneUI::canAddProduct(const eProduct _type) const {
    if (!goodKind(_type) || goodHas(_type, GOOD_CAGED)) return false;
    if (boxes.size() < getPlacesCount()) return true;
    return findNotFilledBox(_type) != nullptr;
}

void cAirplaneUI::addProduct(const eProduct _type) {
    QV_TRY
        if (!goodKind(_type) || goodHas(_type, GOOD_CAGED)) throw "Invalid product.";
        cProductBox* box = findNotFilledBox(_type);
        if (!box) {
            const std::vector<Vector2>& levelPlaces = m_places[getLevel()];
            // The boxes fill places 0 to n-1 without gaps, so the next free place has the index n.
            const size_t n = boxes.size();
            if (n >= levelPlaces.size()) throw "No free place.";
            box = openHoldBox(*productProtos[static_cast<size_t>(_type)], this, m_centre, levelPlaces, n);
            boxes.push_back(box);
        }
        box->setCount(box->getCount() + 1);
        total += buyCost(_type);
    QV_CATCH("void cAirplaneUI::addProduct(const eProduct _type)")
}

void cAirplaneUI::placeBoxes() {
    QV_TRY
        const Float base = productProtos.empty() ? 0 : productProtos[0]->getDeep();
        placeHoldBoxes(boxes, m_centre, m_places[getLevel()], base);
    QV_CATCH("void cAirplaneUI::placeBoxes()")
}

void cAirplaneUI::removeBox(cProductBox* _box) {
    QV_TRY
        auto it = std::find(boxes.begin(), boxes.end(), _box);
        // A box already taken out changes nothing, so its price can't be subtracted twice.
        if (it == boxes.end()) return;
        boxes.erase(it);
        // The box is read again below for its price, so discard must not delete it at once.
        discard(_box, "cAirplaneUI::cProductBox::clicked");
        placeBoxes();
        const UInt price = buyCost(_box->getKind()) * _box->getCount();
        // Three items at 50 bring a total of 400 down to 250; a price above the total gives 0
        // instead of wrapping the unsigned value.
        total = total >= price ? total - price : 0;
    QV_CATCH("void cAirplaneUI::removeBox(cProductBox* _box)")
}

// Each press also lowers the total and refreshes the buy screen. The loop asks for the front box
// anew each time because the press erases it from the list.
void cAirplaneUI::unload() {
    QV_TRY
        // A press always takes its box out, so this ends with an empty hold.
        while (!boxes.empty()) boxes.front()->clicked();
    QV_CATCH("void cAirplaneUI::unload()")
}

// Drops the boxes without a press, so the buy screen is not updated from here.
void cAirplaneUI::clear() {
    QV_TRY
        for (cProductBox* box : boxes) discard(box, "cAirplaneUI::clear");
        boxes.clear();
        total = 0;
    QV_CATCH("void cAirplaneUI::clear()")
}

// A kind with two boxes appears twice: 10 and 3 items of kind 5 give 5, 10, 5, 3, so a reader must
// add them up.
void cAirplaneUI::getProdCounts(std::vector<UInt>& _data) const {
    QV_TRY
        _data.clear();
        _data.reserve(boxes.size() * 2);
        for (const cProductBox* box : boxes) {
            _data.push_back(static_cast<UInt>(box->getKind()));
            _data.push_back(box->getCount());
        }
    QV_CATCH("void cAirplaneUI::getProdCounts(std::vector<UInt>& _data) const")
}
