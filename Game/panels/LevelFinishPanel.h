#pragma once
// cLevelFinishPanel: the results panel of a completed level. It is shown at
// once (no drop-in), with the best time as it stands after the level (a new
// record already written and shown with the player's name), and plays the
// results out as a chain of tasks: a pause, the level money counting into
// the bank, a pause, the level time running down, the medal with its prize,
// a pause and the new record's effect. OK finishes the
// chain at once; once it is complete, OK leaves the level: to the map in the
// normal game; in the story game to the upgrade panel when the level raised a
// house's upgrade level, else to the super project when the level's node
// changes it, else to the map.
//
// Layout "Game/UI/PanelLevelFinish.xml": Style (required, the panel's own
// look), StyleCommon, OkButton, the captions LevelNameText, BestTimeText,
// TimeText, BonusText, MoneyText, BankmoneyText, TitleText, the values
// BestTimeTextValue (with BestNameTextValue inside), TimeTextValue,
// BonusTextValue, MoneyTextValue, BankmoneyTextValue, the pictures StarPic,
// ClockPic, MoneyPic, PrizeText (the medal's name), PrizeProto (required:
// the medal picture) and Prizes (rows gold, silver, none: Color, Name and
// the picture). Root attributes: JumpTime, FlowTime, StartDelayTime,
// BestTimeDelayTime (seconds, 0 by default) and the sounds
// LevelCompleteSound, MoneySound, TimeSound, MedalSound, BestTimeSound.
//
// What the panel presents is the level's win as it was recorded when the
// last goal was met (cLevel::recordWin: the medal, the prize, the level
// money already in the bank, the best time, the story game's upgrades); the
// panel writes nothing of the player's, so the chain, OK and the screen's
// end pay and count nothing. A panel shown for a level whose win was not
// recorded yet records it first.
//
// The OK button takes no press that began before the panel was shown, nor
// one that begins in its first moment: before the panel has stood OK_DELAY
// seconds and its level money has counted into the bank. A player clicking
// on the field as the last goal is met does not close the results unseen.
// An OK given while the rest still counts finishes it and stands for the
// player's OK: should the awards page come over the panel then, the panel
// goes on when the page closes rather than ask for it again.
//
// Main thread only.
#include "Common/Composite.h"
#include "Game/level/BestTimes.h"
#include "Ui/State.h"
#include "Ui/Task.h"
#include "system/Math.h"
#include "system/Resource.h"
#include "system/ResourceRef.h"
#include "system/Singleton.h"

namespace Engine {
class cChannel;
class cPriceText;
class cTextAnimButton;
class cTextLine;
}  // namespace Engine

class cLevelFinishPanel : public cComposite, public Engine::cPersonage, public Engine::cSingleton<cLevelFinishPanel> {
public:
    static constexpr const char* LAYOUT = "Game/UI/PanelLevelFinish.xml";
    // Units counted per second by the money and time flows.
    static constexpr Engine::Float FLOW_RATE = 50;

    enum eSound { SOUND_LEVEL_COMPLETE = 0, SOUND_MONEY, SOUND_TIME, SOUND_MEDAL, SOUND_BEST_TIME, SOUNDS_COUNT };
    static constexpr Engine::Int PRIZES_COUNT = 3;
    // Seconds the panel stands (besides its money counting) before its OK
    // button takes a press.
    static constexpr Engine::Float OK_DELAY = 1.0f;

    // One medal row: 0 gold, 1 silver, 2 no medal.
    struct sPrize {
        Engine::cState state;
        Engine::DXColor color;
        Engine::WString name;
    };

    explicit cLevelFinishPanel(Engine::cView* _parent);
    ~cLevelFinishPanel() override;

    static cLevelFinishPanel* getInstance() { return Engine::cSingleton<cLevelFinishPanel>::getInstance(); }

    // The composite's step, the current task's step, then the flow clock;
    // the OK button takes presses once the first moment is over. A panel
    // whose OK was given goes on once what came over it has gone.
    void process() override;
    // Notes what comes over a panel whose OK was given (the awards page
    // disables it).
    void disabled() override;
    void loadXML(Engine::iXML* _xml) override;

    // Fills the results from the level's recorded win (recording it first
    // when it was not) and starts the chain; OK takes presses from
    // OK_DELAY on.
    void startShowing();
    static void onOkButton(Engine::cView* _sender);

    // Seconds a flow of that many units takes: FLOW_RATE units a second,
    // at most _cap.
    static Engine::Float flowDuration(Engine::Float _amount, Engine::Float _cap);

    // The chain's tasks.
    static Engine::Bool taskWait(void* _setting);
    static void taskEndWaitAfterDelay(void*);
    static Engine::Bool taskMoneyToStarsProcess(void* _panel);
    static void taskEndMoneyToStarsProcess(void*);
    static void taskEndWaitAfterStars(void*);
    static Engine::Bool taskProcessResults(void*);
    static void taskEndProcessResults(void*);
    static void taskEndWaitBestTime(void*);

    void finishMoneyFlow();
    void finishTimeFlow();
    void finishNewBestTimeFlow();
    void showMedalIcon();
    // The new record's effect and sound, at the end of the chain.
    void showNewBestTime();

    // The chain has run to its end (or OK finished it).
    Engine::Bool isFlowsDone() const { return m_isFlowsDone; }
    Engine::Bool isFinishedPresenting() const { return m_isFlowsDone; }
    Engine::Bool hasNewUpgrades() const { return m_hasNewUpgrades; }
    // The money flow has ended: the level money shows in the bank.
    Engine::Bool isMoneyCredited() const { return m_moneyCredited; }
    // Seconds the panel has stood since it was shown (while it runs).
    Engine::Float getShownTime() const { return m_shownTime; }
    // The player gave OK while the chain ran (it finished it at once).
    Engine::Bool isConfirmed() const { return m_confirmed; }

    Engine::cTextAnimButton* getOkButton() const { return m_okButton; }
    Engine::Float getJumpTime() const { return m_jumpTime; }
    Engine::Float getFlowTime() const { return m_flowTime; }
    Engine::Float getStartDelayTime() const { return m_startDelayTime; }
    Engine::Float getBestTimeDelayTime() const { return m_bestTimeDelayTime; }
    Engine::Float getElapsed() const { return m_elapsed; }
    Engine::Float getWaitClock() const { return m_waitClock; }
    Engine::Int getCounting() const { return m_counting; }
    Engine::Int getPrize() const { return m_prize; }
    Engine::ULong getLevelMoney() const { return m_levelMoney; }
    const cBestTimes::sResult& getOldBest() const { return m_oldBest; }
    const sPrize& getPrizeRow(Engine::Int _row) const { return m_prizes[_row]; }
    Engine::iResourcePtr getSound(eSound _sound) const { return m_sounds[_sound].get(); }
    Engine::cChannel* getChannel(eSound _sound) const { return m_channels[_sound]; }
    Engine::cTextLine* getLevelNameText() const { return m_levelName; }
    Engine::cTextLine* getTimeTextValue() const { return m_timeValue; }
    Engine::cTextLine* getBestTimeTextValue() const { return m_bestTimeValue; }
    Engine::cTextLine* getBestNameTextValue() const { return m_bestNameValue; }
    // The panel's face (StyleCommon), the frame of its texts.
    cComposite* getFace() const { return m_style; }
    Engine::cPriceText* getBonusTextValue() const { return m_bonusValue; }
    Engine::cPriceText* getMoneyTextValue() const { return m_moneyValue; }
    Engine::cPriceText* getBankmoneyTextValue() const { return m_bankValue; }
    Engine::cTextLine* getPrizeText() const { return m_prizeText; }
    Engine::cPicture* getPrizeProto() const { return m_prizeProto; }

private:
    // Plays a sound of the layout (none when the layout names none) and
    // keeps its channel; an earlier channel of the same sound is stopped.
    void playSound(eSound _sound, Engine::Bool _loop);
    void stopSound(eSound _sound);
    // A wait on one of the timings, starting from a clock at 0.
    void setWaitTask(Engine::Float* _setting, Engine::cTask::CALLBACK _finish);
    // Leaves the level after the chain: the upgrade panel, the super project
    // or the map.
    void leave();
    // A best time's holder as the panel shows it.
    Engine::WString shownName(const Engine::WString& _name) const;

    cComposite* m_style = nullptr;
    Engine::cTextAnimButton* m_okButton = nullptr;
    Engine::cTextLine* m_levelName = nullptr;
    Engine::cTextLine* m_bestTimeCaption = nullptr;
    Engine::cTextLine* m_timeCaption = nullptr;
    Engine::cTextLine* m_bonusCaption = nullptr;
    Engine::cTextLine* m_moneyCaption = nullptr;
    Engine::cTextLine* m_bankCaption = nullptr;
    Engine::cTextLine* m_bestTimeValue = nullptr;
    Engine::cTextLine* m_bestNameValue = nullptr;
    // The widest the best time's holder is shown (BestNameTextValue's
    // TextWidth; 0: whole).
    Engine::Float m_bestNameWidth = 0;
    Engine::cTextLine* m_timeValue = nullptr;
    Engine::cPriceText* m_bonusValue = nullptr;
    Engine::cPriceText* m_moneyValue = nullptr;
    Engine::cPriceText* m_bankValue = nullptr;
    Engine::cTextLine* m_title = nullptr;
    Engine::cPicture* m_starPic = nullptr;
    Engine::cPicture* m_clockPic = nullptr;
    Engine::cPicture* m_moneyPic = nullptr;
    Engine::cTextLine* m_prizeText = nullptr;
    Engine::cPicture* m_prizeProto = nullptr;

    Engine::Float m_jumpTime = 0;
    Engine::Float m_flowTime = 0;
    Engine::Float m_startDelayTime = 0;
    Engine::Float m_bestTimeDelayTime = 0;
    sPrize m_prizes[PRIZES_COUNT];
    Engine::cResourceRef<Engine::iResource> m_sounds[SOUNDS_COUNT];
    gsl::owner<Engine::cChannel*> m_channels[SOUNDS_COUNT] = {};

    Engine::Float m_levelTime = 0;
    Engine::ULong m_levelMoney = 0;
    // The bank before the level money went in.
    Engine::ULong m_bankBefore = 0;
    Engine::Int m_prize = 0;
    Engine::Int m_medal = 2;
    Engine::UInt m_levelIndex = 0;
    cBestTimes::sResult m_oldBest;
    // The level's time is the new record.
    Engine::Bool m_newBest = false;
    Engine::Float m_elapsed = 0;
    Engine::Int m_counting = 0;
    // The clock of the running wait; each wait starts it from 0.
    Engine::Float m_waitClock = 0;

    Engine::Bool m_isFlowsDone = false;
    Engine::Bool m_isMuted = false;
    Engine::Bool m_hasNewUpgrades = false;
    Engine::Bool m_moneyCredited = false;
    Engine::Bool m_timeFlowDone = false;
    Engine::Float m_shownTime = 0;
    Engine::Bool m_confirmed = false;
    // Something came over the panel after its OK was given.
    Engine::Bool m_coveredAfterOk = false;
};
