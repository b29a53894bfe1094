/*
 * Presents the results of a completed level and leads on to the map. The constructor makes the
 * parts, fills them from the layout and leaves the panel hidden and disabled. startShowing puts in
 * the level's name and time and opens the panel in the same call; the OK button then closes it and
 * ends the level through cGame::exitLevel.
 */
#include "Game/LevelFinishPanel.h"

#include "Game/Game.h"
#include "Game/LayoutFile.h"
#include "Game/Level.h"
#include "Ui/TextButton.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Serialize.h"

using namespace Engine;

cLevelFinishPanel::cLevelFinishPanel(cView* _parent) : cComposite(_parent) {
    QV_TRY
        m_style = new cComposite(this);
        m_okButton = new cTextAnimButton(this);
        m_levelName = new cTextLine(this);
        m_title = new cTextLine(this);
        m_timeCaption = new cTextLine(this);
        m_timeValue = new cTextLine(this);
        m_prizeText = new cTextLine(this);
        m_prize = new cPicture(this);
        // The parts have to exist by now, since loadXML hands each its piece of the layout.
        loadLayoutFile(this, LAYOUT);
        m_okButton->setOnClick(&cLevelFinishPanel::onOkButton);
        hide();
        disable();
    QV_CATCH("cLevelFinishPanel::cLevelFinishPanel")
}

cLevelFinishPanel::~cLevelFinishPanel() {
    try {
        hide();
        disable();
    } catch (...) {
        // An exception leaving a destructor would end the program, so it is logged and dropped.
        logError("cLevelFinishPanel::~cLevelFinishPanel: " + errorTrace());
        clearErrorTrace();
    }
}

void cLevelFinishPanel::loadXML(iXML* _xml) {
    QV_TRY
        cComposite::loadXML(_xml);
        fromString(m_jumpTime, (*_xml)[u"JumpTime"]);
        fromString(m_flowTime, (*_xml)[u"FlowTime"]);
        fromString(m_startDelayTime, (*_xml)[u"StartDelayTime"]);
        fromString(m_bestTimeDelayTime, (*_xml)[u"BestTimeDelayTime"]);
        loadChildXML(m_style, _xml, u"StyleCommon");
        loadChildXML(m_okButton, _xml, u"OkButton");
        loadChildXML(m_levelName, _xml, u"LevelNameText");
        loadChildXML(m_title, _xml, u"TitleText");
        loadChildXML(m_timeCaption, _xml, u"TimeText");
        loadChildXML(m_timeValue, _xml, u"TimeTextValue");
        loadChildXML(m_prizeText, _xml, u"PrizeText");
        iXML* prize = getChildXML(_xml, u"PrizeProto");
        if (!prize) throw "PrizeProto";
        m_prize->loadXML(prize);
    QV_CATCH("void cLevelFinishPanel::loadXML(iXML *xml_doc)")
}

void cLevelFinishPanel::startShowing() {
    QV_TRY
        if (cLevel* level = cLevel::getInstance()) {
            m_levelName->setText(level->getRecord().Name);
            m_timeValue->setText(formatTime(level->getLevelTime()));
        }
        // Set even without a level, in which case the name and time texts stay as they were.
        m_finishedPresenting = true;
        show();
        enable();
    QV_CATCH("void cLevelFinishPanel::startShowing()")
}

void cLevelFinishPanel::onOkButton(cView* _sender) {
    QV_TRY
        cLevelFinishPanel* panel = getInstance();
        // The callback is static, so it finds the panel through the singleton and ignores any
        // sender but the panel's own button.
        if (!panel || !_sender || _sender != panel->m_okButton) return;
        panel->disable();
        panel->hide();
        if (cGame* game = cGame::getInstance()) game->exitLevel(2);
    QV_CATCH("void cLevelFinishPanel::onOkButton(cView*)")
}
