#pragma once
// cAirplaneScreen: the airplane's buy screen, a root view the level owns. Layout
// "Game/UI/AirplaneScreen.xml"; see cTradeScreen. OK and Cancel close it; no trip starts
// yet.
//
// Main thread only.
#include "Game/TradeScreen.h"
#include "system/Singleton.h"

class cAirplaneScreen : public cTradeScreen, public Engine::cSingleton<cAirplaneScreen> {
public:
    static constexpr const char* LAYOUT = "Game/UI/AirplaneScreen.xml";

    explicit cAirplaneScreen(Engine::cView* _parent);
    ~cAirplaneScreen() override;

    static cAirplaneScreen* getInstance() { return Engine::cSingleton<cAirplaneScreen>::getInstance(); }

    static void onOkButton(Engine::cView* _sender);
    static void onCancelButton(Engine::cView* _sender);
};
