/*
 * Keeps the stock of goods and draws it as boxes beside the building. The counts say what is held,
 * while the fill bar holds the used space as its value and the capacity as its maximum, so the two
 * must change together. Adding and removing goods go through stockChanged(), which lays the boxes
 * out at once or leaves the layout marked for showed() or process(). The full mark is worked out
 * from the same bar and from the goods on the field. loadXML() must have filled the places,
 * prototypes and box looks before a layout can draw anything, and updateUpgrade() applies the look
 * and capacity of the current level.
 */
#include "Game/buildings/Depot.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Common/AwardStore.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/buildings/HouseProgress.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/UpgradeButton.h"
#include "Ui/Scavenger.h"
#include "system/Decimal.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The depot's own tip, held for the tutorial.
constexpr eTip TIP_DEPOT_HOUSE = Tip_DepotHouse;
// One box prototype for each product kind, unsigned to compare with node counts.
constexpr UInt BOX_KINDS = static_cast<UInt>(PRODUCT_COUNT);
// Above the depot's own depth: the box, and the good's icon in it.
constexpr Float BOX_DEEP = 0.01f;
constexpr Float BOX_ICON_DEEP = 0.02f;
// The plate behind a box's count, over the good's icon; the count over it.
constexpr Float BOX_PLATE_DEEP = 0.025f;
constexpr Float BOX_COUNT_DEEP = 0.03f;
// A box stacked on another is drawn over it, by this much a tier.
constexpr Float BOX_TIER_DEEP = 0.0001f;

Bool isCaged(Int _type) { return goodHas(_type, GOOD_CAGED); }

}  // namespace

// The object itself is the good's icon; the child picture is the box it lies in.
cBoxPic::cBoxPic(cView* _parent) : cPicture(_parent) { m_boxPicture = treeOwned(new cPicture(this)); }

// The box picture is copied and hung under the new object, so each copy can be moved and given its
// look alone. The count and its plate are not copied; setItems makes them when needed.
cBoxPic::cBoxPic(const cBoxPic& _src) : cPicture(_src) {
    m_boxPicture = treeOwned(new cPicture(*_src.m_boxPicture));
    m_boxPicture->setParent(this);
}

// Lets placeProducts turn a box already on show into one of another kind. The contents of the box
// picture are assigned, not its pointer, so each object keeps its own child, and its count and
// plate stay for reuse.
cBoxPic& cBoxPic::operator=(const cBoxPic& _src) {
    if (this == &_src) return *this;
    cControl::operator=(_src);
    setSize(_src.getSize());
    m_boxPicture->cControl::operator=(*_src.m_boxPicture);
    m_boxPicture->setSize(_src.m_boxPicture->getSize());
    return *this;
}

cBoxPic::~cBoxPic() = default;

// Takes position and depth from the box itself, so the box must be placed first. The count and
// plate are made on first need and afterwards only hidden or updated.
void cBoxPic::setItems(UInt _items, const cTextLine* _proto, const cPicture* _plate, const Vector2& _margin) {
    QV_TRY
        if (_items <= 1 || !_proto) {
            if (m_countText) m_countText->hide();
            if (m_countPlate) m_countPlate->hide();
            return;
        }
        if (!m_countText) {
            m_countText = treeOwned(new cTextLine(*_proto));
            m_countText->setParent(this);
        }
        m_countText->setText(decimal(_items));
        // The prototype's position serves as an offset from the icon.
        m_countText->setPosition(getPosition() + _proto->getPosition());
        // The box's own depth already includes BOX_ICON_DEEP, so only the difference is added:
        // 0.03 - 0.02 puts the count 0.01 above the icon.
        m_countText->setDeep(getDeep() + (BOX_COUNT_DEEP - BOX_ICON_DEEP));
        m_countText->show();
        m_countText->enable();
        if (!_plate) {
            if (m_countPlate) m_countPlate->hide();
            return;
        }
        if (!m_countPlate) {
            m_countPlate = treeOwned(new cPicture(*_plate));
            m_countPlate->setParent(this);
        }
        // The plate lies under the digits, centred on them: the count reads
        // on it whatever the good's icon and the box show there, and a
        // longer count widens it.
        const Float width = m_countText->getWidth(), height = m_countText->getHeight();
        const Vector2 at = m_countText->getPosition();
        const Int align = m_countText->getAlign();
        // Finds the middle of the text from its anchor. With x at 100 and a width of 20, alignment
        // 0 gives 100, alignment 2 gives 90 and any other gives 110.
        const Float middle = align == 0 ? at.x : align == 2 ? at.x - width / 2 : at.x + width / 2;
        const Vector2 least = _plate->getSize();
        // The prototype's size is the minimum. With a least width of 32 and a margin of 4, digits
        // 10 wide keep the plate at 32 and digits 30 wide make it 38.
        m_countPlate->setSize(
            Vector2(std::max(least.x, width + 2 * _margin.x), std::max(least.y, height + 2 * _margin.y)));
        m_countPlate->setPosition(Vector2(middle, at.y));
        // Ends 0.005 above the icon, halfway to the count.
        m_countPlate->setDeep(getDeep() + (BOX_PLATE_DEEP - BOX_ICON_DEEP));
        m_countPlate->show();
        m_countPlate->enable();
    QV_CATCH("cBoxPic::setItems")
}

cDepotFullMark::cDepotFullMark(cView* _parent) : BASE(_parent) {}

cDepotFullMark::~cDepotFullMark() = default;

void cDepotFullMark::loadXML(iXML* _xml) {
    QV_TRY
        fromString(m_ownDeep, (*_xml)[u"deep"]);
        BASE::loadXML(_xml);
        getLabel()->setWaveOffset(0);
    QV_CATCH("void cDepotFullMark::loadXML(iXML* _xml)")
}

// The depth passed in is ignored: the mark stays at the depth from its definition, with its label
// 1 above it.
void cDepotFullMark::setDeep(const Float& _deep) {
    static_cast<void>(_deep);
    cControl::setDeep(m_ownDeep);
    if (getLabel()) getLabel()->setDeep(m_ownDeep + 1.0f);
}

void cDepotFullMark::hovered() {
    QV_TRY
        cHouseTip::hideAll();
        // One line of advice: what makes room in this level.
        const cHouse* depot = dynamic_cast<const cHouse*>(getParent());
        const cUpgradeButton* upgrade = depot ? depot->getUpgradeButton() : nullptr;
        const Bool upgrades = upgrade && upgrade->isOwnVisible();
        const cLevel* level = cLevel::getInstance();
        // The first level, index 0, has no selling by car; cDepot::clicked refuses there as well.
        const Bool sells = level && level->getLevelIndex() != 0;
        // Full for every good, or only for a larger one lying on the field.
        const cDepot* full = dynamic_cast<const cDepot*>(depot);
        // A parent that is not a depot counts as full for every good.
        const Bool every = !full || full->isFull();
        getTip().showTexts(every, String("Title"));
        getTip().showTexts(!every, String("NoRoom"));
        // The four conditions exclude each other, so exactly one line of advice shows beside the
        // title or the no-room text.
        getTip().showTexts(sells && !upgrades, String("Car"));
        getTip().showTexts(sells && upgrades, String("CarOrUpgrade"));
        getTip().showTexts(!sells && upgrades, String("Upgrade"));
        getTip().showTexts(!sells && !upgrades, String("Use"));
        BASE::hovered();
    QV_CATCH("void cDepotFullMark::hovered()")
}

// The element's own keys describe the good's icon and its child "sub" the box; a definition
// without "sub" is an error.
void cBoxPic::loadXML(iXML* _xml) {
    QV_TRY
        cPicture::loadXML(_xml);
        iXML* sub = nullptr;
        if (!_xml->get(String("sub"), sub) || !sub) throw "sub";
        m_boxPicture->loadXML(sub);
        m_boxPicture->show();
    QV_CATCH("cBoxPic::loadXML")
}

// The children are made before the definition is read, because loadXML uses them without testing
// for null. The bar's maximum of 100 only holds until updateUpgrade sets the level's capacity.
cDepot::cDepot(cView* _parent) : cStorage<cHouse, 0>(_parent, cUpgrade::UpDepot) {
    QV_TRY
        m_fullness = treeOwned(new cHouseProgress(this, false));
        m_fullness->setMaxValue(100);
        m_fullness->setValue(0);
        m_arrowPointer = treeOwned(new cPicture(this));
        m_arrowPointer->hide();
        m_productParent = treeOwned(new cView(this));
        m_productParent->show();
        m_depotTip.setTip(TIP_DEPOT_HOUSE);
        m_fullMark = treeOwned(new cDepotFullMark(this));
        m_fullMark->hide();
        m_upgradeButton = treeOwned(new cUpgradeButton(this, false));
        loadServiceDefinition(*this, "Depot.xml");
        m_upgradeButton->setOnPress(&cDepot::onUpgrade);
        m_productParent->show();
        setUpgrade(0);
    QV_CATCH("cDepot::cDepot()")
}

// The bar, the arrow, the box layer with its boxes and the prototypes are
// children and go with the depot.
cDepot::~cDepot() = default;

void cDepot::loadXML(iXML* _xml_doc) {
    QV_TRY
        cHouse::loadXML(_xml_doc);
        setPosition(getPosition());
        // The arrow, the bar and the full mark are given relative to this point and turned into
        // positions from it below.
        const Vector2 ground = getPosition();

        // Emptied first, so that loading again does not add the places twice.
        m_productPlaces.clear();
        iXML* places = nullptr;
        if (_xml_doc->get(String("ProductPlaces"), places) && places) {
            const UInt count = places->getNodeCount();
            for (UInt i = 0; i < count; ++i) {
                iXML* place = nullptr;
                if (!places->get(i, place) || !place) continue;
                sProductPlace entry;
                fromString(entry.pos, (*place)[u"pos"]);
                fromString(entry.id, (*place)[u"id"]);
                // The id picks one of the six box looks.
                if (entry.id < 0 || entry.id >= BOX_LOOKS) throw "Invalid box id.";
                // Stored relative to the ground point, which placeProducts adds: a y of 10 with a
                // height offset of 4 is kept as 6.
                entry.pos.y -= m_finalHeightOffset;
                m_productPlaces.push_back(entry);
            }
        }

        iXML* productions = nullptr;
        if (!_xml_doc->get(String("Productions"), productions) || !productions ||
            productions->getNodeCount() < BOX_KINDS)
            throw "Productions needs 45 boxes.";
        // The order in the file matters: node k is the box of product kind k. Nodes past the last
        // kind are ignored.
        for (UInt k = 0; k < BOX_KINDS; ++k) {
            iXML* box = nullptr;
            if (!productions->get(k, box) || !box) throw "Productions needs 45 boxes.";
            cBoxPic* proto = treeOwned(new cBoxPic(this));
            // A repeated load replaces the earlier prototype, leaving one for each kind.
            deleteView(m_boxProtos[k]);
            m_boxProtos[k] = proto;
            proto->loadXML(box);
            // Prototypes are only copied from, never drawn; placeProducts shows the copies.
            proto->hide();
        }

        iXML* states = nullptr;
        if (!_xml_doc->get(String("BoxStates"), states) || !states) throw "BoxStates";
        // Every look must be present, since a place's id indexes the state, both offsets and the
        // mirroring without a further test.
        for (Int i = 0; i < BOX_LOOKS; ++i) {
            const String tag = "state_" + std::to_string(i);
            iXML* state = nullptr;
            if (!states->get(tag, state) || !state) throw tag;
            m_boxStates[i].loadXML(state);
            fromString(m_boxOffsets[i], (*state)[u"box_offset"]);
            fromString(m_iconOffsets[i], (*state)[u"icon_offset"]);
            fromString(m_boxInverceX[i], (*state)[u"InverceX"]);
        }

        iXML* child = nullptr;
        if (_xml_doc->get(String("Fullness"), child) && child) m_fullness->loadXML(child);
        child = nullptr;
        if (_xml_doc->get(String("ArrowPointer"), child) && child) m_arrowPointer->loadXML(child);
        m_arrowPointer->hide();
        const Vector2 arrow = m_arrowPointer->getPosition();
        // With the ground at (200, 300), a height offset of 20 and an arrow at (5, -40), the arrow
        // goes to (205, 240).
        m_arrowPointer->setPosition(Vector2(ground.x + arrow.x, ground.y - m_finalHeightOffset + arrow.y));
        const Vector2 bar = m_fullness->getPosition();
        m_fullness->setPosition(Vector2(ground.x + bar.x, ground.y - m_finalHeightOffset + bar.y));
        m_upgradeButton->show();
        child = nullptr;
        if (_xml_doc->get(String("ProductParent"), child) && child) m_productParent->loadXML(child);
        child = nullptr;
        if (_xml_doc->get(String("CountText"), child) && child) {
            // Made once and loaded again on later calls; hidden because only copies of it are
            // shown.
            if (!m_countProto) m_countProto = treeOwned(new cTextLine(this));
            m_countProto->loadXML(child);
            m_countProto->hide();
        }
        child = nullptr;
        if (_xml_doc->get(String("CountPlate"), child) && child) {
            if (!m_plateProto) m_plateProto = treeOwned(new cPicture(this));
            m_plateProto->loadXML(child);
            m_plateProto->hide();
            // Starts from zero, so a margin from an earlier load does not linger.
            m_plateMargin = Vector2(0, 0);
            fromString(m_plateMargin, (*child)[u"Margin"]);
        }
        child = nullptr;
        if (_xml_doc->get(String("FullMark"), child) && child) {
            m_fullMark->loadXML(child);
            // Placed from the ground point, its word on it, its tip beside it.
            const Vector2 mark = m_fullMark->getPosition();
            const Vector2 at(ground.x + mark.x, ground.y - m_finalHeightOffset + mark.y);
            m_fullMark->setPosition(at);
            if (!m_fullMark->getUseTextPosition()) m_fullMark->getLabel()->setPosition(at);
            m_fullMark->getTip().updatePos(at, false);
            // The 0 has no effect of its own: the call makes the mark and its label take the depth
            // just loaded.
            m_fullMark->setDeep(0);
            m_fullMark->hide();
        }
        // Comes last because it lays out the boxes, which needs all that was read above.
        updateUpgrade();
    QV_CATCH("void cDepot::loadXML(iXML *xml_doc)")
}

void cDepot::loadUpgrade(UInt _index, iXML* _node) {
    QV_TRY
        if (_index >= 5) return;
        m_levels[_index].load(_node);
        fromString(m_capacity[_index], (*_node)[u"Capacity"]);
    QV_CATCH("cDepot::loadUpgrade")
}

void cDepot::updateUpgrade() {
    QV_TRY
        const UInt level = getUpgrade();
        if (level >= 5) return;
        applyServiceLook(*this, m_levels[level]);
        const Vector2& offset = m_levels[level].offset;
        getLight().setPosition(Vector2(getPosition().x + offset.x, getPosition().y + offset.y - m_finalHeightOffset));
        // Only the maximum changes and the used space stays, so a larger capacity gives room at
        // once. That is why the full mark is worked out again below.
        m_fullness->setMaxValue(static_cast<Float>(m_capacity[level]));
        m_layoutDirty = true;
        placeProducts();
        updateFullMark();
    QV_CATCH("void cDepot::updateUpgrade()")
}

// An exact fit is accepted. With a capacity of 100 and 90 used, two goods of size 4 need 8 and
// fit, while three need 12 and do not. The sum is done in double, so a large count loses less
// precision.
Bool cDepot::canAddProduct(const eProduct _type, UInt _count) const {
    QV_TRY
        if (_type < 0 || _type >= PRODUCT_COUNT) throw "Invalid product.";
        const double room = static_cast<double>(m_fullness->getMaxValue()) -
                            static_cast<double>(m_fullness->getValue());
        return room >= static_cast<double>(cProduct::productsInfo[_type].DepotSize) * static_cast<double>(_count);
    QV_CATCH("Bool cDepot::canAddProduct(const eProduct _type, UInt _count)")
}

// True only when no kind fits, so the smallest good decides: while one of it still fits, the depot
// is not full.
Bool cDepot::isFull() const {
    QV_TRY
        for (Int k = 0; k < PRODUCT_COUNT; ++k)
            if (canAddProduct(static_cast<eProduct>(k), 1)) return false;
        return true;
    QV_CATCH("Bool cDepot::isFull() const")
}

// Looks only at visible goods and leaves out fuel.
Bool cDepot::refusesAGoodOnTheField() const {
    QV_TRY
        for (const cProduct* good : cProduct::liveProducts)
            if (good && good->isVisible() && !good->isFuel() && !canAddProduct(good->type, 1)) return true;
        return false;
    QV_CATCH("Bool cDepot::refusesAGoodOnTheField() const")
}

void cDepot::updateFullMark() {
    QV_TRY
        if (!m_fullMark || !m_fullMark->getPicture()) return;
        // Full for the good the player would pick: a larger good refused
        // while a smaller kind still fits is as full to the player.
        const Bool shown = !isFalling() && (isFull() || refusesAGoodOnTheField());
        // process() calls this each frame, so an unchanged state must not show or hide the mark
        // again.
        if (shown == m_fullMark->isOwnVisible()) return;
        if (shown) {
            m_fullMark->show();
            m_fullMark->enable();
        } else {
            m_fullMark->hide();
        }
    QV_CATCH("void cDepot::updateFullMark()")
}

void cDepot::refreshBuildingButtons(const eProduct _type, ULong _count) {
    // Only wood and stone affect these buttons, so other goods skip the refresh.
    if (_count == 0 || (_type != PRODUCT_WOOD && _type != PRODUCT_STONE)) return;
    ++m_buttonRefreshes;
    if (cStatusPanel* panel = cStatusPanel::getInstance()) panel->updateGameObjectsButtons();
}

void cDepot::stockChanged() {
    // Set before the test below, so that a layout put off now is still found by showed() or
    // process().
    m_layoutDirty = true;
    // A box drawn one frame late would show goods the depot no longer holds
    // (or not yet): the picture follows the counts at once. A change while
    // the depot is not drawn waits for showed(), one while it falls in for
    // its landing.
    if (isVisible() && !isFalling()) placeProducts();
    // Done even when the boxes wait, since the room has changed already.
    updateFullMark();
}

// Does not check for room itself: a caller that must respect the capacity asks canAddProduct
// first.
void cDepot::addProduct(const eProduct _type, UInt _count) {
    QV_TRY
        if (_type < 0 || _type >= PRODUCT_COUNT) throw "Invalid product.";
        counts[_type] += _count;
        // Moves with the count, because canAddProduct reads the bar and not the counts.
        m_fullness->setValue(m_fullness->getValue() +
                             cProduct::productsInfo[_type].DepotSize * static_cast<Float>(_count));
        stockChanged();
        // The award needs level 2 or higher, a stock of caged goods alone and no room for one more
        // of this kind. It is tested after the bar has moved, so the good that fills the depot
        // counts.
        if (getUpgrade() >= 2 && isCaged(_type)) {
            Bool onlyCaged = true;
            for (Int k = 0; k < PRODUCT_COUNT && onlyCaged; ++k)
                if (counts[k] > 0 && !isCaged(k)) onlyCaged = false;
            if (onlyCaged && !canAddProduct(_type, 1)) addAwardCounter(cAwardStore::AWARD_19);
        }
        refreshBuildingButtons(_type, _count);
    QV_CATCH("void cDepot::addProduct(const eProduct _type, UInt _count)")
}

void cDepot::removeProducts(const eProduct _type, ULong _count) {
    QV_TRY
        if (_type < 0 || _type >= PRODUCT_COUNT) throw "Invalid product.";
        if (counts[_type] == 0) return;
        // Takes no more than is held: asking for 5 with 3 in stock removes 3 and frees the space
        // of 3. The cast loses nothing, as the request is then no larger than the count.
        const UInt removed = counts[_type] < _count ? counts[_type] : static_cast<UInt>(_count);
        counts[_type] -= removed;
        m_fullness->setValue(m_fullness->getValue() -
                             cProduct::productsInfo[_type].DepotSize * static_cast<Float>(removed));
        stockChanged();
        refreshBuildingButtons(_type, _count);
    QV_CATCH("void cDepot::removeProducts(const eProduct _type, ULong _count)")
}

ULong cDepot::getTotalProductsSellCost() const {
    QV_TRY
        ULong sum = 0;
        for (Int k = 0; k < PRODUCT_COUNT; ++k) sum += counts[k] * cProduct::productsInfo[k].SaleCost;
        return sum;
    QV_CATCH("ULong cDepot::getTotalProductsSellCost() const")
}

void cDepot::placeProducts() {
    QV_TRY
        ++m_layoutCount;
        m_arrowPointer->hide();
        const UInt places = static_cast<UInt>(m_productPlaces.size());

        // The boxes come from the counts alone: one per item while every
        // item has a place, else one per kind with its count on it.
        ULong items = 0;
        // Each count is capped at one more than the places, which is enough to know they do not
        // suffice and keeps the sum small. With 6 places, counts of 4 and 2 give a box for each
        // item; counts of 4 and 3 give 7, so each kind gets one box with a number.
        for (Int k = 0; k < PRODUCT_COUNT && items <= places; ++k) items += std::min<ULong>(counts[k], places + 1);
        const Bool itemForItem = items <= places;

        const Vector2 ground = getPosition();
        UInt p = 0;
        // Boxes from the last layout are used again in order; new ones are made only when these
        // run out.
        auto next = m_boxes.begin();
        // Every kind held shows: with more kinds than places, the kinds past
        // the last place share the places from the first on, each box
        // stacked on the one below it (a heap), a box's height higher. No
        // box is made beyond what the counts need.
        for (Int k = 0; k < PRODUCT_COUNT && places > 0; ++k) {
            if (counts[k] == 0) continue;
            const UInt boxes = itemForItem ? counts[k] : 1;
            for (UInt n = 0; n < boxes; ++n) {
                cBoxPic* box = nullptr;
                if (next != m_boxes.end()) {
                    box = *next;
                    ++next;
                    *box = *m_boxProtos[k];
                } else {
                    box = treeOwned(new cBoxPic(*m_boxProtos[k]));
                    box->setParent(m_productParent);
                    m_boxes.push_back(box);
                }
                // With 4 places, box 9 goes to place 1 on tier 2. The loop does not run without
                // places, so neither operation divides by zero.
                const sProductPlace& place = m_productPlaces[p % places];
                const UInt tier = p / places;
                const Int s = place.id;
                // Up is negative y: a box 30 high on tier 2 is raised by 60. The size comes from
                // the prototype, so it must be copied before this.
                const Vector2 raised(0, -box->getBoxPicture().getSize().y * static_cast<Float>(tier));
                box->setPosition(ground + m_iconOffsets[s] + place.pos + raised);
                box->getBoxPicture().setPosition(ground + m_boxOffsets[s] + place.pos + raised);
                // The good lies in its box: the box is drawn first, the
                // good over it, both over the building they stand by; a
                // stacked box over the one it stands on.
                const Float over = BOX_TIER_DEEP * static_cast<Float>(tier);
                // On the ground tier the good is at +0.02 and its box at +0.01; on tier 1 they are
                // at +0.0201 and +0.0101.
                box->setDeep(getDeep() + BOX_ICON_DEEP + over);
                box->getBoxPicture().setDeep(getDeep() + BOX_DEEP + over);
                box->show();
                box->enable();
                // Assigns only the state part of the picture, so the position and depth set above
                // remain.
                static_cast<cState&>(box->getBoxPicture()) = m_boxStates[s];
                box->getBoxPicture().setInverseX(m_boxInverceX[s]);
                box->getBoxPicture().setDirty();
                // Called after the box is placed, because the count takes its position and depth
                // from it. Passing 1 hides a count left from the last layout.
                box->setItems(itemForItem ? 1 : counts[k], m_countProto, m_plateProto, m_plateMargin);
                ++p;
            }
        }
        // Boxes the new layout did not need leave the list here, so the next layout cannot reuse
        // them.
        while (next != m_boxes.end()) {
            discard(*next, String(std::string(".\\Game\\Depot ") + std::to_string(__LINE__)));
            next = m_boxes.erase(next);
        }
        m_layoutDirty = false;
    QV_CATCH("void cDepot::placeProducts()")
}

void cDepot::showArrowPointer() {
    QV_TRY
        m_arrowPointer->show();
        m_arrowPointer->enable();
        if (cLevel* level = cLevel::getInstance()) level->playFoulSound();
        // Starts the fade in process() again, even if the arrow was already showing.
        m_arrowTime = 0;
    QV_CATCH("void cDepot::showArrowPointer")
}

void cDepot::showed() {
    QV_TRY
        cStorage<cHouse, 0>::showed();
        // Catches up on a stock change made while the depot was not drawn; during a fall it waits
        // for process().
        if (m_layoutDirty && !isFalling()) placeProducts();
    QV_CATCH("void cDepot::showed()")
}

void cDepot::process() {
    QV_TRY
        cHouse::process();
        // Nothing below runs during the fall. The first frame after it brings back the bar, draws
        // any waiting layout and settles the full mark.
        if (isFalling()) return;
        if (!m_fullness->isOwnVisible()) m_fullness->show();
        if (m_layoutDirty) placeProducts();
        updateFullMark();
        if (m_arrowPointer->isOwnVisible()) {
            m_arrowTime += frameDt();
            if (m_arrowTime > ARROW_TIME) m_arrowPointer->hide();
            // Starts above 1, so the arrow stays fully opaque at first: the formula gives 1.3 at
            // time 0, 0.97 at 1 and 0.31 at 3.
            m_arrowPointer->setAlpha(1.3f - 0.33f * m_arrowTime);
        }
    QV_CATCH("void cDepot::process()")
}

void cDepot::clicked() {
    QV_TRY
        cLevel* level = cLevel::getInstance();
        // In the first level the click does nothing, as there is no selling there.
        if (!level || level->getLevelIndex() == 0) return;
        BUTTON::clicked();
        m_arrowPointer->hide();
        // Ends the hover before the level gives way to the car screen.
        unhovered();
        level->hideTransparently();
        if (cCarScreen* screen = cCarScreen::getInstance()) {
            screen->showTransparently();
            screen->enable();
        }
    QV_CATCH("cDepot::clicked")
}

void cDepot::onStartFalling() {
    // Both come back after the landing: process() shows the bar again and updateFullMark decides
    // about the mark.
    QV_TRY
        m_fullness->hide();
        if (m_fullMark) m_fullMark->hide();
    QV_CATCH("void cDepot::onStartFalling()")
}

void cDepot::onEndFalling() {
    QV_TRY
        m_productParent->show();
    QV_CATCH("void cDepot::onEndFalling()")
}

void cDepot::onUpgrade(cView* _sender) {
    QV_TRY
        onServiceUpgrade(_sender);
    QV_CATCH("void cDepot::onUpgrade(cView *_parent)")
}
