/*
 * Fills an intro panel from the current level's record and fades in up to LINE_COUNT goal lines,
 * frame by frame. The constructor builds the child views, loads the layout into them, calls update
 * to write the texts, then hides the panel. onShowingFinish restarts the clock m_lineTime; process
 * advances it, derives each line's alpha from it and sets m_allLinesShown once the last fade is
 * over. onOkButton reads that flag to choose between jumping the clock ahead and starting the
 * level.
 */
#include "Game/panels/LevelStartPanel.h"

#include <string>

#include "Game/level/BestTimes.h"
#include "Game/level/Game.h"
#include "Game/panels/GameAimPanel.h"
#include "Game/level/Levels.h"
#include "Ui/Layout.h"
#include "Ui/Picture.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "system/Decimal.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Serialize.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Null when there is no level list or currentLevel lies past its end, so callers need to test only
// this one pointer.
const cLevels::sLevel* currentRecord() {
    cLevels* levels = cLevels::getInstance();
    if (!levels || levels->currentLevel >= levels->records.size()) return nullptr;
    return &levels->getCurrentLevel();
}

}  // namespace

cLevelStartPanel::cLevelStartPanel(cView* _parent) : cGamePanel(_parent) {
    QV_TRY
        m_styleCommon = treeOwned(new cComposite(this));
        m_okButton = treeOwned(new cTextAnimButton(this));
        m_levelName = treeOwned(new cTextLine(this));
        m_goldTile = treeOwned(new cTextLine(this));
        m_silverTile = treeOwned(new cTextLine(this));
        m_goldBonus = treeOwned(new cPriceText(this));
        m_silverBonus = treeOwned(new cPriceText(this));
        m_levelBonus = treeOwned(new cPriceText(this));
        m_bestTime = treeOwned(new cTextLine(this));
        // The name is a child of the time view, which is why update switches only m_bestTime when
        // a best result is present or absent.
        m_bestName = treeOwned(new cTextLine(m_bestTime));
        for (sLine& line : m_lines) {
            line.icon = treeOwned(new cPicture(this));
            line.cross = treeOwned(new cPicture(this));
            line.number = treeOwned(new cPriceText(this));
        }
        // The children above must exist before this call, because loadXML writes into them through
        // the member pointers. update comes later still, as it needs m_bestNameWidth from the
        // layout.
        loadLayout(*this, LAYOUT);
        m_okButton->setOnClick(&cLevelStartPanel::onOkButton);
        m_bestName->show();
        update();
        hide();
        disable();
    QV_CATCH("cLevelStartPanel::cLevelStartPanel")
}

// An exception leaving a destructor would end the program, so it is logged here and the trace is
// cleared.
cLevelStartPanel::~cLevelStartPanel() {
    try {
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return "cLevelStartPanel::~cLevelStartPanel: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cLevelStartPanel::loadXML(iXML* _xml) {
    QV_TRY
        readAttribute(_xml, u"lineFadeTime", m_lineFadeTime);
        readAttribute(_xml, u"delayBetweenLines", m_delayBetweenLines);
        cGamePanel::loadXML(requireChild(_xml, u"Style", "Style"));
        loadChildXML(m_styleCommon, _xml, u"StyleCommon");
        loadChildXML(m_okButton, _xml, u"OkButton");
        loadChildXML(m_levelName, _xml, u"LevelNameText");
        loadChildXML(m_goldBonus, _xml, u"GoldBonus");
        loadChildXML(m_silverBonus, _xml, u"SilverBonus");
        loadChildXML(m_goldTile, _xml, u"GoldTile");
        loadChildXML(m_silverTile, _xml, u"SilverTile");
        loadChildXML(m_levelBonus, _xml, u"LevelBonus");
        loadChildXML(m_bestTime, _xml, u"BestTimeText");
        loadChildXML(m_bestName, _xml, u"BestNameText");
        // Reset first, so that a layout without TextWidth means no limit and not the width of an
        // earlier load.
        m_bestNameWidth = 0;
        if (iXML* name = getChildXML(_xml, u"BestNameText")) readAttribute(name, u"TextWidth", m_bestNameWidth);
        m_okButton->show();
        iXML* aim = getChildXML(_xml, u"Aim");
        if (!aim) return;
        readAttribute(aim, u"position", m_aimPos);
        readAttribute(aim, u"OffsetY", m_aimStep);
        iXML* cross = requireChild(aim, u"X", "Can't load checked");
        iXML* number = requireChild(aim, u"NumberText", "Can't load number text");
        iXML* icon = requireChild(aim, u"IconProto", "Can't load icon proto");
        for (size_t i = 0; i < LINE_COUNT; ++i) {
            const Vector2 offset = m_aimPos + Vector2(0, static_cast<Float>(i) * m_aimStep);
            sLine& line = m_lines[i];
            loadPlaced(line.icon, icon, offset);
            loadPlaced(line.number, number, offset);
            loadPlaced(line.cross, cross, offset);
            // Lines start hidden because process reveals each one when its start time comes.
            line.icon->hide();
            line.number->hide();
            line.cross->hide();
        }
    QV_CATCH("void cLevelStartPanel::loadXML")
}

// Capped at LINE_COUNT because process indexes m_lines with it. Without a record it is 0 and no
// line fades.
size_t cLevelStartPanel::goalCount() const {
    const cLevels::sLevel* record = currentRecord();
    if (!record) return 0;
    return std::min(record->Goals.size(), LINE_COUNT);
}

void cLevelStartPanel::update() {
    QV_TRY
        const cLevels::sLevel* record = currentRecord();
        if (!record) return;
        m_goldTile->setText(formatTime(record->GoldTime));
        m_silverTile->setText(formatTime(record->SilverTime));
        // The medal texts show what is added on top of the base prize, not the full medal prize.
        // With Prize 1000 and SilverPrize 1500 the silver text reads "+500".
        const LongLong prize = record->Prize;
        m_levelBonus->setText(decimal(prize));
        m_silverBonus->setText(u"+" + decimal(static_cast<LongLong>(record->SilverPrize) - prize));
        m_goldBonus->setText(u"+" + decimal(static_cast<LongLong>(record->GoldPrize) - prize));
        m_levelName->setText(record->Name);

        cBestTimes::sResult best;
        if (cBestTimes* times = cBestTimes::getInstance())
            best = times->getResult(static_cast<UInt>(cLevels::getInstance()->currentLevel));
        if (best.isSet()) {
            m_bestTime->setText(best.getTimeText());
            // A name wider than its room ends in "...".
            m_bestName->setText(m_bestNameWidth > 0 ? m_bestName->fitted(best.name, m_bestNameWidth) : best.name);
            m_bestTime->show();
        } else {
            m_bestTime->hide();
        }

        cGameAimPanel* aims = cGameAimPanel::getInstance();
        size_t k = 0;
        for (const cLevels::sGoal& goal : record->Goals) {
            if (k >= LINE_COUNT) break;
            sLine& line = m_lines[k++];
            // Assigns only the cState part of the picture. Without an aim panel the icon keeps
            // what the layout's IconProto gave it.
            if (aims) static_cast<cState&>(*line.icon) = aims->getAimRecord(goal.Type).icon;
            line.number->setText(decimal(goal.Val));
        }
        for (; k < LINE_COUNT; ++k) {
            m_lines[k].icon->hide();
            m_lines[k].cross->hide();
            m_lines[k].number->hide();
        }
        m_lineTime = 0;
    QV_CATCH("void cLevelStartPanel::update()")
}

void cLevelStartPanel::process() {
    QV_TRY
        cGamePanel::process();
        // The clock stands still until the panel is idle, visible and enabled, so no fade time is
        // lost while it is still moving in.
        if (!isIdle() || !isVisible() || !isEnabled()) return;
        m_lineTime += UI::getDt();
        const size_t count = goalCount();
        Float lastEnd = 0;
        for (size_t k = 0; k < count; ++k) {
            const Float start = static_cast<Float>(k) * m_delayBetweenLines;
            const Float end = start + m_lineFadeTime;
            lastEnd = end;
            if (m_lineTime < start) continue;
            // The test against end also guards the division: with a fade time of 0, start equals
            // end and the alpha is 1 at once.
            const Float alpha = m_lineTime < end ? (m_lineTime - start) / m_lineFadeTime : 1.0f;
            const sLine& line = m_lines[k];
            for (cControl* view : std::initializer_list<cControl*>{line.icon, line.cross, line.number}) {
                if (!view->isVisible()) view->show();
                view->setAlpha(alpha);
            }
        }
        // The flag waits for the end of the last line's fade.
        if (!m_allLinesShown && lastEnd < m_lineTime) m_allLinesShown = true;
    QV_CATCH("void cLevelStartPanel::process()")
}

void cLevelStartPanel::onShowingFinish() {
    QV_TRY
        cGamePanel::onShowingFinish();
        // The fade counts from the end of the drop-in, so clock time set before this point, also
        // by an OK, is dropped.
        m_lineTime = 0;
        m_allLinesShown = false;
    QV_CATCH("void cLevelStartPanel::onShowingFinish()")
}

void cLevelStartPanel::onHidingFinish() {
    QV_TRY
        cGamePanel::onHidingFinish();
        hide();
    QV_CATCH("void cLevelStartPanel::onHidingFinish()")
}

void cLevelStartPanel::onOkButton(cView*) {
    QV_TRY
        cLevelStartPanel* panel = getInstance();
        // The isHiding test keeps a second click during the leave from calling onStartPanelFinish
        // again.
        if (!panel || !panel->isVisible() || panel->isHiding()) return;
        if (!panel->m_allLinesShown) {
            // Ten delays lie beyond the last line's start, which is at most LINE_COUNT - 1 = 3
            // delays. With the defaults the clock jumps to 3.2, past the last end at 1.1, and the
            // next process call draws all lines in full and sets the flag.
            panel->m_lineTime = 10 * panel->m_delayBetweenLines + panel->m_lineFadeTime;
            return;
        }
        if (cGame* game = cGame::getInstance()) game->onStartPanelFinish();
        panel->startHiding();
    QV_CATCH("void cLevelStartPanel::onOkButton(cView*)")
}
