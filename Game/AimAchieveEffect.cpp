/*
 * Plays the fanfare for a met goal and reports the goal to the level. Construction sets it all
 * going: the layout is loaded, the sound plays at once and the particles start with atEnd as their
 * finish callback. A layout without a particle file takes a shorter way that discards the effect
 * and calls atEnd directly, so the goal is reported there too.
 */
#include "Game/AimAchieveEffect.h"

#include "Game/Level.h"
#include "Sound/SoundManager.h"
#include "Ui/Scavenger.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/XML.h"

using namespace Engine;

cAimAchieveEffect::cAimAchieveEffect(cView* _parent, eGoal _goal, const Vector2& _pos)
    : cPyroEffect(_parent), m_goal(_goal) {
    QV_TRY
        iXML* doc = iResourceManager::getInstance()->getXML(LAYOUT);
        try {
            loadXML(doc);
        } catch (...) {
            // The rethrow skips the release further down, so the document has to be released here
            // as well.
            doc->release();
            throw;
        }
        doc->release();
        setPosition(_pos);
    QV_CATCH("cAimAchieveEffect::cAimAchieveEffect")
}

cAimAchieveEffect::~cAimAchieveEffect() {
    if (m_sound) m_sound->release();
}

void cAimAchieveEffect::loadXML(iXML* _xml) {
    QV_TRY
        // Without a particle file there is nothing to play: the fanfare is
        // over as soon as it starts.
        const Bool silent = (*_xml)[u"pyro_file"].empty();
        if (silent) {
            // Only the control's keys: the particle part would ask for a file.
            cControl::loadXML(_xml);  // NOLINT(bugprone-parent-virtual-call)
        } else {
            cPyroEffect::loadXML(_xml);
        }
        const WString sound = (*_xml)[u"FanfarSound"];
        if (!sound.empty()) {
            iResourcePtr loaded = iResourceManager::getInstance()->getSound(sound.narrow());
            // A repeated load replaces the sound; without this release the earlier reference would
            // be lost.
            if (m_sound) m_sound->release();
            m_sound = loaded;
            if (iSoundManager* sounds = iSoundManager::getInstance())
                if (m_sound) sounds->playSoundImmediately(m_sound);
        }
        if (silent) {
            discard(this, String("cAimAchieveEffect::loadXML"));
            // The discard only queues the deletion, so atEnd can still read m_goal.
            atEnd(this);
            return;
        }
        start(true, 0, &cAimAchieveEffect::atEnd, this);
    QV_CATCH("void cAimAchieveEffect::loadXML(iXML* xml)")
}

Bool cAimAchieveEffect::atEnd(void* _effect) {
    QV_TRY
        const cAimAchieveEffect* effect = static_cast<const cAimAchieveEffect*>(_effect);
        if (effect && effect->m_goal != NO_GOAL)
            if (cLevel* level = cLevel::getInstance()) level->onGoalComplete(effect->m_goal);
        return true;
    QV_CATCH("Bool cAimAchieveEffect::atEnd(void* effect)")
}
