/*
 * Shows the level's name in a panel that drops in and leaves on OK. startShowing refreshes the
 * text from the current level before the panel moves. Pressing OK starts the hiding and enables
 * the level and the status panel at once, without waiting for onHidingFinish.
 */
#include "Game/GameAimPanel.h"

#include "Game/LayoutFile.h"
#include "Game/Level.h"
#include "Game/StatusPanel.h"
#include "Ui/TextButton.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cGameAimPanel::cGameAimPanel(cView* _parent) : cGamePanel(_parent) {
    QV_TRY
        m_okButton = new cTextAnimButton(this);
        m_levelName = new cTextLine(this);
        loadLayoutFile(this, LAYOUT);
        m_okButton->setOnClick(&cGameAimPanel::onOkButton);
        hide();
        disable();
    QV_CATCH("cGameAimPanel::cGameAimPanel")
}

cGameAimPanel::~cGameAimPanel() {
    // An exception that escaped a destructor would end the program, so it is logged and its trace
    // cleared.
    try {
        hide();
        disable();
    } catch (...) {
        logError("cGameAimPanel::~cGameAimPanel: " + errorTrace());
        clearErrorTrace();
    }
}

void cGameAimPanel::loadXML(iXML* _xml) {
    QV_TRY
        iXML* style = getChildXML(_xml, u"StyleCommon");
        if (!style) throw "StyleCommon";
        // The panel itself reads the StyleCommon element, while the button and the name are looked
        // up in the document around it.
        cGamePanel::loadXML(style);
        loadChildXML(m_okButton, _xml, u"OkButton");
        loadChildXML(m_levelName, _xml, u"LevelNameText");
    QV_CATCH("void cGameAimPanel::loadXML(iXML* xml_doc)")
}

void cGameAimPanel::onHidingFinish() {
    QV_TRY
        cGamePanel::onHidingFinish();
        hide();
    QV_CATCH("void cGameAimPanel::onHidingFinish()")
}

void cGameAimPanel::update() {
    QV_TRY
        if (cLevel* level = cLevel::getInstance()) m_levelName->setText(level->getRecord().Name);
    QV_CATCH("void cGameAimPanel::update()")
}

void cGameAimPanel::startShowing() {
    QV_TRY
        update();
        cGamePanel::startShowing();
    QV_CATCH("void cGameAimPanel::startShowing()")
}

void cGameAimPanel::onOkButton(cView* _sender) {
    QV_TRY
        cGameAimPanel* panel = getInstance();
        // Ignores a press from another view and a second press while the panel is already leaving.
        if (!panel || !_sender || _sender != panel->m_okButton || panel->isHiding()) return;
        panel->startHiding();
        if (cLevel* level = cLevel::getInstance()) level->enable();
        if (cStatusPanel* status = cStatusPanel::getInstance()) status->enable();
    QV_CATCH("void cGameAimPanel::onOkButton(cView*)")
}
