#pragma once
// cMainScreen: the front page of the main menu. A row of buttons (play, the
// story game, options, awards, credits, change player, exit) and a line with
// the current player's name. It decides nothing itself: every button hides
// the page and hands a mode to cMainMenu::switchMode, which opens a panel or
// ends the menu. Escape acts as the Exit button while the page is enabled.
//
// Layout "MainMenu/MainScreen.xml": the composite's own attributes and lists,
// then PlayButton, StartButtonStory, ExitButton, ChangeUserButton, Options,
// AwardsButton, CreditsButton (text buttons) and UserNameText (a text line);
// each is optional, and a missing one stays hidden and disabled.
#include "Common/Composite.h"
#include "Ui/Text.h"
#include "Ui/TextButton.h"

class cMainScreen : public cComposite {
public:
    // The modes of cMainMenu::switchMode that the buttons hand on.
    static constexpr Engine::Int CODE_OPTIONS = 1;
    static constexpr Engine::Int CODE_CREDITS = 2;
    static constexpr Engine::Int CODE_AWARDS = 3;
    static constexpr Engine::Int CODE_CHANGE_USER = 4;
    static constexpr Engine::Int CODE_EXIT = 5;
    static constexpr Engine::Int CODE_PLAY = 6;
    static constexpr Engine::Int CODE_STORY = 7;

    // Loads the layout; the page starts hidden and disabled.
    explicit cMainScreen(Engine::cView* _parent);
    ~cMainScreen() override;

    // Ends the press guard when its time is over, refills an empty name line
    // while a player store is open, then the picture's step.
    void process() override;
    // The composite's attributes, then the buttons and the name line.
    void loadXML(Engine::iXML* _xml) override;
    // The view's handling, then Escape is bound to the Exit button.
    void enabled() override;
    // The press guard ends, the view's handling, then the Escape binding
    // goes.
    void disabled() override;

    // How long and how near the place of the click that brought the page
    // its buttons ignore presses: a double click's time and reach.
    static constexpr Engine::Float kPressGuardSeconds = 0.5f;
    static constexpr Engine::Float kPressGuardRadius = 6.0f;

    // Depth 3200, the current name, shown and enabled. Shown by a click (a
    // mouse button's handler; not a key's), the page stays locked until
    // kPressGuardSeconds have passed or the pointer has gone farther than
    // kPressGuardRadius from where it was: the rest of a double click meant
    // for the panel that closed does not press the button under it.
    void startShowing();
    // 100 below the current depth, disabled and hidden.
    void startHiding();
    // The name line shows the current player (empty without a player store).
    void updateUserName();

    // Click callback of the six mode buttons: hides the page, leaves the
    // story game and hands the button's code to the menu.
    static void onButton(Engine::cView* _sender);
    // Click callback of the story button: hides the page, mode 7.
    static void onStoryGame(Engine::cView* _sender);
    // The Escape handler; the view is the exit button.
    static void onEscape(void* _exitButton);

    Engine::cTextAnimButton& getStoryButton() { return m_storyButton; }
    Engine::cTextAnimButton& getPlayButton() { return m_playButton; }
    Engine::cTextAnimButton& getExitButton() { return m_exitButton; }
    Engine::cTextAnimButton& getChangeUserButton() { return m_changeUserButton; }
    Engine::cTextAnimButton& getOptionsButton() { return m_optionsButton; }
    Engine::cTextAnimButton& getAwardsButton() { return m_awardsButton; }
    Engine::cTextAnimButton& getCreditsButton() { return m_creditsButton; }
    Engine::cTextLine& getUserNameText() { return m_userName; }

private:
    Engine::cTextAnimButton m_storyButton;
    Engine::cTextAnimButton m_playButton;
    Engine::cTextAnimButton m_exitButton;
    Engine::cTextAnimButton m_changeUserButton;
    Engine::cTextAnimButton m_optionsButton;
    Engine::cTextAnimButton m_awardsButton;
    Engine::cTextAnimButton m_creditsButton;
    Engine::cTextLine m_userName;
    Engine::Float m_userNameWidth = 0;
    // Unlocks the page and drops the motion handler of the guard.
    void endPressGuard();
    // The guard's motion handler: the pointer farther than the radius from
    // where it was ends the guard.
    static void onGuardMove(Engine::eControl _control, Engine::Int _value, void* _page);

    // Seconds left in which the buttons take no press, and where the
    // pointer was when the page came.
    Engine::Float m_pressGuard = 0;
    Engine::Vector2 m_guardPoint;
};
