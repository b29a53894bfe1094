/*
 * Presents a finished level's recorded win through tasks that hand over to one another while a
 * per-frame step drives the clock of the counting. startShowing copies the win into the panel and
 * starts the first wait; from there the end callback of one task sets the next. Waits advance
 * m_waitClock themselves, while process advances m_elapsed once counting has begun, so a flow
 * needs m_elapsed at 0 when it starts. The finish methods put a stage into its final state and
 * serve both the normal end of that stage and an OK that cuts the chain short. leave then hides
 * the panel and picks the way out of the level.
 */
#include "Game/panels/LevelFinishPanel.h"

#include <algorithm>
#include <string>

#include "Common/GameMode.h"
#include "Game/effects/BonusEffect.h"
#include "Game/level/Game.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/panels/SuperProject.h"
#include "Game/panels/UpgradePanel.h"
#include "Sound/Channel.h"
#include "Sound/SoundManager.h"
#include "Ui/Layout.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/Serialize.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Indexed by eSound, so the order here must match the enum: loadXML reads the path for m_sounds[i]
// from attribute SOUND_KEYS[i].
const char16_t* const SOUND_KEYS[cLevelFinishPanel::SOUNDS_COUNT] = {u"LevelCompleteSound", u"MoneySound", u"TimeSound",
                                                                     u"MedalSound", u"BestTimeSound"};

// A count truncated toward zero as decimal text.
WString countText(Float _value) { return String(std::to_string(static_cast<LongLong>(_value))).widen(); }

// Formats the integer without a detour through Float, so the starting and final amounts show
// exactly, unlike the truncated ones drawn during a flow.
WString ulongText(ULong _value) { return String(std::to_string(_value)).widen(); }

// A missing tag leaves the view as it was and raises no error, which is what makes most layout
// elements optional.
void loadOptional(cView* _view, iXML* _xml, const char16_t* _tag) {
    if (iXML* child = getChildXML(_xml, _tag)) _view->loadXML(child);
}

}  // namespace

// Builds the child views, then reads the layout, then leaves the panel hidden and disabled until
// startShowing. The view tree owns the children; the members are plain pointers to them.
cLevelFinishPanel::cLevelFinishPanel(cView* _parent) : cComposite(_parent) {
    QV_TRY
        m_style = treeOwned(new cComposite(this));
        m_okButton = treeOwned(new cTextAnimButton(this));
        m_levelName = treeOwned(new cTextLine(this));
        m_bestTimeCaption = treeOwned(new cTextLine(this));
        m_timeCaption = treeOwned(new cTextLine(this));
        m_bonusCaption = treeOwned(new cTextLine(this));
        m_moneyCaption = treeOwned(new cTextLine(this));
        m_bankCaption = treeOwned(new cTextLine(this));
        m_bestTimeValue = treeOwned(new cTextLine(this));
        // The holder's name is a child of the best time's text, so startShowing switches only the
        // parent and the name goes with it.
        m_bestNameValue = treeOwned(new cTextLine(m_bestTimeValue));
        m_timeValue = treeOwned(new cTextLine(this));
        m_bonusValue = treeOwned(new cPriceText(this));
        m_moneyValue = treeOwned(new cPriceText(this));
        m_bankValue = treeOwned(new cPriceText(this));
        m_title = treeOwned(new cTextLine(this));
        m_starPic = treeOwned(new cPicture(this));
        m_clockPic = treeOwned(new cPicture(this));
        m_moneyPic = treeOwned(new cPicture(this));
        m_prizeText = treeOwned(new cTextLine(this));
        m_prizeProto = treeOwned(new cPicture(this));
        // Must follow the creation of all children, since loadXML writes through these pointers.
        // The hide calls come after it so that the layout cannot leave the medal showing.
        loadLayout(*this, LAYOUT);
        m_prizeProto->hide();
        m_prizeText->hide();
        m_bestNameValue->show();
        m_okButton->setOnClick(&cLevelFinishPanel::onOkButton);
        hide();
        disable();
    QV_CATCH("cLevelFinishPanel::cLevelFinishPanel")
}

// Exceptions are caught and logged here because one that left a destructor would end the program.
// A failure in one step also does not keep the later ones from running.
cLevelFinishPanel::~cLevelFinishPanel() {
    try {
        // The task goes first: it may hold the address of one of this panel's timings.
        clearTask();
    } catch (...) {
        logErrorOf([] { return "cLevelFinishPanel::~cLevelFinishPanel: " + errorTrace(); });
        clearErrorTrace();
    }
    for (Int i = 0; i < SOUNDS_COUNT; ++i) {
        // The channel is deleted before the reference to the sound it plays is dropped.
        deleteOwned(m_channels[i]);
        m_channels[i] = nullptr;
        m_sounds[i].reset();
    }
    try {
        hide();
        disable();
    } catch (...) {
        logError("cLevelFinishPanel::~cLevelFinishPanel: " + errorTrace());
        clearErrorTrace();
    }
}

// Reads the views, timings, medal rows and sounds. Only Style and PrizeProto are required; without
// either one the load fails with an exception.
void cLevelFinishPanel::loadXML(iXML* _xml) {
    QV_TRY
        iXML* style = getChildXML(_xml, u"Style");
        if (!style) throw "Style";
        // The base class gets the Style element, not the root, because the panel's own look sits
        // there.
        cComposite::loadXML(style);
        loadOptional(m_style, _xml, u"StyleCommon");
        loadOptional(m_okButton, _xml, u"OkButton");
        loadOptional(m_levelName, _xml, u"LevelNameText");
        loadOptional(m_bestTimeCaption, _xml, u"BestTimeText");
        loadOptional(m_timeCaption, _xml, u"TimeText");
        loadOptional(m_bonusCaption, _xml, u"BonusText");
        loadOptional(m_moneyCaption, _xml, u"MoneyText");
        loadOptional(m_bankCaption, _xml, u"BankmoneyText");
        loadOptional(m_bestTimeValue, _xml, u"BestTimeTextValue");
        loadOptional(m_bestNameValue, _xml, u"BestNameTextValue");
        // Reset first so that a layout without BestNameTextValue means no width limit, even after
        // an earlier load that set one.
        m_bestNameWidth = 0;
        if (iXML* name = getChildXML(_xml, u"BestNameTextValue")) readAttribute(name, u"TextWidth", m_bestNameWidth);
        loadOptional(m_timeValue, _xml, u"TimeTextValue");
        loadOptional(m_bonusValue, _xml, u"BonusTextValue");
        loadOptional(m_moneyValue, _xml, u"MoneyTextValue");
        loadOptional(m_bankValue, _xml, u"BankmoneyTextValue");
        loadOptional(m_title, _xml, u"TitleText");
        loadOptional(m_starPic, _xml, u"StarPic");
        loadOptional(m_clockPic, _xml, u"ClockPic");
        loadOptional(m_moneyPic, _xml, u"MoneyPic");
        loadOptional(m_prizeText, _xml, u"PrizeText");

        readAttribute(_xml, u"JumpTime", m_jumpTime);
        readAttribute(_xml, u"FlowTime", m_flowTime);
        readAttribute(_xml, u"StartDelayTime", m_startDelayTime);
        readAttribute(_xml, u"BestTimeDelayTime", m_bestTimeDelayTime);

        iXML* proto = getChildXML(_xml, u"PrizeProto");
        if (!proto) throw "Can't find PizeProto tag";
        m_prizeProto->loadXML(proto);

        if (iXML* prizes = getChildXML(_xml, u"Prizes")) {
            // Extra rows are ignored to stay inside m_prizes: five rows in the layout give three
            // reads. With fewer rows, the remaining entries are left untouched.
            const UInt rows = std::min<UInt>(prizes->getNodeCount(), PRIZES_COUNT);
            for (UInt i = 0; i < rows; ++i) {
                iXML* row = getChildXMLAt(prizes, i);
                if (!row) continue;
                // The row's position decides its medal, so the layout's order matters:
                // showMedalIcon looks rows up by index.
                m_prizes[i].state.loadXML(row);
                readAttribute(row, u"Color", m_prizes[i].color);
                m_prizes[i].name = (*row)[u"Name"];
            }
        }

        for (Int i = 0; i < SOUNDS_COUNT; ++i) {
            // Dropped before the path is checked, so a sound that a reload no longer names does
            // not linger from the earlier layout.
            m_sounds[i].reset();
            const WString& path = (*_xml)[SOUND_KEYS[i]];
            if (!path.empty()) m_sounds[i].reset(iResourceManager::getInstance()->getSound(path.narrow()));
        }
    QV_CATCH("void cLevelFinishPanel::loadXML(iXML *xml_doc)")
}

// 100 units take 100 / 50 = 2 seconds. With a cap of 3, 1000 units take 3 seconds instead of 20,
// so large amounts count faster rather than longer. An amount of 0 gives 0, which the flows must
// test before dividing.
Float cLevelFinishPanel::flowDuration(Float _amount, Float _cap) { return std::min(_amount / FLOW_RATE, _cap); }

void cLevelFinishPanel::playSound(eSound _sound, Bool _loop) {
    // Comes before the check for a missing sound, so the old channel ends even when nothing new
    // can start.
    stopSound(_sound);
    // A sound the layout leaves out is not played.
    iResourcePtr sound = m_sounds[_sound].get();
    iSoundManager* sounds = iSoundManager::getInstance();
    if (!sound || !sounds) return;
    // The panel owns the returned channel until stopSound deletes it. Looped sounds depend on that
    // call to end; finishMoneyFlow and finishTimeFlow make it.
    m_channels[_sound] = sounds->playSound(sound, _loop, true);
}

void cLevelFinishPanel::stopSound(eSound _sound) {
    deleteOwned(m_channels[_sound]);
    // Cleared so that a later stop or the destructor does not delete the same channel again.
    m_channels[_sound] = nullptr;
}

// _setting is kept as an address and read at each step of the wait, so it must point to something
// that outlives the task, as the panel's own timing members do.
void cLevelFinishPanel::setWaitTask(Float* _setting, cTask::CALLBACK _finish) {
    m_waitClock = 0;
    setTask(new cTask(&cLevelFinishPanel::taskWait, _setting, nullptr, _finish));
}

// Resets everything the previous showing left behind, since the same panel can be shown again,
// then copies the win so that the chain works from its own members and not from the level.
void cLevelFinishPanel::startShowing() {
    QV_TRY
        m_confirmed = false;
        m_coveredAfterOk = false;
        // A press at OK from now on waits for the panel's first moment to
        // pass (see process); one begun before the panel was shown never
        // pressed the button.
        m_okButton->lock();
        m_shownTime = 0;
        show();
        enable();
        m_isFlowsDone = false;
        m_moneyCredited = false;
        m_timeFlowDone = false;
        m_counting = 0;
        m_elapsed = 0;
        m_isMuted = false;

        // The win as the level recorded it when its last goal was met.
        cLevel* level = cLevel::getInstance();
        cLevel::sWin win;
        if (level) {
            // The order matters: the win is recorded and its awards counted before getWin is read,
            // so the copy below reflects both.
            level->recordWin();
            level->countWinAwards();
            win = level->getWin();
        }
        m_levelTime = win.time;
        m_levelMoney = win.money;
        m_bankBefore = win.bankBefore;
        m_medal = win.medal;
        m_prize = static_cast<Int>(win.prize);
        // A negative level index is taken as 0, because the member is unsigned and would otherwise
        // wrap to a huge value.
        m_levelIndex = level ? static_cast<UInt>(std::max(level->getLevelIndex(), 0)) : 0;
        m_oldBest = win.oldBest;
        m_newBest = win.newBest;
        m_hasNewUpgrades = win.newUpgrades;

        ULong plainPrize = 0;
        if (level) {
            const cLevels::sLevel& record = level->getRecord();
            m_levelName->setText(record.Name);
            plainPrize = record.Prize;
        }
        m_timeValue->setText(formatTime(m_levelTime));
        // Shows the level record's plain prize for now; showMedalIcon replaces it with the prize
        // of the win when the medal appears.
        m_bonusValue->setText(ulongText(plainPrize));
        m_prizeProto->hide();
        m_prizeText->hide();
        m_moneyValue->setText(ulongText(m_levelMoney));
        // Starts from the bank without the level money, although that money is already in it, so
        // that the flow has something to count up to.
        m_bankValue->setText(ulongText(m_bankBefore));

        // The best time as it stands after the level, a new record with the
        // player's name: the panel never shows a record the level has just
        // beaten, whatever comes over it first (the awards page) and however
        // the chain ends. Only the new record's effect and sound wait for the
        // chain.
        if (win.best.isSet()) {
            m_bestTimeValue->setText(win.best.getTimeText());
            m_bestNameValue->setText(shownName(win.best.name));
            m_bestTimeValue->show();
        } else {
            m_bestTimeValue->hide();
        }

        playSound(SOUND_LEVEL_COMPLETE, false);
        // First link of the chain. m_elapsed stands still during this wait because m_counting is
        // 0.
        setWaitTask(&m_startDelayTime, &cLevelFinishPanel::taskEndWaitAfterDelay);
    QV_CATCH("void cLevelFinishPanel::startShowing()")
}

// Runs the children and the current task first and advances the clocks last, so a task sees the
// time up to the previous frame and a flow that has just started draws its full amount at least
// once if it has a duration.
void cLevelFinishPanel::process() {
    QV_TRY
        // Back from the awards page that came over the panel after the
        // player's OK: the panel does not ask for it again.
        if (m_coveredAfterOk) {
            // Cleared before anything else, so the cover counts once. If the chain is not done or
            // the panel is hidden, the normal step simply goes on.
            m_coveredAfterOk = false;
            if (m_isFlowsDone && isOwnVisible()) {
                leave();
                return;
            }
        }
        cComposite::process();
        cPersonage::process();
        // Once counting has begun this also runs through the waits between flows, so whoever
        // starts a flow has to set m_elapsed back to 0.
        if (m_counting == 1) m_elapsed += frameDt();
        m_shownTime += frameDt();
        // Both conditions are needed: with money that counts for 3 seconds the button opens after
        // 3, and with no money it still waits for OK_DELAY.
        if (m_okButton->isLocked() && m_shownTime >= OK_DELAY && m_moneyCredited) m_okButton->unlock();
    QV_CATCH("void cLevelFinishPanel::process()")
}

// Visibility tells a cover from a departure: leave hides the panel first, so a disable that
// follows it is not taken for something coming over the results.
void cLevelFinishPanel::disabled() {
    cComposite::disabled();
    if (m_confirmed && isOwnVisible()) m_coveredAfterOk = true;
}

// ---- The chain

Bool cLevelFinishPanel::taskWait(void* _setting) {
    QV_TRY
        cLevelFinishPanel* panel = getInstance();
        if (!panel || !_setting) return true;
        panel->m_waitClock += frameDt();
        if (panel->m_waitClock > *static_cast<Float*>(_setting)) {
            panel->m_waitClock = 0;
            return true;
        }
        return false;
    QV_CATCH("Bool cLevelFinishPanel::taskWait(void*)")
}

void cLevelFinishPanel::taskEndWaitAfterDelay(void*) {
    QV_TRY
        cLevelFinishPanel* panel = getInstance();
        if (!panel) return;
        panel->playSound(SOUND_MONEY, true);
        panel->m_elapsed = 0;
        panel->setTask(new cTask(&cLevelFinishPanel::taskMoneyToStarsProcess, panel, nullptr,
                                 &cLevelFinishPanel::taskEndMoneyToStarsProcess));
        // Starts the flow clock that process advances. It stays at 1 for the rest of the chain and
        // goes back to 0 only in startShowing.
        panel->m_counting = 1;
    QV_CATCH("void cLevelFinishPanel::taskEndWaitAfterDelay(void*)")
}

// Derives the remaining money from the elapsed time instead of subtracting per frame, so uneven
// frames do not add up to an error. With 200 money and a 3 second cap, 1.5 seconds in, 200 - 1.5 *
// 200 / 3 = 100 is left to count.
Bool cLevelFinishPanel::taskMoneyToStarsProcess(void* _panel) {
    QV_TRY
        auto* panel = static_cast<cLevelFinishPanel*>(_panel);
        if (!panel) return true;
        const Float money = static_cast<Float>(panel->m_levelMoney);
        const Float duration = flowDuration(money, panel->m_flowTime);
        // A flow without duration ends at once.
        const Float shown = duration > 0 ? money - panel->m_elapsed * money / duration : 0.0f;
        // Ends as soon as less than one whole unit is left, so the last fraction is not shown as a
        // lingering 0. A level without money arrives here on its first step.
        if (static_cast<LongLong>(shown) < 1) {
            panel->finishMoneyFlow();
            panel->m_elapsed = 0;
            return true;
        }
        // What has left the level money appears in the bank: with 1000 before, 200 earned and 50
        // left, the bank shows 1150.
        const Float bankNow = static_cast<Float>(panel->m_bankBefore) + money - shown;
        panel->m_moneyValue->setText(countText(shown));
        panel->m_bankValue->setText(countText(bankNow));
        return false;
    QV_CATCH("Bool cLevelFinishPanel::taskMoneyToStarsProcess(void*)")
}

void cLevelFinishPanel::taskEndMoneyToStarsProcess(void*) {
    QV_TRY
        if (cLevelFinishPanel* panel = getInstance())
            panel->setWaitTask(&panel->m_jumpTime, &cLevelFinishPanel::taskEndWaitAfterStars);
    QV_CATCH("void cLevelFinishPanel::taskEndMoneyToStarsProcess(void*)")
}

void cLevelFinishPanel::taskEndWaitAfterStars(void*) {
    QV_TRY
        cLevelFinishPanel* panel = getInstance();
        if (!panel) return;
        // The clock kept running during the wait; without this reset the time would begin partway
        // down.
        panel->m_elapsed = 0;
        panel->setTask(new cTask(&cLevelFinishPanel::taskProcessResults, &panel->m_jumpTime, nullptr,
                                 &cLevelFinishPanel::taskEndProcessResults));
        panel->playSound(SOUND_TIME, true);
    QV_CATCH("void cLevelFinishPanel::taskEndWaitAfterStars(void*)")
}

// Same arithmetic as the money flow, applied to seconds: a level time of 75 runs down in 75 / 50 =
// 1.5 seconds unless FlowTime is shorter.
Bool cLevelFinishPanel::taskProcessResults(void*) {
    QV_TRY
        cLevelFinishPanel* panel = getInstance();
        if (!panel) return true;
        const Float time = panel->m_levelTime;
        const Float duration = flowDuration(time, panel->m_flowTime);
        const Float shown = duration > 0 ? time - panel->m_elapsed * time / duration : 0.0f;
        if (static_cast<LongLong>(shown) > 0) {
            panel->m_timeValue->setText(formatTime(shown));
            return false;
        }
        panel->m_timeValue->setText(formatTime(0));
        panel->m_elapsed = 0;
        return true;
    QV_CATCH("Bool cLevelFinishPanel::taskProcessResults(void*)")
}

void cLevelFinishPanel::taskEndProcessResults(void*) {
    QV_TRY
        cLevelFinishPanel* panel = getInstance();
        if (!panel) return;
        // Brings in the medal before the pause, so the pause separates the medal from the new
        // record's effect.
        panel->finishTimeFlow();
        panel->m_elapsed = 0;
        panel->setWaitTask(&panel->m_bestTimeDelayTime, &cLevelFinishPanel::taskEndWaitBestTime);
    QV_CATCH("void cLevelFinishPanel::taskEndProcessResults(void*)")
}

void cLevelFinishPanel::taskEndWaitBestTime(void*) {
    QV_TRY
        if (cLevelFinishPanel* panel = getInstance()) panel->finishNewBestTimeFlow();
    QV_CATCH("void cLevelFinishPanel::taskEndWaitBestTime(void*)")
}

// ---- Finishing steps

void cLevelFinishPanel::finishMoneyFlow() {
    QV_TRY
        // The level money went to the bank with the win: the flow only shows
        // it there.
        m_moneyCredited = true;
        // Written from the integers, because the last text of the flow may lag behind the full
        // sum.
        m_bankValue->setText(ulongText(m_bankBefore + m_levelMoney));
        m_moneyValue->setText(u"0");
        stopSound(SOUND_MONEY);
    QV_CATCH("void cLevelFinishPanel::finishMoneyFlow()")
}

void cLevelFinishPanel::finishTimeFlow() {
    QV_TRY
        m_timeFlowDone = true;
        showMedalIcon();
        m_timeValue->setText(formatTime(0));
        stopSound(SOUND_TIME);
    QV_CATCH("void cLevelFinishPanel::finishTimeFlow()")
}

void cLevelFinishPanel::showMedalIcon() {
    QV_TRY
        const Int row = m_medal == 0 || m_medal == 1 ? m_medal : 2;
        m_bonusValue->setText(String(std::to_string(m_prize)).widen());
        m_prizeProto->setPictureResource(m_prizes[row].state.getPicture());
        m_prizeProto->show();
        m_prizeText->setColor(m_prizes[row].color);
        m_prizeText->setText(m_prizes[row].name);
        m_prizeText->show();
        m_prizeText->enable();
        // Only gold and silver are celebrated: one shared effect and one in the medal's colour.
        // Row 2 still gets its picture, name and prize, silently.
        if (row == 0 || row == 1) {
            if (!m_isMuted) playSound(SOUND_MEDAL, false);
            // The view tree owns the effect; it hands itself to the deferred deletion when it ends.
            treeOwned(new cBonusEffect(this, Vector2(0, 0), "Game/Effects/BonusEffect.xml"));
            treeOwned(
                new cBonusEffect(this, Vector2(0, 0),
                                 row == 0 ? "Game/Effects/BonusEffectGold.xml" : "Game/Effects/BonusEffectSilver.xml"));
        }
    QV_CATCH("void cLevelFinishPanel::showMedalIcon()")
}

WString cLevelFinishPanel::shownName(const WString& _name) const {
    // A name wider than its room ends in "...".
    return m_bestNameWidth > 0 ? m_bestNameValue->fitted(_name, m_bestNameWidth) : _name;
}

// The record's time and name have been on the panel since startShowing; without a new record
// nothing happens here.
void cLevelFinishPanel::showNewBestTime() {
    QV_TRY
        if (!m_newBest) return;
        // The view tree owns the effect; it hands itself to the deferred deletion when it ends.
        treeOwned(new cBonusEffect(this, Vector2(0, 0), "Game/Effects/BonusEffectTime.xml"));
        if (!m_isMuted) playSound(SOUND_BEST_TIME, false);
    QV_CATCH("void cLevelFinishPanel::showNewBestTime()")
}

void cLevelFinishPanel::finishNewBestTimeFlow() {
    QV_TRY
        showNewBestTime();
        // Set even when there was no new record, because from here on an OK leaves the level.
        m_isFlowsDone = true;
    QV_CATCH("void cLevelFinishPanel::finishNewBestTimeFlow()")
}

// ---- OK

void cLevelFinishPanel::onOkButton(cView* _sender) {
    QV_TRY
        cLevelFinishPanel* panel = getInstance();
        if (!panel || !_sender || _sender != panel->m_okButton) return;
        panel->stopSound(SOUND_LEVEL_COMPLETE);
        if (!panel->m_isFlowsDone) {
            // The rest of the chain at once; the panel stays for a second OK.
            if (!panel->m_moneyCredited) {
                panel->m_isMuted = true;
                panel->finishMoneyFlow();
            }
            if (!panel->m_timeFlowDone) {
                // The medal's sound is let through, while the mute below silences the record's
                // sound. Both effects still appear.
                panel->m_isMuted = false;
                panel->finishTimeFlow();
            }
            panel->m_isMuted = true;
            panel->finishNewBestTimeFlow();
            // Stops the wait or flow that was cut short. Left running, its end callbacks would go
            // on with the chain and repeat stages just finished, such as a second medal effect.
            panel->clearTask();
            panel->m_confirmed = true;
            return;
        }
        panel->leave();
    QV_CATCH("void cLevelFinishPanel::onOkButton(cView*)")
}

void cLevelFinishPanel::leave() {
    // SOUND_LEVEL_COMPLETE is not in the list because the OK that leads here, directly or by way
    // of process, has already stopped it.
    QV_TRY
        for (eSound sound : {SOUND_MONEY, SOUND_TIME, SOUND_MEDAL, SOUND_BEST_TIME}) stopSound(sound);
        // Comes before the branches, so the panel is gone whichever way out is taken, the upgrade
        // panel included.
        hide();
        const Bool hasTags = cSuperProject::levelHasTags(m_levelIndex);
        cGame* game = cGame::getInstance();
        if (!isStoryMode) {
            if (game) game->exitLevel(2);
            return;
        }
        // The upgrade panel takes precedence over the tags. If it does not exist, control falls
        // through to the normal exit, so the player is not left without a way on.
        if (m_hasNewUpgrades) {
            if (cUpgradePanel* upgrades = cUpgradePanel::getInstance()) {
                upgrades->startShowing();
                upgrades->showUpgrade(0);
                return;
            }
        }
        if (game) game->exitLevel(hasTags ? 5 : 2);
    QV_CATCH("void cLevelFinishPanel::leave()")
}
