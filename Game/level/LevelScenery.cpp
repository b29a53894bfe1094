// The level as the home of the field effects and tweens: the set of objects
// it owns and deletes when it ends, and the breaking effects it ends with it.
#include "Game/effects/BreakingEffect.h"
#include "Game/level/Level.h"
#include "Storage.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

using namespace Engine;

void cLevel::addObject(cView* _object) {
    if (_object) m_objects.insert(_object);
}

void cLevel::removeObject(cView* _object) { m_objects.erase(_object); }

void cLevel::destroyEffects() noexcept {
    try {
        // At once: a plot or house waiting on one of them goes with the
        // level anyway, and each effect hands its flying pieces to discard.
        cStorage<cBrokeHouseEffect, 0>::destroyAll(false);
        cStorage<cBrokeCageEffect, 0>::destroyAll(false);
    } catch (...) {
        logError("cLevel::~cLevel(): " + errorTrace());
        clearErrorTrace();
    }
    // One at a time from the live set: deleting one object may delete
    // another of the set (a child of it), which then leaves the set itself.
    while (!m_objects.empty()) {
        cView* object = *m_objects.begin();
        m_objects.erase(m_objects.begin());
        try {
            deleteView(object);
        } catch (...) {
            logError("cLevel::~cLevel(): " + errorTrace());
            clearErrorTrace();
        }
    }
    if (getEffectLevel() == this) setEffectLevel(nullptr);
}
