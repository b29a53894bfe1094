#pragma once
// cAirplaneScreen: the airplane's buy screen, a root view the level owns; see
// cTradeScreen. One line per product kind the level opens to the market
// (its price and three Buy buttons for fixed numbers of items), the
// airplane's hold (cAirplaneUI) and a money text with the hold's total. The
// money still free (the level's money minus the total) decides which Buy
// buttons can be pressed; OK sends the airplane with the load and pays the
// total at once, Cancel empties the hold and pays nothing.
//
// Layout "Game/UI/AirplaneScreen.xml": the cBack keys; ProductLines (one
// line layout per kind 0..37, any one tag: CostText, Icon with its Tip,
// IconMoney, Buy1Button..Buy3Button with ProductCount; positions are offsets
// from the line's place); ProductPlaces (up to 16 children, each "pos");
// OkButton, CancelButton, BuyMoneyText. Fewer than 38 lines throw
// "ProductLines", no places "ProductPlaces".
//
// Main thread only.
#include <vector>

#include "Game/level/GameKinds.h"
#include "Game/hud/HouseTip.h"
#include "Game/vehicles/TradeScreen.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Ui/ButtonPrototype.h"
#include "Ui/TipButton.h"
#include "system/Singleton.h"

namespace Engine {
class cTextLine;
class cTextMoney;
class cPicture;
}  // namespace Engine

class cAirplaneUI;

class cAirplaneScreen : public cTradeScreen, public Engine::cSingleton<cAirplaneScreen> {
public:
    static constexpr const char* LAYOUT = "Game/UI/AirplaneScreen.xml";
    static constexpr Engine::Int LINES = 38;
    static constexpr Engine::UInt MAX_PLACES = 16;
    static constexpr Engine::Int BUY_BUTTONS = 3;

    // A line of controls placed by offsets from the line's place.
    class cLine : public Engine::cView {
    public:
        explicit cLine(Engine::cView* _parent);
        ~cLine() override = default;

        // The view keys, the controls' layouts, the Buy buttons' counts
        // (ProductCount, 0 when missing), then each control's position as
        // its offset.
        void loadXML(Engine::iXML* _xml) override;
        // The Buy buttons follow the line.
        void enabled() override;
        void disabled() override;
        virtual Engine::Bool update() = 0;

        // Every control at the place plus its offset.
        void setPosition(const Engine::Vector2& _pos);

        Engine::cTextLine* getCostText() const { return CostText; }
        cTipButton<Engine::cButtonPrototype, cHouseTip>* getIcon() const { return Icon; }
        Engine::cTextAnimButton* getBuyButton(Engine::Int _i) const { return m_buy[_i]; }
        // The number of items a Buy button buys.
        Engine::Int getTag(Engine::Int _i) const { return m_tags[_i]; }
        Engine::Int getTag(const Engine::cView* _button) const;

    protected:
        Engine::cTextLine* CostText = nullptr;
        cTipButton<Engine::cButtonPrototype, cHouseTip>* Icon = nullptr;
        Engine::cPicture* IconMoney = nullptr;
        Engine::cTextAnimButton* m_buy[BUY_BUTTONS] = {};
        Engine::Int m_tags[BUY_BUTTONS] = {};
        Engine::Vector2 m_offsets[3 + BUY_BUTTONS] = {};
    };

    class cProductLine : public cLine {
    public:
        cProductLine(Engine::cView* _parent, const eProduct _type);
        ~cProductLine() override = default;

        // The Buy tip, once the screen's tip has been seen.
        void process() override;
        // Shown with its buttons refreshed while the level opens the kind to
        // the market; hidden otherwise. True when shown.
        Engine::Bool update() override;
        // Label = count; enabled while the free money covers count x BuyCost.
        Engine::Bool updateButton(Engine::cTextAnimButton* _button);

        eProduct getKind() const { return kind; }

    private:
        eProduct kind;
        cTutorialHook m_buyTip{Tip_AirplaneBuyButtons};
    };

    explicit cAirplaneScreen(Engine::cView* _parent);
    ~cAirplaneScreen() override;

    static cAirplaneScreen* getInstance() { return Engine::cSingleton<cAirplaneScreen>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;
    void showed() override;
    void enabled() override;
    void disabled() override;

    // Lines placed in kind order on the places, the money text, the OK
    // button (enabled while the hold holds something).
    void update();
    // The money minus the hold's total; 0 when the money no longer covers it.
    Engine::UInt getFreeMoney() const;

    static void onOkButton(Engine::cView* _sender);
    static void onCancelButton(Engine::cView* _sender);
    static void onBuyButton(Engine::cView* _sender);

    cAirplaneUI* getHold() const { return m_hold; }
    cProductLine* getLine(Engine::Int _kind) const { return m_lines[static_cast<size_t>(_kind)]; }
    const std::vector<Engine::Vector2>& getPlaces() const { return m_places; }
    Engine::cTextMoney* getMoneyText() const { return m_moneyText; }

private:
    Engine::cTextMoney* m_moneyText = nullptr;
    cAirplaneUI* m_hold = nullptr;
    std::vector<Engine::Vector2> m_places;
    std::vector<cProductLine*> m_lines;
};
