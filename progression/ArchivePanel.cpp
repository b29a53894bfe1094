/*
 * Builds the archive list from the player's profile and the level catalogue, and passes the chosen
 * level on to the map. archiveOrder picks and sorts the completed levels, updateContent lays the
 * part starting at m_firstRow over a fixed set of row views, and the scroll bar, the arrows and
 * the mouse wheel only move m_firstRow and refill the rows. A click on a row reaches
 * onSelectLevel, which stores m_selectedLevel and fills the card that onPlay later acts on. The
 * static callbacks receive a sender view at most, so they find the panel through its singleton.
 * The rows are created while the layout loads, so that must come before the first updateContent.
 */
#include "progression/ArchivePanel.h"

#include <algorithm>
#include <string>

#include "Common/GameMode.h"
#include "Game/level/BestTimes.h"
#include "Game/hud/HouseTip.h"
#include "Game/level/Levels.h"
#include "Ui/Layout.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/ScrollBox.h"
#include "Ui/Text.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "input/Input.h"
#include "progression/Map.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The level's result in the current mode: -1 not completed, 0 gold,
// 1 silver, 2 plain.
Int levelResult(Int _level) {
    const auto& results = cProfile::props<PROP_INT>();
    // find is used rather than operator[], so asking about a level never adds an entry to the
    // profile. The key depends on the mode, so one level can be completed in one mode and open in
    // another.
    const auto it = results.find(modeKey(WString(u"Level") + intToWString(_level)));
    return it == results.end() ? -1 : it->second;
}

}  // namespace

// ---------------------------------------------------------------------------

cLevelPanel::cLevelPanel(cView* _parent) : cLightButton(_parent) {
    // The children are created before the layout is loaded, because loadXML hands each of them its
    // own element. The hover handlers sit on the sensor, a child of the row, while the click
    // handler sits on the row itself; the handlers find their row accordingly.
    QV_TRY
        m_result = treeOwned(new cPicture(this));
        m_sensor = treeOwned(new cButton(this));
        m_world = treeOwned(new cPicture(this));
        m_name = treeOwned(new cTextLine(this));
        m_timeTip = treeOwned(new cHouseTip(this));
        m_sensor->setOnHover(&cLevelPanel::onResultHover);
        m_sensor->setOnUnhover(&cLevelPanel::onResultUnhover);
        setOnClick(&cLevelPanel::onSelect);
        loadLayout(*this, "Map/LevelPanel.xml");
        updateLight(true);
    QV_CATCH("cLevelPanel::cLevelPanel")
}

cLevelPanel::~cLevelPanel() = default;

void cLevelPanel::loadXML(iXML* _xml) {
    QV_TRY
        cLightButton::loadXML(_xml);
        loadChildXML(m_result, _xml, u"Result");
        loadChildXML(m_sensor, _xml, u"ResultSensor");
        loadChildXML(m_world, _xml, u"World");
        loadChildXML(m_name, _xml, u"Name");
        loadChildXML(m_timeTip, _xml, u"TimeTip");
        // The tip runs its own delay and fade: enabled, as every hover tip.
        m_timeTip->enable();
    QV_CATCH("cLevelPanel::loadXML")
}

// Rows are reused while scrolling: giving a row another level redraws it at once, and may show or
// hide it.
void cLevelPanel::setLevel(Int _level) {
    m_level = _level;
    updateLevelStatus();
}

void cLevelPanel::updateLevelStatus() {
    QV_TRY
        const Int result = levelResult(m_level);
        cLevels* levels = cLevels::getInstance();
        // The profile may hold a result for a level that the catalogue lacks, so both are checked:
        // a result for level 7 counts only when there are at least 8 records. The size check also
        // guards the indexing below.
        m_completed = result >= 0 && levels && m_level >= 0 && static_cast<UInt>(m_level) < levels->records.size();
        if (!m_completed) {
            hide();
            return;
        }
        const cLevels::sLevel& record = levels->records[static_cast<UInt>(m_level)];
        // The world number comes from the level data and is forced into 0 to WORLDS - 1, so it
        // always names one of the known worlds.
        m_world->setAnimFrame(static_cast<UInt>(std::clamp(record.World, 0, cArchivePanel::WORLDS - 1)));
        m_name->setText(record.Name);
        // Results above 2 share the plain frame: 0 stays 0, while 5 becomes 2. Negative values
        // were turned away above.
        m_result->setAnimFrame(static_cast<UInt>(std::min(result, 2)));
        show();
    QV_CATCH("cLevelPanel::updateLevelStatus")
}

void cLevelPanel::onSelect(cView* _sender) {
    QV_TRY
        cLevelPanel* row = dynamic_cast<cLevelPanel*>(_sender);
        if (row)
            if (cArchivePanel* archive = cArchivePanel::getInstance()) archive->onSelectLevel(row->m_level);
    QV_CATCH("void cLevelPanel::onSelect")
}

void cLevelPanel::onResultHover(cView* _sender) {
    QV_TRY
        cLevelPanel* row = _sender ? dynamic_cast<cLevelPanel*>(_sender->getParent()) : nullptr;
        if (!row || !row->m_timeTip) return;
        cBestTimes::sResult best;
        if (cBestTimes* times = cBestTimes::getInstance()) best = times->getResult(static_cast<UInt>(row->m_level));
        // A level without a best time shows empty texts rather than the
        // ones of the row hovered before.
        const Bool set = !best.name.empty() && best.time > 0;
        // The record reads as on the level's start panel ("02:05").
        row->m_timeTip->setText(set ? best.getTimeText() : WString(), "Time");
        row->m_timeTip->setText(set ? best.name : WString(), "Name");
        // The tip is placed from the medal's position, not the sensor's, and only after its texts
        // are set.
        row->m_timeTip->updatePos(row->m_result->getPosition(), false);
        row->m_timeTip->showTip();
    QV_CATCH("void cLevelPanel::onResultHover")
}

void cLevelPanel::onResultUnhover(cView* _sender) {
    cLevelPanel* row = _sender ? dynamic_cast<cLevelPanel*>(_sender->getParent()) : nullptr;
    // The tip is not hidden outright: its fade is turned round, so it leaves gradually.
    if (row && row->m_timeTip) row->m_timeTip->setFadeDirection(-1);
}

// ---------------------------------------------------------------------------

cArchivePanel::cArchivePanel(cView* _parent) : cBack(_parent) {
    // Order matters here. The back panel must exist before the card and the Play button are built
    // on it, all children must exist before loadLayout fills them, and updateContent comes last
    // because it needs the rows made in loadXML.
    QV_TRY
        // The view tree owns the tip.
        m_card.tip = treeOwned(new cHouseTip(this));
        m_menu = treeOwned(new cTextAnimButton(this));
        m_scroll = treeOwned(new cScrollBox(this));
        m_scrollUp = treeOwned(new cAnimButton(m_scroll));
        m_scrollDown = treeOwned(new cAnimButton(m_scroll));
        m_scrollUp->setOnClick(&cArchivePanel::onScrollUp);
        m_scrollDown->setOnClick(&cArchivePanel::onScrollDown);
        m_backPanel = treeOwned(new cLightButton(this));
        m_card.build(m_backPanel, &cArchivePanel::onTaskHover, &cArchivePanel::onTaskUnhover);
        m_play = treeOwned(new cTextAnimButton(m_backPanel));
        loadLayout(*this, "Map/ArchivePanel.xml");
        m_backPanel->setOnClick(&cArchivePanel::onPlay);
        m_backPanel->updateLight(true);
        m_play->setOnClick(&cArchivePanel::onPlay);
        m_menu->setOnClick(&cArchivePanel::onMenu);
        m_scroll->setOnChange(&cArchivePanel::onScroll);
        updateContent(true);
    QV_CATCH("cArchivePanel::cArchivePanel")
}

cArchivePanel::~cArchivePanel() {
    try {
        // The input keeps a raw pointer to this panel, so the binding must go before the panel
        // does, even when the panel was never disabled. An exception leaving a destructor would
        // end the program, hence the catch that swallows everything and drops the recorded trace.
        if (cInput* input = cInput::getInstance()) input->unbindMouse(&cArchivePanel::onMouse, this);
    } catch (...) {
        clearErrorTrace();
    }
}

void cArchivePanel::loadXML(iXML* _xml) {
    QV_TRY
        cBack::loadXML(_xml);
        loadChildXML(m_menu, _xml, u"Menu");
        loadChildXML(m_scroll, _xml, u"Scroll");
        loadChildXML(m_scrollUp, _xml, u"ScrollUp");
        loadChildXML(m_scrollDown, _xml, u"ScrollDown");
        loadChildXML(m_play, _xml, u"Play");
        loadChildXML(m_card.tip, _xml, u"ProductTip");
        const WString& count = (*_xml)[u"CountToView"];
        // Without CountToView the count keeps its value, 0 at first, and the panel gets no rows at
        // all.
        if (!count.empty()) fromString(m_rowsCount, count);
        readAttribute(_xml, u"Org", m_org);
        readAttribute(_xml, u"Offset", m_offset);
        loadChildXML(m_backPanel, _xml, u"BackPanel");
        m_card.loadXML(_xml);
        for (UInt i = 0; i < m_rowsCount; ++i) {
            auto* row = treeOwned(new cLevelPanel(this));
            // Rows are evenly spaced: with Org (100, 50) and Offset (0, 40), row 2 stands at (100,
            // 130).
            row->setPosition(m_org + m_offset * static_cast<Float>(i));
            row->updateLight(true);
            // On the first load m_rows ends up with exactly m_rowsCount entries; updateContent
            // relies on that when it indexes the rows without a check.
            m_rows.push_back(row);
        }
        m_firstRow = 0;
    QV_CATCH("cArchivePanel::loadXML")
}

void cArchivePanel::enabled() {
    QV_TRY
        cBack::enabled();
        if (m_card.tip) m_card.tip->enable();
        // The wheel is bound only from here until disabled or the destructor, so a disabled panel
        // does not scroll under another screen.
        if (cInput* input = cInput::getInstance()) input->bindMouse(&cArchivePanel::onMouse, this);
    QV_CATCH("void cArchivePanel::enabled")
}

void cArchivePanel::disabled() {
    QV_TRY
        cBack::disabled();
        m_card.closeTip();
        if (cInput* input = cInput::getInstance()) input->unbindMouse(&cArchivePanel::onMouse, this);
    QV_CATCH("void cArchivePanel::disabled")
}

// Works on pointers into the catalogue, so the records themselves are neither copied nor
// reordered. Without a catalogue the result is empty.
std::vector<Int> cArchivePanel::archiveOrder() {
    std::vector<Int> order;
    cLevels* levels = cLevels::getInstance();
    if (!levels) return order;
    std::vector<const cLevels::sLevel*> records;
    for (const cLevels::sLevel& record : levels->records) records.push_back(&record);
    const Bool story = isStoryMode;
    // In the story game RWorld decides first and Index breaks ties; otherwise Index alone decides.
    // Records that compare equal keep their catalogue order, since the sort is stable.
    std::stable_sort(records.begin(), records.end(), [story](const cLevels::sLevel* _a, const cLevels::sLevel* _b) {
        if (story && _a->RWorld != _b->RWorld) return _a->RWorld < _b->RWorld;
        return _a->Index < _b->Index;
    });
    for (const cLevels::sLevel* record : records) {
        // The distance from the start of the array gives back the catalogue number that sorting
        // the pointers would otherwise lose: a pointer to the fourth record yields 3. This holds
        // as long as the catalogue is not changed in between.
        const Int level = static_cast<Int>(record - levels->records.data());
        if (levelResult(level) >= 0) order.push_back(level);
    }
    return order;
}

void cArchivePanel::updateContent(Bool _withScroll) {
    QV_TRY
        const std::vector<Int> played = archiveOrder();
        m_playedCount = static_cast<UInt>(played.size());
        // Row i shows played level m_firstRow + i. With 10 played levels, 4 rows and m_firstRow 3,
        // the levels at places 3 to 6 of the order go to rows 0 to 3.
        for (UInt k = 0; k < m_playedCount; ++k)
            if (k >= m_firstRow && k < m_firstRow + m_rowsCount) m_rows[k - m_firstRow]->setLevel(played[k]);
        // With fewer levels than rows the surplus rows are hidden: 2 played levels and 5 rows hide
        // rows 2, 3 and 4. With enough levels the loop does not run.
        for (UInt i = m_playedCount; i < m_rowsCount; ++i) m_rows[i]->hide();
        if (_withScroll) updateScroll();
    QV_CATCH("cArchivePanel::updateContent")
}

void cArchivePanel::updateScroll() {
    QV_TRY
        if (m_playedCount > m_rowsCount) {
            // The highest first row that still fills the list: 10 levels in 4 rows give 6, so
            // m_firstRow 3 puts the bar at 0.5. The branch guarantees at least 1, which keeps the
            // division below from dividing by zero.
            const UInt last = m_playedCount - m_rowsCount;
            m_scroll->show();
            m_scroll->setPosition(static_cast<Float>(m_firstRow) / static_cast<Float>(last));
            m_scrollUp->setVisible(m_firstRow > 0);
            m_scrollDown->setVisible(m_firstRow < last);
        } else {
            m_scroll->hide();
        }
    QV_CATCH("cArchivePanel::updateScroll")
}

void cArchivePanel::onScroll(cView*, Float _position) {
    QV_TRY
        cArchivePanel* archive = getInstance();
        // Nothing to scroll while every played level has a row.
        if (!archive || archive->m_playedCount <= archive->m_rowsCount) return;
        const UInt last = archive->m_playedCount - archive->m_rowsCount;
        const Float position = std::clamp(_position, 0.0f, 1.0f);
        // The fraction is cut off, not rounded: with last 6, position 0.5 gives row 3 and 0.99
        // gives row 5. The end of the list is reached at 1.0.
        archive->m_firstRow = std::min(last, static_cast<UInt>(position * static_cast<Float>(last)));
        // The bar is where the player put it, so it is left alone; a full updateScroll would snap
        // it to the exact place of the row. The arrows are therefore updated separately below.
        archive->updateContent(false);
        archive->m_scrollUp->setVisible(archive->m_firstRow > 0);
        archive->m_scrollDown->setVisible(archive->m_firstRow < last);
    QV_CATCH("cArchivePanel::onScroll")
}

// Only the sign of _rows counts: each call moves the list by one row, and at either end nothing is
// refilled. Here the bar has to follow, so the update includes the scroll.
void cArchivePanel::scrollBy(Int _rows) {
    if (_rows < 0 && m_firstRow > 0) {
        --m_firstRow;
    } else if (_rows > 0 && m_firstRow + m_rowsCount < m_playedCount) {
        ++m_firstRow;
    } else {
        return;
    }
    updateContent(true);
}

void cArchivePanel::onScrollUp(cView*) {
    if (cArchivePanel* archive = getInstance()) archive->scrollBy(-1);
}

void cArchivePanel::onScrollDown(cView*) {
    if (cArchivePanel* archive = getInstance()) archive->scrollBy(1);
}

void cArchivePanel::onMouse(eControl _code, Int _value, void* _instance) {
    if (_code != CONTROL_MOUSE_WHEEL || _value == 0) return;
    // The handler was bound with the panel's view part.
    cArchivePanel* archive = getInstance();
    // A positive wheel value moves towards the start of the list, by one row per event whatever
    // its size.
    if (archive && _instance == static_cast<cView*>(archive)) archive->scrollBy(_value > 0 ? -1 : 1);
}

void cArchivePanel::onSelectLevel(Int _level) {
    QV_TRY
        cLevels* levels = cLevels::getInstance();
        // An invalid number leaves the earlier selection and its card as they were.
        if (!levels || _level < 0 || static_cast<UInt>(_level) >= levels->records.size()) return;
        m_selectedLevel = _level;
        const cLevels::sLevel& record = levels->records[static_cast<UInt>(_level)];
        const Int world = std::clamp(record.World, 0, WORLDS - 1);
        m_card.showLevel(record, world);
        m_backPanel->show();
    QV_CATCH("cArchivePanel::onSelectLevel")
}

void cArchivePanel::onPlay(cView*) {
    QV_TRY
        cArchivePanel* archive = getInstance();
        // m_selectedLevel stays -1 until a row is clicked, and Play does nothing until then.
        // Scrolling does not change the selection, so the chosen level may be out of view.
        if (!archive || archive->m_selectedLevel < 0) return;
        archive->disable();
        if (cMap* map = cMap::getInstance()) map->onLevelSelected(static_cast<UInt>(archive->m_selectedLevel));
    QV_CATCH("void cArchivePanel::onPlay")
}

void cArchivePanel::onMenu(cView*) {
    QV_TRY
        cArchivePanel* archive = getInstance();
        if (!archive) return;
        // The panel stops taking input before the map is enabled, so the two do not both react
        // during the cross-fade. Without a map there is nothing to fade to, and the panel is
        // simply hidden.
        archive->disable();
        if (cMap* map = cMap::getInstance()) {
            map->enable();
            archive->hideTransparently();
            map->showTransparently();
        } else {
            archive->hide();
        }
    QV_CATCH("cArchivePanel::onMenu")
}

void cArchivePanel::onTaskHover(cView* _sender) {
    QV_TRY
        cArchivePanel* archive = getInstance();
        // All goal slots share this handler; slotOf tells from the sender which one is meant.
        if (archive) archive->m_card.hoverSlot(archive->m_card.slotOf(_sender), false);
    QV_CATCH("void cArchivePanel::onTaskHover")
}

void cArchivePanel::onTaskUnhover(cView* _sender) {
    cArchivePanel* archive = getInstance();
    if (archive) archive->m_card.unhoverSlot(archive->m_card.slotOf(_sender));
}
