/*
 * Runs the level selection screen: shows which levels can be played, asks before one starts, and
 * leads on to the shop, the archive and the main menu. Profile results and the cLevels catalogue
 * go through update() into the lines and buttons, and a click on a line comes back through
 * onLevelSelected(). A yes, the menu button or the super button sets loop result 1, 2 or 3,
 * finishes the loop and starts the fade out. The callbacks are static and reach the map through
 * their data pointer or getInstance(). While a question is open, m_question holds its panel and
 * the map is disabled.
 */
#include "progression/Map.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Common/Audio.h"
#include "Common/GameMode.h"
#include "Common/YesNoPanel.h"
#include "Game/level/Level.h"
#include "Game/level/BestTimes.h"
#include "Game/level/Levels.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/buildings/Upgrade.h"
#include "Ui/Layout.h"
#include "Ui/TextButton.h"
#include "progression/ArchivePanel.h"
#include "progression/AwardManager.h"
#include "progression/LevelInfo.h"
#include "progression/Shop.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/XML.h"
#include "system/keeper/UserFileKeeper.h"

using namespace Engine;

namespace {

const char* const LAYOUT = "Map/Map.xml";

// How far below the padlocked line's top edge its tip points.
constexpr Engine::Float kLockedTipDrop = 20.0f;
// How far in from a bottom button's end the tips of the archive and the shop
// point.
constexpr Engine::Float kButtonEndInset = 12.0f;

WString levelKey(UInt _level) { return WString(u"Level") + intToWString(static_cast<Int>(_level)); }

}  // namespace

// The overlay gets a null parent, so it is no child of the map: build() shows and enables it by
// itself, and showed() and hid() switch the clouds on it.
cMap::cMap(cView* _parent) : cBack(_parent), m_overlay(nullptr), m_bottomPanel(this) {
    QV_TRY
        build();
    QV_CATCH("cMap::cMap")
}

// The order matters: the buttons exist before loadLayout(), which fills them through loadXML(),
// and the lines come after it because their positions use the Org and Offset it reads. update()
// needs both.
void cMap::build() {
    m_clouds = treeOwned(new cClouds(&m_overlay));
    m_clouds->hide();
    m_mainMenuButton = treeOwned(new cTextAnimButton(&m_bottomPanel));
    m_shopButton = treeOwned(new cTextAnimButton(&m_bottomPanel));
    m_archiveButton = treeOwned(new cTextAnimButton(&m_bottomPanel));
    m_toLeft = treeOwned(new ARROW(&m_bottomPanel));
    m_toRight = treeOwned(new ARROW(&m_bottomPanel));
    m_overlay.show();
    m_overlay.enable();
    m_superButton = treeOwned(new cTextAnimButton(&m_bottomPanel));
    m_superBack = treeOwned(new cPicture(m_superButton));
    m_leftBack = treeOwned(new cPicture(m_toLeft));
    m_rightBack = treeOwned(new cPicture(m_toRight));

    m_shop = std::make_unique<cShop>(nullptr);
    m_archive = std::make_unique<cArchivePanel>(nullptr);
    loadLayout(*this, LAYOUT);
    for (Int i = 0; i < LINES; ++i) {
        m_lines[i] = treeOwned(new cLevelInfo(&m_bottomPanel, i + 1));
        // With Org (100, 50) and Offset (0, 120) the third line stands at (100, 290).
        m_lines[i]->setPosition(m_org + m_offset * static_cast<Float>(i));
        m_lines[i]->updateLight(true);
    }

    m_toLeft->setOnClick(&cMap::onToLeft);
    m_toRight->setOnClick(&cMap::onToRight);
    m_bottomHome = m_bottomPanel.getPosition();
    update();
    m_mainMenuButton->setOnClick(&cMap::onButton);
    m_shopButton->setOnClick(&cMap::onButton);
    m_superButton->setOnClick(&cMap::onSuperProject);
    m_superButton->setVisible(isStoryMode);
    m_archiveButton->setOnClick(&cMap::onArchiveButton);

    if (m_music)
        if (cAudio* audio = cAudio::getInstance()) audio->playAmbientMusic(m_music.get(), false);
    startShowing();
    // From the main menu, a saved unfinished level is offered first.
    const Int kept = isMapFromMenu ? savedLevel() : -1;
    // With a question open the map stays disabled until closeQuestion() enables it.
    if (kept >= 0) {
        askContinue(static_cast<UInt>(kept));
    } else {
        enable();
    }
}

// Index of the level saved in the current mode, or -1 when there is no profile, no saved state or
// no level in it. Callers compare it with catalogue indices, which are never negative.
Int cMap::savedLevel() {
    QV_TRY
        if (!cProfile::getInstance() || !cLevel::isSavedStateExist(isStoryMode)) return -1;
        const UInt level = cLevel::getSavedStateLevel(isStoryMode);
        return level == cLevel::NO_SAVED_LEVEL ? -1 : static_cast<Int>(level);
    QV_CATCH("cMap::savedLevel")
}

void cMap::askContinue(UInt _level) {
    auto* panel = treeOwned(new cYesNoPanel(&m_overlay, String()));
    panel->m_onYes = &cMap::onContinue;
    panel->m_yesData = this;
    // No keeps the farm: the answer Escape gives throws nothing away.
    panel->m_onNo = &cMap::onNotContinue;
    panel->m_noData = this;
    m_question = panel;
    panel->setText(continueQuestion(_level));
    panel->startShowing();
    disable();
}

cMap::~cMap() {
    try {
        disable();
        hide();
        // An open question is a child of the overlay, which deletes it.
        m_question.reset();
        m_shop.reset();
        m_archive.reset();
        m_music.reset();
    } catch (...) {
        // An exception leaving a destructor would end the program, so it is logged and the trace
        // cleared here.
        logErrorOf([] { return errorTrace() + "\ncMap::~cMap"; });
        clearErrorTrace();
    }
}

void cMap::loadXML(iXML* _xml) {
    QV_TRY
        cBack::loadXML(_xml);
        readAttribute(_xml, u"Org", m_org);
        readAttribute(_xml, u"Offset", m_offset);
        const WString& music = (*_xml)[u"Music"];
        if (!music.empty())
            if (iResourceManager* resources = iResourceManager::getInstance())
                m_music.reset(resources->getSound(music.narrow()));

        if (iXML* text = getChildXML(_xml, u"ContinueGameString")) m_continueText = text->asWString();
        if (iXML* text = getChildXML(_xml, u"BeginGameString")) m_beginText = text->asWString();
        // A layout without this text leaves m_replaceText empty, and startQuestion() then falls
        // back to the plain start question.
        if (iXML* text = getChildXML(_xml, u"ReplaceGameString")) m_replaceText = text->asWString();
        if (iXML* text = getChildXML(_xml, u"SkipTutorialLevelsString")) m_skipText = text->asWString();

        if (iXML* clouds = getChildXML(_xml, u"Clouds")) {
            m_clouds->loadXML(clouds);
            m_clouds->makeStartClouds();
        } else {
            m_clouds->hide();
        }
        m_fade.loadXML(_xml);

        loadChildXML(&m_bottomPanel, _xml, u"BottomPanel");
        loadChildXML(m_shopButton, _xml, u"ShopButton");
        loadChildXML(m_superButton, _xml, u"SuperButton");
        loadChildXML(m_superBack, _xml, u"BackSuper");
        loadChildXML(m_archiveButton, _xml, u"ArchiveButton");
        loadChildXML(m_mainMenuButton, _xml, u"MainMenuButton");
        loadChildXML(m_toLeft, _xml, u"ToLeft");
        loadChildXML(m_toRight, _xml, u"ToRight");
        loadChildXML(m_leftBack, _xml, u"ToLeftBack");
        loadChildXML(m_rightBack, _xml, u"ToRightBack");

        iXML* names = getChildXML(_xml, u"WorldNames", u"WorldNames");
        // Only seven worlds exist: further names are ignored.
        for (Int w = 0; w < WORLDS; ++w) {
            iXML* name = getChildXMLAt(names, static_cast<UInt>(w));
            if (!name) break;
            m_worldNames[w] = (*name)[u"String"];
        }
        if (names->getCount() > static_cast<UInt>(WORLDS))
            logError("cMap::loadXML: more than seven WorldNames, the surplus is ignored");
    QV_CATCH("cMap::loadXML")
}

// The leading :: reaches the free function; without it the member would call itself.
UInt cMap::getCurrentRWorld() { return ::getCurrentRWorld(); }

void cMap::setCurrentRWorld(UInt _world) { ::setCurrentRWorld(_world); }

// Recomputes the page from the profile and the catalogue. Both arrow callbacks call it after
// changing the world.
void cMap::update() {
    QV_TRY
        updateNodes();
        updateNodesShopModeAndTips();
        updateLines();
        updateWorldAward();
        ensureUpgradeKeys();
        const UInt shopLevel = isStoryMode ? 2 : 1;
        // Catalogue indices start at 0, so the shop button depends on the third level in story
        // mode and on the second one otherwise.
        m_shopButton->setEnabled(cLevels::isLevelAvailable(shopLevel, 0));
    QV_CATCH("cMap::update")
}

// Counts the results the profile holds for the catalogue's levels. A missing or negative result is
// not completed, 0 counts as completed and gold, a positive one as completed only: results 0, 2,
// -1 and none give 2 completed and 1 gold. Without a catalogue both counts are written as 0.
void cMap::updateNodes() {
    QV_TRY
        cLevels* levels = cLevels::getInstance();
        UInt completed = 0;
        UInt gold = 0;
        const auto& results = cProfile::props<PROP_INT>();
        for (UInt i = 0; levels && i < levels->records.size(); ++i) {
            const auto it = results.find(modeKey(levelKey(i)));
            if (it == results.end() || it->second < 0) continue;
            ++completed;
            if (it->second == 0) ++gold;
        }
        cProfile::props<PROP_UINT>()[modeKey(u"LevelCompleteCount")] = completed;
        cProfile::props<PROP_UINT>()[modeKey(u"LevelGoldCompleteCount")] = gold;
    QV_CATCH("cMap::updateNodes")
}

void cMap::updateNodesShopModeAndTips() {}

// Deals the open levels out to the lines by their Place. The lines are all hidden first, so
// further down a visible line is one that already has its level, and the rest get a placeholder.
// Story mode shows one world at a time with arrows between them; the other mode draws on the whole
// catalogue and hides the arrows.
void cMap::updateLines() {
    QV_TRY
        cLevels* levels = cLevels::getInstance();
        for (cLevelInfo* line : m_lines) line->hide();
        // A passed line points on to the open levels while any is left in
        // the mode; past the last one there is nowhere to go on to.
        std::vector<UInt> anyOpen;
        if (levels) levels->getOpenLevels(anyOpen, -1);
        const Bool onward = !anyOpen.empty();
        std::vector<UInt> open;
        if (isStoryMode) {
            const Int w = static_cast<Int>(getCurrentRWorld());
            if (levels) levels->getOpenLevels(open, w);
            // The bound is tested before m_worldNames[w + 1] is read: world 6 has no name to its
            // right.
            if (w < WORLDS - 1 && cLevels::isWorldOpen(w + 1)) {
                m_toRight->getTip().setText(m_worldNames[w + 1], "Desc");
                m_toRight->show();
            } else {
                m_toRight->hide();
            }
            if (w > 0 && w < WORLDS) {
                m_toLeft->getTip().setText(m_worldNames[w - 1], "Desc");
                m_toLeft->show();
            } else {
                m_toLeft->hide();
            }
            // The first four open levels; a later one on the same Place
            // replaces an earlier one.
            for (size_t i = 0; i < open.size() && i < 4; ++i) {
                const cLevels::sLevel& record = levels->records[open[i]];
                // Place counts from 1. Skipping 0 and values beyond the lines keeps Place - 1 a
                // valid index, since an unsigned 0 - 1 would wrap.
                if (record.Place < 1 || record.Place > static_cast<UInt>(LINES)) continue;
                cLevelInfo* line = m_lines[record.Place - 1];
                line->setLevel(static_cast<Int>(open[i]));
                line->show();
            }
            // A Place without a level on this page shows no card.
            for (UInt p = 1; p <= static_cast<UInt>(LINES); ++p) {
                cLevelInfo* line = m_lines[p - 1];
                if (line->isOwnVisible()) continue;
                if (levels && !levels->hasLevelOnPlace(p, w))
                    line->setLevel(cLevelInfo::NO_LEVEL);
                else if (!levels || levels->isPlaceCompleted(p, w))
                    line->setLevel(cLevelInfo::PASSED, onward);
                else
                    line->setLevel(cLevelInfo::LOCKED);
            }
        } else {
            if (levels) levels->getOpenLevels(open, -1);
            m_toLeft->hide();
            m_toRight->hide();
            // The first four open levels; the first one of a Place wins.
            for (size_t i = 0; i < open.size() && i < 4; ++i) {
                const cLevels::sLevel& record = levels->records[open[i]];
                if (record.Place < 1 || record.Place > static_cast<UInt>(LINES)) continue;
                cLevelInfo* line = m_lines[record.Place - 1];
                if (line->isOwnVisible()) continue;
                line->setLevel(static_cast<Int>(open[i]));
                line->show();
            }
            for (UInt p = 1; p <= static_cast<UInt>(LINES); ++p) {
                cLevelInfo* line = m_lines[p - 1];
                if (line->isOwnVisible()) continue;
                // Looks for the Place in the whole catalogue, not in one world, as this mode has
                // no pages.
                const Bool none = levels && std::none_of(levels->records.begin(), levels->records.end(),
                                                         [p](const cLevels::sLevel& _l) { return _l.Place == p; });
                if (none)
                    line->setLevel(cLevelInfo::NO_LEVEL);
                else if (levels && levels->isPlaceUncompleted(p))
                    line->setLevel(cLevelInfo::LOCKED);
                else
                    line->setLevel(cLevelInfo::PASSED, onward);
            }
        }
    QV_CATCH("cMap::updateLines")
}

// Counts in story mode only: an open level in world 1, the second one, adds to the counter of
// AWARD_01.
void cMap::updateWorldAward() {
    QV_TRY
        if (!isStoryMode) return;
        cLevels* levels = cLevels::getInstance();
        if (!levels) return;
        std::vector<UInt> open;
        levels->getOpenLevels(open, 1);
        if (!open.empty()) addAwardCounter(cAwardManager::AWARD_01, 1);
    QV_CATCH("cMap::updateWorldAward")
}

void cMap::ensureUpgradeKeys() {
    auto& items = cProfile::props<PROP_UINT>();
    // operator[] inserts a zero for a missing key and leaves an existing amount as it is.
    for (const WString& name : cUpgrade::itemNames) items[modeKey(name)];
}

// Decides what a chosen level leads to: a locked one opens the shop, the saved one gets the
// continue question, and another one the start question. Nothing starts here yet; that is left to
// onOk() and onContinue().
void cMap::onLevelSelected(UInt _level) {
    QV_TRY
        m_tipMapLevel.hideTip(true);
        m_tipLockedLine.hideTip(true);
        m_tipProcedLine.hideTip(true);
        cLevels* levels = cLevels::getInstance();
        if (!levels || _level >= levels->records.size()) return;
        // A level that needs upgrades the player lacks opens the shop at
        // what it lacks.
        if (levels->isLocked(_level)) {
            // The shop takes the level counted from 1, because 0 is what the shop button passes
            // for no particular level.
            showShop(static_cast<Int>(_level) + 1);
            return;
        }
        if (m_question) return;
        const Int kept = savedLevel();
        if (kept == static_cast<Int>(_level)) {
            askContinue(_level);
            return;
        }
        // Kept as index plus one until onOk() takes the one off again: level 4 is stored as 5.
        m_selectedLevel = static_cast<Int>(_level) + 1;
        auto* panel = treeOwned(new cYesNoPanel(&m_overlay, String()));
        panel->m_onYes = &cMap::onOk;
        panel->m_yesData = this;
        panel->m_onNo = &cMap::onCancel;
        panel->m_noData = this;
        m_question = panel;
        panel->setText(startQuestion(_level, kept));
        panel->startShowing();
        disable();
    QV_CATCH("void cMap::onLevelSelected")
}

// The replace text is used only when a different level is saved, since onOk() deletes that state:
// with level 3 kept and level 5 chosen, both go into the text. With nothing saved, or without that
// text, the plain start text is used.
WString cMap::startQuestion(UInt _level, Int _kept) const {
    if (_kept < 0 || _kept == static_cast<Int>(_level) || m_replaceText.empty())
        return cLevels::withLevelNames(m_beginText, static_cast<Int>(_level));
    return cLevels::withLevelNames(m_replaceText, static_cast<Int>(_level), _kept);
}

WString cMap::continueQuestion(UInt _level) const {
    return cLevels::withLevelNames(m_continueText, static_cast<Int>(_level));
}

// Yes to a fresh start: the saved state is deleted and the chosen level becomes currentLevel
// before the loop is marked finished, so both are settled by the time result 1 is acted on.
void cMap::onOk(cYesNoPanel*, void* _map) {
    QV_TRY
        cMap* map = static_cast<cMap*>(_map);
        if (!map) return;
        map->m_question.reset();
        cLevel::deleteSavedState(isStoryMode);
        if (cLevels* levels = cLevels::getInstance())
            levels->currentLevel = static_cast<UInt>(map->m_selectedLevel - 1);
        map->setLoopResult(1);
        map->setLoopFinished(true);
        map->startHiding();
    QV_CATCH("void cMap::onOk")
}

// Gives the same result 1 as onOk(), but leaves the saved state and currentLevel untouched.
void cMap::onContinue(cYesNoPanel*, void* _map) {
    QV_TRY
        cMap* map = static_cast<cMap*>(_map);
        if (!map) return;
        map->m_question.reset();
        map->setLoopResult(1);
        map->setLoopFinished(true);
        map->startHiding();
    QV_CATCH("void cMap::onContinue")
}

void cMap::onCancel(cYesNoPanel*, void* _map) {
    QV_TRY
        if (cMap* map = static_cast<cMap*>(_map)) map->closeQuestion();
    QV_CATCH("void cMap::onCancel")
}

void cMap::onNotContinue(cYesNoPanel*, void* _map) {
    QV_TRY
        if (cMap* map = static_cast<cMap*>(_map)) map->closeQuestion();
    QV_CATCH("void cMap::onNotContinue")
}

// Undoes the disable() that came with the question. Dropping the handle lets onLevelSelected() ask
// again; the archive is enabled as well when it is the screen in view.
void cMap::closeQuestion() {
    m_question.reset();
    enable();
    cArchivePanel* archive = cArchivePanel::getInstance();
    if (archive && archive->isVisible()) archive->enable();
}

void cMap::onButton(cView* _sender) {
    QV_TRY
        cMap* map = getInstance();
        if (!map || !_sender) return;
        if (_sender == map->m_mainMenuButton) {
            map->setLoopResult(2);
            map->setLoopFinished(true);
            map->startHiding();
        }
        if (_sender == map->m_shopButton) map->showShop(0);
    QV_CATCH("void cMap::onButton")
}

// Swaps the map for the shop without finishing the map's loop. _level is a catalogue index plus
// one, or 0.
void cMap::showShop(Int _level) {
    QV_TRY
        // The player has found the shop, however it opened: its tip has
        // nothing left to say, now or later.
        if (cTutorial* tutorial = cTutorial::getInstance()) {
            tutorial->hideTip(Tip_MapLevelIsntAllowed, true);
            tutorial->hideTip(Tip_Shop, true);
            tutorial->complete(Tip_Shop);
        }
        cShop* shop = cShop::getInstance();
        if (!shop) return;
        // Comes after the null check, so a map without a shop is not left disabled. The shop is
        // updated for the level before it is shown.
        disable();
        shop->enable();
        shop->update(_level);
        hideTransparently();
        shop->showTransparently();
    QV_CATCH("void cMap::showShop")
}

void cMap::onSuperProject(cView*) {
    QV_TRY
        cMap* map = getInstance();
        if (!map) return;
        map->setLoopResult(3);
        map->setLoopFinished(true);
        map->startHiding();
    QV_CATCH("void cMap::onSuperProject")
}

// The same handover as in showShop(): the map is disabled before the other screen is enabled, and
// its loop goes on.
void cMap::onArchiveButton(cView*) {
    QV_TRY
        cMap* map = getInstance();
        cArchivePanel* archive = cArchivePanel::getInstance();
        if (!map || !archive) return;
        map->disable();
        archive->enable();
        map->hideTransparently();
        archive->showTransparently();
    QV_CATCH("void cMap::onArchiveButton")
}

void cMap::onToLeft(cView*) {
    QV_TRY
        cMap* map = getInstance();
        if (!map) return;
        const UInt w = getCurrentRWorld();
        // w is unsigned, so in world 0 w - 1 would wrap to a huge number.
        if (w == 0) return;
        setCurrentRWorld(w - 1);
        map->update();
    QV_CATCH("void cMap::onToLeft")
}

void cMap::onToRight(cView*) {
    QV_TRY
        cMap* map = getInstance();
        if (!map) return;
        const UInt w = getCurrentRWorld();
        // The last world is 6. Whether the next one is open is settled in updateLines(), which
        // shows the arrow only then.
        if (w + 1 >= static_cast<UInt>(WORLDS)) return;
        setCurrentRWorld(w + 1);
        map->update();
    QV_CATCH("void cMap::onToRight")
}

void cMap::startShowing() {
    QV_TRY
        m_fade.open(*this);
    QV_CATCH("void cMap::startShowing")
}

void cMap::startHiding() {
    QV_TRY
        m_fade.close(*this);
    QV_CATCH("void cMap::startHiding")
}

// Puts the panel back at the position build() noted before the fade began, wherever the opening
// left it.
void cMap::onFinishFadeIn(void* _map) {
    QV_TRY
        cMap* map = static_cast<cMap*>(_map);
        if (map) map->m_bottomPanel.setPosition(map->m_bottomHome);
    QV_CATCH("void cMap::onFinishFadeIn")
}

void cMap::process() {
    QV_TRY
        cBack::process();
        if (isReady()) processTips();
    QV_CATCH("void cMap::process")
}

// Offers each tip to its hook, which decides whether it comes up. The last tips form a chain: the
// locked line's waits for isShown(Tip_Shop), and the one that leads on waits for
// isShown(Tip_LockedLine).
void cMap::processTips() {
    cTutorial* tutorial = cTutorial::getInstance();
    if (!tutorial) return;
    // Shows the hook's tip at the control (moved by _shift) and gives it its
    // auto-hide time.
    // True when the tip was shown now.
    auto tryTip = [this, tutorial](cTutorialHook& _hook, const Engine::cControl* _at, Float _autoHide,
                                   Vector2 _shift = Vector2(0, 0)) {
        if (!_at) return false;
        const Vector2 pos = _at->getPosition() + _shift;
        // False also when the hook declines, so the placing code below touches only a tip that was
        // put up just now.
        if (!_hook.tryShowFlyingTip(this, &pos)) return false;
        if (iTip* tip = tutorial->getActiveTip()) tip->setAutoHideTimer(_autoHide);
        return true;
    };
    if (!m_question && m_lines[1] && m_lines[1]->isOwnVisible()) tryTip(m_tipMapLevel, m_lines[1], -1);
    // At the end of the button nearer the screen's centre: the arrow leaves
    // the label in the button's middle readable.
    if (m_archiveButton && m_archiveButton->isEnabled())
        tryTip(m_tipArchive, m_archiveButton, -1, Vector2(m_archiveButton->getSize().x / 2 - kButtonEndInset, 0));
    // For a button 200 wide the shift is 12 - 100 = -88, a point 12 in from the left end; the
    // archive's tip gets +88, near the right end.
    if (m_shopButton && m_shopButton->isEnabled())
        tryTip(m_tipShop, m_shopButton, -1, Vector2(kButtonEndInset - m_shopButton->getSize().x / 2, 0));
    if (tutorial->isShown(Tip_Shop) && m_lines[0] && m_lines[0]->getLevel() == cLevelInfo::LOCKED) {
        // At the padlock's left end, near its top, with the panel opening
        // left of the point against the screen's left edge: it hangs over
        // the padlocked card (which shows nothing to read) and the margin
        // left of the lines' names, above the next line's goals, and hides
        // no name, goal or prize. (Opened at the padlock's middle it hung
        // over the next line's prize.)
        const Engine::cControl* back = m_lines[0]->getBack();
        if (tryTip(m_tipLockedLine, back, 8))
            if (auto* tip = dynamic_cast<cFlyingTip*>(tutorial->getActiveTip())) {
                const Float left = back->getPosition().x - back->getSize().x / 2;
                const Float top = back->getPosition().y - back->getSize().y / 2;
                // The tip opens to the left, so its point has to lie at least the tip's width plus
                // the body offset from the screen's left edge: with left 40, width 300 and offset
                // 10 it is max(60, 310) = 310.
                const Float x = std::max(left + kLockedTipDrop, tip->getSize().x + tip->getBodyOffset().x);
                tip->placeBeside(Vector2(x, top + kLockedTipDrop), cFlyingTip::SIDE_LEFT);
            }
    }
    // The tip sends the player on to the open levels: it waits for a
    // passed line while there are any.
    if (tutorial->isShown(Tip_LockedLine)) {
        // The first line is preferred, then the third. isOnward() holds only for a PASSED line
        // with open levels left, so otherwise the tip goes on waiting.
        if (m_lines[0] && m_lines[0]->isOnward())
            tryTip(m_tipProcedLine, m_lines[0]->getBack(), 4);
        else if (m_lines[2] && m_lines[2]->isOnward())
            tryTip(m_tipProcedLine, m_lines[2]->getBack(), 4);
    }
}

void cMap::showed() {
    QV_TRY
        if (m_clouds) m_clouds->show();
        cBack::showed();
        // Decided when the map appears and not in update(), so changing the world does not touch
        // it. Index 0 is the first level.
        m_archiveButton->setEnabled(cLevels::isLevelCompleted(0));
        // Stores the counts and upgrade keys that update() wrote into the profile.
        if (cProfile* profile = cProfile::getInstance()) profile->save();
        // What a full disk kept back earlier is tried again (see
        // cUserFileKeeper::writeUnwritten and cBestTimes::save); what still
        // fails stays kept, and is logged.
        (void)cUserFileKeeper::writeUnwritten();
        if (cBestTimes* times = cBestTimes::getInstance()) times->save();
    QV_CATCH("void cMap::showed")
}

void cMap::hid() {
    QV_TRY
        if (m_clouds) m_clouds->hide();
        cBack::hid();
    QV_CATCH("void cMap::hid")
}

void cMap::enabled() {
    QV_TRY
        cBack::enabled();
        // Asks for the map's music again whenever the map is enabled, for instance after
        // closeQuestion().
        if (m_music)
            if (cAudio* audio = cAudio::getInstance()) audio->playAmbientMusic(m_music.get(), false);
    QV_CATCH("void cMap::enabled")
}

Bool cMap::isIdle() { return m_fade.isIdle(); }

// False during a fade and while the map is hidden, so an award has to wait for both to end.
Bool cMap::isReadyForAwards() { return isIdle() && isVisible(); }
