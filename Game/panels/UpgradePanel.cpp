/*
 * Walks the player through the upgrade pairs of the current level, one pair per press of OK, and
 * then leaves the level. showUpgrade takes a pair from the level record, keeps its index in
 * m_current and fills m_content from the layout; onOkButton uses that index to move on or to end.
 * The constructor leaves the panel hidden and disabled and showUpgrade shows just the content, so
 * the caller has to show and enable the panel itself.
 */
#include "Game/panels/UpgradePanel.h"

#include <string>

#include "Game/level/Game.h"
#include "Game/level/Levels.h"
#include "Game/panels/SuperProject.h"
#include "Ui/Layout.h"
#include "Ui/TextButton.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/ResourceRef.h"

using namespace Engine;

cUpgradePanel::cUpgradePanel(cView* _parent) : cGamePanel(_parent) {
    QV_TRY
        m_okButton = treeOwned(new cTextAnimButton(this));
        m_content = treeOwned(new cComposite(this));
        loadLayout(*this, LAYOUT);
        m_okButton->setOnClick(&cUpgradePanel::onOkButton);
        hide();
        disable();
    QV_CATCH("cUpgradePanel::cUpgradePanel")
}

cUpgradePanel::~cUpgradePanel() {
    try {
        // No exception may leave a destructor, so a failure is logged here and its trace cleared
        // once the log line has read it.
        hide();
        disable();
    } catch (...) {
        logErrorOf([] { return "cUpgradePanel::~cUpgradePanel: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cUpgradePanel::loadXML(iXML* _xml) {
    QV_TRY
        cGamePanel::loadXML(_xml);
        loadChildXML(m_okButton, _xml, u"OkButton");
        m_okButton->show();
        m_okButton->enable();
    QV_CATCH("cUpgradePanel::loadXML")
}

void cUpgradePanel::showUpgrade(UInt _index) {
    QV_TRY
        cLevels* levels = cLevels::getInstance();
        if (!levels) throw String("No level catalogue.");
        const cLevels::sLevel& record = levels->getCurrentLevel();
        if (_index >= record.TechAward.size()) throw String("No upgrade " + std::to_string(_index) + " in the level.");
        // Stored before the layout is looked up, so OK still moves on from a pair that has no
        // layout.
        m_current = _index;
        m_type = record.TechAward[_index].Type;
        m_upgrade = record.TechAward[_index].Upgrade;
        // Type 2 with Upgrade 5 looks up Style/g2/u5.
        const String type = "g" + std::to_string(m_type);
        const String upgrade = "u" + std::to_string(m_upgrade);
        // doc must stay in scope until the content has loaded, since style, group and element
        // point into its tree.
        const cResourceRef<iXML> doc(iResourceManager::getInstance()->getXML(LAYOUT));
        iXML* style = getChildXML(doc.get(), u"Style");
        iXML* group = style ? getChildXML(style, WString(type.c_str())) : nullptr;
        iXML* element = group ? getChildXML(group, WString(upgrade.c_str())) : nullptr;
        m_content->clear();
        // A pair without its layout shows an empty panel rather than
        // stopping the level's end.
        if (element) {
            m_content->loadXML(element);
        } else {
            m_content->setPicture(String());
            logError("cUpgradePanel::showUpgrade: no layout Style/" + type + "/" + upgrade + " in " + LAYOUT);
        }
        m_content->show();
        m_content->enable();
    QV_CATCH("void cUpgradePanel::showUpgrade(UInt)")
}

void cUpgradePanel::onOkButton(cView* _sender) {
    QV_TRY
        cUpgradePanel* panel = getInstance();
        cLevels* levels = cLevels::getInstance();
        if (!panel || !levels || !_sender || _sender != panel->m_okButton) return;
        const size_t count = levels->getCurrentLevel().TechAward.size();
        // With three pairs, indices 0 and 1 move on and index 2 ends the level.
        if (panel->m_current + 1 < count) {
            panel->showUpgrade(panel->m_current + 1);
            return;
        }
        panel->hide();
        // The super project when this level changes its picture.
        const Bool hasTags = cSuperProject::levelHasTags(levels->currentLevel);
        if (cGame* game = cGame::getInstance()) game->exitLevel(hasTags ? 5 : 2);
    QV_CATCH("void cUpgradePanel::onOkButton(cView*)")
}
