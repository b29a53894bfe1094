#include "progression/LevelInfo.h"

#include "Game/HouseTip.h"
#include "Game/Levels.h"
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

const char16_t* const ANIMAL_LISTS[cLevelInfo::ANIMALS] = {u"BoarStates",  u"BoarUpStates", u"RamStates",
                                                           u"RamUpStates", u"YakStates",    u"YakUpStates"};

void readSize(iXML* _xml, Vector2& _size) {
    const WString& text = (*_xml)[u"frame_size"];
    if (!text.empty()) fromString(_size, text);
}

}  // namespace

cLevelInfo::cLevelInfo(cView* _parent, Int _number) : cLightButton(_parent), m_number(_number) {
    QV_TRY
        m_world = new cPicture(this);
        m_back = new cPicture(this);
        m_name = new cMultilineText(this);
        m_taskText = new cTextLine(this);
        for (sSlot& slot : m_slots) {
            slot.pic = new cPicture(this);
            slot.back = new cPicture(slot.pic);
            slot.sensor = new cButton(slot.pic);
            slot.value = new cTextLine(slot.pic);
            slot.sensor->setOnHover(&cLevelInfo::onTaskHover);
            slot.sensor->setOnUnhover(&cLevelInfo::onTaskUnhover);
        }
        m_awardText = new cTextLine(this);
        m_prize = new cTextMoney(this);
        m_productTip = new cHouseTip(this);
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

        loadChildXML(m_world, _xml, u"World");
        loadChildXML(m_back, _xml, u"WorldBack");
        loadChildXML(m_name, _xml, u"Desc");
        loadChildXML(m_taskText, _xml, u"TaskText");
        loadChildXML(m_productTip, _xml, u"ProductTip");
        loadChildXML(m_awardText, _xml, u"AwardText");
        loadChildXML(m_prize, _xml, u"Award");
        if (iXML* child = getChildXML(_xml, u"NoAccess")) {
            m_lockedState.loadXML(child);
            readSize(child, m_lockedSize);
        }
        if (iXML* child = getChildXML(_xml, u"Finish")) {
            m_passedState.loadXML(child);
            readSize(child, m_passedSize);
        }
        if (iXML* states = getChildXML(_xml, u"WorldBackStates")) {
            // Surplus places and worlds have no slot: they are ignored.
            for (Int p = 0; p < PLACES; ++p) {
                iXML* place = getChildXMLAt(states, static_cast<UInt>(p));
                if (!place) break;
                for (Int w = 0; w < WORLDS; ++w) {
                    iXML* world = getChildXMLAt(place, static_cast<UInt>(w));
                    if (!world) break;
                    m_backStates[p * WORLDS + w].loadXML(world);
                    readSize(world, m_backSizes[p * WORLDS + w]);
                }
            }
        }
        if (iXML* states = getChildXML(_xml, u"TaskStates")) {
            for (Int g = 0; g < GOALS; ++g) {
                iXML* goal = getChildXMLAt(states, static_cast<UInt>(g));
                if (!goal) break;
                m_goalIcons[g].loadXML(goal);
                m_goalTexts[g] = (*goal)[u"Text"];
            }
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
        if (iXML* list = getChildXML(_xml, u"AwardList")) {
            for (Int i = 0; i < SLOTS; ++i) {
                iXML* item = getChildXMLAt(list, static_cast<UInt>(i));
                if (!item) break;
                sSlot& slot = m_slots[i];
                slot.pic->loadXML(item);
                loadChildXML(slot.sensor, item, u"TaskSensor");
                loadChildXML(slot.value, item, u"TaskText");
                loadChildXML(slot.back, item, u"TaskBack");
            }
        }
    QV_CATCH("cLevelInfo::loadXML")
}

void cLevelInfo::enabled() {
    QV_TRY
        cLightButton::enabled();
        if (m_productTip) m_productTip->enable();
    QV_CATCH("void cLevelInfo::enabled")
}

void cLevelInfo::disabled() {
    QV_TRY
        cLightButton::disabled();
        if (m_productTip) {
            m_productTip->setFadeDirection(-1);
            m_productTip->hide();
        }
        m_hoveredGoal = -1;
    QV_CATCH("void cLevelInfo::disabled")
}

void cLevelInfo::showContent(Bool _show) {
    for (cView* view : {static_cast<cView*>(m_world), static_cast<cView*>(m_name), static_cast<cView*>(m_taskText),
                        static_cast<cView*>(m_awardText), static_cast<cView*>(m_prize)})
        view->setVisible(_show);
}

void cLevelInfo::setLevel(Int _level) {
    QV_TRY
        m_level = _level;
        cLevels* levels = cLevels::getInstance();
        const Bool placeholder = _level < 0 || !levels || static_cast<UInt>(_level) >= levels->records.size();
        if (placeholder) {
            if (_level >= 0) {
                logError("cLevelInfo::setLevel: no level " + std::to_string(_level) + " in the catalogue");
                m_level = LOCKED;
            }
            for (sSlot& slot : m_slots) slot.pic->hide();
            const Bool passed = m_level == PASSED;
            static_cast<cState&>(*m_back) = passed ? m_passedState : m_lockedState;
            m_back->setSize(passed ? m_passedSize : m_lockedSize);
            showContent(false);
            show();
            disable();
            return;
        }
        showContent(true);
        const cLevels::sLevel& record = levels->records[static_cast<UInt>(_level)];
        const Int world = record.World >= 0 && record.World < WORLDS ? record.World : 0;
        const Int place = record.Place >= 1 && record.Place <= static_cast<UInt>(PLACES)
                              ? static_cast<Int>(record.Place) - 1
                              : 0;
        m_world->setAnimFrame(static_cast<UInt>(world));
        static_cast<cState&>(*m_back) = m_backStates[place * WORLDS + world];
        m_back->setSize(m_backSizes[place * WORLDS + world]);
        m_name->setText(record.Name, true);
        m_prize->setText(intToWString(static_cast<Int>(record.GoldPrize)));
        Int i = 0;
        for (const cLevels::sGoal& goal : record.Goals) {
            if (i >= SLOTS) break;
            sSlot& slot = m_slots[i++];
            const Int type = goal.Type;
            if (type >= GOAL_FIRST_PET && type < GOAL_FIRST_PET + ANIMALS)
                static_cast<cState&>(*slot.pic) = m_animalIcons[type - GOAL_FIRST_PET][world];
            else if (type >= 0 && type < GOALS)
                static_cast<cState&>(*slot.pic) = m_goalIcons[type];
            slot.value->setText(intToWString(static_cast<Int>(goal.Val)));
            slot.goal = type;
            slot.pic->show();
        }
        for (; i < SLOTS; ++i) {
            m_slots[i].goal = -1;
            m_slots[i].pic->hide();
        }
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

cLevelInfo* cLevelInfo::ownerOf(cView* _sensor, Int& _slot) {
    if (!_sensor || !_sensor->getParent()) return nullptr;
    cLevelInfo* line = dynamic_cast<cLevelInfo*>(_sensor->getParent()->getParent());
    if (!line) return nullptr;
    for (Int i = 0; i < SLOTS; ++i)
        if (line->m_slots[i].sensor == _sensor) {
            _slot = i;
            return line;
        }
    return nullptr;
}

void cLevelInfo::onTaskHover(cView* _sender) {
    QV_TRY
        Int i = 0;
        cLevelInfo* line = ownerOf(_sender, i);
        if (!line || !line->m_productTip) return;
        const Int goal = line->m_slots[i].goal;
        if (goal < 0 || goal >= GOALS || goal == line->m_hoveredGoal || isTutorialTipActive()) return;
        line->m_hoveredGoal = goal;
        line->m_productTip->setText(line->m_goalTexts[goal], "Desc");
        line->m_productTip->updatePos(line->m_slots[i].pic->getPosition(), true);
        line->m_productTip->showTip();
    QV_CATCH("void cLevelInfo::onTaskHover")
}

void cLevelInfo::onTaskUnhover(cView* _sender) {
    QV_TRY
        Int i = 0;
        cLevelInfo* line = ownerOf(_sender, i);
        if (!line || !line->m_productTip) return;
        if (line->m_slots[i].goal != line->m_hoveredGoal) return;
        line->m_hoveredGoal = -1;
        line->m_productTip->setFadeDirection(-1);
    QV_CATCH("void cLevelInfo::onTaskUnhover")
}
