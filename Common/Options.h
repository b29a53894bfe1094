#pragma once
// cOptions: the settings panel. Sliders with bars for the sound and the
// music volume, a check box for full screen, four captions and an OK button.
// The main menu and the level screen each own one and drop it in through
// startShowing after setting the finish callback.
//
// Volume changes are heard at once; the sound manager hands them to the
// settings when it ends. A full-screen change is carried out at the start of
// the next frame. Leaving full screen is refused when a window of the
// configured size would not fit the desktop: a system message says so and
// the panel stays inactive until its OK.
//
// Layout "MainMenu/Options.xml": the child StyleCommon (required; the panel
// itself) and the children SoundVolume, MusicVolume (sliders, their range
// 0..100), SoundFloat, MusicFloat (bars), FullScreen (check box),
// FullScreenText, MusicText, SoundText, CaptionText (captions) and OkButton.
// A missing child leaves its control hidden and disabled.
#include "Common/GamePanel.h"
#include "Ui/Button.h"
#include "Ui/ProgressFloat.h"
#include "Ui/ScrollBox.h"
#include "Ui/Text.h"
#include "Ui/TextButton.h"
#include "system/Singleton.h"

class cOptions : public cGamePanel, public Engine::cSingleton<cOptions> {
public:
    static constexpr const char* LAYOUT = "MainMenu/Options.xml";

    // Builds the panel under its owner from its layout and takes the
    // volumes from the sound manager (the sliders stay disabled when sound
    // is off). It stays as its layout leaves it until the owner shows it.
    // A second panel while one exists throws "Object already exist.".
    explicit cOptions(Engine::cView* _parent);
    ~cOptions() override;

    // The box follows the full-screen setting, then the panel's steps.
    void process() override;
    void loadXML(Engine::iXML* _xml) override;

    // The box shows settings graphics/fullscreen (unchecked when absent).
    void syncFullScreen();

    // The slider callbacks: the value, kept within 0..100 and cut to whole
    // units, becomes the volume; the bar shows the value as it came.
    static void onSoundChange(Engine::cView* _box, Engine::Float _value);
    static void onMusicChange(Engine::cView* _box, Engine::Float _value);
    // The check box's callback after every toggle by the player.
    static void onFullScreen(Engine::cView* _box, Engine::Bool _checked);
    // The OK click: the finish callback, then the leave.
    static void onOkButton(Engine::cView* _sender);

    // The volume a slider value stands for: 0..100, NaN counts as 0.
    static Engine::UInt volumeOf(Engine::Float _value);

    Engine::cScrollBox& getSoundSlider() { return m_soundSlider; }
    Engine::cScrollBox& getMusicSlider() { return m_musicSlider; }
    Engine::cProgressFloat& getSoundBar() { return m_soundBar; }
    Engine::cProgressFloat& getMusicBar() { return m_musicBar; }
    Engine::cCheckButton& getFullScreenBox() { return m_fullScreen; }
    Engine::cTextLine& getCaption() { return m_caption; }
    Engine::cTextAnimButton& getOkButton() { return m_okButton; }

    // Set by the owner before each showing.
    void (*m_onFinish)(void* _data) = nullptr;
    void* m_finishData = nullptr;

private:
    // The system message's OK: the panel reacts again.
    static void onMessageClosed(void* _panel);

    Engine::cScrollBox m_soundSlider;
    Engine::cScrollBox m_musicSlider;
    Engine::cProgressFloat m_soundBar;
    Engine::cProgressFloat m_musicBar;
    Engine::cCheckButton m_fullScreen;
    Engine::cTextLine m_fullScreenText;
    Engine::cTextLine m_musicText;
    Engine::cTextLine m_soundText;
    Engine::cTextLine m_caption;
    Engine::cTextAnimButton m_okButton;
};
