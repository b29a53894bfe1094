/*
 * Runs the life of a production animal on the field: hunger, grazing, eating, dropping goods,
 * starving and being caught. process() is the centre: after the base has run the current task, it
 * advances the timers and chooses the next activity, while the task callbacks carry that activity
 * out and set m_activity back when it ends. Pictures double as states, so isState tells what the
 * animal is doing by what it shows. The static registers are shared by all animals: they list the
 * live ones by kind and ration the hungry sounds. An animal enters them only when it is fully
 * built and has to leave them when it goes.
 */
#include "Game/animals/ProductionPet.h"

#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/vehicles/Car.h"
#include "Game/animals/Dog.h"
#include "Game/animals/Enemy.h"
#include "Game/scenery/Grass.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/goods/Product.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/Tutorial.h"
#include "Sound/SoundManager.h"
#include "Ui/Random.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/Random.h"
#include "system/ResourceManager.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

// Holds plain pointers to the live animals of each kind; the constructor adds and the destructor
// removes.
Engine::tOrderedSet<cProductionPet*> cProductionPet::kindPets[PET_TABLE_SIZE];
// The number of hungry loops that exist for each kind, kept at or below MAX_HUNGRY_LOOPS. Passing
// a loop from one animal to another does not change it.
Int cProductionPet::hungryLoops[PET_TABLE_SIZE] = {};
// Counts all crying animals of all kinds, including those without a loop of their own.
Int cProductionPet::cryingCount = 0;
// Criers that found their kind's loops used up; they inherit one when a sounding animal stops.
Engine::tOrderedSet<cProductionPet*> cProductionPet::waitingCriers[PET_TABLE_SIZE];

namespace {

iResourcePtr loadSound(const WString& _name) {
    if (_name.empty()) return nullptr;
    iResourceManager* resources = iResourceManager::getInstance();
    return resources ? resources->getSound(_name.narrow()) : nullptr;
}

// Callers pass any kind; only the two yak kinds touch the car.
void refreshCar(ePet _kind) {
    if (_kind != PET_YAK && _kind != PET_YAK_UP) return;
    if (cCar* car = cCar::getInstance()) car->updateAnimalInterface();
}

// The counterpart for the two boar kinds and the status panel's buttons.
void refreshBuildingButtons(ePet _kind) {
    if (_kind != PET_BOAR && _kind != PET_BOAR_UP) return;
    if (cStatusPanel* panel = cStatusPanel::getInstance()) panel->updateGameObjectsButtons();
}

cProductionPet* self(void* _data) { return static_cast<cProductionPet*>(_data); }

// A kind with its own register (kindPets and the others).
Bool validKind(ePet _kind) { return animalIs(_kind, ANIMAL_PRODUCTION | ANIMAL_SUPER); }

}  // namespace

WString cProductionPet::getXMLName(const ePet _type) {
    QV_TRY
        cLevels* levels = cLevels::getInstance();
        const Int world = levels ? levels->getCurrentWorld() : 0;
        // In world 2 a kind named N gives Game/Characters/w2/N.xml. getPetName throws for a kind
        // outside the production and super animals, so such a kind never gets as far as indexing
        // kindPets in the constructor.
        return String("Game/Characters/w" + std::to_string(world) + "/").widen() + getPetName(_type) + WString(".xml");
    QV_CATCH("cProductionPet::getXMLName")
}

cProductionPet::cProductionPet(cView* _parent, const ePet _type)
    : PET(_parent, static_cast<eGlobalPet>(_type)),
      m_hungryTip(animalKind(_type) ? animalKind(_type)->hungryTip : TIP_NONE),
      m_pet(_type),
      m_product(animalKind(_type) ? animalKind(_type)->product : PRODUCT_NONE) {
    QV_TRY
        m_lifeBar = treeOwned(new cProgressFloat(this));
        // Each animal stretches its production period by its own factor, so a herd does not drop
        // its goods in step: a period of 20 lasts between 15 and 25. A new factor is drawn after
        // each drop.
        m_productionFactor = randomFloat(0.75f, 1.25f, 0);
        const WString counter = modeKey(getPetName(_type));
        cProfile::setULong(counter, cProfile::getULong(counter) + 1);
        const cResourceRef<iXML> xml(iResourceManager::getInstance()->getXML(getXMLName(_type).narrow()));
        // Called from a constructor, so this class's loadXML runs even if a derived class
        // overrides it.
        loadXML(xml.get());
        // Registered once it is built: a definition that fails leaves no
        // dangling entry behind.
        kindPets[_type].insert(this);
        REGISTRY::add(this);
    QV_CATCH("cProductionPet::cProductionPet(cView* _parent, const ePet _type)")
}

cProductionPet::~cProductionPet() {
    // The sound comes first, while this animal can still pass its loop to a waiting one. It has
    // its own try block so that a failure here does not skip the removal from the registers below.
    try {
        QV_TRY
            disableHungrySound();
        QV_CATCH("cProductionPet::~cProductionPet()")
    } catch (...) {
        logError(errorTrace());
        clearErrorTrace();
    }
    if (m_hungryLoop) {
        // Only when the crying bookkeeping above failed.
        delete m_hungryLoop;
        m_hungryLoop = nullptr;
    }
    // The registers are left before the panels are refreshed, so what the panels read there no
    // longer includes this animal.
    REGISTRY::remove(this);
    if (validKind(m_pet)) {
        kindPets[m_pet].erase(this);
        waitingCriers[m_pet].erase(this);
    }
    try {
        QV_TRY
            refreshBuildingButtons(m_pet);
            refreshCar(m_pet);
            if (cStatusPanel* panel = cStatusPanel::getInstance()) panel->updateAim();
        QV_CATCH("cProductionPet::~cProductionPet()")
    } catch (...) {
        logError(errorTrace());
        clearErrorTrace();
    }
}

void cProductionPet::loadXML(iXML* _xml_doc) {
    QV_TRY
        PET::loadXML(_xml_doc);
        cEnemyDestroying::loadXML(_xml_doc);
        const iXML& xml = *_xml_doc;
        if (m_pet == PET_BOAR || m_pet == PET_BOAR_UP) {
            // The boar's walk to the rubble lasts its distance over its speed:
            // without a positive speed it never arrives.
            Float speed = 0;
            // Read again into a local that starts at 0, because the pet's own speed starts at 10
            // and the check must not lean on that default. The negated comparison also refuses
            // NaN.
            fromString(speed, xml[u"Speed"]);
            if (!(speed > 0)) throw String("Invalid Speed. " + getXMLName(m_pet).narrow());
        }
        iXML* child = nullptr;
        if (_xml_doc->get(String("Life"), child) && child) m_lifeBar->loadXML(child);
        // As with the shadow, the loaded position is an offset from the animal.
        m_lifeBar->setPosition(getPosition() + m_lifeBar->getPosition());
        child = nullptr;
        if (_xml_doc->get(String("AnimationStates"), child) && child) {
            const UInt count = child->getNodeCount();
            // Matched by place, so the order in the definition has to follow the STATE_ constants.
            // Looks that are absent keep no picture, which process() checks for the producing one.
            for (UInt i = 0; i < count && i < static_cast<UInt>(STATE_COUNT); ++i) {
                iXML* state = nullptr;
                if (!child->get(i, state) || !state) continue;
                m_animStates[i].loadXML(state);
                fromString(m_animFrameSizes[i], (*state)[u"frame_size"]);
                fromString(m_animOffsets[i], (*state)[u"offset"]);
            }
        }
        fromString(m_hungryValue, xml[u"HungryValue"]);
        fromString(m_productionPeriod, xml[u"ProductionPeriod"]);
        fromString(m_oneTimeBite, xml[u"OneTimeBite"]);
        fromString(m_waitTime, xml[u"WaitTime"]);
        fromString(m_hungrySpeed, xml[u"HungrySpeed"]);
        fromString(m_hungryPart, xml[u"HungryPart"]);
        fromString(m_doubleDropProb, xml[u"DoubleDropProb"]);
        fromString(m_doubleDropDelta[0], xml[u"DoubleDropDelta0"]);
        fromString(m_doubleDropDelta[1], xml[u"DoubleDropDelta1"]);
        fromString(m_eatOffset, xml[u"EatOffset"]);
        m_mirroredEatOffset = Vector2(-m_eatOffset.x, m_eatOffset.y);
        Vector2 appearance(0, 0);
        fromString(appearance, xml[u"WaitAppearanceTime"]);
        m_waitAppearanceTime = randomFloat(appearance.x, appearance.y, 0);
        m_normalSpeed = getSpeed();
        // A hungry animal walks at twice its pace: a speed of 40 becomes 80. Both values are kept
        // so that normalPace can restore the first exactly.
        m_hungryWalkSpeed = 2 * getSpeed();
        m_life = m_hungryValue;
        m_idleSound.reset(loadSound(xml[u"IdleSound"]));
        m_dethSound.reset(loadSound(xml[u"DethSound"]));
        m_lifeBar->setMaxValue(m_hungryValue);
        m_lifeBar->setCurrentValue(m_hungryValue);
        // Hidden only for the fall; process() shows the bar once the animal has landed.
        m_lifeBar->hide();
    QV_CATCH("cProductionPet::loadXML")
}

void cProductionPet::process() {
    QV_TRY
        PET::process();
        const Bool landed = getOnGroundState() != 0;
        if (landed) keepLifeBarShown();
        // A starving animal has only its death task left, which the base has already run above.
        if (m_dead) return;
        const Float dt = frameDt();
        // Producing stops both timers here and the loss of life further down. In the air they go
        // on, but whatever they trigger waits for the landing.
        if (!isState(STATE_PRODUCE)) {
            m_productionTimer += dt;
            m_idleTimer += dt;
            // Grazing is a pause in wandering, so it starts only when no other activity is under
            // way. It leaves m_activity at ACTIVITY_NONE, and hunger can therefore still replace
            // it.
            if (landed && m_activity == ACTIVITY_NONE && m_idleTimer > m_waitAppearanceTime) {
                m_idleTimer = 0;
                if (m_life > 0 && !isState(STATE_GRAZE)) {
                    showState(STATE_GRAZE);
                    m_grazeTime = 0;
                    setTask(new cTask(&cProductionPet::taskIdle, this, nullptr, &cProductionPet::taskEndIdle));
                }
            }
        }
        // With a producing look, the animation starts early by its own length so that the goods
        // appear when they are due: a period of 20, a factor of 1 and a length of 2 start it at
        // 18. It may interrupt a walk to the grass or a meal. Without that look the goods drop
        // directly, with no change of task.
        const cState& produce = m_animStates[STATE_PRODUCE];
        if (produce.getPicture()) {
            if (landed && !isState(STATE_PRODUCE) &&
                m_productionTimer >= m_productionFactor * m_productionPeriod - produce.getAnimLength()) {
                m_activity = ACTIVITY_PRODUCING;
                showState(STATE_PRODUCE);
                setAnimPosition(0);
                setTask(new cTask(&cProductionPet::taskProduce, this, nullptr, &cProductionPet::taskEndProduce));
            }
        } else if (landed && m_productionTimer >= m_productionPeriod * m_productionFactor) {
            onProduction();
            m_productionTimer = 0;
            m_productionFactor = randomFloat(0.75f, 1.25f, 0);
        }
        if (!isState(STATE_PRODUCE)) {
            if (m_activity == ACTIVITY_NONE) {
                // With a HungryValue of 100 and a HungryPart of 0.6 the animal looks for grass
                // once its life is below 60. An animal with an activity keeps its earlier answer.
                m_hungry = m_life < m_hungryPart * m_hungryValue;
                if (m_hungry && landed) onHungry();
            }
            // Life may fall below 0 during the fall; starving still waits for the ground.
            if (m_life < 0 && landed) startStarving();
            // Eating stops the loss, so each bite counts in full.
            if (m_activity != ACTIVITY_EATING) {
                m_life -= m_hungrySpeed * dt;
                cLevel* level = cLevel::getInstance();
                // On the level with index 0 life is held at this value, so hunger stops growing
                // there.
                if (level && level->getLevelIndex() == 0 && m_life < FIRST_LEVEL_LIFE) m_life = FIRST_LEVEL_LIFE;
            }
        }
        m_lifeBar->setCurrentValue(m_life);
        m_lifeBar->setDeep(getDeep() + 0.1f);
    QV_CATCH("void cProductionPet::process()")
}

void cProductionPet::startStarving() {
    // Set first; from now on process() returns early, so this runs once, and onEnemyComing leaves
    // the animal alone.
    m_dead = true;
    disableHungrySound();
    if (m_dethSound)
        if (iSoundManager* sounds = iSoundManager::getInstance()) sounds->playSoundImmediately(m_dethSound.get());
    showState(STATE_DEATH);
    setAnimPosition(0);
    // The death task ends on the last frame, which a looping animation could pass over.
    setAnimLoop(false);
    setTask(new cTask(&cProductionPet::taskHungryDeth, this, nullptr, &cProductionPet::taskHungryDethDone));
    if (cLevel* level = cLevel::getInstance()) {
        level->setAwardFlag(cLevel::AWARD_FLAG_NOTHING_LOST, false);
        level->addObjectLost();
    }
}

void cProductionPet::keepLifeBarShown() {
    // Called in every frame on the ground, so show() is used only when the bar is hidden, partly
    // transparent or fading. Anything that hides the bar is undone in the next frame.
    if (!m_lifeBar->isOwnVisible() || m_lifeBar->getTransparency() != 1 || m_lifeBar->getFadeState() != 0)
        m_lifeBar->show();
    if (!m_lifeBar->isOwnEnabled()) m_lifeBar->enable();
}

void cProductionPet::normalPace() {
    setSpeed(m_normalSpeed);
    setWalkAnimRate(1.0f);
}

void cProductionPet::enabled() {
    QV_TRY
        PET::enabled();
        // The pair of disabled(): it resumes only a paused loop, and an animal that waits for a
        // loop has none to resume.
        if (m_hungryLoop && m_hungryLoop->isPaused()) m_hungryLoop->play();
    QV_CATCH("void cProductionPet::enabled()")
}

void cProductionPet::disabled() {
    QV_TRY
        PET::disabled();
        if (m_hungryLoop && m_hungryLoop->isPlaying()) m_hungryLoop->pause();
    QV_CATCH("void cProductionPet::disabled()")
}

void cProductionPet::onLanding() {
    PET::onLanding();
    refreshCar(m_pet);
}

void cProductionPet::onFallingFinish() {
    QV_TRY
        PET::onFallingFinish();
        checkTutorial();
        refreshBuildingButtons(m_pet);
        refreshCar(m_pet);
    QV_CATCH("cProductionPet::onFallingFinish")
}

void cProductionPet::checkTutorial() {
    // An animal put back from a saved level or back from the rubble did not
    // just arrive: "has landed" would tell of an animal that was not added.
    if (isArrivalKnown()) return;
    cTutorial* tutorial = cTutorial::getInstance();
    // A kind without a table row falls back to TIP_NONE instead of reading through null.
    const eTip tip = animalKind(m_pet) ? animalKind(m_pet)->tip : TIP_NONE;
    if (!tutorial || !tutorial->isPossible(tip)) return;
    const Vector2 ground = getGroundPosition();
    tutorial->tryShowTip(tip, cLevel::getInstance(), &ground, static_cast<eTipType>(0));
}

void cProductionPet::flyOut(const Vector2& _from, const Vector2& _to, UInt _order,
                            cSimpleMoveEffect::CALLBACK _arrived) {
    QV_TRY
        auto* flight = treeOwned(new cSimpleMoveEffect(cLevel::getInstance(), this, _to, 768, _arrived, this, false,
                                                       1.0f, static_cast<Float>(_order) * 0.1f));
        flight->setSubject(this);
        flight->setPosition(_from);
        flight->show();
        flight->enable();
        // The animal is only hidden, not discarded, because the flight keeps it as its subject.
        hide();
    QV_CATCH("cProductionPet::flyOut")
}

void cProductionPet::showingGag(iXML*, Bool) {}

void cProductionPet::hideGag() {}

void cProductionPet::onHungry() {
    // An animal already on its way keeps its task. One that has just eaten arrives here with
    // ACTIVITY_EATING and so goes on to the next tuft.
    QV_TRY
        if (m_activity == ACTIVITY_TO_GRASS) return;
        const Vector2 ground = getGroundPosition();
        m_hungryTip.tryShowBlockingTip(cLevel::getInstance(), &ground);
        m_activity = ACTIVITY_TO_GRASS;
        setTask(new cTask(&cProductionPet::taskMovingToGrass, this, &cProductionPet::taskStartMovingToGrass,
                          &cProductionPet::taskEndMovingToGrass));
        setSpeed(m_hungryWalkSpeed);
        // The legs speed up by the same ratio as the walk, normally 2; the test avoids a division
        // by zero.
        setWalkAnimRate(m_normalSpeed > 0 ? m_hungryWalkSpeed / m_normalSpeed : 1.0f);
    QV_CATCH("void cProductionPet::onHungry()")
}

cGrass* cProductionPet::getClosestGrass() {
    QV_TRY
        cLevel* level = cLevel::getInstance();
        if (!level) return nullptr;
        // Looks for grass from both places the mouth can be, facing either way, and picks the side
        // with the shorter distance. At x 100 with an eat offset of -30 the mouths are at 70 and
        // 130; a tuft at 150 is 80 and 20 away, so the mirrored side wins. The choice stays in
        // m_mirroredSide, which the walk and the meal read afterwards.
        const Vector2 mouth = getPosition() + m_eatOffset;
        const Vector2 mirroredMouth = getPosition() + m_mirroredEatOffset;
        cGrass* a = level->getClosestGrass(mouth);
        if (!a) return nullptr;
        cGrass* b = level->getClosestGrass(mirroredMouth);
        if (!b) b = a;
        const Vector2 da = a->getPosition() - mouth;
        const Vector2 db = b->getPosition() - mirroredMouth;
        // Squared lengths are enough for the comparison; a tie takes the mirrored side.
        if (da.x * da.x + da.y * da.y < db.x * db.x + db.y * db.y) {
            m_mirroredSide = false;
            return a;
        }
        m_mirroredSide = true;
        return b;
    QV_CATCH("cGrass* cProductionPet::getClosestGrass()")
}

void cProductionPet::enableHungrySound() {
    QV_TRY
        if (!m_crying) {
            m_crying = true;
            ++cryingCount;
            if (validKind(m_pet)) {
                if (hungryLoops[m_pet] >= MAX_HUNGRY_LOOPS) {
                    waitingCriers[m_pet].insert(this);
                } else if (m_idleSound && !m_hungryLoop) {
                    if (iSoundManager* sounds = iSoundManager::getInstance()) {
                        // This animal owns the loop until disableHungrySound deletes it or hands
                        // it on.
                        m_hungryLoop = sounds->playSound(m_idleSound.get(), true, true);
                        if (m_hungryLoop) ++hungryLoops[m_pet];
                    }
                }
            }
        }
        // Outside the test above, so a further miss starts the dust again when it has run out. Too
        // many criers in total suppress it.
        if (m_hungryDust && !m_hungryDust->isActive() && cryingCount <= MAX_DUSTY_CRIERS) {
            m_hungryDust->restart();
            m_hungryDust->start(false, 0);
        }
    QV_CATCH("void cProductionPet::enableHungrySound")
}

void cProductionPet::disableHungrySound() {
    QV_TRY
        if (m_crying) {
            --cryingCount;
            if (m_hungryLoop) {
                Engine::tOrderedSet<cProductionPet*>& waiting = waitingCriers[m_pet];
                // With a limit of 2 and three criers, the third waits. When a sounding one is fed,
                // the third takes over its loop and hungryLoops stays at 2; only an empty queue
                // deletes the loop and lowers the count.
                if (!waiting.empty()) {
                    cProductionPet* heir = *waiting.begin();
                    waiting.erase(waiting.begin());
                    // The owner may have been disabled and its loop paused, so it is set playing
                    // before it changes hands.
                    m_hungryLoop->play();
                    heir->m_hungryLoop = m_hungryLoop;
                } else {
                    delete m_hungryLoop;
                    --hungryLoops[m_pet];
                }
                m_hungryLoop = nullptr;
            } else if (validKind(m_pet)) {
                // Without a loop it may be in the queue; left there, it would later be handed a
                // loop although it no longer cries.
                waitingCriers[m_pet].erase(this);
            }
            m_crying = false;
        }
        if (m_hungryDust) m_hungryDust->setStarted(false);
    QV_CATCH("void cProductionPet::disableHungrySound")
}

void cProductionPet::onProduction() {
    QV_TRY
        const Float r = static_cast<Float>(randomNext()) / static_cast<Float>(kRandomMax);
        // With a DoubleDropProb of 0.2, about one drop in five gives two products, each moved by
        // its own delta; otherwise one appears where the animal stands.
        if (r < m_doubleDropProb) {
            for (const Vector2& delta : m_doubleDropDelta) {
                auto* product = treeOwned(new cProduct(m_product, true));
                product->setPosition(getPosition() + delta);
            }
        } else {
            auto* product = treeOwned(new cProduct(m_product, true));
            product->setPosition(getPosition());
        }
        // After the products are made, so that the award can take them into account.
        if (cLevel* level = cLevel::getInstance()) level->updateProductKindsAward();
    QV_CATCH("cProductionPet::onProduction()")
}

Bool cProductionPet::isEnemyCatch(const cEnemy* _enemy) {
    QV_TRY
        // Upgraded animals are safe from enemies.
        if (animalIs(m_pet, ANIMAL_UPGRADED)) return false;
        // A single dog in the registry protects all animals, wherever it stands. An animal in the
        // air cannot be caught.
        return _enemy && getOnGroundState() != 0 && _enemy->isInCollisionRadius(getPosition()) &&
               Engine::cRegistry<cDog>::storage.empty();
    QV_CATCH("cProductionPet::isEnemyCatch")
}

void cProductionPet::enemyDestroy(const cEnemy* _enemy) {
    QV_TRY
        cEnemyDestroying::enemyDestroy(_enemy);
        // The default look goes back on before the effect is started with this animal, which may
        // have been grazing or producing.
        setDefaultState();
        if (cLevel* level = cLevel::getInstance()) level->startMoveSizeRotateEffect(this, getGroundPosition());
        hide();
        // Last, since the animal must not be used once it has been given up.
        discard(this, whereText("Game\\ProductionPet"));
    QV_CATCH("cProductionPet::enemyDestroy")
}

// Compares pictures, not numbers: two states that share a picture cannot be told apart, and a
// state without one matches a control that shows none.
Bool cProductionPet::isState(Int _k) const { return getPicture() == m_animStates[_k].getPicture(); }

// Look, size and offset belong together and change together. The walking look returns by itself
// through applyDirection at the next step.
void cProductionPet::showState(Int _k) {
    static_cast<cState&>(*this) = m_animStates[_k];
    setSize(m_animFrameSizes[_k]);
    cFieldObject<cPicture>::setOffset(m_animOffsets[_k]);
    setDirty();
}

void cProductionPet::onEnemyComing(const cEnemy* const _enemy) {
    QV_TRY
        // A starving animal goes its way to the end.
        if (!_enemy || getOnGroundState() == 0 || m_dead) return;
        const Vector2 enemyPos = _enemy->getPosition();
        Vector2 d = getPosition() - enemyPos;
        // The constant is already squared, so no root is needed.
        if (d.x * d.x + d.y * d.y > FLEE_RADIUS_SQ) return;
        const Vector2 t = m_walkTarget - enemyPos;
        // A positive product means the target lies on the animal's own side of the enemy, so it is
        // already heading away. With the enemy at 0 and the animal at 30, a target at 50 gives
        // 1500 and is kept, while one at -50 gives -1500 and makes it flee.
        if (d.x * t.x + d.y * t.y > 0) return;
        d.setLength(FLEE_DISTANCE);
        // Must come before the target is set, because it chooses a random one of its own.
        defaultMoving();
        m_walkTarget = enemyPos + d;
        if (cLevel* level = cLevel::getInstance()) level->getMovingZone().clampPos(m_walkTarget);
        // Gives up a walk to the grass or a meal; process() tests for hunger again in a later
        // frame.
        m_activity = ACTIVITY_NONE;
    QV_CATCH("cProductionPet::onEnemyComing")
}

cProductionPet* cProductionPet::getRandom(const ePet _pet) {
    QV_TRY
        if (!validKind(_pet) || kindPets[_pet].empty()) return nullptr;
        std::vector<cProductionPet*> standing;
        // Animals still falling are left out before the draw, so the result is either one on the
        // ground or null.
        for (cProductionPet* pet : kindPets[_pet])
            if (pet->isOnGround()) standing.push_back(pet);
        if (standing.empty()) return nullptr;
        return standing[static_cast<size_t>(randomNext()) % standing.size()];
    QV_CATCH("cProductionPet *cProductionPet::getRandom(const ePet _pet)")
}

Float cProductionPet::randomUnit(Float _seed) {
    // A positive seed restarts the generator that randomNext draws from, so later draws elsewhere
    // change too. The fraction is dropped: 7.9 seeds with 7. Zero or less goes on with the present
    // sequence.
    if (_seed > 0) randomSeed(static_cast<UInt>(_seed));
    return static_cast<Float>(randomNext()) / static_cast<Float>(kRandomMax);
}

// ---- going to grass

void cProductionPet::taskStartMovingToGrass(void*) {}

Bool cProductionPet::taskMovingToGrass(void* _data) {
    QV_TRY
        cProductionPet* pet = self(_data);
        // Chosen anew each frame, so the animal turns to grass that has come closer. The eat
        // offset is subtracted to bring the mouth, not the centre, to the tuft. Without grass the
        // earlier target stays.
        if (cGrass* grass = pet->getClosestGrass())
            pet->m_walkTarget = grass->getPosition() -
                                (pet->m_mirroredSide ? pet->m_mirroredEatOffset : pet->m_eatOffset);
        return PET::taskMoving(pet);
    QV_CATCH("Bool cProductionPet::taskMovingToGrass(void *_data)")
}

void cProductionPet::taskEndMovingToGrass(void* _data) {
    QV_TRY
        cProductionPet* pet = self(_data);
        // Searched again on arrival, because the tuft may have been eaten during the walk.
        cGrass* grass = pet->getClosestGrass();
        if (!grass) {
            cLevel* level = cLevel::getInstance();
            // Each arrival without grass counts as a miss. The animal cries and tries a random
            // point next; m_activity stays ACTIVITY_TO_GRASS, so process() does not start the
            // search a second time.
            if (level) level->addGrassMiss();
            pet->enableHungrySound();
            if (level) pet->m_walkTarget = level->getMovingZone().getRandPos();
            pet->setTask(
                new cTask(&cProductionPet::taskMovingToGrass, pet, nullptr, &cProductionPet::taskEndMovingToGrass));
            return;
        }
        pet->disableHungrySound();
        // The number is kept rather than the pointer, so a tuft that has gone is recognised
        // without touching it.
        pet->m_eatenTuft = grass->getNumber();
        pet->showState(STATE_GRAZE);
        pet->m_biteTimer = 0;
        pet->setTask(new cTask(&cProductionPet::taskEatGrass, pet, &cProductionPet::taskStartEatGrass,
                               &cProductionPet::taskEndEatGrass));
    QV_CATCH("cProductionPet::taskEndMovingToGrass")
}

// ---- eating

void cProductionPet::taskStartEatGrass(void* _data) {
    QV_TRY
        cProductionPet* pet = self(_data);
        pet->m_activity = ACTIVITY_EATING;
        pet->setInverseX(pet->m_mirroredSide);
        // The hurried pace ends with the walk to the grass.
        pet->normalPace();
        if (pet->m_dust) {
            pet->m_dust->setStarted(false);
            pet->m_dust->restart();
        }
    QV_CATCH("void cProductionPet::taskStartEatGrass(void *_data)")
}

Bool cProductionPet::taskEatGrass(void* _data) {
    QV_TRY
        cProductionPet* pet = self(_data);
        cGrass* grass = pet->getClosestGrass();
        // The meal ends when the tuft has gone or another one is now closest.
        if (!grass || grass->getNumber() != pet->m_eatenTuft) return true;
        const Float dt = frameDt();
        pet->rollAnimation(dt);
        pet->m_biteTimer += dt;
        // One bite falls due each time this part of the animation has passed.
        if (pet->m_biteTimer <= BITE_PART * pet->getAnimLength()) return false;
        const Float value = grass->getValue();
        // A bite takes no more than is there: with a bite of 8, a tuft of 20 keeps 12 and gives 8,
        // and a tuft of 5 is used up and gives 5. The animal eats on until the tuft is empty, even
        // past its full life.
        Float left = value - pet->m_oneTimeBite;
        if (left < 0) left = 0;
        grass->setValue(left);
        pet->m_biteTimer = 0;
        pet->m_life += value - left;
        return left <= 0;
    QV_CATCH("void cProductionPet::taskEatGrass(void *_data)")
}

void cProductionPet::taskEndEatGrass(void* _data) {
    QV_TRY
        cProductionPet* pet = self(_data);
        if (pet->m_dust) pet->m_dust->start(false, 0);
        // Cuts off what the last bites gave beyond the maximum. An animal that is not yet full
        // looks for the next tuft at once.
        if (pet->m_life >= pet->m_hungryValue) {
            pet->m_life = pet->m_hungryValue;
            pet->m_activity = ACTIVITY_NONE;
            pet->normalPace();
            pet->defaultMoving();
        } else {
            pet->onHungry();
        }
    QV_CATCH("void cProductionPet::taskEndEatGrass(void *_data)")
}

// ---- grazing

Bool cProductionPet::taskIdle(void* _data) {
    QV_TRY
        cProductionPet* pet = self(_data);
        const Float dt = frameDt();
        pet->rollAnimation(dt);
        pet->m_grazeTime += dt;
        // WaitTime is the length of the pause; the end callback then sends the animal wandering
        // again.
        if (pet->m_grazeTime <= pet->m_waitTime) return false;
        pet->m_grazeTime = 0;
        return true;
    QV_CATCH("void cProductionPet::taskIdle(void *_data)")
}

void cProductionPet::taskEndIdle(void* _data) {
    QV_TRY
        cProductionPet* pet = self(_data);
        pet->m_activity = ACTIVITY_NONE;
        pet->normalPace();
        pet->defaultMoving();
    QV_CATCH("void cProductionPet::taskEndIdle(void *_data)")
}

// ---- producing

Bool cProductionPet::taskProduce(void* _data) {
    QV_TRY
        cProductionPet* pet = self(_data);
        pet->rollAnimation(frameDt());
        // Measured against the producing look itself, the same length process() subtracted when it
        // started the animation early.
        return pet->getAnimPosition() >= pet->m_animStates[STATE_PRODUCE].getAnimLength();
    QV_CATCH("Bool cProductionPet::taskProduce(void *_data)")
}

void cProductionPet::taskEndProduce(void* _data) {
    QV_TRY
        cProductionPet* pet = self(_data);
        pet->m_activity = ACTIVITY_NONE;
        // The goods drop where the animal stands at the end of the animation; only then does the
        // next period begin.
        pet->onProduction();
        pet->m_productionTimer = 0;
        pet->m_productionFactor = randomFloat(0.75f, 1.25f, 0);
        pet->defaultMoving();
    QV_CATCH("void cProductionPet::taskEndProduce(void *_data)")
}

// ---- starving

Bool cProductionPet::taskHungryDeth(void* _data) {
    QV_TRY
        cProductionPet* pet = self(_data);
        pet->rollAnimation(frameDt());
        const Float length = pet->getAnimLength();
        // Opaque for the first half of the animation, then fading: halfway gives 1, three quarters
        // 0.5, the end 0. The clamp holds the first half at 1, and a length of 0 gives a fully
        // transparent animal.
        const Float alpha = length > 0 ? 2.0f - 2.0f * pet->getAnimPosition() / length : 0.0f;
        pet->setAlpha(alpha < 0.0f ? 0.0f : (alpha < 1.0f ? alpha : 1.0f));
        // A death look of a single frame (or none) ends at once.
        return pet->getAnimFrame() + 1 >= pet->getFramesCount();
    QV_CATCH("Bool cProductionPet::taskHungryDeth(void *_data)")
}

void cProductionPet::taskHungryDethDone(void* _data) {
    QV_TRY
        cProductionPet* pet = self(_data);
        if (cLevel* level = cLevel::getInstance()) level->addObjectLost();
        discard(pet, whereText("Game\\ProductionPet"));
    QV_CATCH("cProductionPet::taskHungryDethDone")
}
