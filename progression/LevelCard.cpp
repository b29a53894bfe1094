/*
 * Fills a set of views that live in another view's tree, so build() has to run before loadXML()
 * and showLevel(), which rely on its view pointers. loadXML() reads looks and texts into tables by
 * place, world and goal type, and showLevel() copies from those tables into the views for one
 * catalogue record. It also stores a goal type in each slot; the hover methods read that number,
 * and hoveredGoal remembers which description is up.
 */
#include "progression/LevelCard.h"

#include "Game/hud/HouseTip.h"
#include "Ui/Button.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Picture.h"
#include "Ui/Text.h"
#include "Ui/TextMoney.h"
#include "system/XML.h"

using namespace Engine;

void cLevelCard::readFrameSize(iXML* _xml, Vector2& _size) {
    const WString& text = (*_xml)[u"frame_size"];
    if (!text.empty()) fromString(_size, text);
}

void cLevelCard::build(cView* _parent, fButtonEvent _onHover, fButtonEvent _onUnhover) {
    // The views below belong to the parent's view tree.
    world = treeOwned(new cPicture(_parent));
    back = treeOwned(new cPicture(_parent));
    name = treeOwned(new cMultilineText(_parent));
    taskText = treeOwned(new cTextLine(_parent));
    for (sSlot& slot : slots) {
        slot.pic = treeOwned(new cPicture(_parent));
        // The sensor has to stay a child of the icon, and the icon a child of the parent:
        // cLevelInfo::ownerOf climbs exactly these two steps to find its line.
        slot.back = treeOwned(new cPicture(slot.pic));
        slot.sensor = treeOwned(new cButton(slot.pic));
        slot.value = treeOwned(new cTextLine(slot.pic));
        slot.sensor->setOnHover(_onHover);
        slot.sensor->setOnUnhover(_onUnhover);
    }
    awardText = treeOwned(new cTextLine(_parent));
    prize = treeOwned(new cTextMoney(_parent));
}

void cLevelCard::loadXML(iXML* _xml) {
    loadChildXML(world, _xml, u"World");
    loadChildXML(back, _xml, u"WorldBack");
    loadChildXML(name, _xml, u"Desc");
    loadChildXML(taskText, _xml, u"TaskText");
    loadChildXML(awardText, _xml, u"AwardText");
    loadChildXML(prize, _xml, u"Award");
    if (iXML* states = getChildXML(_xml, u"WorldBackStates")) {
        // Surplus places and worlds have no slot: they are ignored.
        for (Int p = 0; p < PLACES; ++p) {
            iXML* place = getChildXMLAt(states, static_cast<UInt>(p));
            if (!place) break;
            for (Int w = 0; w < WORLDS; ++w) {
                iXML* state = getChildXMLAt(place, static_cast<UInt>(w));
                if (!state) break;
                backStates[p * WORLDS + w].loadXML(state);
                readFrameSize(state, backSizes[p * WORLDS + w]);
            }
        }
    }
    if (iXML* states = getChildXML(_xml, u"TaskStates")) {
        for (Int g = 0; g < GOALS; ++g) {
            iXML* goal = getChildXMLAt(states, static_cast<UInt>(g));
            if (!goal) break;
            goalIcons[g].loadXML(goal);
            goalTexts[g] = (*goal)[u"Text"];
        }
    }
    if (iXML* list = getChildXML(_xml, u"AwardList")) {
        for (Int i = 0; i < SLOTS; ++i) {
            iXML* item = getChildXMLAt(list, static_cast<UInt>(i));
            if (!item) break;
            sSlot& slot = slots[i];
            slot.pic->loadXML(item);
            loadChildXML(slot.sensor, item, u"TaskSensor");
            loadChildXML(slot.value, item, u"TaskText");
            loadChildXML(slot.back, item, u"TaskBack");
        }
    }
}

Int cLevelCard::backIndex(UInt _place, Int _world) {
    // Place counts from 1, the table from 0: Place 2 in world 3 gives 1 * 7 + 3 = 10, and Place 0
    // or 9 falls back to the first row. The world is used as it comes, so the caller passes 0 to
    // 6.
    const Int place = _place >= 1 && _place <= static_cast<UInt>(PLACES) ? static_cast<Int>(_place) - 1 : 0;
    return place * WORLDS + _world;
}

void cLevelCard::showLevel(const cLevels::sLevel& _record, Int _world,
                           const std::function<const cState*(Int _goal)>& _iconOf) {
    world->setAnimFrame(static_cast<UInt>(_world));
    // Only the cState part is assigned, so the view keeps its place in the tree. The matching
    // entry of backSizes is left for the caller to apply.
    static_cast<cState&>(*back) = backStates[backIndex(_record.Place, _world)];
    name->setText(_record.Name, true);
    prize->setText(intToWString(static_cast<Int>(_record.GoldPrize)));
    Int i = 0;
    for (const cLevels::sGoal& goal : _record.Goals) {
        if (i >= SLOTS) break;
        sSlot& slot = slots[i++];
        if (const cState* icon = _iconOf ? _iconOf(goal.Type) : goalIcon(goal.Type))
            static_cast<cState&>(*slot.pic) = *icon;
        slot.value->setText(intToWString(static_cast<Int>(goal.Val)));
        slot.goal = goal.Type;
        slot.pic->show();
    }
    for (; i < SLOTS; ++i) {
        // With goal -1 hoverSlot() turns the slot down, whatever level it showed before.
        slots[i].goal = -1;
        slots[i].pic->hide();
    }
}

const cState* cLevelCard::goalIcon(Int _goal) const {
    return _goal >= 0 && _goal < GOALS ? &goalIcons[_goal] : nullptr;
}

Int cLevelCard::slotOf(const cView* _sensor) const {
    for (Int i = 0; i < SLOTS; ++i)
        if (_sensor && slots[i].sensor == _sensor) return i;
    return -1;
}

void cLevelCard::hoverSlot(Int _slot, Bool _blocked) {
    if (!tip || _slot < 0 || _slot >= SLOTS) return;
    const sSlot& slot = slots[_slot];
    // hoveredGoal is set only past this test, so after a blocked hover a later one can still show
    // the tip.
    if (slot.goal < 0 || slot.goal >= GOALS || slot.goal == hoveredGoal || _blocked) return;
    hoveredGoal = slot.goal;
    tip->setText(goalTexts[slot.goal], "Desc");
    tip->updatePos(slot.pic->getPosition(), true);
    tip->showTip();
}

void cLevelCard::unhoverSlot(Int _slot) {
    // When the pointer goes from goal 5 to goal 8 and the new hover comes first, hoveredGoal is 8
    // and the late unhover of 5 must leave the tip alone.
    if (!tip || _slot < 0 || _slot >= SLOTS || slots[_slot].goal != hoveredGoal) return;
    hoveredGoal = -1;
    tip->setFadeDirection(-1);
}

void cLevelCard::closeTip() {
    if (tip) {
        tip->setFadeDirection(-1);
        tip->hide();
    }
    hoveredGoal = -1;
}
