#pragma once
// cDepot: the depot that keeps the goods picked on the field. One per level,
// a building under the level (registered among the live buildings), loaded
// from "Game/Service/w" + W + "/Depot.xml"; it starts at upgrade level 0.
//
// It counts the items stored per kind and measures its fullness in depot
// room (each item takes its kind's DepotSize) against the capacity of its
// upgrade level. The content shows as a heap of boxes on fixed places, drawn
// from the counts alone, kind for kind and item for item: while every item
// has a place, one box per item, the kinds in kind order; when they do not,
// one box per kind present with its count written on it, on a plate of its
// own behind the digits (a box of a single item shows no count). With more
// kinds than places, every kind still shows: the kinds past the last place
// share the places from the first on, their boxes stacked one box higher. Box
// pictures are kept from one layout to the next and dressed again from the
// prototypes; only the surplus is discarded. An arrow points at the depot
// for three seconds when a good does not fit. A click opens the
// car's sell screen (not on the first level of the list).
//
// Keys besides the building's: "ProductPlaces" (children with "pos" and
// "id" 0..5), "Productions" (45 boxes, the kind's icon with the box picture
// in "sub"), "BoxStates" ("state_0".."state_5" with "box_offset",
// "icon_offset", "InverceX"), "CountText" (the count written on a box, its
// position from the box's icon; optional, but without it a box standing for
// several items cannot say so), "CountPlate" (the picture behind a count:
// its size at least, grown to the digits with "Margin" to spare on each
// side; optional), "Fullness", "FullMark" (optional), "ArrowPointer",
// "ProductParent", and per upgrade level "Capacity". The bar, the full mark
// and the arrow are placed from the depot's ground point.
//
// The full mark stands on the depot while no good of any kind fits in it,
// and while a good lying on the field does not fit (a larger good refused
// while a smaller kind still fits): a word on a plate that a player reads
// at a glance, with a hover tip that says which of the two it is and how to
// make room (the car where a click on the depot opens the sell
// screen, an upgrade while the depot's upgrade button offers one). It takes
// no click of its own: a click on it is the depot's.
//
// Main thread only.
#include <list>
#include <vector>

#include "Game/level/GameKinds.h"
#include "Game/buildings/House.h"
#include "Game/hud/HouseTip.h"
#include "Game/buildings/ServiceLook.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Storage.h"
#include "Ui/Picture.h"
#include "Ui/Text.h"
#include "Ui/TextButton.h"
#include "Ui/TipButton.h"
#include "Ui/State.h"
#include "system/Singleton.h"

class cHouseProgress;

// One box of the depot: the good's icon with the box picture under it.
class cBoxPic : public Engine::cPicture {
public:
    explicit cBoxPic(Engine::cView* _parent);
    // A copy of the picture and of its box picture (without parent).
    cBoxPic(const cBoxPic& _src);
    // Takes the look and transform of the other box and of its box picture.
    cBoxPic& operator=(const cBoxPic& _src);
    ~cBoxPic() override;

    // The icon, then the required child "sub" into the box picture.
    void loadXML(Engine::iXML* _xml) override;

    Engine::cPicture& getBoxPicture() { return *m_boxPicture; }
    // The count written on the box (null until the box first stood for
    // several items); a child of this picture.
    Engine::cTextLine* getCountText() const { return m_countText; }
    // The plate behind the count (null until a count first stood on one).
    Engine::cPicture* getCountPlate() const { return m_countPlate; }
    // Writes _items on the box (from the prototype's look, at its offset from
    // the icon) when there are several, on a copy of _plate behind the
    // digits (the plate's size at least, grown to the digits with _margin to
    // spare on each side); a box of one item shows neither.
    void setItems(Engine::UInt _items, const Engine::cTextLine* _proto, const Engine::cPicture* _plate = nullptr,
                  const Engine::Vector2& _margin = Engine::Vector2(0, 0));

private:
    // Children of this picture.
    Engine::cPicture* m_boxPicture = nullptr;
    Engine::cTextLine* m_countText = nullptr;
    Engine::cPicture* m_countPlate = nullptr;
};

// The depot's full mark: its word on its plate, drawn at its own depth, and
// the hover tip that says how to make room.
class cDepotFullMark : public cTipButton<Engine::cTextButton, cHouseTip> {
public:
    typedef cTipButton<Engine::cTextButton, cHouseTip> BASE;

    explicit cDepotFullMark(Engine::cView* _parent);
    ~cDepotFullMark() override;

    // deep, the plate, its word and its tip; the word stands still under
    // hover.
    void loadXML(Engine::iXML* _xml) override;
    // Always the mark's own depth.
    void setDeep(const Engine::Float& _deep) override;
    // Every other hover tip (the depot's own among them) closed; of the
    // tip's titles "Title" while no good fits, else "NoRoom" (a good on the
    // field does not fit); of its lines of advice the one for what makes
    // room in this level: "Car"
    // where a click on the depot opens the sell screen (not on the first
    // level of the list), "Upgrade" while its upgrade button is shown,
    // "CarOrUpgrade" for both, "Use" for neither.
    void hovered() override;

    Engine::Float getOwnDeep() const { return m_ownDeep; }

private:
    Engine::Float m_ownDeep = 0;
};

class cDepot : public Engine::cStorage<cHouse, 0>, public Engine::cSingleton<cDepot> {
public:
    static constexpr Engine::Int BOX_LOOKS = 6;
    // Seconds the arrow shows.
    static constexpr Engine::Float ARROW_TIME = 3.0f;

    struct sProductPlace {
        Engine::Vector2 pos{0, 0};
        Engine::Int id = 0;
    };

    // Throws "Object already exist." for a second one.
    explicit cDepot(Engine::cView* _parent);
    ~cDepot() override;

    static cDepot* getInstance() { return Engine::cSingleton<cDepot>::getInstance(); }

    // Lays out a stock that changed while the depot was not drawn (hidden
    // under a trade screen), before it is drawn again.
    void showed() override;
    void process() override;
    void loadXML(Engine::iXML* _xml_doc) override;
    // Nothing on the first level of the list; else the sell screen.
    void clicked() override;
    void onEndFalling() override;
    void onStartFalling() override;
    void loadUpgrade(Engine::UInt _index, Engine::iXML* _node) override;
    // The look, size, offset and mask of the current level, its capacity,
    // and the boxes laid out again.
    void updateUpgrade() override;

    // Whether _count more items of the kind fit (count 0 always does).
    Engine::Bool canAddProduct(const eProduct _type, Engine::UInt _count) const;
    // No item of any kind fits.
    Engine::Bool isFull() const;
    // A good lying on the field (or coming down onto it) does not fit: a
    // click on it would be refused.
    Engine::Bool refusesAGoodOnTheField() const;
    // Stores items without testing the room (callers test first). Like every
    // change of the stock, it is laid out at once while the depot is drawn,
    // else before it is drawn again.
    void addProduct(const eProduct _type, Engine::UInt _count);
    // Takes out at most what is stored.
    void removeProducts(const eProduct _type, Engine::ULong _count);
    // The sale worth of the stock (32-bit unsigned).
    Engine::ULong getTotalProductsSellCost() const;
    void placeProducts();
    // Shows the arrow, plays the level's foul sound.
    void showArrowPointer();

    // The upgrade button's press: the next level, then the button refreshed.
    static void onUpgrade(Engine::cView* _sender);

    const sServiceLook& getLook(Engine::UInt _level) const { return m_levels[_level]; }
    Engine::UInt getCapacity(Engine::UInt _level) const { return m_capacity[_level]; }
    cHouseProgress& getFullness() { return *m_fullness; }
    Engine::cPicture& getArrowPointer() { return *m_arrowPointer; }
    Engine::cView& getProductParent() { return *m_productParent; }
    // The look of the count written on a box (null without "CountText").
    const Engine::cTextLine* getCountProto() const { return m_countProto; }
    // The plate behind a count (null without "CountPlate").
    const Engine::cPicture* getCountPlateProto() const { return m_plateProto; }
    // The full mark (null without "FullMark").
    cDepotFullMark* getFullMark() const { return m_fullMark; }
    Engine::Float getArrowTime() const { return m_arrowTime; }
    Engine::Bool isLayoutDirty() const { return m_layoutDirty; }
    const std::vector<sProductPlace>& getProductPlaces() const { return m_productPlaces; }
    cBoxPic* getBoxProto(Engine::Int _kind) const { return m_boxProtos[_kind]; }
    const std::list<cBoxPic*>& getBoxes() const { return m_boxes; }
    // The layouts made so far (a test sees that a frame lays out once).
    Engine::UInt getLayoutCount() const { return m_layoutCount; }
    // Times a Wood or Stone change asked the building buttons to refresh.
    Engine::UInt getButtonRefreshCount() const { return m_buttonRefreshes; }

    // Items stored per kind; read directly by the trade screens, the houses,
    // the upgrade buttons and the saved level. Changes go through addProduct and removeProducts.
    Engine::UInt counts[PRODUCT_COUNT] = {};

private:
    void refreshBuildingButtons(const eProduct _type, Engine::ULong _count);
    // The stock changed: laid out now when the depot is drawn and standing,
    // else marked for the next layout; the full mark follows.
    void stockChanged();
    // The full mark shown while the depot stands and is full or refuses a
    // good on the field, else hidden.
    void updateFullMark();

    // A child of the depot.
    cHouseProgress* m_fullness = nullptr;
    // Children of the depot.
    Engine::cPicture* m_arrowPointer = nullptr;
    Engine::cView* m_productParent = nullptr;
    // Hidden children of the depot.
    Engine::cTextLine* m_countProto = nullptr;
    Engine::cPicture* m_plateProto = nullptr;
    Engine::Vector2 m_plateMargin{0, 0};
    // A child of the depot.
    cDepotFullMark* m_fullMark = nullptr;
    Engine::Float m_arrowTime = 0;
    Engine::Bool m_layoutDirty = true;
    std::vector<sProductPlace> m_productPlaces;
    // Children of the depot, hidden.
    cBoxPic* m_boxProtos[PRODUCT_COUNT] = {};
    Engine::cState m_boxStates[BOX_LOOKS];
    Engine::Vector2 m_boxOffsets[BOX_LOOKS] = {};
    Engine::Vector2 m_iconOffsets[BOX_LOOKS] = {};
    Engine::Bool m_boxInverceX[BOX_LOOKS] = {};
    std::list<cBoxPic*> m_boxes;
    sServiceLook m_levels[5];
    Engine::UInt m_capacity[5] = {};
    cTutorialHook m_depotTip;
    Engine::UInt m_layoutCount = 0;
    Engine::UInt m_buttonRefreshes = 0;
};
