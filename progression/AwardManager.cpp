/*
 * Runs a newly earned award from rule check to gallery. On each frame process() either looks for
 * an award whose rule is met or advances the pop-up already in flight. presentAward() freezes the
 * other root views and starts the pop-up, which process() then follows by its mode: grown brings
 * up the gallery and its panel, landed stores the shown flag and ends it. The gallery's panel
 * moves the pop-up on between those two, and closing the gallery calls onAwardsOk(), which wakes
 * the frozen views. Salutes advance only while a pop-up exists.
 */
#include "progression/AwardManager.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Common/Audio.h"
#include "Common/GameMode.h"
#include "Game/level/Game.h"
#include "Ui/PyroEffect.h"
#include "Ui/Random.h"
#include "Ui/Scavenger.h"
#include "progression/Award.h"
#include "progression/Awards.h"
#include "progression/Map.h"
#include "progression/Shop.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The screens that host a new award: the level screen once its results
// allow it, the shop and the map while they stand shown and still.
Bool screensAllowAwards() {
    if (cGame* game = cGame::getInstance(); game && game->isAwardAllow()) return true;
    if (cShop* shop = cShop::getInstance(); shop && shop->isReadyForAwards()) return true;
    if (cMap* map = cMap::getInstance(); map && map->isReadyForAwards()) return true;
    return false;
}

// A function-local static is built on first use, so a check may be added even from another file's
// static initialiser.
std::vector<cAwardManager::fReadyCheck>& readyChecks() {
    static std::vector<cAwardManager::fReadyCheck> checks;
    return checks;
}

// Without a timer the step is 0, so the salute clock stands still.
Float timerDt() {
    iTimer* timer = iTimer::getInstance();
    return timer ? timer->getDt() : 0.0f;
}

}  // namespace

// Null and repeated checks are ignored, so one removeReadyCheck() undoes any number of adds of the
// same function.
void cAwardManager::addReadyCheck(fReadyCheck _check) {
    auto& checks = readyChecks();
    if (_check && std::find(checks.begin(), checks.end(), _check) == checks.end()) checks.push_back(_check);
}

void cAwardManager::removeReadyCheck(fReadyCheck _check) {
    auto& checks = readyChecks();
    checks.erase(std::remove(checks.begin(), checks.end(), _check), checks.end());
}

cAwardManager::cAwardManager(cView* _parent) : cView(_parent) {
    QV_TRY
        iResourceManager* resources = iResourceManager::getInstance();
        const cResourceRef<iXML> doc(resources ? resources->getXML(String("Awards/Awards.xml")) : nullptr);
        if (!doc) throw String("Layout not found: Awards/Awards.xml");
        loadXML(doc.get());
        repairForPlayer();
        show();
        enable();
        // The goals are published only after loadXML() has filled them, so readers of the store do
        // not meet the initial zeros.
        setLiveAwardGoals(AwardData);
    QV_CATCH("cAwardManager::cAwardManager")
}

cAwardManager::~cAwardManager() {
    // The store's pointer is cleared only if it still points at this object's table; goals
    // installed by someone else stay in place, and no pointer to freed memory is left behind.
    if (liveAwardGoals() == AwardData) setLiveAwardGoals(nullptr);
    hide();
    disable();
}

// The won flag is written when the panel's OK is pressed, the shown flag only when the pop-up
// lands. A game that ends between the two leaves an award that is won but dark in the gallery, and
// process() skips won awards, so it would not be presented again.
void cAwardManager::repairShownFlags() {
    // Reads without creating: a player's store gains no keys by this.
    const auto& flags = cProfile::props<PROP_BOOL>();
    for (Int a = 0; a < AWARDS_COUNT; ++a) {
        const auto award = static_cast<eAwardType>(a);
        const auto won = flags.find(getAwardKey(award));
        if (won == flags.end() || !won->second) continue;
        const auto shown = flags.find(makeAwardShowKey(award));
        if (shown == flags.end() || !shown->second) cProfile::setBool(makeAwardShowKey(award), true);
    }
}

void cAwardManager::repairForPlayer() {
    cProfile* profile = cProfile::getInstance();
    const WString name = profile ? profile->getName() : WString();
    // Both pointer and name are compared, since another player may be opened in the same profile
    // object or a new object made at the old address. A null profile is remembered too, so the
    // next one opened is repaired again.
    if (profile == m_repairedProfile && name == m_repairedName) return;
    m_repairedProfile = profile;
    m_repairedName = name;
    if (profile) repairShownFlags();
}

void cAwardManager::loadXML(iXML* _xml) {
    QV_TRY
        cView::loadXML(_xml);
        iXML& xml = *_xml;
        fromString(m_saluteDuration, xml[u"SaluteDuration"]);
        fromString(m_salutesCount, xml[u"SalutesCount"]);
        fromString(m_saluteRadius, xml[u"SaluteRadius"]);
        fromString(m_saluteCenter, xml[u"SaluteCenter"]);
        // This child is the pattern that saluteStep() copies for each shot. It is made once, so a
        // second load reuses it.
        if (!m_salute) m_salute = treeOwned(new cPyroEffect(this));
        iXML* child = nullptr;
        if (_xml->get(String("Salute"), child)) m_salute->loadXML(child);
        iXML* awards = nullptr;
        if (!_xml->get(String("Awards"), awards)) throw String("Awards is not found.");
        for (Int n = 1; n <= AWARDS_COUNT; ++n) {
            iXML* award = nullptr;
            const String name = makeAwardTag(n);
            if (!awards->get(name, award)) throw name + " is not found.";
            // Layout tags count from 1 and the table from 0: Award8 fills AwardData[7].
            fromString(AwardData[n - 1], (*award)[u"AwardData"]);
        }
    QV_CATCH("void cAwardManager::loadXML(iXML *xml_doc)")
}

// The sync runs before anything is read, so the counters below reflect it. The defaults of 0 and 1
// make an award outside the switch count as not reached.
Bool cAwardManager::checkAwardRule(eAwardType _award, Float& _progress, Float& _goal) const {
    if (awardsResetPending) syncAwardShowFlags();
    _progress = 0;
    _goal = 1;
    const Int a = static_cast<Int>(_award);
    switch (a) {
        case 1:
            // The total is the sum of two counters, the plain key and its s_ twin: 12 and 5 give a
            // progress of 17.
            _progress = static_cast<Float>(cProfile::getUInt(u"LevelCompleteCount")) +
                        static_cast<Float>(cProfile::getUInt(u"s_LevelCompleteCount"));
            _goal = AwardData[1];
            break;
        case 2:
            _goal = SHOP_ITEMS_GOAL;
            _progress = static_cast<Float>(cProfile::getUInt(u"ShopUpgradedItemsCount"));
            break;
        case 3:
            _progress = static_cast<Float>(cProfile::getUInt(u"LevelGoldCompleteCount")) +
                        static_cast<Float>(cProfile::getUInt(u"s_LevelGoldCompleteCount"));
            _goal = AwardData[3];
            break;
        case 13:
            // The stored value is an index from 0, so one is added to get a count: a LastDoneGoal
            // of 4 gives a progress of 5.
            _progress = static_cast<Float>(cProfile::getInt(u"LastDoneGoal") + 1);
            _goal = AwardData[13];
            break;
        case 4:
        case 6:
        case 7:
        case 11:
        case 12:
        case 15:
        case 16:
        case 18:
        case 19:
            _progress = static_cast<Float>(getAwardCounter(_award));
            // These awards are met by a single event, so their goal is fixed at 1 and their
            // AwardData entry is not used here.
            _goal = 1;
            break;
        case 0:
        case 5:
        case 8:
        case 9:
        case 10:
        case 14:
        case 17:
        case 20:
        case 21:
            _progress = static_cast<Float>(getAwardCounter(_award));
            _goal = AwardData[a];
            break;
        default: break;
    }
    return _progress >= _goal;
}

Bool cAwardManager::isProgressAward(eAwardType _award) {
    QV_TRY
        switch (static_cast<Int>(_award)) {
            case 1:
            case 2:
            case 3:
            case 8:
            case 9:
            case 10:
            case 20:
            case 21: return true;
            default:
                if (static_cast<Int>(_award) < 0 || static_cast<Int>(_award) > 21) throw WString(u"Unknown award");
                return false;
        }
    QV_CATCH("cAwardManager::isProgressAward")
}

// The views are collected first and disabled afterwards, so the walk over the process list is
// finished before any disable() runs. Views that were already disabled are not remembered, so
// activateViews() does not wake them by mistake.
void cAwardManager::deactivateViews() {
    cAwards* gallery = cAwards::getInstance();
    for (cView* view : UI::getProcessViews()) {
        if (!view || view->getParent() || !view->isEnabled()) continue;
        if (view == this || view == gallery) continue;
        m_deactivated.emplace_back(view);
    }
    for (const tViewHandle<cView>& view : m_deactivated)
        if (cView* live = view.get()) live->disable();
}

UI::VIEW_SET cAwardManager::getDeactivatedViews() const {
    UI::VIEW_SET views;
    for (const tViewHandle<cView>& view : m_deactivated)
        if (cView* live = view.get()) views.insert(live);
    return views;
}

void cAwardManager::activateViews() {
    // The list is taken out of the member before any view is enabled. A nested or second call then
    // finds it empty, and a deactivateViews() triggered by enable() cannot disturb the loop.
    const std::vector<tViewHandle<cView>> views = std::move(m_deactivated);
    m_deactivated.clear();
    for (const tViewHandle<cView>& view : views)
        if (cView* live = view.get()) live->enable();
}

// Reached from cAwards::onOkButton() with the manager as its data; null falls back to the living
// instance. The level's music is started here because presentAward() stopped the music.
void cAwardManager::onAwardsOk(void* _manager) {
    QV_TRY
        cAwardManager* manager = static_cast<cAwardManager*>(_manager);
        if (!manager) manager = getInstance();
        if (manager) manager->activateViews();
        if (cGame* game = cGame::getInstance()) game->startMusic();
    QV_CATCH("void cAwardManager::onAwardsOk")
}

// The seed is cut to a whole number. With 0 or less the sequence simply runs on, which is what
// getSalutePoint() relies on to get two different draws. A draw of 0 gives -1 and 32767 gives 1.
Float cAwardManager::randomSigned(Float _seed) {
    if (_seed > 0) std::srand(static_cast<unsigned>(_seed));
    // The draw is taken to 0 .. 32767 whatever the C library's RAND_MAX, so
    // the result stays within -1 .. 1.
    return static_cast<Float>(std::rand() % 32768) * 2.0f / 32767.0f - 1.0f;
}

// The axes are drawn independently, so points fill a square rather than a circle. With the default
// centre of 512, 384 and radius 100, x runs from 412 to 612 and y from 284 to 484.
Vector2 cAwardManager::getSalutePoint() const {
    const Float x = m_saluteCenter.x + randomSigned(0) * m_saluteRadius;
    const Float y = m_saluteCenter.y + randomSigned(0) * m_saluteRadius;
    return Vector2(x, y);
}

void cAwardManager::addSaluteDelay(Float& _time) const {
    // A count of 0 would divide by zero: such a run has no salutes.
    if (m_salutesCount == 0) return;
    // The delay is added to the time, not assigned, because the salute timer runs through the
    // whole series without a reset. The defaults of 3 and 3 give an upper bound of 1 per delay.
    _time += randomFloat(0, m_saluteDuration / static_cast<Float>(m_salutesCount), 0);
}

void cAwardManager::saluteStep() {
    // A next time of 0 means no series is running; it also covers a count of 0, where
    // addSaluteDelay() leaves the time untouched.
    if (m_nextSaluteTime <= 0) return;
    m_saluteTimer += timerDt();
    if (m_saluteTimer <= m_nextSaluteTime) return;
    // Without an effect file there is nothing to fire.
    if (m_salute && m_salute->getEmitter()) {
        // A root effect: it discards itself at its end.
        cPyroEffect* salute = treeOwned(new cPyroEffect(*m_salute));
        salute->setParent(nullptr);
        salute->setPosition(getSalutePoint());
        salute->show();
        salute->enable();
        salute->start(true, 0);
    }
    // The shot is counted even when there was no effect to start, so the series still comes to its
    // end. The comparison is strict: with a count of 3 the series closes on the fourth shot.
    ++m_salutesFired;
    if (m_salutesFired > m_salutesCount) {
        m_nextSaluteTime = 0;
        m_salutesFired = 0;
        m_saluteTimer = 0;
    } else {
        addSaluteDelay(m_nextSaluteTime);
    }
}

void cAwardManager::presentAward(eAwardType _award) {
    cAwards* gallery = cAwards::getInstance();
    if (!gallery) {
        // The gallery must exist before the pop-up gets its target, since that is the position of
        // the award's button in it. It is kept hidden until process() sees the pop-up fully grown.
        gallery = cAwards::create(nullptr);
        gallery->hide();
        gallery->m_onClose = &cAwardManager::onAwardsOk;
        gallery->m_closeData = this;
    }
    gallery->disable();
    deactivateViews();
    if (cAudio* audio = cAudio::getInstance()) audio->stopAmbientMusic();
    m_award = treeOwned(new cAward(this, _award));
    m_award->show();
    m_award->enable();
    m_award->setTarget(gallery->getAwardButtonPos(_award));
    addSaluteDelay(m_nextSaluteTime);
}

void cAwardManager::process() {
    QV_TRY
        if (awardsResetPending) syncAwardShowFlags();
        repairForPlayer();
        if (m_award) {
            cAwards* gallery = cAwards::getInstance();
            // The gallery needs several frames here: the first call starts its fade in, later ones
            // wait for the fade to finish. Changing the mode before opening the panel makes this
            // branch run once per award.
            if (m_award->getMode() == cAward::MODE_GROWN && gallery) {
                if (!gallery->isVisible())
                    gallery->showTransparently();
                else if (gallery->getFadeState() == 0) {
                    m_award->setMode(cAward::MODE_PANEL);
                    gallery->showNewAwardPanel(m_award);
                }
            } else if (m_award->getMode() == cAward::MODE_LANDED) {
                const eAwardType a = m_award->getAward();
                // The shown flag is stored before the pop-up is discarded, and the pointer is
                // cleared so that the next frame can look for another award.
                cProfile::setBool(makeAwardShowKey(a), true);
                if (gallery) gallery->setAwardObtained(a);
                discard(m_award, ".\\Common\\AwardManager");
                m_award = nullptr;
            }
            if (m_award) saluteStep();
        } else {
            Bool allowed = screensAllowAwards();
            for (fReadyCheck check : readyChecks())
                if (check && check()) allowed = true;
            if (allowed) {
                for (Int a = 0; a < AWARDS_COUNT; ++a) {
                    const auto award = static_cast<eAwardType>(a);
                    // The lowest index that qualifies wins and the loop stops there. If awards 3
                    // and 7 are earned together, 3 is presented now and 7 after 3 has landed.
                    if (isAwardWon(award)) continue;
                    Float progress = 0, goal = 0;
                    if (!checkAwardRule(award, progress, goal)) continue;
                    presentAward(award);
                    break;
                }
            }
        }
        // presentAward() and the panel's OK both disable the gallery, so it is enabled again once
        // no pop-up is left.
        if (!m_award)
            if (cAwards* gallery = cAwards::getInstance()) gallery->enable();
        cView::process();
    QV_CATCH("void cAwardManager::process()")
}
