/*
 * Asks for the first player's name and opens the profile store under it. Each change of the text
 * decides whether OK is enabled, while the button's click and the Enter key both end in onOk. The
 * callbacks are static and find the panel through its singleton, so they do nothing once it is
 * gone. The Enter binding lasts from enabled() to disabled(), which have to stay a matching pair.
 */
#include "MainMenu/FirstUser.h"

#include "MainMenu/MenuLinks.h"
#include "MainMenu/NameFilter.h"
#include "Ui/Layout.h"
#include "input/Input.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/XML.h"

using namespace Engine;

cFirstUser::cFirstUser(cView* _parent) : cGamePanel(_parent), m_nameEdit(this), m_okButton(this) {
    QV_TRY
        loadLayout(*this, LAYOUT);
        m_nameEdit.setCharFilter(&cFirstUser::OnConfirmChar);
        m_nameEdit.setOnChange(&cFirstUser::onNameChanged);
        m_okButton.setOnClick(&cFirstUser::onOk);
        // Comes after the layout is loaded, so that the panel starts hidden and disabled whatever
        // the layout sets.
        hide();
        disable();
    QV_CATCH("cFirstUser::cFirstUser")
}

cFirstUser::~cFirstUser() {
    // Done here rather than left to the base destructor, because virtual calls still reach this
    // class's overrides, such as disabled(), at this point.
    try {
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return "cFirstUser::~cFirstUser: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cFirstUser::loadXML(iXML* _xml) {
    QV_TRY
        cGamePanel::loadXML(_xml);
        iXML* child = nullptr;
        if (_xml->get(String("NameEdit"), child)) m_nameEdit.loadXML(child);
        if (_xml->get(String("OkButton"), child)) m_okButton.loadXML(child);
    QV_CATCH("void cFirstUser::loadXML(iXML* node)")
}

void cFirstUser::process() {
    QV_TRY
        cGamePanel::process();
    QV_CATCH("void cFirstUser::process()")
}

void cFirstUser::enabled() {
    QV_TRY
        cGamePanel::enabled();
        if (cInput* input = cInput::getInstance()) input->bind(CONTROL_ENTER, &cFirstUser::onOkKey, &m_okButton);
    QV_CATCH("void cFirstUser::enabled()")
}

void cFirstUser::disabled() {
    QV_TRY
        cGamePanel::disabled();
        if (cInput* input = cInput::getInstance()) {
            // Names the same function and instance that enabled() bound; a change to one has to be
            // made in the other.
            ControlHandler handler;
            handler.m_handler = &cFirstUser::onOkKey;
            handler.m_instance = &m_okButton;
            input->unbind(CONTROL_ENTER, handler);
        }
    QV_CATCH("void cFirstUser::disabled()")
}

Bool cFirstUser::OnConfirmChar(const sCharEvent* _event) {
    QV_TRY
        return filterNameChar(_event);
    QV_CATCH("Bool cFirstUser::OnConfirmChar")
}

void cFirstUser::onNameChanged(cTextBox* _box) {
    QV_TRY
        cFirstUser* panel = getInstance();
        if (!panel || !_box) return;
        // Judges the completed name, as onOk does, so the button and the confirmation agree on
        // what counts as empty.
        if (completeName(_box->getText()).empty()) {
            panel->m_okButton.disable();
        } else {
            panel->m_okButton.enable();
        }
    QV_CATCH("void cFirstUser::onNameChanged(cTextBox*)")
}

void cFirstUser::onOkKey(void* _button) { onOk(static_cast<cView*>(_button)); }

void cFirstUser::onOk(cView*) {
    QV_TRY
        // The click and the Enter key reach the same panel.
        cFirstUser* panel = getInstance();
        if (!panel) return;
        // Checked again because Enter calls this directly, without regard to whether the OK button
        // is enabled.
        const WString name = completeName(panel->m_nameEdit.getText());
        if (name.empty()) return;
        if (cProfile* store = cProfile::getInstance()) {
            // Written before the store goes, so that a failure is not lost
            // in the destructor's log.
            store->save();
            cProfile::destroy();
        }
        // The old store has to be gone by now: it is saved, destroyed and only then replaced by
        // one for the new name.
        cProfile::create(name);
        panel->startHiding();
        // The panel is already leaving when the callback runs; without a callback the menu
        // switches to mode 0.
        if (panel->m_onClose) {
            panel->m_onClose(panel->m_closeData);
        } else {
            switchMenuMode(0);
        }
    QV_CATCH("void cFirstUser::onOk()")
}
