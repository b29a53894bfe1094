/*
 * Lets a player be picked, created or deleted, with the text of the name edit deciding whom OK and
 * Delete act on. Typing and clicks on a row both end in that edit, and completeName cleans its
 * text before it is compared, opened or deleted. The button and list callbacks are static and find
 * their panel through the sender's parent, while the answers to the delete question receive it as
 * their data. Asking that question hides the panel, and either answer brings it back through
 * startShowing.
 */
#include "MainMenu/SelectUser.h"

#include "Common/YesNoPanel.h"
#include "MainMenu/MenuLinks.h"
#include "MainMenu/NameFilter.h"
#include "Ui/Layout.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Text.h"
#include "input/Input.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Works because the constructor makes the panel the parent of its controls. A null child, or a
// parent of another type, gives null, which the callbacks test before they touch the panel.
cSelectUser* panelOf(cView* _child) { return _child ? dynamic_cast<cSelectUser*>(_child->getParent()) : nullptr; }

}  // namespace

cSelectUser::cSelectUser(cView* _parent)
    : cGamePanel(_parent),
      m_userList(this),
      m_nameEdit(this),
      m_okButton(this),
      m_exitButton(this),
      m_deleteButton(this) {
    QV_TRY
        loadLayout(*this, LAYOUT);
        m_nameEdit.setOnChange(&cSelectUser::onNameChanged);
        m_nameEdit.setCharFilter(&cSelectUser::OnConfirmChar);
        m_userList.m_onSelect = &cSelectUser::onNameSelect;
        m_okButton.setOnClick(&cSelectUser::onOkButton);
        m_deleteButton.setOnClick(&cSelectUser::onDeleteButton);
        m_exitButton.setOnClick(&cSelectUser::onCancelButton);
        hide();
        disable();
    QV_CATCH("cSelectUser::cSelectUser")
}

cSelectUser::~cSelectUser() {
    // Destructors are noexcept by default, so an exception leaving this one would end the program.
    // It is logged and its trace cleared instead.
    try {
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return "cSelectUser::~cSelectUser: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cSelectUser::loadXML(iXML* _xml) {
    QV_TRY
        cGamePanel::loadXML(_xml);
        const iXML& xml = *_xml;
        m_selectLabel = xml[u"StringOK"];
        m_newLabel = xml[u"StringNew"];
        m_confirmQuestion = xml[u"StringConfirm"];
        m_confirmNamed = xml[u"StringConfirmName"];
        iXML* child = nullptr;
        if (_xml->get(String("NameEdit"), child)) m_nameEdit.loadXML(child);
        if (_xml->get(String("OkButton"), child)) m_okButton.loadXML(child);
        if (_xml->get(String("ExitButton"), child)) m_exitButton.loadXML(child);
        if (_xml->get(String("DeleteButton"), child)) m_deleteButton.loadXML(child);
        if (_xml->get(String("UserList"), child)) m_userList.loadXML(child);
        m_deleteButton.hide();
        // The labels and the rows must be in place before updateButtons, which compares the typed
        // name with the rows and then puts one of the labels on OK.
        updateList();
        updateButtons();
    QV_CATCH("void cSelectUser::loadXML(iXML* node)")
}

void cSelectUser::enabled() {
    QV_TRY
        cGamePanel::enabled();
        if (cInput* input = cInput::getInstance()) {
            // The buttons are bound as the instances because the key handlers pass them on as
            // senders, so a key takes the same path as a click.
            input->bind(CONTROL_ENTER, &cSelectUser::onOkKey, &m_okButton);
            input->bind(CONTROL_ESCAPE, &cSelectUser::onCancelKey, &m_exitButton);
        }
    QV_CATCH("void cSelectUser::enabled()")
}

void cSelectUser::disabled() {
    QV_TRY
        cGamePanel::disabled();
        if (cInput* input = cInput::getInstance()) {
            // unbind gets the same pair of function and instance that enabled() bound. One handler
            // object serves both keys, so both fields are set again for Escape.
            ControlHandler handler;
            handler.m_handler = &cSelectUser::onOkKey;
            handler.m_instance = &m_okButton;
            input->unbind(CONTROL_ENTER, handler);
            handler.m_handler = &cSelectUser::onCancelKey;
            handler.m_instance = &m_exitButton;
            input->unbind(CONTROL_ESCAPE, handler);
        }
    QV_CATCH("void cSelectUser::disabled()")
}

void cSelectUser::startShowing() {
    QV_TRY
        cGamePanel::startShowing();
        m_exitButton.show();
        // Emptied before the list and the buttons are refreshed, so updateButtons ends with OK
        // disabled under the select label and Delete hidden.
        m_nameEdit.setText(WString());
        // The players the list names, once it reads again after the start
        // could only guess them.
        (void)cProfile::followListIfGuessed();
        updateList();
        updateButtons();
    QV_CATCH("void cSelectUser::startShowing()")
}

void cSelectUser::updateList() {
    QV_TRY
        m_userList.clear();
        if (cProfile* store = cProfile::getInstance()) {
            cProfile::NAME_LIST names;
            store->getNames(names);
            for (const WString& name : names) m_userList.addString(name);
        }
    QV_CATCH("void cSelectUser::updateList()")
}

void cSelectUser::updateButtons() {
    QV_TRY
        const WString name = completeName(m_nameEdit.getText());
        if (name.empty()) {
            m_okButton.show();
            m_okButton.setText(m_selectLabel);
            m_okButton.disable();
            m_deleteButton.hide();
            return;
        }
        m_okButton.show();
        m_okButton.enable();
        for (UInt i = 0; i < m_userList.getRowCount(); ++i) {
            if (m_userList.getRowText(i) == name) {
                m_okButton.setText(m_selectLabel);
                m_deleteButton.show();
                return;
            }
        }
        m_okButton.setText(m_newLabel);
        m_deleteButton.hide();
    QV_CATCH("void cSelectUser::updateButtons()")
}

Bool cSelectUser::OnConfirmChar(const sCharEvent* _event) {
    QV_TRY
        return filterNameChar(_event);
    QV_CATCH("Bool cSelectUser::OnConfirmChar")
}

void cSelectUser::onNameChanged(cTextBox* _box) {
    QV_TRY
        if (cSelectUser* panel = panelOf(_box)) panel->updateButtons();
    QV_CATCH("void cSelectUser::onNameChanged(cTextBox*)")
}

void cSelectUser::onNameSelect(UInt _index, cView* _list) {
    QV_TRY
        cSelectUser* panel = panelOf(_list);
        // The index must be below the row count before it reaches getRowText; with an empty list
        // even 0 is refused, since 0 >= 0.
        if (!panel || _index >= panel->m_userList.getRowCount()) return;
        panel->m_nameEdit.setText(panel->m_userList.getRowText(_index));
        // The buttons are set here for a listed name directly, so the result does not depend on
        // setText reporting a change to onNameChanged.
        panel->m_deleteButton.show();
        panel->m_deleteButton.enable();
        panel->m_okButton.show();
        panel->m_okButton.enable();
        panel->m_okButton.setText(panel->m_selectLabel);
    QV_CATCH("void cSelectUser::onNameSelect(UInt index, cView* list)")
}

void cSelectUser::onOkKey(void* _button) { onOkButton(static_cast<cView*>(_button)); }
void cSelectUser::onCancelKey(void* _button) { onCancelButton(static_cast<cView*>(_button)); }

void cSelectUser::onOkButton(cView* _sender) {
    QV_TRY
        cSelectUser* panel = panelOf(_sender);
        if (!panel) return;
        const WString name = completeName(panel->m_nameEdit.getText());
        // Enter comes here without a look at the button's state, so an empty name must be refused
        // here although updateButtons disables OK for it.
        if (name.empty()) return;
        // Reopened before anything else changes: m_onOk runs with the chosen player in place, and
        // if this throws, the panel stays open.
        cProfile::reopen(name);
        panel->hide();
        switchMenuMode(0);
        if (panel->m_onOk) panel->m_onOk(panel->m_okData);
    QV_CATCH("void cSelectUser::onOkButton(cView* sender)")
}

void cSelectUser::onCancelButton(cView* _sender) {
    QV_TRY
        cSelectUser* panel = panelOf(_sender);
        if (!panel) return;
        // With no player listed there is nobody to go back to, so the panel stays until OK creates
        // one.
        if (panel->m_userList.getRowCount() == 0) return;
        // Escape comes here even when Exit is hidden, as after a deletion, so the button's state
        // has to be checked by hand.
        if (!panel->m_exitButton.isVisible() || !panel->m_exitButton.isEnabled()) return;
        panel->hide();
        switchMenuMode(0);
        if (panel->m_onExit) panel->m_onExit(panel->m_exitData);
    QV_CATCH("void cSelectUser::onCancelButton(cView* sender)")
}

void cSelectUser::onDeleteButton(cView* _sender) {
    QV_TRY
        cSelectUser* panel = panelOf(_sender);
        if (!panel) return;
        panel->startHiding();
        // The question hangs under the panel's parent, not under the panel, which is on its way
        // out. The name is not handed over: onDeleteConfirm reads it from the edit again, so the
        // text must stay unchanged until the answer.
        auto* question = treeOwned(new cYesNoPanel(panel->getParent(), String()));
        question->m_onYes = &cSelectUser::onDeleteConfirm;
        question->m_yesData = panel;
        question->m_onNo = &cSelectUser::onDeleteCancel;
        question->m_noData = panel;
        if (cMultilineText* text = question->getQuestion()) {
            question->setText(panel->deleteQuestion(completeName(panel->m_nameEdit.getText()), *text));
        } else {
            question->setText(panel->m_confirmQuestion);
        }
        question->startShowing();
    QV_CATCH("void cSelectUser::onDeleteButton(cView* sender)")
}

WString cSelectUser::deleteQuestion(const WString& _name, const cMultilineText& _text) const {
    QV_TRY
        const WString mark = u"%1";
        const size_t at = m_confirmNamed.find(mark);
        // The plain question is used when there is no name, no "%1" to replace, or no prototype to
        // measure the name with.
        if (_name.empty() || at == WString::npos || !_text.getPrototype()) return m_confirmQuestion;
        WString question = m_confirmNamed;
        // Only the first mark is replaced. In "Delete %1?" it is found at 7, and its two
        // characters give way to the name: "Delete Ann?" when "Ann" fits the width.
        question.replace(at, mark.size(), _text.getPrototype()->fitted(_name, _text.getSize().x));
        return question;
    QV_CATCH("WString cSelectUser::deleteQuestion(const WString& _name, const cMultilineText& _text) const")
}

void cSelectUser::onDeleteConfirm(cYesNoPanel*, void* _panel) {
    QV_TRY
        auto* panel = static_cast<cSelectUser*>(_panel);
        if (!panel) return;
        const WString name = completeName(panel->m_nameEdit.getText());
        Bool deleted = false;
        if (!name.empty()) {
            if (cProfile* store = cProfile::getInstance()) {
                // Refused when the list without them cannot be written: then
                // nothing of theirs changes, and the player was told.
                deleted = store->deleteProfile(name);
            }
            // Done after a refused deletion too, so the rows show what the store holds now.
            panel->updateList();
            panel->m_deleteButton.hide();
            panel->m_nameEdit.setText(WString());
            WString current;
            if (cProfile* store = cProfile::getInstance()) {
                // The name is copied out before destroy() ends the store, and the profile is then
                // created anew under it. An empty name creates none here.
                current = store->getName();
                cProfile::destroy();
            }
            if (!current.empty()) cProfile::create(current);
        }
        panel->startShowing();
        // Must come after startShowing, which shows Exit again. Once hidden, it also makes
        // onCancelButton ignore Escape; a refused deletion leaves the way out open.
        if (deleted) panel->m_exitButton.hide();
    QV_CATCH("void cSelectUser::onDeleteConfirm(cYesNoPanel* question, void* panel)")
}

void cSelectUser::onDeleteCancel(cYesNoPanel*, void* _panel) {
    // Answering no also loses the typed name, because startShowing empties the edit.
    QV_TRY
        if (auto* panel = static_cast<cSelectUser*>(_panel)) panel->startShowing();
    QV_CATCH("void cSelectUser::onDeleteCancel(cYesNoPanel* question, void* panel)")
}
