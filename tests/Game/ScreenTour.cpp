#include "Game/ScreenTour.h"

#include <cstdio>

#include "Common/AwardManager.h"
#include "Common/AwardPanel.h"
#include "Common/Tutorial/Tutorial.h"
#include "Common/YesNoPanel.h"
#include "Game/AimButton.h"
#include "Game/Airplane.h"
#include "Game/AirplaneScreen.h"
#include "Game/Car.h"
#include "Game/CarScreen.h"
#include "Game/Game.h"
#include "Game/GameAimPanel.h"
#include "Game/GameMenu.h"
#include "Game/Level.h"
#include "Game/LevelFinishPanel.h"
#include "Game/LevelStartPanel.h"
#include "Game/Levels.h"
#include "Game/ScriptedPlayer.h"
#include "Game/StatusPanel.h"
#include "Game/SuperProject.h"
#include "Game/UpgradePanel.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "Ui/Button.h"
#include "Ui/GameMode.h"
#include "Ui/Text.h"
#include "Ui/TextButton.h"
#include "Ui/View.h"
#include "platform/input/DikCodes.h"
#include "progression/ArchivePanel.h"
#include "progression/Awards.h"
#include "progression/Map.h"
#include "progression/Shop.h"
#include "progression/Award.h"
#include "shell/ComicsLoop.h"
#include "shell/ComicsManager.h"
#include "shell/MainLoop.h"
#include "system/Profile.h"
#include "system/Random.h"

using namespace Engine;

namespace qvtest {

namespace {

constexpr Float kWait = 60;
// A settled screen: its fades and drop-ins are over.
constexpr Float kSettle = 1.5f;

bool mainScreenStands() {
    cMainMenu* menu = cMainMenu::getInstance();
    return menu && menu->isIdle() && menu->getMainScreen().isVisible() && menu->getMainScreen().isEnabled() &&
           UI::getTransparenty().empty();
}

std::vector<cControl*>& shownList() {
    static std::vector<cControl*> list;
    return list;
}

// The shown, enabled button whose label reads one of _labels (the topmost).
cButtonPrototype* labelledButton(const std::vector<std::u16string>& _labels) {
    shownList().clear();
    UI::forEachShownControl([](cControl* _c) { shownList().push_back(_c); });
    cButtonPrototype* found = nullptr;
    for (cControl* control : shownList()) {
        auto* text = dynamic_cast<cTextLine*>(control);
        if (!text) continue;
        auto* button = dynamic_cast<cButtonPrototype*>(text->getParent());
        if (!button || !button->isEnabled() || !button->isVisible()) continue;
        for (const std::u16string& label : _labels)
            if (text->getText() == WString(label)) found = button;
    }
    return found;
}

// Settles the screen and visits it.
void stop(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name) {
    (void)_game.runFor(kSettle);
    _visit(_name);
}

// A main-menu panel opened by _open, visited, and closed by its labelled
// button; the main screen stands again.
void menuPanel(GameDriver& _game, const ScreenVisitor& _visit, cControl& _open, const std::string& _name,
               const std::vector<std::u16string>& _close) {
    _game.step(10);
    _game.click(_open);
    stop(_game, _visit, _name);
    cButtonPrototype* close = labelledButton(_close);
    if (!close) {
        ADD_FAILURE() << "no close button on " << _name;
        _game.key(platform::dik::Escape);
    } else {
        _game.click(*close);
    }
    EXPECT_TRUE(_game.until(mainScreenStands, kWait, "the main screen after " + _name));
}

// The logo, the new-player panel, the main screen and its panels.
bool mainMenu(GameDriver& _game, const ScreenVisitor& _visit, bool _withPanels) {
    randomSeed(1);
    _game.start();
    if (_game.until([&] { return _game.loopId() == LOOP_LOGO; }, 5, "the logo")) {
        _game.runFor(1);
        _visit("logo");
    }
    // A new player's panel, unless the driver's user folder names a player
    // (a real window takes no typed text from the driver).
    auto firstUser = [] {
        cFirstUser* panel = cFirstUser::getInstance();
        cMainMenu* menu = cMainMenu::getInstance();
        return menu && menu->isIdle() && panel && panel->isIdle() && panel->isVisible();
    };
    const auto asked = _game.until([&] { return firstUser() || mainScreenStands(); }, kWait, "the main menu");
    if (!asked) {
        ADD_FAILURE() << asked;
        return false;
    }
    if (firstUser()) {
        _visit("main menu: new player");
        const auto named = _game.nameFirstPlayer(u"Wilhelmina");
        if (!named) {
            ADD_FAILURE() << named;
            return false;
        }
    }
    stop(_game, _visit, "main menu");
    if (_withPanels) {
        cMainScreen& screen = cMainMenu::getInstance()->getMainScreen();
        menuPanel(_game, _visit, screen.getOptionsButton(), "main menu: options", {u"OK"});
        menuPanel(_game, _visit, screen.getChangeUserButton(), "main menu: select user", {u"OK", u"Cancel", u"Back"});
        menuPanel(_game, _visit, screen.getAwardsButton(), "main menu: awards gallery", {u"OK", u"Back", u"Return"});
        menuPanel(_game, _visit, screen.getCreditsButton(), "main menu: credits", {u"Back", u"OK", u"Return"});
        menuPanel(_game, _visit, screen.getExitButton(), "main menu: exit question", {u"No"});
    }
    return true;
}

// The award pop-ups and the gallery that a finished level brings, each
// visited once and closed.
void awards(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _mode) {
    bool panelSeen = false, gallerySeen = false;
    Float quiet = 0;
    for (Float waited = 0; waited < kWait && quiet < 2; waited += 0.1f) {
        _game.runFor(0.1f);
        cAwardManager* manager = cAwardManager::getInstance();
        cAward* award = manager ? manager->getCurrentAward() : nullptr;
        cAwards* gallery = cAwards::getInstance();
        quiet = award || gallery ? 0 : quiet + 0.1f;
        if (award && award->getMode() == cAward::MODE_PANEL) {
            for (cView* view : UI::getProcessViews())
                if (auto* panel = dynamic_cast<cAwardPanel*>(view); panel && panel->getFadeState() == 0) {
                    if (!panelSeen) stop(_game, _visit, _mode + ": award pop-up");
                    panelSeen = true;
                    _game.click(panel->getOkButton());
                    break;
                }
        } else if (!award && gallery && gallery->isVisible() && gallery->isEnabled() && gallery->getFadeState() == 0) {
            if (!gallerySeen) stop(_game, _visit, _mode + ": awards after a level");
            gallerySeen = true;
            _game.click(gallery->getReturnButton());
        }
    }
}

// A level picked on the map: its start panel, the first tutorial tip, the
// HUD, the goals panel, the trade screens, the pause menu, then won by the
// scripted player: the finish panel and the awards.
bool level(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _mode, Int _index) {
    cGame* screen = _game.pickOnMap(_index);
    if (!screen) return false;
    cLevel& level = *screen->getLevel();
    const std::string name = _mode + ": " + level.getRecord().Name.narrow();
    auto shown = _game.until(
        [] {
            cLevelStartPanel* panel = cLevelStartPanel::getInstance();
            return panel && panel->isVisible() && panel->isIdle() && panel->isAllLinesShown();
        },
        kWait, "the start panel");
    if (!shown) {
        ADD_FAILURE() << shown;
        return false;
    }
    _visit(name + ": start panel");
    _game.click(*cLevelStartPanel::getInstance()->getOkButton());
    EXPECT_TRUE(_game.until([&] { return !level.isFallingObjects(); }, 10, "the field landing"));
    // The tutorial's first tip (the player is new).
    cTutorial* tutorial = cTutorial::getInstance();
    if (tutorial && _game.until([&] { return tutorial->getActiveTip() != nullptr; }, 5, "a tip"))
        stop(_game, _visit, name + ": tutorial tip");
    _game.seeTips();
    stop(_game, _visit, name + ": level with HUD");

    // The goals panel, from the HUD's goals button.
    if (cStatusPanel* hud = cStatusPanel::getInstance(); hud && hud->getAimButton()) {
        _game.click(*hud->getAimButton());
        cGameAimPanel* goals = cGameAimPanel::getInstance();
        if (_game.until([&] { return goals && goals->isVisible() && goals->isIdle(); }, 5, "the goals panel")) {
            stop(_game, _visit, name + ": goals panel");
            _game.click(*goals->getOkButton());
            (void)_game.until([&] { return level.isReady(); }, 5, "the level after the goals");
        }
    }
    // The trade screens, where the level has them (the normal game's walk).
    if (_mode == "normal" && level.isAirplaneAccessible() && cAirplane::getInstance()) {
        cAirplane& airplane = *cAirplane::getInstance();
        const Vector2 at = airplane.getGroundPos() + airplane.getFieldOffset();
        _game.clickAt(at.x, at.y);
        if (_game.until([] { return cAirplaneScreen::getInstance() && cAirplaneScreen::getInstance()->isReady(); }, 3,
                        "the airplane screen")) {
            stop(_game, _visit, name + ": airplane screen");
            cAirplaneScreen::onCancelButton(nullptr);
            (void)_game.until([&] { return level.isReady(); }, 5, "the level after the airplane");
        }
    }
    if (cCar* car = cCar::getInstance(); _mode == "normal" && car && car->isVisible()) {
        const Vector2 at = car->getGroundPos() + car->getFieldOffset();
        _game.clickAt(at.x, at.y);
        if (_game.until([] { return cCarScreen::getInstance() && cCarScreen::getInstance()->isReady(); }, 3,
                        "the car screen")) {
            stop(_game, _visit, name + ": car screen");
            cCarScreen::onCancelButton(nullptr);
            (void)_game.until([&] { return level.isReady(); }, 5, "the level after the car");
        }
    }
    // The pause menu.
    _game.key(platform::dik::Escape);
    if (_game.until(GameDriver::pauseMenuReady, kWait, "the pause menu")) {
        _visit(name + ": pause menu");
        _game.click(*cGameMenu::getInstance()->getResumeButton());
        (void)_game.until([&] { return level.isReady(); }, 5, "the level after the pause menu");
    }
    // Played to its end.
    ScriptedPlayer player(_game, level, level.getRecord());
    const sPlayResult result = player.playToEnd(320);
    if (!result.won) {
        // The screens after a won level are not reached: said, not failed
        // (the campaign tests prove the level can be won).
        std::printf("tour: the scripted player did not win %s; the walk ends there\n", name.c_str());
        return false;
    }
    cLevelFinishPanel* finish = cLevelFinishPanel::getInstance();
    if (!_game.until([&] { return finish->isFlowsDone(); }, kWait, "the finish panel")) return false;
    stop(_game, _visit, name + ": finish panel");
    awards(_game, _visit, _mode);
    if (finish->isVisible()) _game.click(*finish->getOkButton());
    return true;
}

// The map's shop and archive, each visited and closed.
void mapPanels(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _mode) {
    cMap& map = *cMap::getInstance();
    if (map.getShopButton()->isShown() && map.getShopButton()->isEnabled()) {
        _game.click(*map.getShopButton());
        cShop& shop = *cShop::getInstance();
        if (_game.until([&] { return shop.isReady() && !map.isVisible(); }, kWait, "the shop")) {
            stop(_game, _visit, _mode + ": shop");
            _game.click(shop.getOkButton());
            EXPECT_TRUE(_game.until(GameDriver::mapReady, kWait, "the map after the shop"));
        }
    }
    if (map.getArchiveButton()->isShown() && map.getArchiveButton()->isEnabled()) {
        _game.click(*map.getArchiveButton());
        cArchivePanel& archive = *cArchivePanel::getInstance();
        if (_game.until(
                [&] {
                    return archive.isVisible() && archive.isEnabled() && UI::getTransparenty().empty() &&
                           !map.isVisible();
                },
                kWait, "the archive")) {
            stop(_game, _visit, _mode + ": archive");
            _game.click(*archive.getMenuButton());
            EXPECT_TRUE(_game.until(GameDriver::mapReady, kWait, "the map after the archive"));
        }
    }
}

}  // namespace

GameDriver::sOptions tourOptions() {
    GameDriver::sOptions options;
    options.frameSeconds = 0.02f;
    options.startLoop = 0;
    return options;
}

void tourNormalGame(GameDriver& _game, const ScreenVisitor& _visit) {
    if (!mainMenu(_game, _visit, true)) return;
    const auto map = _game.openMap(false);
    if (!map) {
        ADD_FAILURE() << map;
        return;
    }
    stop(_game, _visit, "normal: map");
    if (!level(_game, _visit, "normal", 0)) return;
    if (!_game.until(GameDriver::mapReady, kWait, "the map after the level")) return;
    stop(_game, _visit, "normal: map after a level");
    mapPanels(_game, _visit, "normal");
    isStoryMode = false;
}

void tourStoryGame(GameDriver& _game, const ScreenVisitor& _visit) {
    if (!mainMenu(_game, _visit, false)) return;
    cMainScreen& screen = cMainMenu::getInstance()->getMainScreen();
    _game.step(10);
    _game.click(screen.getStoryButton());
    // The first comic.
    if (_game.until(
            [&] {
                cComicsManager* comics = cComicsManager::getInstance();
                return _game.loopId() == LOOP_COMICS && comics && comics->isVisible() &&
                       UI::getTransparenty().empty();
            },
            kWait, "the first comic"))
        stop(_game, _visit, "story: comic");
    const auto map = _game.throughComics(GameDriver::mapReady, 120, "the story map");
    if (!map) {
        ADD_FAILURE() << map;
        return;
    }
    stop(_game, _visit, "story: map");
    // The scripted player wins the story's first level only without the
    // tutorial's tips; the normal game's walk shows them.
    _game.seeTips();
    if (!level(_game, _visit, "story", 0)) return;
    // The level-end upgrade panel.
    cUpgradePanel* upgrades = cUpgradePanel::getInstance();
    while (upgrades && upgrades->isVisible() && cGame::getInstance() && !cGame::getInstance()->isLoopFinished()) {
        if (!_game.until([&] { return !upgrades->isVisible() || upgrades->isIdle(); }, kWait, "the upgrade")) break;
        if (!upgrades->isVisible()) break;
        stop(_game, _visit, "story: level-end upgrade panel");
        _game.click(*upgrades->getOkButton());
    }
    // The super project, then back to the map.
    bool projectSeen = false;
    const auto back = _game.throughComics(
        [&] {
            cSuperProject* project = cSuperProject::getInstance();
            cMainLoop* loop = cMainLoop::getInstance();
            if (!projectSeen && project && loop->getCurrentLoop() == LOOP_SUPER_PROJECT &&
                loop->getState() == cMainLoop::STATE_RUN && project->isIdle() && !project->isBlinking() &&
                project->getReturnButton()->isEnabled()) {
                projectSeen = true;
                stop(_game, _visit, "story: super project");
                _game.click(*project->getReturnButton());
            }
            return GameDriver::mapReady();
        },
        kWait * 2, "the map after the level");
    if (!back) {
        ADD_FAILURE() << back;
        return;
    }
    awards(_game, _visit, "story");
    stop(_game, _visit, "story: map after a level");
    mapPanels(_game, _visit, "story");
    // Every world's page of the story map.
    cMap& mapScreen = *cMap::getInstance();
    for (Int page = 1; page < cMap::WORLDS && mapScreen.getRightArrow()->isShown(); ++page) {
        _game.click(*mapScreen.getRightArrow());
        if (!_game.until(GameDriver::mapReady, kWait, "the next world")) break;
        stop(_game, _visit, "story: map, world " + std::to_string(cMap::getCurrentRWorld()));
    }
    isStoryMode = false;
}

}  // namespace qvtest
