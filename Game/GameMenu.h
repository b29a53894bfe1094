#pragma once
// cGameMenu: the pause menu of a level. While it is open the level stands.
// Continue closes it; Main menu, Map and Restart ask first (a yes/no
// question) and then end the screen through cGame::exitLevel: 1 main menu,
// 2 map, 3 restart in the normal game, 4 restart in the story game. A
// restart deletes the saved unfinished level and sets the level's no-save
// flag; leaving does neither, so the level is saved.
//
// Help hands over to the paged help, whose OK brings the menu back.
//
// Layout "Game/UI/GameMenu.xml": StyleCommon (required), ContinueButton,
// MainMenuButton, MapButton, RestartButton, HelpButton.
#include "Game/GamePanel.h"
#include "system/Singleton.h"

namespace Engine {
class cTextAnimButton;
}

class cYesNoPanel;

class cGameMenu : public cGamePanel, public Engine::cSingleton<cGameMenu> {
public:
    static constexpr const char* LAYOUT = "Game/UI/GameMenu.xml";

    enum eChoice : Engine::Int { CHOICE_MAIN_MENU = 1, CHOICE_MAP = 2, CHOICE_RESTART = 3 };

    explicit cGameMenu(Engine::cView* _parent);
    ~cGameMenu() override;

    static cGameMenu* getInstance() { return Engine::cSingleton<cGameMenu>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;
    void onHidingFinish() override;

    // Drops the menu in and stops the level.
    void open();
    // Closes the menu and lets the level run again.
    void close();
    // A choice the player confirmed.
    void confirm(eChoice _choice);

    static void onButton(Engine::cView* _sender);

    Engine::cTextAnimButton* getContinueButton() const { return m_continue; }
    Engine::cTextAnimButton* getMainMenuButton() const { return m_mainMenu; }
    Engine::cTextAnimButton* getMapButton() const { return m_map; }
    Engine::cTextAnimButton* getRestartButton() const { return m_restart; }
    Engine::cTextAnimButton* getHelpButton() const { return m_help; }
    // The question of the choice waiting for an answer; null when none.
    cYesNoPanel* getQuestion() const { return m_question; }

private:
    static void onYes(cYesNoPanel* _panel, void* _data);
    static void onNo(cYesNoPanel* _panel, void* _data);

    Engine::cTextAnimButton* m_continue = nullptr;
    Engine::cTextAnimButton* m_mainMenu = nullptr;
    Engine::cTextAnimButton* m_map = nullptr;
    Engine::cTextAnimButton* m_restart = nullptr;
    Engine::cTextAnimButton* m_help = nullptr;
    cYesNoPanel* m_question = nullptr;
    eChoice m_pending = CHOICE_MAIN_MENU;
};
