#pragma once
// cCar: the car that takes goods and animals to market; it stands on every level but the first. One per level, a view under the level; its building
// behaviour (falling in, upgrades, clicks) joins it later.
#include "Ui/View.h"
#include "system/Singleton.h"

class cCar : public Engine::cView, public Engine::cSingleton<cCar> {
public:
    explicit cCar(Engine::cView* _parent) : cView(_parent) {}
    ~cCar() override = default;

    static cCar* getInstance() { return Engine::cSingleton<cCar>::getInstance(); }
};
