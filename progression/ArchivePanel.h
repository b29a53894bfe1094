#pragma once
// cArchivePanel: the archive of the map screen. A full-screen panel with a
// scrolling list of rows, one per completed level of the current mode (in
// the story game ordered by world, then Index; in the normal game by
// Index), and a detail view of the selected row with the level's goals,
// its gold prize and a Play button. Play goes through the map's question;
// Menu fades back to the map. The map creates it hidden and disabled.
//
// cLevelPanel: one row: the level's world, name and medal, and its best
// time in a tip while the medal is hovered.
//
// Layouts "Map/ArchivePanel.xml" (root: CountToView, Org, Offset; Menu,
// Scroll, ScrollUp, ScrollDown, Play, ProductTip, BackPanel, World,
// WorldBack, Desc, TaskText, AwardText, Award, WorldBackStates, TaskStates,
// AwardList) and "Map/LevelPanel.xml" (root: the row button; Result,
// ResultSensor, World, Name, TimeTip with the texts "Time" and "Name").
#include <vector>

#include "Common/Loop.h"
#include "Ui/Back.h"
#include "Ui/Button.h"
#include "Ui/State.h"
#include "input/Controls.h"
#include "progression/LevelCard.h"
#include "system/Math.h"
#include "system/Singleton.h"
#include "system/String.h"

namespace Engine {
class cScrollBox;
class cTextAnimButton;
class cTextLine;
}  // namespace Engine
class cHouseTip;

class cLevelPanel : public Engine::cLightButton {
public:
    explicit cLevelPanel(Engine::cView* _parent);
    cLevelPanel(const cLevelPanel&) = delete;
    cLevelPanel& operator=(const cLevelPanel&) = delete;
    ~cLevelPanel() override;
    void loadXML(Engine::iXML* _xml) override;

    void setLevel(Engine::Int _level);
    // Shows the row for a completed level, hides it otherwise.
    void updateLevelStatus();
    static void onSelect(Engine::cView* _sender);
    static void onResultHover(Engine::cView* _sender);
    static void onResultUnhover(Engine::cView* _sender);

    Engine::Int getLevel() const { return m_level; }
    Engine::Bool isCompleted() const { return m_completed; }
    Engine::cPicture* getResult() const { return m_result; }
    Engine::cButton* getSensor() const { return m_sensor; }
    cHouseTip* getTimeTip() const { return m_timeTip; }

private:
    Engine::Int m_level = 0;
    Engine::cPicture* m_result = nullptr;
    Engine::cButton* m_sensor = nullptr;
    Engine::cPicture* m_world = nullptr;
    Engine::cTextLine* m_name = nullptr;
    Engine::Bool m_completed = false;
    cHouseTip* m_timeTip = nullptr;
};

class cArchivePanel : public Engine::cSingleton<cArchivePanel>, public Engine::cBack, public iLoop {
public:
    static constexpr Engine::Int SLOTS = cLevelCard::SLOTS;
    static constexpr Engine::Int WORLDS = cLevelCard::WORLDS;
    static constexpr Engine::Int PLACES = cLevelCard::PLACES;
    static constexpr Engine::Int GOALS = cLevelCard::GOALS;

    static cArchivePanel* getInstance() { return Engine::cSingleton<cArchivePanel>::getInstance(); }

    explicit cArchivePanel(Engine::cView* _parent);
    cArchivePanel(const cArchivePanel&) = delete;
    cArchivePanel& operator=(const cArchivePanel&) = delete;
    ~cArchivePanel() override;

    void loadXML(Engine::iXML* _xml) override;
    void enabled() override;
    void disabled() override;

    // Refills the rows from the profile; with the scroll bar when asked.
    void updateContent(Engine::Bool _withScroll);
    void updateScroll();
    void onSelectLevel(Engine::Int _level);

    static void onPlay(Engine::cView* _sender);
    static void onMenu(Engine::cView* _sender);
    static void onScroll(Engine::cView* _sender, Engine::Float _position);
    static void onScrollUp(Engine::cView* _sender);
    static void onScrollDown(Engine::cView* _sender);
    static void onMouse(Engine::eControl _code, Engine::Int _value, void* _instance);
    static void onTaskHover(Engine::cView* _sender);
    static void onTaskUnhover(Engine::cView* _sender);

    // Catalogue numbers of the completed levels, in the archive order.
    static std::vector<Engine::Int> archiveOrder();

    Engine::UInt getPlayedCount() const { return m_playedCount; }
    Engine::UInt getRowsCount() const { return m_rowsCount; }
    Engine::UInt getFirstRow() const { return m_firstRow; }
    Engine::Int getSelectedLevel() const { return m_selectedLevel; }
    const std::vector<cLevelPanel*>& getRows() const { return m_rows; }
    Engine::cScrollBox* getScroll() const { return m_scroll; }
    Engine::cAnimButton* getScrollUp() const { return m_scrollUp; }
    Engine::cAnimButton* getScrollDown() const { return m_scrollDown; }
    Engine::cTextAnimButton* getMenuButton() const { return m_menu; }
    Engine::cTextAnimButton* getPlayButton() const { return m_play; }
    Engine::cLightButton* getBackPanel() const { return m_backPanel; }

private:
    void scrollBy(Engine::Int _rows);

    Engine::cTextAnimButton* m_menu = nullptr;
    Engine::cScrollBox* m_scroll = nullptr;
    Engine::cAnimButton* m_scrollUp = nullptr;
    Engine::cAnimButton* m_scrollDown = nullptr;
    Engine::UInt m_playedCount = 0;
    Engine::UInt m_rowsCount = 0;
    Engine::Vector2 m_org{0, 0};
    Engine::Vector2 m_offset{0, 0};
    Engine::UInt m_firstRow = 0;
    Engine::Int m_selectedLevel = -1;
    std::vector<cLevelPanel*> m_rows;
    Engine::cLightButton* m_backPanel = nullptr;
    // The selected level's card on the back panel.
    cLevelCard m_card;
    Engine::cTextAnimButton* m_play = nullptr;
};
