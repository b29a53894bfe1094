// cLevel: enemies entering the level, the rules that send them, and the
// dogs that chase them.
#include <string>
#include <vector>

#include "Game/animals/Dog.h"
#include "Game/animals/Enemy.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Storage.h"
#include "Ui/Random.h"
#include "system/ErrorTrace.h"
#include "system/Random.h"
#include "system/ResourceManager.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The wait is compared with a sum of the _dt values given to processEnemies, and the sum must
// exceed it: at exactly 30 the goals are not looked at yet.
constexpr Float GOAL_CHECK_TIME = 30.0f;
// Dogs at this squared distance or more are never sent.
constexpr Float DOG_REACH = 100000.0f;

// Goals that need enemies: goods only enemies bring, caged enemies, and
// the animals an enemy's drop grows.
Bool needsEnemies(Int _goal) {
    return (_goal >= 19 && _goal <= 23) || (_goal >= 39 && _goal <= 45) || _goal == 47 || _goal == 49 || _goal == 51;
}

}  // namespace

// The checks' timers are process-wide: a new level does not restart them.
void cLevel::resetEnemyStatics() {
    // Only the two check timers start again here. The press counts and the empty-well streak in
    // the same static record keep their values.
    processStatics().moneyCheckTimer = 0;
    processStatics().goalCheckTimer = 0;
}

// A missing or empty RunningSound resets the sound to null, so one kept from an earlier load does
// not stay in use.
void cLevel::loadEnemyParameters(iXML* _xml) {
    QV_TRY
        const WString running = (*_xml)[u"RunningSound"];
        m_runningSound.reset(running.empty() ? nullptr : cResourceManager::getInstance()->getSound(running.narrow()));
    QV_CATCH("cLevel::loadEnemyParameters")
}

// fallEnemy takes a random number modulo the count of positions, so an empty list has to be
// refused before that division.
void cLevel::checkEnemyFallPositions() const {
    if (m_enemyFallPositions.empty()) throw String("CAN'T LOAD ENEMY POSITIONS");
}

// The type comes from the front of the schedule, which is only read here; processEnemies removes
// the entry afterwards. With no schedule left the type is a random 0, 1 or 2.
void cLevel::createEnemy(Int _reason) {
    QV_TRY
        const eEnemy task = m_enemySchedule.empty() ? static_cast<eEnemy>(randomNext() % 3)
                                                    : m_enemySchedule.begin()->second;
        fallEnemy(task, _reason);
        ++m_enemiesCreated;
    QV_CATCH("cLevel::createEnemy")
}

void cLevel::fallEnemy(const eEnemy _type, Int _reason) {
    QV_TRY
        static_cast<void>(_reason);
        checkEnemyFallPositions();
        Int world = 0;
        if (cLevels* levels = cLevels::getInstance()) world = levels->getCurrentWorld();
        // The world number is used directly as the enemy kind, so the two must be numbered alike.
        // Without a cLevels instance it stays 0.
        cEnemy* enemy = treeOwned(new cEnemy(this, static_cast<eEnemyKind>(world), _type));
        const size_t index = static_cast<size_t>(randomNext()) % m_enemyFallPositions.size();
        enemy->setPosition(m_enemyFallPositions[index]);
        enemy->keepInTheSky();
        enemy->setFallingDelay(randomFloat(m_enemyFallDelay.x, m_enemyFallDelay.y));
        m_enemyFallen = true;
    QV_CATCH("void cLevel::fallEnemy(const eEnemy _type)")
}

// A scheduled enemy is created m_enemyShadowChangeTime before its listed time: with a time of 60
// and a lead of 5 it is sent once the level time reaches 55. One entry is handled per call, so
// entries due together go on successive calls.
void cLevel::processEnemies(Float _dt) {
    QV_TRY
        if (!m_enemySchedule.empty() && m_enemySchedule.begin()->first - m_enemyShadowChangeTime <= m_levelTime) {
            createEnemy(0);
            if (!m_enemySchedule.empty()) m_enemySchedule.erase(m_enemySchedule.begin());
        }
        processStuckPlayer(_dt);
        Float& goalTimer = processStatics().goalCheckTimer;
        goalTimer += _dt;
        if (goalTimer > GOAL_CHECK_TIME) {
            goalTimer = 0;
            // Runs after the schedule step, so a schedule whose last entry was just used already
            // counts as empty. However many goals need enemies, one check sends a single enemy.
            if (m_enemySchedule.empty())
                for (const cLevels::sGoal& goal : m_goals)
                    if (needsEnemies(goal.Type)) {
                        createEnemy(0);
                        break;
                    }
        }
    QV_CATCH("void cLevel::processEnemies(Float _dt)")
}

void cLevel::processDogs() {
    // The enemies are walked over a copy, so the loop holds even if sending a dog changes the
    // registry.
    QV_TRY
        const std::vector<cEnemy*> enemies(cRegistry<cEnemy>::storage.begin(), cRegistry<cEnemy>::storage.end());
        for (cEnemy* enemy : enemies) {
            if (!enemy->isOwnVisible() || enemy->getChasingDog() || !enemy->isOnGround()) continue;
            cDog* best = nullptr;
            // Distances stay squared, so no root is taken: a dog 300 units away gives 90000 and
            // may go, one 320 away gives 102400 and may not.
            Float bestDistance = DOG_REACH;
            for (cDog* dog : cRegistry<cDog>::storage) {
                if (!dog->isFree()) continue;
                const Vector2 d = dog->getPosition() - enemy->getPosition();
                const Float distance = d.x * d.x + d.y * d.y;
                // The strict comparison keeps the dog found first when two are equally near.
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = dog;
                }
            }
            if (best) best->setTarget(enemy);
        }
        // Comes after the sending, so that isFree() already reflects the targets just given and
        // only dogs left without an enemy have their timer zeroed.
        for (cDog* dog : cRegistry<cDog>::storage)
            if (dog->isFree()) dog->setReloadTimer(0);
    QV_CATCH("void cLevel::processDogs")
}
