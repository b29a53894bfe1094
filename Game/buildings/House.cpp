/*
 * Brings a building down onto the field, runs its button once it stands, and sells its upgrades.
 * loadXML fixes the start height and the speed, fallHouse sets the task, and process steps that
 * task each frame through cPersonage. While m_falling is set, process stops after the task, so the
 * button, its tips and the upgrade button's pointer work begin only after landing. taskEndFalling
 * clears the flag, calls the derived building's onEndFalling and then starts the landing sound and
 * effect.
 */
#include "Game/buildings/House.h"

#include "Game/effects/BreakingEffect.h"
#include "Game/level/Level.h"
#include "Game/hud/StatusPanel.h"
#include "Game/buildings/UpgradeButton.h"
#include "Storage.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/String.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

// Shared by all buildings: fallHouse adds one, and either taskEndFalling or the destructor takes
// it off again, with m_falling keeping the two from both doing so. A count left too high would
// hold back the help tip of the building plots.
Int cHouse::fallingCount = 0;

cHouse::cHouse(cView* _parent, cUpgrade::eItems _item) : BUTTON(_parent), cUpgrade(_item) {}

cHouse::~cHouse() {
    if (m_falling) {
        m_falling = false;
        --fallingCount;
    }
}

void cHouse::loadXML(iXML* _xml_doc) {
    QV_TRY
        BUTTON::loadXML(_xml_doc);
        cUpgrade::loadXML(_xml_doc);
        const iXML& xml = *_xml_doc;
        fromString(m_fallingSpeed, xml[u"FallingSpeed"]);
        fromString(m_finalHeightOffset, xml[u"FinalHeightOffset"]);
        // Must follow the button's loading, which reads the height. fallHouse lifts the building
        // back to this value, and the FallingTime fallback below divides it.
        m_startHeightOffset = getHeightOffset();
        fromString(m_posIndex, xml[u"PosIndex"]);
        iXML* button = nullptr;
        if (m_upgradeButton && _xml_doc->get(String("UpgradeButton"), button)) m_upgradeButton->loadXML(button);
        // Until here the upgrade button's position is an offset from the building; it becomes a
        // field position for the building at rest. With the building at y 300, a final height of
        // 20 and an offset of -30, the button stands at y 250 and does not follow the fall.
        if (m_upgradeButton) {
            const Vector2& own = m_upgradeButton->getPosition();
            m_upgradeButton->setPosition(
                Vector2(getPosition().x + own.x, getPosition().y - m_finalHeightOffset + own.y));
        }
        // A start height of 600 with a FallingTime of 0.5 gives a speed of 1200 per second.
        if (m_fallingSpeed == 0) {
            Float fallingTime = 0;
            fromString(fallingTime, xml[u"FallingTime"]);
            // No usable speed: the building lands at once (see taskFalling).
            if (fallingTime > 0) m_fallingSpeed = m_startHeightOffset / fallingTime;
            if (!(m_fallingSpeed > 0))
                logError("cHouse: neither FallingSpeed nor a positive FallingTime; the building lands at once.");
        }
    QV_CATCH("void cHouse::loadXML(iXML *xml_doc)")
}

void cHouse::process() {
    QV_TRY
        cPersonage::process();
        // The task above may land the building in this very call; the flag is then already clear
        // and the button runs in the same frame.
        if (m_falling) return;
        BUTTON::process();
        if (m_upgradeButton) m_upgradeButton->followPointer();
        // The pointer on the upgrade button is on the button, not on the
        // building beneath it: one tip at a time, the button's.
        if (m_upgradeButton && getTip().isOwnVisible() &&
            (m_upgradeButton->getState() == BUTTON_HOVER || m_upgradeButton->getState() == BUTTON_PRESSED ||
             m_upgradeButton->isDisabledHover()))
            getTip().hide();
        processTips();
    QV_CATCH("void cHouse::process()")
}

void cHouse::fallHouse(cBrokeHouseEffect* _wait_effect) {
    QV_TRY
        if (m_falling) return;
        m_waitEffect = _wait_effect;
        setHeightOffset(m_startHeightOffset);
        m_falling = true;
        ++fallingCount;
        setTask(new cTask(&cHouse::taskFalling, this, nullptr, &cHouse::taskEndFalling));
        onStartFalling();
        if (m_upgradeButton) m_upgradeButton->hide();
    QV_CATCH("void cHouse::fallHouse(cBrokeHouseEffect *_wait_effect)")
}

Bool cHouse::taskFalling(void* _data) {
    QV_TRY
        cHouse* house = static_cast<cHouse*>(_data);
        // The wait comes before the delay, so the delay starts to run only when the effect is
        // gone.
        if (house->m_waitEffect.get()) return false;
        const Float dt = frameDt();
        house->m_fallingDelay -= dt;
        // With a delay of 0.05 and frames of 0.02 the rest is 0.03, 0.01, then -0.01: the third
        // frame starts the drop and moves by its full time.
        if (house->m_fallingDelay > 0) return false;
        if (!(house->m_fallingSpeed > 0)) {
            // A definition without a usable speed would never come down:
            // it lands at once at its final height.
            house->setHeightOffset(house->m_finalHeightOffset);
            return true;
        }
        house->setHeightOffset(house->getHeightOffset() - dt * house->m_fallingSpeed);
        // A long frame can step past the final height, so the overshoot is cut back before the
        // fall ends.
        if (house->getHeightOffset() < house->m_finalHeightOffset) {
            house->setHeightOffset(house->m_finalHeightOffset);
            return true;
        }
        return false;
    QV_CATCH("Bool cHouse::taskFalling(void *_data)")
}

void cHouse::taskEndFalling(void* _data) {
    QV_TRY
        cHouse* house = static_cast<cHouse*>(_data);
        // Keeps fallingCount from being lowered twice for one fall.
        if (!house->m_falling) return;
        house->m_falling = false;
        --fallingCount;
        // Called after the flag is cleared, so an override that asks isFalling already sees a
        // standing building.
        house->onEndFalling();
        house->getTip().updatePos(house->getGroundPos(), false);
        if (house->m_upgradeButton) {
            house->m_upgradeButton->getTip().updatePos(house->m_upgradeButton->getPosition(), false);
        }
        house->setPosition(house->getPosition());
        if (house->m_upgradeButton) house->m_upgradeButton->updateButton();
        if (cLevel* level = cLevel::getInstance()) {
            level->playHouseBoomSound();
            if (house->m_posIndex == WATER_POS_INDEX) {
                level->startCircleWavesEffect(house->getPosition());
            } else {
                level->startDustEffect(cLevel::DUST_HOUSE, house->getPosition(), house->getDeep() + 0.1f,
                                       house->getSize().x * 0.5f, 0, 0, 0);
            }
        }
    QV_CATCH("void cHouse::taskEndFalling(void *_data)")
}

// Levels run from 0 to 4, and the price is looked up under the current level, the one being left.
// Money is unsigned, so the comparison must come before the subtraction: 500 with a cost of 300
// leaves 200, while 200 would wrap round to a huge sum.
void cHouse::houseUpgrade() {
    QV_TRY
        const UInt level = getUpgrade();
        if (level >= 4) return;
        cLevel* game = cLevel::getInstance();
        cStatusPanel* panel = cStatusPanel::getInstance();
        if (!game || !panel) return;
        const ULong cost = game->getUpgradeCost(getItem(), static_cast<Int>(level)).money;
        const ULong money = panel->getMoney();
        if (money < cost) return;
        panel->changeMoney(money - cost);
        setUpgrade(level + 1);
    QV_CATCH("void cHouse::houseUpgrade()")
}

// Without a level, only the fall and the building's own visible and enabled flags count.
Bool cHouse::isBusy() const {
    if (m_falling) return true;
    const cLevel* level = cLevel::getInstance();
    // Nothing is done with a building while a continued farm falls in.
    if (level && (level->isFallingIn() || level->getLevelTime() < 2.0f)) return true;
    return !isOwnVisible() || !isOwnEnabled();
}

void showAndEnable(cView* _effect, void* _data) {
    static_cast<void>(_effect);
    if (cView* view = static_cast<cView*>(_data)) {
        view->show();
        view->enable();
    }
}
