/*
 * Keeps a store of water as a building the player drains, pays to refill and upgrades. The water
 * bar holds the amount, and setWater is the way it changes here, so that picture frame and hit
 * mask follow it. process decides each frame whether a paid refill is possible and leaves the
 * answer in m_canFill, which pointInRect and clicked then read. A paid click goes through
 * startProduce, which only raises m_filling; process adds the water frame by frame and ends with
 * finishProduce. At the automatic level process leaves before any of this, and clicked just
 * switches the mode.
 */
#include "Game/buildings/Well.h"

#include <algorithm>
#include <cmath>

#include "Game/buildings/HouseProgress.h"
#include "Game/level/Level.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/buildings/UpgradeButton.h"
#include "Sound/SoundManager.h"
#include "Ui/Picture.h"
#include "Ui/TextMoney.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Water below this counts as none.
constexpr Float kEmpty = 0.00001f;

// The rectangle a picture covers about its position.
Rect pictureBounds(const cControl& _c) {
    const Vector2& p = _c.getPosition();
    const Vector2 half = _c.getSize() * 0.5f;
    return Rect(p.x - half.x, p.y - half.y, p.x + half.x, p.y + half.y);
}

// The rectangle a line of text covers: laid out about its anchor by its
// alignment (0 centred, 1 from it, 2 up to it), centred on it vertically.
Rect lineBounds(cTextLine& _line) {
    const Vector2& p = _line.getPosition();
    const Float width = _line.getWidth();
    const Float height = _line.getHeight();
    const Int align = _line.getAlign();
    // With the anchor at x 100 and a width of 40, the left edge is 80 when centred, 60 for
    // alignment 2 and 100 otherwise.
    const Float left = align == 0 ? p.x - width / 2 : align == 2 ? p.x - width : p.x;
    return Rect(left, p.y - height / 2, left + width, p.y + height / 2);
}

Bool within(const Rect& _r, const Vector2& _p) { return _r.x1 <= _p.x && _p.x <= _r.x2 && _r.y1 <= _p.y && _p.y <= _r.y2; }


}  // namespace

// The children are made before the definition is loaded because loadXML uses them without a null
// test. Level 0 is set last, once the level records are there to be shown.
cWell::cWell(cView* _parent) : cStorage<cHouse, 0>(_parent, cUpgrade::UpWell) {
    QV_TRY
        m_waterBar = treeOwned(new cHouseProgress(this, false));
        m_costText = treeOwned(new cTextMoney(this));
        m_arrow = treeOwned(new cPicture(this));
        m_upgradeButton = treeOwned(new cUpgradeButton(this, false));
        loadServiceDefinition(*this, "Well.xml");
        m_upgradeButton->setOnPress(&cWell::onUpgradeButton);
        setUpgrade(0);
    QV_CATCH("cWell::cWell(cView *_parent)")
}

// The held click sound goes back with the well (cResourceRef).
cWell::~cWell() = default;

void cWell::loadXML(iXML* _xml_doc) {
    QV_TRY
        cHouse::loadXML(_xml_doc);
        iXML* child = nullptr;
        if (_xml_doc->get(String("Progress"), child) && child) m_waterBar->loadXML(child);
        // Cleared before each lookup, so an element the layout lacks cannot load the previous
        // element's node into the wrong child.
        child = nullptr;
        if (_xml_doc->get(String("CostText"), child) && child) m_costText->loadXML(child);
        child = nullptr;
        if (_xml_doc->get(String("ArrowPointer"), child) && child) m_arrow->loadXML(child);
        const WString sound = (*_xml_doc)[u"ClickWellAutoSound"];
        if (!sound.empty()) m_autoClickSound.reset(cResourceManager::getInstance()->getSound(sound.narrow()));

        // The stage and the refill divide by these.
        if (!(m_waterBar->getMaxValue() > 0)) throw "Invalid well capacity.";
        // The automatic level may go without a reload time, as process returns there before
        // dividing by it. The negated test also refuses a NaN.
        for (UInt level = 0; level < LEVELS; ++level)
            if (level != AUTO_LEVEL && !(m_levels[level].reloadTime > 0)) throw "Invalid ReloadTime.";

        // The children load with positions relative to the standing well, and place makes them
        // absolute. With the well at y 300 and a height offset of 50 the base is y 250, so a child
        // loaded at y -40 ends at 210.
        const Vector2 base(getPosition().x, getPosition().y - m_finalHeightOffset);
        auto place = [&](cControl* _view) { _view->setPosition(base + _view->getPosition()); };
        place(m_waterBar);
        place(m_costText);
        place(m_arrow);
        m_arrow->hide();
        updateUpgrade();
        m_waterBar->setDeep(getDeep() + 0.5f);
    QV_CATCH("cWell::loadXML")
}

void cWell::loadUpgrade(UInt _index, iXML* _node) {
    QV_TRY
        if (_index >= LEVELS) return;
        sLevel& level = m_levels[_index];
        readAttribute(_node, u"ReloadTime", level.reloadTime);
        readAttribute(_node, u"DeltaWater", level.deltaWater);
        readAttribute(_node, u"FillWellCost", level.fillWellCost);
        level.look.load(_node);
        for (Int stage = 0; stage < 5; ++stage)
            level.masks[stage] = (*_node)[u"texture_mask0" + WString(1, static_cast<char16_t>(u'0' + stage))].narrow();
    QV_CATCH("cWell::loadUpgrade")
}

// Gives a valid record for any upgrade number, so callers need no range test of their own.
const cWell::sLevel& cWell::current() const {
    const UInt level = getUpgrade();
    return m_levels[level < LEVELS ? level : 0];
}

UInt cWell::getFillWellCost() const { return current().fillWellCost; }
Float cWell::getDeltaWater() const { return current().deltaWater; }
Float cWell::getWater() const { return m_waterBar->getValue(); }
Float cWell::getCapacity() const { return m_waterBar->getMaxValue(); }

// The picture steps by whole quarters. With a capacity of 100, water 100 gives stage 0, 99 gives 1
// and 60 gives 2 (2.4 quarters cut to 2). The cap at 4 quarters keeps the stage from going
// negative when the water exceeds the capacity.
Int cWell::waterStage(Float _water, Float _capacity) {
    if (!(_water > 0) || !(_capacity > 0)) return 4;
    const Float quarters = std::min(4.0f * _water / _capacity, 4.0f);
    Int stage = 4 - static_cast<Int>(quarters);
    // Less than a quarter would come out as 4, the empty picture. Water 10 of 100 is 0.4 quarters,
    // cut to 0, and must still show some water.
    if (stage == 4) stage = 3;
    return stage;
}

// m_stage starts at -1, so the first call counts as a change and sets the mask. The stage indexes
// masks directly and must be 0 to 4.
void cWell::showStage(Int _stage) {
    const sLevel& level = current();
    if (_stage != m_stage && !level.masks[_stage].empty()) setTextureMask(level.masks[_stage]);
    m_stage = _stage;
    setAnimFrame(static_cast<UInt>(_stage));
}

void cWell::setWater(Float _water) {
    m_waterBar->setValue(_water);
    // Reads the amount back from the bar instead of using the argument, so the stage matches what
    // the bar really stored.
    showStage(waterStage(getWater(), getCapacity()));
}

void cWell::applyLevelLook(Float _lightLift) {
    const sLevel& level = current();
    // Assigns only the cState part of the well, which is why size and offset are set separately
    // below.
    static_cast<cState&>(*this) = level.look.state;
    setSize(level.look.frameSize);
    setOffset(level.look.offset);
    getLight().setPosition(
        Vector2(getPosition().x + level.look.offset.x, getPosition().y + level.look.offset.y - _lightLift));
    setDirty();
}

void cWell::updateUpgrade() {
    QV_TRY
        applyLevelLook(m_finalHeightOffset);
        m_costText->setText(intToWString(static_cast<Int>(current().fillWellCost)));
        showStage(waterStage(m_waterBar->getValue(), getCapacity()));
        // For the bar and the price this hiding lasts: process shows them again only below this
        // level.
        if (getUpgrade() == AUTO_LEVEL) {
            m_costText->hide();
            m_waterBar->hide();
            if (m_upgradeButton) m_upgradeButton->hide();
        }
        setWater(getWater());
    QV_CATCH("cWell::updateUpgrade")
}

void cWell::process() {
    QV_TRY
        cHouse::process();
        // Nothing below runs during a fall, so a refill under way and the arrow's clock stand
        // still until the well lands.
        if (m_falling) return;
        const UInt level = getUpgrade();
        // The hidden bar doubles as the sign that the well has just landed: onStartFalling hid it,
        // and this block runs once to bring everything back.
        if (level < AUTO_LEVEL && !m_waterBar->isOwnVisible()) {
            m_waterBar->show();
            m_costText->show();
            if (m_upgradeButton) m_upgradeButton->updateButton();
        }
        const Float dt = frameDt();
        if (level == AUTO_LEVEL) {
            m_arrow->hide();
            // Runs while the mode is on, and on to the first frame after.
            if (m_autoMode || getAnimFrame() != 0) {
                rollAnimation(dt);
                // The clock is rolled here, not by the picture: a looping
                // animation comes round to its first frame again.
                if (getAnimLoop()) setAnimPosition(wrapAnimationTime(getAnimPosition()));
            }
            const Vector2 drawn = getGroundPos();
            m_autoTip.tryShowFlyingTip(this, &drawn);
            return;
        }
        // Compared with a tiny amount, not 0, because repeated float subtraction can leave a
        // remainder. A well with water left cannot be refilled, and a running refill takes the
        // offer away.
        if (getWater() < kEmpty && !m_filling) {
            m_canFill = true;
            m_costText->show();
            m_costText->enable();
        } else {
            m_canFill = false;
            m_costText->hide();
        }
        if (m_filling) {
            const Float capacity = getCapacity();
            // Tested before adding, so the refill finishes on the frame after the bar reaches its
            // capacity.
            if (getWater() >= capacity) {
                finishProduce();
            } else {
                // Fills at an even rate: capacity 100 over 4 seconds with a frame of 0.02 seconds
                // adds 0.5.
                setWater(getWater() + capacity / current().reloadTime * dt);
            }
            showStage(waterStage(m_waterBar->getValue(), capacity));
        }
        if (m_arrow->isOwnVisible()) {
            m_arrowTime += dt;
            if (m_arrowTime > ARROW_TIME) m_arrow->hide();
            // Starts at 1.3 and falls below 1 after about 0.9 seconds, so the arrow holds before
            // it fades; at 3 seconds it is down to 0.31.
            m_arrow->setAlpha(1.3f - 0.33f * m_arrowTime);
        }
    QV_CATCH("void cWell::process()")
}

Bool cWell::pointInRect(const Vector2& _pnt) {
    QV_TRY
        if (cStorage<cHouse, 0>::pointInRect(_pnt)) return true;
        // Price and arrow take the pointer only while a click on them could start a refill.
        if (getUpgrade() == AUTO_LEVEL || !m_canFill) return false;
        // The price as it is read: its number and its coin as one piece, the
        // gap between them included.
        if (m_costText->isVisible()) {
            Rect price = lineBounds(*m_costText);
            if (const cPicture* coin = m_costText->getCoin(); coin && coin->isVisible()) {
                const Rect c = pictureBounds(*coin);
                price = Rect(std::min(price.x1, c.x1), std::min(price.y1, c.y1), std::max(price.x2, c.x2),
                             std::max(price.y2, c.y2));
            }
            if (within(price, _pnt)) return true;
        }
        return m_arrow->isVisible() && within(pictureBounds(*m_arrow), _pnt);
    QV_CATCH("Bool cWell::pointInRect(const Vector2& _pnt)")
}

void cWell::clicked() {
    QV_TRY
        cLevel* level = cLevel::getInstance();
        if (getUpgrade() == AUTO_LEVEL) {
            m_autoTip.hideTip(false);
            m_autoMode = !m_autoMode;
            if (isEnabled()) {
                // This branch does not call BUTTON::clicked, so it sets the state and runs the
                // unhover callback itself.
                setState(BUTTON_PRESSED);
                if (const fButtonEvent& unhover = getOnUnhover()) unhover(this);
            } else {
                setState(BUTTON_DISABLED);
            }
            if (iSoundManager* sound = iSoundManager::getInstance())
                if (m_autoClickSound) sound->playSoundImmediately(m_autoClickSound.get());
        } else if (m_canFill) {
            if (cTutorial* tutorial = cTutorial::getInstance()) tutorial->hideTip(Tip_WellWaterEmpty, false);
            m_fillTip.hideTip(false);
            m_arrow->hide();
            cStatusPanel* panel = cStatusPanel::getInstance();
            const UInt cost = current().fillWellCost;
            // The money is compared first, so the subtraction below cannot go under 0.
            if (panel && panel->getMoney() >= cost) {
                BUTTON::clicked();
                unhovered();
                panel->changeMoney(panel->getMoney() - cost);
                startProduce();
            } else {
                if (level) level->playFoulSound();
                if (panel) panel->showMoneyPointer();
            }
        }
        // Every click on the well counts as work on a building.
        if (level) level->setBuildingUpgradedFlag(true);
    QV_CATCH("cWell::clicked")
}

// Charges nothing itself: clicked takes the money before calling. The water starts to rise at the
// next process.
void cWell::startProduce() {
    QV_TRY
        m_filling = true;
        if (cLevel* level = cLevel::getInstance()) level->setWellRefilledFlag(true);
        setDirty();
    QV_CATCH("cWell::startProduce")
}

// Does not touch the water, so the bar must already be full, as it is when process calls this.
// Full mask and frame are set directly, and m_stage is updated to match so that showStage notices
// the next change.
void cWell::finishProduce() {
    QV_TRY
        m_filling = false;
        m_canFill = false;
        applyLevelLook(0);
        const sLevel& level = current();
        if (m_stage != 0 && !level.masks[0].empty()) setTextureMask(level.masks[0]);
        m_stage = 0;
        setAnimFrame(0);
    QV_CATCH("cWell::finishProduce")
}

void cWell::showArrowPointer() {
    QV_TRY
        m_arrow->show();
        m_arrow->enable();
        if (cLevel* level = cLevel::getInstance()) level->playFoulSound();
        // A call while the arrow is still up starts its time over.
        m_arrowTime = 0;
    QV_CATCH("void cWell::showArrowPointer")
}

// m_filling is left alone, so a refill cut short by the fall goes on after landing.
void cWell::onStartFalling() {
    QV_TRY
        m_waterBar->hide();
        m_costText->hide();
        if (m_upgradeButton) m_upgradeButton->hide();
        if (getUpgrade() == AUTO_LEVEL)
            if (cLevel* level = cLevel::getInstance()) level->setBuildingUpgradedFlag(true);
    QV_CATCH("void cWell::onStartFalling()")
}

// Only refreshes the stage; the bar, price and upgrade button come back in process.
void cWell::onEndFalling() { setWater(getWater()); }

void cWell::onUpgradeButton(cView* _sender) {
    QV_TRY
        onServiceUpgrade(_sender);
    QV_CATCH("cWell::onUpgradeButton")
}
