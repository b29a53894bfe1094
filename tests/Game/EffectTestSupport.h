#pragma once
// Small stand-ins shared by the tests of the field effects: a level that
// records what registers with it, and a frame runner.
#include <memory>
#include <set>
#include <vector>

#include "Game/effects/EffectLevel.h"
#include "Ui/Scavenger.h"
#include "Ui/View.h"
#include "support/UiSupport.h"

namespace qvtest {

class FakeEffectLevel : public iEffectLevel {
public:
    FakeEffectLevel() : view(std::make_unique<Engine::cView>(nullptr)) {
        view->show();
        view->enable();
        setEffectLevel(this);
    }
    ~FakeEffectLevel() override { setEffectLevel(nullptr); }

    Engine::cView* getLevelView() override { return view.get(); }
    void addObject(Engine::cView* _object) override { objects.insert(_object); }
    void removeObject(Engine::cView* _object) override { objects.erase(_object); }

    std::unique_ptr<Engine::cView> view;
    std::set<Engine::cView*> objects;
};

// One frame of the view tree, then the deferred deletions of that frame.
inline void runFrames(int _count) {
    for (int i = 0; i < _count; ++i) {
        Engine::UI::runProcessPass();
        Engine::cScavenger::freeAll();
    }
}

}  // namespace qvtest
