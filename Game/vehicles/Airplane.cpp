/*
 * Runs the airplane building: its looks per upgrade level, its idle and extra animations, and the
 * press that opens the buy screen. Loading fills the levels table through loadUpgrade, and
 * updateUpgrade applies the record that current picks for the present level. From then on process
 * switches between the idle loop and the extra animation, with m_playingAdd telling which one is
 * on. The static callbacks reach the airplane through its singleton and return early when there is
 * none.
 */
#include "Game/vehicles/Airplane.h"

#include <string>

#include "Game/hud/AirMinimap.h"
#include "Game/vehicles/AirplaneScreen.h"
#include "Game/level/Level.h"
#include "Game/buildings/ServiceLook.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/buildings/UpgradeButton.h"
#include "Ui/Random.h"
#include "Ui/View.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Runs one step of a press on the airplane on its own: a failure names the
// step and where it is before the operation's own name.
#define QV_AIRPLANE_STEP(statement)                                                                         \
    try {                                                                                                   \
        statement;                                                                                          \
    } catch (...) {                                                                                         \
        ::Engine::rethrowWithTrace((String(#statement) + " Airplane " + std::to_string(__LINE__)).c_str()); \
    }

}  // namespace

cAirplane::cAirplane(cView* _parent) : cStorage<cHouse, 0>(_parent, cUpgrade::UpAirplane) {
    QV_TRY
        m_upgradeButton = treeOwned(new cUpgradeButton(this, false));
        loadServiceDefinition(*this, "Airplane.xml");
        m_upgradeButton->setOnPress(&cAirplane::onUpgrade);
        addFrameCallback(&cAirplane::showHelpTip);
        // Comes after the definition is loaded, so that the level's record is already filled.
        setUpgrade(0);
    QV_CATCH("cAirplane::cAirplane()")
}

void cAirplane::loadXML(iXML* _xml_doc) {
    QV_TRY
        cHouse::loadXML(_xml_doc);
        // This draws a wait time from the interval held before WaitInterval is read, so the timer
        // is drawn again at the end of this method.
        updateUpgrade();
        if (cAirMinimap* strip = cAirMinimap::getInstance()) strip->setTripTime(current().HorsePeriod);
        fromString(WaitInterval, (*_xml_doc)[u"WaitInterval"]);
        waitTimer = randomFloat(WaitInterval.x, WaitInterval.y);
    QV_CATCH("void cAirplane::loadXML(iXML *xml_doc)")
}

void cAirplane::loadUpgrade(UInt _level, iXML* _node) {
    // The table has five records, so a level of 5 or more is ignored rather than written past its
    // end.
    QV_TRY
        if (_level >= 5 || !_node) return;
        sUpgrade& record = levels[_level];
        const iXML& xml = *_node;
        // The idle look is read from the level's own element, the extra look from its Add child;
        // without that child addState is left as it was.
        record.idleState.loadXML(_node);
        fromString(record.HorsePeriod, xml[u"HorsePeriod"]);
        fromString(record.ScatteringRadius, xml[u"ScatteringRadius"]);
        record.texture_mask = xml[u"texture_mask"].narrow();
        fromString(record.frame_size, xml[u"frame_size"]);
        fromString(record.offset, xml[u"offset"]);
        iXML* add = nullptr;
        if (xml.get(String("Add"), add)) record.addState.loadXML(add);
    QV_CATCH("cAirplane::loadUpgrade")
}

void cAirplane::setIdle() {
    // Only the cState part of the airplane is replaced; position, level and the other members
    // stay. Clearing the flag here keeps it in step with the look.
    static_cast<cState&>(*this) = current().idleState;
    m_playingAdd = false;
}

void cAirplane::updateUpgrade() {
    QV_TRY
        const sUpgrade& record = current();
        setIdle();
        if (cAirMinimap* strip = cAirMinimap::getInstance()) strip->setTripTime(record.HorsePeriod);
        setSize(record.frame_size);
        setOffset(record.offset);
        // The light is placed at the picture's offset, raised by the final height: position (400,
        // 300), offset (10, -20) and height 50 put it at (410, 230).
        getLight().setPosition(getPosition() + record.offset - Vector2(0, m_finalHeightOffset));
        waitTimer = randomFloat(WaitInterval.x, WaitInterval.y);
        // A record without a mask leaves the previous level's mask in use.
        if (!record.texture_mask.empty()) setTextureMask(record.texture_mask);
        setDirty();
    QV_CATCH("void cAirplane::updateUpgrade()")
}

void cAirplane::onUpgrade(cView* _parent) {
    QV_TRY
        static_cast<void>(_parent);
        cAirplane* airplane = getInstance();
        if (!airplane) return;
        // The upgrade has to come first, because current reads the level afresh and the strip is
        // to get the values of the level reached.
        airplane->houseUpgrade();
        if (cUpgradeButton* button = airplane->getUpgradeButton()) button->updateButton();
        if (cAirMinimap* strip = cAirMinimap::getInstance()) {
            strip->setTripTime(airplane->current().HorsePeriod);
            strip->setDropRadius(airplane->current().ScatteringRadius);
        }
    QV_CATCH("void cAirplane::onUpgrade(cView *_parent)")
}

void cAirplane::clicked() {
    QV_TRY
        QV_AIRPLANE_STEP(BUTTON::clicked())
        const cUpgradeButton* up = m_upgradeButton;
        // The cursor is on the upgrade button, so the press is meant for that button and must not
        // open the screen as well.
        if (up && (up->getState() == BUTTON_PRESSED || up->getState() == BUTTON_HOVER)) return;
        if (const cAirMinimap* strip = cAirMinimap::getInstance(); strip && strip->isTripActive()) return;
        // The level is about to be hidden under the cursor, so the hover is ended by hand; this
        // also returns the airplane to its idle look.
        QV_AIRPLANE_STEP(unhovered())
        QV_AIRPLANE_STEP(cLevel::getInstance()->hideTransparently())
        QV_AIRPLANE_STEP(cAirplaneScreen::getInstance()->showTransparently())
        QV_AIRPLANE_STEP(cAirplaneScreen::getInstance()->enable())
        helpTip.hideTip(true);
        // Reached only when the screen has been opened, as both refusals return earlier and leave
        // the tip pending.
        helpTip.complete();
    QV_CATCH("void cAirplane::clicked()")
}

void cAirplane::process() {
    QV_TRY
        cHouse::process();
        const Float dt = UI::getDt();
        if (m_playingAdd) {
            rollAnimation(dt);
            if (getAnimPosition() >= getAnimLength()) {
                setAnimPosition(0.0f);
                setIdle();
                setDirty();
                // The wait time runs only during the idle look, so the new one counts from the end
                // of the extra animation.
                waitTimer = randomFloat(WaitInterval.x, WaitInterval.y);
            }
        } else {
            rollAnimation(dt);
            waitTimer -= dt;
            if (getAnimPosition() >= getAnimLength()) {
                setAnimPosition(0.0f);
                // Tested only at the end of a loop, so the idle animation is never cut short: with
                // a loop of 2 seconds and a wait of 5 the extra animation starts at second 6.
                if (waitTimer <= 0) {
                    static_cast<cState&>(*this) = current().addState;
                    m_playingAdd = true;
                    setDirty();
                }
            }
        }
    QV_CATCH("cAirplane::process")
}

void cAirplane::unhovered() {
    QV_TRY
        BUTTON::unhovered();
        // An extra animation broken off here leaves waitTimer at or below 0, so it starts again at
        // the end of the next idle loop.
        setIdle();
    QV_CATCH("void cAirplane::unhovered()")
}

void cAirplane::disabled() {
    QV_TRY
        BUTTON::disabled();
        setIdle();
    QV_CATCH("void cAirplane::disabled()")
}

void cAirplane::placeOnGround() { setHeightOffset(m_finalHeightOffset); }

Bool cAirplane::showHelpTip(cControl* _self) {
    QV_TRY
        static_cast<void>(_self);
        cAirplane* airplane = getInstance();
        if (!airplane) return true;
        // A busy airplane shows no tip, but the result below is still worked out.
        if (!airplane->isBusy()) {
            const Vector2 pos = airplane->getGroundPos();
            airplane->helpTip.tryShowBlockingTip(cLevel::getInstance(), &pos);
        }
        const cTutorial* tutorial = cTutorial::getInstance();
        // True once the tutorial has the tip marked as shown; without a tutorial the answer stays
        // false.
        return tutorial && tutorial->isShown(Tip_AirplaneHouse);
    QV_CATCH("Bool cAirplane::showHelpTip(cControl *_self)")
}
