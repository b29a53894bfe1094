#pragma once
// cAwards: the awards gallery. A full-screen background with a caption, a
// return button and one award button per award. The main menu opens it from
// its Awards button; the award manager opens it whenever it presents a new
// award, so that the pop-up can fly into its button.
//
// cAwardTip: the tooltip of an award button: the description and, for a
// progress award not yet reached, a bar and "progress/goal".
//
// Layouts: "Awards/Awards.xml" (background keys, ReturnButton, CaptionText,
// Awards with Award1 .. Award22 each holding DescText and Button) and
// "Awards/AwardTip.xml" (Text, Progress, ProgressText, Panel with Offset).
#include "Game/buildings/HouseProgress.h"
#include "Ui/Back.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Picture.h"
#include "Ui/Text.h"
#include "Ui/TextButton.h"
#include "Ui/ViewHandle.h"
#include "progression/AwardManager.h"
#include "system/Singleton.h"

class cAward;
class cAwardButton;

class cAwardTip : public Engine::cPicture {
public:
    explicit cAwardTip(cAwardButton* _parent);
    ~cAwardTip() override;

    void process() override;
    void loadXML(Engine::iXML* _xml) override;

    void setText(const Engine::WString& _text);
    const Engine::WString& getText() const { return m_textValue; }
    // Beside the anchor, towards the screen centre, mirrored to point back.
    void updatePos(const Engine::Vector2& _anchor);
    void showTip();
    void hideTip();
    void setAlphaAll(Engine::Float _alpha);

    Engine::Float getFade() const { return m_fade; }
    Engine::cMultilineText& getTextControl() { return m_text; }
    cHouseProgress& getProgress() { return m_progress; }
    Engine::cTextLine& getProgressText() { return m_progressText; }
    const Engine::Vector2& getOffset() const { return m_offset; }

    // The speed of the tip's fade, per second of real time.
    static constexpr Engine::Float FADE_SPEED = 3.3f;

private:
    cAwardButton* m_button;
    Engine::cMultilineText m_text;
    Engine::WString m_textValue;
    Engine::Vector2 m_offset;
    Engine::Vector2 m_textHome;
    Engine::Float m_fade = 0;
    // A normal bar: it fills as the progress grows towards the goal.
    cHouseProgress m_progress;
    Engine::cTextLine m_progressText;
};

class cAwards : public Engine::cBack, public Engine::cSingleton<cAwards> {
public:
    static cAwards* getInstance() { return Engine::cSingleton<cAwards>::getInstance(); }
    using fOnClose = void (*)(void*);

    // A second gallery throws "Object already exist.".
    explicit cAwards(Engine::cView* _parent);
    ~cAwards() override;

    void loadXML(Engine::iXML* _xml) override;
    void showed() override;
    void hid() override;

    void updateAwardButtons();
    void showNewAwardPanel(cAward* const _award);
    Engine::Vector2 getAwardButtonPos(Engine::Int _award) const;
    void setAwardObtained(Engine::Int _award);
    void showButtons(Engine::Bool _show);
    // Fades out, then goes to the deferred deletion.
    void close();

    static void onAwardPanelOk(Engine::cView* _button);
    static void onOkButton(Engine::cView* _button);

    cAwardButton* getButton(Engine::Int _award) const { return m_buttons[_award]; }
    const Engine::WString& getDescription(Engine::Int _award) const { return m_descriptions[_award]; }
    Engine::cTextAnimButton& getReturnButton() { return m_returnButton; }
    cAward* getCongratulatedAward() const;

    // Called by the return button before the gallery closes.
    fOnClose m_onClose = nullptr;
    void* m_closeData = nullptr;

private:
    Engine::cTextAnimButton m_returnButton;
    Engine::cTextLine m_caption;
    // The award of the panel up, which may end before the panel closes.
    Engine::tViewHandle<cAward> m_congratulated;
    cAwardButton* m_buttons[cAwardManager::AWARDS_COUNT] = {};
    Engine::WString m_descriptions[cAwardManager::AWARDS_COUNT];
};
