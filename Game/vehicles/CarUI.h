#pragma once
// cCarUI: the car's hold inside the sell screen. It shows the car at its
// current upgrade level with its cargo places and, on them, boxes of one
// product kind or one animal kind each, filled up to their capacity. The
// hold keeps the sale price of its load (`total`). A press on a box takes it
// out again: goods go back into the depot, reserved animals are released.
//
// Layout "Game/UI/Car.xml": the cBack keys, CenterPosition, SlotProto,
// "Upgrades" + world with "Up0".."Up4" (Picture, MaxStdProductPlaces,
// ProductPlaces, FoamList), ProductBoxes (45 prototypes, one per product
// kind, all required) and PetBoxes (13 prototypes, one per animal kind; the
// cat box needs CatStates, the dog box DogStates).
//
// Main thread only.
#include <list>
#include <vector>

#include "Game/level/GameKinds.h"
#include "Game/vehicles/TradeHold.h"
#include "Ui/Button.h"
#include "Ui/State.h"
#include "system/Singleton.h"
#include "system/Types.h"

namespace Engine {
class cPicture;
class cProgressFloat;
}  // namespace Engine

class cCarUI : public cTradeHold, public Engine::cSingleton<cCarUI> {
public:
    static constexpr const char* LAYOUT = "Game/UI/Car.xml";
    // The looks of the cat and dog boxes, one per shop upgrade level.
    static constexpr Engine::UInt PET_LOOKS = 4;
    static constexpr Engine::UInt PET_KINDS = PET_KIND_COUNT;

    class cProductBox : public Engine::cLightButton {
    public:
        // Prototypes: a product box and an animal box.
        cProductBox(Engine::cView* _parent, const eProduct _type);
        cProductBox(Engine::cView* _parent, const ePet _type);
        // A box for the hold: the prototype's look, bar and capacity, empty;
        // a cat or dog box takes the look of the animal's upgrade level.
        cProductBox(const cProductBox& _copy);
        cProductBox& operator=(const cProductBox&) = delete;
        ~cProductBox() override;

        void loadXML(Engine::iXML* _xml) override;
        // Takes the animal's current look again.
        void showed() override;
        // Product box: back to the depot when it has room for one item;
        // animal box: petClicked.
        void clicked() override;
        void petClicked();

        void setCount(Engine::UInt _val);

        Engine::Bool isPet = false;
        eProduct kind = PRODUCT_NONE;
        ePet pet = PET_NONE;
        Engine::cProgressFloat* CountProgress = nullptr;
        Engine::UInt capacity = 10;
        Engine::UInt count = 0;
        Engine::cState CatStates[PET_LOOKS];
        Engine::cState DogStates[PET_LOOKS];

    private:
        friend class cCarUI;
        // Gives the product box back to the depot; false when the depot has
        // no room for one item (the box stays). With _force the room is not
        // asked.
        Engine::Bool giveBack(Engine::Bool _force);
        void applyPetLook();
    };

    // Throws "Object already exist." for a second one.
    explicit cCarUI(Engine::cView* _parent);
    ~cCarUI() override;

    static cCarUI* getInstance() { return Engine::cSingleton<cCarUI>::getInstance(); }

    void process() override;
    void loadXML(Engine::iXML* _xml) override;
    // The picture and slot pictures of the car's current level.
    void showed() override;

    Engine::UInt getPlacesCount() const;
    cProductBox* findNotFilledBox(const eProduct _type) const;
    cProductBox* findNotFilledBox(const ePet _type) const;
    Engine::Bool canAddProduct(const eProduct _type) const;
    void addProduct(const eProduct _type);
    Engine::Bool canAddPet(const ePet _type) const;
    void addPet(const ePet _type);
    // Closes the gaps: box i on place i, depths from the first prototype.
    void placeBoxes();
    // Every box out: goods back into the depot (without asking for room: they
    // left it while the screen was open), animals released.
    void unloadToDepot();
    // Drops every box; total 0.
    void clear();

    Engine::UInt getEnemyInside() const;
    Engine::UInt getPetBoxCount(const ePet _type) const;
    Engine::Bool isOnlyWoodAndStone() const;

    // The car's current upgrade level (0 without a car), limited to the
    // levels the hold knows.
    Engine::UInt getCarLevel() const;
    const std::list<cProductBox*>& getBoxes() const { return m_boxes; }
    cProductBox* getProductPrototype(eProduct _type) const { return m_productProtos[_type]; }
    cProductBox* getPetPrototype(ePet _type) const { return m_petProtos[_type]; }
    Engine::UInt getMaxStdProductPlaces(Engine::UInt _level) const { return MaxStdProductPlaces[_level]; }
    const std::vector<Engine::cPicture*>& getSlotPictures(Engine::UInt _level) const { return m_slotPictures[_level]; }

    Engine::UInt total = 0;

private:
    friend class cProductBox;
    void loadLevel(Engine::UInt _level, Engine::iXML* _xml, Engine::iXML* _slotProto);
    // Takes the box out of the list and discards it, then closes the gap.
    void removeBox(cProductBox* _box);
    cProductBox* openBox(const cProductBox* _proto);

    std::list<cProductBox*> m_boxes;
    std::vector<cProductBox*> m_productProtos;
    std::vector<cProductBox*> m_petProtos;
    Engine::UInt MaxStdProductPlaces[LEVELS] = {};
    std::vector<Engine::cPicture*> m_slotPictures[LEVELS];
};
