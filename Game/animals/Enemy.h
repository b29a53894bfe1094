#pragma once
// cEnemy: the creature the level drops onto the field to do harm. It shows
// first as a growing shadow while it screams from the sky, falls like an
// animal, lands with a boom and wanders; every "ReloadTime" seconds it
// destroys what it reaches of the enemy-destroying registry. Clicks build up
// its cage (cCage) and slow it down; a full cage turns it into a caged enemy
// (cCagedEnemy); a dog (cDog) may drive it off.
//
// Every live enemy is in the registry Engine::cRegistry<cEnemy>. At most
// three enemies scream at once; the others wait in the falling or the
// landed queue and take over the channel of a screaming enemy that goes.
// Only opened channels count towards the three: an enemy that got none
// (sound off or paused) waits in the falling queue.
//
// Definition "Game/Characters/w<world>/<name>.xml": the animal keys, "Gag",
// "ScreamSound", "MinSpeed", "CollisionRadius", "ReloadTime", "FallingSpeed",
// "Drop" (45: none), the required "Cage" element and "Text".
//
// Main thread only.
#include "Ui/ViewHandle.h"
#include "system/OrderedSet.h"
#include <set>

#include "Game/level/GameKinds.h"
#include "Game/animals/Pet.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Ui/Button.h"
#include "Ui/State.h"
#include "system/Math.h"
#include "system/ResourceRef.h"

namespace Engine {
class cChannel;
}
class cCage;
class cDog;

// The enemy kinds of the worlds; a caught one becomes its caged good
// (CAGED_GOODS).
enum eEnemyKind : Engine::Int {
    ENEMY_BEAR = 0,
    ENEMY_SMALL_CVERG = 1,
    ENEMY_YOTUN = 2,
    ENEMY_BIG_CVERG = 3,
    ENEMY_GROM_GIANT = 4,
    ENEMY_FIRE_GIANT = 5,
    ENEMY_INEY_GIANT = 6,
    ENEMY_KIND_COUNT = 7,
};

// The name of each kind's definition file, by kind.
extern const char* const ENEMY_NAMES[ENEMY_KIND_COUNT];
// The caged good of each kind, by kind.
extern const eProduct CAGED_GOODS[ENEMY_KIND_COUNT];

class cEnemy : public cPet<Engine::cAnimButton> {
public:
    typedef cPet<Engine::cAnimButton> PET;
    typedef Engine::tOrderedSet<cEnemy*> QUEUE;

    // At most this many enemies scream at once.
    static constexpr Engine::UInt MAX_SCREAMS = 3;
    // "Drop" of an enemy that leaves nothing.
    static constexpr Engine::Int NO_DROP = 45;

    // The scream channels held now, and the enemies waiting for one.
    static Engine::UInt screamCount;
    static QUEUE fallingQueue;
    static QUEUE landedQueue;

    // An enemy of the kind (kinds past the last take the last) under the
    // parent, its definition loaded, its shadow growing. Throws "EnemyCage
    // loading error" for a definition without "Cage".
    cEnemy(Engine::cView* _parent, const eEnemyKind _kind, const eEnemy _type);
    ~cEnemy() override;

    // "Game/Characters/w" + the current world + "/" + the kind's name + ".xml".
    static Engine::WString getXMLName(const eEnemyKind _kind);

    void loadXML(Engine::iXML* _xml_doc) override;
    void process() override;
    void enabled() override;
    void disabled() override;
    // The enemy never changes its picture by button state.
    void setStatePicture(Engine::eButtonState _state) override { static_cast<void>(_state); }
    void clicked() override;
    void onLanding() override;
    void onFallingFinish() override;

    // True for false; otherwise whether the enemy is on the ground.
    virtual Engine::Bool checkOnGround(Engine::Bool _check);
    // Reads the gag values; the enemy never shows a gag.
    virtual void showingGag(Engine::iXML* _gag);
    virtual void hideGag() {}

    // The full cage: a caged enemy where the enemy stood.
    void catchEnemy();
    // Driven off by its chasing dog.
    void battle();
    // Leaves the "Drop" product at the enemy's position (45: nothing).
    void dropProduct();

    // While its shadow grows the enemy is still in the sky: its body stands
    // above the screen's top edge (raised there when its height would show
    // it over the level's top bar), and it falls into sight from there.
    void keepInTheSky();
    static Engine::Bool taskChangeShadowSize(void* _data);
    static void taskEndChangetShadowSize(void* _data);

    // Within the collision radius of the enemy's position (the edge included).
    Engine::Bool isInCollisionRadius(const Engine::Vector2& _pos) const;

    // 25 at the shadow's start, 75 when it is full (and with no shadow time).
    Engine::UInt getScreamVolume() const;
    // The walking speed from the base speed and the cage's fill.
    void updateSpeed();
    // Stands the cage around the intruder as it is drawn: raised by its
    // height, shifted by its offset (a floating intruder's body included).
    void placeCage();

    eEnemyKind getEnemyKind() const { return m_enemyKind; }
    eEnemy getTask() const { return m_task; }
    // The three giants.
    Engine::Bool isGiant() const { return m_enemyKind >= ENEMY_GROM_GIANT && m_enemyKind <= ENEMY_INEY_GIANT; }
    Engine::Float getCollisionRadius() const { return m_collisionRadius; }
    void setCollisionRadius(Engine::Float _radius) { m_collisionRadius = _radius; }
    Engine::Float getReloadTime() const { return m_reloadTime; }
    Engine::Float getReloadTimer() const { return m_reloadTimer; }
    Engine::Float getBaseSpeed() const { return m_baseSpeed; }
    Engine::Float getMinSpeed() const { return m_minSpeed; }
    Engine::Float getShadowTime() const { return m_shadowTime; }
    Engine::Float getShadowClock() const { return m_shadowClock; }
    Engine::Bool isCageStarted() const { return m_cageStarted; }
    // The dog running to this enemy while it lives.
    cDog* getChasingDog() const { return m_chasingDog.get(); }
    void setChasingDog(cDog* _dog);
    cCage* getCage() const { return m_cage; }
    Engine::UInt getDestroyedCount() const { return m_destroyedCount; }
    Engine::cChannel* getScreamChannel() const { return m_screamChannel; }
    Engine::Int getDrop() const { return m_drop; }
    // Caught or driven off: clicks and passes do nothing any more.
    Engine::Bool isGone() const { return m_gone; }
    const cTutorialHook& getBearTip() const { return m_bearTip; }
    const cTutorialHook& getCatchTip() const { return m_catchTip; }

private:
    // Runs one destruction pass over the enemy-destroying registry.
    void destroyPass();
    // Hands the scream channel on, or leaves the queues.
    void releaseScream() noexcept;

    eEnemyKind m_enemyKind;
    eEnemy m_task;
    Engine::Float m_reloadTimer = 0;
    Engine::Float m_minSpeed = 0;
    Engine::Float m_baseSpeed = 0;
    Engine::Float m_collisionRadius = 0;
    Engine::Float m_reloadTime = 0;
    Engine::Vector2 m_shadowGrowth{0, 0};
    Engine::Vector2 m_shadowFullSize{0, 0};
    Engine::Float m_shadowTime = 0;
    Engine::Float m_shadowClock = 0;
    Engine::Bool m_cageStarted = false;
    Engine::tViewHandle<cDog> m_chasingDog;
    cCage* m_cage = nullptr;
    Engine::UInt m_destroyedCount = 0;
    Engine::Bool m_announcePending = true;
    Engine::cResourceRef<Engine::iResource> m_screamSound;
    gsl::owner<Engine::cChannel*> m_screamChannel = nullptr;
    Engine::Float m_gagDelay = 0;
    Engine::Float m_gagLength = 0;
    Engine::Float m_gagMinLength = 0;
    Engine::cState m_gagLook;
    Engine::Int m_drop = NO_DROP;
    Engine::Bool m_gone = false;
    // On the ground: the blocking tip about enemies, then, once that was
    // shown, the flying tip that says how to catch one.
    cTutorialHook m_bearTip{Tip_Bear};
    cTutorialHook m_catchTip{Tip_CatchEnemy};
};
