#include "Game/ScreenTour.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "progression/AwardManager.h"
#include "progression/AwardPanel.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Common/YesNoPanel.h"
#include "Game/hud/AimButton.h"
#include "Game/hud/HouseTip.h"
#include "Game/vehicles/Airplane.h"
#include "Game/vehicles/AirplaneScreen.h"
#include "Game/vehicles/Car.h"
#include "Game/buildings/Depot.h"
#include "Game/goods/CagedEnemy.h"
#include "Game/goods/Product.h"
#include "Game/level/GameKinds.h"
#include "Game/buildings/House.h"
#include "Game/buildings/HousePlace.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/buildings/Well.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/level/Game.h"
#include "Game/panels/GameAimPanel.h"
#include "Game/panels/GameMenu.h"
#include "Game/level/Level.h"
#include "Game/animals/Cat.h"
#include "Game/animals/Dog.h"
#include "Game/animals/Enemy.h"
#include "Game/animals/EnemyDestroying.h"
#include "Game/animals/Pet.h"
#include "Game/animals/ServicePet.h"
#include "Game/animals/ProductionPet.h"
#include "Game/panels/LevelFinishPanel.h"
#include "Game/panels/LevelStartPanel.h"
#include "Game/level/Levels.h"
#include "Game/ScriptedPlayer.h"
#include "Game/hud/StatusPanel.h"
#include "Game/panels/SuperProject.h"
#include "Game/buildings/Upgrade.h"
#include "Game/buildings/UpgradeButton.h"
#include "Ui/Scavenger.h"
#include "support/ScreenRect.h"
#include "Game/panels/UpgradePanel.h"
#include "MainMenu/FirstUser.h"
#include "MainMenu/MainMenu.h"
#include "MainMenu/MainScreen.h"
#include "MainMenu/SelectUser.h"
#include "Ui/Button.h"
#include "Common/GameMode.h"
#include "Ui/Text.h"
#include "Ui/TextBox.h"
#include "Ui/TextButton.h"
#include "Ui/View.h"
#include "platform/input/DikCodes.h"
#include "progression/ArchivePanel.h"
#include "progression/Awards.h"
#include "progression/LevelInfo.h"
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

constexpr Float kLong = 60;
// A settled screen: its fades and drop-ins are over.
constexpr Float kSettle = 1.5f;

// The page also takes presses again: brought back by a click, it ignores a
// press on the same place for a double click's time.
bool mainScreenStands() {
    cMainMenu* menu = cMainMenu::getInstance();
    return menu && menu->isIdle() && menu->getMainScreen().isVisible() && menu->getMainScreen().isEnabled() &&
           !menu->getMainScreen().isLocked() && UI::getTransparenty().empty();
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

// A screen the walk is meant to show: a failed wait fails the test and names
// the screen. True when it came.
bool reached(const ::testing::AssertionResult& _came, const std::string& _screen) {
    if (!_came) ADD_FAILURE() << "the walk could not reach \"" << _screen << "\": " << _came.message();
    return static_cast<bool>(_came);
}

void missed(const std::string& _screen, const std::string& _why) {
    ADD_FAILURE() << "the walk could not reach \"" << _screen << "\": " << _why;
}

cControl*& hoveredNow() {
    static cControl* hovered = nullptr;
    return hovered;
}

// A hover tip: a screen's or the field's, or an award's in the gallery.
bool isHoverTip(const cControl* _c) {
    return dynamic_cast<const cHouseTip*>(_c) != nullptr || dynamic_cast<const cAwardTip*>(_c) != nullptr;
}

const cControl* tipAbove(const cView* _view) {
    for (const cView* v = _view; v; v = v->getParent())
        if (auto* c = dynamic_cast<const cControl*>(v); c && isHoverTip(c)) return c;
    return nullptr;
}

// The hover tips shown now, fading in or standing.
std::vector<cControl*> shownTips() {
    shownList().clear();
    UI::forEachShownControl([](cControl* _c) { shownList().push_back(_c); });
    std::vector<cControl*> tips;
    for (cControl* c : shownList())
        if (isHoverTip(c) && c->isVisible()) tips.push_back(c);
    return tips;
}

// What a tip says: its shown lines in draw order.
std::string tipText(const cControl& _tip) {
    std::string said;
    for (cControl* c : shownList()) {
        auto* line = dynamic_cast<cTextLine*>(c);
        if (!line || tipAbove(line) != &_tip || !line->isVisible() || line->getText().empty()) continue;
        if (!said.empty()) said += ' ';
        said += line->getText().narrow();
    }
    return said;
}

// Every shown, enabled button or sensor of the screen that _accept takes, in
// draw order, with the middle of its picture where the pointer rests on it.
struct sHoverTarget {
    cButtonPrototype* button = nullptr;
    Vector2 at;
};

std::vector<sHoverTarget> hoverTargets(const std::function<bool(cControl&)>& _accept) {
    shownList().clear();
    UI::forEachShownControl([](cControl* _c) { shownList().push_back(_c); });
    std::vector<sHoverTarget> targets;
    for (cControl* c : shownList()) {
        auto* button = dynamic_cast<cButtonPrototype*>(c);
        if (!button || !button->isVisible() || !button->isEnabled() || tipAbove(button) ||
            (_accept && !_accept(*button)))
            continue;
        // A sensor without a picture takes the pointer over its size around
        // its position.
        Vector2 at = button->getPosition(), size = button->getSize();
        if (button->getPicture()) {
            iGraphics::sSprite sprite;
            try {
                sprite = button->getSprite();
            } catch (const std::string&) {
                continue;
            }
            const Float left = std::min({sprite.m_topLeft.x, sprite.m_bottomLeft.x, sprite.m_topRight.x});
            const Float right = std::max({sprite.m_topRight.x, sprite.m_bottomRight.x, sprite.m_topLeft.x});
            const Float top = std::min({sprite.m_topLeft.y, sprite.m_topRight.y, sprite.m_bottomLeft.y});
            const Float bottom = std::max({sprite.m_bottomLeft.y, sprite.m_bottomRight.y, sprite.m_topLeft.y});
            at = Vector2((left + right) / 2, (top + bottom) / 2);
            size = Vector2(right - left, bottom - top);
        }
        if (size.x < 1 || size.y < 1 || at.x < 0 || at.x >= 800 || at.y < 0 || at.y >= 600) continue;
        targets.push_back({button, at});
    }
    return targets;
}

// Where the pointer rests while no tip should stand.
constexpr Float kAsideX = 790, kAsideY = 10;

// Every hover tip the screen opens: the pointer rests on each button and
// sensor that _accept takes; where a tip comes, it is visited once it stands
// ("<screen>: tip of <its first line>"), and the pointer leaves until it has
// gone. A tip that says what another said on this screen is not visited
// again. Returns how many tips were visited.
int hoverTips(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _screen,
              const std::function<bool(cControl&)>& _accept = {}) {
    _game.moveTo(kAsideX, kAsideY);
    (void)_game.until([] { return shownTips().empty(); }, 3, "no tip standing");
    std::set<std::pair<const cControl*, std::string>> seen;
    int visited = 0;
    for (const sHoverTarget& target : hoverTargets(_accept)) {
        if (!target.button->isVisible() || !target.button->isEnabled()) continue;
        _game.moveTo(target.at.x, target.at.y);
        _game.step(3);
        std::vector<cControl*> tips = shownTips();
        if (tips.empty()) continue;
        cControl* tip = tips.back();
        if (!_game.until([&] { return !tip->isVisible() || tip->getAlpha() >= 1; }, 3, "the tip standing") ||
            !tip->isVisible()) {
            ADD_FAILURE() << _screen << ": a hover tip began to show and did not stand";
        } else {
            (void)shownTips();
            const std::string said = tipText(*tip);
            if (seen.insert({tip, said}).second) {
                hoveredNow() = target.button;
                std::string stop = _screen;
                stop.append(": tip \"").append(said).append("\"");
                _visit(stop);
                hoveredNow() = nullptr;
                ++visited;
            }
        }
        _game.moveTo(kAsideX, kAsideY);
        EXPECT_TRUE(_game.until([] { return shownTips().empty(); }, 3, "the hover tip leaving")) << _screen;
    }
    return visited;
}

// The screen settled and visited, then every hover tip it opens.
void stopWithTips(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name,
                  const std::function<bool(cControl&)>& _accept = {}) {
    stop(_game, _visit, _name);
    hoverTips(_game, _visit, _name, _accept);
}

// A good come to rest where a building's upgrade button stands: one lying
// just above each shown button, the bottom of its picture behind the
// button's upper edge, as a good an animal drops there lies. Visited a few
// frames after they landed; then the goods go.
void goodsAtUpgradeButtons(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name) {
    std::vector<cProduct*> goods;
    for (cUpgradeButton* button : cUpgradeButton::allButtons) {
        if (!button || !button->isVisible()) continue;
        const qvtest::sRect at = qvtest::spriteRect(button->getSprite());
        auto* good = new cProduct(PRODUCT_WOOL, true);
        const Vector2 ground((at.left + at.right) / 2, at.top);
        good->setPosition(ground);
        const qvtest::sRect drawn = qvtest::spriteRect(good->getSprite());
        good->setPosition(Vector2(ground.x, ground.y + at.top + 10 - drawn.bottom));
        good->show();
        good->enable();
        goods.push_back(good);
    }
    if (goods.empty()) {
        missed(_name + ": goods at the upgrade buttons", "no upgrade button stands on the field");
        return;
    }
    _game.step(3);
    _visit(_name + ": goods at the upgrade buttons");
    for (cProduct* good : goods)
        if (cProduct::isExist(good)) {
            good->hide();
            discard(good, String("goodsAtUpgradeButtons"));
        }
    _game.step();
}

// Every building's upgrade button with the pointer on it: its price as it
// stands under the pointer and its tip, then (with _goods) goods lying at
// the buttons. For the visit the shop counts every building's upgrades as
// bought and each button is enabled, whatever the money; then the shop's
// levels are put back and the buttons refreshed.
void upgradeButtonTips(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name, bool _goods = false) {
    std::vector<std::pair<WString, UInt>> bought;
    for (cUpgradeButton* button : cUpgradeButton::allButtons) {
        const auto* building = dynamic_cast<const cUpgrade*>(button->getParent());
        if (!building) continue;
        const WString key = modeKey(cUpgrade::itemNames[building->getItem()]);
        bought.emplace_back(key, cProfile::getUInt(key));
        cProfile::setUInt(key, static_cast<UInt>(cLevel::UPGRADE_LEVELS));
    }
    for (cUpgradeButton* button : cUpgradeButton::allButtons) {
        button->updateButton();
        if (button->isOwnVisible()) button->enable();
    }
    _game.step();
    const int visited = hoverTips(_game, _visit, _name + ": upgrade button",
                                  [](cControl& _c) { return dynamic_cast<cUpgradeButton*>(&_c) != nullptr; });
    if (visited == 0) missed(_name + ": upgrade button", "no upgrade button opened its tip");
    if (_goods) goodsAtUpgradeButtons(_game, _visit, _name);
    for (auto it = bought.rbegin(); it != bought.rend(); ++it) cProfile::setUInt(it->first, it->second);
    for (cUpgradeButton* button : cUpgradeButton::allButtons) button->updateButton();
    _game.step();
}

// A part of the HUD: the level's other hover tips are walked on the field,
// where resting on every moving good and animal would let the level run on.
bool inHud(cControl& _c) {
    for (cView* v = &_c; v; v = v->getParent())
        if (dynamic_cast<cStatusPanel*>(v)) return true;
    return false;
}

// A main-menu panel opened by _open, visited, and closed by its labelled
// button; the main screen stands again.
void menuPanel(GameDriver& _game, const ScreenVisitor& _visit, cControl& _open, const std::string& _name,
               const std::vector<std::u16string>& _close) {
    _game.step(10);
    _game.click(_open);
    stopWithTips(_game, _visit, _name);
    cButtonPrototype* close = labelledButton(_close);
    if (!close) {
        ADD_FAILURE() << "no close button on " << _name;
        _game.key(platform::dik::Escape);
    } else {
        _game.click(*close);
    }
    EXPECT_TRUE(_game.until(mainScreenStands, kLong, "the main screen after " + _name));
}

// ---- The longest name: the name fields while it is typed, the player list
// with it, and the question before that player's deletion.

// The widest name a field takes: its widest letter typed until the field
// refuses one more, through the field's own character handler (a real window
// takes no typed text from the driver).
void typeTheLongestName(GameDriver& _game, cTextBox& _field) {
    for (int typed = 0; typed < 400; ++typed) {
        const WString before = _field.getText();
        cTextBox::onCharHandler(u'W', &_field);
        if (_field.getText() == before) break;
    }
    _game.step(3);
}

void eraseTheName(GameDriver& _game, cTextBox& _field) {
    for (int typed = 0; typed < 400 && !_field.getText().empty(); ++typed) cTextBox::onCharHandler(u'\b', &_field);
    _game.step(3);
}

bool playersStand() {
    cSelectUser* panel = cSelectUser::getInstance();
    return panel && panel->isVisible() && panel->isIdle() && panel->isEnabled();
}

cYesNoPanel* questionShown() {
    shownList().clear();
    UI::forEachShownControl([](cControl* _c) { shownList().push_back(_c); });
    for (cControl* c : shownList())
        if (auto* question = dynamic_cast<cYesNoPanel*>(c); question && question->isIdle()) return question;
    return nullptr;
}

cTextButton* playerRow(const WString& _name) {
    cListBox& list = cSelectUser::getInstance()->getUserList();
    for (UInt i = 0; i < list.getRowCount(); ++i)
        if (list.getRowText(i) == _name) return list.getRows()[i];
    return nullptr;
}

// The longest name typed into the select-user panel's field and made a
// player, named at the main page's top; the list with that player chosen; the question before the
// deletion, answered yes; the player of the walk chosen again.
void theLongestPlayer(GameDriver& _game, const ScreenVisitor& _visit) {
    cMainScreen& screen = cMainMenu::getInstance()->getMainScreen();
    const std::string typed = "main menu: select user, the longest name typed";
    _game.step(10);
    _game.click(screen.getChangeUserButton());
    if (!reached(_game.until(playersStand, kLong, "the players"), typed)) return;
    cSelectUser& panel = *cSelectUser::getInstance();
    const WString walker = cProfile::getInstance() ? cProfile::getInstance()->getName() : WString();
    typeTheLongestName(_game, panel.getNameEdit());
    stop(_game, _visit, typed);
    const WString longest = panel.getNameEdit().getText();
    _game.click(panel.getOkButton());
    if (!reached(_game.until(mainScreenStands, kLong, "the main screen"), "main menu: the longest name's player"))
        return;
    stop(_game, _visit, "main menu: the longest name's player");
    const std::string listed = "main menu: select user, the longest name listed";
    _game.step(10);
    _game.click(screen.getChangeUserButton());
    if (!reached(_game.until(playersStand, kLong, "the players"), listed)) return;
    cTextButton* row = playerRow(longest);
    if (!row) {
        missed(listed, "the new player is not listed");
        return;
    }
    _game.click(*row);
    stop(_game, _visit, listed);
    const std::string asked = "main menu: the question before deleting the longest name";
    _game.click(panel.getDeleteButton());
    if (!reached(_game.until([] { return questionShown() != nullptr; }, kLong, "the question"), asked)) return;
    stop(_game, _visit, asked);
    _game.click(*questionShown()->getYesButton());
    if (!reached(_game.until(playersStand, kLong, "the players after the deletion"), "main menu: select user")) return;
    if (cTextButton* own = playerRow(walker)) {
        _game.click(*own);
        _game.click(panel.getOkButton());
    } else {
        missed("main menu", "the walk's player is not listed after the deletion");
    }
    EXPECT_TRUE(_game.until(mainScreenStands, kLong, "the main screen after the players"));
}

// The logo, the new-player panel, the main screen and its panels.
bool mainMenu(GameDriver& _game, const ScreenVisitor& _visit, bool _withPanels) {
    randomSeed(1);
    _game.start();
    if (reached(_game.until([&] { return _game.loopId() == LOOP_LOGO; }, 5, "the logo"), "logo")) {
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
    if (!reached(_game.until([&] { return firstUser() || mainScreenStands(); }, kLong, "the main menu"), "main menu"))
        return false;
    if (firstUser()) {
        _visit("main menu: new player");
        typeTheLongestName(_game, cFirstUser::getInstance()->getNameEdit());
        stop(_game, _visit, "main menu: new player, the longest name typed");
        eraseTheName(_game, cFirstUser::getInstance()->getNameEdit());
        if (!reached(_game.nameFirstPlayer(u"Wilhelmina"), "main menu")) return false;
    }
    stopWithTips(_game, _visit, "main menu");
    if (_withPanels) {
        cMainScreen& screen = cMainMenu::getInstance()->getMainScreen();
        menuPanel(_game, _visit, screen.getOptionsButton(), "main menu: options", {u"OK"});
        menuPanel(_game, _visit, screen.getChangeUserButton(), "main menu: select user", {u"OK", u"Cancel", u"Back"});
        theLongestPlayer(_game, _visit);
        menuPanel(_game, _visit, screen.getAwardsButton(), "main menu: awards gallery", {u"OK", u"Back", u"Return"});
        menuPanel(_game, _visit, screen.getCreditsButton(), "main menu: credits", {u"Back", u"OK", u"Return"});
        menuPanel(_game, _visit, screen.getExitButton(), "main menu: exit question", {u"No"});
    }
    return true;
}

// The award the manager presents as it stands grown over the screen that
// earned it, before the gallery fades in over both.
void awardOver(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name) {
    auto grown = [] {
        cAwardManager* manager = cAwardManager::getInstance();
        const cAward* award = manager ? manager->getCurrentAward() : nullptr;
        const cAwards* gallery = cAwards::getInstance();
        return award && award->getMode() != cAward::MODE_GROWING && (!gallery || !gallery->isVisible());
    };
    if (reached(_game.until(grown, 5, "the award grown"), _name)) _visit(_name);
}

// A tutorial's tip the screen offers (within _wait seconds), visited as it
// stands and put away.
void tutorialTip(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _screen, eTip _tip,
                 Float _wait = 5) {
    cTutorial* tutorial = cTutorial::getInstance();
    // A blocking tip stands once it blocks, or once it has stood a second
    // waiting for its block.
    int stood = 0;
    auto standing = [&] {
        const iTip* shown = tutorial ? tutorial->getActiveTip() : nullptr;
        stood = shown && tutorial->getActiveTipId() == _tip && shown->isVisible() && shown->getAlpha() >= 1 ? stood + 1
                                                                                                            : 0;
        return stood > 0 && (!tutorial->isBlockPending() || stood > 50);
    };
    if (reached(_game.until(standing, _wait, "the tip"), _screen)) _visit(_screen);
    if (tutorial) tutorial->hideTip(_tip, true);
}

// The tutorial's tip at a free plot, which it gives once the money pays
// for one: the money raised to the cheapest free plot's price for the
// visit, then put back.
void plotHint(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _screen) {
    cStatusPanel* hud = cStatusPanel::getInstance();
    UInt cheapest = 0;
    bool free = false;
    for (const cHousePlace* plot : cHousePlace::allPlaces) {
        if (!plot->isShown() || plot->isBroken() || plot->isBought() || plot->isFalling()) continue;
        if (!free || plot->getPrice() < cheapest) cheapest = plot->getPrice();
        free = true;
    }
    if (!hud || !free) {
        missed(_screen, "the level has no free plot");
        return;
    }
    const ULong money = hud->getMoney();
    if (money < cheapest) hud->changeMoney(cheapest);
    tutorialTip(_game, _visit, _screen, Tip_HousePlace);
    hud->changeMoney(money);
}

// The tutorial's tips of the map that a player meets on it, in the order
// the map offers them, each visited as it stands and put away for the next.
void mapTips(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _mode,
             const std::vector<std::pair<eTip, std::string>>& _tips) {
    cTutorial* tutorial = cTutorial::getInstance();
    if (!tutorial) {
        missed(_mode + ": map's tips", "the map has no tutorial");
        return;
    }
    for (const auto& entry : _tips) {
        std::string screen = _mode;
        screen.append(": map, tip of ").append(entry.second);
        tutorialTip(_game, _visit, screen, entry.first);
    }
}

// The award pop-ups and the gallery that a finished level brings, each
// visited once and closed; with _required, both must come.
void awards(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _mode, bool _required) {
    bool panelSeen = false, gallerySeen = false;
    closeAwards(
        _game, kLong,
        [&](Int) {
            if (!panelSeen) stop(_game, _visit, _mode + ": award pop-up");
            panelSeen = true;
        },
        [&] {
            if (!gallerySeen) stopWithTips(_game, _visit, _mode + ": awards after a level");
            gallerySeen = true;
        });
    if (_required && !panelSeen) missed(_mode + ": award pop-up", "no award was presented after the level");
    if (_required && !gallerySeen) missed(_mode + ": awards after a level", "the gallery did not come");
}

// What the walk must see in a level besides its panels.
struct sLevelStops {
    bool tip = false;        // the tutorial's first tip (a new player)
    bool airplane = false;   // the airplane screen
    bool car = false;        // the car screen
    bool plotTip = false;    // a plot's hover tip
    bool allPlots = false;   // every plot's hover tip, not only the first
    bool play = true;        // won by the scripted player; else left after the pause menu
    bool depotFull = false;  // the depot with a good on each of its places
    bool plotHint = false;   // the tutorial's tip at a free plot the money pays
    // The tutorial's tips that point at a price or a button: at an upgrade
    // button, at the empty well with its refill price, in the car screen.
    bool pointingTips = false;
    // The tips the player has not seen when the level's first tip has gone
    // (those the map offers after the level).
    std::vector<Int> unseen;
    // The tutorial's tips of the trade screens the level opens (the car's,
    // the airplane's), each in the state a player meets it.
    bool tradeTips = false;
    // The tutorial's tips on the field: every idle house's, every free
    // plot's, and with buyTip the animal shop's.
    bool fieldTips = false;
    bool buyTip = false;
};

// A field object's hover tip: the pointer rests on the object where it is
// drawn until the tip stands, the screen is visited, the pointer leaves.
template <class tObject>
void hoverTip(GameDriver& _game, const ScreenVisitor& _visit, tObject& _object, const std::string& _screen) {
    const Vector2 at = _object.getGroundPos() + _object.getFieldOffset();
    _game.moveTo(at.x, at.y);
    auto& tip = _object.getTip();
    if (!reached(_game.until([&] { return tip.isShown() && tip.getAlpha() >= 1; }, 3, "the hover tip"), _screen))
        return;
    stop(_game, _visit, _screen);
    _game.moveTo(790, 10);
    EXPECT_TRUE(_game.until([&] { return !tip.isOwnVisible(); }, 3, "the hover tip leaving")) << _screen;
}

// Every house's hover tip (the depot, the well, the car, the airplane, the
// production houses) and,
// where the level has one, a plot's: the plot of the lowest house kind, or
// with _allPlots every plot shown, in the order of their house kinds and
// places.
void houseTips(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name, bool _plot, bool _allPlots) {
    for (cHouse* house : GameDriver::live<cHouse>()) {
        if (!house->isShown()) continue;
        std::string what;
        if (dynamic_cast<cDepot*>(house))
            what = "the depot";
        else if (dynamic_cast<cWell*>(house))
            what = "the well";
        else if (dynamic_cast<cCar*>(house))
            what = "the car";
        else if (dynamic_cast<cAirplane*>(house))
            what = "the airplane";
        else if (auto* production = dynamic_cast<cProductionHouse*>(house))
            what = std::string("the ") + getProdHouseName(production->getKind()) + " house";
        else
            continue;
        std::string label = _name;
        label += ": tip of ";
        label += what;
        hoverTip(_game, _visit, *house, label);
    }
    if (!_plot) return;
    // The set's order is the plots' addresses, which differ from run to run.
    std::vector<cHousePlace*> plots;
    for (cHousePlace* place : cHousePlace::allPlaces)
        if (place->isShown() && place->isEnabled()) plots.push_back(place);
    std::sort(plots.begin(), plots.end(), [](const cHousePlace* _a, const cHousePlace* _b) {
        return _a->getKind() != _b->getKind() ? _a->getKind() < _b->getKind()
                                              : _a->getPlaceIndex() < _b->getPlaceIndex();
    });
    if (plots.empty()) {
        missed(_name + ": tip of a plot", "the level shows no plot");
        return;
    }
    if (!_allPlots) {
        hoverTip(_game, _visit, *plots.front(), _name + ": tip of a plot");
        return;
    }
    for (cHousePlace* plot : plots)
        hoverTip(_game, _visit, *plot,
                 _name + ": tip of the " + getProdHouseName(plot->getKind()) + " plot on place " +
                     std::to_string(plot->getPlaceIndex()));
}

// One animal of those falling in, the highest still in the sky, moved
// sideways to fall through the middle of the HUD's bar above the field:
// where a fall meets a bar does not hang on where the level drops its
// animals.
// Returns the animal and where it would have landed, for it to land there
// again once it has passed the bar (the field after the fall stays as the
// level's own random sequence makes it); null when none was moved.
std::pair<cPet<cPicture>*, Vector2> steerUnderBar() {
    std::vector<cControl*>& list = shownList();
    list.clear();
    UI::forEachShownControl([](cControl* _c) { shownList().push_back(_c); });
    cLevel* level = cLevel::getInstance();
    if (!level) return {};
    cPet<cPicture>* highest = nullptr;
    for (cControl* c : list)
        if (auto* pet = dynamic_cast<cPet<cPicture>*>(c);
            pet && pet->isCountedAsFalling() && pet->isVisible() &&
            (!highest || pet->getHeightOffset() > highest->getHeightOffset()))
            highest = pet;
    if (!highest) return {};
    // Its ground point (where it lands); it is drawn its height above.
    const Vector2 ground = highest->getPosition();
    const cControl* bar = nullptr;
    for (cControl* c : list)
        if (inHud(*c) && c->getPicture() && c->getSize().x * c->getSize().y >= 20000 && c->getPosition().y < ground.y &&
            (!bar || c->getPosition().y < bar->getPosition().y))
            bar = c;
    if (!bar) return {};
    // Its middle, kept over the meadow where the animal walks once down.
    const Rect& zone = level->getGrassZone().OutsideRect;
    const Float x = std::clamp(bar->getPosition().x, std::min(zone.x1, zone.x2), std::max(zone.x1, zone.x2));
    highest->setPosition(Vector2(x, ground.y));
    return {highest, ground};
}

// The level's first moments: its animals falling in through the sky,
// visited as the first one starts down, and again when one of them passes
// a bar of the HUD (one of them is steered to fall through it).
void animalsFalling(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name) {
    // 0: none falling, 1: one falling, 2: one falling over a bar.
    auto falling = [] {
        std::vector<cControl*>& list = shownList();
        list.clear();
        UI::forEachShownControl([](cControl* _c) { shownList().push_back(_c); });
        std::vector<const cControl*> bars;
        for (cControl* c : list)
            if (inHud(*c) && c->getPicture() && c->getSize().x * c->getSize().y >= 20000) bars.push_back(c);
        int state = 0;
        for (cControl* c : list) {
            auto* pet = dynamic_cast<cPet<cPicture>*>(c);
            if (!pet || !pet->isCountedAsFalling() || pet->getFallingDelay() > 0 || !pet->isVisible()) continue;
            state = std::max(state, 1);
            // Where the animal is drawn: above its ground point by its height.
            const iGraphics::sSprite& sprite = pet->getSprite();
            const Vector2 p((sprite.m_topLeft.x + sprite.m_bottomRight.x) / 2,
                            (sprite.m_topLeft.y + sprite.m_bottomRight.y) / 2);
            const Vector2 half = pet->getSize() / 2;
            for (const cControl* bar : bars) {
                const Vector2 b = bar->getPosition(), bh = bar->getSize() / 2;
                if (std::abs(p.x - b.x) < half.x + bh.x && std::abs(p.y - b.y) < half.y + bh.y) state = 2;
            }
        }
        return state;
    };
    if (!reached(_game.until([&] { return falling() > 0; }, 4, "an animal falling"), _name)) return;
    _visit(_name);
    const auto [steered, landing] = steerUnderBar();
    // Visited as the fall crosses the bar; the fall goes on to the ground.
    bool crossed = false;
    for (int frame = 0, state = 1; frame < 200 && (state = falling()) != 0; ++frame) {
        if (state == 2 && !crossed) {
            crossed = true;
            _visit(_name + ", over the HUD");
            if (steered && cView::isValid(steered) && steered->isCountedAsFalling()) steered->setPosition(landing);
        }
        _game.step();
    }
    if (!crossed) missed(_name + ", over the HUD", "no animal's fall crossed a bar of the HUD");
}

// A click on open ground near the field's middle (with _skip, as many such
// points further on): the well throws its drop.
void waterBeside(GameDriver& _game, cLevel& _level, int _skip = 0) {
    const cMovingZone& zone = _level.getGrassZone();
    const Rect& r = zone.OutsideRect;
    for (Float y = (r.y1 + r.y2) / 2; y < r.y2; y += 30)
        for (Float x = (r.x1 + r.x2) / 2; x < r.x2; x += 40)
            if (zone.isInside(Vector2(x, y)) && _skip-- <= 0) {
                _game.clickAt(x, y);
                return;
            }
}

void pointingTip(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _screen, eTip _tip,
                 const std::function<void()>& _bring, Float _wait = 5);

// The depot full to its capacity, with a good of another kind on each place
// it lays its goods out on: its rows of goods as they stand on the field.
void depotFull(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name, bool _withTip) {
    cDepot* depot = cDepot::getInstance();
    if (!depot) {
        missed(_name, "the level has no depot");
        return;
    }
    auto fill = [&] {
        for (Int kind = 0; kind < PRODUCT_COUNT && depot->canAddProduct(static_cast<eProduct>(kind), 1); ++kind)
            if (!goodHas(kind, GOOD_CAGED)) depot->addProduct(static_cast<eProduct>(kind), 1);
        for (Int kind = 0; kind < PRODUCT_COUNT; ++kind)
            while (depot->canAddProduct(static_cast<eProduct>(kind), 1))
                depot->addProduct(static_cast<eProduct>(kind), 1);
    };
    auto empty = [&] {
        for (Int kind = 0; kind < PRODUCT_COUNT; ++kind)
            depot->removeProducts(static_cast<eProduct>(kind), depot->counts[kind]);
    };
    fill();
    stop(_game, _visit, _name);
    // At the top upgrade: its rows with a count on every box (a kind more
    // than it has places, as many of each as fit), then the most it holds of
    // one kind, its longest count.
    const UInt upgrade = depot->getUpgrade();
    empty();
    depot->setUpgrade(static_cast<UInt>(cLevel::UPGRADE_LEVELS) - 1);
    std::vector<eProduct> kinds;
    for (Int kind = 0; kind < PRODUCT_COUNT && kinds.size() <= depot->getProductPlaces().size(); ++kind)
        if (!goodHas(kind, GOOD_CAGED)) kinds.push_back(static_cast<eProduct>(kind));
    for (bool added = true; added;) {
        added = false;
        for (eProduct kind : kinds)
            if (depot->canAddProduct(kind, 1)) {
                depot->addProduct(kind, 1);
                added = true;
            }
    }
    stop(_game, _visit, _name + ", a count on every box");
    empty();
    while (depot->canAddProduct(PRODUCT_WOOL, 1)) depot->addProduct(PRODUCT_WOOL, 1);
    stop(_game, _visit, _name + ", one kind at the top upgrade");
    empty();
    depot->setUpgrade(upgrade);
    fill();
    if (!_withTip) return;
    // A good on the field clicked while the depot is full brings the tip
    // that points at the depot (asked for as that click asks for it).
    cProduct* good = nullptr;
    for (cProduct* product : cProduct::liveProducts)
        if (product && product->isVisible() && !product->isFuel() && !depot->canAddProduct(product->type, 1)) {
            good = product;
            break;
        }
    // With no good lying there the tip is brought as such a click brings it:
    // at the depot.
    pointingTip(_game, _visit, _name + ", its tip", Tip_DepotIsFullness, [&] {
        if (good) {
            (void)cProduct::depotFullTipRequest(good);
            return;
        }
        const Vector2 at = depot->getGroundPos();
        if (cTutorial* tutorial = cTutorial::getInstance())
            (void)tutorial->tryShowTip(Tip_DepotIsFullness, cLevel::getInstance(), &at, TIP_BLOCKING);
    });
}

// A good lying just above the depot's rows of goods (the depot as
// depotFull leaves it), with its tip as the good brings it: the tip keeps
// off the rows a player reads the stock on. Then the good goes.
void goodTipByTheDepot(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name) {
    cDepot* depot = cDepot::getInstance();
    bool any = false;
    qvtest::sRect rows{};
    if (depot)
        for (cBoxPic* box : depot->getBoxes())
            if (box && box->isVisible())
                for (cControl* part : {static_cast<cControl*>(box), static_cast<cControl*>(&box->getBoxPicture())}) {
                    const qvtest::sRect r = qvtest::spriteRect(part->getSprite());
                    rows = any ? qvtest::sRect{std::min(rows.left, r.left), std::min(rows.top, r.top),
                                               std::max(rows.right, r.right), std::max(rows.bottom, r.bottom)}
                               : r;
                    any = true;
                }
    if (!any) {
        missed(_name, "the depot shows no goods");
        return;
    }
    auto* good = new cProduct(PRODUCT_WOOL, true);
    const Vector2 ground((rows.left + rows.right) / 2, rows.top);
    good->setPosition(ground);
    const qvtest::sRect drawn = qvtest::spriteRect(good->getSprite());
    good->setPosition(Vector2(ground.x, ground.y + rows.top - 2 - drawn.bottom));
    good->show();
    good->enable();
    // Asked for as the good asks for it once it has lain a second.
    pointingTip(_game, _visit, _name, good->getProductTip(), [&] {
        const Vector2 at = good->getGroundPos();
        if (cTutorial* tutorial = cTutorial::getInstance())
            (void)tutorial->tryShowTip(good->getProductTip(), good, &at, TIP_FLYING);
    });
    if (cProduct::isExist(good)) {
        good->hide();
        discard(good, String("goodTipByTheDepot"));
    }
    _game.step();
}

// A trade screen: its building clicked where it is drawn, visited, left.
template <class tBuilding, class tScreen>
void tradeScreen(GameDriver& _game, const ScreenVisitor& _visit, cLevel& _level, tBuilding* _building,
                 const std::string& _screen) {
    if (!_building || !_building->isShown()) {
        missed(_screen, "the level shows no such building");
        return;
    }
    const Vector2 at = _building->getGroundPos() + _building->getFieldOffset();
    _game.clickAt(at.x, at.y);
    // Nearly faded in over the level that fades out: what of the field is
    // still drawn lies under it.
    if (reached(_game.until(
                    [] {
                        const tScreen* screen = tScreen::getInstance();
                        return screen && screen->isVisible() && screen->getRootAlpha() >= 0.9f &&
                               screen->getFadeState() != 0;
                    },
                    3, "the trade screen fading in"),
                _screen + " opening"))
        _visit(_screen + " opening");
    if (!reached(_game.until([] { return tScreen::getInstance() && tScreen::getInstance()->isReady(); }, 3,
                             "the trade screen"),
                 _screen))
        return;
    stopWithTips(_game, _visit, _screen);
    tScreen::onCancelButton(nullptr);
    EXPECT_TRUE(_game.until([&] { return _level.isReady(); }, 5, "the level after " + _screen));
}

// ---- The tutorial's tips that point at what has a price or buttons, and a
// tip with a question up.

// The tutorial's tip _tip brought again by _bring (the player has not seen
// it): visited as it stands, then put away and recorded as seen.
void pointingTip(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _screen, eTip _tip,
                 const std::function<void()>& _bring, Float _wait) {
    cTutorial* tutorial = cTutorial::getInstance();
    if (!tutorial) {
        missed(_screen, "the screen has no tutorial");
        return;
    }
    if (tutorial->getActiveTip()) tutorial->hideTip(tutorial->getActiveTip(), true);
    tutorial->forget(_tip);
    if (_bring) _bring();
    tutorialTip(_game, _visit, _screen, _tip, _wait);
    tutorial->complete(_tip);
}

// A click on the field with the well empty: the well's mark over it.
void wellMark(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name, cLevel& _level) {
    cWell* well = cWell::getInstance();
    if (!well || !well->isShown()) {
        missed(_name + ": the empty well's mark", "the level shows no well");
        return;
    }
    // A well that waters by itself is never empty.
    if (well->getUpgrade() >= cWell::AUTO_LEVEL) return;
    const Float water = well->getWater();
    well->setWater(0);
    // A click that lands on something lying there waters nothing: the
    // next point of open ground then.
    for (int attempt = 0; attempt < 5 && !(well->getArrow() && well->getArrow()->isVisible()); ++attempt) {
        waterBeside(_game, _level, attempt * 3);
        _game.step(10);
        // The tip the click brings (the empty well's) is a stop of its own.
        if (cTutorial* tutorial = cTutorial::getInstance(); tutorial && tutorial->getActiveTip())
            tutorial->hideTip(tutorial->getActiveTip(), true);
        _game.step();
    }
    if (well->getArrow() && well->getArrow()->isVisible())
        _visit(_name + ": the empty well's mark");
    else
        missed(_name + ": the empty well's mark", "a click on the field with the well empty showed no mark");
    if (cTutorial* tutorial = cTutorial::getInstance(); tutorial && tutorial->getActiveTip())
        tutorial->hideTip(tutorial->getActiveTip(), true);
    well->setWater(water);
}

// In a level: the tips at a production house's and the well's upgrade
// buttons (their prices beside them), the tip at the empty well (its refill
// price beside it) and the mark the empty well shows when the player waters
// with it.
void pointingTips(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name, cLevel& _level) {
    // A building's upgrade button, shown once the shop has sold more than
    // the building stands at (for the visit the player's upgrade is raised,
    // and the other buildings' buttons are put away, so that the tip comes
    // at this one): the tip comes by itself. A production house's, and the
    // well's, whose price stands beside it at the ground.
    std::vector<std::pair<cHouse*, std::string>> upgradable;
    for (cHouse* house : GameDriver::live<cHouse>())
        if (dynamic_cast<cProductionHouse*>(house) && house->isShown() && !house->isFalling() &&
            house->getUpgradeButton()) {
            upgradable.emplace_back(house, ": tip of an upgrade button");
            break;
        }
    if (upgradable.empty()) missed(_name + ": tip of an upgrade button", "the level shows no production house");
    if (cWell* well = cWell::getInstance();
        well && well->isShown() && well->getUpgradeButton() && well->getUpgrade() + 1 < cWell::AUTO_LEVEL)
        upgradable.emplace_back(well, ": tip of the well's upgrade button");
    for (const auto& [house, stop] : upgradable) {
        const WString key = modeKey(cUpgrade::itemNames[house->getItem()]);
        const UInt bought = cProfile::getUInt(key);
        cProfile::setUInt(key, std::max(bought, house->getUpgrade() + 2));
        for (cUpgradeButton* button : cUpgradeButton::allButtons)
            if (button != house->getUpgradeButton()) button->hide();
        house->getUpgradeButton()->updateButton();
        pointingTip(_game, _visit, _name + stop, Tip_UpgradeButton, {});
        cProfile::setUInt(key, bought);
        for (cUpgradeButton* button : cUpgradeButton::allButtons) button->updateButton();
    }
    cWell* well = cWell::getInstance();
    if (!well || !well->isShown()) {
        missed(_name + ": tip of the empty well", "the level shows no well");
        return;
    }
    const Float water = well->getWater();
    // The tip comes with the first click on the field in a row of quick
    // ones, and again with every fifth; a click that lands on a good or an
    // animal is no click on the field, so each goes to the next point of
    // open ground.
    auto waterEmpty = [&] {
        cProfile::setUInt(modeKey(u"TipWaterWellEmptyCount"), 0);
        well->setWater(0);
        for (int click = 0; click < 12; ++click) {
            const cTutorial* tutorial = cTutorial::getInstance();
            if (tutorial && tutorial->getActiveTip()) break;
            waterBeside(_game, _level, click);
            _game.step(5);
        }
    };
    pointingTip(_game, _visit, _name + ": tip of the empty well", Tip_WellWaterEmpty, waterEmpty);
    well->setWater(water);
    wellMark(_game, _visit, _name, _level);
}

// The rubble's tip at each plot under rubble, offered on the plot's frame
// while an animal that clears it is on the field.
void rubbleTips(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name) {
    for (cHousePlace* plot : cHousePlace::allPlaces)
        if (plot->isShown() && plot->isBroken() && !plot->isFalling())
            pointingTip(_game, _visit,
                        _name + ": tutorial's tip at the rubble on place " + std::to_string(plot->getPlaceIndex()),
                        Tip_Zaval, [&] { (void)cHousePlace::showHelpTip(plot); });
}

// The intruder's tip, shown by the intruder on its frame (with _itsTip),
// then the tip at the cage it leaves once caught. Without _itsTip the walk
// waits a while for the intruder the level sends and takes the cage away
// after its tip; with it a field without one is left as it is.
void intruderTips(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name, bool _itsTip) {
    cTutorial* tutorial = cTutorial::getInstance();
    auto onField = []() -> cEnemy* {
        for (cEnemy* enemy : GameDriver::live<cEnemy>())
            if (enemy && !enemy->isGone() && enemy->isShown() && enemy->isOnGround()) return enemy;
        return nullptr;
    };
    if (!tutorial) return;
    // A level that sends none in a minute shows no cage.
    if (!_itsTip && !onField()) (void)_game.until([&] { return onField() != nullptr; }, 60, "an intruder");
    cEnemy* enemy = onField();
    if (!enemy) return;
    if (_itsTip) pointingTip(_game, _visit, _name + ": tutorial's tip at the intruder", Tip_Bear, {});
    tutorial->forget(Tip_CagedEnemy);
    enemy->catchEnemy();
    tutorialTip(_game, _visit, _name + ": tutorial's tip at the cage", Tip_CagedEnemy);
    tutorial->complete(Tip_CagedEnemy);
    if (_itsTip) return;
    // The cage goes with its tip: what the walk visits next stands as the
    // level left it.
    if (tutorial->getActiveTip()) tutorial->hideTip(tutorial->getActiveTip(), true);
    std::vector<cProduct*> cages;
    for (cProduct* good : cProduct::liveProducts)
        if (dynamic_cast<cCagedEnemy*>(good) && good->isVisible()) cages.push_back(good);
    for (cProduct* cage : cages) {
        cage->hide();
        discard(cage, String("intruderTips"));
    }
    _game.step();
}

// The tutorial's tips on the field's buildings and plots, each brought
// again as the game offers it and visited as it stands: the tip of every
// production house that stands idle (its first good put into the depot
// where the tip waits for it), the car's and the airplane's own tips, the
// tip at each animal on the field, the animal shop's tip (the money raised
// to the first animal's price) and the tip at every free plot in turn (the
// money raised to the plot's price): where a tip stands and what lies
// around it differ from building to building and from plot to plot.
void fieldTips(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name, bool _buyTip) {
    cTutorial* tutorial = cTutorial::getInstance();
    cStatusPanel* hud = cStatusPanel::getInstance();
    if (!tutorial || !hud) {
        missed(_name + ": tips of the field", "the level has no tutorial or no HUD");
        return;
    }
    cDepot* depot = cDepot::getInstance();
    std::vector<cProductionHouse*> houses;
    for (cHouse* house : GameDriver::live<cHouse>())
        if (auto* production = dynamic_cast<cProductionHouse*>(house);
            production && production->isShown() && !production->isFalling())
            houses.push_back(production);
    std::sort(houses.begin(), houses.end(), [](const cProductionHouse* _a, const cProductionHouse* _b) {
        return _a->getPlaceIndex() < _b->getPlaceIndex();
    });
    for (cProductionHouse* house : houses) {
        const sHouseKind& row = HOUSE_TABLE[house->getKind()];
        std::string screen = _name;
        screen.append(": tutorial's tip of the ").append(getProdHouseName(house->getKind())).append(" house");
        if (house->isBusy()) {
            missed(screen, "the house is at work");
            continue;
        }
        pointingTip(_game, _visit, screen, row.tip, [&] {
            const eProduct first = house->getInput(0).good;
            if ((row.flags & HOUSE_TIP_NEEDS_INPUT) && depot && goodKind(first) && depot->counts[first] == 0 &&
                depot->canAddProduct(first, 1))
                depot->addProduct(first, 1);
            // The house offers it on its frame until the player has had it.
            (void)cProductionHouse::showHelpTip(house);
        });
    }
    // The vehicles' own tips, each pointing at its vehicle as it stands
    // idle: the vehicle offers it on its frame until the player has had it.
    if (cCar* car = cCar::getInstance(); car && car->isShown() && !car->isBusy())
        pointingTip(_game, _visit, _name + ": tutorial's tip of the car", Tip_CarHouse,
                    [] { (void)cCar::showHelpTip(nullptr); });
    if (cAirplane* airplane = cAirplane::getInstance(); airplane && airplane->isShown() && !airplane->isBusy())
        pointingTip(_game, _visit, _name + ": tutorial's tip of the airplane", Tip_AirplaneHouse,
                    [] { (void)cAirplane::showHelpTip(nullptr); });
    // The tips of what moves, each at the animal as it stands at this
    // moment (where a tip pointing anywhere on the field may stand is
    // TipPlacementDemoTests' matter): an animal's landing and hunger
    // (one layout, at one point).
    std::vector<cProductionPet*> animals;
    for (cProductionPet* pet : GameDriver::live<cProductionPet>())
        if (pet && pet->isVisible() && pet->isOnGround()) animals.push_back(pet);
    if (animals.empty()) missed(_name + ": tutorial's tip at an animal", "no animal stands on the field");
    // Each kind's tip as it lands (once per kind: it shows for the first
    // of the kind) and the tip of every animal's hunger.
    std::set<Int> landed;
    for (size_t i = 0; i < animals.size(); ++i) {
        // One may have gone meanwhile (an intruder took it).
        if (!cRegistry<cProductionPet>::isAlive(animals[i])) continue;
        const sAnimalKind* kind = animalKind(animals[i]->getPetKind());
        if (!kind) continue;
        cProductionPet* animal = animals[i];
        std::string screen = _name;
        screen.append(": tutorial's tip at animal ").append(std::to_string(i + 1));
        screen.append(" (").append(WString(kind->name).narrow()).append(")");
        if (kind->tip != TIP_NONE && landed.insert(kind->tip).second)
            pointingTip(_game, _visit, screen + " as it lands", kind->tip, [&] {
                if (!cRegistry<cProductionPet>::isAlive(animal)) return;
                Vector2 point = animal->getGroundPosition();
                (void)tutorial->tryShowTip(kind->tip, cLevel::getInstance(), &point, TIP_BLOCKING);
            });
        pointingTip(_game, _visit, screen, kind->hungryTip, [&] {
            if (!cRegistry<cProductionPet>::isAlive(animal)) return;
            Vector2 point = animal->getGroundPosition();
            (void)tutorial->tryShowTip(kind->hungryTip, cLevel::getInstance(), &point, TIP_BLOCKING);
        });
    }
    // The cat's and the dog's tips, each shown by the animal itself on its
    // frame until the player has had it.
    for (const bool cat : {true, false}) {
        cServicePet* pet = nullptr;
        if (cat) {
            for (cEnemyDestroying* object : GameDriver::live<cEnemyDestroying>())
                if (auto* found = dynamic_cast<cCat*>(object); found && found->isVisible() && found->isOnGround())
                    pet = found;
        } else {
            for (cDog* found : GameDriver::live<cDog>())
                if (found->isVisible() && found->isOnGround()) pet = found;
        }
        if (pet)
            pointingTip(_game, _visit, _name + (cat ? ": tutorial's tip at the cat" : ": tutorial's tip at the dog"),
                        cat ? Tip_Cat : Tip_Dog, {});
    }
    intruderTips(_game, _visit, _name, true);
    const ULong money = hud->getMoney();
    if (_buyTip) {
        hud->changeMoney(std::max<ULong>(money, hud->getCost(hud->getBuyTipButton())));
        pointingTip(_game, _visit, _name + ": tip of the animal shop",
                    isStoryMode ? Tip_BuyPetsButton : Tip_BuyPetsButton2, {}, cStatusPanel::BUY_TIP_STORY + 5);
        hud->changeMoney(money);
    }
    rubbleTips(_game, _visit, _name);
    std::vector<cHousePlace*> plots;
    for (cHousePlace* plot : cHousePlace::allPlaces)
        if (plot->isShown() && plot->isEnabled() && !plot->isBroken() && !plot->isBought() && !plot->isFalling())
            plots.push_back(plot);
    std::sort(plots.begin(), plots.end(), [](const cHousePlace* _a, const cHousePlace* _b) {
        return _a->getKind() != _b->getKind() ? _a->getKind() < _b->getKind()
                                              : _a->getPlaceIndex() < _b->getPlaceIndex();
    });
    for (cHousePlace* plot : plots) {
        std::string screen = _name;
        screen.append(": tutorial's tip at the ")
            .append(getProdHouseName(plot->getKind()))
            .append(" plot on place ")
            .append(std::to_string(plot->getPlaceIndex()));
        hud->changeMoney(std::max<ULong>(money, plot->getPrice()));
        // The plot offers it on its frame; asked here first, before any
        // other plot's frame offers it at its own.
        pointingTip(_game, _visit, screen, Tip_HousePlace, [&] { (void)cHousePlace::showHelpTip(plot); });
        hud->changeMoney(money);
    }
}

// The level's buildings falling in after its start panel: visited every few
// frames while one of them is in the air, until all have landed.
void buildingsFalling(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name) {
    auto inTheAir = [] {
        for (cHouse* house : GameDriver::live<cHouse>())
            if (house->isShown() && house->isFalling() && house->getFallingDelay() <= 0) return true;
        return false;
    };
    if (!reached(_game.until(inTheAir, 3, "a building falling"), _name)) return;
    for (int frame = 0; frame < 300 && cHouse::fallingCount > 0; ++frame) {
        if (frame % 3 == 0 && inTheAir()) _visit(_name);
        _game.step();
    }
}

// A map's tip (_tip, brought again) standing as the player picks the open
// level _level: the question "Start this level?" comes up, is visited, and
// answered no; the tip is put away.
void tipWithQuestion(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _mode, eTip _tip, Int _level) {
    const std::string screen = _mode + ": map, a tip with the question to start a level up";
    cTutorial* tutorial = cTutorial::getInstance();
    cMap* map = cMap::getInstance();
    cLevelInfo* line = GameDriver::mapLineOf(_level);
    if (!tutorial || !map || !line) {
        missed(screen, "the map has no tutorial or no line of the level");
        return;
    }
    if (tutorial->getActiveTip()) tutorial->hideTip(tutorial->getActiveTip(), true);
    tutorial->forget(_tip);
    if (!reached(_game.until(
                     [&] {
                         const iTip* shown = tutorial->getActiveTip();
                         return shown && tutorial->getActiveTipId() == _tip && shown->getAlpha() >= 1;
                     },
                     5, "the tip"),
                 screen))
        return;
    _game.click(*line);
    if (!reached(_game.until([&] { return map->getQuestion() && map->getQuestion()->isIdle(); }, kLong, "the question"),
                 screen))
        return;
    stop(_game, _visit, screen);
    _game.click(*map->getQuestion()->getNoButton());
    EXPECT_TRUE(_game.until(GameDriver::mapReady, kLong, "the map after the question")) << screen;
    tutorial->hideTip(_tip, true);
    tutorial->complete(_tip);
}

// ---- The trade screens' tutorial tips, each in the state a player meets
// it: the screen's own tip as it opens, then the tips of its buttons.

// The kinds of goods a level has: what its production houses and plots make
// and take, what its animals give and what its airplane sells.
std::vector<eProduct> levelGoods(const cLevel& _level) {
    std::vector<bool> has(static_cast<size_t>(PRODUCT_COUNT), false);
    auto take = [&](const sHouseKind* _row) {
        if (!_row) return;
        if (!_row->output.isAnimal() && _row->output.good != PRODUCT_NONE)
            has[static_cast<size_t>(_row->output.good)] = true;
        for (const sHouseStuff& input : _row->inputs)
            if (!input.isAnimal() && input.good != PRODUCT_NONE) has[static_cast<size_t>(input.good)] = true;
    };
    for (cHouse* house : GameDriver::live<cHouse>())
        if (auto* production = dynamic_cast<cProductionHouse*>(house); production && house->isShown())
            take(houseKind(production->getKind()));
    for (const cHousePlace* plot : cHousePlace::allPlaces)
        if (plot->isShown()) take(houseKind(plot->getKind()));
    for (cProductionPet* pet : cProductionPet::REGISTRY::storage)
        if (const sAnimalKind* row = animalKind(pet->getPetKind()); row && row->product != PRODUCT_NONE)
            has[static_cast<size_t>(row->product)] = true;
    std::vector<eProduct> goods;
    for (Int kind = 0; kind < PRODUCT_COUNT; ++kind)
        if ((has[static_cast<size_t>(kind)] || _level.isFromMarketProductAccesible(static_cast<eProduct>(kind))) &&
            !goodHas(kind, GOOD_CAGED))
            goods.push_back(static_cast<eProduct>(kind));
    return goods;
}

// The depot holding two of each of _kinds and nothing else; what it held is
// handed back for restoreDepot.
std::vector<UInt> stockDepot(cDepot& _depot, const std::vector<eProduct>& _kinds) {
    std::vector<UInt> held(_depot.counts, _depot.counts + PRODUCT_COUNT);
    for (Int kind = 0; kind < PRODUCT_COUNT; ++kind)
        if (_depot.counts[kind] != 0) _depot.removeProducts(static_cast<eProduct>(kind), _depot.counts[kind]);
    for (eProduct kind : _kinds)
        if (_depot.canAddProduct(kind, 2)) _depot.addProduct(kind, 2);
    return held;
}

void restoreDepot(cDepot& _depot, const std::vector<UInt>& _held) {
    for (Int kind = 0; kind < PRODUCT_COUNT; ++kind)
        if (_depot.counts[kind] != 0) _depot.removeProducts(static_cast<eProduct>(kind), _depot.counts[kind]);
    for (Int kind = 0; kind < PRODUCT_COUNT; ++kind)
        if (const UInt count = _held[static_cast<size_t>(kind)]; count != 0)
            _depot.addProduct(static_cast<eProduct>(kind), count);
}

// The trade screen of _building opened by a click where it is drawn.
template <class tScreen, class tBuilding>
bool openTradeScreen(GameDriver& _game, tBuilding& _building, const std::string& _screen) {
    const Vector2 at = _building.getGroundPos() + _building.getFieldOffset();
    _game.clickAt(at.x, at.y);
    return reached(_game.until(
                       [] {
                           const tScreen* screen = tScreen::getInstance();
                           return screen && screen->isVisible() && screen->getRootAlpha() >= 1;
                       },
                       3, "the trade screen"),
                   _screen);
}

template <class tScreen>
void closeTradeScreen(GameDriver& _game, cLevel& _level, const std::string& _screen) {
    if (tScreen::getInstance() && tScreen::getInstance()->isVisible()) {
        (void)_game.until([] { return tScreen::getInstance()->isReady(); }, 3, "the trade screen");
        tScreen::onCancelButton(nullptr);
    }
    EXPECT_TRUE(_game.until([&] { return _level.isReady(); }, 5, "the level after the trade screen")) << _screen;
}

// The car screen's tips: its own as it opens, then the sell-one and the
// sell-all buttons', with the depot holding every kind of goods the level
// has (the most rows), then with one kind (a single row).
void carScreenTips(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name, cLevel& _level) {
    cCar* car = cCar::getInstance();
    cDepot* depot = cDepot::getInstance();
    cTutorial* tutorial = cTutorial::getInstance();
    if (!car || !car->isShown() || !depot || !tutorial) {
        missed(_name + ": car screen, its tip", "the level shows no car, no depot or no tutorial");
        return;
    }
    const std::vector<eProduct> goods = levelGoods(_level);
    if (goods.empty()) {
        missed(_name + ": car screen, its tip", "the level has no goods");
        return;
    }
    const std::pair<std::string, std::vector<eProduct>> states[] = {{"every kind of goods", goods},
                                                                    {"one kind of goods", {goods.front()}}};
    bool first = true;
    for (const auto& [what, kinds] : states) {
        std::string screen = _name;
        screen += ": car screen with ";
        screen += what;
        if (tutorial->getActiveTip()) tutorial->hideTip(tutorial->getActiveTip(), true);
        for (eTip tip : {Tip_DepotInside, Tip_DepotSell1Button, Tip_DepotSellMaxButton})
            if (first || tip != Tip_DepotInside) tutorial->forget(tip);
        const std::vector<UInt> held = stockDepot(*depot, kinds);
        if (openTradeScreen<cCarScreen>(_game, *car, screen)) {
            if (first) tutorialTip(_game, _visit, _name + ": car screen, its tip", Tip_DepotInside);
            tutorialTip(_game, _visit, screen + ", tip of a sell-one button", Tip_DepotSell1Button);
            tutorialTip(_game, _visit, screen + ", tip of a sell-all button", Tip_DepotSellMaxButton);
        }
        for (eTip tip : {Tip_DepotInside, Tip_DepotSell1Button, Tip_DepotSellMaxButton}) tutorial->complete(tip);
        closeTradeScreen<cCarScreen>(_game, _level, screen);
        restoreDepot(*depot, held);
        first = false;
    }
    // The screen cancelled as each of its buttons' tips comes up, before the
    // tip stands: the level after it, a second later.
    for (eTip coming : {Tip_DepotSell1Button, Tip_DepotSellMaxButton}) {
        std::string screen = _name;
        screen += coming == Tip_DepotSell1Button ? ": car screen cancelled as its sell-one tip comes up"
                                                 : ": car screen cancelled as its sell-all tip comes up";
        if (tutorial->getActiveTip()) tutorial->hideTip(tutorial->getActiveTip(), true);
        tutorial->forget(coming);
        if (coming == Tip_DepotSellMaxButton) tutorial->complete(Tip_DepotSell1Button);
        const std::vector<UInt> held = stockDepot(*depot, goods);
        if (openTradeScreen<cCarScreen>(_game, *car, screen) &&
            reached(_game.until([&] { return tutorial->getActiveTip() && tutorial->getActiveTipId() == coming; }, 5,
                                "the tip coming up"),
                    screen)) {
            _game.click(*cCarScreen::getInstance()->getCancelButton());
            if (reached(_game.until([&] { return _level.isReady(); }, 5, "the level after the car screen"), screen)) {
                (void)_game.runFor(1);
                _visit(screen);
            }
        }
        if (tutorial->getActiveTip()) tutorial->hideTip(tutorial->getActiveTip(), true);
        for (eTip tip : {Tip_DepotInside, Tip_DepotSell1Button, Tip_DepotSellMaxButton}) tutorial->complete(tip);
        closeTradeScreen<cCarScreen>(_game, _level, screen);
        restoreDepot(*depot, held);
    }
}

// The airplane screen's tips: its own as it opens, then its buy buttons'.
void airplaneScreenTips(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name, cLevel& _level) {
    cAirplane* airplane = _level.isAirplaneAccessible() ? cAirplane::getInstance() : nullptr;
    cTutorial* tutorial = cTutorial::getInstance();
    const std::string screen = _name + ": airplane screen";
    if (!airplane || !airplane->isShown() || !tutorial) {
        missed(screen + ", its tip", "the level shows no airplane or no tutorial");
        return;
    }
    if (tutorial->getActiveTip()) tutorial->hideTip(tutorial->getActiveTip(), true);
    for (eTip tip : {Tip_AirplaneInside, Tip_AirplaneBuyButtons}) tutorial->forget(tip);
    if (openTradeScreen<cAirplaneScreen>(_game, *airplane, screen)) {
        tutorialTip(_game, _visit, screen + ", its tip", Tip_AirplaneInside);
        tutorialTip(_game, _visit, screen + ", tip of a buy button", Tip_AirplaneBuyButtons);
    }
    for (eTip tip : {Tip_AirplaneInside, Tip_AirplaneBuyButtons}) tutorial->complete(tip);
    closeTradeScreen<cAirplaneScreen>(_game, _level, screen);
}

// Every tip the tutorial has, as a player who has seen none.
std::vector<Int> everyTip() {
    std::vector<Int> tips(static_cast<size_t>(TIP_COUNT));
    std::iota(tips.begin(), tips.end(), 0);
    return tips;
}

// The tutorial's tips of a level as they first show: every tip forgotten,
// the level run for _seconds with nobody playing, and each tip visited the
// first time it stands ("<name>: tip <its name> as it first shows"): the
// tips at what walks, and those a building, a vehicle, the depot, the well or
// rubble brings the first time it needs them; every tip is put away as its OK
// puts it away.
void firstTips(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name, Float _seconds,
               std::set<Int>& _visited, const std::function<bool()>& _until = {}) {
    cTutorial* tutorial = cTutorial::getInstance();
    if (!tutorial) {
        missed(_name + ": tips as they first show", "the level has no tutorial");
        return;
    }
    std::set<Int>& visited = _visited;
    int standing = 0;
    const auto frames = static_cast<int>(_seconds / tourOptions().frameSeconds);
    for (int frame = 0; frame < frames && !(_until && _until()); ++frame) {
        const iTip* shown = tutorial->getActiveTip();
        // A blocking tip stands once it blocks, or once it has stood a
        // second waiting for its block.
        standing = shown && shown->isVisible() && shown->getAlpha() >= 1 ? standing + 1 : 0;
        if (standing > 0 && (!tutorial->isBlockPending() || standing > 50)) {
            standing = 0;
            const eTip id = tutorial->getActiveTipId();
            if (visited.insert(id).second)
                _visit(_name + ": tip " + WString(getTipName(id)).narrow() + " as it first shows");
            tutorial->hideTip(id, true);
        }
        _game.step();
    }
}

// The pause menu's questions: the leave (Map) and the restart, each visited
// and answered No; the level runs on.
void pauseMenuQuestions(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _name, cLevel& _level) {
    _game.key(platform::dik::Escape);
    if (!reached(_game.until(GameDriver::pauseMenuReady, kLong, "the pause menu"), _name + ": pause menu")) return;
    cGameMenu* menu = cGameMenu::getInstance();
    const std::pair<cTextAnimButton*, const char*> buttons[] = {{menu->getMapButton(), "Map"},
                                                                {menu->getRestartButton(), "Restart"}};
    for (const auto& [button, label] : buttons) {
        const std::string screen = _name + ": pause menu, the question of " + label;
        _game.click(*button);
        if (!reached(_game.until([&] { return menu->getQuestion() && menu->getQuestion()->isIdle(); }, kLong,
                                 "the question"),
                     screen))
            return;
        stop(_game, _visit, screen);
        _game.click(*menu->getQuestion()->getNoButton());
        if (!reached(_game.until(GameDriver::pauseMenuReady, kLong, "the pause menu after No"), screen)) return;
    }
    _game.click(*menu->getResumeButton());
    (void)_game.until([&] { return _level.isReady(); }, 5, "the level after the pause menu");
}

// A level the walk does not play, entered as a player who reached it sees
// it: every tip as it first shows from its start, the field with the HUD,
// the tips that wait for the player (the upgrade buttons', the empty well's
// with its mark, the rubble's), the upgrade buttons' hover tips, goods lying
// at the upgrade buttons, the airplane screen after the airplane's upgrade,
// the depot full with its tip, the tip at the cage of an intruder caught
// (the first the level sends) and the tip of a good lying above the
// depot's goods; then left.
void laterLevel(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _mode, Int _index) {
    const std::string name = _mode + ": " + cLevels::getInstance()->records[static_cast<UInt>(_index)].Name.narrow();
    randomSeed(1);
    cGame* screen = _game.enterLevel(_index, everyTip());
    if (!screen) {
        missed(name + ": level with HUD", "the level did not open");
        return;
    }
    cLevel& level = *screen->getLevel();
    if (cTutorial* tutorial = cTutorial::getInstance())
        for (Int tip = 0; tip < TIP_COUNT; ++tip) tutorial->forget(static_cast<eTip>(tip));
    // The start panel, with the tips that come over it; then the level's
    // first seconds, long enough for the intruder the level sends.
    std::set<Int> visited;
    firstTips(_game, _visit, name, 20, visited, [] {
        const cLevelStartPanel* panel = cLevelStartPanel::getInstance();
        return panel && panel->isVisible() && panel->isAllLinesShown();
    });
    if (!reached(_game.confirmStartPanel(), name + ": level with HUD")) return;
    firstTips(_game, _visit, name, 30, visited);
    _game.seeTips();
    stop(_game, _visit, name + ": level with HUD");
    // The tips that wait for the player: at the upgrade buttons of a house
    // and of the well, at the empty well (with its mark), at the rubble.
    pointingTips(_game, _visit, name, level);
    rubbleTips(_game, _visit, name);
    upgradeButtonTips(_game, _visit, name, true);
    if (cAirplane* airplane = level.isAirplaneAccessible() ? cAirplane::getInstance() : nullptr;
        airplane && airplane->isShown() && airplane->getUpgrade() + 1 < static_cast<UInt>(cLevel::UPGRADE_LEVELS)) {
        cAirplane::onUpgrade(nullptr);
        _game.step(5);
        tradeScreen<cAirplane, cAirplaneScreen>(_game, _visit, level, airplane,
                                                name + ": airplane screen after its upgrade");
    }
    depotFull(_game, _visit, name + ": the depot full", true);
    // An intruder caught, the tip at its cage.
    intruderTips(_game, _visit, name, false);
    goodTipByTheDepot(_game, _visit, name + ": the depot full, tip of a good above its goods");
    // The questions of the pause menu, in the walk's last level.
    if (_index + 1 == static_cast<Int>(cLevels::getInstance()->records.size()))
        pauseMenuQuestions(_game, _visit, name, level);
    // Left unsaved: the next level is entered new, not this one resumed.
    level.setNoSave(true);
    EXPECT_TRUE(_game.leaveLevel()) << name;
}

// A level picked on the map: its start panel, the first tutorial tip, the
// HUD, the hover tips, the goals panel, the trade screens, the pause menu,
// then won by the scripted player: the finish panel and the awards.
bool level(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _mode, Int _index,
           const sLevelStops& _stops) {
    const std::string levelName = cLevels::getInstance()->records[static_cast<UInt>(_index)].Name.narrow();
    // Each level starts from the same random sequence, whatever the screens
    // before it took of it (resting on their buttons steps them): the field
    // a stop shows does not change with the walk before it.
    randomSeed(1);
    cGame* screen = _game.pickOnMap(_index);
    if (!screen) {
        missed(_mode + ": " + levelName + ": start panel", "the map did not open the level");
        return false;
    }
    cLevel& level = *screen->getLevel();
    const std::string name = _mode + ": " + levelName;
    auto shown = _game.until(
        [] {
            cLevelStartPanel* panel = cLevelStartPanel::getInstance();
            return panel && panel->isVisible() && panel->isIdle() && panel->isAllLinesShown();
        },
        kLong, "the start panel");
    if (!reached(shown, name + ": start panel")) return false;
    _visit(name + ": start panel");
    _game.click(*cLevelStartPanel::getInstance()->getOkButton());
    buildingsFalling(_game, _visit, name + ": buildings falling");
    animalsFalling(_game, _visit, name + ": animals falling");
    EXPECT_TRUE(_game.until([&] { return !level.isFallingObjects(); }, 10, "the field landing"));
    // The tutorial's first tip (the player is new).
    if (_stops.tip) {
        cTutorial* tutorial = cTutorial::getInstance();
        if (!tutorial)
            missed(name + ": tutorial tip", "the level has no tutorial");
        else if (reached(_game.until([&] { return tutorial->getActiveTip() != nullptr; }, 5, "a tip"),
                         name + ": tutorial tip"))
            stop(_game, _visit, name + ": tutorial tip");
    }
    // The tip at a free plot comes as soon as the money pays for one.
    if (_stops.plotHint) plotHint(_game, _visit, name + ": tip of a free plot");
    _game.seeTips(_stops.unseen);
    stop(_game, _visit, name + ": level with HUD");
    houseTips(_game, _visit, name, _stops.plotTip, _stops.allPlots);
    hoverTips(_game, _visit, name + ": level with HUD", inHud);
    if (_stops.pointingTips) pointingTips(_game, _visit, name, level);
    if (_stops.fieldTips) fieldTips(_game, _visit, name, _stops.buyTip);
    upgradeButtonTips(_game, _visit, name);

    // The goals panel, from the HUD's goals button.
    cStatusPanel* hud = cStatusPanel::getInstance();
    if (!hud || !hud->getAimButton()) {
        missed(name + ": goals panel", "the HUD has no goals button");
    } else {
        _game.click(*hud->getAimButton());
        cGameAimPanel* goals = cGameAimPanel::getInstance();
        if (reached(_game.until([&] { return goals && goals->isVisible() && goals->isIdle(); }, 5, "the goals panel"),
                    name + ": goals panel")) {
            stopWithTips(_game, _visit, name + ": goals panel");
            _game.click(*goals->getOkButton());
            (void)_game.until([&] { return level.isReady(); }, 5, "the level after the goals");
        }
    }
    // The trade screens the level has.
    if (_stops.airplane)
        tradeScreen<cAirplane, cAirplaneScreen>(_game, _visit, level,
                                                level.isAirplaneAccessible() ? cAirplane::getInstance() : nullptr,
                                                name + ": airplane screen");
    if (_stops.car) {
        // A drop still in flight from the well when the screen opens.
        waterBeside(_game, level);
        tradeScreen<cCar, cCarScreen>(_game, _visit, level, cCar::getInstance(), name + ": car screen");
    }
    if (_stops.tradeTips && _stops.airplane) airplaneScreenTips(_game, _visit, name, level);
    if (_stops.tradeTips && _stops.car) carScreenTips(_game, _visit, name, level);
    if (_stops.depotFull) depotFull(_game, _visit, name + ": the depot full", true);
    // The pause menu.
    _game.key(platform::dik::Escape);
    if (reached(_game.until(GameDriver::pauseMenuReady, kLong, "the pause menu"), name + ": pause menu")) {
        _visit(name + ": pause menu");
        _game.click(*cGameMenu::getInstance()->getResumeButton());
        (void)_game.until([&] { return level.isReady(); }, 5, "the level after the pause menu");
    }
    if (!_stops.play) return true;
    // Played to its end: the screens after it come only after a won level.
    ScriptedPlayer player(_game, level, level.getRecord());
    // The first trip of each vehicle, with its amount beside the icon on the
    // strip.
    bool carTrip = false, airplaneTrip = false;
    player.onTrip = [&](bool _car) {
        bool& seen = _car ? carTrip : airplaneTrip;
        if (seen) return;
        seen = true;
        _visit(name + (_car ? ": car trip" : ": airplane trip"));
    };
    const sPlayResult result = player.playToEnd(320);
    if (!result.won) {
        missed(name + ": finish panel", "the scripted player did not win the level in " +
                                            std::to_string(static_cast<int>(result.seconds)) +
                                            " s; the screens after it are not reached either");
        return false;
    }
    cLevelFinishPanel* finish = cLevelFinishPanel::getInstance();
    if (!reached(_game.until([&] { return finish->isFlowsDone(); }, kLong, "the finish panel"),
                 name + ": finish panel"))
        return false;
    // As the counting ends, before an award the level earned comes over it.
    _visit(name + ": finish panel");
    if (cAwardManager* manager = cAwardManager::getInstance();
        manager && _game.until([&] { return manager->getCurrentAward() != nullptr; }, 1, "an award"))
        awardOver(_game, _visit, name + ": award over the finish panel");
    awards(_game, _visit, _mode, false);
    if (finish->isVisible()) _game.click(*finish->getOkButton());
    return true;
}

// In the open shop, every upgrade the arrows point at while the gold pays it.
void buyPointed(GameDriver& _game) {
    cShop& shop = *cShop::getInstance();
    for (bool bought = true; bought;) {
        bought = false;
        for (Int i = 0; i < cUpgrade::ITEMS_COUNT && !bought; ++i) {
            cShopItem& item = shop.getItem(i);
            if (!item.isOffered() || item.isFullyUpgraded() || !item.getArrowPointer().isVisible() ||
                item.getNextPrice() > cProfile::getULong(modeKey(u"GoldMoney")) || !item.getBuyButton().isShown() ||
                !item.getBuyButton().isEnabled())
                continue;
            _game.click(item.getBuyButton());
            bought = true;
        }
    }
}

bool shopOpen(GameDriver& _game, const std::string& _screen) {
    return reached(_game.until([] { return cShop::getInstance()->isReady() && !cMap::getInstance()->isVisible(); },
                               kLong, "the shop"),
                   _screen);
}

void closeShop(GameDriver& _game, const std::string& _mode) {
    _game.click(cShop::getInstance()->getOkButton());
    EXPECT_TRUE(_game.until(GameDriver::mapReady, kLong, "the map after the shop")) << _mode;
}

// The map's shop (with _shop) and archive, each visited and closed.
void mapPanels(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _mode, bool _shop) {
    cMap& map = *cMap::getInstance();
    if (!_shop) {
    } else if (!map.getShopButton()->isShown() || !map.getShopButton()->isEnabled()) {
        missed(_mode + ": shop", "the map's shop button is not enabled");
    } else {
        _game.click(*map.getShopButton());
        if (shopOpen(_game, _mode + ": shop")) {
            stopWithTips(_game, _visit, _mode + ": shop");
            closeShop(_game, _mode);
        }
    }
    if (!map.getArchiveButton()->isShown() || !map.getArchiveButton()->isEnabled()) {
        missed(_mode + ": archive", "the map's archive button is not enabled");
        return;
    }
    _game.click(*map.getArchiveButton());
    cArchivePanel& archive = *cArchivePanel::getInstance();
    if (reached(_game.until(
                    [&] {
                        return archive.isVisible() && archive.isEnabled() && UI::getTransparenty().empty() &&
                               !map.isVisible();
                    },
                    kLong, "the archive"),
                _mode + ": archive")) {
        stopWithTips(_game, _visit, _mode + ": archive");
        // A level picked from the list: its card with the Play button.
        cLevelPanel* row = nullptr;
        for (cLevelPanel* r : archive.getRows())
            if (r && r->isShown() && r->isEnabled()) {
                row = r;
                break;
            }
        if (!row) {
            missed(_mode + ": archive, a level picked", "the archive lists no level");
        } else {
            _game.click(*row);
            if (reached(_game.until([&] { return archive.getPlayButton()->isShown() && UI::getTransparenty().empty(); },
                                    kLong, "the archive's card"),
                        _mode + ": archive, a level picked"))
                stopWithTips(_game, _visit, _mode + ": archive, a level picked");
        }
        _game.click(*archive.getMenuButton());
        EXPECT_TRUE(_game.until(GameDriver::mapReady, kLong, "the map after the archive"));
    }
}

// The story game after a level's finish panel: the upgrade panels, the super
// project, the comics due, until the map stands.
bool afterStoryLevel(GameDriver& _game, const ScreenVisitor& _visit, bool _required) {
    bool upgradeSeen = false;
    cUpgradePanel* upgrades = cUpgradePanel::getInstance();
    while (upgrades && upgrades->isVisible() && cGame::getInstance() && !cGame::getInstance()->isLoopFinished()) {
        if (!reached(_game.until([&] { return !upgrades->isVisible() || upgrades->isIdle(); }, kLong, "the upgrade"),
                     "story: level-end upgrade panel"))
            break;
        if (!upgrades->isVisible()) break;
        if (!upgradeSeen) stopWithTips(_game, _visit, "story: level-end upgrade panel");
        upgradeSeen = true;
        _game.click(*upgrades->getOkButton());
    }
    if (_required && !upgradeSeen) missed("story: level-end upgrade panel", "the level granted no upgrade");
    bool projectSeen = false;
    const auto back = _game.throughComics(
        [&] {
            cSuperProject* project = cSuperProject::getInstance();
            cMainLoop* loop = cMainLoop::getInstance();
            if (!projectSeen && project && loop->getCurrentLoop() == LOOP_SUPER_PROJECT &&
                loop->getState() == cMainLoop::STATE_RUN && project->isIdle() && !project->isBlinking() &&
                project->getReturnButton()->isEnabled()) {
                projectSeen = true;
                if (_required) stopWithTips(_game, _visit, "story: super project");
                _game.click(*project->getReturnButton());
            }
            return GameDriver::mapReady();
        },
        kLong * 2, "the map after the level");
    if (_required && !projectSeen) missed("story: super project", "the level did not lead to it");
    return reached(back, "story: map after a level");
}

// A level whose needs are not bought: its line opens the shop at them (the
// shop visited once the pointer rests aside, with _visit), the gold of the
// levels before buys what the arrows point at, and the level is open.
bool buyTheNeeds(GameDriver& _game, const ScreenVisitor& _visit, const std::string& _mode, Int _level,
                 const std::string& _screen) {
    cLevels& levels = *cLevels::getInstance();
    if (!levels.isLocked(static_cast<UInt>(_level))) return true;
    cLevelInfo* line = GameDriver::mapLineOf(_level);
    if (!line) {
        missed(_screen, "the map does not show " + levels.records[static_cast<size_t>(_level)].Name.narrow());
        return false;
    }
    _game.click(*line);
    if (!shopOpen(_game, _screen)) return false;
    // The line's click left the pointer over an item of the shop: the shop
    // as it stands once the pointer rests aside, then each item's hover tip.
    _game.moveTo(790, 10);
    _game.step(60);
    stopWithTips(_game, _visit, _screen);
    buyPointed(_game);
    closeShop(_game, _mode);
    if (levels.isLocked(static_cast<UInt>(_level))) {
        missed(_mode + ": " + levels.records[static_cast<size_t>(_level)].Name.narrow() + ": start panel",
               "the gold of the levels before does not buy what it needs");
        return false;
    }
    return true;
}

}  // namespace

cControl* tourHoveredControl() { return hoveredNow(); }

GameDriver::sOptions tourOptions() {
    GameDriver::sOptions options;
    options.frameSeconds = 0.02f;
    options.startLoop = 0;
    return options;
}

void tourNormalGame(GameDriver& _game, const ScreenVisitor& _visit) {
    if (!mainMenu(_game, _visit, true)) return;
    if (!reached(_game.openMap(false), "normal: map")) return;
    stopWithTips(_game, _visit, "normal: map");
    // Meadow: the tutorial's tip, the airplane; Forge: the car and its plots,
    // the one with rubble too, and the tip at a free plot (the first level
    // with plots, where a new player meets it).
    if (!level(_game, _visit, "normal", 0,
               {.tip = true,
                .airplane = true,
                .unseen = {Tip_Archive, Tip_Shop, Tip_LockedLine, Tip_HousePlace},
                .tradeTips = true,
                .fieldTips = true}))
        return;
    if (!reached(_game.until(GameDriver::mapReady, kLong, "the map after the level"), "normal: map after a level"))
        return;
    // The award the level earned comes over the map.
    awardOver(_game, _visit, "normal: award over the map");
    stopWithTips(_game, _visit, "normal: map after a level");
    awards(_game, _visit, "normal", true);
    // The map's tips on the archive, the shop and the padlocked line.
    mapTips(_game, _visit, "normal",
            {{Tip_Archive, "the archive"}, {Tip_Shop, "the shop"}, {Tip_LockedLine, "the padlocked line"}});
    mapPanels(_game, _visit, "normal", true);
    // The second level needs the houses of its plots: its line opens the
    // shop at them.
    if (!buyTheNeeds(_game, _visit, "normal", 1, "normal: shop at a level's needs")) return;
    // The archive's tip once more, as the player picks the second level.
    tipWithQuestion(_game, _visit, "normal", Tip_Archive, 1);
    if (!level(_game, _visit, "normal", 1,
               {.car = true,
                .plotTip = true,
                .allPlots = true,
                .plotHint = true,
                .pointingTips = true,
                .tradeTips = true,
                .fieldTips = true}))
        return;
    if (!reached(_game.until(GameDriver::mapReady, kLong, "the map after the level"),
                 "normal: map after the second level"))
        return;
    // Harbour, the third level: its plots' tips; the walk ends in it.
    if (!buyTheNeeds(_game, _visit, "normal", 2, "normal: shop at the third level's needs")) return;
    if (!level(_game, _visit, "normal", 2,
               {.plotTip = true, .allPlots = true, .play = false, .depotFull = true, .fieldTips = true}))
        return;
    // Harbour left unsaved for the main menu; every level after it entered
    // in turn.
    if (cGame* harbour = cGame::getInstance()) harbour->getLevel()->setNoSave(true);
    if (!reached(_game.leaveLevel(), "normal: main menu after the third level")) return;
    for (Int index = 3; index < static_cast<Int>(cLevels::getInstance()->records.size()); ++index)
        laterLevel(_game, _visit, "normal", index);
    isStoryMode = false;
}

void tourStoryGame(GameDriver& _game, const ScreenVisitor& _visit) {
    if (!mainMenu(_game, _visit, false)) return;
    cMainScreen& screen = cMainMenu::getInstance()->getMainScreen();
    _game.step(10);
    _game.click(screen.getStoryButton());
    // The first comic.
    if (reached(_game.until(
                    [&] {
                        cComicsManager* comics = cComicsManager::getInstance();
                        return _game.loopId() == LOOP_COMICS && comics && comics->isVisible() &&
                               UI::getTransparenty().empty();
                    },
                    kLong, "the first comic"),
                "story: comic"))
        stop(_game, _visit, "story: comic");
    // Each page of the first comic as it waits for Continue, with its last
    // caption standing.
    for (int page = 1; page <= 2; ++page) {
        const std::string name = "story: comic, page " + std::to_string(page) + " done";
        auto waiting = [&] {
            cComicsManager* comics = cComicsManager::getInstance();
            return _game.loopId() == LOOP_COMICS && comics && comics->getContinueButton()->isActive();
        };
        if (!reached(_game.until(waiting, kLong, "the end of the comic's page"), name)) break;
        stop(_game, _visit, name);
        _game.click(*cComicsManager::getInstance()->getContinueButton());
    }
    if (!reached(_game.throughComics(GameDriver::mapReady, 120, "the story map"), "story: map")) return;
    stopWithTips(_game, _visit, "story: map");
    // A new player's first tip of the story map, at the line of the level to
    // play.
    mapTips(_game, _visit, "story", {{Tip_MapLevel, "the open level's line"}});
    // The scripted player wins the story's first level only without the
    // tutorial's tips; the normal game's walk shows them. (The map's tip on a
    // line with nothing left to play waits for such a line: every line of the
    // first world's page holds a level.)
    _game.seeTips();
    if (!level(_game, _visit, "story", 0, {.airplane = true, .tradeTips = true, .fieldTips = true, .buyTip = true}))
        return;
    if (!afterStoryLevel(_game, _visit, true)) return;
    awardOver(_game, _visit, "story: award over the map");
    awards(_game, _visit, "story", true);
    stopWithTips(_game, _visit, "story: map after a level");
    // The second level lacks upgrades: its line opens the shop at them.
    if (!buyTheNeeds(_game, _visit, "story", 1, "story: shop")) return;
    if (!level(_game, _visit, "story", 1, {.car = true, .plotTip = true, .tradeTips = true, .fieldTips = true})) return;
    if (!afterStoryLevel(_game, _visit, false)) return;
    awards(_game, _visit, "story", false);
    // The shop came from the second level's line; its map button opens later.
    mapPanels(_game, _visit, "story", false);
    // The map's world pages the player has opened, paged by the arrows: back
    // to the first, then forward to the last.
    cMap& map = *cMap::getInstance();
    std::set<UInt> pages;
    auto visitPage = [&] {
        const UInt world = cMap::getCurrentRWorld();
        if (pages.insert(world).second) stopWithTips(_game, _visit, "story: map, world " + std::to_string(world));
    };
    visitPage();
    for (Int page = 0; page < cMap::WORLDS && map.getLeftArrow()->isShown(); ++page) {
        _game.click(*map.getLeftArrow());
        if (!reached(_game.until(GameDriver::mapReady, kLong, "the world before"), "story: map, the world before"))
            return;
        visitPage();
    }
    for (Int page = 0; page < cMap::WORLDS && map.getRightArrow()->isShown(); ++page) {
        _game.click(*map.getRightArrow());
        if (!reached(_game.until(GameDriver::mapReady, kLong, "the next world"), "story: map, the next world")) return;
        visitPage();
    }
    // Every world page with a level the player has won or may play is paged
    // to (after two levels that is the first world only).
    std::set<UInt> opened;
    const cLevels& levels = *cLevels::getInstance();
    for (UInt index = 0; index < levels.records.size(); ++index)
        if (cLevels::isLevelCompleted(index) || cLevels::isLevelOpen(index, -1))
            opened.insert(static_cast<UInt>(levels.records[index].RWorld));
    if (pages != opened)
        missed("story: map, the opened worlds", "the arrows page " + std::to_string(pages.size()) + " of the " +
                                                    std::to_string(opened.size()) +
                                                    " world pages with an open or won level");
    // Every level after the two played, entered in turn.
    for (Int index = 2; index < static_cast<Int>(cLevels::getInstance()->records.size()); ++index)
        laterLevel(_game, _visit, "story", index);
    isStoryMode = false;
}

}  // namespace qvtest
