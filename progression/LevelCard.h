#pragma once
// cLevelCard: the level card the map's lines and the archive's detail view
// both show: the level's world, its back (by place and world), its name, up
// to four goals with their icons and amounts, and its gold prize, with the
// goal's description in a tip while a goal icon is hovered.
//
// The card is no view of its own: it builds its views under the view it is
// given and the view tree owns them. Its elements are the children World,
// WorldBack, Desc, TaskText, AwardText, Award, WorldBackStates (three
// places of seven worlds, each with frame_size), TaskStates (one per goal
// type, with Text) and AwardList (four goal slots with TaskSensor, TaskText
// and TaskBack); surplus children of the lists are ignored.
#include <functional>

#include "Game/level/Levels.h"
#include "Ui/ButtonPrototype.h"
#include "Ui/State.h"
#include "system/Math.h"
#include "system/String.h"

namespace Engine {
class cButton;
class cMultilineText;
class cPicture;
class cTextLine;
class cTextMoney;
class iXML;
}  // namespace Engine
class cHouseTip;

class cLevelCard {
public:
    static constexpr Engine::Int SLOTS = 4;
    static constexpr Engine::Int WORLDS = 7;
    static constexpr Engine::Int PLACES = 3;
    static constexpr Engine::Int GOALS = 57;

    struct sSlot {
        Engine::cPicture* pic = nullptr;
        Engine::cPicture* back = nullptr;
        Engine::cButton* sensor = nullptr;
        Engine::cTextLine* value = nullptr;
        Engine::Int goal = -1;
    };

    // Creates the card's views under the parent (the view tree owns them);
    // the goal sensors call the hover callbacks.
    void build(Engine::cView* _parent, Engine::fButtonEvent _onHover, Engine::fButtonEvent _onUnhover);
    // Loads the card's elements from the layout element.
    void loadXML(Engine::iXML* _xml);

    // The element's frame_size into the size; kept without one.
    static void readFrameSize(Engine::iXML* _xml, Engine::Vector2& _size);
    // The back state's index of the level's place (1..3, else the first)
    // and the world.
    static Engine::Int backIndex(Engine::UInt _place, Engine::Int _world);
    // Shows the level in the world given: world frame, back, name, prize
    // and its first goals; the remaining slots are hidden. A goal takes the
    // icon the function gives for its type (without one, its goal icon) and
    // keeps the icon it had on null.
    void showLevel(const cLevels::sLevel& _record, Engine::Int _world,
                   const std::function<const Engine::cState*(Engine::Int _goal)>& _iconOf = {});
    // The icon of a goal type; null for a type out of range.
    const Engine::cState* goalIcon(Engine::Int _goal) const;

    // The slot of a goal sensor, -1 for another view.
    Engine::Int slotOf(const Engine::cView* _sensor) const;
    // Shows the description of the slot's goal in the tip, unless blocked
    // or the goal is shown already.
    void hoverSlot(Engine::Int _slot, Engine::Bool _blocked);
    // Fades the tip out when the slot's goal is the one shown.
    void unhoverSlot(Engine::Int _slot);
    // Fades out and hides the tip; no goal is shown.
    void closeTip();

    Engine::cPicture* world = nullptr;
    Engine::cPicture* back = nullptr;
    Engine::cMultilineText* name = nullptr;
    Engine::cTextLine* taskText = nullptr;
    sSlot slots[SLOTS];
    Engine::cTextLine* awardText = nullptr;
    Engine::cTextMoney* prize = nullptr;
    // The tip of the goal descriptions; made and placed by the card's owner.
    cHouseTip* tip = nullptr;
    Engine::Int hoveredGoal = -1;

    Engine::cState backStates[PLACES * WORLDS];
    Engine::Vector2 backSizes[PLACES * WORLDS];
    Engine::cState goalIcons[GOALS];
    Engine::WString goalTexts[GOALS];
};
