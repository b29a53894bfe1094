/*
 * Runs a super animal as a chain of tasks: walking, producing, calling, running to food and
 * eating. Each bear method installs a cTask with static callbacks that get the animal back from
 * their void pointer, and the end callback chooses the next task. process() advances the
 * production timer and the hunger that the walking task tests to decide when to stop. The handle
 * m_heldFood carries the chosen good from calling through running to eating, and it is checked
 * again before use because the good may go at any time between.
 */
#include "Game/animals/SuperPet.h"

#include <string>

#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Sound/SoundManager.h"
#include "Ui/Random.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Valid because every task here is created with a cSuperPet's own this as its data.
cSuperPet* self(void* _data) { return static_cast<cSuperPet*>(_data); }

// The held good, while it is the one chosen and still lies on the field (not
// handed to the deferred deletion this frame).
cProduct* onField(const tViewHandle<cProduct>& _food) {
    // A queued good still exists, so the handle still resolves to it; without the queue test the
    // animal could reserve or eat a good that is about to be deleted.
    cProduct* product = _food.get();
    if (!product || !cLevel::getInstance() || cScavenger::isQueued(product)) return nullptr;
    return product;
}

}  // namespace

// The qualified call reads only this class's keys, in a second pass over the same file.
cSuperPet::cSuperPet(cView* _parent, const ePet _type) : cProductionPet(_parent, _type) {
    QV_TRY
        const cResourceRef<iXML> xml(iResourceManager::getInstance()->getXML(getXMLName(_type).narrow()));
        cSuperPet::loadXML(xml.get());
    QV_CATCH("cSuperPet::cSuperPet")
}

// Frees the good the animal was running to, so that others may take it, and ends the drill loop,
// which the animal owns. The outer catch logs an error instead of letting it leave the destructor,
// which would end the program.
cSuperPet::~cSuperPet() {
    try {
        QV_TRY
            if (cProduct* food = onField(m_heldFood)) food->setReserved(false);
            m_heldFood.reset();
            stopDrill();
        QV_CATCH("cSuperPet::~cSuperPet")
    } catch (...) {
        logError(errorTrace());
        clearErrorTrace();
    }
}

void cSuperPet::loadXML(iXML* _xml_doc) {
    QV_TRY
        const iXML& xml = *_xml_doc;
        fromString(m_produceTime, xml[u"ProduceTime"]);
        fromString(m_beforeJumpWaiting, xml[u"BeforeJumpWaiting"]);
        fromString(m_betweenJumpTime, xml[u"BetweenJumpTime"]);
        fromString(m_eatTime, xml[u"EatTime"]);
        const WString drill = xml[u"DrillSound"];
        // Without a name the sound stays unset and taskStartProducing starts no loop.
        if (!drill.empty()) m_drillSound.reset(iResourceManager::getInstance()->getSound(drill.narrow()));
    QV_CATCH("cSuperPet::loadXML")
}

void cSuperPet::process() {
    QV_TRY
        // The template's frame: the production animal's grazing rules are not ours.
        PET::process();  // NOLINT(bugprone-parent-virtual-call)
        const Float dt = frameDt();
        if (getOnGroundState() != 0) {
            keepLifeBarShown();
            m_lifeBar->setCurrentValue(m_life);
            m_lifeBar->setDeep(getDeep() + 0.1f);
        }
        if (m_dead) return;
        // Time spent calling, running or producing does not bring the next product nearer.
        if (m_activity == WALKING || m_activity == EATING) m_productionTimer += dt;
        // While the producing picture shows, hunger stands still too. If that state has no
        // picture, life goes on falling during the phase.
        if (isState(STATE_PRODUCE) && m_animStates[STATE_PRODUCE].getPicture()) return;
        if (m_activity == WALKING) {
            // With a part of 0.5 and a value of 100 the animal is hungry below 50, not at 50. The
            // flag is worked out only while walking, so it stays set through calling and running
            // until taskEndEating clears it.
            m_hungry = m_life < m_hungryPart * m_hungryValue;
            if (m_hungry) onHungry();
        }
        if (m_activity != EATING) {
            m_life -= m_hungrySpeed * dt;
            if (m_life < 0) m_life = 0;
        }
    QV_CATCH("cSuperPet::process")
}

// Clears the pointer after the delete, so it can be called again with no loop running, as
// taskStartProducing and the destructor may do.
void cSuperPet::stopDrill() {
    if (!m_drillLoop) return;
    delete m_drillLoop;
    m_drillLoop = nullptr;
}

// The loop exists only around a production phase; it pauses and resumes with the animal.
void cSuperPet::enabled() {
    QV_TRY
        cProductionPet::enabled();
        if (m_drillLoop) m_drillLoop->play();
    QV_CATCH("cSuperPet::enabled")
}

void cSuperPet::disabled() {
    QV_TRY
        cProductionPet::disabled();
        if (m_drillLoop) m_drillLoop->pause();
    QV_CATCH("cSuperPet::disabled")
}

// Lands the animal at once: drops the falling shadow, sets the final height, then takes the same
// path as a finished fall, which starts the walk.
void cSuperPet::setOnGround() {
    QV_TRY
        if (m_shadow) {
            cFieldObject<cPicture>* shadow = m_shadow;
            m_shadow = nullptr;
            discard(shadow, whereText("Game\\SuperPet"));
        }
        setHeightOffset(getFinalHeightOffset());
        onFallingFinish();
    QV_CATCH("cSuperPet::setOnGround")
}

void cSuperPet::onFallingFinish() {
    QV_TRY
        PET::onFallingFinish();  // NOLINT(bugprone-parent-virtual-call)
        bearMoving();
    QV_CATCH("cSuperPet::onFallingFinish")
}

// A super animal shows no gag, so both gag calls do nothing.
void cSuperPet::showingGag(iXML*, Bool) {}

void cSuperPet::hideGag() {}

void cSuperPet::onHungry() {
    QV_TRY
        if (m_activity == RUNNING) return;
        const Vector2 ground = getGroundPosition();
        m_hungryTip.tryShowBlockingTip(cLevel::getInstance(), &ground);
    QV_CATCH("cSuperPet::onHungry")
}

void cSuperPet::onProduction() {
    QV_TRY
        cProductionPet::onProduction();
    QV_CATCH("cSuperPet::onProduction")
}

Bool cSuperPet::isEnemyCatch(const cEnemy*) { return false; }

void cSuperPet::onEnemyComing(const cEnemy* const) {}

void cSuperPet::enemyDestroy(const cEnemy* _enemy) {
    QV_TRY
        cProductionPet::enemyDestroy(_enemy);
    QV_CATCH("cSuperPet::enemyDestroy")
}

// ---- walking

void cSuperPet::bearMoving() {
    QV_TRY
        m_onGroundState = 1;
        // Without a level the previous target stays.
        if (cLevel* level = cLevel::getInstance()) m_walkTarget = level->getMovingZone().getRandPos();
        // There is no start callback, so the animation and the activity are set right here.
        setTask(new cTask(&cSuperPet::taskMoving, this, nullptr, &cSuperPet::taskEndMoving));
        setAnimPosition(0);
        m_activity = WALKING;
    QV_CATCH("cSuperPet::bearMoving")
}

// Ends on arrival, when production is due or when hunger sets in. With a period of 10 and a factor
// between 0.75 and 1.25, production falls due after 7.5 to 12.5 seconds of walking and eating.
Bool cSuperPet::taskMoving(void* _data) {
    cSuperPet* pet = self(_data);
    pet->checkTutorial();
    const Bool arrived = pet->moving(pet->m_walkTarget, frameDt());
    return arrived || pet->m_productionFactor * pet->m_productionPeriod <= pet->m_productionTimer || pet->m_hungry;
}

// Hunger is tested first. The production timer is kept meanwhile, so a product already due follows
// the meal. Plain arrival just picks a new target.
void cSuperPet::taskEndMoving(void* _data) {
    cSuperPet* pet = self(_data);
    if (pet->m_hungry)
        pet->bearAlarming();
    else if (pet->m_productionFactor * pet->m_productionPeriod <= pet->m_productionTimer)
        pet->bearProducing();
    else
        pet->bearMoving();
}

// ---- producing

void cSuperPet::bearProducing() {
    QV_TRY
        setTask(
            new cTask(&cSuperPet::taskProducing, this, &cSuperPet::taskStartProducing, &cSuperPet::taskEndProducing));
    QV_CATCH("cSuperPet::bearProducing")
}

void cSuperPet::taskStartProducing(void* _data) {
    cSuperPet* pet = self(_data);
    pet->setAnimPosition(0);
    pet->m_produceTimer = 0;
    pet->m_activity = PRODUCING;
    // Ends a loop still held from an earlier phase before the pointer is overwritten.
    pet->stopDrill();
    // A drill sound that did not load plays nothing.
    if (pet->m_drillSound)
        if (iSoundManager* sounds = iSoundManager::getInstance())
            pet->m_drillLoop = sounds->playSound(pet->m_drillSound.get(), true, true);
    if (pet->m_animStates[STATE_PRODUCE].getPicture() && !pet->isState(STATE_PRODUCE)) pet->showState(STATE_PRODUCE);
}

Bool cSuperPet::taskProducing(void* _data) {
    cSuperPet* pet = self(_data);
    const Float dt = frameDt();
    pet->rollAnimation(dt);
    pet->m_produceTimer += dt;
    return pet->m_produceTimer >= pet->m_produceTime;
}

void cSuperPet::taskEndProducing(void* _data) {
    cSuperPet* pet = self(_data);
    pet->onProduction();
    // Reset before bearMoving, or the new walk would end at once and produce again. The new factor
    // varies the next interval.
    pet->m_productionTimer = 0;
    pet->m_productionFactor = randomFloat(0.75f, 1.25f, 0);
    pet->bearMoving();
    pet->stopDrill();
}

// ---- calling for food

void cSuperPet::bearAlarming() {
    QV_TRY
        setTask(new cTask(&cSuperPet::taskAlarming, this, &cSuperPet::taskStartAlarming, &cSuperPet::taskEndAlarming));
    QV_CATCH("cSuperPet::bearAlarming")
}

void cSuperPet::taskStartAlarming(void* _data) {
    cSuperPet* pet = self(_data);
    pet->setAnimPosition(0);
    pet->m_activity = CALLING;
    // The animal stands while it calls; taskEndAlarming starts the dust again.
    if (pet->m_dust) pet->m_dust->setStarted(false);
    // An idle sound that did not load plays nothing.
    if (pet->m_idleSound)
        if (iSoundManager* sounds = iSoundManager::getInstance()) sounds->playSoundImmediately(pet->m_idleSound.get());
    if (pet->m_animStates[STATE_CALL].getPicture() && !pet->isState(STATE_CALL)) pet->showState(STATE_CALL);
}

Bool cSuperPet::taskAlarming(void* _data) {
    cSuperPet* pet = self(_data);
    pet->rollAnimation(frameDt());
    if (pet->m_animStates[STATE_CALL].getPicture() && pet->isState(STATE_CALL) &&
        pet->getAnimPosition() >= pet->getAnimLength()) {
        pet->showState(STATE_WAIT);
        pet->setAnimPosition(0);
    }
    cLevel* level = cLevel::getInstance();
    // Searched anew each frame. The good is only noted here; bearFastMoving reserves it.
    pet->m_heldFood = level ? level->getNearestProduct(pet->getPosition(), pet->getFood()) : nullptr;
    return pet->m_heldFood.get() != nullptr;
}

void cSuperPet::taskEndAlarming(void* _data) {
    cSuperPet* pet = self(_data);
    // If the good has ended since, this passes null: the animal runs to its old target and then
    // calls again.
    pet->bearFastMoving(pet->m_heldFood.get());
    if (pet->m_dust) pet->m_dust->setStarted(true);
}

// ---- running to the food

void cSuperPet::bearFastMoving(cProduct* _food) {
    QV_TRY
        m_onGroundState = 1;
        m_heldFood = _food;
        if (_food) {
            // The position is taken once, and reserving the good keeps the others off it during
            // the run.
            m_walkTarget = _food->getPosition();
            _food->setReserved(true);
        }
        setTask(new cTask(&cSuperPet::taskFastMoving, this, &cSuperPet::taskStartFastMoving,
                          &cSuperPet::taskEndFastMoving));
    QV_CATCH("cSuperPet::bearFastMoving")
}

void cSuperPet::taskStartFastMoving(void* _data) {
    cSuperPet* pet = self(_data);
    pet->setAnimPosition(0);
    pet->setSpeed(pet->m_hungryWalkSpeed);
    pet->m_activity = RUNNING;
    // Speeds of 20 and 40 give a rate of 2, so the steps match the faster run; a normal speed of 0
    // gives 1 and avoids the division.
    pet->setWalkAnimRate(pet->m_normalSpeed > 0 ? pet->m_hungryWalkSpeed / pet->m_normalSpeed : 1.0f);
}

Bool cSuperPet::taskFastMoving(void* _data) {
    cSuperPet* pet = self(_data);
    return pet->moving(pet->m_walkTarget, frameDt());
}

// The run goes to its end even if the food disappears on the way; only here is it checked. If it
// is gone, the animal is still hungry and calls again. Speed and rate are restored in both cases.
void cSuperPet::taskEndFastMoving(void* _data) {
    cSuperPet* pet = self(_data);
    pet->setWalkAnimRate(1.0f);
    pet->setSpeed(pet->m_normalSpeed);
    if (onField(pet->m_heldFood)) {
        pet->bearEating();
        return;
    }
    pet->m_heldFood.reset();
    pet->bearAlarming();
}

// ---- eating

void cSuperPet::bearEating() {
    QV_TRY
        setTask(new cTask(&cSuperPet::taskEating, this, &cSuperPet::taskStartEating, &cSuperPet::taskEndEating));
    QV_CATCH("cSuperPet::bearEating")
}

void cSuperPet::taskStartEating(void* _data) {
    cSuperPet* pet = self(_data);
    pet->setAnimPosition(0);
    pet->m_eatTimer = 0;
    pet->m_activity = EATING;
    if (cProduct* food = onField(pet->m_heldFood)) {
        // The handle is cleared first, so the animal no longer refers to a good that is on its way
        // to deletion.
        pet->m_heldFood.reset();
        food->hide();
        discard(food, whereText("Game\\SuperPet"));
    }
    if (!pet->isState(STATE_EAT)) pet->showState(STATE_EAT);
}

Bool cSuperPet::taskEating(void* _data) {
    cSuperPet* pet = self(_data);
    const Float dt = frameDt();
    pet->m_eatTimer += dt;
    // The time must be exceeded: with 1 second and frames of 0.25 the fourth frame reaches 1.0 and
    // goes on, and the fifth ends the meal with the timer set back to 1.0.
    if (pet->m_eatTimer > pet->m_eatTime) {
        pet->m_eatTimer = pet->m_eatTime;
        return true;
    }
    pet->rollAnimation(dt);
    return false;
}

void cSuperPet::taskEndEating(void* _data) {
    cSuperPet* pet = self(_data);
    pet->m_life += pet->m_oneTimeBite;
    pet->m_activity = WALKING;
    // Cleared so that the new walk does not end at once. process() tests again while walking: with
    // a threshold of 50, a life of 10 and a bite of 30 give 40, and the animal calls for food
    // again.
    pet->m_hungry = false;
    pet->bearMoving();
}
