#pragma once
// cEnemy: an enemy of the field. This is the part the goods need: its kind,
// its task, its position and its reach; every live enemy is in the
// registry Engine::cRegistry<cEnemy>. Falling, walking, fighting and cages
// join it separately.
//
// Main thread only.
#include "Game/GameKinds.h"
#include "Ui/Picture.h"
#include "system/Math.h"

// The enemy kinds of the worlds; a caged enemy is the good
// PRODUCT_FIRST_CAGED + kind.
enum eEnemyKind : Engine::Int {
    ENEMY_BEAR = 0,
    ENEMY_SMALL_CVERG = 1,
    ENEMY_YOTUN = 2,
    ENEMY_BIG_CVERG = 3,
    ENEMY_GROM_GIANT = 4,
    ENEMY_FIRE_GIANT = 5,
    ENEMY_INEY_GIANT = 6,
};

class cEnemy : public Engine::cPicture {
public:
    // An enemy of world _world's kind (worlds past the last kind take the
    // last) with its task.
    cEnemy(Engine::cView* _parent, Engine::Int _world, const eEnemy _task);
    ~cEnemy() override;

    eEnemyKind getKind() const { return m_kind; }
    void setKind(eEnemyKind _kind) { m_kind = _kind; }
    eEnemy getTask() const { return m_task; }
    // The three giants.
    Engine::Bool isGiant() const { return m_kind >= ENEMY_GROM_GIANT && m_kind <= ENEMY_INEY_GIANT; }

    Engine::Float getCollisionRadius() const { return m_collisionRadius; }
    void setCollisionRadius(Engine::Float _radius) { m_collisionRadius = _radius; }
    // The point lies within the collision radius of the enemy's position
    // (the edge included).
    Engine::Bool isInCollisionRadius(const Engine::Vector2& _point) const;

private:
    eEnemyKind m_kind = ENEMY_BEAR;
    eEnemy m_task = ENEMY_TASK_0;
    Engine::Float m_collisionRadius = 0;
};
