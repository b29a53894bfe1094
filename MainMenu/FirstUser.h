#pragma once
// cFirstUser: the panel that drops in on the very first start, when no
// player exists yet. The player types a name and confirms with OK or Enter;
// the first player is created in the profile store and becomes the current
// player, the panel leaves and the main screen shows. There is no cancel:
// the first player must be named. The panel lives as long as the main menu
// and stays hidden after its use.
//
// Layout "MainMenu/FirstUser.xml": the root is the panel itself (position,
// ShowingSound, its pictures and texts); children NameEdit (the text box,
// with MaxLength, the only length limit of a name) and OkButton. A missing
// child leaves its control hidden and disabled.
//
// Names pass the character filter of MainMenu/NameFilter.h.
#include "Common/GamePanel.h"
#include "Ui/TextBox.h"
#include "Ui/TextButton.h"
#include "system/Singleton.h"

class cFirstUser : public cGamePanel, public Engine::cSingleton<cFirstUser> {
public:
    static constexpr const char* LAYOUT = "MainMenu/FirstUser.xml";

    // Builds the panel under its owner (the main menu) from its layout;
    // hidden and disabled until the owner's startShowing. A second panel
    // while one exists throws "Object already exist.".
    explicit cFirstUser(Engine::cView* _parent);
    ~cFirstUser() override;

    // The drop-in and leave steps.
    void process() override;
    // The panel from the root, then NameEdit and OkButton when present.
    void loadXML(Engine::iXML* _xml) override;
    // Enter released confirms while the panel is active.
    void enabled() override;
    void disabled() override;

    // The name edit's character filter.
    static Engine::Bool OnConfirmChar(const Engine::sCharEvent* _event);
    // OK is enabled exactly while there is a name to confirm.
    static void onNameChanged(Engine::cTextBox* _box);
    // The confirmation, by the OK button or Enter: nothing without a name;
    // otherwise the profile store is reopened for the name (created when it
    // is new), the panel leaves and the main screen shows (or the close
    // callback runs instead, when set).
    static void onOk(Engine::cView* _sender);

    Engine::cTextBox& getNameEdit() { return m_nameEdit; }
    Engine::cTextAnimButton& getOkButton() { return m_okButton; }

    // Runs after a confirmation in place of showing the main screen.
    void (*m_onClose)(void* _data) = nullptr;
    void* m_closeData = nullptr;

private:
    static void onOkKey(void* _button);

    Engine::cTextBox m_nameEdit;
    Engine::cTextAnimButton m_okButton;
};
