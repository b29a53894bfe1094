/*
 * Runs a building plot: it falls onto the field, shows its price, and on a click sells the house
 * or, when broken, sends a boar to clear the rubble. updateHousePlace derives the lock, the texts
 * and the button state from the money or the boars at hand, and setState holds a locked plot in
 * the disabled look. Falling, the boar's walk and the cleanup are tasks stepped by process, so
 * they follow one another. The walk ends in startCleanup, and taskEndCleanup brings the boar back
 * and has the level create a new object for the place.
 */
#include "Game/buildings/HousePlace.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Game/Tutorial/Tip.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/effects/BreakingEffect.h"
#include "Game/level/Level.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/animals/ProductionPet.h"
#include "Game/effects/SimpleMoveEffect.h"
#include "Game/hud/StatusPanel.h"
#include "Storage.h"
#include "Common/GameMode.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/Random.h"
#include "graphics/Sprite.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/ResourceRef.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

cHousePlace::PLACES cHousePlace::allPlaces;

namespace {

// Without a status panel the money counts as 0, so a plot with a price stays locked.
ULong currentMoney() {
    const cStatusPanel* panel = cStatusPanel::getInstance();
    return panel ? panel->getMoney() : 0;
}

// A boar of either kind stands on the field (asked as the pick asks, so the
// game's random sequence moves the same way).
Bool boarAvailable() {
    // The second kind is drawn only when the first finds none, the same order as in sendBoar;
    // changing one without the other would shift the random sequence between them.
    return cProductionPet::getRandom(PET_BOAR) != nullptr || cProductionPet::getRandom(PET_BOAR_UP) != nullptr;
}

// A zero vector comes back as it is, since it has no direction to normalize; this happens when a
// leg of the boar's walk starts at its own end.
Vector2 unit(Vector2 _v) {
    if (_v.length() > 0) _v.normalize();
    return _v;
}

// The second leg is named by its ticket: it may end before the first lands.
void wakeSecondLeg(cSimpleMoveEffect* _effect, void* _ticket) {
    showAndEnable(_effect, viewFromTicket<cView>(_ticket));
}

// Falls back to a width of 800 when there are no graphics or they report none, so that the left
// and right halves can still be told apart.
Float screenWidth() {
    if (iGraphics* graphics = iGraphics::getInstance())
        if (graphics->getWidth() > 0) return static_cast<Float>(graphics->getWidth());
    return 800.0f;
}

// loadXML copies these into m_textures index by index, so their order must match the TEX_ values
// used to read them.
const char16_t* const TEXTURE_KEYS[] = {
    u"texture_disabled_shadow", u"Picture_shadow",         u"texture_grass",        u"texture_grass_disabled",
    u"texture_broken_normal",   u"texture_broken_pressed", u"texture_broken_hover", u"texture_broken_disabled"};

}  // namespace

// The price is the item's cost at level 0, read once here. Loading must come before registering
// and before updateHousePlace, which needs the label, the tip and their texts. A missing
// HousePlace node or an unusable BoarAccel ends the construction with an exception.
cHousePlace::cHousePlace(eProdHouse _kind)
    : BUTTON(cLevel::getInstance()), m_kind(_kind), m_product(this), m_workPicture(this) {
    QV_TRY
        const cLevel* level = cLevel::getInstance();
        const cUpgrade::eItems item = HOUSE_TABLE[_kind].item;
        if (level) m_price = level->getUpgradeCost(item, 0).money;
        const Int world = level ? level->getRecord().World : 0;
        const String path = cProductionHouse::getXmlPath(_kind, world);
        {
            const cResourceRef<iXML> xml(cProductionHouse::getXml(_kind));
            iXML* node = nullptr;
            if (!xml->get(String("HousePlace"), node) || !node)
                throw String("House definition without HousePlace: " + path);
            loadXML(node);
        }
        // The value multiplies the boar's walking speed in sendBoar. Written as a negated test, it
        // also refuses a value that is not a number.
        if (!(m_boarAccel > 0)) throw String("Invalid BoarAccel. " + path);
        addFrameCallback(&cHousePlace::showHelpTip);
        registerInstance(this);
        updateHousePlace();
        show();
        enable();
    QV_CATCH("cHousePlace::cHousePlace")
}

// An exception must not leave a destructor, so a failure while disabling or hiding is logged and
// the remaining steps still run.
cHousePlace::~cHousePlace() {
    try {
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return "cHousePlace::~cHousePlace: " + errorTrace(); });
        clearErrorTrace();
    }
    if (cLevel* level = cLevel::getInstance()) level->removeObject(this);
    unregisterInstance(this);
    // Still set if disabling did not get as far as the unbinding. The binding holds this object's
    // address, so it has to go before the object does.
    if (m_mouseBound) {
        if (cInput* input = cInput::getInstance()) input->unbindMouse(&cHousePlace::mouseMove, this);
        m_mouseBound = false;
    }
}

void cHousePlace::loadXML(iXML* _xml) {
    QV_TRY
        iXML* child = nullptr;
        if (_xml->get(String("Product"), child) && child) m_product.loadXML(child);
        child = nullptr;
        if (_xml->get(String("BrokenWork"), child) && child) m_workPicture.loadXML(child);
        child = nullptr;
        if (_xml->get(String("BrokenIcon"), child) && child) m_brokenIcon.loadXML(child);
        // setHeightOffset overwrites the product's position with a field position, so the loaded
        // offset is saved before that call.
        m_productOffset = m_product.getPosition();
        BUTTON::loadXML(_xml);
        // Gives the height just loaded back to the plot's own setter, which puts the product
        // picture in its place above the ground.
        setHeightOffset(getHeightOffset());
        readAttribute(_xml, u"FallingSpeed", m_fallingSpeed);
        readAttribute(_xml, u"FinalHeightOffset", m_finalHeightOffset);
        readAttribute(_xml, u"CleanupTimeOrigin", m_cleanupTime);
        readAttribute(_xml, u"BoarAccel", m_boarAccel);
        for (Int i = 0; i < TEX_COUNT; ++i) m_textures[i] = (*_xml)[TEXTURE_KEYS[i]].narrow();
        m_zavalString = (*_xml)[u"ZavalString"];
        m_zavalNeedBoar = (*_xml)[u"ZavalNeedBoar"];
        // Keeps the tip's normal wording, because updateHousePlace replaces it with the shortage
        // text while the money is too low and needs it to switch back.
        const auto build = getTip().getTexts().find("Num2");
        if (build != getTip().getTexts().end()) m_buildText = build->second->getText();
        const cLevel* level = cLevel::getInstance();
        const String points = "Points" + std::to_string(level ? level->getRecord().World : 0);
        iXML* list = nullptr;
        if (!_xml->get(points, list) || !list) throw String("HousePlace without " + points + ".");
        // Points beyond the size of the array are ignored; with fewer, the remaining entries keep
        // the value they had.
        const UInt count = std::min<UInt>(list->getNodeCount(), POINTS);
        for (UInt i = 0; i < count; ++i) {
            iXML* item = nullptr;
            if (list->get(i, item) && item) readAttribute(item, u"Pt", m_boarPoints[i]);
        }
        getTip().updatePos(getGroundPosition(), false);
        // The label is set for the landed plot, so the final height is taken off its y: a label at
        // 250 with a final height of 20 goes to 230.
        if (m_label) {
            m_label->setPosition(Vector2(m_label->getPosition().x, m_label->getPosition().y - m_finalHeightOffset));
        }
        // Without a speed, the loaded height divided by FallingTime gives one: 600 over 0.5
        // seconds is 1200 per second. If that fails too, taskFalling puts the plot straight at its
        // final height.
        if (m_fallingSpeed == 0) {
            Float fallingTime = 0;
            readAttribute(_xml, u"FallingTime", fallingTime);
            if (fallingTime > 0) m_fallingSpeed = getHeightOffset() / fallingTime;
            if (!(m_fallingSpeed > 0)) logError("cHousePlace: no usable falling speed; the plot lands at once.");
        }
    QV_CATCH("cHousePlace::loadXML")
}

Vector2 cHousePlace::getGroundPosition() const { return Vector2(getPosition().x, getPosition().y - getHeightOffset()); }

// The product is placed by hand from the plot's position and the saved offset. With the plot at y
// 300, an offset of -10 and a height of 100 it is drawn at y 190, and at height 0 it rests at y
// 290.
void cHousePlace::setHeightOffset(Float _height) {
    QV_TRY
        BUTTON::setHeightOffset(_height);
        m_product.setPosition(
            Vector2(getPosition().x + m_productOffset.x, getPosition().y + m_productOffset.y - _height));
    QV_CATCH("cHousePlace::setHeightOffset")
}

// Works the lock out anew from the present money or boars, so it can be called whenever either
// changes. The lock has to be settled before the state is set further down, because setState reads
// it. A bought plot is left alone, which keeps it from being unlocked again under its house.
void cHousePlace::updateHousePlace() {
    QV_TRY
        if (m_bought) return;
        WString text;
        if (m_broken) {
            if (m_label) m_label->setStarMode(true);
            m_locked = !boarAvailable();
            text = u"1";
            getTip().showTexts(false, "Num");
            getTip().showTexts(false, "Num2");
            getTip().showPics(false, "Pic");
            getTip().showPics(false, "");
            getTip().setText(m_locked ? m_zavalNeedBoar : m_zavalString, "Desc");
        } else {
            if (m_label) m_label->setStarMode(false);
            text = intToWString(static_cast<Int>(m_price));
            m_locked = currentMoney() < m_price;
            // m_tellsShort remembers which wording the tip holds, so the text is replaced only
            // when the plot changes between affordable and too dear.
            if (m_locked != m_tellsShort) {
                m_tellsShort = m_locked;
                getTip().setText(m_locked ? cUpgradeButton::shortText(true, false, false) : m_buildText, "Num2");
            }
            getTip().showTexts(true, "Num");
            getTip().showTexts(true, "Num2");
            getTip().showPics(true, "Pic");
        }
        // A boar on its way or at work overrides the result above: another boar on the field must
        // not unlock the plot.
        if (m_boarSent || m_work) m_locked = true;
        if (m_label) {
            if (m_locked) {
                m_label->disable();
                setState(BUTTON_DISABLED);
            } else {
                m_label->enable();
                // The plot may unlock under a resting pointer, so the state is chosen from where
                // the pointer is now.
                setState(pointInRect(cursorPosition()) ? BUTTON_HOVER : BUTTON_NORMAL);
            }
        }
        getLight().setPosition(Vector2(getPosition().x, getPosition().y - m_finalHeightOffset));
        setText(text);
        if (m_label) m_label->process();
    QV_CATCH("cHousePlace::updateHousePlace")
}

// The first flag says whether there is rubble, the second whether it is being cleared. Called with
// both set, it also rewinds the work animation and refills the cleanup time, so a repeated call
// starts the cleanup over.
void cHousePlace::setBroken(Bool _broken, Bool _work) {
    QV_TRY
        m_broken = _broken;
        m_work = _work;
        if (_broken) {
            // Only the picture's state part is replaced, its position and size stay; the dirty
            // mark makes the new look take effect.
            static_cast<cState&>(m_product) = m_brokenIcon;
            m_product.setDirty();
            if (_work)
                m_workPicture.show();
            else
                m_workPicture.hide();
        } else {
            m_workPicture.hide();
        }
        if (_work) {
            // Work on a plot that is still coming down stays hidden; taskEndFalling starts the
            // cleanup, which shows the picture again.
            if (m_falling) m_workPicture.hide();
            m_workPicture.setAnimPosition(0.0f);
            m_cleanupTimeLeft = m_cleanupTime;
        }
        if (cLevel* level = cLevel::getInstance()) level->updateHousePlacesVisibility();
    QV_CATCH("cHousePlace::setBroken")
}

void cHousePlace::setGrass(Bool _grass) {
    m_grass = _grass;
    if (m_falling) return;  // the look follows at landing
    applyGroundLook();
}

// Normal, pressed and hover share one texture, so only the disabled state looks different on the
// ground. The present state is applied again at the end, since changing a texture does not change
// the state.
void cHousePlace::applyGroundLook() {
    const String& look = m_textures[m_grass ? TEX_GRASS : TEX_SHADOW];
    const String& disabledLook = m_textures[m_grass ? TEX_GRASS_DISABLED : TEX_SHADOW_DISABLED];
    setStateTexture(BUTTON_NORMAL, look);
    setStateTexture(BUTTON_PRESSED, look);
    setStateTexture(BUTTON_HOVER, look);
    setStateTexture(BUTTON_DISABLED, disabledLook);
    setStatePicture(getState());
}

cProductionPet* cHousePlace::getRandomBoar(ePet _kind) {
    // Any boar of the kind standing on the ground, picked with the game's
    // own random numbers.
    return cProductionPet::getRandom(_kind);
}

// Starts from the height the plot has at this moment and, unlike cHouse::fallHouse, leaves the
// count of falling buildings untouched. The label stays hidden until taskEndFalling shows it.
void cHousePlace::fallHousePlace(cBrokeHouseEffect* _wait_effect) {
    QV_TRY
        m_falling = true;
        m_waitEffect = _wait_effect;
        setTask(new cTask(&cHousePlace::taskFalling, this, nullptr, &cHousePlace::taskEndFalling));
        if (m_label) m_label->hide();
    QV_CATCH("void cHousePlace::fallHousePlace(cBrokeHouseEffect *_wait_effect)")
}

// Waits for the effect, then for the delay, then drops by speed times frame time. At height 30
// with a speed of 1200 and frames of 0.02 the plot goes to 6 and would next reach -18, so it is
// set to its final height and the task ends.
Bool cHousePlace::taskFalling(void* _data) {
    QV_TRY
        auto* plot = static_cast<cHousePlace*>(_data);
        if (plot->m_waitEffect.get()) return false;
        const Float dt = frameDt();
        plot->m_fallingDelay -= dt;
        if (plot->m_fallingDelay > 0) return false;
        if (!(plot->m_fallingSpeed > 0)) {
            plot->setHeightOffset(plot->m_finalHeightOffset);
            return true;
        }
        plot->setHeightOffset(plot->getHeightOffset() - dt * plot->m_fallingSpeed);
        if (plot->getHeightOffset() < plot->m_finalHeightOffset) {
            plot->setHeightOffset(plot->m_finalHeightOffset);
            return true;
        }
        return false;
    QV_CATCH("cHousePlace::taskFalling")
}

void cHousePlace::taskEndFalling(void* _data) {
    QV_TRY
        auto* plot = static_cast<cHousePlace*>(_data);
        // Cleared first: startCleanup calls setBroken, which would hide the work picture again
        // while the plot still counts as falling.
        plot->m_falling = false;
        if (plot->m_label) plot->m_label->show();
        if (cLevel* level = cLevel::getInstance()) level->playHouseBoardBoomSound();
        if (plot->m_work) plot->startCleanup();
        // Makes up for a setGrass during the fall, which stored the choice without applying it. A
        // broken plot keeps its rubble textures.
        if (!plot->m_broken) plot->applyGroundLook();
        plot->setStatePicture(plot->getState());
        plot->getTip().updatePos(plot->getGroundPosition(), false);
    QV_CATCH("cHousePlace::taskEndFalling")
}

void cHousePlace::process() {
    QV_TRY
        cPersonage::process();
        if (m_falling) return;
        BUTTON::process();
    QV_CATCH("void cHousePlace::process()")
}

void cHousePlace::enabled() {
    QV_TRY
        BUTTON::enabled();
        // m_mouseBound allows one binding at a time, so enabling twice does not bind the handler
        // twice, and disabled removes exactly the one made here.
        if (cInput* input = cInput::getInstance(); input && !m_mouseBound) {
            input->bindMouse(&cHousePlace::mouseMove, this);
            m_mouseBound = true;
        }
    QV_CATCH("void cHousePlace::enabled()")
}

void cHousePlace::disabled() {
    QV_TRY
        BUTTON::disabled();
        if (cInput* input = cInput::getInstance(); input && m_mouseBound) {
            input->unbindMouse(&cHousePlace::mouseMove, this);
            m_mouseBound = false;
        }
    QV_CATCH("void cHousePlace::disabled()")
}

// Notices the pointer leaving the plot. The flag set by hovered is cleared before unhovered is
// called, so one departure is reported once. The pointer is read back as a cView before the
// downcast, because in a class with several bases that part may lie at another address.
void cHousePlace::mouseMove(eControl _control, Int _value, void* _this) {
    static_cast<void>(_control);
    static_cast<void>(_value);
    QV_TRY
        auto* plot = static_cast<cHousePlace*>(static_cast<cView*>(_this));
        // Input calls no handler of a place that has ended.
        if (!plot) return;
        if (plot->m_hovered && !plot->pointInRect(cursorPosition())) {
            plot->m_hovered = false;
            plot->unhovered();
        }
    QV_CATCH("void cHousePlace::mouseMove(eControl, Long, cView *_this)")
}

// While the plot is locked, whatever state is asked for becomes the disabled one. To unlock it,
// m_locked must be cleared before a new state is set.
void cHousePlace::setState(eButtonState _state) {
    QV_TRY
        BUTTON::setState(m_locked ? BUTTON_DISABLED : _state);
    QV_CATCH("cHousePlace::setState")
}

void cHousePlace::hovered() {
    QV_TRY
        m_hovered = true;
        BUTTON::hovered();
    QV_CATCH("void cHousePlace::hovered()")
}

// Clears rubble or buys the house. Everything that can refuse the purchase is tested before the
// money is taken, so a refused click costs nothing. m_bought is set last and stops later updates
// of the plot.
void cHousePlace::clicked() {
    QV_TRY
        if (m_falling || m_boarSent || m_work) return;
        if (m_broken) {
            sendBoar();
            return;
        }
        cLevel* level = cLevel::getInstance();
        cStatusPanel* panel = cStatusPanel::getInstance();
        if (!level || !panel) return;
        const cUpgrade::eItems item = HOUSE_TABLE[m_kind].item;
        // Outside story mode the house must be held in the profile with a value of at least 1,
        // unless the level itself gives it.
        if (!isStoryMode && cProfile::getUInt(modeKey(cUpgrade::itemNames[item])) < 1 && !level->givesHouse(m_kind))
            return;
        const ULong money = panel->getMoney();
        // Tested again here, as the money may have changed since the lock was last worked out. The
        // subtraction below is unsigned and relies on it.
        if (money < m_price) {
            m_placeTip.hideTip(true);
            return;
        }
        // A house already found at this place with animals still on their way holds the purchase
        // back.
        if (m_placeIndex >= 0) {
            const cProductionHouse* house = level->findProdHouse(static_cast<UInt>(m_placeIndex));
            if (house && house->getAnimalsOnWay() > 0) return;
        }
        BUTTON::clicked();
        // At once: the tip hangs under the plot, which is disabled below
        // until its house lands, and a disabled plot's tip runs no fade.
        m_placeTip.hideTip(true);
        m_placeTip.complete();
        panel->changeMoney(money - m_price);
        cProductionHouse* house = level->createProdHouse(m_kind, static_cast<UInt>(m_placeIndex), this);
        house->setUpgrade(0);
        house->fallHouse(nullptr);
        level->disableHousePlace(static_cast<UInt>(m_placeIndex));
        m_bought = true;
    QV_CATCH("cHousePlace::clicked")
}

// Runs as a frame callback and returns false until the tip that suits the plot, for rubble or for
// buying, has been shown. It waits for the boar tip to have been shown first, for one second of
// level time, and for a boar or enough money, so that the advice can be followed at once.
Bool cHousePlace::showHelpTip(cControl* _place) {
    QV_TRY
        auto* plot = static_cast<cHousePlace*>(_place);
        const cLevel* level = cLevel::getInstance();
        // Not while buildings are still coming down: the tip would hang over
        // them as they fall in.
        if (plot->m_falling || !level || level->getLevelTime() < 1.0f || cHouse::fallingCount > 0) return false;
        const cTutorial* tutorial = cTutorial::getInstance();
        if (!tutorial || !tutorial->isShown(Tip_Boar)) return false;
        const Vector2 ground = plot->getGroundPosition();
        if (plot->m_broken) {
            if (!boarAvailable()) return false;
            if (plot->m_rubbleTip.tryShowFlyingTip(plot, &ground)) plot->pointPlaceTip();
            return tutorial->isShown(Tip_Zaval);
        }
        if (currentMoney() < plot->m_price) return false;
        if (plot->m_placeTip.tryShowFlyingTip(plot, &ground)) plot->pointPlaceTip();
        return tutorial->isShown(Tip_HousePlace);
    QV_CATCH("cHousePlace::showHelpTip")
}

// On a screen 800 wide, a plot drawn from 500 to 620 has its middle at 560, right of 400: the tip
// opens to the left and points at x 504. One drawn from 100 to 220 opens to the right and points
// at x 216.
void cHousePlace::pointPlaceTip() {
    QV_TRY
        cTutorial* tutorial = cTutorial::getInstance();
        auto* tip = tutorial ? dynamic_cast<cFlyingTip*>(tutorial->getActiveTip()) : nullptr;
        if (!tip) return;
        // The plot as drawn. The price and the good lie across its middle:
        // the arrow ends on the plot's lower corner on the side the tip opens
        // to (towards the screen's middle), a few pixels in, and lies beside
        // the plot over nothing of it but that corner.
        const iGraphics::sSprite& sprite = getSprite();
        // Taking the smaller and the larger x keeps left and right correct for a mirrored sprite
        // as well.
        const Float left = std::min(sprite.m_topLeft.x, sprite.m_bottomLeft.x);
        const Float right = std::max(sprite.m_topRight.x, sprite.m_bottomRight.x);
        const Float bottom = std::max(sprite.m_bottomLeft.y, sprite.m_bottomRight.y);
        // A sprite without width gives no corner to point at, so the tip stays where it is.
        if (!(right > left)) return;
        constexpr Float kIn = 4;
        const Bool opensLeft = (left + right) / 2 > screenWidth() / 2;
        tip->placeBeside(Vector2(opensLeft ? left + kIn : right - kIn, bottom - kIn),
                         opensLeft ? cFlyingTip::SIDE_LEFT : cFlyingTip::SIDE_RIGHT);
    QV_CATCH("cHousePlace::pointPlaceTip")
}

// Replaces a boar on the field by two flights, from where it stands to the place's entry point and
// from there to the plot, and sets a timer for both. The ordinary kind is taken before the
// upgraded one; with neither, nothing changes. The kind is kept in m_boarKind, as the boar itself
// is discarded here and taskEndCleanup has to create one like it.
void cHousePlace::sendBoar() {
    cLevel* level = cLevel::getInstance();
    if (!level) return;
    m_boarKind = PET_NONE;
    cProductionPet* boar = getRandomBoar(PET_BOAR);
    if (boar) {
        m_boarKind = PET_BOAR;
    } else if ((boar = getRandomBoar(PET_BOAR_UP))) {
        m_boarKind = PET_BOAR_UP;
    }
    if (!boar) return;
    // All four states get the same texture, so the rubble looks the same during the walk whatever
    // the button state.
    for (eButtonState state : {BUTTON_DISABLED, BUTTON_NORMAL, BUTTON_HOVER, BUTTON_PRESSED})
        setStateTexture(state, m_textures[TEX_BROKEN_DISABLED]);
    setStatePicture(getState());
    m_boarSent = true;
    updateHousePlace();
    m_locked = true;
    const Float speed = m_boarAccel * boar->getSpeed();
    // A place index outside the loaded points uses the first point.
    const UInt place = m_placeIndex >= 0 && static_cast<UInt>(m_placeIndex) < POINTS ? m_placeIndex : 0;
    const Vector2 point = m_boarPoints[place];
    const Vector2 ground = getGroundPosition();
    // A model for the flights, not the boar itself: it is turned along the second leg, then along
    // the first, lends its work look and is discarded before either leg is over.
    auto* walker = treeOwned(new cProductionPet(level, m_boarKind));
    walker->setDeep(boar->getDeep());
    walker->setPosition(point);
    walker->applyDirection(unit(ground - point));
    // The second leg is built first because the first needs its ticket. It stays hidden and
    // disabled until wakeSecondLeg starts it at the end of the first.
    auto* second = treeOwned(
        new cSimpleMoveEffect(this, walker, ground, speed, &wakeSecondLeg, nullptr, true, m_boarAccel, 0));
    second->hide();
    second->disable();
    walker->setPosition(boar->getPosition());
    walker->applyDirection(unit(point - boar->getPosition()));
    auto* first = treeOwned(
        new cSimpleMoveEffect(this, walker, point, speed, &wakeSecondLeg, viewTicket(second), true, m_boarAccel, 0));
    // The work look is the walker's first animation state.
    walker->showState(0);
    // Look, size and offset are copied out now, since the walker is discarded a few lines below.
    const cState workLook = static_cast<const cState&>(*walker);
    const Vector2 workSize = walker->getSize();
    const Vector2 workOffset = walker->getFieldOffset();
    walker->hide();
    discard(walker, String("cHousePlace::clicked"));
    first->show();
    first->setDeep(1000);
    const Vector2 boarGround = boar->getGroundPosition();
    first->setPosition(boarGround);
    // The plot times the walk itself instead of asking the flights: legs of 300 and 200 at a speed
    // of 100 take 5 seconds. A speed of zero gives no walking time, so the cleanup starts at the
    // task's first step.
    m_walkTimeLeft = speed > 0 ? ((boarGround - point).length() + (point - ground).length()) / speed : 0.0f;
    // The boar leaves the field; a new one comes back when the work ends.
    boar->hide();
    boar->disable();
    discard(boar, String("cHousePlace::clicked"));
    m_rubbleTip.hideTip(false);
    m_rubbleTip.complete();
    // This assignment carries over only the state, so size and position have to be set separately.
    static_cast<cState&>(m_workPicture) = workLook;
    m_workPicture.setDirty();
    m_workPicture.setSize(workSize);
    m_workPicture.setPosition(ground + workOffset);
    // A boar whose entry point lies right of x 512 is shown mirrored at work: 600 is mirrored, 512
    // is not.
    const Bool mirrored = point.x > 512.0f;
    m_workPicture.setInverseX(mirrored);
    setTask(new cTask(&cHousePlace::taskBoarWalk, this, nullptr, &cHousePlace::taskEndBoarWalk));
}

Bool cHousePlace::taskBoarWalk(void* _data) {
    auto* plot = static_cast<cHousePlace*>(_data);
    plot->m_walkTimeLeft -= frameDt();
    return plot->m_walkTimeLeft <= 0;
}

void cHousePlace::taskEndBoarWalk(void* _data) { static_cast<cHousePlace*>(_data)->startCleanup(); }

// Reached from the end of the boar's walk and from the landing of a plot that was already being
// cleared. The dust is given the same duration as the work.
void cHousePlace::startCleanup() {
    if (cLevel* level = cLevel::getInstance()) {
        const Vector2 size = m_workPicture.getSize();
        level->startDustEffect(cLevel::DUST_PET, m_workPicture.getPosition(), m_workPicture.getDeep() - 0.1f,
                               0.7f * size.x, 0.2f * size.y, m_cleanupTime, 300);
    }
    m_workPicture.show();
    setTask(new cTask(&cHousePlace::taskCleanup, this, nullptr, &cHousePlace::taskEndCleanup));
    // Fills m_cleanupTimeLeft, which the task set just above counts down.
    setBroken(true, true);
    // Both shifts are relative to the present depth, so running this twice on one plot would move
    // the plot and its work picture by another 4000.
    setDeep(getDeep() - 4000);
    m_workPicture.setDeep(m_workPicture.getDeep() + 4000);
}

Bool cHousePlace::taskCleanup(void* _data) {
    auto* plot = static_cast<cHousePlace*>(_data);
    const Float dt = frameDt();
    plot->m_workPicture.rollAnimation(dt);
    plot->m_cleanupTimeLeft -= dt;
    return plot->m_cleanupTimeLeft <= 0;
}

// Gives the boar back and then swaps the plot for whatever the level creates at the place. The
// boar is released first, because releasePet reads the plot's ground and place index. The old plot
// is out of the registry and the level before the new object is made, so the two do not share the
// place.
void cHousePlace::taskEndCleanup(void* _data) {
    QV_TRY
        auto* plot = static_cast<cHousePlace*>(_data);
        cLevel* level = cLevel::getInstance();
        if (!level) return;
        // With any other kind, PET_NONE among them, no animal is created and the plot is simply
        // replaced.
        if (plot->m_boarKind == PET_BOAR || plot->m_boarKind == PET_BOAR_UP) {
            auto* pet = dynamic_cast<cProductionPet*>(level->createPet(plot->m_boarKind));
            if (pet) {
                // The boar that went into the rubble comes back: no news.
                pet->setArrivalKnown(true);
                pet->setOnGround();
                if (cStatusPanel* panel = cStatusPanel::getInstance()) {
                    // The returned boar stands on the ground again, so the aim is refreshed and
                    // checked with it.
                    panel->updateAim();
                    panel->checkAim();
                }
                plot->releasePet(0, pet, pet->getHeightOffset());
            }
        }
        plot->m_boarKind = PET_NONE;
        const Int place = plot->m_placeIndex;
        discard(plot, String("cHousePlace::taskEndCleanup"));
        unregisterInstance(plot);
        level->removeObject(plot);
        if (place >= 0) level->createPlaceObject(static_cast<UInt>(place));
        level->updateHousesPos();
    QV_CATCH("cHousePlace::taskEndCleanup")
}

// Picks a landing spot near the plot and flies the animal there from the plot's ground. The side
// factor points to the middle of the screen: +1 for a plot in the left half, -1 in the right.
void cHousePlace::releasePet(Int _order, cProductionPet* _pet, Float _height) {
    const Vector2 ground = getGroundPosition();
    const Float side = ground.x < screenWidth() / 2 ? 1.0f : -1.0f;
    Float dx = 0;
    Float dy = 0;
    Bool moved = true;
    switch (m_placeIndex) {
        case 0:
        case 3:
            // Sideways this gives 120 to 144. Downwards, places 0 and 3 get 100 to 125, places 1
            // and 4 get 50 to 75, and places 2 and 5 get 0 to 25.
            dx = side * randomFloat(1, 1.2f) * 120;
            dy = randomFloat(1, 1.5f) * 50 + 50;
            break;
        case 1:
        case 4:
            dx = side * randomFloat(1, 1.2f) * 120;
            dy = randomFloat(1, 1.5f) * 50;
            break;
        case 2:
        case 5:
            dx = side * randomFloat(1, 1.2f) * 120;
            dy = randomFloat(1, 1.5f) * 50 - 50;
            break;
        case 6:
            // Place 6 ignores the side: 50 to 75 to the right and 80 to 120 down.
            dx = randomFloat(1, 1.5f) * 50;
            dy = randomFloat(1, 1.5f) * 80;
            break;
        // For other places the animal keeps the position it already has and flies there.
        default: moved = false; break;
    }
    if (moved) _pet->setPosition(ground + Vector2(dx, dy));
    // The height is taken off the y, so the flight ends where the animal is drawn: y 400 with a
    // height of 40 gives 360.
    const Vector2 target(_pet->getPosition().x, _pet->getPosition().y - _height);
    _pet->flyOut(ground, target, static_cast<UInt>(_order), &cHousePlace::showNewProduct);
}

void cHousePlace::showNewProduct(cSimpleMoveEffect* _effect, void* _data) {
    static_cast<void>(_data);
    QV_TRY
        // The animal may have gone while its copy flew (and another may
        // stand at its address): only the one named at the start.
        auto* pet = dynamic_cast<cProductionPet*>(_effect ? _effect->getSubject() : nullptr);
        // A missing effect, a vanished animal and a subject of another type all arrive here as
        // null.
        if (!pet) return;
        pet->show();
        pet->enable();
    QV_CATCH("cHousePlace::showNewProduct")
}
