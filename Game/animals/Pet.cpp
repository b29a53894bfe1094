/*
 * Drives a pet from its fall to its endless wandering as a chain of tasks that process() runs one
 * step per frame. loadXML reads heights, speeds and looks and normally ends in fallPet;
 * taskFalling then lowers the pet, and taskEndFalling hands over to setOnGround, which starts the
 * first walk. From there taskMoving and taskEndMoving alternate, each arrival choosing a new
 * target through defaultMoving. fallingCount is shared by all pets of one instantiation, so each
 * path that ends a fall goes through uncount.
 */
#include "Game/animals/Pet.h"

#include <cmath>
#include <string>

#include "Game/effects/EffectLevel.h"
#include "Game/level/Level.h"
#include "Sound/SoundManager.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

WString getPetName(ePet _pet) {
    if (!animalIs(_pet, ANIMAL_PRODUCTION | ANIMAL_SUPER))
        throw String("getPetName: no production animal of kind " + std::to_string(static_cast<Int>(_pet)));
    return WString(animalKind(_pet)->name);
}

namespace {


// An empty name or a missing resource manager gives null, which the callers store as "no sound".
iResourcePtr loadSound(const WString& _name) {
    if (_name.empty()) return nullptr;
    iResourceManager* resources = iResourceManager::getInstance();
    return resources ? resources->getSound(_name.narrow()) : nullptr;
}

// A falling speed that brings the pet down in finite time.
Bool isUsableSpeed(Float _speed) { return _speed > 0 && std::isfinite(_speed); }

}  // namespace

template <class T>
cPet<T>::cPet(cView* _parent, const eGlobalPet _type) : cFieldObject<T>(_parent), m_kind(_type) {
    QV_TRY
        if (iEffectLevel* level = getEffectLevel()) level->addObject(this);
        // The children hang under this pet and the members are plain pointers; the destructor does
        // not delete them, the view tree does.
        m_shadow = treeOwned(new cFieldObject<cPicture>(this));
        m_hungryDust = treeOwned(new cFieldObject<cPyroEffect>(this));
        m_dust = treeOwned(new cFieldObject<cPyroEffect>(this));
    QV_CATCH("cPet::cPet(cView *_parent, const eGlobalPet _type)")
}

template <class T>
cPet<T>::~cPet() {
    // A pet removed in mid-air must leave the falling count, or the level would stay busy. Errors
    // are logged here because an exception must not leave a destructor.
    try {
        QV_TRY
            uncount();
            leaveEffectLevel(this, "cPet::~cPet()");
        QV_CATCH("cPet::~cPet()")
    } catch (...) {
        logError(errorTrace());
        clearErrorTrace();
    }
}

// The flag makes repeated calls harmless: the landing task, setOnGround and the destructor can all
// reach this for the same fall. The result tells taskEndFalling whether the fall was still open.
template <class T>
Bool cPet<T>::uncount() {
    if (!m_countedAsFalling) return false;
    m_countedAsFalling = false;
    if (fallingCount > 0) --fallingCount;
    return true;
}

template <class T>
void cPet<T>::loadXML(iXML* _xml_doc) {
    QV_TRY
        cFieldObject<T>::loadXML(_xml_doc);
        m_defaultState.loadXML(_xml_doc);
        const iXML& xml = *_xml_doc;
        fromString(m_defaultSize, xml[u"size"]);
        fromString(m_speed, xml[u"Speed"]);
        fromString(m_fallingSpeed, xml[u"FallingSpeed"]);
        fromString(m_finalHeightOffset, xml[u"FinalHeightOffset"]);
        fromString(m_deferredFallStart, xml[u"DeferredFallStart"]);
        m_landingSound.reset(loadSound(xml[u"LandingSound"]));
        m_buyLandingSound.reset(loadSound(xml[u"BuyLandingSound"]));
        // FallingTime counts only when FallingSpeed is 0, and it is the time down to height 0. A
        // start height of 600 with a FallingTime of 2 gives a speed of 300. The base loadXML has
        // to run first, since the height comes from it.
        if (m_fallingSpeed == 0) {
            Float fallingTime = 0;
            fromString(fallingTime, xml[u"FallingTime"]);
            // Only a positive time gives a speed; without one the pet lands
            // when its delay has run out (see taskFalling).
            if (fallingTime > 0) m_fallingSpeed = this->getHeightOffset() / fallingTime;
        }
        if (!isUsableSpeed(m_fallingSpeed))
            logError(
                "cPet: neither a positive FallingSpeed nor a positive FallingTime; the animal lands at the end "
                "of its delay.");

        iXML* states = nullptr;
        if (_xml_doc->get(String("States"), states) && states) {
            // The looks are matched by their place in the list, in the order of directionSector's
            // results. Entries after the fifth are ignored, and one that cannot be read leaves its
            // look unchanged.
            const UInt count = states->getNodeCount();
            for (UInt i = 0; i < count && i < static_cast<UInt>(DIRECTION_COUNT); ++i) {
                iXML* child = nullptr;
                if (!states->get(i, child) || !child) continue;
                m_states[i].loadXML(child);
                fromString(m_frameSizes[i], (*child)[u"frame_size"]);
                fromString(m_stateOffsets[i], (*child)[u"offset"]);
            }
        } else {
            // All directions get the same picture, so applyDirection returns early while it is
            // showing and does not apply the unset frame sizes.
            for (cState& state : m_states) state = static_cast<const cState&>(*this);
        }

        iXML* child = nullptr;
        if (m_shadow && _xml_doc->get(String("Shadow"), child) && child) m_shadow->loadXML(child);
        child = nullptr;
        if (m_hungryDust && _xml_doc->get(String("HungryDust"), child) && child) m_hungryDust->loadXML(child);
        child = nullptr;
        if (m_dust && _xml_doc->get(String("Dust"), child) && child) m_dust->loadXML(child);
        // The position read from the definition is an offset from the pet until this line adds the
        // pet's own.
        if (m_shadow) m_shadow->setPosition(this->getPosition() + m_shadow->getPosition());

        // Last, so that a definition that throws further up leaves the falling count untouched.
        // With a deferred start somebody else has to call fallPet.
        if (!m_deferredFallStart) fallPet();
    QV_CATCH("void cPet::loadXML(iXML *xml_doc)")
}

template <class T>
void cPet<T>::process() {
    QV_TRY
        T::process();
        // Placed after the control's step, which may have advanced the animation, so that a pet in
        // the air stays on its first frame.
        if (m_onGroundState != 1) this->setAnimFrame(0);
        cPersonage::process();
    QV_CATCH("void cPet::process()")
}

template <class T>
void cPet<T>::setPosition(const Vector2& _position) {
    cFieldObject<T>::setPosition(_position);
    if (m_shadow) m_shadow->setPosition(_position);
}

template <class T>
void cPet<T>::setHeightOffset(Float _height) {
    cFieldObject<T>::setHeightOffset(_height);
    if (m_dust) m_dust->setHeightOffset(_height);
    if (m_hungryDust) m_hungryDust->setHeightOffset(_height);
}

template <class T>
void cPet<T>::fallPet() {
    QV_TRY
        if (!m_countedAsFalling) {
            ++fallingCount;
            m_countedAsFalling = true;
        }
        setTask(new cTask(&cPet::taskFalling, this, nullptr, &cPet::taskEndFalling));
    QV_CATCH("void cPet::fallPet()")
}

template <class T>
Bool cPet<T>::taskFalling(void* _data) {
    QV_TRY
        cPet* pet = static_cast<cPet*>(_data);
        const Float dt = frameDt();
        // The frame in which the delay runs out already falls for its whole time: a delay of 0.05
        // with a frame of 0.1 and a speed of 300 drops the pet by 30.
        pet->m_fallingDelay -= dt;
        if (pet->m_fallingDelay > 0) return false;
        if (!isUsableSpeed(pet->m_fallingSpeed)) {
            // No speed to fall with: down at once, with the normal landing.
            pet->setHeightOffset(pet->m_finalHeightOffset);
            return true;
        }
        pet->setHeightOffset(pet->getHeightOffset() - dt * pet->m_fallingSpeed);
        // Overshoot is cut off: from height 20 a drop of 30 gives -10, which becomes a final
        // height of 0. A pet that stops exactly on the final height ends its fall one frame later.
        if (pet->getHeightOffset() < pet->m_finalHeightOffset) {
            pet->setHeightOffset(pet->m_finalHeightOffset);
            return true;
        }
        return false;
    QV_CATCH("Bool cPet::taskFalling(void *_data)")
}

template <class T>
void cPet<T>::taskEndFalling(void* _data) {
    QV_TRY
        cPet* pet = static_cast<cPet*>(_data);
        // If setOnGround already ended the fall, nothing is left to do, and neither dust nor sound
        // follows.
        if (!pet->uncount()) return;
        pet->setOnGround();
        if (cLevel* level = cLevel::getInstance())
            level->startDustEffect(cLevel::DUST_PET, pet->getPosition(), pet->getDeep() + 0.1f, pet->getSize().x * 0.5f,
                                   0, 0, 0);
        pet->onLanding();
    QV_CATCH("void cPet::taskEndFalling(void *_data)")
}

template <class T>
void cPet<T>::setOnGround() {
    QV_TRY
        if (m_shadow) {
            // The member is cleared before the shadow is given away, so a later setPosition cannot
            // reach it.
            cFieldObject<cPicture>* shadow = m_shadow;
            m_shadow = nullptr;
            discard(shadow, String("Pet.cpp:") + std::to_string(__LINE__));
        }
        uncount();
        setHeightOffset(m_finalHeightOffset);
        // The walk starts before the virtual onFallingFinish, so an override finds the pet already
        // walking and may replace its task.
        defaultMoving();
        onFallingFinish();
    QV_CATCH("void cPet::setOnGround()")
}

template <class T>
void cPet<T>::onFallingFinish() {
    m_onGroundState = 1;
    if (m_dust) m_dust->start(false, 0);
}

template <class T>
void cPet<T>::onLanding() {
    QV_TRY
        iResourcePtr sound = m_placedByLevel ? m_landingSound.get() : m_buyLandingSound.get();
        if (!sound) return;
        if (iSoundManager* sounds = iSoundManager::getInstance()) sounds->playSoundImmediately(sound);
    QV_CATCH("void cPet::onLanding()")
}

template <class T>
void cPet<T>::setDefaultState() {
    // Copies only the look part of the object; position, task and counters stay.
    static_cast<cState&>(*this) = m_defaultState;
    this->setSize(m_defaultSize);
    this->setDirty();
}

template <class T>
Bool cPet<T>::moving(const Vector2& _to_pos, const Float _dt) {
    QV_TRY
        Vector2 d = _to_pos - this->getPosition();
        // Tested before the arrival, so a frame without time does not end a walk even when the pet
        // stands on its target.
        if (_dt == 0) return false;
        // Also keeps a zero vector away from normalize.
        if (d.x * d.x + d.y * d.y == 0) return true;
        d.normalize();
        applyDirection(d);
        const Vector2 step = d * (m_speed * _dt);
        setPosition(this->getPosition() + step);
        this->rollAnimation(m_walkAnimRate * _dt);
        const Vector2 rest = _to_pos - this->getPosition();
        // The rest points against the step once the target is passed. From (0, 0) to (10, 0) with
        // a step of (20, 0) the rest is (-10, 0), the product is -200, and the pet is put on the
        // target.
        if (rest.x * step.x + rest.y * step.y <= 0) {
            setPosition(_to_pos);
            return true;
        }
        return false;
    QV_CATCH("Bool cPet::moving(const Vector2 &_to_pos, const Float _dt)")
}

template <class T>
Int cPet<T>::directionSector(const Vector2& _dir) {
    // The angle to straight up, (0, -1), from 0 to pi; left and right give the same value. The
    // three middle sectors span pi / 4 and the two ends half of that. Sideways, (1, 0), gives
    // 1.571, between 1.178 and 1.963, hence 2; straight down gives pi, hence 4.
    const Float a = safeAcos(_dir.x * 0 - _dir.y * 1);
    if (a < SECTOR_BOUND) return 0;
    if (a < 3 * SECTOR_BOUND) return 1;
    if (a < 5 * SECTOR_BOUND) return 2;
    if (a < 7 * SECTOR_BOUND) return 3;
    return 4;
}

template <class T>
void cPet<T>::applyDirection(const Vector2& _dir) {
    QV_TRY
        this->setInverseX(_dir.x > 0);
        const Int sector = directionSector(_dir);
        // moving calls this on every step; without the test the running look would be overwritten
        // each time.
        if (this->getPicture() == m_states[sector].getPicture()) return;
        static_cast<cState&>(*this) = m_states[sector];
        this->setSize(m_frameSizes[sector]);
        cFieldObject<T>::setOffset(m_stateOffsets[sector]);
        this->setDirty();
    QV_CATCH("cPet::applyDirection")
}

template <class T>
void cPet<T>::defaultMoving() {
    QV_TRY
        m_onGroundState = 1;
        cLevel* level = cLevel::getInstance();
        if (!level) {
            // Nowhere to wander: the pet stands.
            clearTask();
            return;
        }
        m_walkTarget = level->getMovingZone().getRandPos();
        setTask(new cTask(&cPet::taskMoving, this, nullptr, &cPet::taskEndMoving));
    QV_CATCH("void cPet::defaultMoving()")
}

template <class T>
Bool cPet<T>::taskMoving(void* _data) {
    QV_TRY
        cPet* pet = static_cast<cPet*>(_data);
        // The target is read anew each frame, so changing m_walkTarget redirects a walk under way.
        return pet->moving(pet->m_walkTarget, frameDt());
    QV_CATCH("Bool cPet::taskMoving(void *_data)")
}

template <class T>
void cPet<T>::taskEndMoving(void* _data) {
    QV_TRY
        static_cast<cPet*>(_data)->defaultMoving();
    QV_CATCH("void cPet::taskEndMoving(void * _data)")
}

template <class T>
Vector2 cPet<T>::getGroundPosition() const {
    // Smaller y is higher on the screen: (100, 300) with a height offset of 50 gives (100, 250).
    return Vector2(this->getPosition().x, this->getPosition().y - this->getHeightOffset());
}

// The member bodies are in this source file, so another view class needs its own line here and the
// matching extern declaration in the header.
template class cPet<cPicture>;
template class cPet<cAnimButton>;
