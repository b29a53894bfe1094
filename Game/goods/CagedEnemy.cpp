/*
 * Takes a caught enemy from lying in its cage to one of two ends: carried to the depot, or
 * escaped. process() adds frame time to m_age, which starts the animation and the looping sound at
 * the warning time and calls breakOut() past the lifespan. A click runs through
 * cProduct::clicked(), which checks the depot's room and then calls harvest() here. Both ends
 * start their flights first, then hide the good and hand it to the deferred deletion, so the
 * object stays valid for the rest of the call.
 */
#include "Game/goods/CagedEnemy.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "Common/AwardStore.h"
#include "Game/effects/BreakingEffect.h"
#include "Game/animals/Enemy.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/level/Game.h"
#include "Game/scenery/GameBack.h"
#include "Game/level/Level.h"
#include "Game/effects/MoveScaleEffect.h"
#include "Game/hud/StatusPanel.h"
#include "Sound/Channel.h"
#include "Sound/SoundManager.h"
#include "Storage.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The flights to the depot pass over the whole field and under the
// buildings' price buttons: a caught intruder never hides a price.
Float flightDeep() {
    // 1000 is the ceiling when there are no buttons. With buttons at depths 500 and 300 the result
    // is 299, one below the lowest of them.
    Float deep = 1000.0f;
    for (const cUpgradeButton* button : cUpgradeButton::allButtons) deep = std::min(deep, button->getDeep() - 1.0f);
    return deep;
}

}  // namespace

// The base constructor already loads the definition, but a virtual call made there resolves to
// cProduct::loadXML. The cage's keys therefore need the second load here, once m_cagePicture
// exists.
cCagedEnemy::cCagedEnemy(cView* _parent, const eProduct _type, const eCage _cage_level, const eEnemy _task)
    : cProduct(_type, true), m_task(_task), m_cageLevel(_cage_level) {
    QV_TRY
        static_cast<void>(_parent);
        m_cagePicture = treeOwned(new cPicture(this));
        disableLight();
        iXML* xml = cProduct::getXml(_type);
        // getXml() leaves the release to its caller; this holder does it, also when loadXML()
        // throws.
        const cResourceRef<iXML> hold(xml);
        loadXML(xml);
    QV_CATCH("cCagedEnemy::cCagedEnemy(cView *_parent, const eProduct _type, const eCage _cage_level)")
}

// The looping channel is owned here. disabled() may have deleted it already, and its null pointer
// makes this second delete harmless.
cCagedEnemy::~cCagedEnemy() {
    delete m_breakChannel;
    m_breakChannel = nullptr;
}

void cCagedEnemy::loadXML(iXML* _xml_doc) {
    QV_TRY
        iXML* element = nullptr;
        // Without a "Caged" element the root itself serves, and the cage keys below are read from
        // there.
        if (!_xml_doc->get(String("Caged"), element) || !element) element = _xml_doc;
        cProduct::loadXML(element);
        // The product's constructor reads its file before the cage exists.
        if (!m_cagePicture) return;
        const iXML& xml = *element;
        fromString(m_rotateSpeed, xml[u"RotateSpeedEffect"]);
        fromString(m_finalEffectSize, xml[u"FinalEffectSize"]);
        iXML* cage = nullptr;
        // The cage level is part of the element's name: CAGE_2 looks for "CageBreakUp2".
        if (!element->get("CageBreakUp" + std::to_string(m_cageLevel), cage) || !cage)
            throw String("CagedEnemy cage break loading error.");
        m_cagePicture->loadXML(cage);
        // The bubble draws the intruder in its cage: the cage's own picture
        // is not drawn while the good lies. It lends its look to the cage
        // that bursts or flies to the depot, from the bubble's middle
        // (shifted by the picture's own position).
        m_cagePicture->hide();
        m_cagePicture->setPosition(m_cagePicture->getPosition() + getGroundPos() + mirroredOffset());
        m_cagePicture->setDeep(getDeep() + 0.01f);
        const WString sound = xml[u"BrokeCageSound"];
        // Without a sound name m_breakSound stays unset and process() starts no channel.
        if (!sound.empty()) m_breakSound.reset(cResourceManager::getInstance()->getSound(sound.narrow()));
    QV_CATCH("void cCagedEnemy::loadXML(iXML *xml_doc)")
}

void cCagedEnemy::process() {
    QV_TRY
        // The button's and the personage's steps only: a caged enemy neither
        // falls, blinks nor expires like other goods.
        cButtonPrototype::process();  // NOLINT(bugprone-parent-virtual-call)
        cPersonage::process();        // NOLINT(bugprone-parent-virtual-call)
        // After breakOut() or harvest() the good is hidden but may wait for its deletion; this
        // return keeps it from ageing on and bursting a second time.
        if (isDestroyedByEnemy() || !isOwnVisible()) return;
        // Caught under a button of a building, the cage stands just beside it.
        cUpgradeButton::moveGoodClear(*this);
        const Float dt = frameDt();
        m_age += dt;
        cLevel* level = cLevel::getInstance();
        // Without a level both limits are 0, so the cage bursts as soon as any time has passed.
        const Float warning = level ? level->getOwnProductWarningTime() : 0.0f;
        const Float lifespan = level ? level->getOwnProductLifespan() : 0.0f;
        // With a warning time of 7 and a lifespan of 10, the cage starts to move at 7, still holds
        // at exactly 10 and bursts on the first frame beyond it.
        if (m_age >= warning) {
            rollAnimation(dt);
            m_cagePicture->rollAnimation(dt);
            // The channel pointer doubles as the "already playing" mark, so the loop is started
            // once and not again on each frame.
            if (m_breakSound && !m_breakChannel)
                if (iSoundManager* sounds = iSoundManager::getInstance())
                    m_breakChannel = sounds->playSound(m_breakSound.get(), true, true);
        }
        if (m_age > lifespan) {
            breakOut();
            return;
        }
        const Vector2 ground = getGroundPos();
        m_cagedTip.tryShowFlyingTip(this, &ground);
    QV_CATCH("void cCagedEnemy::process()")
}

// The effects read the cage picture and the good's position, so they are started before the good
// is hidden and discarded. The award counter goes up even when there is no level to show them.
void cCagedEnemy::breakOut() {
    cLevel* level = cLevel::getInstance();
    if (level) {
        startBreakingEffect<cBrokeCageEffect>(level, m_cagePicture, m_cagePicture->getPosition());
        flyOffFree(*level);
        if (iResourcePtr running = level->getRunningSound())
            if (iSoundManager* sounds = iSoundManager::getInstance()) sounds->playSoundImmediately(running);
    }
    addAwardCounter(cAwardStore::AWARD_21);
    hide();
    discard(this, String("CagedEnemy.cpp:") + std::to_string(__LINE__));
}

// The position of the good's kind in CAGED_GOODS is used as the eEnemyKind: the third entry
// becomes kind 2. Both orders must stay in step. A good that is not in the list, or a look that
// can't be loaded, falls through to the flight with the good's own picture.
void cCagedEnemy::flyOffFree(cLevel& _level) {
    const eProduct* kinds = std::begin(CAGED_GOODS);
    const eProduct* kind = std::find(kinds, std::end(CAGED_GOODS), type);
    cResourceManager* resources = cResourceManager::getInstance();
    if (kind != std::end(CAGED_GOODS) && resources) {
        try {
            const String file = cEnemy::getXMLName(static_cast<eEnemyKind>(kind - kinds)).narrow();
            const cResourceRef<iXML> xml(resources->getXML(file));
            if (xml) {
                cPicture* look = treeOwned(new cPicture(&_level));
                look->loadXML(xml.get());
                look->show();
                _level.startMoveSizeRotateEffect(look, getPosition());
                // The look serves just to start the effect, so it goes to the deferred deletion
                // right away.
                discard(look, String("CagedEnemy.cpp:") + std::to_string(__LINE__));
                return;
            }
        } catch (...) {
            // No look of its own to be had: it flies off as it lay.
            logError("The freed intruder's own look could not be read: " + errorTrace());
            // The failure ends here, so its trace is dropped and does not carry over into a later
            // error.
            clearErrorTrace();
        }
    }
    _level.startMoveSizeRotateEffect(this, getPosition());
}

// When the depot is full the good stays on the field, but its tip is hidden all the same.
void cCagedEnemy::clicked() {
    QV_TRY
        if (m_age < CLICK_AGE) return;
        cProduct::clicked();
        m_cagedTip.hideTip(false);
    QV_CATCH("void cCagedEnemy::clicked()")
}

// Replaces the base harvest instead of extending it, because two pictures fly here, the intruder
// and its cage. The room in the depot has been checked by cProduct::clicked().
void cCagedEnemy::harvest() {
    QV_TRY
        BUTTON::clicked();  // NOLINT(bugprone-parent-virtual-call)
        // A good already hidden has been counted; without this return a late click would add it
        // twice.
        if (!isOwnVisible()) return;
        // The goal counter and the depot are updated before checkAim(), so that the goals are
        // checked with this good included.
        if (cLevel* level = cLevel::getInstance()) level->goalCounter(type) += 1;
        cDepot* depot = cDepot::getInstance();
        if (depot) depot->addProduct(type, 1);
        if (cStatusPanel* panel = cStatusPanel::getInstance()) panel->checkAim();
        cGame* game = cGame::getInstance();
        if (game && game->getBack() && depot) {
            const Vector2 target = depot->getGroundPos();
            const Float speed = getMoveEffectSpeed();
            auto* enemy = treeOwned(new cMoveScaleEffect(game->getBack(), this, target, m_finalEffectSize, speed,
                                                         m_rotateSpeed, nullptr, nullptr));
            enemy->show();
            enemy->enable();
            const Float deep = flightDeep();
            enemy->setDeep(deep);
            enemy->setPosition(getGroundPos());
            // Both flights arrive together; from the depot itself the cage
            // keeps the plain speed.
            const Float enemyDistance = (target - getGroundPos()).length();
            const Float cageDistance = (target - m_cagePicture->getPosition()).length();
            // The speed is scaled by the distance. At speed 1000 with the enemy 400 away and the
            // cage 380, the cage flies at 950 and both need 0.4. The test also avoids a division
            // by zero.
            const Float cageSpeed = enemyDistance > 0 ? speed * cageDistance / enemyDistance : speed;
            auto* cage = treeOwned(new cMoveScaleEffect(game->getBack(), m_cagePicture, target, m_finalEffectSize,
                                                        cageSpeed, m_rotateSpeed, nullptr, nullptr));
            cage->show();
            cage->enable();
            // The cage stays just in front of its intruder and still below the price buttons,
            // since flightDeep() leaves a gap of 1.
            cage->setDeep(deep + 0.01f);
            cage->setPosition(m_cagePicture->getPosition());
        }
        hide();
        discard(this, String("CagedEnemy.cpp:") + std::to_string(__LINE__));
    QV_CATCH("void cCagedEnemy::harvest()")
}

// Clearing the pointer also lets process() start the sound anew if the good is processed again
// past its warning time.
void cCagedEnemy::disabled() {
    QV_TRY
        cButtonPrototype::disabled();
        delete m_breakChannel;
        m_breakChannel = nullptr;
    QV_CATCH("void cCagedEnemy::disabled()")
}
