/*
 * Runs a good from its creation to one of three ends: harvested, expired or destroyed by an enemy.
 * The constructor enters it in liveProducts and the effect level; falling() optionally sends it
 * down from the sky, and process() first lowers it, then counts its time on the ground. clicked()
 * checks the depot's room before it calls the virtual harvest(). Each end hides the good and
 * defers its deletion, so it stays in liveProducts until the destructor runs. Prices come from the
 * shared table, which loadProductsInfo() fills.
 */
#include "Game/goods/Product.h"

#include <string>

#include "Common/AwardStore.h"
#include "Common/GameMode.h"
#include "Game/animals/Cat.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/effects/EffectLevel.h"
#include "Game/animals/Enemy.h"
#include "Game/level/Game.h"
#include "Game/scenery/GameBack.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/effects/SimpleMoveEffect.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/Tutorial.h"
#include "Sound/SoundManager.h"
#include "Ui/Random.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

// Until loadProductsInfo() has run, each kind has depot size 1 and costs of 0.
cProduct::sProductInfo cProduct::productsInfo[PRODUCT_COUNT];
Engine::tOrderedSet<cProduct*> cProduct::liveProducts;
// Kept in memory only, unlike the count of tips shown, which clicked() stores in the profile.
Int cProduct::depotFullClicks = 0;
cProduct::fDepotFullTip cProduct::depotFullTipRequest = &cProduct::requestDepotFullTip;

namespace {

// Kinds whose definition gave no usable fall speed, logged once each.
Bool g_noSpeedLogged[PRODUCT_COUNT] = {};

// Where the product hands itself to the deferred deletion.

eTip productTipOf(eProduct _type) {
    // A kind without a row in the goods table gets TIP_NONE.
    const sGoodKind* row = goodKind(_type);
    return row ? row->tip : TIP_NONE;
}

}  // namespace

// Walks down from the world to the game mode to "Products". The table is not reset first, so a
// kind missing from this world keeps the values loaded before.
void cProduct::loadProductsInfo() {
    QV_TRY
        const cResourceRef<iXML> game(cResourceManager::getInstance()->getXML("Game.xml"));
        cLevels* levels = cLevels::getInstance();
        // Without the levels object the world is 0 and the element looked for is "w0".
        const Int world = levels ? levels->getCurrentWorld() : 0;
        const String worldName = "w" + std::to_string(world);
        iXML* worldXml = nullptr;
        if (!game->get(worldName, worldXml) || !worldXml) throw String("World element " + worldName + " not found.");
        // These names must match the elements of Game.xml letter for letter, "StandartGame"
        // included.
        const String modeName = isStoryMode ? "StorylineGame" : "StandartGame";
        iXML* mode = nullptr;
        if (!worldXml->get(modeName, mode) || !mode) throw String("Mode section " + modeName + " not found.");
        iXML* products = nullptr;
        if (!mode->get("Products", products) || !products) throw "Products not found.";
        for (Int k = 0; k < PRODUCT_COUNT; ++k) {
            iXML* row = nullptr;
            if (!products->get(String(getProductName(k)), row) || !row) continue;
            const iXML& xml = *row;
            fromString(productsInfo[k].DepotSize, xml[u"DepotSize"]);
            fromString(productsInfo[k].BuyCost, xml[u"BuyCost"]);
            fromString(productsInfo[k].SaleCost, xml[u"SaleCost"]);
        }
    QV_CATCH("void cProduct::loadProductsInfo()")
}

// The file with the "1" suffix wins when it exists. If it does not, or if there is no file manager
// to ask, the plain name is used.
iXML* cProduct::getXml(const eProduct _type) {
    QV_TRY
        const char* name = getProductName(_type);
        if (!name) throw "Invalid product.";
        String path = String("Game/Products/") + name + "1.xml";
        iFileManager* files = iFileManager::getInstance();
        if (!files || !files->isExist(path)) path = String("Game/Products/") + name + ".xml";
        return cResourceManager::getInstance()->getXML(path);
    QV_CATCH("iXML *cProduct::getXml")
}

// The shadow and the parachute are made before the definition is read, because loadXML() writes
// into both. The good is registered last, so that a good that failed to load is not found by the
// level's queries.
cProduct::cProduct(const eProduct _type, Bool _load_xml) : BUTTON(cLevel::getInstance()), type(_type) {
    try {
        m_shadow = treeOwned(new cFieldObject<cPicture>(this));
        m_parachute = treeOwned(new cPicture(this));
        m_parachute->hide();
        m_productTip.setTip(productTipOf(_type));
        m_depotFullTip.setTip(Tip_DepotIsFullness);
        if (_load_xml) {
            const cResourceRef<iXML> xml(getXml(_type));
            loadXML(xml.get());
        }
        liveProducts.insert(this);
        if (iEffectLevel* level = getEffectLevel()) level->addObject(this);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the registrations are undone by
        // hand. Erasing a good that was not yet entered does nothing.
        liveProducts.erase(this);
        leaveEffectLevel(this, "cProduct::cProduct");
        m_landingSound.reset();
        rethrowWithTrace("cProduct::cProduct");
    }
}

// Takes the good out of the places that hold a plain pointer to it, the live set, the cats and the
// effect level, before that pointer goes stale.
cProduct::~cProduct() {
    liveProducts.erase(this);
    cCat::forgetProduct(this);
    leaveEffectLevel(this, "cProduct::~cProduct()");
    m_landingSound.reset();
}

// Height is subtracted because y grows downwards: a good at y 300 with a height offset of 50 has
// its light at 250.
void cProduct::placeLight() { getLight().setPosition(Vector2(getPosition().x, getPosition().y - getHeightOffset())); }

void cProduct::loadXML(iXML* _xml_doc) {
    QV_TRY
        BUTTON::loadXML(_xml_doc);
        cEnemyDestroying::loadXML(_xml_doc);
        const iXML& xml = *_xml_doc;
        fromString(m_moveEffectSpeed, xml[u"MoveEffectSpeed"]);
        fromString(m_warningAlpha, xml[u"WarningAlpha"]);
        fromString(m_fallingHeight, xml[u"FallingHeight"]);
        fromString(m_fallingSpeed, xml[u"FallingSpeed"]);
        if (m_fallingSpeed == 0) {
            Vector2 time(0, 0);
            fromString(time, xml[u"FallingTime"]);
            // The speed is the lower falling height divided by a random time from the range. A
            // height of 300 and a drawn time of 3 give 100; a fall that starts higher than 300
            // then takes longer than 3.
            const Float r = randomFloat(time.x, time.y);
            // Without a usable time the product has no fall speed: it lands
            // at once (see process).
            if (r > 0) m_fallingSpeed = m_fallingHeight.x / r;
            // Written as "not greater than zero" so that a negative or NaN speed counts as
            // unusable too. The range test on the kind protects the index into the log flags.
            if (!(m_fallingSpeed > 0) && type >= 0 && type < PRODUCT_COUNT && !g_noSpeedLogged[type]) {
                g_noSpeedLogged[type] = true;
                logError(String("cProduct: ") + getProductName(type) +
                         " has neither FallingSpeed nor a usable FallingTime; it lands at once.");
            }
        }
        iXML* child = nullptr;
        if (_xml_doc->get(String("Shadow"), child) && child) m_shadow->loadXML(child);
        child = nullptr;
        if (_xml_doc->get(String("Parachute"), child) && child) m_parachute->loadXML(child);
        m_parachute->hide();
        // The parachute's position and depth from the definition are offsets from the good. They
        // must be saved before setHeightOffset() below overwrites them with field coordinates.
        m_parachuteOffset = m_parachute->getPosition();
        m_parachuteDeep = m_parachute->getDeep();
        setHeightOffset(getHeightOffset());
        placeLight();
        const WString sound = xml[u"LandingSound"];
        if (!sound.empty()) {
            iResourcePtr loaded = cResourceManager::getInstance()->getSound(sound.narrow());
            m_landingSound.reset(loaded);
        }
    QV_CATCH("void cProduct::loadXML(iXML *xml_doc)")
}

// The parachute's place is worked out from the good's position each time: a good at (100, 200), a
// parachute offset of (0, -40) and a height of 150 put it at (100, 10). After a change of the
// good's position the parachute follows on the next call.
void cProduct::setHeightOffset(Float _offset) {
    QV_TRY
        m_heightOffset = _offset;
        setDirty();
        m_parachute->setPosition(
            Vector2(getPosition().x + m_parachuteOffset.x, getPosition().y + m_parachuteOffset.y - _offset));
        m_parachute->setDeep(getDeep() + m_parachuteDeep);
    QV_CATCH("void cProduct::setHeightOffset(const Float _offset)")
}

void cProduct::falling() {
    QV_TRY
        m_fromSky = true;
        m_parachuting = true;
        // The resting height must be saved before the random start height replaces it; process()
        // ends the fall there.
        m_landingHeightOffset = getHeightOffset();
        setHeightOffset(randomFloat(m_fallingHeight.x, m_fallingHeight.y));
        m_parachute->show();
    QV_CATCH("void cProduct::falling()")
}

// Picks the limits by origin. m_fromSky stays set after the landing, so an imported good keeps its
// import limits on the ground. Feed gets the fuel limits only if it fell; otherwise it counts as
// an own product.
void cProduct::lifespans(Float& _lifespan, Float& _blink) const {
    cLevel* level = cLevel::getInstance();
    if (!level) {
        _lifespan = 10;
        _blink = 6.67f;
        return;
    }
    if (!m_fromSky) {
        _lifespan = level->getOwnProductLifespan();
        _blink = level->getOwnProductWarningTime();
    } else if (isFuel()) {
        _lifespan = level->getFuelLifespan();
        _blink = level->getFuelWarningTime();
    } else {
        _lifespan = level->getImportProductLifespan();
        _blink = level->getImportProductWarningTime();
    }
}

// A frame belongs either to the fall or to the time on the ground. The fall returns early, so
// m_lifeTime starts to run on the frame after the landing.
void cProduct::process() {
    QV_TRY
        BUTTON::process();
        cPersonage::process();
        if (isDestroyedByEnemy()) return;
        const Float dt = frameDt();
        if (m_parachuting) {
            // At a speed of 100 and a frame of 0.02 the good sinks by 2.
            setHeightOffset(getHeightOffset() - m_fallingSpeed * dt);
            placeLight();
            // Without a fall speed the product lands on its first frame.
            if (m_landingHeightOffset > getHeightOffset() || !(m_fallingSpeed > 0)) {
                // The last step usually overshoots, so the height is set back to the exact resting
                // value.
                setHeightOffset(m_landingHeightOffset);
                placeLight();
                m_parachute->hide();
                m_parachuting = false;
                enable();
                if (m_landingSound)
                    if (iSoundManager* sound = iSoundManager::getInstance())
                        sound->playSoundImmediately(m_landingSound.get());
                if (cLevel* level = cLevel::getInstance()) level->updateProductKindsAward();
            }
            return;
        }
        // Come to rest under a button of a building, it lies just beside it.
        cUpgradeButton::moveGoodClear(*this);
        Float lifespan = 0, blink = 0;
        lifespans(lifespan, blink);
        m_lifeTime += dt;
        cLevel* level = cLevel::getInstance();
        // Levels 0 and -1 never let a good expire, and a missing level counts as 0. The blinking
        // below is not held back by this.
        const Int index = level ? level->getLevelIndex() : 0;
        if (m_lifeTime >= lifespan && index != 0 && index != -1) {
            hide();
            discard(this, whereText("Game\\Product"));
            return;
        }
        // A kind without a tip (a caged enemy) asks for none.
        if (m_lifeTime > 1.0f) {
            const Vector2 ground = getGroundPos();
            m_productTip.tryShowFlyingTip(this, &ground);
        }
        if (m_lifeTime >= blink) {
            const Float length = getAnimLength() > 0 ? getAnimLength() : 1.0f;
            // Splits each animation length into four phases and dims the odd ones. With a length
            // of 1, age 6.8 gives phase 27 and the warning alpha; age 7.0 gives phase 28 and full
            // alpha.
            const Int n = static_cast<Int>(m_lifeTime * 4 / length);
            setAlpha(n % 2 != 0 ? m_warningAlpha : 1.0f);
        }
    QV_CATCH("void cProduct::process()")
}

// Needs both the tutorial and the depot, as the tip points at the depot's place and not at the
// good.
Bool cProduct::requestDepotFullTip(cProduct* _product) {
    cTutorial* tutorial = cTutorial::getInstance();
    cDepot* depot = cDepot::getInstance();
    if (!tutorial || !depot) return false;
    const Vector2 at = depot->getGroundPos();
    return tutorial->tryShowTip(_product->m_depotFullTip.getTip(), cLevel::getInstance(), &at, TIP_BLOCKING);
}

// A click ends in one of three ways: feed only reacts as a button, a good that fits is harvested,
// and one that does not fit makes the depot show its arrow and perhaps the tip.
void cProduct::clicked() {
    QV_TRY
        cLevel* level = cLevel::getInstance();
        // The click is the good's, not the ground's under it.
        if (level) level->setClickFree(false);
        // A feed lies for the animal that eats it: a click does not pick it.
        if (isFuel()) {
            BUTTON::clicked();
            return;
        }
        cDepot* depot = cDepot::getInstance();
        // This is the only check for room on the way into the depot; harvest() adds the good
        // without asking again.
        if (depot && depot->canAddProduct(type, 1)) {
            if (cTutorial* tutorial = cTutorial::getInstance())
                if (tutorial->getActiveTip() && tutorial->getActiveTipId() == Tip_WellWaterEmpty) tutorial->clear();
            m_productTip.hideTip(false);
            m_productTip.complete();
            if (level) level->setAwardFlag(cLevel::AWARD_FLAG_PICKED_BY_HAND, true);
            // The call is virtual, so a caged enemy runs its own harvest with two flights.
            harvest();
            return;
        }
        if (depot) depot->showArrowPointer();
        const WString key = modeKey(u"TipDepotEmptyCount");
        const UInt shown = cProfile::getUInt(key);
        // The counter is raised after this test, so the first, fourth and seventh refused clicks
        // ask for the tip. The profile count for this mode goes up only when the tip did show, and
        // after three showings it is not asked for again.
        if (shown < 3 && depotFullClicks % 3 == 0 && depotFullTipRequest && depotFullTipRequest(this))
            cProfile::setUInt(key, cProfile::getUInt(key) + 1);
        ++depotFullClicks;
    QV_CATCH("void cProduct::clicked()")
}

void cProduct::harvest() {
    QV_TRY
        BUTTON::clicked();
        // A good that is already hidden is on its way out; going on would count it for the goal
        // and the depot once more.
        if (!isOwnVisible()) return;
        if (m_parachuting) addAwardCounter(cAwardStore::AWARD_09);
        cLevel* level = cLevel::getInstance();
        if (level) level->goalCounter(type) += 1;
        cDepot* depot = cDepot::getInstance();
        if (depot) depot->addProduct(type, 1);
        if (cStatusPanel* panel = cStatusPanel::getInstance()) panel->checkAim();
        // A blinking good may be at its warning alpha at this moment; full alpha is restored
        // before the flying copy is made from it.
        setAlpha(1.0f);
        cGame* game = cGame::getInstance();
        if (game && game->getBack() && depot) {
            auto* flight = treeOwned(new cSimpleMoveEffect(game->getBack(), this, depot->getGroundPos(),
                                                           m_moveEffectSpeed, nullptr, nullptr, false, 1.0f, 0.0f));
            flight->show();
            flight->setDeep(1000);
            flight->setPosition(getGroundPos());
        }
        hide();
        discard(this, whereText("Game\\Product"));
        // The good can still be found until it is deleted; this flag makes isEnemyCatch() refuse
        // it meanwhile.
        m_harvested = true;
    QV_CATCH("void cProduct::harvest()")
}

// A good under its parachute can't be caught even when an enemy stands at its place, and neither
// can one already harvested or destroyed, or a kind marked as enemy-proof.
Bool cProduct::isEnemyCatch(const cEnemy* _enemy) {
    QV_TRY
        if (m_parachuting || !_enemy || isDestroyedByEnemy()) return false;
        if (!_enemy->isInCollisionRadius(getPosition())) return false;
        if (m_harvested) return false;
        if (goodHas(type, GOOD_ENEMY_PROOF)) return false;
        return true;
    QV_CATCH("cProduct::isEnemyCatch")
}

void cProduct::enemyDestroy(const cEnemy* _enemy) {
    QV_TRY
        cEnemyDestroying::enemyDestroy(_enemy);
        hide();
        discard(this, whereText("Game\\Product"));
        // The discarded good is still in liveProducts here, so a size of 1 means that the giant
        // destroyed the last one. Goods still falling or caged count as well.
        if (_enemy && _enemy->isGiant() && liveProducts.size() == 1) addAwardCounter(cAwardStore::AWARD_13);
    QV_CATCH("cProduct::enemyDestroy")
}

// Adds up the sale price of each good, so two goods at 10 and one at 50 give 70. A kind outside
// the table is passed over, as it has no row to read.
ULong cProduct::getTotalSellCost() {
    QV_TRY
        ULong sum = 0;
        for (const cProduct* product : liveProducts)
            if (product->type >= 0 && product->type < PRODUCT_COUNT) sum += productsInfo[product->type].SaleCost;
        return sum;
    QV_CATCH("ULong cProduct::getTotalSellCost()")
}

// Compares the pointer without following it, so it may be asked about a good that has been
// deleted. The cast is needed because the set holds non-const pointers; nothing is changed through
// it.
Bool cProduct::isExist(const cProduct* _product) {
    QV_TRY
        return liveProducts.count(const_cast<cProduct*>(_product)) != 0;
    QV_CATCH("Bool cProduct::isExist(const cProduct *_product)")
}
