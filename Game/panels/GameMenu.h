#pragma once
// cGameMenu: the pause menu of a level. While it is open the level and the
// HUD stand. Resume (also Escape or Return released) closes it and lets
// them run again; Options and Help hand over to the options panel and the
// paged help, which bring the menu back; Restart, MainMenu and Map ask
// first, one cYesNoPanel per question, and a yes ends the screen through
// cGame::exitLevel with the exit code the question carries: 1 main menu,
// 2 map, 3 restart in the normal game, 4 restart in the story game. A
// restart deletes the saved unfinished level of the mode and sets the
// level's do-not-save flag; leaving for the menu or the map keeps the level
// for a later resume.
//
// The keys are bound while the menu is enabled, but act only while it is
// shown and idle: not during its drop-in or leave, so a key meant for a
// question (or pressed in the moment the menu goes) does not resume the
// level under it.
//
// Layout "Game/UI/GameMenu.xml": Style (required: the panel itself),
// ExitCurrentGameString (the question of leaving for the map or the main
// menu a level not won yet, which its line on the map offers again; %1 the
// level's name), ExitWonGameString (the same for a won level, which the
// archive offers again; without it ExitCurrentGameString is asked),
// ExitUnsavedGameString (the question of leaving
// a level that will not be saved, because the one saved before could not be
// read now and is kept), ExitReplaceGameString (of leaving a level while
// the farm of another one is kept, which leaving replaces: %1 this level,
// %2 the kept one), RestartGameString (of a restart, %1 the level's name;
// without it a restart asks ExitCurrentGameString),
// ResumeButton, RestartButton, MainMenuButton, MapButton, OptionsButton,
// HelpButton (each optional).
//
// Main thread only.
#include "Common/GamePanel.h"
#include "Ui/ViewHandle.h"
#include "system/Singleton.h"
#include "system/String.h"

namespace Engine {
class cTextAnimButton;
}

class cYesNoPanel;

class cGameMenu : public cGamePanel, public Engine::cSingleton<cGameMenu> {
public:
    static constexpr const char* LAYOUT = "Game/UI/GameMenu.xml";

    // Exit codes handed to cGame::exitLevel.
    static constexpr Engine::Int EXIT_MAIN_MENU = 1;
    static constexpr Engine::Int EXIT_MAP = 2;
    static constexpr Engine::Int EXIT_RESTART = 3;
    static constexpr Engine::Int EXIT_RESTART_STORY = 4;

    explicit cGameMenu(Engine::cView* _parent);
    ~cGameMenu() override;

    static cGameMenu* getInstance() { return Engine::cSingleton<cGameMenu>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;
    // Bind and unbind Escape and Return (released) to Resume.
    void enabled() override;
    void disabled() override;
    // The leave ends: the menu hides.
    void onHidingFinish() override;

    // Button callbacks.
    static void onResumeButton(Engine::cView* _sender);
    static void onOptionsButton(Engine::cView* _sender);
    static void onHelpButton(Engine::cView* _sender);
    static void onRestart(Engine::cView* _sender);
    static void onButtonToYesNoDialog(Engine::cView* _sender);
    // The options panel's finish callback: the menu drops in again.
    static void onOptionsFinish(void* _data);
    // Answers of the question.
    static void onConfirm(cYesNoPanel* _panel, void* _data);
    static void onConfirmRestart(cYesNoPanel* _panel, void* _data);
    static void onDecline(cYesNoPanel* _panel, void* _data);

    Engine::cTextAnimButton* getResumeButton() const { return m_resume; }
    Engine::cTextAnimButton* getMainMenuButton() const { return m_mainMenu; }
    Engine::cTextAnimButton* getRestartButton() const { return m_restart; }
    Engine::cTextAnimButton* getMapButton() const { return m_map; }
    Engine::cTextAnimButton* getOptionsButton() const { return m_options; }
    Engine::cTextAnimButton* getHelpButton() const { return m_help; }
    const Engine::WString& getQuestionText() const { return m_question; }
    const Engine::WString& getRestartText() const { return m_questionRestart; }
    const Engine::WString& getReplaceText() const { return m_questionReplace; }
    // The question a restart (_restart) or a leave asks now, the levels'
    // names filled in.
    Engine::WString questionFor(Engine::Bool _restart) const;
    // The question waiting for an answer; null when none is open.
    cYesNoPanel* getQuestion() const { return m_asking.get(); }

private:
    // The handler of the bound keys.
    static void onResumeKey(void* _menu);
    // Menu buttons act only while the menu is shown and still.
    Engine::Bool isReady() const;
    void ask(Engine::cView* _sender, Engine::Bool _restart);

    Engine::cTextAnimButton* m_resume = nullptr;
    Engine::cTextAnimButton* m_mainMenu = nullptr;
    Engine::cTextAnimButton* m_restart = nullptr;
    Engine::cTextAnimButton* m_map = nullptr;
    Engine::cTextAnimButton* m_options = nullptr;
    Engine::cTextAnimButton* m_help = nullptr;
    Engine::WString m_question;
    Engine::WString m_questionWon;
    Engine::WString m_questionUnsaved;
    Engine::WString m_questionReplace;
    Engine::WString m_questionRestart;
    // The question up; it may end (with the screen under it) before it answers.
    Engine::tViewHandle<cYesNoPanel> m_asking;
};
