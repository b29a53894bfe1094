/*
 * Runs the cat that walks to goods on the field and harvests them while the depot has room. An
 * idle cat's timer in process leads to goToProduct, which picks goods and claims them;
 * taskMovingToProduct then walks to the first one and taskFinishGoToProduct harvests it and starts
 * the next leg. A claimed good sits both in the cat's m_tripGoods and in claimedGoods, shared by
 * all cats, and the two must change together. Both hold plain pointers, so forgetProduct has to be
 * called before a product goes away.
 */
#include "Game/animals/Cat.h"

#include <string>

#include "Common/GameMode.h"
#include "Game/buildings/Depot.h"
#include "Game/animals/Dog.h"
#include "Game/animals/Enemy.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/goods/Product.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/Random.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

Engine::tOrderedSet<cCat*> cCat::cats;
// Keeps two cats from walking to the same good.
Engine::tOrderedSet<cProduct*> cCat::claimedGoods;

namespace {

// Without a depot nothing fits, so cats claim nothing.
Bool fitsIntoDepot(const cProduct* _product) {
    const cDepot* depot = cDepot::getInstance();
    return depot && depot->canAddProduct(_product->type, 1);
}

// Still on the field and to be seen. A good of a trip lives: its end takes it
// out of every trip (forgetProduct).
Bool isThere(const cProduct* _product) { return _product->isVisible(); }

}  // namespace

// The food of the world's super animal is left out of the search; a world without one gives
// PRODUCT_NONE.
eProduct cCat::getExceptedProduct(Int _world) {
    const sAnimalKind* super = animalKind(superAnimalOfWorld(_world));
    return super ? super->food : PRODUCT_NONE;
}

cCat::cCat(cView* _parent, Int _level) : cServicePet(_parent, GLOBAL_PET_CAT) {
    // A negative level means the player's own from the profile; 0 and above is used as given.
    QV_TRY
        m_catLevel = _level < 0 ? static_cast<Int>(cProfile::getUInt(modeKey(u"UpCat"))) : _level;
        const cResourceRef<iXML> xml(iResourceManager::getInstance()->getXML(getXMLName(GLOBAL_PET_CAT).narrow()));
        loadXML(xml.get());
        // Registering comes last: if loading throws, no destructor runs, and an earlier insert
        // would leave a dangling pointer in the set.
        cats.insert(this);
    QV_CATCH("cCat::cCat")
}

cCat::~cCat() {
    try {
        QV_TRY
            cats.erase(this);
            releaseAll();
        QV_CATCH("cCat::~cCat()")
    } catch (...) {
        // An exception must not leave a destructor, so it is logged and its trace cleared here.
        logError(errorTrace());
        clearErrorTrace();
    }
}

void cCat::loadXML(iXML* _xml_doc) {
    QV_TRY
        cServicePet::loadXML(_xml_doc);
        cEnemyDestroying::loadXML(_xml_doc);
        UInt stupid = 0;
        UInt smart = 0;
        fromString(stupid, (*_xml_doc)[u"ProbStupid"]);
        fromString(smart, (*_xml_doc)[u"ProbSmart"]);
        // Builds a weighted lot for a uniform draw. ProbStupid 3 and ProbSmart 1 give 0, 0, 0, 1,
        // so the nearest good is sought one time in four and a random one otherwise.
        m_behaviours.assign(stupid, 0);
        m_behaviours.insert(m_behaviours.end(), smart, 1);
        if (m_behaviours.empty()) throw "Cats behaviour probability is empty.";
    QV_CATCH("void cCat::loadXML(iXML *xml_doc)")
}

void cCat::process() {
    QV_TRY
        cServicePet::process();
        if (getOnGroundState() == 0) return;
        if (!isDestroyedByEnemy() && m_tripGoods.empty()) {
            m_searchTimer += frameDt();
            if (m_searchTimer > m_searchPeriod) {
                m_searchTimer = 0;
                goToProduct();
            }
        }
        const Vector2 ground = getGroundPosition();
        // Asked on each frame on the ground; the hook refuses once the tip has been shown.
        m_tutorial.tryShowBlockingTip(cLevel::getInstance(), &ground);
    QV_CATCH("void cCat::process()")
}

void cCat::claim(cProduct* _product) {
    if (!_product || _product->isParachuting() || claimedGoods.count(_product)) return;
    // Room is asked for one piece at a time, so with one place left three goods can all pass here.
    // That is why the finish task asks again before each harvest.
    if (!goodKind(_product->type) || goodHas(_product->type, GOOD_CAGED) || !fitsIntoDepot(_product)) return;
    m_tripGoods.insert(_product);
    claimedGoods.insert(_product);
}

void cCat::release(cProduct* _product) {
    m_tripGoods.erase(_product);
    claimedGoods.erase(_product);
}

void cCat::releaseAll() {
    // Must run before the clear below, which would lose track of what to free and leave those
    // goods reserved for good.
    for (cProduct* product : m_tripGoods) claimedGoods.erase(product);
    m_tripGoods.clear();
}

// Needs a non-empty m_tripGoods. The target is a copy of the position, not a link to the good.
void cCat::startTrip() {
    m_walkTarget = (*m_tripGoods.begin())->getPosition();
    setTask(new cTask(&cCat::taskMovingToProduct, this, nullptr, &cCat::taskFinishGoToProduct));
}

void cCat::goToProduct() {
    QV_TRY
        cLevel* level = cLevel::getInstance();
        if (!level || m_behaviours.empty()) return;
        cLevels* levels = cLevels::getInstance();
        const eProduct except = getExceptedProduct(levels ? levels->getCurrentWorld() : 0);
        const Int index = randomNext() % static_cast<Int>(m_behaviours.size());
        PRODUCTION candidates;
        if (m_behaviours[static_cast<size_t>(index)] == 1) {
            cProduct* nearest = level->getNearestProductExcept(getPosition(), except);
            if (nearest) {
                // From FULL_DROP_LEVEL on, the cat takes everything lying at the nearest good's
                // place; a negative place index means it shares none, so it goes alone.
                if (m_catLevel >= FULL_DROP_LEVEL && nearest->getPlaceIndex() >= 0)
                    level->getAllProductsOnPlace(candidates, nearest->getPlaceIndex());
                else
                    candidates.push_back(nearest);
            }
        } else if (cProduct* any = level->getRandomProductExcept(except)) {
            candidates.push_back(any);
        }
        // claim rejects silently, so the set itself tells whether there is a trip to start.
        for (cProduct* product : candidates) claim(product);
        if (!m_tripGoods.empty()) startTrip();
    QV_CATCH("void cCat::goToProduct()")
}

Bool cCat::taskMovingToProduct(void* _data) {
    QV_TRY
        cCat* cat = static_cast<cCat*>(_data);
        // The factor scales the check timer along with the walk: at a factor of 2 the check comes
        // round in half the time.
        const Float step = frameDt() * TRIP_SPEED_FACTOR;
        cat->m_checkTimer += step;
        // forgetProduct may have taken the last good since the previous frame.
        if (cat->m_tripGoods.empty()) return true;
        cProduct* first = *cat->m_tripGoods.begin();
        if (cat->m_checkTimer > TRIP_CHECK_PERIOD) {
            cat->m_checkTimer = 0;
            if (!isThere(first)) {
                cat->release(first);
                // Ends this walk early; the finish task then goes on with the remaining goods.
                return true;
            }
        }
        if (!cat->moving(cat->m_walkTarget, step)) return false;
        // The good may have vanished since the last periodic check.
        if (!isThere(first)) cat->release(first);
        return true;
    QV_CATCH("Bool cCat::taskMovingToProduct(void *_data)")
}

void cCat::taskFinishGoToProduct(void* _data) {
    QV_TRY
        cCat* cat = static_cast<cCat*>(_data);
        if (cat->m_tripGoods.empty()) {
            cat->defaultMoving();
            return;
        }
        cProduct* first = *cat->m_tripGoods.begin();
        const Bool harvest = isThere(first) && fitsIntoDepot(first);
        // Released before the harvest, which may end the product; the pointer is not used
        // afterwards.
        cat->release(first);
        if (harvest) first->harvest();
        // Drops goods that are gone or no longer fit until one is worth walking to.
        while (!cat->m_tripGoods.empty()) {
            cProduct* next = *cat->m_tripGoods.begin();
            if (isThere(next) && fitsIntoDepot(next)) {
                cat->startTrip();
                return;
            }
            cat->release(next);
        }
        cat->defaultMoving();
    QV_CATCH("void cCat::taskFinishGoToProduct(void *_data)")
}

void cCat::onFallingFinish() {
    QV_TRY
        cServicePet::onFallingFinish();
        defaultMoving();
    QV_CATCH("void cCat::onFallingFinish()")
}

Bool cCat::isEnemyCatch(const cEnemy* _enemy) {
    // While a dog is registered the answer is no for every cat.
    QV_TRY
        return _enemy && getOnGroundState() != 0 && _enemy->isInCollisionRadius(getPosition()) &&
               Engine::cRegistry<cDog>::storage.empty();
    QV_CATCH("Bool cCat::isEnemyCatch")
}

void cCat::onEnemyComing(const cEnemy* const _enemy) {
    QV_TRY
        if (!_enemy || getOnGroundState() == 0 || !m_tripGoods.empty()) return;
        Vector2 d = getPosition() - _enemy->getPosition();
        // Compares squares to avoid a root: 10000 is a distance of 100, and exactly 100 still
        // counts as near.
        if (d.x * d.x + d.y * d.y > 10000) return;
        const Vector2 t = m_walkTarget - _enemy->getPosition();
        // A positive dot product means the cat's target lies on its own side of the enemy, so it
        // keeps going. With the cat at (50, 0) and the target at (-30, 0) from the enemy the
        // product is -1500, and the cat turns to run to (200, 0).
        if (d.x * t.x + d.y * t.y > 0) return;
        d.setLength(200);
        defaultMoving();
        // Set after defaultMoving, so that call cannot replace the escape point.
        m_walkTarget = _enemy->getPosition() + d;
        if (cLevel* level = cLevel::getInstance()) level->getMovingZone().clampPos(m_walkTarget);
    QV_CATCH("void cCat::onEnemyComing(const cEnemy *const _enemy)")
}

void cCat::enemyDestroy(const cEnemy* _enemy) {
    QV_TRY
        cEnemyDestroying::enemyDestroy(_enemy);
        // Frees the goods for other cats now, without waiting for the destructor.
        releaseAll();
        setDefaultState();
        if (cLevel* level = cLevel::getInstance()) level->startMoveSizeRotateEffect(this, getGroundPosition());
        discard(this, whereText("Game\\Cat"));
    QV_CATCH("cCat::enemyDestroy")
}

void cCat::forgetProduct(cProduct* _product) {
    // A good nobody claimed is in no trip, so the cats need not be searched.
    if (!claimedGoods.erase(_product)) return;
    for (cCat* cat : cats) {
        if (cat->m_tripGoods.empty()) continue;
        // Must be read before the erase. Only losing the good being walked to changes the target;
        // losing a later one leaves the walk alone, and an emptied trip is ended by the moving
        // task.
        const Bool wasFirst = *cat->m_tripGoods.begin() == _product;
        if (!cat->m_tripGoods.erase(_product) || !wasFirst || cat->m_tripGoods.empty()) continue;
        cat->m_walkTarget = (*cat->m_tripGoods.begin())->getPosition();
    }
}
