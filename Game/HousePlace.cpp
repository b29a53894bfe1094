/*
 * Runs a plot on which the player can buy a production house, or which lies broken and waits for a
 * boar. The constructor takes the price from the level and the layout from the house definition,
 * then updateHousePlace derives label, tip and lock from the price, the money and the broken, work
 * and boar flags. A plot may first fall into place as a task, during which clicks are refused. A
 * click on an affordable plot pays, has the level create the house and marks the plot bought,
 * after which updateHousePlace leaves it alone.
 */
#include "Game/HousePlace.h"

#include "Common/Tutorial/Tutorial.h"
#include "Game/BreakingEffect.h"
#include "Game/Level.h"
#include "Game/ProductionHouse.h"
#include "Game/StatusPanel.h"
#include "Storage.h"
#include "Ui/GameMode.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/ResourceRef.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

cHousePlace::PLACES cHousePlace::allPlaces;

namespace {

Float frameDt() {
    iTimer* timer = iTimer::getInstance();
    return timer ? timer->getDt() : 0.0f;
}

ULong currentMoney() {
    const cStatusPanel* panel = cStatusPanel::getInstance();
    return panel ? panel->getMoney() : 0;
}

Bool boarAvailable() {
    const cLevel* level = cLevel::getInstance();
    return level && (level->getProductionAnimalCount(PET_BOAR) > 0 || level->getProductionAnimalCount(PET_BOAR_UP) > 0);
}

}  // namespace

cHousePlace::cHousePlace(eProdHouse _kind)
    : BUTTON(cLevel::getInstance()), m_kind(_kind), m_product(this), m_workPicture(this) {
    QV_TRY
        const cLevel* level = cLevel::getInstance();
        // Production-house kind k is shop item k + 7, so kind 2 asks for the cost of item 9;
        // clicked uses the same sum.
        const auto item = static_cast<cUpgrade::eItems>(static_cast<Int>(_kind) + 7);
        if (level) m_price = level->getUpgradeCost(item, 0).money;
        const Int world = level ? level->getRecord().World : 0;
        const String path = cProductionHouse::getXmlPath(_kind, world);
        {
            // node points into this document, so loadXML has to run inside the block, while xml
            // still holds it.
            const cResourceRef<iXML> xml(cProductionHouse::getXml(_kind));
            iXML* node = nullptr;
            if (!xml->get(String("HousePlace"), node) || !node)
                throw String("House definition without HousePlace: " + path);
            loadXML(node);
        }
        // Written as a negated comparison so that a NaN is refused along with zero and negative
        // values.
        if (!(m_boarAccel > 0)) throw String("Invalid BoarAccel. " + path);
        addFrameCallback(&cHousePlace::showHelpTip);
        registerInstance(this);
        updateHousePlace();
        show();
        enable();
    QV_CATCH("cHousePlace::cHousePlace")
}

cHousePlace::~cHousePlace() {
    try {
        disable();
        hide();
    } catch (...) {
        logError("cHousePlace::~cHousePlace: " + errorTrace());
        clearErrorTrace();
    }
    if (cLevel* level = cLevel::getInstance()) level->removeObject(this);
    unregisterInstance(this);
    // The binding is still there if disable() threw before disabled() ran, so it is dropped here
    // while the flag stands.
    if (m_mouseBound) {
        if (cInput* input = cInput::getInstance()) input->unbindMouse(&cHousePlace::mouseMove, this);
        m_mouseBound = false;
    }
}

void cHousePlace::loadXML(iXML* _xml) {
    QV_TRY
        iXML* child = nullptr;
        if (_xml->get(String("Product"), child) && child) m_product.loadXML(child);
        child = nullptr;
        if (_xml->get(String("BrokenWork"), child) && child) m_workPicture.loadXML(child);
        child = nullptr;
        if (_xml->get(String("BrokenIcon"), child) && child) m_brokenIcon.loadXML(child);
        // The product's loaded position is an offset from the plot. It has to be saved before
        // setHeightOffset replaces it with a position on the field.
        m_productOffset = m_product.getPosition();
        BUTTON::loadXML(_xml);
        // Sets the same height again for its side effect of placing the product: plot (100, 300),
        // offset (5, -10) and height 40 put it at (105, 250).
        setHeightOffset(getHeightOffset());
        readAttribute(_xml, u"FallingSpeed", m_fallingSpeed);
        readAttribute(_xml, u"FinalHeightOffset", m_finalHeightOffset);
        readAttribute(_xml, u"CleanupTimeOrigin", m_cleanupTime);
        readAttribute(_xml, u"BoarAccel", m_boarAccel);
        m_zavalString = (*_xml)[u"ZavalString"];
        m_zavalNeedBoar = (*_xml)[u"ZavalNeedBoar"];
        const cLevel* level = cLevel::getInstance();
        const String points = "Points" + std::to_string(level ? level->getRecord().World : 0);
        iXML* list = nullptr;
        if (!_xml->get(points, list) || !list) throw String("HousePlace without " + points + ".");
        // Entries beyond POINTS are ignored. An entry that can't be fetched leaves its point as it
        // was, and the later ones keep their index.
        const UInt count = std::min<UInt>(list->getNodeCount(), POINTS);
        for (UInt i = 0; i < count; ++i) {
            iXML* item = nullptr;
            if (list->get(i, item) && item) readAttribute(item, u"Pt", m_boarPoints[i]);
        }
        getTip().updatePos(getGroundPosition(), false);
        if (m_label) {
            m_label->setPosition(Vector2(m_label->getPosition().x, m_label->getPosition().y - m_finalHeightOffset));
        }
        // FallingTime counts only while the speed is 0: a height of 300 and a time of 1.5 give 200
        // per second. The time covers the way down to 0, so a plot with a final height above 0
        // lands sooner.
        if (m_fallingSpeed == 0) {
            Float fallingTime = 0;
            readAttribute(_xml, u"FallingTime", fallingTime);
            if (fallingTime > 0) m_fallingSpeed = getHeightOffset() / fallingTime;
            if (!(m_fallingSpeed > 0)) logError("cHousePlace: no usable falling speed; the plot lands at once.");
        }
    QV_CATCH("cHousePlace::loadXML")
}

Vector2 cHousePlace::getGroundPosition() const { return Vector2(getPosition().x, getPosition().y - getHeightOffset()); }

void cHousePlace::setHeightOffset(Float _height) {
    QV_TRY
        BUTTON::setHeightOffset(_height);
        m_product.setPosition(
            Vector2(getPosition().x + m_productOffset.x, getPosition().y + m_productOffset.y - _height));
    QV_CATCH("cHousePlace::setHeightOffset")
}

void cHousePlace::updateHousePlace() {
    QV_TRY
        if (m_bought) return;
        WString text;
        // A broken plot shows the number 1 in star mode and is locked by the lack of a boar; a
        // whole one shows its price and is locked by the lack of money.
        if (m_broken) {
            if (m_label) m_label->setStarMode(true);
            m_locked = !boarAvailable();
            text = u"1";
            getTip().showTexts(false, "Num");
            getTip().showTexts(false, "Num2");
            getTip().showPics(false, "Pic");
            getTip().showPics(false, "");
            getTip().setText(m_locked ? m_zavalNeedBoar : m_zavalString, "Desc");
        } else {
            if (m_label) m_label->setStarMode(false);
            text = intToWString(static_cast<Int>(m_price));
            m_locked = currentMoney() < m_price;
            getTip().showTexts(true, "Num");
            getTip().showTexts(true, "Num2");
            getTip().showPics(true, "Pic");
        }
        // Overrides both branches: with a boar sent or work going on, the plot is locked whatever
        // the money or the boars say.
        if (m_boarSent || m_work) m_locked = true;
        if (m_label) {
            if (m_locked) {
                m_label->disable();
                setState(BUTTON_DISABLED);
            } else {
                m_label->enable();
                // setState relies on m_locked being settled by now. Hover is worked out from the
                // cursor, so a plot unlocked under a resting mouse takes the hover state without a
                // move.
                setState(pointInRect(cursorPosition()) ? BUTTON_HOVER : BUTTON_NORMAL);
            }
        }
        getLight().setPosition(Vector2(getPosition().x, getPosition().y - m_finalHeightOffset));
        setText(text);
        if (m_label) m_label->process();
    QV_CATCH("cHousePlace::updateHousePlace")
}

void cHousePlace::setBroken(Bool _broken, Bool _work) {
    QV_TRY
        m_broken = _broken;
        m_work = _work;
        if (_broken) {
            static_cast<cState&>(m_product) = m_brokenIcon;
            m_product.setDirty();
            if (_work)
                m_workPicture.show();
            else
                m_workPicture.hide();
        } else {
            m_workPicture.hide();
        }
        if (_work) {
            // The work picture waits for the landing; taskEndFalling shows it when m_work is set.
            if (m_falling) m_workPicture.hide();
            m_workPicture.setAnimPosition(0.0f);
            m_cleanupTimeLeft = m_cleanupTime;
        }
        if (cLevel* level = cLevel::getInstance()) level->updateHousePlacesVisibility();
    QV_CATCH("cHousePlace::setBroken")
}

void cHousePlace::setGrass(Bool _grass) { m_grass = _grass; }

void cHousePlace::fallHousePlace(cBrokeHouseEffect* _wait_effect) {
    QV_TRY
        m_falling = true;
        m_waitEffect = _wait_effect;
        setTask(new cTask(&cHousePlace::taskFalling, this, nullptr, &cHousePlace::taskEndFalling));
        if (m_label) m_label->hide();
    QV_CATCH("void cHousePlace::fallHousePlace(cBrokeHouseEffect *_wait_effect)")
}

Bool cHousePlace::taskFalling(void* _data) {
    QV_TRY
        auto* plot = static_cast<cHousePlace*>(_data);
        // The effect may be gone by now, so the pointer is looked up in the registry first. While
        // the effect lives, neither the delay nor the fall moves on.
        if (plot->m_waitEffect && cRegistry<cBrokeHouseEffect>::isAlive(plot->m_waitEffect)) return false;
        const Float dt = frameDt();
        plot->m_fallingDelay -= dt;
        if (plot->m_fallingDelay > 0) return false;
        // With no usable speed the height would not come down and the task would not end, so the
        // plot goes straight to its final height.
        if (!(plot->m_fallingSpeed > 0)) {
            plot->setHeightOffset(plot->m_finalHeightOffset);
            return true;
        }
        plot->setHeightOffset(plot->getHeightOffset() - dt * plot->m_fallingSpeed);
        // A long frame can overshoot: height 10, speed 200 and dt 0.1 give -10, which is put back
        // to a final height of 0.
        if (plot->getHeightOffset() < plot->m_finalHeightOffset) {
            plot->setHeightOffset(plot->m_finalHeightOffset);
            return true;
        }
        return false;
    QV_CATCH("cHousePlace::taskFalling")
}

void cHousePlace::taskEndFalling(void* _data) {
    QV_TRY
        auto* plot = static_cast<cHousePlace*>(_data);
        plot->m_falling = false;
        if (plot->m_label) plot->m_label->show();
        if (cLevel* level = cLevel::getInstance()) level->playHouseBoardBoomSound();
        if (plot->m_work) plot->m_workPicture.show();
        plot->setStatePicture(plot->getState());
        plot->getTip().updatePos(plot->getGroundPosition(), false);
    QV_CATCH("cHousePlace::taskEndFalling")
}

void cHousePlace::process() {
    QV_TRY
        cPersonage::process();
        if (m_falling) return;
        BUTTON::process();
    QV_CATCH("void cHousePlace::process()")
}

void cHousePlace::enabled() {
    QV_TRY
        BUTTON::enabled();
        if (cInput* input = cInput::getInstance(); input && !m_mouseBound) {
            input->bindMouse(&cHousePlace::mouseMove, this);
            m_mouseBound = true;
        }
    QV_CATCH("void cHousePlace::enabled()")
}

void cHousePlace::disabled() {
    QV_TRY
        BUTTON::disabled();
        if (cInput* input = cInput::getInstance(); input && m_mouseBound) {
            input->unbindMouse(&cHousePlace::mouseMove, this);
            m_mouseBound = false;
        }
    QV_CATCH("void cHousePlace::disabled()")
}

void cHousePlace::mouseMove(eControl _control, Int _value, void* _this) {
    static_cast<void>(_control);
    static_cast<void>(_value);
    QV_TRY
        auto* plot = static_cast<cHousePlace*>(static_cast<cView*>(_this));
        if (!plot || !allPlaces.count(plot)) return;
        // hovered() sets m_hovered, so this calls unhovered() once per stay, at the first move
        // that finds the cursor outside.
        if (plot->m_hovered && !plot->pointInRect(cursorPosition())) {
            plot->m_hovered = false;
            plot->unhovered();
        }
    QV_CATCH("void cHousePlace::mouseMove(eControl, Long, cView *_this)")
}

// The lock wins over the state asked for, so a hover can't make a locked plot look usable. Code
// that changes m_locked has to do so before calling this.
void cHousePlace::setState(eButtonState _state) {
    QV_TRY
        BUTTON::setState(m_locked ? BUTTON_DISABLED : _state);
    QV_CATCH("cHousePlace::setState")
}

void cHousePlace::hovered() {
    QV_TRY
        m_hovered = true;
        BUTTON::hovered();
    QV_CATCH("void cHousePlace::hovered()")
}

void cHousePlace::clicked() {
    QV_TRY
        if (m_falling || m_boarSent || m_work) return;
        if (m_broken) return;  // the boar's walk joins with the production animals
        cLevel* level = cLevel::getInstance();
        cStatusPanel* panel = cStatusPanel::getInstance();
        if (!level || !panel) return;
        const auto item = static_cast<cUpgrade::eItems>(static_cast<Int>(m_kind) + 7);
        if (!isStoryMode && cProfile::getUInt(modeKey(cUpgrade::itemNames[item])) < 1) return;
        const ULong money = panel->getMoney();
        // The money is read afresh here, as m_locked may date from an earlier update.
        if (money < m_price) {
            m_placeTip.hideTip(true);
            return;
        }
        // If a house is already at this place, the purchase is refused while that house reports
        // animals on the way.
        if (m_placeIndex >= 0) {
            const cProductionHouse* house = level->findProdHouse(static_cast<UInt>(m_placeIndex));
            if (house && house->getAnimalsOnWay() > 0) return;
        }
        BUTTON::clicked();
        m_placeTip.hideTip(false);
        m_placeTip.complete();
        panel->changeMoney(money - m_price);
        cProductionHouse* house = level->createProdHouse(m_kind, static_cast<UInt>(m_placeIndex), this);
        house->setUpgrade(0);
        house->fallHouse(nullptr);
        level->disableHousePlace(static_cast<UInt>(m_placeIndex));
        // Set last, once the house has been created; from here on updateHousePlace returns at
        // once.
        m_bought = true;
    QV_CATCH("cHousePlace::clicked")
}

// Answers false while it waits for the landing, the first second of the level, the boar tip, and
// then a boar or enough money. After trying its own tip it answers whether the tutorial has that
// tip as shown, so a refused tip still gives false.
Bool cHousePlace::showHelpTip(cControl* _place) {
    QV_TRY
        auto* plot = static_cast<cHousePlace*>(_place);
        const cLevel* level = cLevel::getInstance();
        if (plot->m_falling || !level || level->getLevelTime() < 1.0f) return false;
        const cTutorial* tutorial = cTutorial::getInstance();
        if (!tutorial || !tutorial->isShown(Tip_Boar)) return false;
        const Vector2 ground = plot->getGroundPosition();
        if (plot->m_broken) {
            if (!boarAvailable()) return false;
            plot->m_rubbleTip.tryShowFlyingTip(plot, &ground);
            return tutorial->isShown(Tip_Zaval);
        }
        if (currentMoney() < plot->m_price) return false;
        plot->m_placeTip.tryShowFlyingTip(plot, &ground);
        return tutorial->isShown(Tip_HousePlace);
    QV_CATCH("cHousePlace::showHelpTip")
}
