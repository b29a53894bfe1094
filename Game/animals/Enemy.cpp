/*
 * Carries an enemy from the sky to its end: the constructor loads the definition and starts the
 * shadow task, whose end starts the fall, and process() then runs the cage's decay and the
 * destruction passes on the ground. The life on the field ends in catchEnemy() or battle(), and
 * m_gone lets just one of them take effect. The scream channels are shared through the static
 * count and the two queues, which releaseScream() keeps in step when an enemy goes. The cage's
 * fill sets the walking speed, so each change of its value is followed by updateSpeed().
 */
#include "Game/animals/Enemy.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Common/GameMode.h"
#include "Game/animals/Cage.h"
#include "Game/goods/CagedEnemy.h"
#include "Game/animals/Dog.h"
#include "Game/animals/EnemyDestroying.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/goods/Product.h"
#include "Game/Tutorial/Tutorial.h"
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

// Indexed by eEnemyKind, so the order must follow the enum; getXMLName builds the file name from
// the entry.
const char* const ENEMY_NAMES[ENEMY_KIND_COUNT] = {"Bear",      "SmallCverg", "Yotun",    "BigCverg",
                                                   "GromGiant", "FireGiant",  "IneyGiant"};

// Same order as eEnemyKind; catchEnemy() looks up the good it creates here.
const eProduct CAGED_GOODS[ENEMY_KIND_COUNT] = {
    PRODUCT_CAGED_BEAR,       PRODUCT_CAGED_SMALL_CVERG, PRODUCT_CAGED_YOTUN,      PRODUCT_CAGED_BIG_CVERG,
    PRODUCT_CAGED_GROM_GIANT, PRODUCT_CAGED_FIRE_GIANT,  PRODUCT_CAGED_INEY_GIANT,
};

UInt cEnemy::screamCount = 0;
cEnemy::QUEUE cEnemy::fallingQueue;
cEnemy::QUEUE cEnemy::landedQueue;

namespace {

// What enemies act on, copied before a walk: an object that ends during the
// walk, and any object made at its address meanwhile, is skipped.
struct sTarget {
    cEnemyDestroying* object;
    tViewHandle<cView> view;
    // Kept apart from the handle, because an empty handle alone could mean either a view that has
    // ended or an object that never was one.
    Bool isView;
    [[nodiscard]] cEnemyDestroying* get() const {
        if (isView) return view ? object : nullptr;
        // Not a view (none is in the game): its registration is all there is.
        return cRegistry<cEnemyDestroying>::isAlive(object) ? object : nullptr;
    }
};

// Acting on one object may change the registry, so callers walk this copy and ask get() for each
// entry just before using it.
std::vector<sTarget> enemyTargets() {
    std::vector<sTarget> targets;
    targets.reserve(cRegistry<cEnemyDestroying>::storage.size());
    for (cEnemyDestroying* object : cRegistry<cEnemyDestroying>::storage) {
        cView* view = dynamic_cast<cView*>(object);
        targets.push_back({object, view, view != nullptr});
    }
    return targets;
}

// Keeps the kind a valid index for both tables: 9 becomes 6 and -1 becomes 0.
eEnemyKind clampKind(Int _kind) {
    return static_cast<eEnemyKind>(std::clamp<Int>(_kind, ENEMY_BEAR, ENEMY_INEY_GIANT));
}

}  // namespace

cEnemy::cEnemy(cView* _parent, const eEnemyKind _kind, const eEnemy _type)
    : PET(_parent, GLOBAL_PET_ENEMY), m_enemyKind(clampKind(_kind)), m_task(_type) {
    // The cage has to exist before loadXML, which passes the "Cage" element on to it.
    QV_TRY
        m_cage = treeOwned(new cCage(this));
        {
            const cResourceRef<iXML> xml(cResourceManager::getInstance()->getXML(getXMLName(m_enemyKind).narrow()));
            loadXML(xml.get());
        }
        // Taken once the definition is loaded and before any click; updateSpeed() scales from this
        // value, so slowing down never adds up.
        m_baseSpeed = getSpeed();
        // Only a loaded scream can take a channel; a channel the sound
        // manager does not open (sound off or paused) is not counted.
        if (m_screamSound) {
            iSoundManager* sounds = iSoundManager::getInstance();
            if (screamCount < MAX_SCREAMS && sounds)
                m_screamChannel = sounds->playSound(m_screamSound.get(), true, true);
            if (m_screamChannel) {
                ++screamCount;
                m_screamChannel->setVolume(getScreamVolume());
            } else {
                // Waits here until releaseScream() of another enemy hands over a channel, or until
                // onLanding() moves it to the landed queue.
                fallingQueue.insert(this);
            }
        }
        setTask(new cTask(&cEnemy::taskChangeShadowSize, this, nullptr, &cEnemy::taskEndChangetShadowSize));
        cRegistry<cEnemy>::add(this);
    QV_CATCH("cEnemy::cEnemy(cView* _parent)")
}

void cEnemy::setChasingDog(cDog* _dog) { m_chasingDog = _dog; }

cEnemy::~cEnemy() {
    cRegistry<cEnemy>::remove(this);
    releaseScream();
    // A dog still running to this enemy is called off.
    if (cDog* dog = m_chasingDog.get()) {
        // The link is cut before the dog is called, and the dog is only called off if it still
        // runs to this enemy and not to another. Errors are logged here because none may leave a
        // destructor.
        m_chasingDog.reset();
        try {
            if (dog->getTarget() == this) dog->setTarget(nullptr);
        } catch (...) {
            logErrorOf([] { return "cEnemy::~cEnemy(): " + errorTrace(); });
            clearErrorTrace();
        }
    }
}

// Passes the channel to one waiting enemy, landed ones before falling ones. On a handover the
// channel stays open and screamCount is unchanged: with three screaming and one waiting it remains
// 3. Only without an heir is the channel deleted and the count lowered to 2.
void cEnemy::releaseScream() noexcept {
    // Leaving both queues first keeps this enemy from being chosen as its own heir.
    fallingQueue.erase(this);
    landedQueue.erase(this);
    if (!m_screamChannel) return;
    gsl::owner<cChannel*> channel = m_screamChannel;
    m_screamChannel = nullptr;
    try {
        cEnemy* heir = nullptr;
        UInt volume = 100;
        if (!landedQueue.empty()) {
            heir = *landedQueue.begin();
            landedQueue.erase(landedQueue.begin());
        } else if (!fallingQueue.empty()) {
            heir = *fallingQueue.begin();
            fallingQueue.erase(fallingQueue.begin());
            // An heir still in the sky starts at the volume its shadow has reached, while a landed
            // one keeps the full 100.
            volume = heir->getScreamVolume();
        }
        if (heir) {
            heir->m_screamChannel = channel;
            channel->setVolume(volume);
            // The channel may have been paused by disabled() of the enemy that goes, so it is
            // started again for the heir.
            channel->play();
            return;
        }
        delete channel;
        if (screamCount > 0) --screamCount;
    } catch (...) {
        logError("cEnemy::~cEnemy(): " + errorTrace());
        clearErrorTrace();
    }
}

// World 2 and ENEMY_BEAR give "Game/Characters/w2/Bear.xml"; without the level list the world is
// 0.
WString cEnemy::getXMLName(const eEnemyKind _kind) {
    QV_TRY
        Int world = 0;
        if (cLevels* levels = cLevels::getInstance()) world = levels->getCurrentWorld();
        const std::string name = "Game/Characters/w" + std::to_string(world) + "/" + ENEMY_NAMES[clampKind(_kind)] +
                                 ".xml";
        return String(name).widen();
    QV_CATCH("cEnemy::getXMLName")
}

void cEnemy::loadXML(iXML* _xml_doc) {
    QV_TRY
        PET::loadXML(_xml_doc);
        const iXML& xml = *_xml_doc;
        iXML* child = nullptr;
        if (_xml_doc->get(String("Gag"), child) && child) m_gagLook.loadXML(child);
        const WString scream = xml[u"ScreamSound"];
        if (!scream.empty()) m_screamSound.reset(cResourceManager::getInstance()->getSound(scream.narrow()));
        fromString(m_minSpeed, xml[u"MinSpeed"]);
        fromString(m_collisionRadius, xml[u"CollisionRadius"]);
        fromString(m_reloadTime, xml[u"ReloadTime"]);
        fromString(m_fallingSpeed, xml[u"FallingSpeed"]);
        fromString(m_drop, xml[u"Drop"]);
        if (cLevel* level = cLevel::getInstance()) m_shadowTime = level->getEnemyShadowChangeTime();
        // The loaded size is the full size. The growth is per second: a shadow of 60 by 30 and a
        // time of 2 give 30 by 15, and the shadow starts from nothing.
        if (m_shadow) {
            m_shadowFullSize = m_shadow->getSize();
            // Without a shadow time the shadow is full at once.
            m_shadowGrowth = m_shadowTime > 0 ? m_shadowFullSize / m_shadowTime : Vector2(0, 0);
            m_shadow->setSize(Vector2(0, 0));
        }
        // Cleared so that the "Gag" element found above cannot pass for the cage.
        child = nullptr;
        if (!_xml_doc->get(String("Cage"), child) || !child) throw String("EnemyCage loading error");
        m_cage->loadXML(child);
        child = nullptr;
        _xml_doc->get(String("Text"), child);
    QV_CATCH("void cEnemy::loadXML")
}

UInt cEnemy::getScreamVolume() const {
    // Also keeps the division below from a zero time.
    if (m_shadowTime <= 0) return 75;
    // The fraction is cut off: a quarter of the shadow time adds 12.5, which gives 37. The clock
    // is capped at the shadow time, so the result stays within 25 to 75.
    return 25 + static_cast<UInt>(std::trunc(50.0f * std::min(m_shadowClock, m_shadowTime) / m_shadowTime));
}

void cEnemy::keepInTheSky() {
    QV_TRY
        // The body's lower edge at the screen's top edge at most, wherever
        // the fall position and the file's height put it.
        const Float sky = getPosition().y + getFieldOffset().y + getSize().y / 2;
        // The height is only ever raised: with a lower edge at 390, a height of 200 becomes 390
        // and one of 500 stays.
        if (getHeightOffset() < sky) setHeightOffset(sky);
    QV_CATCH("void cEnemy::keepInTheSky()")
}

// Runs once a frame until it returns true; then taskEndChangetShadowSize starts the fall.
Bool cEnemy::taskChangeShadowSize(void* _data) {
    QV_TRY
        cEnemy* enemy = static_cast<cEnemy*>(_data);
        enemy->keepInTheSky();
        Bool finished = false;
        if (enemy->m_shadowTime <= 0) {
            enemy->m_shadowClock = 0;
            finished = true;
            // The growth is zero without a shadow time, so the full size has to be set directly.
            if (enemy->m_shadow) enemy->m_shadow->setSize(enemy->m_shadowFullSize);
        } else {
            enemy->m_shadowClock += frameDt();
            if (enemy->m_shadowTime < enemy->m_shadowClock) {
                // Capping the clock makes the last size exactly the full one, however long the
                // frame was.
                enemy->m_shadowClock = enemy->m_shadowTime;
                finished = true;
            }
            if (enemy->m_shadow) enemy->m_shadow->setSize(enemy->m_shadowGrowth * enemy->m_shadowClock);
        }
        if (enemy->m_screamChannel) enemy->m_screamChannel->setVolume(enemy->getScreamVolume());
        return finished;
    QV_CATCH("Bool cEnemy::taskChangeShadowSize(void *_data)")
}

void cEnemy::taskEndChangetShadowSize(void* _data) {
    QV_TRY
        static_cast<cEnemy*>(_data)->fallPet();
    QV_CATCH("void cEnemy::taskEndChangetShadowSize(void *_data)")
}

void cEnemy::onFallingFinish() {
    QV_TRY
        PET::onFallingFinish();
        if (m_hungryDust) m_hungryDust->start(false, 0);
        if (isGiant())
            if (cLevel* level = cLevel::getInstance()) level->addGiantLanded();
        // From here on the shadow's volume no longer applies.
        if (m_screamChannel) m_screamChannel->setVolume(100);
    QV_CATCH("void cEnemy::onFallingFinish")
}

void cEnemy::onLanding() {
    QV_TRY
        if (cLevel* level = cLevel::getInstance())
            if (iResourcePtr boom = level->getSound(cLevel::SOUND_ENEMY_BOOM))
                if (iSoundManager* sounds = iSoundManager::getInstance()) sounds->playSoundImmediately(boom);
        // Only an enemy that was really waiting changes queue; one without a scream sound was
        // never queued and must not inherit a channel.
        if (!m_screamChannel && fallingQueue.erase(this) != 0) landedQueue.insert(this);
    QV_CATCH("void cEnemy::onLanding()")
}

void cEnemy::process() {
    QV_TRY
        if (!isOnGround()) {
            PET::process();
            if (m_announcePending) {
                // Cleared before the walk, so the coming is announced once per enemy, in its first
                // processed frame off the ground.
                m_announcePending = false;
                // A copy: an object may end while another hears.
                for (const sTarget& target : enemyTargets())
                    if (cEnemyDestroying* object = target.get()) object->onEnemyComing(this);
            }
            return;
        }
        {
            const Vector2 ground = getGroundPos();
            m_bearTip.tryShowBlockingTip(cLevel::getInstance(), &ground);
            const cTutorial* tutorial = cTutorial::getInstance();
            if (tutorial && tutorial->isShown(Tip_Bear)) m_catchTip.tryShowFlyingTip(this, &ground);
        }
        const Float dt = frameDt();
        m_reloadTimer += dt;
        if (m_cageStarted) {
            placeCage();
            const Float brokeTime = m_cage->getBrokeTime();
            // A break time of 0 or less: the cage does not decay.
            if (brokeTime > 0)
                m_cage->setValue(std::max(0.0f, m_cage->getValue() - m_cage->getMaxValue() * dt / brokeTime));
            updateSpeed();
            // A cage that fell apart leaves the enemy: its bars go with it,
            // and the next click starts a new one.
            if (!(m_cage->getValue() > 0)) {
                m_cageStarted = false;
                m_cage->hide();
            }
        }
        if (m_reloadTimer > m_reloadTime) {
            // Starts again from zero, so a long frame brings one pass, not several. The timer runs
            // only on the ground, which puts the first pass a reload time after landing.
            m_reloadTimer = 0;
            updateSpeed();
            destroyPass();
        }
        PET::process();
    QV_CATCH("void cEnemy::process()")
}

void cEnemy::destroyPass() {
    if (m_gone) return;
    // The largest 32-bit value stands in as the limit when there is no level list. The limit is
    // tested before the walk, not within it.
    ULong limit = 4294967295u;
    if (cLevels* levels = cLevels::getInstance()) limit = levels->getCurrentLevel().EnemyKillingNum;
    if (m_destroyedCount >= limit) return;
    for (const sTarget& target : enemyTargets()) {
        cEnemyDestroying* object = target.get();
        // Objects that ended during this walk or were already destroyed by an enemy are passed
        // over and not counted.
        if (!object || object->isDestroyedByEnemy()) continue;
        if (!object->isEnemyCatch(this)) continue;
        object->enemyDestroy(this);
        ++m_destroyedCount;
    }
}

void cEnemy::placeCage() {
    QV_TRY
        m_cage->setPosition(getGroundPos() + mirroredOffset());
    QV_CATCH("void cEnemy::placeCage()")
}

// A base speed of 40 and a cage filled to a quarter give 30. A maximum of 0 counts as an empty
// cage and avoids the division.
void cEnemy::updateSpeed() {
    const Float max = m_cage->getMaxValue();
    const Float fill = max > 0 ? m_cage->getValue() / max : 0.0f;
    setSpeed(m_baseSpeed * (1.0f - fill));
}

void cEnemy::clicked() {
    QV_TRY
        if (m_gone) return;
        if (getSoundEnable() && getClickSound())
            if (iSoundManager* sounds = iSoundManager::getInstance()) sounds->playSoundImmediately(getClickSound());
        if (cLevel* level = cLevel::getInstance()) {
            level->setClickFree(false);
            level->setAwardFlag(cLevel::AWARD_FLAG_CAGE_CLICKED, true);
        }
        m_cageStarted = true;
        // With a maximum of 10 and a build speed of 4, three quick clicks reach 12 and catch the
        // enemy; slower ones also have to make up for the decay in process().
        m_cage->setValue(m_cage->getValue() + m_cage->getBuildSpeed());
        placeCage();
        m_cage->show();
        updateSpeed();
        // The speed test also catches an enemy that stands still by definition, on its first
        // click.
        if (m_cage->getValue() >= m_cage->getMaxValue() || getSpeed() <= 0) catchEnemy();
    QV_CATCH("void cEnemy::clicked()")
}

void cEnemy::catchEnemy() {
    QV_TRY
        if (m_gone) return;
        // Set before anything else, so a later click, battle or pass finds the enemy gone and
        // cannot drop its goods twice.
        m_gone = true;
        cLevel* level = cLevel::getInstance();
        if (level) level->setAwardFlag(cLevel::AWARD_FLAG_ENEMY_BEATEN, true);
        // The profile keeps what it holds; the cage has four levels.
        const UInt cage = std::min<UInt>(cProfile::getUInt(modeKey(u"UpCage")), 3);
        auto* caged = treeOwned(
            new cCagedEnemy(getParent(), CAGED_GOODS[clampKind(m_enemyKind)], static_cast<eCage>(cage), m_task));
        // Adds to the position the caged good got in its constructor instead of replacing it.
        caged->setPosition(caged->getPosition() + getPosition());
        dropProduct();
        if (isGiant() && level) level->addGiantCaught();
        // The caged good draws the bars now: the cage the clicks built goes.
        m_cageStarted = false;
        m_cage->hide();
        hide();
        discard(this, String("Enemy.cpp:") + std::to_string(__LINE__));
        // The enemy's members are still used after discard(), so the object has to outlive this
        // call. The link is cut first; the dog then loses its target and its task lets it wander
        // again.
        if (cDog* dog = m_chasingDog.get()) {
            m_chasingDog.reset();
            dog->setTarget(nullptr);
        }
    QV_CATCH("cEnemy::catchEnemy")
}

// Called at the end of the dog's run. Unlike catchEnemy() it leaves no caged good, only the battle
// effect and the drop.
void cEnemy::battle() {
    QV_TRY
        if (m_gone) return;
        m_gone = true;
        if (cLevel* level = cLevel::getInstance()) {
            level->setAwardFlag(cLevel::AWARD_FLAG_ENEMY_BEATEN, true);
            level->startBattleEffect(getPosition());
        }
        dropProduct();
        hide();
        discard(this, String("Enemy.cpp:") + std::to_string(__LINE__));
        // This takes the target from the dog that is still inside taskEndMovingToEnemy, which then
        // removes itself.
        if (cDog* dog = m_chasingDog.get()) {
            m_chasingDog.reset();
            dog->setTarget(nullptr);
        }
    QV_CATCH("void cEnemy::battle")
}

void cEnemy::dropProduct() {
    QV_TRY
        if (m_drop == NO_DROP || m_drop < 0 || m_drop >= PRODUCT_COUNT) return;
        auto* product = treeOwned(new cProduct(static_cast<eProduct>(m_drop), true));
        product->setPosition(getPosition());
    QV_CATCH("cEnemy::dropProduct")
}

Bool cEnemy::isInCollisionRadius(const Vector2& _pos) const {
    const Float dx = _pos.x - getPosition().x;
    const Float dy = _pos.y - getPosition().y;
    // With a radius of 50, a point 30 across and 40 down is exactly 50 away and still counts.
    return std::sqrt(dx * dx + dy * dy) <= m_collisionRadius;
}

void cEnemy::enabled() {
    QV_TRY
        PET::enabled();
        if (!m_screamChannel) return;
        // In the sky the volume is brought up to the shadow's clock before the scream resumes.
        if (!isOnGround()) m_screamChannel->setVolume(getScreamVolume());
        if (m_screamChannel->isPaused()) m_screamChannel->play();
    QV_CATCH("void cEnemy::enabled()")
}

void cEnemy::disabled() {
    QV_TRY
        PET::disabled();
        // A paused enemy keeps its channel, which still counts towards the three, so no waiting
        // enemy gets it meanwhile.
        if (m_screamChannel && m_screamChannel->isPlaying()) m_screamChannel->pause();
    QV_CATCH("void cEnemy::disabled()")
}

Bool cEnemy::checkOnGround(Bool _check) { return !_check || isOnGround(); }

void cEnemy::showingGag(iXML* _gag) {
    QV_TRY
        iXML* button = nullptr;
        // Without a "Button1" element the earlier values stay, and the length starts again from
        // the minimum.
        if (_gag && _gag->get(String("Button1"), button) && button) {
            fromString(m_gagMinLength, (*button)[u"MinLength"]);
            fromString(m_gagDelay, (*button)[u"DelayTime"]);
        }
        m_gagLength = m_gagMinLength;
    QV_CATCH("cEnemy::showingGag")
}
