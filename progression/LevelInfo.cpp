/*
 * Turns one number, a catalogue index or a negative code, into what a map line shows and whether
 * it can be clicked. The constructor builds the card and its tip and loads the layout; after that
 * setLevel() may be called repeatedly, and it settles look, size, visibility and enabled state
 * together. Clicks and goal hovers arrive in static callbacks, which find their line from the
 * sender: a click passes the level on to cMap, a hover goes to the card's slot.
 */
#include "progression/LevelInfo.h"

#include "Game/hud/HouseTip.h"
#include "Game/level/Levels.h"
#include "Ui/Layout.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Text.h"
#include "Ui/TextMoney.h"
#include "Ui/TipButton.h"
#include "progression/Map.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

namespace {

const char* const LAYOUT = "Map/LevelInfo.xml";

// Row a belongs to goal type GOAL_FIRST_PET + a, as setLevel() counts it, so the order has to
// follow the goal types.
const char16_t* const ANIMAL_LISTS[cLevelInfo::ANIMALS] = {u"BoarStates",  u"BoarUpStates", u"RamStates",
                                                           u"RamUpStates", u"YakStates",    u"YakUpStates"};

}  // namespace

// The card and the tip have to exist before loadLayout(), because loadXML() writes into them.
cLevelInfo::cLevelInfo(cView* _parent, Int _number) : cLightButton(_parent), m_number(_number) {
    QV_TRY
        m_card.build(this, &cLevelInfo::onTaskHover, &cLevelInfo::onTaskUnhover);
        // The view tree owns the tip.
        m_card.tip = treeOwned(new cHouseTip(this));
        setOnClick(&cLevelInfo::onPlay);
        loadLayout(*this, LAYOUT);
        updateLight(true);
    QV_CATCH("cLevelInfo::cLevelInfo")
}

cLevelInfo::~cLevelInfo() = default;

void cLevelInfo::loadXML(iXML* _xml) {
    QV_TRY
        iXML* own = _xml;
        if (m_number == 2) {
            // The middle line has settings of its own; without them it
            // looks like the others rather than failing.
            if (iXML* center = getChildXML(_xml, u"CenterLine"))
                own = center;
            else
                logError("cLevelInfo::loadXML: no CenterLine, line 2 uses the root's settings");
        }
        cLightButton::loadXML(own);

        m_card.loadXML(_xml);
        loadChildXML(m_card.tip, _xml, u"ProductTip");
        if (iXML* child = getChildXML(_xml, u"NoAccess")) {
            m_lockedState.loadXML(child);
            cLevelCard::readFrameSize(child, m_lockedSize);
        }
        if (iXML* child = getChildXML(_xml, u"Finish")) {
            m_passedState.loadXML(child);
            cLevelCard::readFrameSize(child, m_passedSize);
        }
        // Without a look of its own, a line with nothing left anywhere
        // looks like any passed line.
        if (iXML* child = getChildXML(_xml, u"FinishAll")) {
            m_wonState.loadXML(child);
            cLevelCard::readFrameSize(child, m_wonSize);
        } else {
            // The copy relies on Finish having been read just above.
            m_wonState = m_passedState;
            m_wonSize = m_passedSize;
        }
        for (Int a = 0; a < ANIMALS; ++a) {
            iXML* list = getChildXML(_xml, ANIMAL_LISTS[a]);
            if (!list) continue;
            for (Int w = 0; w < WORLDS; ++w) {
                iXML* icon = getChildXMLAt(list, static_cast<UInt>(w));
                if (!icon) break;
                m_animalIcons[a][w].loadXML(icon);
            }
        }
    QV_CATCH("cLevelInfo::loadXML")
}

void cLevelInfo::enabled() {
    QV_TRY
        cLightButton::enabled();
        if (m_card.tip) m_card.tip->enable();
    QV_CATCH("void cLevelInfo::enabled")
}

void cLevelInfo::disabled() {
    QV_TRY
        cLightButton::disabled();
        // Keeps a description from staying up when the line is disabled under the pointer.
        m_card.closeTip();
    QV_CATCH("void cLevelInfo::disabled")
}

// The back is left out because it carries the placeholder look, and the goal slots because
// setLevel() and showLevel() hide or show them one by one.
void cLevelInfo::showContent(Bool _show) {
    for (cView* view :
         {static_cast<cView*>(m_card.world), static_cast<cView*>(m_card.name), static_cast<cView*>(m_card.taskText),
          static_cast<cView*>(m_card.awardText), static_cast<cView*>(m_card.prize)})
        view->setVisible(_show);
}

void cLevelInfo::setLevel(Int _level, Bool _onward) {
    QV_TRY
        m_level = _level;
        m_onward = _onward;
        if (_level == NO_LEVEL) {
            // Nothing to stand for: no card, and nothing to click.
            for (sSlot& slot : m_card.slots) slot.pic->hide();
            hide();
            disable();
            return;
        }
        cLevels* levels = cLevels::getInstance();
        // The sign is tested first, so a negative code never reaches the unsigned comparison,
        // where -1 would become a huge index.
        const Bool placeholder = _level < 0 || !levels || static_cast<UInt>(_level) >= levels->records.size();
        if (placeholder) {
            if (_level >= 0) {
                logError("cLevelInfo::setLevel: no level " + std::to_string(_level) + " in the catalogue");
                // The look below is chosen from m_level, so an index beyond the catalogue is drawn
                // as locked, and onPlay() ignores it.
                m_level = LOCKED;
            }
            for (sSlot& slot : m_card.slots) slot.pic->hide();
            const Bool passed = m_level == PASSED;
            static_cast<cState&>(*m_card.back) = !passed ? m_lockedState : m_onward ? m_passedState : m_wonState;
            m_card.back->setSize(!passed ? m_lockedSize : m_onward ? m_passedSize : m_wonSize);
            m_card.back->setDirty();
            showContent(false);
            show();
            disable();
            return;
        }
        showContent(true);
        const cLevels::sLevel& record = levels->records[static_cast<UInt>(_level)];
        // The world indexes both m_animalIcons and the card's back tables; a value outside 0 to 6
        // is shown as world 0.
        const Int world = record.World >= 0 && record.World < WORLDS ? record.World : 0;
        m_card.showLevel(record, world, [this, world](Int _type) -> const cState* {
            // Type GOAL_FIRST_PET + 2 in world 3 takes m_animalIcons[2][3], the fourth icon of
            // RamStates; types outside this range use the card's common icon.
            if (_type >= GOAL_FIRST_PET && _type < GOAL_FIRST_PET + ANIMALS)
                return &m_animalIcons[_type - GOAL_FIRST_PET][world];
            return m_card.goalIcon(_type);
        });
        // showLevel() sets no size, and the back may still have that of an earlier placeholder.
        m_card.back->setSize(m_card.backSizes[cLevelCard::backIndex(record.Place, world)]);
        show();
        enable();
    QV_CATCH("void cLevelInfo::setLevel")
}

void cLevelInfo::onPlay(cView* _sender) {
    QV_TRY
        cLevelInfo* line = dynamic_cast<cLevelInfo*>(_sender);
        if (!line || line->m_level < 0) return;
        if (cMap* map = cMap::getInstance()) map->onLevelSelected(static_cast<UInt>(line->m_level));
    QV_CATCH("cLevelInfo::onPlay")
}

// Climbs from the sensor over the slot's icon to the line. _slot is meaningful only when a line is
// returned.
cLevelInfo* cLevelInfo::ownerOf(cView* _sensor, Int& _slot) {
    if (!_sensor || !_sensor->getParent()) return nullptr;
    cLevelInfo* line = dynamic_cast<cLevelInfo*>(_sensor->getParent()->getParent());
    if (!line) return nullptr;
    _slot = line->m_card.slotOf(_sensor);
    return _slot >= 0 ? line : nullptr;
}

void cLevelInfo::onTaskHover(cView* _sender) {
    QV_TRY
        Int i = 0;
        cLevelInfo* line = ownerOf(_sender, i);
        if (line) line->m_card.hoverSlot(i, isTutorialTipActive());
    QV_CATCH("void cLevelInfo::onTaskHover")
}

void cLevelInfo::onTaskUnhover(cView* _sender) {
    QV_TRY
        Int i = 0;
        cLevelInfo* line = ownerOf(_sender, i);
        if (line) line->m_card.unhoverSlot(i);
    QV_CATCH("void cLevelInfo::onTaskUnhover")
}
