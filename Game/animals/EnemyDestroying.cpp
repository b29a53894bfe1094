/*
 * Ties the loss of a field object to an enemy to the level's bookkeeping. The object itself stays
 * alive here, so an override that wants it gone has to discard it after calling the base.
 */
#include "Game/animals/EnemyDestroying.h"

#include "Game/level/Level.h"
#include "Sound/SoundManager.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/XML.h"

using namespace Engine;

cEnemyDestroying::~cEnemyDestroying() = default;

void cEnemyDestroying::loadXML(iXML* _xml_doc) {
    QV_TRY
        const WString path = (*_xml_doc)[u"EnemyCrackDethSound"];
        // Returns before the reset, so an empty name leaves the present sound as it is.
        if (path.empty()) return;
        iResourcePtr sound = cResourceManager::getInstance()->getSound(path.narrow());
        m_crackSound.reset(sound);
    QV_CATCH("void cEnemyDestroying::loadXML(iXML *xml_doc)")
}

void cEnemyDestroying::enemyDestroy(const cEnemy* _enemy) {
    QV_TRY
        static_cast<void>(_enemy);
        if (m_crackSound)
            if (iSoundManager* sound = iSoundManager::getInstance()) sound->playSoundImmediately(m_crackSound.get());
        if (cLevel* level = cLevel::getInstance()) {
            level->setAwardFlag(cLevel::AWARD_FLAG_NOTHING_LOST, false);
            level->addObjectLost();
            level->setEnemyTimer(0.0f);
        }
        // Set even without a level; nothing in this class clears it.
        m_destroyedByEnemy = true;
    QV_CATCH("cEnemyDestroying::enemyDestroy")
}
