#include "Game/hud/AimButton.h"

#include <map>
#include <string>

#include "Game/effects/AimAchieveEffect.h"
#include "Game/level/Game.h"
#include "Game/panels/GameAimPanel.h"
#include "Game/level/Level.h"
#include "Ui/Picture.h"
#include "Ui/Text.h"
#include "system/Decimal.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/Serialize.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The level's goals by ascending kind (one amount per kind).
std::map<eGoal, ULong> sortedGoals(const cLevel& _level) {
    std::map<eGoal, ULong> goals;
    for (const cLevels::sGoal& goal : _level.getGoals())
        if (goal.Type >= GOAL_MONEY && goal.Type < GOAL_COUNT) goals.emplace(goal.Type, goal.Val);
    return goals;
}

void setNumber(cTextLine* _text, const WString& _value) {
    _text->setText(_value);
    _text->process();
}

}  // namespace

void toKiloString(WString& _out, UInt _value, const WString& _suffix) {
    if (_value < cAimButton::KILO_LIMIT) {
        _out = decimal(_value);
        return;
    }
    _out = decimal(_value / 1000) + _suffix;
}

void sAimBlock::loadXML(iXML* _xml) {
    QV_TRY
        loadChildXML(Icon, _xml, u"Icon");
        loadChildXML(Tick, _xml, u"Tick");
        loadChildXML(Div, _xml, u"Div");
        loadChildXML(PresentText, _xml, u"PresentText");
        loadChildXML(NeedText, _xml, u"NeedText");
        const Vector2 origin = Icon->getPosition();
        for (cControl* inner : {static_cast<cControl*>(Tick), static_cast<cControl*>(Div),
                                static_cast<cControl*>(PresentText), static_cast<cControl*>(NeedText)})
            inner->setPosition(origin + inner->getPosition());
    QV_CATCH("void sAimBlock::loadXML(iXML* xml_doc)")
}

cAimButton::cAimButton(cView* _parent) : cAnimButton(_parent) {
    for (sAimBlock& block : m_blocks) {
        block.kind = static_cast<eGoal>(GOAL_COUNT);
        block.Icon = treeOwned(new cPicture(this));
        block.Tick = treeOwned(new cPicture(block.Icon));
        block.Div = treeOwned(new cPicture(block.Icon));
        block.PresentText = treeOwned(new cTextLine(block.Icon));
        block.NeedText = treeOwned(new cTextLine(block.Icon));
    }
}

cAimButton::~cAimButton() = default;

void cAimButton::loadXML(iXML* _xml) {
    QV_TRY
        cAnimButton::loadXML(_xml);
        readAttribute(_xml, u"FirstAimOffset", m_firstOffset);
        readAttribute(_xml, u"AimStep", m_step);
        const WString kilo = (*_xml)[u"KiloString"];
        if (!kilo.empty()) m_kiloString = kilo;
        iXML* aim = getChildXML(_xml, u"Aim");
        if (!aim) throw "Aim not found.";
        for (sAimBlock& block : m_blocks) block.loadXML(aim);
    QV_CATCH("void cAimButton::loadXML(iXML* xml_doc)")
}

void cAimButton::update() {
    QV_TRY
        cLevel* level = cLevel::getInstance();
        if (!level) return;
        const std::map<eGoal, ULong> goals = sortedGoals(*level);
        cGameAimPanel* aims = cGameAimPanel::getInstance();
        auto goal = goals.begin();
        Int i = 0;
        for (; i < BLOCKS && goal != goals.end(); ++i, ++goal) {
            sAimBlock& block = m_blocks[i];
            const eGoal kind = goal->first;
            block.kind = kind;
            // A kind the goals panel has no look for keeps the layout's icon.
            if (aims && !aims->getIconProto(kind).getPictureName().empty()) {
                static_cast<cState&>(*block.Icon) = aims->getIconProto(kind);
                block.Icon->setDirty();
            }
            block.Icon->setPosition(getPosition() + m_firstOffset + m_step * static_cast<Float>(i));
            block.Icon->show();
            const ULong present = level->getCurrentVal(kind);
            const ULong need = goal->second;
            if (present >= need || level->isGoalDoneFlag(kind)) {
                block.Tick->show();
                block.Div->hide();
                block.PresentText->hide();
                block.NeedText->hide();
                continue;
            }
            WString presentText, needText;
            if (kind == GOAL_MONEY) {
                toKiloString(presentText, present, m_kiloString);
                toKiloString(needText, need, m_kiloString);
            } else {
                presentText = decimal(present);
                needText = decimal(need);
            }
            setNumber(block.PresentText, presentText);
            setNumber(block.NeedText, needText);
            block.Tick->hide();
            block.Div->show();
            block.PresentText->show();
            block.NeedText->show();
        }
        for (; i < BLOCKS; ++i) {
            m_blocks[i].kind = static_cast<eGoal>(GOAL_COUNT);
            m_blocks[i].Icon->hide();
        }
    QV_CATCH("void cAimButton::update()")
}

void cAimButton::check() {
    QV_TRY
        update();
        cLevel* level = cLevel::getInstance();
        if (!level) return;
        // The fanfares belong to the game screen; without one (a panel
        // standing alone) to the panel, so that none is left without owner.
        cView* screen = cGame::getInstance();
        if (!screen) screen = getParent();
        for (Int i = 0; i < BLOCKS; ++i) {
            sAimBlock& block = m_blocks[i];
            if (block.kind == GOAL_COUNT || !block.Tick->isOwnVisible() || level->isGoalDoneFlag(block.kind)) continue;
            // The view tree owns the effect; it hands itself to the deferred deletion when it ends.
            treeOwned(new cAimAchieveEffect(screen, block.kind, block.Icon->getPosition()));
            level->setGoalDoneFlag(block.kind);
            const Int last = cProfile::getInt(u"LastDoneGoal");
            cProfile::setInt(u"LastDoneGoal", last == i - 1 ? i : -1);
        }
        // Goals past the blocks are not shown, but a level must still be
        // able to finish: each is completed at the button when first met.
        const std::map<eGoal, ULong> goals = sortedGoals(*level);
        Int index = 0;
        for (const auto& [kind, need] : goals) {
            if (index++ < BLOCKS) continue;
            if (level->isGoalDoneFlag(kind) || level->getCurrentVal(kind) < need) continue;
            // The view tree owns the effect; it hands itself to the deferred deletion when it ends.
            treeOwned(new cAimAchieveEffect(screen, kind, getPosition()));
            level->setGoalDoneFlag(kind);
        }
        // The last goal met is the level won, whatever comes before its
        // effect runs out and the level's end is presented.
        level->recordWinWhenAllMet();
    QV_CATCH("void cAimButton::check()")
}
