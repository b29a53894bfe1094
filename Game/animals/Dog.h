#pragma once
// cDog: the service animal that drives enemies off. The level sends the
// nearest free dog to each landed enemy (cLevel::processDogs); the dog barks
// and runs to it at twice its walking speed, drives it off on arrival and
// leaves the field with it. When the enemy is caged first, the dog gives up
// and wanders again. Every live dog is in the registry
// Engine::cRegistry<cDog>.
//
// Definition "Dog.xml" of the current world: the animal keys, "BaySound",
// "ReloadTime".
//
// Main thread only.
#include "Game/animals/ServicePet.h"
#include "Game/Tutorial/TutorialHook.h"
#include "system/ResourceRef.h"

namespace Engine {
class cChannel;
}
class cEnemy;

class cDog : public cServicePet {
public:
    // The dogs one purchase at the level's dog button brings at dog level
    // _level: one, and one more per level.
    static constexpr Engine::UInt dogsBought(Engine::UInt _level) { return 1 + _level; }

    // A negative level takes the profile's "UpDog" level of the mode.
    cDog(Engine::cView* _parent, Engine::Int _level);
    ~cDog() override;

    void loadXML(Engine::iXML* _xml_doc) override;
    void process() override;
    void enabled() override;
    void disabled() override;

    // Visible, without a target, past its reload time and on the ground.
    Engine::Bool isFree();
    // Sends the dog to the enemy; null calls it off.
    void setTarget(cEnemy* _enemy);

    static Engine::Bool taskMovingToEnemy(void* _data);
    static void taskEndMovingToEnemy(void* _data);

    cEnemy* getTarget() const { return m_target; }
    Engine::Float getReloadTime() const { return m_reloadTime; }
    Engine::Float getReloadTimer() const { return m_reloadTimer; }
    void setReloadTimer(Engine::Float _timer) { m_reloadTimer = _timer; }
    Engine::UInt getLevel() const { return m_level; }
    Engine::cChannel* getBarkChannel() const { return m_barkChannel; }
    const cTutorialHook& getDogTip() const { return m_dogTip; }

private:
    cEnemy* m_target = nullptr;
    Engine::Float m_reloadTime = 0;
    Engine::Float m_reloadTimer = 0;
    Engine::cResourceRef<Engine::iResource> m_baySound;
    gsl::owner<Engine::cChannel*> m_barkChannel = nullptr;
    Engine::UInt m_level = 0;
    // Shown at the dog once it stands on the field.
    cTutorialHook m_dogTip{Tip_Dog};
};
