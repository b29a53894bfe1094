/*
 * Fills the credits page from its layout, fades it in on request and, on Return, hides it before
 * calling the installed step.
 */
#include "MainMenu/Credits.h"

#include "Ui/Layout.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

cCredits::cCredits(cView* _parent, fOnReturn _onReturn)
    : cComposite(_parent), m_returnButton(this), m_onReturn(_onReturn) {
    QV_TRY
        loadLayout(*this, "MainMenu/Credits.xml");
        m_returnButton.setOnClick(&cCredits::onOkButton);
    QV_CATCH("cCredits::cCredits()")
}

cCredits::~cCredits() = default;

void cCredits::loadXML(iXML* _xml) {
    QV_TRY
        cComposite::loadXML(_xml);
        iXML* child = nullptr;
        if (_xml->get(String("ReturnButton"), child)) m_returnButton.loadXML(child);
    QV_CATCH("void cCredits::loadXML")
}

void cCredits::startShowing() {
    QV_TRY
        hide();
        showTransparently();
        enable();
    QV_CATCH("void cCredits::startShowing")
}

void cCredits::onOkButton(cView* _sender) {
    QV_TRY
        if (!_sender || !_sender->getParent()) return;
        // The sender's parent is the page, which is hidden even when no return step is installed.
        _sender->getParent()->hide();
        cCredits* credits = getInstance();
        if (credits && credits->m_onReturn) credits->m_onReturn();
    QV_CATCH("void cCredits::onOkButton")
}
