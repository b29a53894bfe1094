#pragma once
// cCarScreen: the car's sell screen, a root view the level owns, with the
// car's hold (cCarUI) inside. One line per product kind the depot holds and
// one per animal kind living on the field; Sell1 loads one piece into the
// hold, SellAll as many as fit. Goods leave the depot as they are loaded;
// animals stay on the field until OK sends the car, which starts the trip
// with the load's sum (credited when the trip ends). Cancel gives all back.
// Opened from the depot while the car is away it shows the stock only.
//
// Layout "Game/UI/CarScreen.xml": the cBack keys, ProductLines (45 lines),
// PetLines (up to 11), CatLine and DogLine (each with four States),
// ProductPlaces (pos), PetPlaces (seven, pos), OkButton, CancelButton,
// SellMoneyText, MoneyBack and Scroll (range 0..1); the root's "TipPos" is
// where the screen's own tutorial tip stands (its middle; without it the tip
// stands where the tip's layout puts it). The screen's tip, then the
// sell-one button's tip below the lowest row of goods, then the sell-all
// button's right of the first row come one after another, in the room the
// animal window (low on the right) leaves free. They teach the first sale:
// a sale (goods or animals) closes the rows up, so the sell tip coming up
// or standing goes at once, and neither comes again.
//
// Main thread only.
#include <map>
#include <vector>

#include "Game/level/GameKinds.h"
#include "Game/hud/HouseTip.h"
#include "Game/vehicles/TradeScreen.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Ui/ButtonPrototype.h"
#include "Ui/State.h"
#include "Ui/TipButton.h"
#include "input/Controls.h"
#include "system/Singleton.h"

namespace Engine {
class cTextLine;
class cTextMoney;
class cTextAnimButton;
class cPicture;
class cScrollBox;
}  // namespace Engine

class cCarUI;

class cCarScreen : public cTradeScreen, public Engine::cSingleton<cCarScreen> {
public:
    static constexpr const char* LAYOUT = "Game/UI/CarScreen.xml";
    static constexpr Engine::UInt PRODUCT_LINES = PRODUCT_COUNT;
    static constexpr Engine::UInt PET_LINES = PET_HEYDRUM + 1;
    static constexpr Engine::UInt PET_KINDS = PET_KIND_COUNT;
    static constexpr Engine::UInt PET_PLACES = 7;
    // The animal window shows this many lines at once.
    static constexpr Engine::Int WINDOW_LINES = 5;
    static constexpr Engine::UInt LOOKS = 4;
    // The user values of the two Sell buttons of a line.
    static constexpr Engine::Int TAG_SELL1 = 0;
    static constexpr Engine::Int TAG_SELL_ALL = 2;

    // One line: a plain view placed by moving its controls.
    class cLine : public Engine::cView {
    public:
        typedef cTipButton<Engine::cButtonPrototype, cHouseTip> ICON;

        explicit cLine(Engine::cView* _parent);
        ~cLine() override;
        void loadXML(Engine::iXML* _xml) override;
        void enabled() override;
        void disabled() override;
        // The refresh; true when the line is available.
        virtual Engine::Bool update() { return false; }
        // Each control at _pos + its offset, then the icon's tip beside it.
        void setPosition(const Engine::Vector2& _pos);
        void setSellEnabled(Engine::Bool _enabled);

        Engine::cTextLine* CountText = nullptr;
        Engine::cTextLine* CostText = nullptr;
        ICON* Icon = nullptr;
        Engine::cPicture* PictureX = nullptr;
        Engine::cPicture* IconMoney = nullptr;
        Engine::cTextAnimButton* Sell1Button = nullptr;
        Engine::cTextAnimButton* SellAllButton = nullptr;
        // CountText, CostText, PictureX, Icon, IconMoney, Sell1Button,
        // SellAllButton.
        Engine::Vector2 offsets[7] = {};

    protected:
        // Shows or hides the line after a refresh; the result.
        Engine::Bool showAvailable(Engine::Bool _available);
    };

    class cProductLine : public cLine {
    public:
        cProductLine(Engine::cView* _parent, const eProduct _type);
        ~cProductLine() override;
        void process() override;
        Engine::Bool update() override;

        eProduct kind;
        cTutorialHook sell1Tip;
        cTutorialHook sellAllTip;
    };

    class cPetLine : public cLine {
    public:
        cPetLine(Engine::cView* _parent, const ePet _type);
        ~cPetLine() override;
        Engine::Bool update() override;

        ePet kind;
    };

    // The cat and dog lines: the icon follows the animal's shop level.
    class cUpPetLine : public cPetLine {
    public:
        cUpPetLine(Engine::cView* _parent, const ePet _type);
        void loadXML(Engine::iXML* _xml) override;
        Engine::Bool update() override;

        Engine::cState States[LOOKS];
    };
    class cCatLine : public cUpPetLine {
    public:
        explicit cCatLine(Engine::cView* _parent) : cUpPetLine(_parent, PET_CAT) {}
        ~cCatLine() override;
    };
    class cDogLine : public cUpPetLine {
    public:
        explicit cDogLine(Engine::cView* _parent) : cUpPetLine(_parent, PET_DOG) {}
        ~cDogLine() override;
    };

    // One live animal on the field as the screen sees it. `lost`: dead or
    // destroyed (taken by an enemy, starved) though not yet deleted.
    struct sFieldPet {
        ePet kind = PET_NONE;
        Engine::cView* view = nullptr;
        Engine::Bool lost = false;
    };
    // Appends the live animals in registry order: the production animals
    // (super animals included), then the cats, then the dogs, each registry
    // in its own (pointer) order. The animal classes install it.
    typedef void (*fFieldPets)(std::vector<sFieldPet>& _out);
    static void setFieldPetSource(fFieldPets _source) { s_fieldPets = _source; }
    static fFieldPets getFieldPetSource() { return s_fieldPets; }

    // Throws "Object already exist." for a second one.
    explicit cCarScreen(Engine::cView* _parent);
    // Gives a loaded hold back first (see returnLoad).
    ~cCarScreen() override;

    static cCarScreen* getInstance() { return Engine::cSingleton<cCarScreen>::getInstance(); }

    void process() override;
    void loadXML(Engine::iXML* _xml) override;
    // Counts the animals, then refreshes with the window at the top.
    void showed() override;
    void enabled() override;
    void disabled() override;

    // Lines, places, window, hold, money text and OK; _reset brings the
    // animal window back to the top.
    void update(Engine::Bool _reset);

    // A loaded hold goes back as Cancel would give it (goods into the depot,
    // animals released), so that a level left or saved with the screen open
    // loses nothing. Nothing when the hold is empty.
    void returnLoad();
    // The same on the screen of the level, when there is one; never throws
    // (failures are logged).
    static void returnOpenLoad() noexcept;

    static void onOkButton(Engine::cView* _sender);
    static void onCancelButton(Engine::cView* _sender);
    static void onProdSellButton(Engine::cView* _sender);
    static void onPetSellButton(Engine::cView* _sender);
    static void onScroll(Engine::cView* _sender, Engine::Float _value);
    static void onMouseWheel(Engine::eControl _control, Engine::Int _value, void* _view);

    std::map<ePet, Engine::UInt> loadedPets;
    std::map<ePet, Engine::UInt> fieldPets;

    cCarUI* getHold() const { return m_hold; }
    cProductLine* getProductLine(Engine::UInt _i) const { return m_productLines[_i]; }
    cPetLine* getPetLine(Engine::UInt _i) const { return m_petLines[_i]; }
    cCatLine* getCatLine() const { return m_catLine; }
    cDogLine* getDogLine() const { return m_dogLine; }
    // Animal lines in window order: 0..10, the cat line, the dog line.
    cPetLine* getAnimalLine(Engine::UInt _i) const;
    // The rows of goods the tips of the sell buttons point at: the first row
    // shown (the sell-all button's tip hangs right of the rows, above the
    // animal window) and the lowest row shown in the first column (the
    // sell-one button's tip hangs below the rows); null when none is shown.
    const cProductLine* getFirstShownProductLine() const;
    const cProductLine* getLowestShownProductLine() const;
    Engine::cScrollBox* getScroll() const { return m_scroll; }
    Engine::cTextMoney* getMoneyText() const { return m_moneyText; }
    Engine::cPicture* getMoneyBack() const { return m_moneyBack; }
    Engine::Int getScrollFirst() const { return m_scrollFirst; }
    Engine::Int getAnimalLineCount() const { return m_animalLineCount; }
    const std::vector<Engine::Vector2>& getProductPlaces() const { return m_productPlaces; }
    const Engine::Vector2& getPetPlace(Engine::UInt _i) const { return m_petPlaces[_i]; }

private:
    // Removes up to loadedPets of each kind from the field; the sale price of
    // every reserved animal no longer there (lost meanwhile).
    Engine::ULong sendPets();

    static fFieldPets s_fieldPets;

    Engine::cScrollBox* m_scroll = nullptr;
    cProductLine* m_productLines[PRODUCT_LINES] = {};
    cPetLine* m_petLines[PET_LINES] = {};
    cCatLine* m_catLine = nullptr;
    cDogLine* m_dogLine = nullptr;
    Engine::cTextMoney* m_moneyText = nullptr;
    Engine::cPicture* m_moneyBack = nullptr;
    cCarUI* m_hold = nullptr;
    cTutorialHook m_screenTip;
    Engine::Vector2 m_screenTipPos{0, 0};
    Engine::Bool m_hasScreenTipPos = false;
    std::vector<Engine::Vector2> m_productPlaces;
    Engine::Vector2 m_petPlaces[PET_PLACES] = {};
    Engine::Int m_scrollFirst = 0;
    Engine::Int m_animalLineCount = 0;
    Engine::Bool m_wheelBound = false;
};
