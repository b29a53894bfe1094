#pragma once
// cLevelFinishPanel: the results panel of a completed level. It is shown at
// once (no drop-in) and its OK ends the level screen for the map.
//
// Layout "Game/UI/PanelLevelFinish.xml": StyleCommon, OkButton,
// LevelNameText, TitleText, TimeText, TimeTextValue, PrizeText; PrizeProto
// (required: the medal picture). Root attributes JumpTime, FlowTime,
// StartDelayTime, BestTimeDelayTime (seconds, 0 by default).
//
// Main thread only.
#include "Common/Composite.h"
#include "system/Singleton.h"

namespace Engine {
class cTextAnimButton;
class cTextLine;
}  // namespace Engine

class cLevelFinishPanel : public cComposite, public Engine::cSingleton<cLevelFinishPanel> {
public:
    static constexpr const char* LAYOUT = "Game/UI/PanelLevelFinish.xml";

    explicit cLevelFinishPanel(Engine::cView* _parent);
    ~cLevelFinishPanel() override;

    static cLevelFinishPanel* getInstance() { return Engine::cSingleton<cLevelFinishPanel>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;

    // Shows the level's name and time and waits for OK.
    void startShowing();
    // True once the results have been presented.
    Engine::Bool isFinishedPresenting() const { return m_finishedPresenting; }
    // OK: the screen ends for the map.
    static void onOkButton(Engine::cView* _sender);

    Engine::cTextAnimButton* getOkButton() const { return m_okButton; }
    Engine::Float getJumpTime() const { return m_jumpTime; }
    Engine::Float getFlowTime() const { return m_flowTime; }
    Engine::Float getStartDelayTime() const { return m_startDelayTime; }
    Engine::Float getBestTimeDelayTime() const { return m_bestTimeDelayTime; }

private:
    cComposite* m_style = nullptr;
    Engine::cTextAnimButton* m_okButton = nullptr;
    Engine::cTextLine* m_levelName = nullptr;
    Engine::cTextLine* m_title = nullptr;
    Engine::cTextLine* m_timeCaption = nullptr;
    Engine::cTextLine* m_timeValue = nullptr;
    Engine::cTextLine* m_prizeText = nullptr;
    Engine::cPicture* m_prize = nullptr;
    Engine::Float m_jumpTime = 0;
    Engine::Float m_flowTime = 0;
    Engine::Float m_startDelayTime = 0;
    Engine::Float m_bestTimeDelayTime = 0;
    Engine::Bool m_finishedPresenting = false;
};
