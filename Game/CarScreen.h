#pragma once
// cCarScreen: the car's sell screen, a root view the level owns. Layout
// "Game/UI/CarScreen.xml"; see cTradeScreen. OK and Cancel close it; no trip starts
// yet.
//
// Main thread only.
#include "Game/TradeScreen.h"
#include "system/Singleton.h"

class cCarScreen : public cTradeScreen, public Engine::cSingleton<cCarScreen> {
public:
    static constexpr const char* LAYOUT = "Game/UI/CarScreen.xml";

    explicit cCarScreen(Engine::cView* _parent);
    ~cCarScreen() override;

    static cCarScreen* getInstance() { return Engine::cSingleton<cCarScreen>::getInstance(); }

    static void onOkButton(Engine::cView* _sender);
    static void onCancelButton(Engine::cView* _sender);
};
