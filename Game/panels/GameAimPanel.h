#pragma once
// cGameAimPanel: the goals panel of a level, opened by the HUD's goals
// button. One line per goal of the level (at most four): the goal's icon,
// its name, and either the amount reached over the amount needed or a tick
// once the goal is met. While it is open the level and the HUD stand; OK
// closes it and lets them run again.
//
// It also keeps the tables of the 57 goal kinds (eGoal order): the icon and
// name of each kind (getAimRecord, copied by the level start panel) and an
// icon prototype (getIconProto, copied by the HUD's goals button).
//
// Layout "Game/UI/PanelGameAim.xml": Style (required: the panel itself,
// with ShowingSound), StyleCommon, OkButton, LevelNameText; Aim (position,
// OffsetY; required children IconProto, NameText, PresentText, NeedText,
// Div, Tick, StarProtoEndless, StarTextEndless) and AimRecords: 57 children
// of one tag in goal order, each with Icon and Name. Loading ends quietly
// where Aim or AimRecords is missing.
//
// Main thread only.
#include <array>

#include "Common/GamePanel.h"
#include "Game/level/Levels.h"
#include "Ui/Picture.h"
#include "Ui/State.h"
#include "system/Singleton.h"
#include "system/String.h"

namespace Engine {
class cTextAnimButton;
class cTextLine;
class cPriceText;
class cMultilineText;
}  // namespace Engine

class cGameAimPanel : public cGamePanel, public Engine::cSingleton<cGameAimPanel> {
public:
    static constexpr const char* LAYOUT = "Game/UI/PanelGameAim.xml";
    static constexpr size_t LINE_COUNT = 4;

    // One goal line: the picture is the goal's icon.
    class sLine : public Engine::cPicture {
    public:
        explicit sLine(Engine::cView* _parent);
        // The line's alpha, then every child's.
        void setAlpha(const Engine::Float& _alpha) override;

        Engine::cPicture* tick = nullptr;
        Engine::cPicture* div = nullptr;
        Engine::cMultilineText* name = nullptr;
        Engine::cPriceText* present = nullptr;
        Engine::cPriceText* need = nullptr;
    };

    struct sAimRecord {
        Engine::cState icon;
        Engine::WString name;
    };

    explicit cGameAimPanel(Engine::cView* _parent);
    ~cGameAimPanel() override;

    static cGameAimPanel* getInstance() { return Engine::cSingleton<cGameAimPanel>::getInstance(); }

    void loadXML(Engine::iXML* _xml) override;
    // The leave ends: the panel hides.
    void onHidingFinish() override;

    // Fills the panel from the level, then drops it in.
    void startShowing();
    // The lines from the level's goals, and the level's name.
    void update();
    // OK: the panel leaves; the level and the HUD run again.
    static void onOkButton(Engine::cView* _sender);

    const sAimRecord& getAimRecord(eGoal _goal) const;
    const Engine::cState& getIconProto(eGoal _goal) const;

    Engine::cTextAnimButton* getOkButton() const { return m_okButton; }
    Engine::cTextLine* getLevelName() const { return m_levelName; }
    sLine* getLine(size_t _index) const { return m_lines[_index]; }
    const Engine::Vector2& getAimOrigin() const { return m_aimPos; }
    Engine::Float getAimStep() const { return m_aimStep; }

private:
    void loadAim(Engine::iXML* _aim);
    void loadRecords(Engine::iXML* _records);

    std::array<sAimRecord, GOAL_COUNT> m_records;
    std::array<Engine::cState, GOAL_COUNT> m_protos;
    cComposite* m_styleCommon = nullptr;
    Engine::cTextAnimButton* m_okButton = nullptr;
    Engine::cTextLine* m_levelName = nullptr;
    Engine::Vector2 m_aimPos{0, 0};
    Engine::Float m_aimStep = 0;
    std::array<sLine*, LINE_COUNT> m_lines{};
};
