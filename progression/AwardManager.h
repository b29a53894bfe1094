#pragma once
// cAwardManager: checks the 22 award rules against the player's progress,
// decides when a newly earned award may be presented, starts its pop-up over
// the awards gallery and fires the salutes that go with it. The screen
// switcher creates it when the main menu or a level is entered; it lives
// until shutdown as a root view processed every frame.
//
// The award store: per award a ULong counter ("Award01" .. "Award22"), a Bool
// won flag under the same key and a Bool shown flag ("awardShow" + index).
// All of them are shared by both game modes (Common/AwardStore.h). While
// the manager lives, its goals are the store's live goals.
//
// Layout "Awards/Awards.xml" (root): SaluteDuration, SalutesCount,
// SaluteRadius, SaluteCenter, an optional Salute (the particle effect) and the
// required Awards with Award1 .. Award22, each with its AwardData goal.
#include <set>
#include <vector>

#include "Common/AwardStore.h"
#include "Ui/View.h"
#include "Ui/ViewHandle.h"
#include "system/Singleton.h"
#include "system/Math.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {
class cProfile;
class cPyroEffect;
class iXML;
}  // namespace Engine

class cAward;

// The award kinds and the goal of the upgrades award come from the store
// (cAwardStore), so cAwardManager::AWARD_xx names them too.
class cAwardManager : public Engine::cView, public Engine::cSingleton<cAwardManager>, public cAwardStore {
public:
    static cAwardManager* getInstance() { return Engine::cSingleton<cAwardManager>::getInstance(); }

    // A new award is presented while the level screen allows it, the shop
    // or the map stands ready, or any installed check holds (screens of
    // tests and tools).
    using fReadyCheck = Engine::Bool (*)();
    static void addReadyCheck(fReadyCheck _check);
    static void removeReadyCheck(fReadyCheck _check);

    // A second manager throws "Object already exist.".
    explicit cAwardManager(Engine::cView* _parent);
    ~cAwardManager() override;

    void process() override;
    void loadXML(Engine::iXML* _xml) override;

    // Fills progress and goal of an award's rule; true when progress reaches
    // the goal (a NaN goal never does).
    Engine::Bool checkAwardRule(eAwardType _award, Engine::Float& _progress, Engine::Float& _goal) const;
    // Awards whose tip shows progress and goal; above 21 throws.
    static Engine::Bool isProgressAward(eAwardType _award);

    // Disables every parentless enabled view but the manager and the
    // gallery, remembering them; activateViews enables them again.
    void deactivateViews();
    void activateViews();

    // Close callback of the gallery while the manager owns it.
    static void onAwardsOk(void* _manager);

    Engine::Vector2 getSalutePoint() const;
    void addSaluteDelay(Engine::Float& _time) const;
    // rand() scaled to -1 .. 1; a positive seed reseeds first.
    static Engine::Float randomSigned(Engine::Float _seed);

    cAward* getCurrentAward() const { return m_award; }
    Engine::Float getSaluteTimer() const { return m_saluteTimer; }
    Engine::Float getNextSaluteTime() const { return m_nextSaluteTime; }
    Engine::UInt getSalutesFired() const { return m_salutesFired; }
    Engine::Float getSaluteDuration() const { return m_saluteDuration; }
    Engine::UInt getSalutesCount() const { return m_salutesCount; }
    Engine::Float getSaluteRadius() const { return m_saluteRadius; }
    const Engine::Vector2& getSaluteCenter() const { return m_saluteCenter; }
    // The deactivated views that still live.
    Engine::UI::VIEW_SET getDeactivatedViews() const;

    // Goal per award (the level reads entry 7, production houses entry 4,
    // through liveAwardGoals).
    Engine::Float AwardData[AWARDS_COUNT] = {};

private:
    void saluteStep();
    void presentAward(eAwardType _award);
    // Won awards whose pop-up never landed get their shown flag back.
    static void repairShownFlags();
    // Runs the repair once per player whose store is open.
    void repairForPlayer();

    cAward* m_award = nullptr;
    const Engine::cProfile* m_repairedProfile = nullptr;
    Engine::WString m_repairedName;
    // A view may end while the panel is up and another be made at its
    // address: only the views deactivated come back.
    std::vector<Engine::tViewHandle<Engine::cView>> m_deactivated;
    Engine::cPyroEffect* m_salute = nullptr;
    Engine::Float m_saluteTimer = 0;
    Engine::Float m_nextSaluteTime = 0;
    Engine::UInt m_salutesFired = 0;
    Engine::Float m_saluteDuration = 3;
    Engine::UInt m_salutesCount = 3;
    Engine::Float m_saluteRadius = 100;
    Engine::Vector2 m_saluteCenter = Engine::Vector2(512, 384);
};
