/*
 * Asks one yes-or-no question and delivers one answer. The constructor makes the children, fills
 * them from the layout and then shows and enables the panel, which binds the keys. Clicks and keys
 * meet in onButton, which tells the answers apart by the button it is given, runs that side's
 * callback and starts the leave. When the leave ends, onHidingFinish hides the panel and queues
 * its deletion.
 */
#include "Common/YesNoPanel.h"

#include "Ui/Layout.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Scavenger.h"
#include "Ui/TextButton.h"
#include "input/Input.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

namespace {

const char* const kPanelDiscardWhere = ".\\Common\\YesNoPanel112";

// The keys and the button whose answer each gives.
struct sKey {
    eControl control;
    bool yes;
};
// Both true rows lead to m_yesButton, the false row to m_noButton. enabled and disabled walk this
// one table, so a key added here is bound and unbound alike.
const sKey kKeys[] = {
    {CONTROL_ENTER, true},
    {57, true},  // Space released
    {CONTROL_ESCAPE, false},
};

}  // namespace

Engine::UInt& cYesNoPanel::openCount() {
    // Shared by all panels and starting at 0: two open panels make it 2, and isAnyOpen turns false
    // only when both are destroyed.
    static UInt count = 0;
    return count;
}

cYesNoPanel::cYesNoPanel(cView* _parent, const String& _layout) : cGamePanel(_parent) {
    QV_TRY
        m_yesButton = treeOwned(new cTextAnimButton(this));
        m_noButton = treeOwned(new cTextAnimButton(this));
        m_question = treeOwned(new cMultilineText(this));
        m_yesButton->setOnClick(&cYesNoPanel::onButton);
        m_noButton->setOnClick(&cYesNoPanel::onButton);

        loadLayout(*this, _layout.empty() ? String(DEFAULT_LAYOUT) : _layout);
        show();
        enable();
        // Last: a constructor that throws runs no destructor to count the
        // panel off.
        ++openCount();
    QV_CATCH("cYesNoPanel::cYesNoPanel(cView* _parent, String layout)")
}

cYesNoPanel::~cYesNoPanel() {
    // Comes before anything that can throw, so the count drops even when hiding or disabling
    // fails.
    --openCount();
    try {
        hide();
        disable();
    } catch (...) {
        logErrorOf([] { return "cYesNoPanel::~cYesNoPanel: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cYesNoPanel::loadXML(iXML* _xml) {
    QV_TRY
        cGamePanel::loadXML(getChildXML(_xml, u"StyleCommon", u"Style"));
        iXML* child = nullptr;
        if (m_yesButton && _xml->get(String("YesButton"), child)) m_yesButton->loadXML(child);
        if (m_noButton && _xml->get(String("NoButton"), child)) m_noButton->loadXML(child);
        if (m_question && _xml->get(String("Text"), child)) m_question->loadXML(child);
    QV_CATCH("void cYesNoPanel::loadXML(iXML* node)")
}

void cYesNoPanel::enabled() {
    QV_TRY
        cGamePanel::enabled();
        if (cInput* input = cInput::getInstance()) {
            for (const sKey& key : kKeys)
                input->bind(key.control, &cYesNoPanel::onKeyHandler, key.yes ? m_yesButton : m_noButton);
        }
    QV_CATCH("void cYesNoPanel::enabled()")
}

void cYesNoPanel::disabled() {
    QV_TRY
        cGamePanel::disabled();
        if (cInput* input = cInput::getInstance()) {
            for (const sKey& key : kKeys) {
                ControlHandler handler;
                handler.m_handler = &cYesNoPanel::onKeyHandler;
                // Handler and instance name the same pair that enabled passed to bind, so the
                // instance is picked by the same expression.
                handler.m_instance = key.yes ? m_yesButton : m_noButton;
                input->unbind(key.control, handler);
            }
        }
    QV_CATCH("void cYesNoPanel::disabled()")
}

void cYesNoPanel::setText(const WString& _text) {
    QV_TRY
        m_question->setText(_text, true);
    QV_CATCH("void cYesNoPanel::setText(const WString& text)")
}

void cYesNoPanel::onKeyHandler(void* _instance) { onButton(static_cast<cView*>(_instance)); }

void cYesNoPanel::onButton(cView* _sender) {
    QV_TRY
        auto* panel = _sender ? dynamic_cast<cYesNoPanel*>(_sender->getParent()) : nullptr;
        // Only the first answer counts: the keys stay bound while the panel
        // leaves, and a second answer must not run a callback again.
        if (!panel || panel->m_answered) return;
        // Set before the callback runs, so a callback that leads back into onButton returns at the
        // check above. Example: Enter passes m_yesButton, m_onYes gets m_yesData, and an Escape
        // during the leave finds true here and does nothing.
        panel->m_answered = true;
        if (_sender == panel->m_yesButton) {
            if (panel->m_onYes) panel->m_onYes(panel, panel->m_yesData);
        } else if (_sender == panel->m_noButton) {
            if (panel->m_onNo) panel->m_onNo(panel, panel->m_noData);
        }
        panel->startHiding();
    QV_CATCH("void cYesNoPanel::onButton(cView* sender)")
}

void cYesNoPanel::onHidingFinish() {
    QV_TRY
        cGamePanel::onHidingFinish();
        hide();
        discard(this, String(kPanelDiscardWhere));
    QV_CATCH("void cYesNoPanel::onHidingFinish()")
}
