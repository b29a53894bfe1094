#pragma once
// cWell: the well that waters the grass. One per level, a view under the level; its building
// behaviour (falling in, upgrades, clicks) joins it later.
#include "Ui/View.h"
#include "system/Singleton.h"

class cWell : public Engine::cView, public Engine::cSingleton<cWell> {
public:
    explicit cWell(Engine::cView* _parent) : cView(_parent) {}
    ~cWell() override = default;

    static cWell* getInstance() { return Engine::cSingleton<cWell>::getInstance(); }
};
