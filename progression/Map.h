#pragma once
// cMap: the map of levels, the screen between levels (loop 3). It shows the
// levels the player may play next on up to three level lines (one per Place
// of the catalogue), pages through the worlds of the story game with two
// arrows, asks before a level starts and leads back to the main menu or,
// in the story game, to the super-project screen. It also writes the level
// totals the awards read ("LevelCompleteCount", "LevelGoldCompleteCount").
//
// Loop results: 1 play the chosen level (the catalogue's current level is
// set), 2 main menu, 3 super-project screen.
//
// Layout "Map/Map.xml": the root is the map's background group (cBack) with
// Org and Offset (the first line's position and the step to the next) and
// Music; ContinueGameString (the question before a kept farm is continued,
// %1 its level's name), BeginGameString (before a level starts, %1 its name),
// ReplaceGameString (before a level starts while the farm of another is
// kept: %1 the level to start, %2 the kept one; without it the begin text),
// SkipTutorialLevelsString (question texts); Clouds (optional; without it the clouds stay hidden);
// FadeEffect (required); BottomPanel, ShopButton, SuperButton, BackSuper,
// ArchiveButton, MainMenuButton, ToLeft, ToRight, ToLeftBack, ToRightBack
// (optional); WorldNames (required: one child per world, attribute String;
// only the first seven count).
#include <memory>

#include "Common/Composite.h"
#include "Common/Loop.h"
#include "Game/scenery/Clouds.h"
#include "Game/hud/HouseTip.h"
#include "Game/Tutorial/TutorialHook.h"
#include "Ui/Back.h"
#include "Ui/Button.h"
#include "Ui/TipButton.h"
#include "Ui/ViewHandle.h"
#include "system/Math.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/Singleton.h"
#include "system/String.h"

namespace Engine {
class cTextAnimButton;
}
class cLevelInfo;
class cYesNoPanel;
class cArchivePanel;
class cShop;

class cMap : public Engine::cBack, public Engine::cSingleton<cMap>, public iLoop {
public:
    typedef cTipButton<Engine::cAnimButton, cHouseTip> ARROW;
    static constexpr Engine::Int LINES = 3;
    static constexpr Engine::Int WORLDS = 7;

    static cMap* getInstance() { return Engine::cSingleton<cMap>::getInstance(); }

    // Builds the screen from "Map/Map.xml", updates it and starts the
    // opening fade. A second map throws "Object already exist.".
    explicit cMap(Engine::cView* _parent);
    cMap(const cMap&) = delete;
    cMap& operator=(const cMap&) = delete;
    ~cMap() override;

    void process() override;
    void loadXML(Engine::iXML* _xml) override;
    void showed() override;
    void hid() override;
    void enabled() override;

    // The fade is done and nothing of the program is fading.
    Engine::Bool isIdle() override;
    // Idle and visible: an award may be presented over the map.
    Engine::Bool isReadyForAwards();

    // Totals, lines, arrows, the world award and the shop button.
    void update();
    // A level was chosen on a line or in the archive: asks the begin
    // question (a locked level starts nothing), or the continue question for
    // the level whose farm is kept. The game keeps one unfinished level per
    // player and mode: the begin question of another level names the farm
    // that starting it replaces.
    void onLevelSelected(Engine::UInt _level);
    // Leaves the map for the shop: level 0 from the shop button, a locked
    // level's index + 1 (the shop points at what that level lacks). Either
    // way the shop's tip has been answered: it goes and never comes.
    void showShop(Engine::Int _level);

    void startShowing();
    void startHiding();
    static void onFinishFadeIn(void* _map);

    // Click handlers.
    static void onButton(Engine::cView* _sender);
    static void onSuperProject(Engine::cView* _sender);
    static void onArchiveButton(Engine::cView* _sender);
    static void onToLeft(Engine::cView* _sender);
    static void onToRight(Engine::cView* _sender);
    // Answers of the begin question: yes deletes the kept farm of the mode
    // (the question said so) and starts the level; no (also of the continue
    // question) closes the question and changes nothing.
    static void onOk(cYesNoPanel* _panel, void* _map);
    static void onCancel(cYesNoPanel* _panel, void* _map);
    // The continue question's yes plays the saved unfinished level of the
    // mode (the game screen takes its level from the file). Its no keeps
    // the farm and only closes the question, as onCancel does: a new start
    // of the level is a restart in it.
    static void onContinue(cYesNoPanel* _panel, void* _map);
    static void onNotContinue(cYesNoPanel* _panel, void* _map);
    // The level of the saved unfinished game of the mode, or -1.
    static Engine::Int savedLevel();

    // The story game's world page, "CurrentRWorld" of the profile (0 when
    // missing).
    static Engine::UInt getCurrentRWorld();
    static void setCurrentRWorld(Engine::UInt _world);

    cLevelInfo* getLine(Engine::Int _i) const { return m_lines[_i]; }
    Engine::cPicture& getBottomPanel() { return m_bottomPanel; }
    Engine::cTextAnimButton* getMainMenuButton() const { return m_mainMenuButton; }
    Engine::cTextAnimButton* getShopButton() const { return m_shopButton; }
    Engine::cTextAnimButton* getArchiveButton() const { return m_archiveButton; }
    Engine::cTextAnimButton* getSuperButton() const { return m_superButton; }
    ARROW* getLeftArrow() const { return m_toLeft; }
    ARROW* getRightArrow() const { return m_toRight; }
    cYesNoPanel* getQuestion() const { return m_question.get(); }
    cClouds& getClouds() { return *m_clouds; }
    cFadeEffect& getFade() { return m_fade.getCover(); }
    const Engine::WString& getWorldName(Engine::Int _w) const { return m_worldNames[_w]; }
    const Engine::WString& getBeginText() const { return m_beginText; }
    // The questions as the map asks them: before level _level starts while
    // the farm of level _kept (-1: none) is kept, and before the kept farm
    // of level _level is continued.
    Engine::WString startQuestion(Engine::UInt _level, Engine::Int _kept) const;
    Engine::WString continueQuestion(Engine::UInt _level) const;
    // The question texts of the layout, their marks unfilled.
    const Engine::WString& getContinueText() const { return m_continueText; }
    const Engine::WString& getReplaceText() const { return m_replaceText; }
    Engine::Int getSelectedLevel() const { return m_selectedLevel - 1; }
    Engine::iResourcePtr getMusic() const { return m_music.get(); }

private:
    void build();
    // The continue question for the kept farm of level _level, under the
    // overlay; the map waits disabled.
    void askContinue(Engine::UInt _level);
    // Takes the question down and gives the map (and the archive shown over
    // it) back to the player.
    void closeQuestion();
    void updateNodes();
    void updateNodesShopModeAndTips();
    void updateLines();
    void updateWorldAward();
    void ensureUpgradeKeys();

    // The overlay root: a view of its own (no parent), above the map, with
    // the clouds and the question panels.
    Engine::cView m_overlay;
    cClouds* m_clouds = nullptr;
    Engine::Vector2 m_org{0, 0};
    Engine::Vector2 m_offset{0, 0};
    Engine::Int m_selectedLevel = 0;
    // The question up, while it lives.
    Engine::tViewHandle<cYesNoPanel> m_question;
    Engine::cPicture m_bottomPanel;
    Engine::Vector2 m_bottomHome{0, 0};
    Engine::cTextAnimButton* m_mainMenuButton = nullptr;
    Engine::cTextAnimButton* m_shopButton = nullptr;
    Engine::cTextAnimButton* m_archiveButton = nullptr;
    Engine::cTextAnimButton* m_superButton = nullptr;
    Engine::cPicture* m_superBack = nullptr;
    Engine::WString m_continueText;
    Engine::WString m_beginText;
    Engine::WString m_replaceText;
    Engine::WString m_skipText;
    ARROW* m_toLeft = nullptr;
    ARROW* m_toRight = nullptr;
    Engine::cPicture* m_leftBack = nullptr;
    Engine::cPicture* m_rightBack = nullptr;
    Engine::cResourceRef<Engine::iResource> m_music;
    cScreenFade m_fade{&cMap::onFinishFadeIn, this};
    cLevelInfo* m_lines[LINES] = {};
    Engine::WString m_worldNames[WORLDS];
    // The shop and the archive are root views of their own; the map owns
    // them (a map that fails to build deletes the archive first).
    std::unique_ptr<cShop> m_shop;
    std::unique_ptr<cArchivePanel> m_archive;

    // tutorial: the map's tips, tried every ready frame.
    void processTips();
    cTutorialHook m_tipMapLevelIsntAllowed{Tip_MapLevelIsntAllowed};
    cTutorialHook m_tipMapLevel{Tip_MapLevel};
    cTutorialHook m_tipArchive{Tip_Archive};
    cTutorialHook m_tipShop{Tip_Shop};
    cTutorialHook m_tipLockedLine{Tip_LockedLine};
    cTutorialHook m_tipProcedLine{Tip_ProcedLine};
};
