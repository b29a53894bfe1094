/*
 * Runs the dog's chase as a task: setTarget links dog and enemy and starts the bark and the run,
 * taskMovingToEnemy steps towards the enemy until it is reached or the target is gone, and
 * taskEndMovingToEnemy settles the outcome. Dog and enemy point at each other, so whichever goes
 * first has to clear the other's pointer. The reload timer, read through isFree, decides when the
 * next chase may start.
 */
#include "Game/animals/Dog.h"

#include "Common/GameMode.h"
#include "Game/animals/Enemy.h"
#include "Game/level/Level.h"
#include "Game/buildings/Upgrade.h"
#include "Sound/Channel.h"
#include "Sound/SoundManager.h"
#include "Storage.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

cDog::cDog(cView* _parent, Int _level) : cServicePet(_parent, GLOBAL_PET_DOG) {
    QV_TRY
        m_level = _level < 0 ? cProfile::getUInt(modeKey(cUpgrade::itemNames[cUpgrade::UpDog]))
                             : static_cast<UInt>(_level);
        {
            const cResourceRef<iXML> xml(cResourceManager::getInstance()->getXML(getXMLName(GLOBAL_PET_DOG).narrow()));
            loadXML(xml.get());
        }
        cRegistry<cDog>::add(this);
    QV_CATCH("cDog::cDog(cView *_parent)")
}

cDog::~cDog() {
    cRegistry<cDog>::remove(this);
    // The enemy forgets a dog that goes while running to it.
    if (m_target && m_target->getChasingDog() == this) m_target->setChasingDog(nullptr);
    m_target = nullptr;
    delete m_barkChannel;
    m_barkChannel = nullptr;
}

void cDog::loadXML(iXML* _xml_doc) {
    QV_TRY
        cServicePet::loadXML(_xml_doc);
        const iXML& xml = *_xml_doc;
        const WString bay = xml[u"BaySound"];
        // Without a sound name the reference stays empty, and setTarget then opens no channel.
        if (!bay.empty()) m_baySound.reset(cResourceManager::getInstance()->getSound(bay.narrow()));
        fromString(m_reloadTime, xml[u"ReloadTime"]);
    QV_CATCH("cDog::loadXML")
}

void cDog::process() {
    QV_TRY
        cServicePet::process();
        if (!isOnGround()) return;
        const Vector2 ground = getGroundPosition();
        m_dogTip.tryShowBlockingTip(cLevel::getInstance(), &ground);
        if (m_target && !m_target->isOnGround()) return;
        const Float dt = frameDt();
        rollAnimation(dt);
        // The timer stops once the dog is free: with a reload time of 5 it halts just above 5 and
        // the dog stays ready.
        if (!isFree()) m_reloadTimer += dt;
    QV_CATCH("cDog::process")
}

Bool cDog::isFree() { return isOwnVisible() && !m_target && m_reloadTime < m_reloadTimer && getOnGroundState() != 0; }

void cDog::setTarget(cEnemy* _enemy) {
    QV_TRY
        if (_enemy) {
            m_target = _enemy;
            _enemy->setChasingDog(this);
            if (m_baySound && !m_barkChannel)
                if (iSoundManager* sounds = iSoundManager::getInstance())
                    m_barkChannel = sounds->playSound(m_baySound.get(), true, true);
            setTask(new cTask(&cDog::taskMovingToEnemy, this, nullptr, &cDog::taskEndMovingToEnemy));
            return;
        }
        // The chase task is not cancelled here: its next step finds no target and ends, and
        // taskEndMovingToEnemy sends the dog wandering.
        m_target = nullptr;
        delete m_barkChannel;
        m_barkChannel = nullptr;
    QV_CATCH("void cDog::setTarget")
}

Bool cDog::taskMovingToEnemy(void* _data) {
    QV_TRY
        cDog* dog = static_cast<cDog*>(_data);
        // Chasing is not waiting: the dog waits a full reload time after it.
        dog->m_reloadTimer = 0;
        cEnemy* target = dog->m_target;
        if (!target) return true;
        if (target->isInCollisionRadius(dog->getPosition())) return true;
        Vector2 d = target->getPosition() - dog->getPosition();
        d.normalize();
        dog->applyDirection(d);
        const Float s = 2.0f * frameDt();
        // A frame without time must leave here: a zero step makes the product below 0, which would
        // count as arrival and jump the dog onto the enemy.
        if (s == 0) return false;
        const Vector2 step = d * dog->getSpeed() * s;
        dog->rollAnimation(s);
        const Vector2 moved = dog->getPosition() + step;
        dog->setPosition(moved);
        const Vector2 ahead = target->getPosition() - moved;
        // The product is zero or less once the step has reached or passed the enemy. With the
        // enemy 3 away and a step of 5, ahead is -2 and the product -10, so the dog is put exactly
        // on the enemy instead of running past it.
        if (ahead.x * step.x + ahead.y * step.y <= 0) {
            dog->setPosition(target->getPosition());
            return true;
        }
        return false;
    QV_CATCH("Bool cDog::taskMovingToEnemy")
}

void cDog::taskEndMovingToEnemy(void* _data) {
    QV_TRY
        cDog* dog = static_cast<cDog*>(_data);
        if (dog->m_target) {
            // battle() calls back into setTarget(nullptr), which ends the bark and clears
            // m_target, so the target must not be used after this call.
            dog->m_target->battle();
            dog->hide();
            discard(dog, String("Dog.cpp:") + std::to_string(__LINE__));
            return;
        }
        dog->defaultMoving();
    QV_CATCH("void cDog::taskEndMovingToEnemy")
}

void cDog::enabled() {
    QV_TRY
        cServicePet::enabled();
        if (m_barkChannel && m_barkChannel->isPaused()) m_barkChannel->play();
    QV_CATCH("cDog::enabled()")
}

void cDog::disabled() {
    QV_TRY
        cServicePet::disabled();
        // The channel is only paused, so enabled() can resume the same bark.
        if (m_barkChannel && m_barkChannel->isPlaying()) m_barkChannel->pause();
    QV_CATCH("cDog::disabled()")
}
