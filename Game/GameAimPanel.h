#pragma once
// cGameAimPanel: the goals panel of a level, opened by the HUD's goals
// button. While it is open the level and the HUD stand; OK closes it and
// lets them run again.
//
// Layout "Game/UI/PanelGameAim.xml": StyleCommon (required: the panel
// itself), OkButton, LevelNameText (the level's name).
//
// Main thread only.
#include "Game/GamePanel.h"
#include "Game/Levels.h"
#include "Ui/State.h"
#include "system/Singleton.h"

namespace Engine {
class cTextAnimButton;
class cTextLine;
}  // namespace Engine

class cGameAimPanel : public cGamePanel, public Engine::cSingleton<cGameAimPanel> {
public:
    static constexpr const char* LAYOUT = "Game/UI/PanelGameAim.xml";

    explicit cGameAimPanel(Engine::cView* _parent);
    ~cGameAimPanel() override;

    static cGameAimPanel* getInstance() { return Engine::cSingleton<cGameAimPanel>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;
    void onHidingFinish() override;

    // Fills the panel from the level, then drops it in.
    void startShowing();
    void update();
    // OK: the panel leaves; the level and the HUD run again.
    static void onOkButton(Engine::cView* _sender);

    Engine::cTextAnimButton* getOkButton() const { return m_okButton; }
    // The icon look of a goal kind (empty until the panel loads its icons).
    const Engine::cState& getIconProto(eGoal) const {
        static const Engine::cState none;
        return none;
    }

private:
    Engine::cTextAnimButton* m_okButton = nullptr;
    Engine::cTextLine* m_levelName = nullptr;
};
