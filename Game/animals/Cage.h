#pragma once
// cCage: the cage the player builds around an enemy by clicking it, a child
// view of the enemy that shows its fill as a frame of its animation. Its
// look, maximum, build speed and break time come from the record of the
// player's "UpCage" level (four records, "Up0".."Up3" of "Upgrades").
//
// Records past the fourth are ignored; only a loaded record with a maximum
// above 0 is applied, so a missing record keeps the element's own look and
// maximum.
//
// Main thread only.
#include "Game/buildings/Upgrade.h"
#include "Ui/Picture.h"
#include "Ui/State.h"
#include "system/Math.h"

class cCage : public Engine::cProgressAnim, public cUpgrade {
public:
    static constexpr Engine::UInt RECORDS = 4;

    struct sUpgrade {
        Engine::cState look;
        Engine::Float maxValue = 0;
        Engine::Float buildSpeed = 0;
        Engine::Float brokeTime = 0;
        Engine::Vector2 frameSize{0, 0};
        Engine::Bool loaded = false;
    };

    explicit cCage(Engine::cView* _parent);
    ~cCage() override;

    // The picture and progress keys, the records, then the "UpCage" level.
    void loadXML(Engine::iXML* _xml_doc) override;
    void loadUpgrade(Engine::UInt _index, Engine::iXML* _node) override;
    // Takes the look, frame size and maximum of the current level's record
    // when its look differs from the cage's.
    void updateUpgrade() override;

    // Of the current level's record (0 for a record not loaded).
    Engine::Float getBuildSpeed() const { return current().buildSpeed; }
    Engine::Float getBrokeTime() const { return current().brokeTime; }
    const sUpgrade& getRecord(Engine::UInt _index) const { return m_upgrades[_index]; }

private:
    const sUpgrade& current() const;

    sUpgrade m_upgrades[RECORDS];
};
