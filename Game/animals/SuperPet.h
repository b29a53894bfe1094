#pragma once
// cSuperPet: the super animals (Bull, Unicorn, IneyHorse, FireHorse,
// Heydrum). They do not graze: each eats one food good of its own (its kind
// + 27) lying on the field. A super animal walks, drills its product in a
// production phase of "ProduceTime" seconds with a looping drill sound, and
// when hungry it stands and calls (state 3 once, then state 1) until its
// food lies free on the field, runs to the nearest at twice its speed, holds
// it against the cats and the other animals, and eats it for "EatTime"
// seconds. Hunger comes before production; life stops at 0 and the animal
// never dies; enemies neither take nor frighten it.
//
// Definition: the production animal's file, read again for "ProduceTime"
// (0 when absent: the phase ends in its first frame and the product drops
// at once), "EatTime" (1 s), "DrillSound", "BeforeJumpWaiting" and
// "BetweenJumpTime" (kept). A missing drill or idle sound plays nothing.
//
// Main thread only.
#include "Game/animals/ProductionPet.h"
#include "Sound/Channel.h"
#include "Ui/ViewHandle.h"

class cProduct;

class cSuperPet : public cProductionPet {
public:
    enum eActivity : Engine::Int { WALKING = 0, RUNNING = 1, EATING = 2, PRODUCING = 3, CALLING = 4 };
    enum eAnimState : Engine::Int { STATE_EAT = 0, STATE_WAIT = 1, STATE_PRODUCE = 2, STATE_CALL = 3 };

    cSuperPet(Engine::cView* _parent, const ePet _type);
    ~cSuperPet() override;

    // Only the super animal's own keys.
    void loadXML(Engine::iXML* _xml_doc) override;
    void process() override;
    void enabled() override;
    void disabled() override;
    void setOnGround() override;
    void onFallingFinish() override;
    void showingGag(Engine::iXML* _gag, Engine::Bool _hit) override;
    void hideGag() override;
    void onHungry() override;
    void onProduction() override;
    Engine::Bool isEnemyCatch(const cEnemy* _enemy) override;
    void onEnemyComing(const cEnemy* const _enemy) override;
    void enemyDestroy(const cEnemy* _enemy) override;

    void bearMoving();
    void bearProducing();
    void bearAlarming();
    void bearFastMoving(cProduct* _food);
    void bearEating();

    // The feed of its kind.
    eProduct getFood() const { return animalKind(m_pet) ? animalKind(m_pet)->food : PRODUCT_NONE; }
    // The food it runs to or holds, while that very good lives.
    cProduct* getHeldFood() const { return m_heldFood.get(); }
    Engine::Float getEatTime() const { return m_eatTime; }
    Engine::Float getProduceTime() const { return m_produceTime; }
    Engine::Float getProduceTimer() const { return m_produceTimer; }
    Engine::Float getBeforeJumpWaiting() const { return m_beforeJumpWaiting; }
    Engine::Float getBetweenJumpTime() const { return m_betweenJumpTime; }
    Engine::iResourcePtr getDrillSound() const { return m_drillSound.get(); }
    Engine::cChannel* getDrillLoop() const { return m_drillLoop; }

private:
    static Engine::Bool taskMoving(void* _data);
    static void taskEndMoving(void* _data);
    static void taskStartProducing(void* _data);
    static Engine::Bool taskProducing(void* _data);
    static void taskEndProducing(void* _data);
    static void taskStartAlarming(void* _data);
    static Engine::Bool taskAlarming(void* _data);
    static void taskEndAlarming(void* _data);
    static void taskStartFastMoving(void* _data);
    static Engine::Bool taskFastMoving(void* _data);
    static void taskEndFastMoving(void* _data);
    static void taskStartEating(void* _data);
    static Engine::Bool taskEating(void* _data);
    static void taskEndEating(void* _data);
    void stopDrill();

    // A good may end while it is held (it expires, an enemy takes it) and
    // another be made at its address: the handle never names that one.
    Engine::tViewHandle<cProduct> m_heldFood;
    Engine::Float m_eatTime = 1.0f;
    Engine::Float m_eatTimer = 0;
    Engine::cResourceRef<Engine::iResource> m_drillSound;
    gsl::owner<Engine::cChannel*> m_drillLoop = nullptr;
    // Without "ProduceTime" a phase lasts no time.
    Engine::Float m_produceTime = 0;
    Engine::Float m_produceTimer = 0;
    Engine::Float m_beforeJumpWaiting = 0;
    Engine::Float m_betweenJumpTime = 0;
};
