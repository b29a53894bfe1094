#pragma once
// cYesNoExitPanel: the main menu's quit question. A yes button that quits, a
// no button that brings the main screen back, and a mascot picture in three
// moods that follows the button under the mouse: gloomy over yes, glad over
// no, normal otherwise. The yes button shies away from an approaching cursor
// (up to 30 units, at most 120 units per second, from 80 units away) and
// glides back home when it leaves; it stands still while hovered, so it can
// be clicked.
//
// Layout "MainMenu/YesNoExit.xml": the panel's own attributes (position,
// ShowingSound, composite lists) on the root, and the children YesButton,
// NoButton, LogoNormal, LogoGloomy and LogoGlad; a missing one stays hidden.
#include "Common/GamePanel.h"
#include "Ui/Picture.h"
#include "Ui/TextButton.h"

class cYesNoExitPanel : public cGamePanel {
public:
    enum eMood : Engine::Int { MOOD_NORMAL = 0, MOOD_GLOOMY = 1, MOOD_GLAD = 2, MOOD_COUNT = 3 };

    // Replace the quit (yes) or the return to the main screen (no) when set.
    typedef void (*fAnswer)(cYesNoExitPanel* _panel);

    // Push of the shy button at the cursor's centre, the distance at which
    // it starts, and its speed limit.
    static constexpr Engine::Float SHY_PUSH = 30.0f;
    static constexpr Engine::Float SHY_DISTANCE = 80.0f;
    static constexpr Engine::Float SHY_SPEED = 120.0f;

    // Loads the layout; hidden (inactive) until startShowing.
    explicit cYesNoExitPanel(Engine::cView* _parent);
    ~cYesNoExitPanel() override;

    // The shy yes button and the mood, then the panel's step.
    void process() override;
    // The panel's attributes, then the buttons and the three pictures.
    void loadXML(Engine::iXML* _xml) override;

    // The drop-in, the normal mood and the yes button at home.
    void startShowing();
    // Shows the picture of the mood and hides the other two.
    void setMood(Engine::Int _mood);

    // Click callback of both buttons.
    static void onButton(Engine::cView* _sender);

    Engine::cTextAnimButton& getYesButton() { return m_yesButton; }
    Engine::cTextAnimButton& getNoButton() { return m_noButton; }
    Engine::cPicture& getMoodPicture(Engine::Int _mood) { return m_moods[_mood]; }
    const Engine::Vector2& getYesHome() const { return m_yesHome; }

    fAnswer m_onYes = nullptr;
    fAnswer m_onNo = nullptr;

private:
    void runAway();

    Engine::Vector2 m_yesHome{0, 0};
    Engine::cTextAnimButton m_yesButton;
    Engine::cTextAnimButton m_noButton;
    // Attached to the panel after construction.
    Engine::cPicture m_moods[MOOD_COUNT]{Engine::cPicture(nullptr), Engine::cPicture(nullptr),
                                         Engine::cPicture(nullptr)};
    // Which pictures the layout gave: a missing one is never shown.
    Engine::Bool m_moodLoaded[MOOD_COUNT] = {false, false, false};
};
