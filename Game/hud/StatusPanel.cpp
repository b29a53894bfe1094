#include "Game/hud/StatusPanel.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Common/GameMode.h"
#include "Game/effects/AimAchieveEffect.h"
#include "Game/hud/AimButton.h"
#include "Game/hud/FlyMoneyText.h"
#include "Game/panels/GameAimPanel.h"
#include "Game/panels/GameMenu.h"
#include "Game/buildings/HousePlace.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/level/Level.h"
#include "Game/level/Levels.h"
#include "Game/level/SavedLevel.h"
#include "Game/animals/Dog.h"
#include "Game/animals/Pet.h"
#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/buildings/UpgradeButton.h"
#include "Storage.h"
#include "Ui/Layout.h"
#include "Ui/Random.h"
#include "Ui/ScreenArea.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "Ui/ViewHandle.h"
#include "input/Controls.h"
#include "input/Input.h"
#include "system/Decimal.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/Serialize.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Loads the child element into the view when both exist.
template <class View>
void loadOptional(View* _view, iXML* _xml, const char16_t* _tag) {
    if (iXML* child = getChildXML(_xml, _tag)) _view->loadXML(child);
}

// The required child of the element; its absence throws _error.
iXML* requiredChild(iXML* _xml, const WString& _tag, const String& _error) {
    iXML* child = getChildXML(_xml, _tag);
    if (!child) throw _error;
    return child;
}

// The Picture of the first four children of a skin list.
void loadSkins(iXML* _xml, const char16_t* _tag, String (&_skins)[cStatusPanel::SKINS]) {
    const String tag = WString(_tag).narrow();
    iXML* list = requiredChild(_xml, _tag, tag);
    for (Int i = 0; i < cStatusPanel::SKINS; ++i) {
        iXML* skin = getChildXMLAt(list, static_cast<UInt>(i));
        if (!skin) throw tag;
        _skins[i] = (*skin)[u"Picture"].narrow();
    }
}

// The skin of an upgrade level; levels past the last skin show the last.
const String& skinOf(const String (&_skins)[cStatusPanel::SKINS], UInt _level) {
    return _skins[_level < static_cast<UInt>(cStatusPanel::SKINS) ? _level : cStatusPanel::SKINS - 1];
}

// How much of the row of buildings and plots under the buy bar a body at
// that rectangle hides (the overlap of their drawn rectangles, where they
// stand once landed: the tip may come while they still fall in).
Float hiddenOfField(Float _left, Float _top, Float _right, Float _bottom) {
    Float hidden = 0;
    auto add = [&](auto& _piece) {
        if (!_piece.isShown()) return;
        const iGraphics::sSprite& s = _piece.getSprite();
        const Float fall = _piece.getHeightOffset();
        const Float left = std::min(s.m_topLeft.x, s.m_bottomLeft.x),
                    right = std::max(s.m_topRight.x, s.m_bottomRight.x);
        const Float top = std::min(s.m_topLeft.y, s.m_topRight.y) + fall;
        const Float bottom = std::max(s.m_bottomLeft.y, s.m_bottomRight.y) + fall;
        const Float w = std::min(right, _right) - std::max(left, _left),
                    h = std::min(bottom, _bottom) - std::max(top, _top);
        if (w > 0 && h > 0) hidden += w * h;
    };
    for (cProductionHouse* house : cProductionHouse::allHouses) add(*house);
    for (cHousePlace* plot : cHousePlace::allPlaces) add(*plot);
    return hidden;
}

// The animal shop's tip, just shown at its first button, hangs below the buy
// bar over the row of buildings the player clicks next: its arrow ends on
// the button's lower corner towards the field's middle, and its body slides
// along the bar from there to the first place where it hides no building
// or plot (where none is free, where it hides the least of them).
void placeBuyTip(const cControl& _button) {
    cTutorial* tutorial = cTutorial::getInstance();
    auto* tip = tutorial ? dynamic_cast<cFlyingTip*>(tutorial->getActiveTip()) : nullptr;
    if (!tip) return;
    const Vector2 half = _button.getSize() * 0.5f;
    const Vector2& centre = _button.getPosition();
    const Bool opensLeft = centre.x > screenSize().x * 0.5f;
    const Vector2 at(centre.x + (opensLeft ? 6 - half.x : half.x - 6), centre.y + half.y - 6);
    const Vector2 size = tip->getSize(), body = tip->getBodyOffset();
    constexpr Float kStep = 4, kMaxSlide = 240;
    Float best = 0, least = -1;
    for (Float slide = 0; slide <= kMaxSlide && least != 0; slide += kStep) {
        const Float near = body.x + slide;
        const Float left = opensLeft ? at.x - near - size.x : at.x + near;
        if (left < 0 || left + size.x > screenSize().x) break;
        const Float top = at.y + body.y;
        const Float hidden = hiddenOfField(left, top, left + size.x, top + size.y);
        if (least < 0 || hidden < least) least = hidden, best = slide;
    }
    tip->placeBeside(at, opensLeft ? cFlyingTip::SIDE_LEFT : cFlyingTip::SIDE_RIGHT, best);
}

// Whether the field, holding _onField animals, has room for what buy button
// i adds (below).
Bool roomFor(Int _i, Int _onField);
}  // namespace

cBuyPetSensor::cBuyPetSensor(cView* _parent) : cTipButton<cButton, cHouseTip>(_parent) {}

void cBuyPetSensor::hovered() {
    QV_TRY
        cHouseTip::hideAll();
        cTipButton<cButton, cHouseTip>::hovered();
    QV_CATCH("void cBuyPetSensor::hovered()")
}

WString cStatusPanel::fanfareKey(Int _button) { return WString(u"EffectBuy0") + static_cast<char16_t>(u'a' + _button); }

cStatusPanel::cStatusPanel(cView* _parent) : cComposite(_parent) {
    QV_TRY
        m_buyTip.setTip(isStoryMode ? Tip_BuyPetsButton : Tip_BuyPetsButton2);
        m_menuButton = treeOwned(new cTextAnimButton(this));
        m_moneyArrow = treeOwned(new cPicture(this));
        m_cowArrow = treeOwned(new cPicture(this));
        m_sheepArrow = treeOwned(new cPicture(this));
        m_aimButton = treeOwned(new cAimButton(this));
        m_moneyPicture = treeOwned(new cPicture(this));
        m_moneyText = treeOwned(new cPriceText(this));
        m_timeText = treeOwned(new cTextLine(this));
        m_timePicture = treeOwned(new cPicture(this));
        m_perfectTimeText = treeOwned(new cTextLine(this));
        m_perfectPicture = treeOwned(new cPicture(this));
        m_buyPetsPanel = treeOwned(new cPicture(this));
        for (Int i = 0; i < BUY_BUTTONS; ++i) {
            m_buyButtons[i] = treeOwned(new cTextAnimButton(m_buyPetsPanel));
            m_buyButtons[i]->setUserValue(i);
            m_buyButtons[i]->setOnClick(&cStatusPanel::onBuyButton);
            m_sensors[i] = treeOwned(new cBuyPetSensor(m_buyPetsPanel));
        }

        loadLayout(*this, LAYOUT);

        m_aimButton->setOnClick(&cStatusPanel::onAimButton);
        m_menuButton->setOnClick(&cStatusPanel::onMenuButton);
        changeMoney(m_money);
        // Where the first animal is affordable from the start, its button
        // never gets the first-affordable fanfare.
        if (cLevels* levels = cLevels::getInstance(); levels && !levels->records.empty()) {
            const cLevels::sLevel& current = levels->getCurrentLevel();
            if (levels->records.front().World == current.World || m_costs[0] <= current.StartMoney)
                if (!cProfile::getBool(fanfareKey(0))) cProfile::setBool(fanfareKey(0), true);
        }
        cProfile::setInt(u"LastDoneGoal", -1);
        show();
        // Whatever the layout says, the screen enables the HUD (and with it
        // Escape) once the level runs.
        disable();
    QV_CATCH("cStatusPanel::cStatusPanel")
}

cStatusPanel::~cStatusPanel() {
    try {
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return "cStatusPanel::~cStatusPanel: " + errorTrace(); });
        clearErrorTrace();
    }
}

namespace {

// The kind each buy button sells; the super animal's button sells the one of
// the world, none in a world without one.
constexpr ePet BUY_ROW[cStatusPanel::BUY_BUTTONS] = {PET_BOAR, PET_RAM, PET_YAK, PET_NONE, PET_CAT, PET_DOG};
constexpr Int SUPER_BUTTON = 3;
constexpr Int BUY_WORLDS = 7;
constexpr Int DOG_BUTTON = 5;

}  // namespace

void cStatusPanel::loadXML(iXML* _xml) {
    QV_TRY
        iXML* style = getChildXML(_xml, u"Style");
        if (!style) throw "Style";
        cComposite::loadXML(style);
        cLevels* levels = cLevels::getInstance();
        const Int world = levels ? levels->getCurrentWorld() : 0;
        // What the buttons offer here: the world's kinds, less an animal the
        // level cannot feed (a level outside the catalogue: the world's).
        const cLevels::sLevel* record = levels && levels->currentLevel < levels->records.size()
                                            ? &levels->records[levels->currentLevel]
                                            : nullptr;
        for (Int i = 0; i < BUY_BUTTONS; ++i) m_offers[i] = record ? getOfferedKind(*record, i) : getBuyKind(world, i);
        m_buyTipButton = record ? getTipButton(*record) : 0;
        // The short bar where the super animal's button sells nothing.
        loadOptional(m_buyPetsPanel, _xml, m_offers[SUPER_BUTTON] == PET_NONE ? u"BuyPetsPanel" : u"BuyPetsPanel_L");
        loadOptional(m_aimButton, _xml, u"AimButton");
        loadOptional(m_menuButton, _xml, u"MenuButton");
        loadOptional(m_moneyPicture, _xml, u"MoneyPicture");
        loadOptional(m_moneyText, _xml, u"MoneyText");
        loadOptional(m_moneyArrow, _xml, u"MoneyArrow");
        loadOptional(m_cowArrow, _xml, u"CowArrow");
        loadOptional(m_sheepArrow, _xml, world == 0 ? u"SheepArrowS" : u"SheepArrow");
        loadOptional(m_timeText, _xml, u"TimeText");
        loadOptional(m_timePicture, _xml, u"TimePicture");
        iXML* perfect = getChildXML(_xml, u"PerfectTimeText");
        // Without it the perfect-time indicator has nothing to draw with.
        if (!perfect) throw "PerfectTimeText";
        m_perfectTimeText->loadXML(perfect);
        m_goldColor = 0xFFFFFFFF;
        m_silverColor = 0xFFFFFFFF;
        readAttribute(perfect, u"GoldColor", m_goldColor);
        readAttribute(perfect, u"SilverColor", m_silverColor);
        loadOptional(m_perfectPicture, _xml, u"PerfectPicture");
        if (iXML* state = getChildXML(_xml, u"PerfectGoldState")) m_goldState.loadXML(state);
        if (iXML* state = getChildXML(_xml, u"PerfectSilverState")) m_silverState.loadXML(state);
        static_cast<cState&>(*m_perfectPicture) = m_goldState;
        m_perfectPicture->setDirty();
        loadShop(_xml, world);
    QV_CATCH("void cStatusPanel::loadXML(iXML* xml_doc)")
}

void cStatusPanel::loadShop(iXML* _xml, Int _world) {
    loadSkins(_xml, u"CatSkins", m_catSkins);
    loadSkins(_xml, u"DogSkins", m_dogSkins);
    const WString tag = u"BuyPetsButtons" + intToWString(_world);
    iXML* buttons = requiredChild(_xml, tag, tag.narrow());
    for (Int i = 0; i < BUY_BUTTONS; ++i) {
        iXML* child = getChildXMLAt(buttons, static_cast<UInt>(i));
        if (!child) throw tag.narrow();
        m_buyButtons[i]->loadXML(child);
        m_sensors[i]->loadXML(requiredChild(child, u"Sensor", "Sensor"));
        m_costs[i] = 0;
        readAttribute(child, isStoryMode ? u"CostStory" : u"Cost", m_costs[i]);
        m_buyButtons[i]->setText(decimal(m_costs[i]));
    }
    m_shopWorld = _world;
    // A button the world sells nothing with goes, and leaves no gap: the
    // buttons after it close up by its step, each with its sensor.
    Float shift = 0;
    for (Int i = 0; i < BUY_BUTTONS; ++i) {
        if (isBuyButtonForSale(i)) {
            if (shift != 0)
                for (cControl* control :
                     {static_cast<cControl*>(m_buyButtons[i]), static_cast<cControl*>(m_sensors[i])}) {
                    const Vector2 at = control->getPosition();
                    control->setPosition(Vector2(at.x - shift, at.y));
                }
            continue;
        }
        if (i + 1 < BUY_BUTTONS) shift += m_buyButtons[i + 1]->getPosition().x - m_buyButtons[i]->getPosition().x;
        m_buyButtons[i]->hide();
        m_buyButtons[i]->disable();
        m_sensors[i]->hide();
    }
    // A skin level past the last skin shows the last one; the profile keeps
    // its value.
    const String& cat = skinOf(m_catSkins, cProfile::getUInt(modeKey(u"UpCat")));
    const String& dog = skinOf(m_dogSkins, cProfile::getUInt(modeKey(u"UpDog")));
    if (!cat.empty()) m_buyButtons[4]->setPicture(cat);
    if (!dog.empty()) m_buyButtons[5]->setPicture(dog);
    struct sCoeff {
        const char16_t* name;
        Float* value;
    };
    for (const sCoeff& coeff :
         {sCoeff{u"DogSellCoeff", &m_dogSellCoeff}, sCoeff{u"UpPetSellCoeff", &m_upPetSellCoeff},
          sCoeff{u"PetSellCoeff", &m_petSellCoeff}, sCoeff{u"SuperPetSellCoeff", &m_superPetSellCoeff}}) {
        *coeff.value = 0;
        if ((*buttons)[coeff.name].empty()) {
            logError("cStatusPanel: " + tag.narrow() + " has no " + WString(coeff.name).narrow() + "; it counts 0.");
            continue;
        }
        readAttribute(buttons, coeff.name, *coeff.value);
    }
}

void cStatusPanel::changeMoney(ULong _money) {
    QV_TRY
        m_money = _money;
        m_moneyText->setText(decimal(_money));
        updateGameObjectsButtons();
        checkAim();
        m_moneyArrow->hide();
        refreshBuyButtons();
        cProfile::setULong(modeKey(u"Money"), _money);
    QV_CATCH("void cStatusPanel::changeMoney()")
}

void cStatusPanel::refreshBuyButtons() {
    const Int onField = cLevel::countFieldAnimals();
    for (Int i = 0; i < BUY_BUTTONS; ++i) {
        m_fieldRoom[i] = roomFor(i, onField);
        if (m_money < m_costs[i] || !isBuyButtonForSale(i) || !m_fieldRoom[i]) {
            m_buyButtons[i]->disable();
        } else {
            m_buyButtons[i]->enable();
        }
    }
}

void cStatusPanel::updateGameObjectsButtons() {
    QV_TRY
        // A refresh may end objects and make others (at the same addresses):
        // walk handles to the ones there at the start.
        const std::vector<tViewHandle<cUpgradeButton>> buttons(cUpgradeButton::allButtons.begin(),
                                                               cUpgradeButton::allButtons.end());
        for (const tViewHandle<cUpgradeButton>& button : buttons)
            if (cUpgradeButton* live = button.get()) live->updateButton();
        const std::vector<tViewHandle<cHousePlace>> places(cHousePlace::allPlaces.begin(),
                                                           cHousePlace::allPlaces.end());
        for (const tViewHandle<cHousePlace>& place : places)
            if (cHousePlace* live = place.get()) live->updateHousePlace();
    QV_CATCH("void cStatusPanel::updateGameObjectsButtons()")
}

void cStatusPanel::updateAim() {
    QV_TRY
        m_aimButton->update();
    QV_CATCH("void cStatusPanel::updateAim()")
}

void cStatusPanel::checkAim() {
    QV_TRY
        m_aimButton->check();
    QV_CATCH("void cStatusPanel::checkAim()")
}

void cStatusPanel::updateTime() {
    QV_TRY
        cLevel* level = cLevel::getInstance();
        const Float time = level ? level->getLevelTime() : 0;
        if (time == m_lastShownTime) return;
        m_lastShownTime = time;
        m_timeText->setText(formatTime(time));
        m_timeText->process();
    QV_CATCH("void cStatusPanel::updateTime()")
}

void cStatusPanel::updateLevelResult(Int _result) {
    QV_TRY
        m_medal = _result;
        cLevel* level = cLevel::getInstance();
        if ((_result != 0 && _result != 1) || !level) {
            m_perfectTimeText->hide();
            m_perfectPicture->hide();
            return;
        }
        const Bool gold = _result == 0;
        const Float limit = gold ? level->getRecord().GoldTime : level->getRecord().SilverTime;
        m_perfectTimeText->setText(formatTime(limit));
        m_perfectTimeText->setColorARGB(gold ? m_goldColor : m_silverColor);
        m_perfectTimeText->show();
        m_perfectTimeText->process();
        static_cast<cState&>(*m_perfectPicture) = gold ? m_goldState : m_silverState;
        m_perfectPicture->setDirty();
        m_perfectPicture->show();
    QV_CATCH("void cStatusPanel::updateLevelResult(Int _result)")
}

void cStatusPanel::startShowing() {
    QV_TRY
        m_showingElapsed = 0;
        m_showing = true;
        show();
    QV_CATCH("void cStatusPanel::startShowing()")
}

void cStatusPanel::processShowing() {
    QV_TRY
        if (m_showingElapsed >= m_showingDuration) {
            m_showing = false;
            return;
        }
        m_showingElapsed += frameDt();
        if (m_showingElapsed >= m_showingDuration) m_showingElapsed = m_showingDuration;
    QV_CATCH("void cStatusPanel::processShowing()")
}

void cStatusPanel::processArrow(cPicture* _arrow, Float& _age) {
    if (!_arrow->isVisible()) return;
    _age += frameDt();
    if (_age > ARROW_TIME) _arrow->hide();
    _arrow->setAlpha(ARROW_ALPHA - ARROW_FADE * _age);
}

void cStatusPanel::processFanfare(Float _dt) {
    if (m_fanfarePause > 0) {
        m_fanfarePause -= _dt;
        return;
    }
    for (Int i = 0; i < BUY_BUTTONS; ++i) {
        if (m_costs[i] > m_money || !isBuyButtonForSale(i) || cProfile::getBool(fanfareKey(i))) continue;
        cProfile::setBool(fanfareKey(i), true);
        // The view tree owns the effect; it hands itself to the deferred deletion when it ends.
        treeOwned(new cAimAchieveEffect(this, static_cast<eGoal>(cAimAchieveEffect::NO_GOAL),
                                        m_buyButtons[i]->getPosition()));
        m_fanfarePause = FANFARE_PAUSE;
        return;
    }
}

void cStatusPanel::process() {
    QV_TRY
        if (m_showing) {
            processShowing();
        } else if (isEnabled()) {
            updateTime();
            cLevel* level = cLevel::getInstance();
            const Float time = level ? level->getLevelTime() : 0;
            const cTutorial* tutorial = cTutorial::getInstance();
            if (time > FEEDING_TIP_TIME && tutorial && tutorial->isShown(Tip_Boar)) {
                const Vector2 origin(0, 0);
                cTutorialHook(Tip_Feeding).tryShowFishFeedingTip(level, &origin);
            }
            // The tip waits until its animal is paid for and the field has
            // room for it: a click on the button it points at then buys. It
            // stands until a purchase (however long the player takes to find
            // the button: a tip after it would hold the bar and grey the
            // button under the coming click), or until its button no longer
            // buys.
            const Int tipButton = m_buyTipButton;
            const Bool tipButtonBuys = m_money >= m_costs[tipButton] && hasFieldRoomFor(tipButton);
            if (tipButtonBuys && time > (isStoryMode ? BUY_TIP_STORY : BUY_TIP_NORMAL)) {
                const Vector2 at = m_buyButtons[tipButton]->getPosition();
                if (m_buyTip.tryShowFlyingTip(level, &at)) {
                    m_buyButtons[tipButton]->setStatePicture(BUTTON_NORMAL);
                    placeBuyTip(*m_buyButtons[tipButton]);
                    if (iTip* tip = tutorial ? tutorial->getActiveTip() : nullptr) tip->setAutoHideTimer(-1);
                }
            }
            if (!tipButtonBuys && tutorial && tutorial->getActiveTip() &&
                tutorial->getActiveTipId() == m_buyTip.getTip())
                m_buyTip.hideTip(false);
            if (time > FANFARE_START) processFanfare(frameDt());
            if (m_aimButton && time > GOALS_TIP_TIME) {
                // Low on the button, well inside its right edge: a press there
                // opens the goals, clear of the Menu button beside it; the tip
                // then hangs to the left of it, clear of the buy bar below the
                // money.
                const Vector2 at =
                    m_aimButton->getPosition() + m_aimButton->getSize() * 0.5f - Vector2(GOALS_TIP_INSET, 8);
                m_goalsTip.tryShowFlyingTip(level, &at);
            }
            if (m_moneyArrow->isVisible()) {
                const Vector2 at = m_moneyText->getPosition();
                m_noMoneyTip.tryShowBlockingTip(level, &at);
            }
            // Animals come and go: a button waits while the field is full.
            const Int onField = cLevel::countFieldAnimals();
            for (Int i = 0; i < BUY_BUTTONS; ++i)
                if (roomFor(i, onField) != m_fieldRoom[i]) {
                    refreshBuyButtons();
                    break;
                }
            processArrow(m_moneyArrow, m_moneyArrowAge);
            processArrow(m_cowArrow, m_cowArrowAge);
            processArrow(m_sheepArrow, m_sheepArrowAge);
        }
        cPicture::process();
    QV_CATCH("void cStatusPanel::process()")
}

void cStatusPanel::showMoneyPointer() {
    QV_TRY
        m_moneyArrow->show();
        m_moneyArrow->enable();
        m_moneyArrowAge = 0;
    QV_CATCH("void cStatusPanel::showMoneyPointer()")
}

void cStatusPanel::showSheepPointer() {
    QV_TRY
        m_sheepArrow->show();
        m_sheepArrow->enable();
        m_sheepArrowAge = 0;
    QV_CATCH("void cStatusPanel::showSheepPointer()")
}

void cStatusPanel::startFlyingMoneyEffect(ULong _amount) {
    QV_TRY
        Vector2 center = m_moneyText->getPosition();
        const size_t length = m_moneyText->getText().size();
        if (length > 0)
            center.x += m_moneyText->getWidth() * static_cast<Float>(length - 1) * 0.5f / static_cast<Float>(length);
        cFlyMoneyText* text = treeOwned(new cStorage<cFlyMoneyText>(static_cast<const cTextLine&>(*m_moneyText)));
        text->show();
        text->setParent(this);
        text->setDeep(m_moneyText->getDeep() + 0.1f);
        text->setText(decimal(_amount));
        text->start(Vector2(center.x + 50, center.y), 50, 270, 180, 1);
    QV_CATCH("void cStatusPanel::startFlyingMoneyEffect(ULong _amount)")
}

void cStatusPanel::enabled() {
    QV_TRY
        cComposite::enabled();
        if (cInput* input = cInput::getInstance()) input->bind(CONTROL_ESCAPE, &cStatusPanel::onEscape, m_menuButton);
    QV_CATCH("void cStatusPanel::enabled()")
}

void cStatusPanel::disabled() {
    QV_TRY
        cComposite::disabled();
        if (cInput* input = cInput::getInstance())
            input->unbind(CONTROL_ESCAPE, ControlHandler{&cStatusPanel::onEscape, m_menuButton});
    QV_CATCH("void cStatusPanel::disabled()")
}

void cStatusPanel::onEscape(void* _menuButton) { onMenuButton(static_cast<cView*>(_menuButton)); }

void cStatusPanel::onMenuButton(cView*) {
    QV_TRY
        cStatusPanel* panel = getInstance();
        cGameMenu* menu = cGameMenu::getInstance();
        if (!panel || !menu) return;
        if (cTutorial* tutorial = cTutorial::getInstance()) tutorial->clear();
        if (cLevel* level = cLevel::getInstance()) level->disable();
        panel->disable();
        menu->startShowing();
    QV_CATCH("void cStatusPanel::onMenuButton(cView*)")
}

void cStatusPanel::onAimButton(cView*) {
    QV_TRY
        cStatusPanel* panel = getInstance();
        cGameAimPanel* aims = cGameAimPanel::getInstance();
        if (!panel || !aims) return;
        panel->m_goalsTip.hideTip(true);
        if (cTutorial* tutorial = cTutorial::getInstance()) tutorial->clear();
        if (cLevel* level = cLevel::getInstance()) level->disable();
        panel->disable();
        aims->startShowing();
    QV_CATCH("void cStatusPanel::onAimButton(cView*)")
}

ePet cStatusPanel::getBuyKind(Int _world, Int _button) {
    if (_world < 0 || _world >= BUY_WORLDS || _button < 0 || _button >= BUY_BUTTONS) return PET_NONE;
    return _button == SUPER_BUTTON ? superAnimalOfWorld(_world) : BUY_ROW[_button];
}

ePet cStatusPanel::getOfferedKind(const cLevels::sLevel& _level, Int _button) {
    const ePet kind = getBuyKind(_level.World, _button);
    const sAnimalKind* row = animalKind(kind);
    if (row && row->food != PRODUCT_NONE && !_level.isFromMarketProductAccesible(row->food)) return PET_NONE;
    return kind;
}

namespace {

// Whether good _good counts for a goal of the level, as it is or as what a
// house of the level makes of it (a few steps down its chain).
Bool leadsToGoal(const cLevels::sLevel& _level, Int _good, Int _steps = 4) {
    if (_good < 0 || _good >= PRODUCT_COUNT) return false;
    for (const cLevels::sGoal& goal : _level.Goals)
        if (goal.Type >= GOAL_FIRST_PRODUCT && goal.Type <= GOAL_LAST_PRODUCT && goal.Type - GOAL_FIRST_PRODUCT == _good)
            return true;
    if (_steps == 0) return false;
    for (const cLevels::sHouse& house : _level.Houses) {
        const sHouseKind* row = houseKind(house.Type);
        if (!row || row->output.isAnimal()) continue;
        for (const sHouseStuff& input : row->inputs)
            if (!input.isAnimal() && input.good == _good && leadsToGoal(_level, row->output.good, _steps - 1))
                return true;
    }
    return false;
}

}  // namespace

Int cStatusPanel::getTipButton(const cLevels::sLevel& _level) {
    Int first = -1;
    for (Int i = 0; i < BUY_BUTTONS; ++i) {
        const ePet kind = getOfferedKind(_level, i);
        const sAnimalKind* row = animalKind(kind);
        if (!row) continue;
        if (first < 0) first = i;
        for (const cLevels::sGoal& goal : _level.Goals)
            if (goal.Type >= GOAL_FIRST_PET && goal.Type <= GOAL_LAST_PET && goal.Type - GOAL_FIRST_PET == kind)
                return i;
        if (leadsToGoal(_level, row->product)) return i;
    }
    return first < 0 ? 0 : first;
}

Bool cStatusPanel::isBuyButtonForSale(Int _i) const { return _i >= 0 && _i < BUY_BUTTONS && m_offers[_i] != PET_NONE; }

namespace {

// The animals buy button i adds: the dog button one more per "UpDog" level.
UInt animalsBought(Int _i) { return _i == DOG_BUTTON ? cDog::dogsBought(cProfile::getUInt(modeKey(u"UpDog"))) : 1; }

Bool roomFor(Int _i, Int _onField) {
    return _onField >= 0 && _onField <= sSavedLevel::MOST_FIELD_ANIMALS &&
           animalsBought(_i) <= static_cast<UInt>(sSavedLevel::MOST_FIELD_ANIMALS - _onField);
}

}  // namespace

Bool cStatusPanel::hasFieldRoomFor(Int _i) const { return roomFor(_i, cLevel::countFieldAnimals()); }

void cStatusPanel::onBuyButton(cView* _sender) {
    QV_TRY
        cStatusPanel* panel = getInstance();
        const auto* button = dynamic_cast<const cControl*>(_sender);
        if (!panel || !button) return;
        const Int i = static_cast<Int>(button->getUserValue());
        if (i < 0 || i >= BUY_BUTTONS) return;
        const ePet kind = panel->m_offers[i];
        if (kind == PET_NONE) return;
        const ULong money = panel->m_money;
        if (money < panel->m_costs[i] || !panel->hasFieldRoomFor(i)) return;
        if (cTutorial* tutorial = cTutorial::getInstance();
            tutorial && tutorial->getActiveTipId() == Tip_WellWaterEmpty)
            tutorial->clear();
        panel->m_buyTip.hideTip(false);
        panel->m_buyTip.complete();
        panel->changeMoney(money - panel->m_costs[i]);
        cLevel* level = cLevel::getInstance();
        if (!level) return;
        const UInt count = animalsBought(i);
        for (UInt n = 0; n < count; ++n) {
            cPet<cPicture>* pet = level->createPet(kind);
            pet->setPosition(level->getMovingZone().getRandPos());
            if (i == DOG_BUTTON) pet->setFallingDelay(n + 1 < count ? randomFloat(0.1f, 0.7f, 0) : 0.0f);
        }
        panel->checkAim();
    QV_CATCH("void cStatusPanel::onBuyButton(cView* _sender)")
}

ULong cStatusPanel::getPetSellCost(Int _kind) const {
    struct sSale {
        Int button;
        Float cStatusPanel::*coeff;
    };
    static constexpr sSale SALES[] = {
        {0, &cStatusPanel::m_petSellCoeff},      {0, &cStatusPanel::m_upPetSellCoeff},
        {1, &cStatusPanel::m_petSellCoeff},      {1, &cStatusPanel::m_upPetSellCoeff},
        {2, &cStatusPanel::m_petSellCoeff},      {2, &cStatusPanel::m_upPetSellCoeff},
        {3, &cStatusPanel::m_superPetSellCoeff}, {3, &cStatusPanel::m_superPetSellCoeff},
        {3, &cStatusPanel::m_superPetSellCoeff}, {3, &cStatusPanel::m_superPetSellCoeff},
        {3, &cStatusPanel::m_superPetSellCoeff}, {4, &cStatusPanel::m_petSellCoeff},
        {5, &cStatusPanel::m_dogSellCoeff},
    };
    if (_kind < 0 || _kind >= Int(std::size(SALES))) return 0;
    const sSale& sale = SALES[_kind];
    // In single precision, as the prices are kept: 100 at 0.7 sells for 70
    // (the product rounds to 70.0), while 0.6999 still gives 69.
    const Float price = Float(m_costs[sale.button]) * (this->*sale.coeff);
    return price > 0 ? ULong(price) : 0;
}
