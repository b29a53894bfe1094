#pragma once
// cAirplaneUI: the airplane's hold inside the buy screen. It shows the
// airplane at its current upgrade level with that level's cargo places and,
// on them, one box per load of a product kind being bought; it keeps the
// total buying price of the load. A press on a box cancels that box's
// purchase (nothing was paid yet), and unload cancels them all.
//
// Layout "Game/UI/Airplane.xml": the cBack keys, CenterPosition (default
// 600 600), SlotProto (the slot pictures' look), "Upgrades" + world with
// "Up0".."Up4" (Picture: the airplane at that level; ProductPlaces: its
// children's text is each place's offset from CenterPosition) and
// ProductBoxes with one box layout per product kind 0..37 (the cBox keys,
// CountProgress, Capacity). Levels past the fifth are ignored; a level
// without Picture has no slot pictures. Fewer than 38 box layouts throw
// "ProductBoxes".
//
// Main thread only.
#include <list>
#include <vector>

#include "Game/level/GameKinds.h"
#include "Game/vehicles/TradeHold.h"
#include "Ui/Button.h"
#include "system/Singleton.h"

namespace Engine {
class cProgressFloat;
class cPicture;
}  // namespace Engine

class cAirplaneUI : public cTradeHold, public Engine::cSingleton<cAirplaneUI> {
public:
    static constexpr const char* LAYOUT = "Game/UI/Airplane.xml";
    // The kinds that can be bought: every good but the caged enemies, which
    // come last in the table, so that the layout's "ProductBoxes" hold one
    // box per kind in kind order.
    static constexpr Engine::Int BUY_KINDS = countGoodsWithout(GOOD_CAGED);

    class cProductBox : public Engine::cLightButton {
    public:
        // A prototype of the kind: capacity 10, empty, with its bar.
        cProductBox(Engine::cView* _parent, const eProduct _type);
        // An empty box like the prototype (look, capacity, bar); no parent.
        cProductBox(const cProductBox& _copy);
        cProductBox& operator=(const cProductBox&) = delete;
        ~cProductBox() override = default;

        // The button's keys, CountProgress, Capacity; the bar's maximum is
        // the capacity and it stands just above the box.
        void loadXML(Engine::iXML* _xml) override;
        // Cancels the box's purchase: out of the hold, the total lowered, the
        // buy screen refreshed.
        void clicked() override;

        void setCount(Engine::UInt _val);
        Engine::UInt getCount() const { return count; }
        Engine::UInt getCapacity() const { return capacity; }
        eProduct getKind() const { return kind; }
        Engine::cProgressFloat* getCountProgress() const { return m_countProgress; }

    private:
        eProduct kind;
        Engine::cProgressFloat* m_countProgress = nullptr;
        Engine::UInt capacity = 10;
        Engine::UInt count = 0;
    };

    // Throws "Object already exist." for a second one.
    explicit cAirplaneUI(Engine::cView* _parent);
    ~cAirplaneUI() override;

    static cAirplaneUI* getInstance() { return Engine::cSingleton<cAirplaneUI>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;
    // The base step, then the current level's picture.
    void showed() override;
    // Shows the picture of the airplane's current level, hides the others.
    virtual void showUpgradePicture();

    // One more item of the kind fits: a free place, or a box of the kind
    // that is not full.
    Engine::Bool canAddProduct(const eProduct _type) const;
    // One item in (the caller asked canAddProduct): the kind's open box, or
    // a new one on the next place; total grows by the kind's BuyCost.
    void addProduct(const eProduct _type);
    // Every box pressed out, first to last.
    void unload();
    // Every box dropped and the total 0 (the load has left with the airplane).
    void clear();
    // (kind, count) pairs, one per box in hold order.
    void getProdCounts(std::vector<Engine::UInt>& _data) const;

    // The first box of the kind below its capacity, or null.
    cProductBox* findNotFilledBox(const eProduct _type) const;
    // Box i on place i, depth by its place.
    void placeBoxes();

    // The airplane's upgrade level (0 without an airplane).
    Engine::UInt getLevel() const;
    // Places of the airplane's current level.
    Engine::UInt getPlacesCount() const;

    const std::list<cProductBox*>& getBoxes() const { return boxes; }
    cProductBox* getPrototype(Engine::Int _kind) const { return productProtos[static_cast<size_t>(_kind)]; }

    // The BuyCost of every item in the hold.
    Engine::UInt total = 0;

private:
    void removeBox(cProductBox* _box);

    std::list<cProductBox*> boxes;
    std::vector<cProductBox*> productProtos;
};
