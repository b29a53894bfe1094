/*
 * Creates enemies, keeps them in cRegistry from constructor to destructor, and tests whether a
 * point is within their reach.
 */
#include "Game/Enemy.h"

#include "Storage.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cEnemy::cEnemy(cView* _parent, Int _world, const eEnemy _task) : cPicture(_parent), m_task(_task) {
    // Clamps the world to a valid kind: -1 gives ENEMY_BEAR (0) and 9 gives ENEMY_INEY_GIANT (6).
    m_kind = static_cast<eEnemyKind>(_world < ENEMY_BEAR         ? ENEMY_BEAR
                                     : _world > ENEMY_INEY_GIANT ? ENEMY_INEY_GIANT
                                                                 : _world);
    cRegistry<cEnemy>::add(this);
}

cEnemy::~cEnemy() { cRegistry<cEnemy>::remove(this); }

Bool cEnemy::isInCollisionRadius(const Vector2& _point) const {
    const Float dx = _point.x - getPosition().x;
    const Float dy = _point.y - getPosition().y;
    // Comparing squares avoids a square root; with radius 5, an offset of (3, 4) gives 25 <= 25
    // and counts as inside.
    return dx * dx + dy * dy <= m_collisionRadius * m_collisionRadius;
}
