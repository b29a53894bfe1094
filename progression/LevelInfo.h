#pragma once
// cLevelInfo: one level line of the map. A large light button that shows a
// playable level (its world, name, up to four goals with their amounts and
// the gold prize) and asks the map to start it when clicked, or one of two
// placeholder looks: -1 a locked line ("NoAccess"), -2 a passed line
// ("Finish": a tick and an arrow on to the levels still open; "FinishAll":
// a tick alone once no level of the mode is left to play). A placeholder
// line is disabled, so it never starts anything. -3 stands for no level at
// all (a Place the page has none on): the line is hidden.
// Hovering a goal icon shows its description in a small tip, unless a
// tutorial tip is on screen.
//
// Layout "Map/LevelInfo.xml": the root configures the button (line 2 reads
// its own settings from the child CenterLine, the root's when that is
// missing); World, WorldBack, Desc, TaskText, ProductTip, AwardText, Award;
// NoAccess, Finish and FinishAll (a look with frame_size); WorldBackStates (three
// places of seven worlds, each with frame_size); TaskStates (one per goal
// type, with Text); BoarStates .. YakUpStates (seven worlds each); AwardList
// (four goal slots with TaskSensor, TaskText and TaskBack). Surplus children
// of the lists are ignored.
#include "Ui/Button.h"
#include "progression/LevelCard.h"
#include "Ui/State.h"
#include "system/Math.h"
#include "system/String.h"

namespace Engine {
class cMultilineText;
class cTextLine;
class cTextMoney;
}  // namespace Engine
class cHouseTip;

class cLevelInfo : public Engine::cLightButton {
public:
    static constexpr Engine::Int SLOTS = cLevelCard::SLOTS;
    static constexpr Engine::Int WORLDS = cLevelCard::WORLDS;
    static constexpr Engine::Int PLACES = cLevelCard::PLACES;
    static constexpr Engine::Int GOALS = cLevelCard::GOALS;
    static constexpr Engine::Int ANIMALS = 6;
    static constexpr Engine::Int LOCKED = -1;
    static constexpr Engine::Int PASSED = -2;
    static constexpr Engine::Int NO_LEVEL = -3;

    // Builds the line and loads "Map/LevelInfo.xml"; number is 1, 2 or 3.
    cLevelInfo(Engine::cView* _parent, Engine::Int _number);
    cLevelInfo(const cLevelInfo&) = delete;
    cLevelInfo& operator=(const cLevelInfo&) = delete;
    ~cLevelInfo() override;

    void loadXML(Engine::iXML* _xml) override;
    void enabled() override;
    void disabled() override;

    // A catalogue number, LOCKED, PASSED or NO_LEVEL. A passed line points
    // on to the open levels while _onward, else it shows its tick alone.
    void setLevel(Engine::Int _level, Engine::Bool _onward = true);
    Engine::Int getLevel() const { return m_level; }
    // A passed line shows the arrow on to the open levels.
    Engine::Bool isOnward() const { return m_level == PASSED && m_onward; }
    Engine::Int getNumber() const { return m_number; }

    // Click callback: the map starts the shown level.
    static void onPlay(Engine::cView* _sender);
    // Goal sensors' hover callbacks.
    static void onTaskHover(Engine::cView* _sender);
    static void onTaskUnhover(Engine::cView* _sender);

    using sSlot = cLevelCard::sSlot;
    const sSlot& getSlot(Engine::Int _i) const { return m_card.slots[_i]; }
    Engine::cPicture* getWorld() const { return m_card.world; }
    Engine::cPicture* getBack() const { return m_card.back; }
    Engine::cMultilineText* getName() const { return m_card.name; }
    Engine::cTextMoney* getPrize() const { return m_card.prize; }
    cHouseTip* getProductTip() const { return m_card.tip; }
    Engine::Int getHoveredGoal() const { return m_card.hoveredGoal; }
    const Engine::cState& getGoalIcon(Engine::Int _goal) const { return m_card.goalIcons[_goal]; }
    const Engine::cState& getAnimalIcon(Engine::Int _animal, Engine::Int _world) const {
        return m_animalIcons[_animal][_world];
    }
    const Engine::cState& getBackState(Engine::Int _i) const { return m_card.backStates[_i]; }
    const Engine::WString& getGoalText(Engine::Int _goal) const { return m_card.goalTexts[_goal]; }

private:
    static cLevelInfo* ownerOf(Engine::cView* _sensor, Engine::Int& _slot);
    void showContent(Engine::Bool _show);

    cLevelCard m_card;
    Engine::Int m_level = LOCKED;
    Engine::Bool m_onward = true;
    Engine::Int m_number = 1;
    Engine::cState m_animalIcons[ANIMALS][WORLDS];
    Engine::cState m_passedState;
    Engine::cState m_wonState;
    Engine::cState m_lockedState;
    Engine::Vector2 m_passedSize{0, 0};
    Engine::Vector2 m_wonSize{0, 0};
    Engine::Vector2 m_lockedSize{0, 0};
};
