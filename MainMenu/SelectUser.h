#pragma once
// cSelectUser: the panel for choosing, creating and deleting players. It
// lists the players of the profile store (in name order), with a one-line
// name edit under the list and OK, Exit and Delete buttons. One edit serves
// every purpose: a name equal to a listed player (exact case) selects that
// player, any other name creates a new one; Delete asks through a yes/no
// question first. The main menu owns one panel for its whole life and drops
// it in for its mode 4.
//
// Enter acts as OK and Escape as Exit while the panel is active. After a
// deletion the first remaining player (in name order) is current until OK
// chooses; Exit is then hidden, and with no player left OK is the only way
// out (it creates the player typed).
//
// Layout "MainMenu/SelectUser.xml": the root is the panel itself, with the
// texts StringOK (OK's label for an empty or listed name), StringNew (OK's
// label for a new name), StringConfirm (the delete question) and
// StringConfirmName (the delete question that names the player: "%1" stands
// for the name, cut to the question's width with "..." when it is wider;
// StringConfirm is asked without it); children
// NameEdit, OkButton, ExitButton, DeleteButton and UserList. A missing child
// leaves its control hidden and disabled.
#include "Common/GamePanel.h"
#include "Ui/ListBox.h"
#include "Ui/TextBox.h"
#include "Ui/TextButton.h"
#include "system/Singleton.h"

class cYesNoPanel;
namespace Engine {
class cMultilineText;
}

class cSelectUser : public cGamePanel, public Engine::cSingleton<cSelectUser> {
public:
    static constexpr const char* LAYOUT = "MainMenu/SelectUser.xml";

    // Builds the panel under its owner (the main menu) from its layout;
    // hidden and disabled until startShowing. A second panel while one
    // exists throws "Object already exist.".
    explicit cSelectUser(Engine::cView* _parent);
    ~cSelectUser() override;

    // The panel and its texts from the root, then the five controls; the
    // list is filled and the buttons set.
    void loadXML(Engine::iXML* _xml) override;
    // Enter (OK) and Escape (Exit) while the panel is active.
    void enabled() override;
    void disabled() override;

    // Drops the panel in with an empty name, a fresh list and Exit shown.
    void startShowing();

    // The player list from the profile store (empty without a store).
    void updateList();
    // OK's label and state and Delete's visibility from the typed name.
    void updateButtons();

    // The name edit's character filter.
    static Engine::Bool OnConfirmChar(const Engine::sCharEvent* _event);
    static void onNameChanged(Engine::cTextBox* _box);
    // A row of the list was clicked: its name goes into the edit.
    static void onNameSelect(Engine::UInt _index, Engine::cView* _list);
    // Select or create the typed player; the sender's parent is the panel.
    static void onOkButton(Engine::cView* _sender);
    // Leave without change (only while a player is listed and Exit shows).
    static void onCancelButton(Engine::cView* _sender);
    // Ask whether to delete the typed player.
    static void onDeleteButton(Engine::cView* _sender);
    // The answers of the delete question; the data is the panel.
    static void onDeleteConfirm(cYesNoPanel* _question, void* _panel);
    static void onDeleteCancel(cYesNoPanel* _question, void* _panel);

    Engine::cListBox& getUserList() { return m_userList; }
    Engine::cTextBox& getNameEdit() { return m_nameEdit; }
    Engine::cTextAnimButton& getOkButton() { return m_okButton; }
    Engine::cTextAnimButton& getExitButton() { return m_exitButton; }
    Engine::cTextAnimButton& getDeleteButton() { return m_deleteButton; }
    const Engine::WString& getSelectLabel() const { return m_selectLabel; }
    const Engine::WString& getNewLabel() const { return m_newLabel; }
    const Engine::WString& getConfirmQuestion() const { return m_confirmQuestion; }
    // The question before deleting the player _name, as _text (the yes/no
    // panel's question) shows it.
    Engine::WString deleteQuestion(const Engine::WString& _name, const Engine::cMultilineText& _text) const;

    // Run at the end of a confirmed OK and of an accepted Exit, when set.
    void (*m_onOk)(void* _data) = nullptr;
    void* m_okData = nullptr;
    void (*m_onExit)(void* _data) = nullptr;
    void* m_exitData = nullptr;

private:
    static void onOkKey(void* _button);
    static void onCancelKey(void* _button);

    Engine::cListBox m_userList;
    Engine::cTextBox m_nameEdit;
    Engine::cTextAnimButton m_okButton;
    Engine::cTextAnimButton m_exitButton;
    Engine::cTextAnimButton m_deleteButton;
    Engine::WString m_selectLabel;
    Engine::WString m_newLabel;
    Engine::WString m_confirmQuestion;
    Engine::WString m_confirmNamed;
};
