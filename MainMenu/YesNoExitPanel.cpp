/*
 * Runs the quit question. Each process step moves the yes button relative to the cursor, picks the
 * mascot's mood from the states of the two buttons and then lets the base panel take its step.
 * Both buttons share one click callback, which tells them apart by the sender's address and runs
 * either the panel's own answer hook or a mode switch of the main menu.
 */
#include "MainMenu/YesNoExitPanel.h"

#include <algorithm>
#include <cmath>

#include "MainMenu/MainMenu.h"
#include "Ui/Layout.h"
#include "logic/Logic.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

namespace {

const char* const kMoodTags[cYesNoExitPanel::MOOD_COUNT] = {"LogoNormal", "LogoGloomy", "LogoGlad"};

Float length(const Vector2& _v) { return std::sqrt(_v.x * _v.x + _v.y * _v.y); }

// The vector at that length; a zero vector stays zero.
Vector2 withLength(const Vector2& _v, Float _length) {
    const Float l = length(_v);
    // Avoids a division by zero when the cursor lies exactly on the button's position or the
    // button has reached its target.
    if (l <= 0) return Vector2(0, 0);
    return Vector2(_v.x * _length / l, _v.y * _length / l);
}

Vector2 cursorPosition() {
    if (iLogic* logic = iLogic::getInstance()) return logic->getCursorPosition();
    return Vector2(0, 0);
}

}  // namespace

cYesNoExitPanel::cYesNoExitPanel(cView* _parent) : cGamePanel(_parent), m_yesButton(this), m_noButton(this) {
    QV_TRY
        for (cPicture& mood : m_moods) mood.setParent(this);
        loadLayout(*this, "MainMenu/YesNoExit.xml");
        m_yesButton.setOnClick(&cYesNoExitPanel::onButton);
        m_noButton.setOnClick(&cYesNoExitPanel::onButton);
        // Must follow loadLayout, which places the button: runAway measures its targets from this
        // point, and startShowing returns the button to it.
        m_yesHome = m_yesButton.getPosition();
        setMood(MOOD_NORMAL);
        hide();
        enable();
    QV_CATCH("cYesNoExitPanel::cYesNoExitPanel")
}

cYesNoExitPanel::~cYesNoExitPanel() {
    try {
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return errorTrace() + "\ncYesNoExitPanel::~cYesNoExitPanel"; });
        clearErrorTrace();
    }
}

void cYesNoExitPanel::loadXML(iXML* _xml) {
    QV_TRY
        cGamePanel::loadXML(_xml);
        iXML* child = nullptr;
        if (_xml->get(String("YesButton"), child)) m_yesButton.loadXML(child);
        if (_xml->get(String("NoButton"), child)) m_noButton.loadXML(child);
        for (Int i = 0; i < MOOD_COUNT; ++i) {
            if (!_xml->get(String(kMoodTags[i]), child)) continue;
            m_moods[i].loadXML(child);
            m_moodLoaded[i] = true;
        }
    QV_CATCH("cYesNoExitPanel::loadXML")
}

void cYesNoExitPanel::startShowing() {
    QV_TRY
        cGamePanel::startShowing();
        setMood(MOOD_NORMAL);
        m_yesButton.setPosition(m_yesHome);
    QV_CATCH("cYesNoExitPanel::startShowing")
}

void cYesNoExitPanel::setMood(Int _mood) {
    QV_TRY
        for (Int i = 0; i < MOOD_COUNT; ++i) {
            const Bool wanted = i == _mood && m_moodLoaded[i];
            // process calls this on each step, so show and hide run only when a picture's own flag
            // has to change.
            if (wanted && !m_moods[i].isOwnVisible()) m_moods[i].show();
            if (!wanted && m_moods[i].isOwnVisible()) m_moods[i].hide();
        }
    QV_CATCH("cYesNoExitPanel::setMood")
}

void cYesNoExitPanel::runAway() {
    const Vector2 cursor = cursorPosition();
    const Vector2 p = m_yesButton.getPosition();
    Vector2 v(p.x - cursor.x, p.y - cursor.y);
    // With the cursor 40 units away the push is (1 - 40 / 80) * 30 = 15 units from home, pointing
    // away from the cursor. From 80 units on it is 0, so the target is home itself.
    const Float push = std::max(0.0f, (1.0f - length(v) / SHY_DISTANCE) * SHY_PUSH);
    v = withLength(v, push);
    const Vector2 target(m_yesHome.x + v.x, m_yesHome.y + v.y);
    Vector2 w(target.x - p.x, target.y - p.y);
    // The smaller value keeps the button from overshooting its target: a step of 0.05 seconds
    // allows 6 units, but a target 2 units away is reached exactly.
    const Float step = std::min(length(w), SHY_SPEED * UI::getDt());
    w = withLength(w, step);
    m_yesButton.setPosition(Vector2(p.x + w.x, p.y + w.y));
}

void cYesNoExitPanel::process() {
    QV_TRY
        // Only hovering stops the button: held pressed, it moves again.
        if (isReady() && m_yesButton.getState() != BUTTON_HOVER) runAway();
        Int mood = MOOD_NORMAL;
        if (m_yesButton.getState() == BUTTON_HOVER)
            mood = MOOD_GLOOMY;
        else if (m_noButton.getState() == BUTTON_HOVER)
            mood = MOOD_GLAD;
        setMood(mood);
        cGamePanel::process();
    QV_CATCH("cYesNoExitPanel::process")
}

void cYesNoExitPanel::onButton(cView* _sender) {
    QV_TRY
        cYesNoExitPanel* panel = _sender ? dynamic_cast<cYesNoExitPanel*>(_sender->getParent()) : nullptr;
        if (!panel) return;
        cMainMenu* menu = cMainMenu::getInstance();
        if (_sender == &panel->m_yesButton) {
            // A hook replaces the mode switch. It must leave the panel alive, since startHiding is
            // still called on it below.
            if (panel->m_onYes)
                panel->m_onYes(panel);
            else if (menu)
                menu->switchMode(8);
        } else {
            if (panel->m_onNo)
                panel->m_onNo(panel);
            else if (menu)
                menu->switchMode(0);
            panel->hide();
        }
        panel->startHiding();
    QV_CATCH("cYesNoExitPanel::onButton")
}
