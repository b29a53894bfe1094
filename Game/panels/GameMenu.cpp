/*
 * Runs a level's pause menu and the yes/no question that guards leaving or restarting. Each action
 * first checks that the menu is idle, then starts its leave and hands control on: to the level,
 * the options panel, the help or a question. For a question, ask picks the exit code and
 * questionFor the text; the answer comes back through onConfirm, onConfirmRestart or onDecline
 * with the menu as its data. m_asking marks the open question, so a second cannot be opened, and
 * each answer clears it. Static callbacks find the menu through getInstance or their data pointer.
 */
#include "Game/panels/GameMenu.h"

#include "Common/GameMode.h"
#include "Common/Options.h"
#include "Common/YesNoPanel.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/panels/RoundHelp.h"
#include "Game/hud/StatusPanel.h"
#include "Ui/Layout.h"
#include "Ui/TextButton.h"
#include "input/Input.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Both enabled and disabled walk this one list, so the keys bound and the keys unbound cannot
// drift apart.
constexpr eControl kResumeKeys[] = {CONTROL_ESCAPE, CONTROL_ENTER};

// The level and the HUD run again.
void resumeLevel() {
    if (cLevel* level = cLevel::getInstance()) level->enable();
    if (cStatusPanel* status = cStatusPanel::getInstance()) status->enable();
}

// The level and the HUD stand.
void stopLevel() {
    if (cLevel* level = cLevel::getInstance()) level->disable();
    if (cStatusPanel* status = cStatusPanel::getInstance()) status->disable();
}

}  // namespace

cGameMenu::cGameMenu(cView* _parent) : cGamePanel(_parent) {
    QV_TRY
        m_resume = treeOwned(new cTextAnimButton(this));
        m_mainMenu = treeOwned(new cTextAnimButton(this));
        m_restart = treeOwned(new cTextAnimButton(this));
        m_map = treeOwned(new cTextAnimButton(this));
        m_options = treeOwned(new cTextAnimButton(this));
        m_help = treeOwned(new cTextAnimButton(this));
        loadLayout(*this, LAYOUT);
        m_resume->setOnClick(&cGameMenu::onResumeButton);
        m_mainMenu->setOnClick(&cGameMenu::onButtonToYesNoDialog);
        m_restart->setOnClick(&cGameMenu::onRestart);
        m_map->setOnClick(&cGameMenu::onButtonToYesNoDialog);
        m_options->setOnClick(&cGameMenu::onOptionsButton);
        m_help->setOnClick(&cGameMenu::onHelpButton);
        hide();
        disable();
    QV_CATCH("cGameMenu::cGameMenu")
}

cGameMenu::~cGameMenu() {
    try {
        // A question still leaving must not call back into a menu that is
        // gone.
        if (cYesNoPanel* asking = m_asking.get()) {
            asking->m_onYes = nullptr;
            asking->m_onNo = nullptr;
        }
        // Has to happen while the object is still a cGameMenu: once this destructor is done, a
        // virtual call no longer reaches the disabled() below, which unbinds the keys that carry
        // this pointer.
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return "cGameMenu::~cGameMenu: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cGameMenu::loadXML(iXML* _xml) {
    QV_TRY
        cGamePanel::loadXML(requireChild(_xml, u"Style", "Style"));
        // Each text is cleared before its node is looked up, so loading a layout without that node
        // leaves it empty instead of keeping an older text. questionFor tests for empty to choose
        // its fallbacks.
        m_question.clear();
        if (iXML* question = getChildXML(_xml, u"ExitCurrentGameString")) m_question = question->asWString();
        m_questionWon.clear();
        if (iXML* question = getChildXML(_xml, u"ExitWonGameString")) m_questionWon = question->asWString();
        m_questionUnsaved.clear();
        if (iXML* question = getChildXML(_xml, u"ExitUnsavedGameString")) m_questionUnsaved = question->asWString();
        m_questionReplace.clear();
        if (iXML* question = getChildXML(_xml, u"ExitReplaceGameString")) m_questionReplace = question->asWString();
        m_questionRestart.clear();
        if (iXML* question = getChildXML(_xml, u"RestartGameString")) m_questionRestart = question->asWString();
        loadChildXML(m_resume, _xml, u"ResumeButton");
        loadChildXML(m_restart, _xml, u"RestartButton");
        loadChildXML(m_mainMenu, _xml, u"MainMenuButton");
        loadChildXML(m_map, _xml, u"MapButton");
        loadChildXML(m_options, _xml, u"OptionsButton");
        loadChildXML(m_help, _xml, u"HelpButton");
    QV_CATCH("void cGameMenu::loadXML")
}

void cGameMenu::enabled() {
    QV_TRY
        cGamePanel::enabled();
        if (cInput* input = cInput::getInstance())
            for (eControl key : kResumeKeys) input->bind(key, &cGameMenu::onResumeKey, this);
    QV_CATCH("void cGameMenu::enabled()")
}

void cGameMenu::disabled() {
    QV_TRY
        cGamePanel::disabled();
        if (cInput* input = cInput::getInstance())
            for (eControl key : kResumeKeys) input->unbind(key, ControlHandler{&cGameMenu::onResumeKey, this});
    // The handler is named by function and data pointer together, the same pair that enabled()
    // bound.
    QV_CATCH("void cGameMenu::disabled()")
}

void cGameMenu::onHidingFinish() {
    QV_TRY
        cGamePanel::onHidingFinish();
        hide();
    QV_CATCH("void cGameMenu::onHidingFinish()")
}

// The common gate of the buttons, the keys and ask. Once one action has started the leave, a
// further click or key press in the same moment finds the menu not ready and does nothing.
Bool cGameMenu::isReady() const { return isVisible() && isEnabled() && !isShowing() && !isHiding(); }

void cGameMenu::onResumeKey(void* _menu) {
    QV_TRY
        auto* menu = static_cast<cGameMenu*>(_menu);
        // The pointer is compared with the living menu before it is used, so a menu that is not
        // the current one is never dereferenced.
        if (menu != getInstance() || !menu->isReady()) return;
        onResumeButton(menu->m_resume);
    QV_CATCH("void cGameMenu::onResumeKey(void*)")
}

void cGameMenu::onResumeButton(cView*) {
    QV_TRY
        cGameMenu* menu = getInstance();
        if (!menu || !menu->isReady()) return;
        resumeLevel();
        menu->startHiding();
    QV_CATCH("void cGameMenu::onResumeButton(cView*)")
}

void cGameMenu::onOptionsButton(cView*) {
    QV_TRY
        cGameMenu* menu = getInstance();
        if (!menu || !menu->isReady()) return;
        cOptions* options = cOptions::getInstance();
        // Tested before the menu starts to leave: without an options panel nothing would bring the
        // menu back, and the level would go on standing.
        if (!options) return;
        menu->startHiding();
        options->m_onFinish = &cGameMenu::onOptionsFinish;
        // No data is needed, as onOptionsFinish looks the menu up anew and does nothing if it has
        // gone meanwhile.
        options->m_finishData = nullptr;
        options->startShowing();
    QV_CATCH("void cGameMenu::onOptionsButton(cView*)")
}

void cGameMenu::onOptionsFinish(void*) {
    QV_TRY
        if (cGameMenu* menu = getInstance()) menu->startShowing();
    QV_CATCH("void cGameMenu::onOptionsFinish(void*)")
}

void cGameMenu::onHelpButton(cView*) {
    QV_TRY
        cGameMenu* menu = getInstance();
        if (!menu || !menu->isReady()) return;
        cRoundHelp* help = cRoundHelp::getInstance();
        if (!help) return;
        // resumeLevel is not called here or for the options, so the level keeps standing while the
        // other panel is open.
        menu->startHiding();
        help->showTransparently();
        help->enable();
    QV_CATCH("void cGameMenu::onHelpButton(cView*)")
}

void cGameMenu::onRestart(cView* _sender) {
    QV_TRY
        if (cGameMenu* menu = getInstance()) menu->ask(_sender, true);
    QV_CATCH("void cGameMenu::onRestart(cView*)")
}

void cGameMenu::onButtonToYesNoDialog(cView* _sender) {
    QV_TRY
        if (cGameMenu* menu = getInstance()) menu->ask(_sender, false);
    QV_CATCH("void cGameMenu::onButtonToYesNoDialog(cView*)")
}

void cGameMenu::ask(cView* _sender, Bool _restart) {
    // m_asking also blocks a new question while the last one is unanswered.
    if (!isReady() || m_asking) return;
    // A restart is decided first, whatever the sender: 4 in story mode, else 3. Otherwise the map
    // button gives 2 and the main menu button keeps the 1 set here. Another sender returns before
    // the menu starts to leave, so nothing changes.
    Int code = EXIT_MAIN_MENU;
    if (_restart)
        code = isStoryMode ? EXIT_RESTART_STORY : EXIT_RESTART;
    else if (_sender == m_map)
        code = EXIT_MAP;
    else if (_sender != m_mainMenu)
        return;
    startHiding();
    // The question is made under the menu's parent, not under the menu, because the menu hides
    // while the question is up.
    auto* question = treeOwned(new cYesNoPanel(getParent(), String()));
    question->m_onYes = _restart ? &cGameMenu::onConfirmRestart : &cGameMenu::onConfirm;
    question->m_yesData = this;
    question->m_onNo = &cGameMenu::onDecline;
    question->m_noData = this;
    question->setText(questionFor(_restart));
    // The exit code travels with the question, and the yes handlers read it back with
    // getLoopResult.
    question->setLoopResult(code);
    question->startShowing();
    m_asking = question;
}

// The first case that fits wins: restart, a level that will not be saved, another level's farm
// about to be replaced, a won level, then the ordinary question. A special text missing from the
// layout lets its case fall through to a later one.
WString cGameMenu::questionFor(Bool _restart) const {
    const cLevel* level = cLevel::getInstance();
    const Int here = level ? level->getLevelIndex() : -1;
    if (_restart) return cLevels::withLevelNames(m_questionRestart.empty() ? m_question : m_questionRestart, here);
    // A level that will not be saved on leaving is not said to be kept.
    if (level && level->isNoSave() && !m_questionUnsaved.empty()) return m_questionUnsaved;
    // The farm of another level kept (the game keeps one per player and
    // mode): leaving writes this one over it.
    Int kept = -1;
    if (level && !m_questionReplace.empty() && cProfile::getInstance() && cLevel::isSavedStateExist(isStoryMode)) {
        const UInt saved = cLevel::getSavedStateLevel(isStoryMode);
        // In level 7 with level 4 saved, kept becomes 4 and the replace question names both. With
        // level 7 itself saved, kept stays -1, as leaving only renews its own save. NO_SAVED_LEVEL
        // is ruled out before the cast to Int.
        if (saved != cLevel::NO_SAVED_LEVEL && static_cast<Int>(saved) != here) kept = static_cast<Int>(saved);
    }
    // Index 0 is a valid level, so -1 stands for none and the test includes zero.
    if (kept >= 0) return cLevels::withLevelNames(m_questionReplace, here, kept);
    // A won level is picked again in the archive: the map's lines show only
    // the levels still to win.
    const Bool won = here >= 0 && cLevels::isLevelCompleted(static_cast<UInt>(here));
    return cLevels::withLevelNames(won && !m_questionWon.empty() ? m_questionWon : m_question, here);
}

void cGameMenu::onConfirm(cYesNoPanel* _panel, void* _data) {
    QV_TRY
        auto* menu = static_cast<cGameMenu*>(_data);
        if (menu) menu->m_asking.reset();
        // Carries the code chosen in ask, for example 2 after the map button. Unlike a decline, a
        // yes does not bring the menu back.
        if (cGame* game = cGame::getInstance()) game->exitLevel(_panel->getLoopResult());
        stopLevel();
    QV_CATCH("void cGameMenu::onConfirm(cYesNoPanel*, void*)")
}

void cGameMenu::onConfirmRestart(cYesNoPanel* _panel, void* _data) {
    QV_TRY
        auto* menu = static_cast<cGameMenu*>(_data);
        if (menu) menu->m_asking.reset();
        if (cProfile::getInstance()) cLevel::deleteSavedState(isStoryMode);
        // Deleting the save is not enough: leaving a level normally keeps it, so the exit could
        // write the old farm back. Both steps therefore come before exitLevel.
        if (cLevel* level = cLevel::getInstance()) level->setNoSave(true);
        if (cGame* game = cGame::getInstance()) game->exitLevel(_panel->getLoopResult());
        stopLevel();
    QV_CATCH("void cGameMenu::onConfirmRestart(cYesNoPanel*, void*)")
}

void cGameMenu::onDecline(cYesNoPanel*, void* _data) {
    QV_TRY
        auto* menu = static_cast<cGameMenu*>(_data);
        if (!menu) return;
        // Cleared before the menu returns, or ask would still see an open question and refuse the
        // next one.
        menu->m_asking.reset();
        menu->startShowing();
    QV_CATCH("void cGameMenu::onDecline(cYesNoPanel*, void*)")
}
