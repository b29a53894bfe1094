/*
 * Raises a one-button message and tears it down on its first OK. openSystemMessage either hands
 * the request to the installed opener or builds a root view, whose constructor makes the button
 * and reads the layout into it. The click then finds the message through the button's parent, runs
 * the callback and queues the deletion.
 */
#include "Common/SystemMessage.h"

#include "Ui/Layout.h"
#include "Ui/Scavenger.h"
#include "Ui/TextButton.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

namespace {

fMessageOpener g_opener = nullptr;

}  // namespace

cView* openSystemMessage(fMessageClosed _onOk, void* _data) {
    QV_TRY
        if (g_opener) return g_opener(_onOk, _data);
        // A root view over everything, until its OK.
        auto* message = treeOwned(new cSystemMessage(nullptr));
        message->show();
        message->enable();
        message->m_okCallback = _onOk;
        message->m_okData = _data;
        return message;
    QV_CATCH("openSystemMessage")
}

void setMessageOpener(fMessageOpener _opener) { g_opener = _opener; }

cSystemMessage::cSystemMessage(cView* _parent) : cBack(_parent) {
    QV_TRY
        m_okButton = treeOwned(new cTextAnimButton(this));
        m_okButton->setOnClick(&cSystemMessage::onOkButton);
        // The button has to exist before this call, because loadXML uses m_okButton without a null
        // check.
        loadLayout(*this, "MainMenu/SystemMessage.xml");
    QV_CATCH("cSystemMessage::cSystemMessage")
}

cSystemMessage::~cSystemMessage() {
    try {
        disable();
        hide();
    } catch (...) {
        // An exception leaving a destructor would end the program, so a failure is logged and goes
        // no further.
        logErrorOf([] { return errorTrace() + "\ncSystemMessage::~cSystemMessage"; });
        clearErrorTrace();
    }
}

void cSystemMessage::loadXML(iXML* _xml) {
    QV_TRY
        cBack::loadXML(_xml);
        iXML* child = nullptr;
        if (_xml->get(String("OkButton"), child)) m_okButton->loadXML(child);
        m_okButton->enable();
    QV_CATCH("cSystemMessage::loadXML")
}

void cSystemMessage::onOkButton(cView* _sender) {
    QV_TRY
        cSystemMessage* message = _sender ? dynamic_cast<cSystemMessage*>(_sender->getParent()) : nullptr;
        // A discarded message lives on until the deferred deletion, so a second click can still
        // arrive and is dropped here.
        if (!message || message->m_closed) return;
        if (message->m_okCallback) message->m_okCallback(message->m_okData);
        message->m_closed = true;
        discard(message, "MainMenu/SystemMessage");
    QV_CATCH("cSystemMessage::onOkButton")
}
