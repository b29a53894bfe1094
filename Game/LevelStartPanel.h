#pragma once
// cLevelStartPanel: the panel that drops in when a new level has faded in
// half-way; its OK button hands the level to the player
// (cGame::onStartPanelFinish).
//
// Layout "Game/UI/PanelLevelStart.xml": StyleCommon (required: the panel
// itself), OkButton, Text (the level's name).
#include "Game/GamePanel.h"
#include "system/Singleton.h"

namespace Engine {
class cMultilineText;
class cTextAnimButton;
}  // namespace Engine

class cLevelStartPanel : public cGamePanel, public Engine::cSingleton<cLevelStartPanel> {
public:
    static constexpr const char* LAYOUT = "Game/UI/PanelLevelStart.xml";

    explicit cLevelStartPanel(Engine::cView* _parent);
    ~cLevelStartPanel() override;

    static cLevelStartPanel* getInstance() { return Engine::cSingleton<cLevelStartPanel>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;
    // The leave ends: the panel hides.
    void onHidingFinish() override;

    // OK: the panel leaves and the level starts.
    static void onOk(Engine::cView* _sender);

    Engine::cTextAnimButton* getOkButton() const { return m_okButton; }

private:
    Engine::cTextAnimButton* m_okButton = nullptr;
    Engine::cMultilineText* m_name = nullptr;
};
