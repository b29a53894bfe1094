/*
 * Builds the panel shown before a level starts, hidden and disabled until something else shows it.
 * The constructor creates the children, fills them from the layout and sets the level's name. A
 * click on OK starts the leave and calls the game in the same step, while the hide waits for the
 * leave to end.
 */
#include "Game/LevelStartPanel.h"

#include "Game/Game.h"
#include "Game/Levels.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/TextButton.h"
#include "system/ResourceManager.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

cLevelStartPanel::cLevelStartPanel(cView* _parent) : cGamePanel(_parent) {
    // Both children must exist before loadXML, which dereferences them.
    QV_TRY
        m_okButton = new cTextAnimButton(this);
        m_name = new cMultilineText(this);
        m_okButton->setOnClick(&cLevelStartPanel::onOk);
        iXML* doc = iResourceManager::getInstance()->getXML(LAYOUT);
        try {
            loadXML(doc);
        } catch (...) {
            // getXML's reference is given back on both paths; without this one a bad layout would
            // leak the document.
            doc->release();
            throw;
        }
        doc->release();
        // An empty catalogue is skipped here because getCurrentLevel throws on a bad index.
        if (cLevels* levels = cLevels::getInstance())
            if (levels->currentLevel < levels->records.size()) m_name->setText(levels->getCurrentLevel().Name, true);
        hide();
        disable();
    QV_CATCH("cLevelStartPanel::cLevelStartPanel")
}

cLevelStartPanel::~cLevelStartPanel() {
    // An exception leaving a destructor would end the program, so it is logged and the trace
    // cleared.
    try {
        hide();
        disable();
    } catch (...) {
        logError("cLevelStartPanel::~cLevelStartPanel: " + errorTrace());
        clearErrorTrace();
    }
}

void cLevelStartPanel::loadXML(iXML* _xml) {
    QV_TRY
        cGamePanel::loadXML(getChildXML(_xml, u"StyleCommon", u"Style"));
        iXML* child = nullptr;
        if (_xml->get(String("OkButton"), child) && child) m_okButton->loadXML(child);
        child = nullptr;
        if (_xml->get(String("Text"), child) && child) m_name->loadXML(child);
    QV_CATCH("void cLevelStartPanel::loadXML(iXML* _xml)")
}

void cLevelStartPanel::onHidingFinish() {
    QV_TRY
        cGamePanel::onHidingFinish();
        hide();
    QV_CATCH("void cLevelStartPanel::onHidingFinish()")
}

void cLevelStartPanel::onOk(cView* _sender) {
    QV_TRY
        cLevelStartPanel* panel = getInstance();
        // A second click during the leave stops here, so the game is told once per leave.
        if (!panel || !_sender || _sender != panel->m_okButton || panel->isHiding()) return;
        panel->startHiding();
        if (cGame* game = cGame::getInstance()) game->onStartPanelFinish();
    QV_CATCH("void cLevelStartPanel::onOk(cView* _sender)")
}
