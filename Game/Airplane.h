#pragma once
// cAirplane: the airplane that brings bought goods; it stands on the levels that offer goods to buy. One per level, a view under the level; its building
// behaviour (falling in, upgrades, clicks) joins it later.
#include "Ui/View.h"
#include "system/Singleton.h"

class cAirplane : public Engine::cView, public Engine::cSingleton<cAirplane> {
public:
    explicit cAirplane(Engine::cView* _parent) : cView(_parent) {}
    ~cAirplane() override = default;

    static cAirplane* getInstance() { return Engine::cSingleton<cAirplane>::getInstance(); }
};
