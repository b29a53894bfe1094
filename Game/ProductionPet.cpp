/*
 * Runs a goods-making animal from its definition to its removal. The constructor loads the
 * definition of the kind and the current world, then enters the animal in the set of its kind and
 * in the common registry. Landing brings up the kind's tip, production drops goods at the animal,
 * and an enemy's catch ends in a discard. Yaks also refresh the car when they land or are
 * destroyed, since the car's buttons depend on them.
 */
#include "Game/ProductionPet.h"

#include <string>

#include "Common/Tutorial/Tutorial.h"
#include "Game/Car.h"
#include "Game/Dog.h"
#include "Game/Enemy.h"
#include "Game/Level.h"
#include "Game/Levels.h"
#include "Game/Product.h"
#include "Ui/GameMode.h"
#include "Ui/Random.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/Random.h"
#include "system/ResourceManager.h"
#include "system/XML.h"

using namespace Engine;

std::set<cProductionPet*> cProductionPet::kindPets[PET_TABLE_SIZE];

namespace {

// An empty name, or no resource manager, gives null, so a definition may leave a sound out.
iResourcePtr loadSound(const WString& _name) {
    if (_name.empty()) return nullptr;
    iResourceManager* resources = iResourceManager::getInstance();
    return resources ? resources->getSound(_name.narrow()) : nullptr;
}

String whereText(int _line) { return String(std::string(".\\Game\\ProductionPet ") + std::to_string(_line)); }

// Kinds other than the two yaks leave the car alone, and so does a level without a car.
void refreshCar(ePet _kind) {
    if (_kind != PET_YAK && _kind != PET_YAK_UP) return;
    if (cCar* car = cCar::getInstance()) car->updateAnimalInterface();
}

}  // namespace

// The world counts from 0, and is 0 when there is no catalogue object. In world 2 the path starts
// with "Game/Characters/w2/", followed by the kind's name and ".xml".
WString cProductionPet::getXMLName(const ePet _type) {
    QV_TRY
        cLevels* levels = cLevels::getInstance();
        const Int world = levels ? levels->getCurrentWorld() : 0;
        return String("Game/Characters/w" + std::to_string(world) + "/").widen() + getPetName(_type) + WString(".xml");
    QV_CATCH("cProductionPet::getXMLName")
}

cProductionPet::cProductionPet(cView* _parent, const ePet _type)
    : PET(_parent, static_cast<eGlobalPet>(_type)),
      m_pet(_type),
      m_product(_type >= 0 && _type < PET_TABLE_SIZE ? PET_TABLE[_type].product : PRODUCT_NONE) {
    // The life bar comes first because loadXML dereferences it.
    QV_TRY
        m_lifeBar = new cProgressFloat(this);
        // Drawn once per animal, between 0.75 and 1.25, so animals of one kind differ in their
        // factor.
        m_productionFactor = randomFloat(0.75f, 1.25f, 0);
        const WString counter = modeKey(getPetName(_type));
        cProfile::setULong(counter, cProfile::getULong(counter) + 1);
        const cResourceRef<iXML> xml(iResourceManager::getInstance()->getXML(getXMLName(_type).narrow()));
        // During construction this call reaches this class's loadXML, not a subclass's override.
        loadXML(xml.get());
        // Registered last: if the definition fails to load, the destructor does not run, and a
        // pointer entered earlier would dangle in the sets.
        kindPets[_type].insert(this);
        REGISTRY::add(this);
    QV_CATCH("cProductionPet::cProductionPet(cView* _parent, const ePet _type)")
}

cProductionPet::~cProductionPet() {
    // The animal leaves both sets before the car is refreshed, so a walk over them no longer meets
    // it.
    REGISTRY::remove(this);
    if (m_pet >= 0 && m_pet < PET_TABLE_SIZE) kindPets[m_pet].erase(this);
    // Nothing may be thrown out of the destructor, so a failed refresh is only logged.
    try {
        QV_TRY
            refreshCar(m_pet);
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
        iXML* child = nullptr;
        if (_xml_doc->get(String("Life"), child) && child) m_lifeBar->loadXML(child);
        // The bar's loaded position counts as an offset from the animal: (0, -40) with the animal
        // at (100, 50) gives (100, 10).
        m_lifeBar->setPosition(getPosition() + m_lifeBar->getPosition());
        child = nullptr;
        if (_xml_doc->get(String("AnimationStates"), child) && child) {
            const UInt count = child->getNodeCount();
            // Nodes beyond STATE_COUNT are ignored. A node that can't be read leaves its slot at
            // the defaults without shifting the later ones.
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
        m_normalSpeed = getSpeed();
        // The hungry walk is twice the template's speed, so 30 gives 60. The "HungrySpeed" key
        // goes to m_hungrySpeed and plays no part here.
        m_hungryWalkSpeed = 2 * getSpeed();
        // Life starts full, at the hungry value, and the bar gets the same number as maximum and
        // current value.
        m_life = m_hungryValue;
        m_idleSound.reset(loadSound(xml[u"IdleSound"]));
        m_dethSound.reset(loadSound(xml[u"DethSound"]));
        m_lifeBar->setMaxValue(m_hungryValue);
        m_lifeBar->setCurrentValue(m_hungryValue);
        m_lifeBar->hide();
    QV_CATCH("cProductionPet::loadXML")
}

void cProductionPet::process() {
    QV_TRY
        PET::process();
    QV_CATCH("void cProductionPet::process()")
}

void cProductionPet::onFallingFinish() {
    // The template finishes the landing first; the tip and the car's refresh come after it.
    QV_TRY
        PET::onFallingFinish();
        checkTutorial();
        refreshCar(m_pet);
    QV_CATCH("cProductionPet::onFallingFinish")
}

void cProductionPet::checkTutorial() {
    cTutorial* tutorial = cTutorial::getInstance();
    // The kind's number is used directly as its tip's number, so the two enumerations must stay
    // aligned.
    const eTip tip = static_cast<eTip>(m_pet);
    if (!tutorial || !tutorial->isPossible(tip)) return;
    const Vector2 ground = getGroundPosition();
    tutorial->tryShowTip(tip, cLevel::getInstance(), &ground, static_cast<eTipType>(0));
}

// This and the next two hooks do nothing at this level; they are virtual so that a subclass can
// act on them.
void cProductionPet::showingGag(iXML*, Bool) {}

void cProductionPet::hideGag() {}

void cProductionPet::onHungry() {}

void cProductionPet::onProduction() {
    QV_TRY
        const Float r = static_cast<Float>(randomNext()) / static_cast<Float>(kRandomMax);
        // The draw is scaled by kRandomMax and compared with the probability. At 0.25, a draw of
        // 0.1 makes two products, one at each delta, and a draw of 0.6 makes one at the animal
        // itself.
        if (r < m_doubleDropProb) {
            for (const Vector2& delta : m_doubleDropDelta) {
                auto* product = new cProduct(m_product, true);
                product->setPosition(getPosition() + delta);
            }
        } else {
            auto* product = new cProduct(m_product, true);
            product->setPosition(getPosition());
        }
        if (cLevel* level = cLevel::getInstance()) level->updateProductKindsAward();
    QV_CATCH("cProductionPet::onProduction()")
}

Bool cProductionPet::isEnemyCatch(const cEnemy* _enemy) {
    // The three _UP kinds listed here can't be caught. Others can when they are on the ground,
    // within the enemy's radius, and no dog is registered.
    QV_TRY
        if (m_pet == PET_BOAR_UP || m_pet == PET_RAM_UP || m_pet == PET_YAK_UP) return false;
        return _enemy && getOnGroundState() != 0 && _enemy->isInCollisionRadius(getPosition()) && Engine::cRegistry<cDog>::storage.empty();
    QV_CATCH("cProductionPet::isEnemyCatch")
}

void cProductionPet::enemyDestroy(const cEnemy* _enemy) {
    QV_TRY
        cEnemyDestroying::enemyDestroy(_enemy);
        setDefaultState();
        if (cLevel* level = cLevel::getInstance()) level->startMoveSizeRotateEffect(this, getGroundPosition());
        hide();
        // The discard comes last because the effect and hide still work on this object.
        discard(this, whereText(__LINE__));
    QV_CATCH("cProductionPet::enemyDestroy")
}

// Compares pictures only, so two states sharing one picture both answer true. The index must be
// from 0 to 4.
Bool cProductionPet::isState(Int _k) const { return getPicture() == m_animStates[_k].getPicture(); }

void cProductionPet::showState(Int _k) {
    // Assigning through the base reference replaces just the cState part, so the animal's own
    // fields stay. Size and offset are kept outside the state and have to be set with it.
    static_cast<cState&>(*this) = m_animStates[_k];
    setSize(m_animFrameSizes[_k]);
    cFieldObject<cPicture>::setOffset(m_animOffsets[_k]);
    setDirty();
}
