#pragma once
// cAimButton: the goals button of the HUD. It shows up to four goals of the
// level in blocks, each with the goal's icon and either the present and the
// needed amount or a tick once the goal is met, and it notices the moment a
// goal is first met: it starts the goal's fanfare (whose end reports the goal
// to the level), sets the level's done flag and keeps "LastDoneGoal", the
// index of the last block met as long as the blocks were met in order from
// block 0 (-1 otherwise). When the last of the level's goals is met, the
// level's win is recorded there and then (cLevel::recordWinWhenAllMet).
//
// Goals past the fourth are not shown; check still completes them (fanfare
// at the button, done flag), so such a level can be finished.
//
// Layout (the status panel's "AimButton"): the button's own keys,
// FirstAimOffset, AimStep, KiloString (suffix of abbreviated money; "K") and
// the required child Aim with Icon, Tick, Div, PresentText and NeedText (the
// last four placed relative to the Icon).
//
// Main thread only.
#include "Game/level/Levels.h"
#include "Ui/Button.h"
#include "system/Types.h"

namespace Engine {
class cPicture;
class cTextLine;
}  // namespace Engine

// One goal block.
struct sAimBlock {
    // GOAL_COUNT (57) marks an empty block.
    eGoal kind = GOAL_COUNT;
    Engine::cPicture* Icon = nullptr;
    Engine::cPicture* Tick = nullptr;
    Engine::cPicture* Div = nullptr;
    Engine::cTextLine* PresentText = nullptr;
    Engine::cTextLine* NeedText = nullptr;

    // Loads the five views from the Aim element and places the four inner
    // ones relative to the Icon.
    void loadXML(Engine::iXML* _xml);
};

// The money goal's numbers: below 10000 in full, else thousands (fraction
// dropped) followed by the suffix.
void toKiloString(Engine::WString& _out, Engine::UInt _value, const Engine::WString& _suffix);

class cAimButton : public Engine::cAnimButton {
public:
    static constexpr Engine::Int BLOCKS = 4;
    static constexpr Engine::UInt KILO_LIMIT = 10000;

    explicit cAimButton(Engine::cView* _parent);
    ~cAimButton() override;

    // Throws "Aim not found." without the Aim element.
    void loadXML(Engine::iXML* _xml) override;
    // Refreshes the blocks from the level's goals (ascending kind).
    void update();
    // update, then the fanfare, done flag and "LastDoneGoal" of every goal
    // newly met.
    void check();

    const sAimBlock& getBlock(Engine::Int _i) const { return m_blocks[_i]; }
    const Engine::Vector2& getFirstAimOffset() const { return m_firstOffset; }
    const Engine::Vector2& getAimStep() const { return m_step; }
    const Engine::WString& getKiloString() const { return m_kiloString; }

private:
    Engine::Vector2 m_firstOffset{0, 0};
    Engine::Vector2 m_step{0, 0};
    sAimBlock m_blocks[BLOCKS];
    Engine::WString m_kiloString = u"K";
};
