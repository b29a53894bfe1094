#include "Game/effects/AimAchieveEffect.h"

#include "Game/level/Level.h"
#include "Sound/SoundManager.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/XML.h"

using namespace Engine;

cAimAchieveEffect::cAimAchieveEffect(cView* parent, eGoal goal, const Vector2& pos) try
    : cPyroEffect(parent), m_goal(goal) {
    cResourceRef<iXML> doc(iResourceManager::getInstance()->getXML(LAYOUT));
    if (!doc.get()) throw String("Can't read ") + LAYOUT;
    loadXML(doc.get());
    cPyroEffect::setPosition(pos);
} catch (...) {
    rethrowWithTrace("cAimAchieveEffect::cAimAchieveEffect");
}

cAimAchieveEffect::~cAimAchieveEffect() = default;

void cAimAchieveEffect::loadXML(iXML* xml) {
    QV_TRY
        // Without a particle file the effect shows nothing and reports its
        // goal in its first frame: the particle loader, which needs a file,
        // is passed over on purpose.
        if ((*xml)[u"pyro_file"].empty())
            cControl::loadXML(xml);  // NOLINT(bugprone-parent-virtual-call)
        else
            cPyroEffect::loadXML(xml);
        const WString& fanfare = (*xml)[u"FanfarSound"];
        if (!fanfare.empty()) {
            m_sound.reset(iResourceManager::getInstance()->getSound(fanfare.narrow()));
            if (iSoundManager* sound = iSoundManager::getInstance())
                if (m_sound) sound->playSoundImmediately(m_sound.get());
        }
        start(true, 0, &cAimAchieveEffect::atEnd, this);
    QV_CATCH("void cAimAchieveEffect::loadXML(iXML* xml)")
}

void cAimAchieveEffect::process() {
    QV_TRY
        cPyroEffect::process();
        // Without a life time (or an emitter) the base never ends the
        // effect: report now rather than keep the level from finishing.
        if (!m_reported && !(isStarted() && getLifeTime() > 0)) {
            atEnd(this);
            setStarted(false);
            discard(this, String("Game/effects/AimAchieveEffect.cpp process"));
        }
    QV_CATCH("void cAimAchieveEffect::process()")
}

Bool cAimAchieveEffect::atEnd(void* effect) {
    QV_TRY
        auto* self = static_cast<cAimAchieveEffect*>(effect);
        if (!self || self->m_reported) return true;
        self->m_reported = true;
        if (self->m_goal != NO_GOAL)
            if (cLevel* level = cLevel::getInstance()) level->onGoalComplete(self->m_goal);
        return true;
    QV_CATCH("Bool cAimAchieveEffect::atEnd(void* effect)")
}
