#pragma once
// cDepot: the depot that keeps the goods picked on the field. One per level, a view under the level; its building
// behaviour (falling in, upgrades, clicks) joins it later.
#include "Ui/View.h"
#include "system/Singleton.h"

class cDepot : public Engine::cView, public Engine::cSingleton<cDepot> {
public:
    explicit cDepot(Engine::cView* _parent) : cView(_parent) {}
    ~cDepot() override = default;

    static cDepot* getInstance() { return Engine::cSingleton<cDepot>::getInstance(); }
};
