#pragma once
// cUpgradePanel: the story game's level-end panel of the house upgrades a
// level grants. It shows the current level's TechAward pairs one after the
// other, each as the layout "Style/g<Type>/u<Upgrade>" of its file; the OK
// after the last pair ends the level: for the super project when the level's
// node there has tags, else for the map.
//
// Layout "Game/UI/UpgradePanel.xml": the root is the panel's own look, with
// OkButton and Style.
//
// Main thread only.
#include "Common/GamePanel.h"
#include "system/Singleton.h"

namespace Engine {
class cTextAnimButton;
}

class cUpgradePanel : public cGamePanel, public Engine::cSingleton<cUpgradePanel> {
public:
    static constexpr const char* LAYOUT = "Game/UI/UpgradePanel.xml";

    explicit cUpgradePanel(Engine::cView* _parent);
    ~cUpgradePanel() override;

    static cUpgradePanel* getInstance() { return Engine::cSingleton<cUpgradePanel>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;

    // Shows the pair of that index of the current level's TechAward list,
    // the previous pair's content cleared first. A pair without its layout
    // element shows empty content and is logged.
    void showUpgrade(Engine::UInt _index);
    // The next pair, or the end of the level.
    static void onOkButton(Engine::cView* _sender);

    Engine::cTextAnimButton* getOkButton() const { return m_okButton; }
    cComposite* getContent() const { return m_content; }
    Engine::UInt getCurrentEntry() const { return m_current; }
    Engine::Int getEntryType() const { return m_type; }
    Engine::Int getEntryUpgrade() const { return m_upgrade; }

private:
    Engine::cTextAnimButton* m_okButton = nullptr;
    Engine::UInt m_current = 0;
    Engine::Int m_type = 0;
    Engine::Int m_upgrade = 0;
    cComposite* m_content = nullptr;
};
