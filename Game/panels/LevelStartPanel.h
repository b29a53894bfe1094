#pragma once
// cLevelStartPanel: the intro panel of a level started fresh. It names the
// level, shows the gold and silver times with the prize money each medal
// adds, the best time with the player who set it, and one line per goal
// (icon, cross, amount needed). Once the panel has dropped in, the goal
// lines fade in one after the other. The first OK during that fade
// completes it; OK with every line shown hands the level to the player
// (cGame::onStartPanelFinish) and the panel leaves.
//
// Layout "Game/UI/PanelLevelStart.xml": root attributes lineFadeTime
// (seconds one line fades, 0.2) and delayBetweenLines (seconds between two
// line starts, 0.3); Style (required: the panel itself); StyleCommon,
// OkButton, LevelNameText, GoldBonus, SilverBonus, GoldTile, SilverTile,
// LevelBonus, BestTimeText, BestNameText (each optional); Aim (position,
// OffsetY; required children X, NumberText, IconProto).
//
// Main thread only.
#include <array>

#include "Common/GamePanel.h"
#include "system/Singleton.h"

namespace Engine {
class cPicture;
class cPriceText;
class cTextAnimButton;
class cTextLine;
}  // namespace Engine

class cLevelStartPanel : public cGamePanel, public Engine::cSingleton<cLevelStartPanel> {
public:
    static constexpr const char* LAYOUT = "Game/UI/PanelLevelStart.xml";
    static constexpr size_t LINE_COUNT = 4;

    struct sLine {
        Engine::cPicture* icon = nullptr;
        Engine::cPicture* cross = nullptr;
        Engine::cPriceText* number = nullptr;
    };

    explicit cLevelStartPanel(Engine::cView* _parent);
    ~cLevelStartPanel() override;

    static cLevelStartPanel* getInstance() { return Engine::cSingleton<cLevelStartPanel>::getInstance(); }

    // The panel's steps, then the fade of the goal lines.
    void process() override;
    void loadXML(Engine::iXML* _xml) override;
    // The drop-in ended: the lines start to fade in.
    void onShowingFinish() override;
    // The leave ends: the panel hides.
    void onHidingFinish() override;

    // Fills every text from the current level.
    void update();
    // First OK during the fade: every line completes in the next frame.
    // OK with all lines shown: the level starts and the panel leaves.
    static void onOkButton(Engine::cView* _sender);

    Engine::cTextAnimButton* getOkButton() const { return m_okButton; }
    Engine::cTextLine* getLevelName() const { return m_levelName; }
    Engine::cTextLine* getGoldTile() const { return m_goldTile; }
    Engine::cTextLine* getSilverTile() const { return m_silverTile; }
    Engine::cPriceText* getGoldBonus() const { return m_goldBonus; }
    Engine::cPriceText* getSilverBonus() const { return m_silverBonus; }
    Engine::cPriceText* getLevelBonus() const { return m_levelBonus; }
    Engine::cTextLine* getBestTime() const { return m_bestTime; }
    Engine::cTextLine* getBestName() const { return m_bestName; }
    const sLine& getLine(size_t _index) const { return m_lines[_index]; }
    Engine::Float getLineTime() const { return m_lineTime; }
    Engine::Float getLineFadeTime() const { return m_lineFadeTime; }
    Engine::Float getLineDelay() const { return m_delayBetweenLines; }
    Engine::Bool isAllLinesShown() const { return m_allLinesShown; }

private:
    // The number of goal lines in use.
    size_t goalCount() const;

    cComposite* m_styleCommon = nullptr;
    Engine::cTextAnimButton* m_okButton = nullptr;
    Engine::cTextLine* m_levelName = nullptr;
    Engine::cTextLine* m_goldTile = nullptr;
    Engine::cTextLine* m_silverTile = nullptr;
    Engine::cPriceText* m_goldBonus = nullptr;
    Engine::cPriceText* m_silverBonus = nullptr;
    Engine::cPriceText* m_levelBonus = nullptr;
    Engine::cTextLine* m_bestTime = nullptr;
    Engine::cTextLine* m_bestName = nullptr;
    // The widest the best time's holder is shown (BestNameText's TextWidth;
    // 0: whole).
    Engine::Float m_bestNameWidth = 0;
    Engine::Vector2 m_aimPos{0, 0};
    Engine::Float m_aimStep = 0;
    std::array<sLine, LINE_COUNT> m_lines{};
    Engine::Float m_lineTime = 0;
    Engine::Float m_lineFadeTime = 0.2f;
    Engine::Float m_delayBetweenLines = 0.3f;
    Engine::Bool m_allLinesShown = false;
};
