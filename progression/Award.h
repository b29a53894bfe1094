#pragma once
// cAward: the picture of an earned award. It grows from nothing while moving
// to its panel position, plays its fanfare once grown, waits while the
// gallery fades in and the congratulation panel is open, and after the OK
// flies into its gallery button, shrinking to the button's size.
//
// Its look comes from the award's element of "Awards/Awards.xml": Effect (the
// picture, with PositionPanel, MoveSpeed and AppearScaleSpeed), Button (its
// size is the size on arrival) and Congratulation; the root's Sound is the
// fanfare.
#include "Ui/Picture.h"
#include "progression/AwardManager.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"

class cAward : public Engine::cPicture {
public:
    enum eMode {
        MODE_GROWING = 0,
        MODE_GROWN = 1,
        MODE_FIRST_GROWN = 2,
        MODE_PANEL = 3,
        MODE_FLYING = 4,
        MODE_LANDED = 5
    };
    // Linear texture filtering while the picture scales.
    static constexpr Engine::UInt RT_FILTER = 0x20;

    cAward(Engine::cView* _parent, const cAwardManager::eAwardType _award);
    ~cAward() override;

    void process() override;
    void loadXML(Engine::iXML* _xml) override;

    // Stores the mode, rewinds the animation and runs the new mode's first
    // step at once.
    void setMode(const eMode _mode);
    // Releases the fanfare: a re-shown award plays none.
    void stopSound();

    eMode getMode() const { return m_mode; }
    cAwardManager::eAwardType getAward() const { return m_award; }
    const Engine::WString& getCongratulation() const { return m_congratulation; }
    void setTarget(const Engine::Vector2& _target) { m_target = _target; }
    const Engine::Vector2& getTarget() const { return m_target; }
    const Engine::Vector2& getFullSize() const { return m_fullSize; }
    const Engine::Vector2& getButtonSize() const { return m_buttonSize; }
    const Engine::Vector2& getPositionPanel() const { return m_positionPanel; }
    Engine::Float getGrowth() const { return m_scale; }
    Engine::Bool hasSound() const { return m_sound.get() != nullptr; }
    // Test hook: called instead of the sound manager when the fanfare plays.
    static inline void (*onFanfare)(cAward*) = nullptr;

private:
    void step();

    eMode m_mode = MODE_GROWING;
    Engine::Vector2 m_fullSize;
    Engine::Vector2 m_buttonSize;
    Engine::Float m_scale = 0;
    Engine::Float m_appearScaleSpeed = 1;
    Engine::WString m_congratulation;
    Engine::Vector2 m_target;
    Engine::Vector2 m_positionPanel;
    Engine::Vector2 m_start;
    Engine::Float m_moveSpeed = 0;
    Engine::cResourceRef<Engine::iResource> m_sound;
    cAwardManager::eAwardType m_award;
};
