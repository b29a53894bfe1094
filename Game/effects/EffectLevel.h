#pragma once
// What the field effects and tweens need of the level: its view (the parent
// that decides whether a simple tween belongs to the level) and its set of
// owned objects, which the level deletes when it ends. The level installs
// itself with setEffectLevel while it exists and clears it (null) when it
// goes; without a level the effects register nowhere.
#include "Ui/View.h"

class iEffectLevel {
public:
    virtual ~iEffectLevel() = default;
    // The level's own view.
    virtual Engine::cView* getLevelView() = 0;
    // Adds a view to the level's owned objects (deleted with the level).
    virtual void addObject(Engine::cView* _object) = 0;
    // Removes it again; a view that is not there is ignored.
    virtual void removeObject(Engine::cView* _object) = 0;
};

void setEffectLevel(iEffectLevel* _level);
// The level now, or null.
iEffectLevel* getEffectLevel();
// Takes a view out of the level's owned objects, when a level exists, as its
// destructor ends; never throws: a failure is logged under the given name.
void leaveEffectLevel(Engine::cView* _object, const char* _who) noexcept;
