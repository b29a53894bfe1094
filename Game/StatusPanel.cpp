/*
 * Runs the level's HUD: the constructor builds the child views, fills them from the layout and
 * leaves the panel disabled. Each frame either advances the showing phase or, while the panel is
 * enabled, refreshes the clock and fades the pointer arrows. Money changes go through
 * changeMoney(), which redraws the amount, checks the goals and writes the profile. Enabling binds
 * Escape and disabling unbinds it; the menu and goals callbacks disable the level and the HUD
 * before the panel they lead to starts showing.
 */
#include "Game/StatusPanel.h"

#include <string>

#include "Common/Tutorial/Tutorial.h"
#include "Game/GameAimPanel.h"
#include "Game/GameMenu.h"
#include "Game/Level.h"
#include "Game/Levels.h"
#include "Ui/GameMode.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "input/Controls.h"
#include "input/Input.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/Serialize.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

Float frameDt() {
    iTimer* timer = iTimer::getInstance();
    return timer ? timer->getDt() : 0;
}

// Loads the child element into the view when both exist.
template <class View>
void loadOptional(View* _view, iXML* _xml, const char16_t* _tag) {
    if (iXML* child = getChildXML(_xml, _tag)) _view->loadXML(child);
}

}  // namespace

cStatusPanel::cStatusPanel(cView* _parent) : cComposite(_parent) {
    QV_TRY
        m_menuButton = new cTextAnimButton(this);
        m_moneyArrow = new cPicture(this);
        m_cowArrow = new cPicture(this);
        m_sheepArrow = new cPicture(this);
        m_aimButton = new cTextAnimButton(this);
        m_moneyPicture = new cPicture(this);
        m_moneyText = new cPriceText(this);
        m_timeText = new cTextLine(this);
        m_timePicture = new cPicture(this);
        m_perfectTimeText = new cTextLine(this);
        m_perfectPicture = new cPicture(this);

        iXML* doc = iResourceManager::getInstance()->getXML(LAYOUT);
        // The document is released once on either path: here before a failed load is passed on, or
        // below after a good one.
        try {
            loadXML(doc);
        } catch (...) {
            doc->release();
            throw;
        }
        doc->release();

        m_aimButton->setOnClick(&cStatusPanel::onAimButton);
        m_menuButton->setOnClick(&cStatusPanel::onMenuButton);
        // Draws the starting amount of 0 and writes it to the profile, so the text and the stored
        // value agree from the start.
        changeMoney(m_money);
        cProfile::setInt(u"LastDoneGoal", -1);
        show();
        // Whatever the layout says, the screen enables the HUD (and with it
        // Escape) once the level runs.
        disable();
    QV_CATCH("cStatusPanel::cStatusPanel")
}

// Disabling here can still reach this class's disabled(), which unbinds Escape; in a base
// destructor the override would no longer be called. An exception leaving a destructor would end
// the program, so it is logged instead.
cStatusPanel::~cStatusPanel() {
    try {
        disable();
        hide();
    } catch (...) {
        logError("cStatusPanel::~cStatusPanel: " + errorTrace());
        clearErrorTrace();
    }
}

void cStatusPanel::loadXML(iXML* _xml) {
    QV_TRY
        iXML* style = getChildXML(_xml, u"Style");
        if (!style) throw "Style";
        cComposite::loadXML(style);
        const Int world = cLevels::getInstance() ? cLevels::getInstance()->getCurrentWorld() : 0;
        loadOptional(m_aimButton, _xml, u"AimButton");
        loadOptional(m_menuButton, _xml, u"MenuButton");
        loadOptional(m_moneyPicture, _xml, u"MoneyPicture");
        loadOptional(m_moneyText, _xml, u"MoneyText");
        loadOptional(m_moneyArrow, _xml, u"MoneyArrow");
        loadOptional(m_cowArrow, _xml, u"CowArrow");
        loadOptional(m_sheepArrow, _xml, world == 0 ? u"SheepArrowS" : u"SheepArrow");
        loadOptional(m_timeText, _xml, u"TimeText");
        loadOptional(m_timePicture, _xml, u"TimePicture");
        iXML* perfect = getChildXML(_xml, u"PerfectTimeText");
        if (!perfect) throw "PerfectTimeText";
        m_perfectTimeText->loadXML(perfect);
        m_goldColor = 0xFFFFFFFF;
        m_silverColor = 0xFFFFFFFF;
        fromString(m_goldColor, (*perfect)[u"GoldColor"]);
        fromString(m_silverColor, (*perfect)[u"SilverColor"]);
        loadOptional(m_perfectPicture, _xml, u"PerfectPicture");
        if (iXML* state = getChildXML(_xml, u"PerfectGoldState")) m_goldState.loadXML(state);
        if (iXML* state = getChildXML(_xml, u"PerfectSilverState")) m_silverState.loadXML(state);
        // Assigns only the cState part of the picture. It follows the PerfectPicture load, so the
        // gold state replaces the state read there.
        static_cast<cState&>(*m_perfectPicture) = m_goldState;
    QV_CATCH("void cStatusPanel::loadXML(iXML* xml_doc)")
}

void cStatusPanel::changeMoney(ULong _money) {
    QV_TRY
        m_money = _money;
        m_moneyText->setText(WString(std::to_string(_money).c_str()));
        updateGameObjectsButtons();
        checkAim();
        m_moneyArrow->hide();
        cProfile::setULong(modeKey(u"Money"), _money);
    QV_CATCH("void cStatusPanel::changeMoney()")
}

void cStatusPanel::checkAim() {
    QV_TRY
        cLevel* level = cLevel::getInstance();
        if (!level) return;
        // Flags are set here but not cleared: a goal of 500 stays open at 499, is flagged at 500
        // and is not unflagged by this loop if the value later falls.
        for (const cLevels::sGoal& goal : level->getGoals())
            if (!level->isGoalDoneFlag(goal.Type) && level->getCurrentVal(goal.Type) >= goal.Val)
                level->setGoalDoneFlag(goal.Type);
    QV_CATCH("void cStatusPanel::checkAim()")
}

void cStatusPanel::updateTime() {
    QV_TRY
        cLevel* level = cLevel::getInstance();
        const Float time = level ? level->getLevelTime() : 0;
        // m_lastShownTime starts at -100, so a first time of 0 still counts as changed and is
        // drawn.
        if (time == m_lastShownTime) return;
        m_lastShownTime = time;
        m_timeText->setText(formatTime(time));
        m_timeText->process();
    QV_CATCH("void cStatusPanel::updateTime()")
}

void cStatusPanel::updateLevelResult(Int _medal) {
    QV_TRY
        m_medal = _medal;
        cLevel* level = cLevel::getInstance();
        // Without a level there is no limit to read, so the indicator is hidden even for 0 or 1,
        // though m_medal keeps the value passed in.
        if ((_medal != 0 && _medal != 1) || !level) {
            m_perfectTimeText->hide();
            m_perfectPicture->hide();
            return;
        }
        const Bool gold = _medal == 0;
        const Float limit = gold ? level->getRecord().GoldTime : level->getRecord().SilverTime;
        m_perfectTimeText->setText(formatTime(limit));
        m_perfectTimeText->setColorARGB(gold ? m_goldColor : m_silverColor);
        m_perfectTimeText->show();
        m_perfectTimeText->process();
        static_cast<cState&>(*m_perfectPicture) = gold ? m_goldState : m_silverState;
        m_perfectPicture->show();
    QV_CATCH("void cStatusPanel::updateLevelResult(Int _result)")
}

void cStatusPanel::startShowing() {
    QV_TRY
        m_showingElapsed = 0;
        m_showing = true;
        show();
    QV_CATCH("void cStatusPanel::startShowing()")
}

void cStatusPanel::processShowing() {
    // The end is noticed one call after the limit is reached. With frames of 0.1 s the elapsed
    // time runs 0.1, 0.2, 0.3, then 0.4 cut to 0.33, and the fifth call clears m_showing.
    if (m_showingElapsed >= SHOWING_TIME) {
        m_showing = false;
        return;
    }
    m_showingElapsed += frameDt();
    if (m_showingElapsed >= SHOWING_TIME) m_showingElapsed = SHOWING_TIME;
}

void cStatusPanel::processArrow(cPicture* _arrow, Float& _age) {
    if (!_arrow->isVisible()) return;
    _age += frameDt();
    if (_age > ARROW_TIME) _arrow->hide();
    // The value starts near 1.3, so it drops below 1 only after about 0.91 s; at 3 s it is about
    // 0.31, and past that age the arrow is hidden.
    _arrow->setAlpha(1.3f - 0.33f * _age);
}

void cStatusPanel::process() {
    QV_TRY
        if (m_showing) {
            processShowing();
        } else if (isEnabled()) {
            updateTime();
            processArrow(m_moneyArrow, m_moneyArrowAge);
            processArrow(m_cowArrow, m_cowArrowAge);
            processArrow(m_sheepArrow, m_sheepArrowAge);
        }
        cPicture::process();
    QV_CATCH("void cStatusPanel::process()")
}

void cStatusPanel::showMoneyPointer() {
    QV_TRY
        m_moneyArrow->show();
        m_moneyArrow->enable();
        // Restarts the fade, also when the arrow is already up.
        m_moneyArrowAge = 0;
    QV_CATCH("void cStatusPanel::showMoneyPointer()")
}

void cStatusPanel::showSheepPointer() {
    QV_TRY
        m_sheepArrow->show();
        m_sheepArrow->enable();
        m_sheepArrowAge = 0;
    QV_CATCH("void cStatusPanel::showSheepPointer()")
}

void cStatusPanel::enabled() {
    QV_TRY
        cComposite::enabled();
        // The button goes along as the handler's data; disabled() passes the same handler and
        // button to unbind().
        if (cInput* input = cInput::getInstance()) input->bind(CONTROL_ESCAPE, &cStatusPanel::onEscape, m_menuButton);
    QV_CATCH("void cStatusPanel::enabled()")
}

void cStatusPanel::disabled() {
    QV_TRY
        cComposite::disabled();
        if (cInput* input = cInput::getInstance())
            input->unbind(CONTROL_ESCAPE, ControlHandler{&cStatusPanel::onEscape, m_menuButton});
    QV_CATCH("void cStatusPanel::disabled()")
}

// onMenuButton() ignores its argument, so Escape and a click take the same path.
void cStatusPanel::onEscape(void* _menuButton) { onMenuButton(static_cast<cView*>(_menuButton)); }

void cStatusPanel::onMenuButton(cView*) {
    QV_TRY
        cStatusPanel* panel = getInstance();
        cGameMenu* menu = cGameMenu::getInstance();
        // Checked before anything is disabled; otherwise a missing menu would leave the level and
        // the HUD stopped with nothing opened.
        if (!panel || !menu) return;
        if (cTutorial* tutorial = cTutorial::getInstance()) tutorial->clear();
        if (cLevel* level = cLevel::getInstance()) level->disable();
        panel->disable();
        menu->startShowing();
    QV_CATCH("void cStatusPanel::onMenuButton(cView*)")
}

void cStatusPanel::onAimButton(cView*) {
    QV_TRY
        cStatusPanel* panel = getInstance();
        cGameAimPanel* aims = cGameAimPanel::getInstance();
        // Same guard as in onMenuButton(): the level and the HUD are stopped only when the goals
        // panel exists to open.
        if (!panel || !aims) return;
        if (cTutorial* tutorial = cTutorial::getInstance()) tutorial->clear();
        if (cLevel* level = cLevel::getInstance()) level->disable();
        panel->disable();
        aims->startShowing();
    QV_CATCH("void cStatusPanel::onAimButton(cView*)")
}
