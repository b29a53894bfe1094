#pragma once
// cCagedEnemy: a caught enemy lying in its cage on the field, the caged good
// of the enemy's kind (CAGED_GOODS), its picture the intruder in its cage.
// The cage of the cage level (the "CageBreakUp" picture) is not drawn on the
// field: centred on the good, it is the look of the cage that flies with it
// and of the one that bursts. A click brings it to the depot
// with its cage; from the level's "OwnProductWarningTime" on it animates and
// loops its break sound; past "OwnProductLifespan" the cage bursts and the
// enemy escapes. Enemies never destroy it.
//
// Definition: the kind's product file, element "Caged" (or the root):
// the product keys, "RotateSpeedEffect", "FinalEffectSize", the required
// "CageBreakUp" + cage level and "BrokeCageSound".
//
// Main thread only.
#include "Game/level/GameKinds.h"
#include "Game/goods/Product.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Ui/Picture.h"
#include "system/Math.h"
#include "system/ResourceRef.h"

namespace Engine {
class cChannel;
}
class cLevel;

// The cage level at the moment of the catch.
enum eCage : Engine::Int { CAGE_0 = 0, CAGE_1 = 1, CAGE_2 = 2, CAGE_3 = 3 };

class cCagedEnemy : public cProduct {
public:
    // Clicks younger than this do nothing (the catching click).
    static constexpr Engine::Float CLICK_AGE = 0.01f;

    // The parent is not used: the product places itself on the level.
    // Throws "CagedEnemy cage break loading error." without the cage
    // level's "CageBreakUp" element.
    cCagedEnemy(Engine::cView* _parent, const eProduct _type, const eCage _cage_level, const eEnemy _task);
    ~cCagedEnemy() override;

    void loadXML(Engine::iXML* _xml_doc) override;
    void process() override;
    void clicked() override;
    void harvest() override;
    void disabled() override;
    Engine::Bool isEnemyCatch(const cEnemy* _enemy) override {
        static_cast<void>(_enemy);
        return false;
    }

    Engine::Float getAge() const { return m_age; }
    void setAge(Engine::Float _age) { m_age = _age; }
    eEnemy getTask() const { return m_task; }
    eCage getCageLevel() const { return m_cageLevel; }
    Engine::cPicture* getCagePicture() const { return m_cagePicture; }
    Engine::cChannel* getBreakChannel() const { return m_breakChannel; }
    Engine::Float getRotateSpeed() const { return m_rotateSpeed; }
    const Engine::Vector2& getFinalEffectSize() const { return m_finalEffectSize; }
    const cTutorialHook& getCagedTip() const { return m_cagedTip; }

private:
    // The cage bursts, the enemy flies off, the caged enemy goes.
    void breakOut();
    // The enemy flies off free, in its own look: the caged good's picture
    // draws the bars, which burst with the cage.
    void flyOffFree(cLevel& _level);

    Engine::cPicture* m_cagePicture = nullptr;
    Engine::Float m_age = 0;
    Engine::Vector2 m_finalEffectSize{10, 10};
    Engine::Float m_rotateSpeed = 700;
    Engine::cResourceRef<Engine::iResource> m_breakSound;
    gsl::owner<Engine::cChannel*> m_breakChannel = nullptr;
    eEnemy m_task;
    eCage m_cageLevel;
    // Flies at the caged enemy while it lies on the field; a click hides it.
    cTutorialHook m_cagedTip{Tip_CagedEnemy};
};
