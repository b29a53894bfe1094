/*
 * Runs the pause menu of a level. Opening it disables the level; Continue lets a started level run
 * again, and Help swaps the menu for the round help. The other buttons store their choice in
 * m_pending and put up a yes/no question, whose callbacks receive the menu as their data. Yes goes
 * on to confirm, which ends the level screen through cGame::exitLevel, and No returns to the menu.
 */
#include "Game/GameMenu.h"

#include "Common/YesNoPanel.h"
#include "Game/Game.h"
#include "Game/Level.h"
#include "Game/RoundHelp.h"
#include "Ui/GameMode.h"
#include "Ui/TextButton.h"
#include "system/ResourceManager.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/XML.h"

using namespace Engine;

namespace {

const char16_t* questionOf(cGameMenu::eChoice _choice) {
    switch (_choice) {
        case cGameMenu::CHOICE_MAIN_MENU: return u"Leave the level for the main menu?";
        case cGameMenu::CHOICE_MAP: return u"Leave the level for the map?";
        default: return u"Start the level again?";
    }
}

}  // namespace

cGameMenu::cGameMenu(cView* _parent) : cGamePanel(_parent) {
    QV_TRY
        for (cTextAnimButton** button : {&m_continue, &m_mainMenu, &m_map, &m_restart, &m_help}) {
            *button = new cTextAnimButton(this);
            (*button)->setOnClick(&cGameMenu::onButton);
        }
        // The document is released on both paths, after a successful load and before an exception
        // is passed on.
        iXML* doc = iResourceManager::getInstance()->getXML(LAYOUT);
        try {
            loadXML(doc);
        } catch (...) {
            doc->release();
            throw;
        }
        doc->release();
        hide();
        disable();
    QV_CATCH("cGameMenu::cGameMenu")
}

cGameMenu::~cGameMenu() {
    try {
        // The question is a child of the menu's parent, so it can outlive the menu; clearing the
        // callbacks keeps it from calling back with a dead menu as data.
        if (m_question) {
            m_question->m_onYes = nullptr;
            m_question->m_onNo = nullptr;
        }
        hide();
        disable();
    } catch (...) {
        logError("cGameMenu::~cGameMenu: " + errorTrace());
        clearErrorTrace();
    }
}

void cGameMenu::loadXML(iXML* _xml) {
    QV_TRY
        cGamePanel::loadXML(getChildXML(_xml, u"StyleCommon", u"Style"));
        const std::pair<cTextAnimButton*, const char*> buttons[] = {{m_continue, "ContinueButton"},
                                                                    {m_mainMenu, "MainMenuButton"},
                                                                    {m_map, "MapButton"},
                                                                    {m_restart, "RestartButton"},
                                                                    {m_help, "HelpButton"}};
        for (const auto& [button, tag] : buttons) {
            iXML* child = nullptr;
            // A button without an element in the layout keeps its defaults; that is not an error.
            if (_xml->get(String(tag), child) && child) button->loadXML(child);
        }
    QV_CATCH("void cGameMenu::loadXML(iXML* _xml)")
}

void cGameMenu::onHidingFinish() {
    QV_TRY
        cGamePanel::onHidingFinish();
        hide();
    QV_CATCH("void cGameMenu::onHidingFinish()")
}

void cGameMenu::open() {
    QV_TRY
        if (cLevel* level = cLevel::getInstance()) level->disable();
        startShowing();
    QV_CATCH("void cGameMenu::open()")
}

void cGameMenu::close() {
    QV_TRY
        startHiding();
        if (cLevel* level = cLevel::getInstance())
            if (level->isStarted()) level->enable();
    QV_CATCH("void cGameMenu::close()")
}

// Carries out a confirmed choice. The main menu and map choices pass their own enum value to
// exitLevel as the result; a restart is translated to 4 in the story game and 3 in the normal
// game.
void cGameMenu::confirm(eChoice _choice) {
    QV_TRY
        cGame* game = cGame::getInstance();
        if (!game) return;
        Int result = _choice;
        if (_choice == CHOICE_RESTART) {
            // A restart drops the saved state and also sets the no-save flag, so that the
            // abandoned level is not stored again on the way out.
            if (cProfile::getInstance()) cLevel::deleteSavedState(isStoryMode);
            if (cLevel* level = cLevel::getInstance()) level->setNoSave(true);
            result = isStoryMode ? 4 : 3;
        }
        startHiding();
        game->exitLevel(result);
    QV_CATCH("void cGameMenu::confirm(eChoice _choice)")
}

void cGameMenu::onButton(cView* _sender) {
    QV_TRY
        cGameMenu* menu = getInstance();
        // An open question or a leaving menu blocks further presses, so there is one question at a
        // time and m_pending cannot change under it.
        if (!menu || !_sender || menu->m_question || menu->isHiding()) return;
        if (_sender == menu->m_continue) {
            menu->close();
            return;
        }
        if (_sender == menu->m_help) {
            // Calls startHiding instead of close, because close would enable a started level
            // behind the help.
            menu->startHiding();
            if (cRoundHelp* help = cRoundHelp::getInstance()) {
                help->showTransparently();
                help->enable();
            }
            return;
        }
        menu->m_pending = _sender == menu->m_mainMenu ? CHOICE_MAIN_MENU
                          : _sender == menu->m_map    ? CHOICE_MAP
                                                      : CHOICE_RESTART;
        auto* question = new cYesNoPanel(menu->getParent(), String());
        question->m_onYes = &cGameMenu::onYes;
        question->m_yesData = menu;
        question->m_onNo = &cGameMenu::onNo;
        question->m_noData = menu;
        question->setText(questionOf(menu->m_pending));
        question->startShowing();
        menu->m_question = question;
    QV_CATCH("void cGameMenu::onButton(cView* _sender)")
}

void cGameMenu::onYes(cYesNoPanel*, void* _data) {
    auto* menu = static_cast<cGameMenu*>(_data);
    // Forgotten before confirm leaves the level, so that the menu's destructor no longer touches
    // the answered panel.
    menu->m_question = nullptr;
    menu->confirm(menu->m_pending);
}

// Clearing the pointer lets onButton accept presses again; the menu stays open and the level stays
// disabled.
void cGameMenu::onNo(cYesNoPanel*, void* _data) { static_cast<cGameMenu*>(_data)->m_question = nullptr; }
