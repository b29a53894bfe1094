#pragma once
// cEnemyDestroying: what every field object an enemy can destroy shares (the
// cat, the production animals, the products and the caged enemies). Mixed in
// through Engine::cStorage<cEnemyDestroying, 0>, so every live object of a
// mixing class is in the registry the enemies walk: an enemy warns each one
// when it comes down, asks each whether it has caught it and destroys those
// that answer yes.
//
// Key: "EnemyCrackDethSound" (the sound played when it is destroyed).
//
// Main thread only.
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/Types.h"

namespace Engine {
class iXML;
}
class cEnemy;

class cEnemyDestroying {
public:
    cEnemyDestroying() = default;
    cEnemyDestroying(const cEnemyDestroying&) = delete;
    cEnemyDestroying& operator=(const cEnemyDestroying&) = delete;
    // Releases the crack sound.
    virtual ~cEnemyDestroying();

    // The crack sound, the level's nothing-lost flag cleared, one more object
    // lost, the enemy timer restarted, and this object flagged destroyed.
    virtual void enemyDestroy(const cEnemy* _enemy);
    // Whether the enemy reaches this object now; every mixing class answers
    // for itself (the base never is caught).
    virtual Engine::Bool isEnemyCatch(const cEnemy* _enemy) {
        static_cast<void>(_enemy);
        return false;
    }
    virtual void onEnemyComing(const cEnemy* const _enemy) { static_cast<void>(_enemy); }

    // Reads "EnemyCrackDethSound"; empty or missing: no sound.
    void loadXML(Engine::iXML* _xml_doc);

    Engine::Bool isDestroyedByEnemy() const { return m_destroyedByEnemy; }
    Engine::iResourcePtr getCrackSound() const { return m_crackSound.get(); }

private:
    Engine::cResourceRef<Engine::iResource> m_crackSound;
    Engine::Bool m_destroyedByEnemy = false;
};
