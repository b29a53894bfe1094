#pragma once
// cYesNoPanel: the game's one-question dialog, a drop-in panel with a
// question, a yes and a no button. Whoever needs a confirmation creates one
// per question, sets the callbacks (and optionally the panel's user value),
// sets the question and starts the drop-in:
//
//   auto* panel = new cYesNoPanel(root, Engine::String());
//   panel->m_onYes = onYes; panel->m_yesData = this;
//   panel->m_onNo = onNo;   panel->m_noData = this;
//   panel->setText(question);
//   panel->startShowing();
//
// The panel answers through a callback, leaves (0.1 s) and discards itself;
// the creator must not use the pointer after that. Enter or Space released
// answers yes, Escape released answers no, from construction until the leave
// has ended, also during the drop-in while the mouse is still locked out.
// Only the first answer counts: the keys and buttons of a panel that is
// already leaving do nothing. An unset callback is skipped. While a panel
// lives (from construction until it has left), a question is open: the
// tutorial's tips wait for it to close.
//
// Layout (default "Common/PanelYesNo.xml"): StyleCommon (required: the
// panel itself), YesButton, NoButton, Text (the question); a missing button
// or text stays hidden and disabled.
#include "Common/GamePanel.h"
#include "system/String.h"

namespace Engine {
class cMultilineText;
class cTextAnimButton;
}  // namespace Engine

class cYesNoPanel;

// The answered panel and the user data set with the callback.
typedef void (*fYesNoEvent)(cYesNoPanel* _panel, void* _data);

class cYesNoPanel : public cGamePanel {
public:
    // An empty layout path reads the default layout. The panel is shown and
    // enabled, with its keys bound, from here on.
    cYesNoPanel(Engine::cView* _parent, const Engine::String& _layout);
    ~cYesNoPanel() override;

    // StyleCommon into the panel ("Style" is thrown when it is missing), then
    // YesButton, NoButton and Text when present.
    void loadXML(Engine::iXML* _xml) override;
    // The panel's keys: Enter and Space answer yes, Escape answers no.
    void enabled() override;
    void disabled() override;
    // The panel hides and discards itself.
    void onHidingFinish() override;

    // The question, laid out at once.
    void setText(const Engine::WString& _text);

    // The click callback of both buttons and the handler of the keys: the
    // sender is one of the two buttons.
    static void onButton(Engine::cView* _sender);

    Engine::cTextAnimButton* getYesButton() const { return m_yesButton; }
    Engine::cTextAnimButton* getNoButton() const { return m_noButton; }
    Engine::cMultilineText* getQuestion() const { return m_question; }
    // True once an answer has been given.
    Engine::Bool isAnswered() const { return m_answered; }
    // Whether any question is open now: a panel made and not yet gone.
    static Engine::Bool isAnyOpen() { return openCount() > 0; }

    fYesNoEvent m_onYes = nullptr;
    fYesNoEvent m_onNo = nullptr;
    void* m_yesData = nullptr;
    void* m_noData = nullptr;

    static constexpr const char* DEFAULT_LAYOUT = "Common/PanelYesNo.xml";

private:
    static void onKeyHandler(void* _instance);
    static Engine::UInt& openCount();

    Engine::cTextAnimButton* m_yesButton = nullptr;
    Engine::cTextAnimButton* m_noButton = nullptr;
    Engine::cMultilineText* m_question = nullptr;
    Engine::Bool m_answered = false;
};
