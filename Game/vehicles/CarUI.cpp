/*
 * Tracks what is loaded into the car, piece by piece, and keeps the load's sale price in step. The
 * layout supplies one hidden prototype box per product and animal kind; adding a piece tops up an
 * unfilled box of its kind or copies the prototype onto the next place. A box leaves through
 * giveBack or petClicked, which lower the total, drop the box so the others close up, and then
 * have the sell screen refresh. Goods go back through the depot, while animals are only
 * reservations counted in the screen's loadedPets. The add methods test neither kind nor room, so
 * canAddProduct or canAddPet has to be asked first.
 */
#include "Game/vehicles/CarUI.h"

#include <algorithm>

#include "Common/GameMode.h"
#include "Game/vehicles/Car.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/buildings/Depot.h"
#include "Game/level/Levels.h"
#include "Game/goods/Product.h"
#include "Game/hud/StatusPanel.h"
#include "Game/vehicles/TradeHold.h"
#include "Ui/Layout.h"
#include "Ui/Picture.h"
#include "Ui/ProgressFloat.h"
#include "Ui/PyroEffect.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The shop upgrade level of the cat or the dog in the current game mode,
// limited to the looks there are.
UInt petLookLevel(ePet _pet) {
    // The limit keeps the result a valid index into the state arrays: with four looks, a stored
    // level of 6 gives 3.
    const UInt level = cProfile::getUInt(modeKey(_pet == PET_CAT ? u"UpCat" : u"UpDog"));
    return std::min<UInt>(level, cCarUI::PET_LOOKS - 1);
}

void loadPetStates(iXML* _xml, const char16_t* _tag, cState (&_states)[cCarUI::PET_LOOKS]) {
    iXML* states = getChildXML(_xml, _tag, _tag);
    // Nodes beyond the number of looks are ignored, and with fewer nodes the remaining states keep
    // what they had.
    const UInt count = std::min<UInt>(cCarUI::PET_LOOKS, states->getNodeCount());
    for (UInt i = 0; i < count; ++i)
        if (iXML* child = getChildXMLAt(states, i)) _states[i].loadXML(child);
}

// The price is asked anew on each call, so an animal may be priced differently when it is taken
// out than when it was loaded. Those who subtract it therefore limit it to the total.
ULong petSellCost(ePet _pet) {
    cStatusPanel* panel = cStatusPanel::getInstance();
    return panel ? panel->getPetSellCost(_pet) : 0;
}

}  // namespace

// ---------------------------------------------------------------- boxes

cCarUI::cProductBox::cProductBox(cView* _parent, const eProduct _type) : cLightButton(_parent), kind(_type) {
    QV_TRY
        CountProgress = treeOwned(new cProgressFloat(this));
    QV_CATCH("cCarUI::cProductBox::cProductBox(cView*, eProduct)")
}

cCarUI::cProductBox::cProductBox(cView* _parent, const ePet _type) : cLightButton(_parent), isPet(true), pet(_type) {
    QV_TRY
        CountProgress = treeOwned(new cProgressFloat(this));
    QV_CATCH("cCarUI::cProductBox::cProductBox(cView*, ePet)")
}

// count is left out of the copy on purpose of the rule that a new box starts empty: it takes its
// default of 0, and openBox's callers then set the first piece.
cCarUI::cProductBox::cProductBox(const cProductBox& _copy)
    : cLightButton(_copy), isPet(_copy.isPet), kind(_copy.kind), pet(_copy.pet), capacity(_copy.capacity) {
    QV_TRY
        CountProgress = treeOwned(new cProgressFloat(*_copy.CountProgress));
        CountProgress->setParent(this);
        CountProgress->setVisible(_copy.CountProgress->isOwnVisible());
        CountProgress->setEnabled(_copy.CountProgress->isOwnEnabled());
        for (UInt i = 0; i < PET_LOOKS; ++i) {
            CatStates[i] = _copy.CatStates[i];
            DogStates[i] = _copy.DogStates[i];
        }
        // Needs the state arrays copied just above, because the look is picked from this box's own
        // arrays.
        applyPetLook();
    QV_CATCH("cCarUI::cProductBox::cProductBox(const cProductBox&)")
}

cCarUI::cProductBox::~cProductBox() = default;

void cCarUI::cProductBox::loadXML(iXML* _xml) {
    QV_TRY
        cLightButton::loadXML(_xml);
        loadChildXML(CountProgress, _xml, u"CountProgress");
        readAttribute(_xml, u"Capacity", capacity);
        // The bar's full mark is the capacity, so the capacity has to be read first; setCount can
        // then pass plain piece counts.
        CountProgress->setMaxValue(Float(capacity));
        CountProgress->setCurrentValue(0);
        CountProgress->setDeep(getDeep() + 1);
        if (isPet && pet == PET_CAT) loadPetStates(_xml, u"CatStates", CatStates);
        if (isPet && pet == PET_DOG) loadPetStates(_xml, u"DogStates", DogStates);
    QV_CATCH("void cCarUI::cProductBox::loadXML(iXML* xml_doc)")
}

// Assigns only the state part of the box, so kind, count and capacity stay as they are. Boxes of
// goods and of other animals keep the look they were loaded with.
void cCarUI::cProductBox::applyPetLook() {
    if (!isPet || (pet != PET_CAT && pet != PET_DOG)) return;
    const cState& look = pet == PET_CAT ? CatStates[petLookLevel(PET_CAT)] : DogStates[petLookLevel(PET_DOG)];
    cState::operator=(look);
    setDirty();
}

void cCarUI::cProductBox::showed() {
    QV_TRY
        cButtonPrototype::showed();
        // The shop level may have changed since the box was last shown, so the look is chosen
        // again here.
        applyPetLook();
    QV_CATCH("void cCarUI::cProductBox::showed()")
}

// Count and bar change together here; writing count directly would leave the bar showing the old
// load.
void cCarUI::cProductBox::setCount(UInt _val) {
    count = _val;
    CountProgress->setCurrentValue(Float(_val));
}

// Works on the whole box: three items with a SaleCost of 50 make three addProduct calls and take
// 150 off the hold's total. When it returns false, neither the depot, the total nor the box has
// been changed.
Bool cCarUI::cProductBox::giveBack(Bool _force) {
    cDepot* depot = cDepot::getInstance();
    if (!depot || (!_force && !depot->canAddProduct(kind, 1))) return false;
    cCarUI* hold = cCarUI::getInstance();
    const UInt items = count;
    for (UInt i = 0; i < items; ++i) depot->addProduct(kind, 1);
    const UInt price = cProduct::productsInfo[kind].SaleCost * items;
    if (hold) {
        // The total is unsigned; taking off at most what is there keeps it from wrapping round.
        hold->total -= std::min(hold->total, price);
        hold->removeBox(this);
    }
    // Comes last so that the refresh already sees the lower total and the hold without this box.
    if (cCarScreen* screen = cCarScreen::getInstance()) screen->update(false);
    return true;
}

void cCarUI::cProductBox::clicked() {
    QV_TRY
        cButtonPrototype::clicked();
        if (isPet)
            petClicked();
        else
            giveBack(false);
    QV_CATCH("void cCarUI::cProductBox::clicked()")
}

// Neither the field nor the depot is touched: the animals were only reserved, and lowering
// loadedPets is what releases them.
void cCarUI::cProductBox::petClicked() {
    QV_TRY
        cCarUI* hold = cCarUI::getInstance();
        const UInt animals = count;
        const ULong price = petSellCost(pet) * animals;
        if (hold) {
            hold->total -= UInt(std::min<ULong>(hold->total, price));
            hold->removeBox(this);
        }
        if (cCarScreen* screen = cCarScreen::getInstance()) {
            UInt& loaded = screen->loadedPets[pet];
            // Limited like the total, so a counter smaller than the box's load ends at 0 instead
            // of wrapping.
            loaded -= std::min(loaded, animals);
            screen->update(false);
        }
    QV_CATCH("void cCarUI::cProductBox::petClicked()")
}

// ---------------------------------------------------------------- hold

cCarUI::cCarUI(cView* _parent) : cTradeHold(_parent) {
    QV_TRY
        loadLayout(*this, LAYOUT);
    QV_CATCH("cCarUI::cCarUI")
}

cCarUI::~cCarUI() = default;

void cCarUI::process() {
    QV_TRY
        cBack::process();
    QV_CATCH("void cCarUI::process()")
}

void cCarUI::loadLevel(UInt _level, iXML* _xml, iXML* _slotProto) {
    cPicture* picture = loadHoldLevel(this, _xml, _slotProto, m_centre, m_places[_level], &m_slotPictures[_level]);
    m_levelPictures[_level] = picture;
    MaxStdProductPlaces[_level] = 0;
    readAttribute(_xml, u"MaxStdProductPlaces", MaxStdProductPlaces[_level]);
    // The foam effects are created as children of the level's picture, so a level without a
    // picture gets none even if it lists them.
    if (iXML* foams = getChildXML(_xml, u"FoamList"); foams && picture) {
        const UInt count = foams->getNodeCount();
        for (UInt j = 0; j < count; ++j) {
            iXML* child = getChildXMLAt(foams, j);
            if (!child) continue;
            cPyroEffect* foam = treeOwned(new cPyroEffect(picture));
            foam->loadXML(child);
            foam->start(false, 0);
        }
    }
}

void cCarUI::loadXML(iXML* _xml) {
    QV_TRY
        cBack::loadXML(_xml);
        readAttribute(_xml, u"CenterPosition", m_centre);
        iXML* slotProto = getChildXML(_xml, u"SlotProto");
        forEachHoldLevel(_xml, LEVELS, [this, slotProto](UInt _n, iXML* _level) { loadLevel(_n, _level, slotProto); });
        iXML* productBoxes = getChildXML(_xml, u"ProductBoxes", u"ProductBoxes");
        m_productProtos.assign(PRODUCT_COUNT, nullptr);
        // Prototypes are matched by position: node k of ProductBoxes belongs to the product with
        // enum value k, so the layout must keep the order of eProduct.
        for (Int k = 0; k < PRODUCT_COUNT; ++k) {
            cProductBox* box = treeOwned(new cProductBox(this, eProduct(k)));
            m_productProtos[k] = box;
            loadChildXML(box, productBoxes, UInt(k), u"ProductBoxes");
            box->hide();
        }
        iXML* petBoxes = getChildXML(_xml, u"PetBoxes");
        m_petProtos.assign(PET_KINDS, nullptr);
        for (UInt k = 0; k < PET_KINDS; ++k) {
            cProductBox* box = treeOwned(new cProductBox(this, ePet(k)));
            m_petProtos[k] = box;
            // The animal nodes are matched by position too. A missing node is accepted for most
            // kinds, whose box then keeps its built-in capacity of 10; the cat and the dog cannot
            // do without their looks, so loading stops there.
            iXML* child = petBoxes ? getChildXMLAt(petBoxes, k) : nullptr;
            if (child)
                box->loadXML(child);
            else if (k == PET_CAT || k == PET_DOG)
                throw k == PET_CAT ? u"CatStates" : u"DogStates";
            box->hide();
        }
    QV_CATCH("void cCarUI::loadXML(iXML* xml_doc)")
}

UInt cCarUI::getCarLevel() const {
    cCar* car = cCar::getInstance();
    return car ? std::min<UInt>(car->getUpgrade(), LEVELS - 1) : 0;
}

// Standard places of the car's level plus the car's extra slots, limited by the positions in the
// layout: 4 standard and 2 extra with 5 positions give 5.
UInt cCarUI::getPlacesCount() const {
    QV_TRY
        const UInt level = getCarLevel();
        cCar* car = cCar::getInstance();
        const UInt places = MaxStdProductPlaces[level] + (car ? car->getUpSlotCount() : 0);
        // A box needs a place to stand on.
        return std::min<UInt>(places, UInt(m_places[level].size()));
    QV_CATCH("UInt cCarUI::getPlacesCount() const")
}

cCarUI::cProductBox* cCarUI::findNotFilledBox(const eProduct _type) const {
    for (cProductBox* box : m_boxes)
        if (!box->isPet && box->kind == _type && box->count < box->capacity) return box;
    return nullptr;
}

cCarUI::cProductBox* cCarUI::findNotFilledBox(const ePet _type) const {
    for (cProductBox* box : m_boxes)
        if (box->isPet && box->pet == _type && box->count < box->capacity) return box;
    return nullptr;
}

// There is room if a place is free or a box of this kind is not yet full, so a hold with every
// place taken can still accept more of a kind it carries. The range test comes first because
// addProduct uses the kind as an index.
Bool cCarUI::canAddProduct(const eProduct _type) const {
    QV_TRY
        if (_type < 0 || _type >= PRODUCT_COUNT) return false;
        return m_boxes.size() < getPlacesCount() || findNotFilledBox(_type);
    QV_CATCH("Bool cCarUI::canAddProduct(const eProduct _type) const")
}

Bool cCarUI::canAddPet(const ePet _type) const {
    QV_TRY
        if (_type < 0 || UInt(_type) >= PET_KINDS) return false;
        return m_boxes.size() < getPlacesCount() || findNotFilledBox(_type);
    QV_CATCH("Bool cCarUI::canAddPet(const ePet _type) const")
}

cCarUI::cProductBox* cCarUI::openBox(const cProductBox* _proto) {
    // The number of boxes before the push is the index of the first free place, so the new box
    // must join the list only afterwards.
    cProductBox* box = openHoldBox(*_proto, this, m_centre, m_places[getCarLevel()], m_boxes.size());
    m_boxes.push_back(box);
    return box;
}

// With a capacity of 10, 25 pieces of one kind end up in three boxes of 10, 10 and 5.
void cCarUI::addProduct(const eProduct _type) {
    QV_TRY
        cProductBox* box = findNotFilledBox(_type);
        if (!box) box = openBox(m_productProtos[_type]);
        box->setCount(box->count + 1);
        total += cProduct::productsInfo[_type].SaleCost;
    QV_CATCH("void cCarUI::addProduct(const eProduct _type)")
}

// Does not raise loadedPets, although petClicked lowers it; the caller has to count the
// reservation itself.
void cCarUI::addPet(const ePet _type) {
    QV_TRY
        cProductBox* box = findNotFilledBox(_type);
        if (!box) box = openBox(m_petProtos[_type]);
        box->setCount(box->count + 1);
        total += UInt(petSellCost(_type));
    QV_CATCH("void cCarUI::addPet(const ePet _type)")
}

void cCarUI::placeBoxes() {
    QV_TRY
        const Float base = m_productProtos.empty() ? 0 : m_productProtos[0]->getDeep();
        placeHoldBoxes(m_boxes, m_centre, m_places[getCarLevel()], base);
    QV_CATCH("void cCarUI::placeBoxes()")
}

// Leaves the total alone, so callers adjust it themselves. The box must be off the list before
// placeBoxes runs, or it would still take up a place.
void cCarUI::removeBox(cProductBox* _box) {
    m_boxes.remove(_box);
    discard(_box, String("Game\\CarUI:removeBox"));
    placeBoxes();
}

void cCarUI::unloadToDepot() {
    QV_TRY
        // Each box leaves as a press would take it out; goods go back without
        // the room test, so the unload always ends with an empty hold.
        while (!m_boxes.empty()) {
            cProductBox* box = m_boxes.front();
            if (box->isPet)
                box->petClicked();
            else if (!box->giveBack(true))
                removeBox(box);  // no depot left to take the goods
        }
        // Clears what the single steps can leave over: an animal loaded at 100 and released at 80
        // leaves 20, and a box dropped for lack of a depot takes nothing off.
        total = 0;
    QV_CATCH("void cCarUI::unloadToDepot()")
}

// Unlike unloadToDepot, this returns no goods and leaves the screen's loadedPets as it is.
void cCarUI::clear() {
    QV_TRY
        for (cProductBox* box : m_boxes) discard(box, String("Game\\CarUI:clear"));
        m_boxes.clear();
        total = 0;
    QV_CATCH("void cCarUI::clear()")
}

// Counts boxes, not pieces: one box with three caged goods counts as 1.
UInt cCarUI::getEnemyInside() const {
    return UInt(std::count_if(m_boxes.begin(), m_boxes.end(), [](const cProductBox* _box) {
        return !_box->isPet && goodHas(_box->kind, GOOD_CAGED);
    }));
}

UInt cCarUI::getPetBoxCount(const ePet _type) const {
    return UInt(std::count_if(m_boxes.begin(), m_boxes.end(),
                              [_type](const cProductBox* _box) { return _box->isPet && _box->pet == _type; }));
}

// An empty hold also gives true; a single animal box gives false.
Bool cCarUI::isOnlyWoodAndStone() const {
    for (const cProductBox* box : m_boxes)
        if (box->isPet || (box->kind != PRODUCT_WOOD && box->kind != PRODUCT_STONE)) return false;
    return true;
}

void cCarUI::showed() {
    QV_TRY
        cBack::showed();
        const UInt level = getCarLevel();
        showLevelPicture(level);
        const UInt places = getPlacesCount();
        // Pictures beyond the usable places are hidden: with 8 pictures and 6 places, 0 to 5 are
        // shown and 6 and 7 hidden.
        for (UInt i = 0; i < m_slotPictures[level].size(); ++i) {
            if (i < places)
                m_slotPictures[level][i]->show();
            else
                m_slotPictures[level][i]->hide();
        }
    QV_CATCH("void cCarUI::showed()")
}
