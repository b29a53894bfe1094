/*
 * Runs a building that turns batches of goods or animals into products or other animals. A click
 * asks getStartCount how large a batch the depot and the field allow; startProduce takes the
 * inputs and sends them on their way, and the first arrival calls startWorking. From then on
 * process advances the run each frame until finishProduce throws the results out around the drop
 * area. m_producing covers the whole run from the click, m_working only the part after that
 * arrival, and time passes only while both are set. Flight callbacks find their house, animal or
 * product through a ticket or the effect's subject, since it may be gone by the landing.
 */
#include "Game/buildings/ProductionHouse.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "Common/AwardStore.h"
#include "Game/buildings/Depot.h"
#include "Game/level/Game.h"
#include "Game/scenery/GameBack.h"
#include "Game/buildings/HousePlace.h"
#include "Game/buildings/HouseProgress.h"
#include "Game/hud/HouseTip.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Game/animals/ProductionPet.h"
#include "Game/effects/SimpleMoveEffect.h"
#include "Game/effects/SinusMoveEffect.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/buildings/UpgradeButton.h"
#include "Ui/Button.h"
#include "Ui/Picture.h"
#include "Ui/Random.h"
#include "Ui/Scavenger.h"
#include "Ui/ScreenArea.h"
#include "Ui/Text.h"
#include "Ui/ViewHandle.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/Timer.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// World 0 stands for "no level running". The world picks the house's XML path, its point lists and
// the potion swap of its inputs, so a house has to be created while its level is already the
// current instance.
Int currentWorld() {
    const cLevel* level = cLevel::getInstance();
    return level ? level->getRecord().World : 0;
}

// The price row the upgrade button shows for a house at _level: the row of
// the next level (row 0 is the plot's price). Nothing above the top.
cLevel::sUpgradeCost nextUpgradeCost(cUpgrade::eItems _item, UInt _level) {
    const cLevel* game = cLevel::getInstance();
    if (!game || _level + 1 >= static_cast<UInt>(cLevel::UPGRADE_LEVELS)) return {};
    // A house at level 0 gets row 1 here. updateUpgrade, updateUpgradeSensor and houseUpgrade all
    // read the price through this function, so what is shown and what is charged come from the
    // same row.
    return game->getUpgradeCost(_item, static_cast<Int>(_level) + 1);
}

// A box picture of a good at the depot's ground position, under the house.
cPicture* makeDepotBox(cView* _parent, eProduct _product, const cDepot& _depot) {
    auto* box = treeOwned(new cPicture(_parent));
    {
        // The reference holds the XML only while the picture loads from it, and the inner scope
        // lets it go right after.
        const cResourceRef<iXML> xml(cProduct::getXml(_product));
        box->loadXML(xml.get());
    }
    box->setPosition(_depot.getGroundPos());
    box->show();
    box->enable();
    return box;
}

// Scales a vector to length 1, (3, 4) becoming (0.6, 0.8). A zero vector is returned unchanged,
// because normalizing it would divide by zero; this happens when an animal already stands on its
// entry point.
Vector2 unit(Vector2 _v) {
    if (_v.length() > 0) _v.normalize();
    return _v;
}

// The second leg is named by its ticket: it may end before the first lands.
void wakeSecondLeg(cSimpleMoveEffect* _effect, void* _ticket) {
    showAndEnable(_effect, viewFromTicket<cView>(_ticket));
}

// The goods and animals on their way into a house, and the upgrade's boxes,
// travel over the game's backdrop; the level stands in for it when there is
// no game screen (a level on its own).
cView* travelParent() {
    if (cGame* game = cGame::getInstance(); game && game->getBack()) return game->getBack();
    return cLevel::getInstance();
}

// Amplitude and wave length of the boxes' sine path by input slot.
const Float BOX_AMPLITUDE[4] = {40, 40, 80, 80};
// Slots 0 and 1 share amplitude 40 and slots 2 and 3 amplitude 80, and the sign of the wave length
// turns the sine over, so two goods of one pair swing to opposite sides. startProduce indexes both
// tables by input slot, so HOUSE_INPUTS must not grow past 4 without new entries.
const Float BOX_WAVELENGTH[4] = {70, -70, 70, -70};

}  // namespace

// Swaps the fire potion for the potion of worlds 4 and 6. Other goods and other worlds pass
// through untouched, so it can be applied to any good of an input slot.
eProduct replaceInputByWorld(eProduct _input, Int _world) {
    if (_input != PRODUCT_FIRE_POTION) return _input;
    if (_world == 4) return PRODUCT_GROM_POTION;
    if (_world == 6) return PRODUCT_ICE_POTION;
    return _input;
}

// Works out the batch from the query alone, without touching the level or the depot. The limit
// starts at productionNum and shrinks first to the scarcest good, then to the number of fitting
// animals. With productionNum 5, stocks of 4 and 9 give 4. The result also says how the animals
// split into plain and upgraded ones.
sBatchResult computeBatchCount(const sBatchQuery& _query) {
    sBatchResult result;
    UInt n = _query.productionNum;
    for (const sHouseStuff& input : _query.inputs) {
        // Input slots are filled from the front, so the first empty one ends the list.
        if (input.empty()) break;
        if (input.isAnimal() || !goodKind(input.good)) continue;
        // A query without a stock table counts as an empty depot, which brings a house that needs
        // goods down to 0.
        const UInt stock = _query.stock ? _query.stock[input.good] : 0;
        n = std::min(n, stock);
    }
    const sHouseKind* house = houseKind(_query.kind);
    for (const sHouseStuff& input : _query.inputs) {
        const sAnimalKind* animal = animalKind(input.animal);
        // This loop stops at the first slot without an animal, so animal inputs have to stand
        // before goods in the house table to be counted.
        if (!animal) break;
        const ePet plain = animal->kind;
        const ePet upgraded = animal->upgraded;
        // A house that upgrades the animal takes only the plain ones.
        const Bool takesUpgraded = upgraded != PET_NONE && !(house && house->output.animal == upgraded);
        UInt a = _query.animals ? _query.animals(plain) : 0;
        UInt b = _query.animals && takesUpgraded ? _query.animals(upgraded) : 0;
        // Plain animals are used up first and upgraded ones only fill the gap. With n = 5, 3 plain
        // and 4 upgraded: n stays min(5, 7) = 5, a stays 3 and b becomes 5 - 3 = 2, so kindB is
        // the upgraded kind and countB is 2. With 6 plain, a is cut to 5 and b to 0.
        n = std::min(n, a + b);
        if (a >= n) {
            a = n;
            b = 0;
        }
        if (a + b >= n) b = n - a;
        result.kindA = a > 0 ? plain : PET_NONE;
        if (b > 0 && a < n) {
            result.kindB = upgraded;
            result.countB = b;
        } else {
            result.kindB = PET_NONE;
            result.countB = 0;
        }
    }
    // With needAll it is the full batch or nothing: 4 possible out of 5 gives 0. Without it the
    // house runs with 4.
    result.count = _query.needAll && n < _query.productionNum ? 0 : n;
    return result;
}

// Holds plain pointers and owns nothing. The constructor enters each house and the destructor
// takes it out, so loops over the set, such as those of the award counts, do not meet a deleted
// house.
cProductionHouse::HOUSES cProductionHouse::allHouses;

// Builds the path from world and house name. The classic locale keeps digit grouping of a user's
// locale out of the number, and reading the result back as one word ends it at the first white
// space. A kind without a name throws.
String cProductionHouse::getXmlPath(eProdHouse _type, Int _world) {
    std::ostringstream path;
    path.imbue(std::locale::classic());
    const char* name = getProdHouseName(_type);
    if (!name) throw "Invalid house kind.";
    path << "Game/Houses/w" << _world << "/" << name << "House.xml";
    String word;
    std::istringstream(path.str()) >> word;
    return word;
}

iXML* cProductionHouse::getXml(eProdHouse _type) {
    QV_TRY
        return cResourceManager::getInstance()->getXML(getXmlPath(_type, currentWorld()));
    QV_CATCH("cProductionHouse::getXml")
}

// The house hangs in the level's view tree from the moment it is constructed. When its XML fails
// to load it is therefore deleted explicitly before the error goes on, or a half-loaded house
// would stay in the level.
cProductionHouse* cProductionHouse::create(const eProdHouse _type) {
    QV_TRY
        cProductionHouse* house = treeOwned(new cProductionHouse(cLevel::getInstance(), _type));
        try {
            const cResourceRef<iXML> xml(getXml(_type));
            house->loadXML(xml.get());
        } catch (...) {
            deleteView(house);
            throw;
        }
        return house;
    QV_CATCH("cProductionHouse *cProductionHouse::create(const eProdHouse _type)")
}

// Makes the child views and copies the table row's inputs, with potions already swapped for the
// current world. Later code must read m_inputs and not m_row.inputs, or it would ask for the wrong
// potion. m_upSensor and m_priceTip are not made here but in loadXML, which is why some methods
// test them for null.
cProductionHouse::cProductionHouse(cLevel* _parent, eProdHouse _type)
    : cStorage<cHouse, 0>(_parent, HOUSE_TABLE[_type].item),
      m_kind(_type),
      m_row(HOUSE_TABLE[_type]),
      m_output(HOUSE_TABLE[_type].output) {
    QV_TRY
        m_productionBar = treeOwned(new cHouseProgress(this, false));
        m_overloadBar = treeOwned(new cHouseProgress(this, true));
        m_levelBadge = treeOwned(new cPicture(this));
        m_levelText = treeOwned(new cTextLine(this));
        const Int world = currentWorld();
        for (UInt i = 0; i < HOUSE_INPUTS; ++i) {
            m_inputs[i] = m_row.inputs[i];
            if (!m_inputs[i].isAnimal()) m_inputs[i].good = replaceInputByWorld(m_inputs[i].good, world);
        }
        m_upgradeButton = treeOwned(new cUpgradeButton(this, true));
        m_upgradePlus = treeOwned(new cPicture(m_upgradeButton));
        addFrameCallback(&cProductionHouse::showHelpTip);
        m_upgradeButton->setOnPress(&cProductionHouse::onUpgradeButton);
        allHouses.insert(this);
    QV_CATCH("cProductionHouse::cProductionHouse")
}

cProductionHouse::~cProductionHouse() {
    allHouses.erase(this);
    if (cLevel* level = cLevel::getInstance()) level->removeObject(this);
}

// An upgrade number outside the table falls back to level 0, so the returned reference is valid
// for any value of getUpgrade.
const sProductionLevel& cProductionHouse::currentLevel() const {
    const UInt level = getUpgrade();
    return m_levels[level < LEVELS ? level : 0];
}

// Loads the house and lays out its parts. The order matters: the base class loads first, the child
// views read their own nodes next, and only then are their positions, written relative to the
// house in the XML, turned into screen positions. A child whose node is missing keeps its
// defaults.
void cProductionHouse::loadXML(iXML* _xml_doc) {
    QV_TRY
        cHouse::loadXML(_xml_doc);
        m_upSensor = treeOwned(new cAnimButton(this));
        m_upSensor->setOnHover(&cProductionHouse::onDisUpgradeHover);
        m_upSensor->setOnUnhover(&cProductionHouse::onDisUpgradeUnhover);
        m_priceTip = treeOwned(new cHouseTip(m_upSensor));
        auto child = [&](const char* _name, auto* _member) {
            iXML* node = nullptr;
            if (_xml_doc->get(String(_name), node) && node) _member->loadXML(node);
        };
        child("Level", m_levelBadge);
        child("LevelText", m_levelText);
        child("Progress", m_productionBar);
        child("OverloadProgress", m_overloadBar);
        child("UpSensor", m_upSensor);
        child("PriceTip", m_priceTip);
        child("UpgradePlus", m_upgradePlus);
        readAttribute(_xml_doc, u"RamAccel", m_ramAccel);
        iXML* node = nullptr;
        if (_xml_doc->get(String("GranitState"), node) && node) m_granitState.loadXML(node);
        node = nullptr;
        if (_xml_doc->get(String("WoodState"), node) && node) m_woodState.loadXML(node);
        // The plus mark's XML position is an offset from the upgrade button, so it must be added
        // after both have been loaded.
        m_upgradePlus->setPosition(m_upgradePlus->getPosition() + m_upgradeButton->getPosition());
        m_upgradePlus->hide();

        // The base point lies m_finalHeightOffset above the house's position, since y grows
        // downwards. A house at (300, 400) with offset 20 and a bar at (10, -60) puts the bar at
        // (310, 320).
        const Vector2 base(getPosition().x, getPosition().y - m_finalHeightOffset);
        for (cControl* view :
             std::initializer_list<cControl*>{m_productionBar, m_overloadBar, m_levelBadge, m_levelText})
            view->setPosition(base + view->getPosition());

        updateUpgrade();
        m_overloadBar->setValue(m_overloadBar->getMaxValue());
        // Until this flag is set, setPosition moves only the base house. Setting it earlier would
        // let the mirroring there work on bar positions that are still relative.
        m_laidOut = true;
        m_productionBar->hide();
        m_overloadBar->hide();

        node = nullptr;
        if (_xml_doc->get(String("LandingState"), node) && node) m_landingLevel.look.load(node);
        loadPoints(_xml_doc);
    QV_CATCH("cProductionHouse::loadXML")
}

// Reads the points for the current world, so in world 3 the lists are Points3, FinishPoints3 and
// DropArea3. The first two lie under HousePlace, the drop areas directly under the root. A missing
// list throws with the file's name in the text; a missing item leaves that place's point as it
// was.
void cProductionHouse::loadPoints(iXML* _root) {
    const String world = std::to_string(currentWorld());
    const String file = getXmlPath(m_kind, currentWorld());
    iXML* place = nullptr;
    if (!_root->get(String("HousePlace"), place) || !place) throw String(file + ": HousePlace not found.");
    auto readList = [&file](iXML* _parent, const String& _name, auto _store) {
        iXML* list = nullptr;
        if (!_parent->get(_name, list) || !list) throw String(file + ": " + _name + " not found.");
        // Capped at PLACES, the size of the target arrays; further items in the XML are ignored.
        const UInt count = std::min<UInt>(list->getNodeCount(), PLACES);
        for (UInt i = 0; i < count; ++i) {
            iXML* item = nullptr;
            if (list->get(i, item) && item) _store(i, item);
        }
    };
    readList(place, "Points" + world, [this](UInt _i, iXML* _item) { readAttribute(_item, u"Pt", m_entryPoints[_i]); });
    readList(place, "FinishPoints" + world,
             [this](UInt _i, iXML* _item) { readAttribute(_item, u"Pt", m_finishPoints[_i]); });
    readList(_root, "DropArea" + world,
             [this](UInt _i, iXML* _item) { readAttribute(_item, u"Area", m_dropAreas[_i]); });
}

// Reads one upgrade level; an index past the table is skipped. The Overload node is required,
// while IdleState is optional, and a level without it shows its normal look when the house rests.
void cProductionHouse::loadUpgrade(UInt _index, iXML* _node) {
    QV_TRY
        if (_index >= LEVELS) return;
        sProductionLevel& level = m_levels[_index];
        readAttribute(_node, u"MaxProductionTime", level.MaxProductionTime);
        readAttribute(_node, u"ProductionNum", level.ProductionNum);
        readAttribute(_node, u"NeedAllProducts", level.NeedAllProducts);
        iXML* overload = nullptr;
        if (!_node->get(String("Overload"), overload) || !overload) throw u"Overload not found.";
        readAttribute(overload, u"ClicksNumMax", level.ClicksNumMax);
        readAttribute(overload, u"ClicksNum", level.ClicksNum);
        readAttribute(overload, u"DeltaTimePart", level.DeltaTimePart);
        readAttribute(overload, u"RedThresoldPart", level.RedThresoldPart);
        readAttribute(overload, u"RecoverySpeed", level.RecoverySpeed);
        // ClicksNum is tested before it divides.
        if (level.RedThresoldPart == 0 || level.ClicksNum == 0) throw "Overload loading error.";
        // The file gives the share of the run that all allowed clicks together can save, and here
        // it becomes the time saved per click. With MaxProductionTime 10, ClicksNum 5 and a share
        // of 0.5, each click skips 10 / 5 * 0.5 = 1, and five clicks skip half the run. This must
        // happen once per load, since the field is overwritten.
        level.DeltaTimePart = level.MaxProductionTime / static_cast<Float>(level.ClicksNum) * level.DeltaTimePart;
        // The negated comparison also rejects a recovery speed that is not a number, which a plain
        // <= 0 would let through.
        if (level.DeltaTimePart < 0 || !(level.RecoverySpeed > 0)) throw "Overload loading error.";
        level.look.load(_node);
        iXML* idle = nullptr;
        if (_node->get(String("IdleState"), idle) && idle) level.idle.loadXML(idle);
    QV_CATCH("cProductionHouse::loadUpgrade")
}

// Puts the light at the look's offset, mirrored along with the house. For a house at (400, 300)
// mirrored in x, with height offset 20, an offset of (12, -30) gives (388, 250).
void cProductionHouse::placeLight(const Vector2& _offset) {
    const Float ox = m_inverseX ? -_offset.x : _offset.x;
    const Float oy = m_inverseY ? -_offset.y : _offset.y;
    getLight().setPosition(Vector2(getPosition().x + ox, getPosition().y + oy - m_finalHeightOffset));
}

void cProductionHouse::applyLook(const sServiceLook& _look, const cState& _state) {
    // The cast makes the assignment replace only the cState part of the house and leaves its other
    // members alone. Size, offset and light come from the look, so a level's idle state shares the
    // frame size and offset of its working state.
    static_cast<cState&>(*this) = _state;
    setSize(_look.frameSize);
    setOffset(_look.offset);
    placeLight(_look.offset);
    setDirty();
}

// Brings everything that depends on the upgrade level up to date: the look, the badge number, the
// price tip, the overload bar and the batch size in the tip. Levels count from 0 inside and from 1
// on the badge.
void cProductionHouse::updateUpgrade() {
    QV_TRY
        const sProductionLevel& level = currentLevel();
        const Bool idle = !m_working && !level.idle.getPictureName().empty();
        const cState& target = idle ? level.idle : level.look.state;
        // Compared first, so that a house already in the right state is not overwritten and marked
        // dirty again.
        if (static_cast<const cState&>(*this) != target) applyLook(level.look, target);
        if (m_upgradeButton) m_upgradeButton->updateButton();
        m_levelText->setText(intToWString(static_cast<Int>(getUpgrade()) + 1));
        const cLevel* game = cLevel::getInstance();
        if (getUpgrade() < 4 && game) {
            const cLevel::sUpgradeCost cost = nextUpgradeCost(getItem(), getUpgrade());
            cPicture* pic = m_priceTip->getPic("pic");
            cPicture* pic2 = m_priceTip->getPic("pic2");
            auto look = [](cPicture* _pic, const cState& _state) {
                if (!_pic) return;
                static_cast<cState&>(*_pic) = _state;
                _pic->setDirty();
            };
            // The icon follows the kind of goods: a cost of 3 stone and no wood shows the granite
            // picture and the text 3. pic2 is needed only for a price in both goods and is hidden
            // otherwise.
            if (cost.stone != 0 && cost.wood == 0) {
                look(pic, m_granitState);
                m_priceTip->setText(intToWString(static_cast<Int>(cost.stone)), "Text");
                if (pic2) pic2->hide();
            } else if (cost.wood != 0 && cost.stone == 0) {
                look(pic, m_woodState);
                m_priceTip->setText(intToWString(static_cast<Int>(cost.wood)), "Text");
                if (pic2) pic2->hide();
            } else if (cost.wood != 0 && cost.stone != 0) {
                // Both: the wood icon, the stone icon beside it and the
                // stone count.
                look(pic, m_woodState);
                look(pic2, m_granitState);
                if (pic2) pic2->show();
                m_priceTip->setText(intToWString(static_cast<Int>(cost.stone)), "Text");
            }
            // The plus mark says goods are needed too on a button whose
            // face does not show them.
            if ((cost.stone != 0 || cost.wood != 0) && !m_upgradeButton->hasGoodsRow()) {
                m_upgradePlus->show();
            } else {
                m_upgradePlus->hide();
                // Clears the count set just above, because the button's own face shows the goods
                // or the next level needs none.
                m_priceTip->setText(WString(), "Text");
            }
        } else {
            m_upgradePlus->hide();
        }
        m_overloadBar->setMaxValue(static_cast<Float>(level.ClicksNumMax));
        // Refills the bar together with its new maximum, so an upgrade also undoes the wear from
        // earlier clicks.
        m_overloadBar->setValue(static_cast<Float>(level.ClicksNumMax));
        getTip().setText(intToWString(static_cast<Int>(level.ProductionNum)), "Num");
        if (!level.look.textureMask.empty()) setTextureMask(level.look.textureMask);
    QV_CATCH("void cProductionHouse::updateUpgrade()")
}

void cProductionHouse::setInverseX(const Bool& _inverse) {
    QV_TRY
        cHouse::setInverseX(_inverse);
    QV_CATCH("cProductionHouse::setInverceX")
}

// Places the house and then the parts that do not simply follow it. Right of MIRROR_X the house is
// mirrored and its bars go to the left side; badge, level number, upgrade button and sensor are
// placed after that, since the badge is measured from the overload bar's final position.
void cProductionHouse::setPosition(const Vector2& _position) {
    QV_TRY
        cHouse::setPosition(_position);
        if (!m_laidOut) return;
        if (_position.x > MIRROR_X) {
            const Vector2 bar = m_productionBar->getPosition();
            // Only a bar still on the right is mirrored, so a repeated call does not swing it
            // back. For a house at x = 700 a bar at 740 goes to 2 * 700 - 740 = 660, and the
            // overload bar keeps its distance to it.
            if (bar.x > _position.x) {
                const Vector2 shift = m_overloadBar->getPosition() - bar;
                const Vector2 moved(2 * _position.x - bar.x, bar.y);
                m_productionBar->setPosition(moved);
                m_overloadBar->setPosition(moved + shift);
            }
            const Bool inverse = true;
            setInverseX(inverse);
        }
        const Vector2 over = m_overloadBar->getPosition();
        // The tutorial's tip at the house opens from its ground point towards
        // the screen's middle, over that half of the building: the badge
        // stands over the bars, or mirrored about the ground point where the
        // bars lie on the tip's side.
        Float badgeX = over.x + 5;
        const Float groundX = getGroundPos().x;
        const Bool tipOpensLeft = groundX > screenSize().x * 0.5f;
        // On a screen 800 wide, a house with its ground point at 500 has a tip that opens to the
        // left. A badge at 465 would lie under that tip and is moved to 2 * 500 - 465 = 535.
        if ((badgeX > groundX) != tipOpensLeft) badgeX = 2 * groundX - badgeX;
        m_levelBadge->setPosition(
            Vector2(badgeX, over.y - (m_levelBadge->getSize().y / 2 + m_overloadBar->getSize().y / 2 + 1)));
        m_levelText->setPosition(m_levelBadge->getPosition() + Vector2(0, 1));
        if (const cLevel* level = cLevel::getInstance();
            level && m_placeIndex >= 0 && static_cast<UInt>(m_placeIndex) < cLevel::MAX_PLACES) {
            // The button's place comes from the level's record for this building place and not
            // from the house's position. A house without a valid place index leaves the button
            // where it is.
            m_upgradeButton->setPosition(level->getPlaceRecord(static_cast<UInt>(m_placeIndex)).upButtonPos);
        }
        if (m_upSensor) {
            m_upSensor->setPosition(m_upgradeButton->getPosition());
            m_upSensor->setDeep(m_upgradeButton->getDeep() + 1);
        }
        const Float overDeep = m_overloadBar->getDeep();
        m_levelBadge->setDeep(overDeep + 10.5f);
        m_levelText->setDeep(overDeep + 11);
        m_productionBar->setDeep(getDeep() + 0.5f);
        m_overloadBar->setDeep(getDeep() + 0.5f);
    QV_CATCH("cProductionHouse::setPosition")
}

void cProductionHouse::hovered() {
    QV_TRY
        cHouseTip::hideAll();
        cHouse::hovered();
    QV_CATCH("void cProductionHouse::hovered()")
}

// Clears the bars, badge, button and sensor away while the house falls and shows it at rest if the
// level has an idle picture. onEndFalling brings back what belongs to a standing house.
void cProductionHouse::onStartFalling() {
    QV_TRY
        for (cView* view : std::initializer_list<cView*>{m_productionBar, m_overloadBar, m_upgradeButton, m_upSensor,
                                                         m_levelBadge, m_levelText})
            if (view) view->hide();
        const sProductionLevel& level = currentLevel();
        if (!level.idle.getPictureName().empty() && static_cast<const cState&>(*this) != level.idle)
            applyLook(level.look, level.idle);
    QV_CATCH("cProductionHouse::onStartFalling")
}

// Takes over the building place once the house has landed: what stood there goes, the plot goes,
// and the place is enabled again. If there is a landing look, it is started last and process plays
// it to its end before the house accepts work.
void cProductionHouse::onEndFalling() {
    QV_TRY
        cLevel* level = cLevel::getInstance();
        if (m_upgradeButton) m_upgradeButton->updateButton();
        m_levelBadge->show();
        m_levelText->show();
        // The light stands where the level's look has it, also when the
        // house lands without a landing look.
        placeLight(currentLevel().look.offset);
        if (level) {
            const Int place = m_placeIndex;
            // The index is -1 during the call, so this house does not match a search for the house
            // at that place while the old one is destroyed. It is put back right after.
            m_placeIndex = -1;
            if (place >= 0) level->destroyProdHouse(static_cast<UInt>(place));
            m_placeIndex = place;
            if (cHousePlace* plot = m_housePlace.get()) {
                // The handle is emptied before the plot is discarded and taken out of the level's
                // lists, so getHousePlace does not return a plot that is being removed.
                m_housePlace.reset();
                discard(plot, String("cProductionHouse::onEndFalling"));
                cHousePlace::unregisterInstance(plot);
                level->removeObject(plot);
                level->updateHousesPos();
            }
            if (place >= 0) level->enableHousePlace(static_cast<UInt>(place));
        }
        // The fall hid the bars; a house that lands in the middle of a run
        // (a resumed level's) shows them again.
        if (m_producing) {
            m_productionBar->show();
            m_overloadBar->show();
        }
        if (!m_landingLevel.look.state.getPictureName().empty()) {
            m_landing = true;
            applyLook(m_landingLevel.look, m_landingLevel.look.state);
            setAnimPosition(0.0f);
        }
    QV_CATCH("cProductionHouse::onEndFalling")
}

// The button's parent is the house, which is how this static callback finds its object. Button and
// status panel are refreshed afterwards because the upgrade may have changed the money and the
// price.
void cProductionHouse::onUpgradeButton(cView* _sender) {
    QV_TRY
        if (!_sender) return;
        if (auto* house = dynamic_cast<cProductionHouse*>(_sender->getParent())) {
            house->houseUpgrade();
            if (house->m_upgradeButton) house->m_upgradeButton->updateButton();
            if (cStatusPanel* panel = cStatusPanel::getInstance()) panel->updateGameObjectsButtons();
        }
    QV_CATCH("void cProductionHouse::onUpgradeButton(cView *_sender)")
}

void cProductionHouse::houseUpgrade() {
    QV_TRY
        const UInt upgrade = getUpgrade();
        if (upgrade >= 4) return;
        cLevel* game = cLevel::getInstance();
        if (game) game->setBuildingUpgradedFlag(true);
        cStatusPanel* panel = cStatusPanel::getInstance();
        if (!game || !panel) return;
        // The row the upgrade button showed and gated on.
        const cLevel::sUpgradeCost cost = nextUpgradeCost(getItem(), upgrade);
        const ULong money = panel->getMoney();
        // Checked before the subtraction, since money is unsigned and would wrap round to a huge
        // sum. Nothing has been paid or taken at this point.
        if (money < cost.money) return;
        panel->changeMoney(money - cost.money);
        cDepot* depot = cDepot::getInstance();
        std::vector<cPicture*> boxes;
        if (depot) {
            if (cost.stone != 0) {
                depot->removeProducts(PRODUCT_STONE, cost.stone);
                boxes.push_back(makeDepotBox(this, PRODUCT_STONE, *depot));
            }
            if (cost.wood != 0) {
                depot->removeProducts(PRODUCT_WOOD, cost.wood);
                boxes.push_back(makeDepotBox(this, PRODUCT_WOOD, *depot));
            }
        }
        // Only the last box flies: a price in both stone and wood sends the wood box. The boxes
        // serve as models for the effect and are hidden and discarded straight away, including
        // those that do not fly.
        if (!boxes.empty()) {
            cPicture* last = boxes.back();
            auto* flight = treeOwned(new cSinusMoveEffect(travelParent(), last, last->getPosition(), getGroundPos(),
                                                          2000, 40, 0, 70, nullptr, nullptr, 0, false));
            flight->setDeep(1000);
            flight->show();
            for (cPicture* box : boxes) {
                box->hide();
                discard(box, String("cProductionHouse::houseUpgrade"));
            }
        }
        setUpgrade(upgrade + 1);
        resetOverloadClickData();
    QV_CATCH("cProductionHouse::houseUpgrade")
}

// Runs each frame and gives the hover to exactly one view. The sensor lies over the upgrade button
// and is enabled only while the button is disabled and the next level costs goods; in the other
// cases it is off and the price tip fades.
void cProductionHouse::updateUpgradeSensor() {
    if (!m_upSensor || !m_priceTip || !m_upgradeButton) return;
    const cLevel::sUpgradeCost cost = nextUpgradeCost(getItem(), getUpgrade());
    const Bool goods = cost.stone != 0 || cost.wood != 0;
    auto fadeTip = [this] {
        m_priceTip->setFadeDirection(-1);
        m_priceTip->hide();
    };
    if (m_upgradeButton->isOwnVisible() && goods) {
        m_upSensor->show();
        const Bool buttonEnabled = m_upgradeButton->isOwnEnabled();
        m_upSensor->setEnabled(!buttonEnabled);
        if (buttonEnabled) fadeTip();
    } else {
        m_upSensor->hide();
        m_upSensor->disable();
        fadeTip();
    }
}

void cProductionHouse::onDisUpgradeHover(cView* _sender) {
    QV_TRY
        if (!_sender) return;
        auto* house = dynamic_cast<cProductionHouse*>(_sender->getParent());
        // The upgrade button's own tip says in words what is short and what
        // the upgrade costs (an enabled button shows it on its own hover).
        if (!house || !house->m_upgradeButton || house->m_upgradeButton->isOwnEnabled()) return;
        house->m_upgradeButton->getTip().showTip();
    QV_CATCH("cProductionHouse::onDisUpgradeHover")
}

void cProductionHouse::onDisUpgradeUnhover(cView* _sender) {
    QV_TRY
        if (!_sender) return;
        auto* house = dynamic_cast<cProductionHouse*>(_sender->getParent());
        if (!house || !house->m_upgradeButton) return;
        house->m_upgradeButton->getTip().setFadeDirection(-1);
    QV_CATCH("cProductionHouse::onDisUpgradeUnhover")
}

// The bar is the only store of the house's remaining strength; there is no separate field. A full
// bar is an unworn house, and its maximum is the level's ClicksNumMax.
Float cProductionHouse::getOverload() const {
    QV_TRY
        return m_overloadBar->getValue();
    QV_CATCH("Float cProductionHouse::getOverload() const")
}

// Strength as a share of the maximum, 3 of 12 giving 0.25. A bar without a maximum counts as 0 and
// avoids the division.
Float cProductionHouse::getOverloadPart() {
    const Float max = m_overloadBar->getMaxValue();
    return max > 0 ? getOverload() / max : 0.0f;
}

void cProductionHouse::setOverload(const Float _val) {
    QV_TRY
        m_overloadBar->setValue(_val);
    QV_CATCH("void cProductionHouse::setOverload(const Float _val)")
}

void cProductionHouse::resetOverloadClickData() {
    QV_TRY
        m_overloadClicks = 0;
        const cLevel* game = cLevel::getInstance();
        // Starts at the full allowed gap, so the first click of a run cannot count as a quick
        // second one: speedUpClick asks for a time strictly below the gap.
        m_timeSinceClick = game ? game->getOverloadLastClickTimeMax() : 0.0f;
        m_clickBonus = false;
    QV_CATCH("void cProductionHouse::resetOverloadClickData()")
}

void cProductionHouse::updateOverloadColor() {
    QV_TRY
        const Float part = getOverloadPart();
        const Float threshold = currentLevel().RedThresoldPart;
        DXColor color = getColor();
        // Green and blue drop together, which reddens the house as it wears. With a threshold of
        // 0.4, a strength of 0.2 gives 0.2 / 0.4 * 0.5 + 0.5 = 0.75, and 0 gives 0.5. At the
        // threshold the formula reaches 1, so the colour changes without a jump.
        const Float k = part >= threshold || !(threshold > 0) ? 1.0f : part / threshold * 0.5f + 0.5f;
        if (color.g == k && color.b == k) return;
        color.g = k;
        color.b = k;
        setColor(color);
    QV_CATCH("void cProductionHouse::updateOverloadColor()")
}

// Handles a click during a run: it skips DeltaTimePart of the production time and costs one point
// of strength. It does nothing until the inputs have arrived or once ClicksNum clicks have been
// used. The production time may pass the maximum here; process cuts it back.
void cProductionHouse::speedUpClick() {
    const sProductionLevel& level = currentLevel();
    if (!m_working || m_overloadClicks >= level.ClicksNum) return;
    ++m_overloadClicks;
    cLevel* game = cLevel::getInstance();
    const Float gap = game ? game->getOverloadLastClickTimeMax() : 0.0f;
    // Two clicks closer together than the gap switch the bonus on. It speeds up only the
    // animation, and process ends it when no click has come for that long.
    if (!m_clickBonus && m_timeSinceClick < gap) m_clickBonus = true;
    m_timeSinceClick = 0;
    m_productionTime += level.DeltaTimePart;
    if (level.MaxProductionTime > 0)
        m_productionBar->setValue(m_productionTime * m_productionBar->getMaxValue() / level.MaxProductionTime);
    const Float v = getOverload() - 1;
    setOverload(v);
    if (v <= 0) {
        // The house goes (deferred: it lives to the end of the frame).
        if (game && m_placeIndex >= 0) {
            game->destroyProdHouse(static_cast<UInt>(m_placeIndex));
            game->updateHousesPos();
        }
        // The house is on its way out, so it is left out of the award check below.
        return;
    }
    // Each bit stands for one building place, place 2 setting the value 4. The mask is kept in the
    // profile, so the places need not be worn at the same moment; 63 means that places 0 to 5 have
    // all been there. The & 31 keeps the shift inside the width of the integer.
    UInt mask = cProfile::getUInt(u"NearDestroy");
    const Float* goals = liveAwardGoals();
    const Float threshold = goals ? goals[cAwardStore::AWARD_05] : 0.0f;
    for (cProductionHouse* house : allHouses)
        if (house->getOverloadPart() <= threshold) mask |= 1u << (static_cast<UInt>(house->m_placeIndex) & 31u);
    cProfile::setUInt(u"NearDestroy", mask);
    if (mask == 63) addAwardCounter(cAwardStore::AWARD_05, 1);
}

// One click has three outcomes: during a run it speeds up, with enough inputs it starts a batch,
// and otherwise it may point the player to the sheep. That last hint comes only for a house that
// gives its animals back while the level counts no ram.
void cProductionHouse::clicked() {
    QV_TRY
        if (m_falling || m_landing) return;
        cHouse::clicked();
        getTip().setFadeDirection(-1);
        m_unusualHook.hideTip(false);
        if (m_producing) {
            speedUpClick();
            return;
        }
        m_productionCount = getStartCount();
        if (m_productionCount > 0) {
            // The house's own tip teaches this very click: done, it does not
            // come after it (and one fading in goes).
            cTutorialHook lesson(m_row.tip);
            lesson.hideTip(false);
            lesson.complete();
            startProduce();
            return;
        }
        if (m_row.flags & HOUSE_RETURNS_ANIMALS) {
            const cLevel* level = cLevel::getInstance();
            if (level && level->getProductionAnimalCount(PET_RAM) == 0)
                if (cStatusPanel* panel = cStatusPanel::getInstance()) panel->showSheepPointer();
        }
    QV_CATCH("void cProductionHouse::clicked()")
}

UInt cProductionHouse::getStartCount() {
    // Returning here during a run protects m_kindA, m_kindB and m_countB, which are rewritten
    // below on every call. finishProduce and releaseAnimals still need the values of the running
    // batch to make the right animals.
    if (m_falling || m_landing || m_producing) return 0;
    sBatchQuery query;
    query.kind = m_kind;
    query.productionNum = currentLevel().ProductionNum;
    query.needAll = currentLevel().NeedAllProducts;
    for (UInt i = 0; i < HOUSE_INPUTS; ++i) query.inputs[i] = m_inputs[i];
    const cDepot* depot = cDepot::getInstance();
    // Stands in for the stock when there is no depot. It has to live until computeBatchCount
    // returns, because the query holds only a pointer to it.
    const UInt empty[PRODUCT_COUNT] = {};
    query.stock = depot ? depot->counts : empty;
    query.animals = [](ePet _kind) -> UInt {
        const cLevel* level = cLevel::getInstance();
        return level ? level->getProductionAnimalCount(_kind) : 0;
    };
    const sBatchResult result = computeBatchCount(query);
    m_kindA = result.kindA;
    m_kindB = result.kindB;
    m_countB = result.countB;
    return result.count;
}

// Takes m_productionCount of each input at once, before anything arrives, so the same goods cannot
// be used by another house. It relies on getStartCount having just set the count and the animal
// kinds.
void cProductionHouse::startProduce() {
    QV_TRY
        cDepot* depot = cDepot::getInstance();
        const UInt n = m_productionCount;
        for (UInt slot = 0; slot < HOUSE_INPUTS; ++slot) {
            const sHouseStuff& input = m_inputs[slot];
            if (input.empty()) break;
            if (input.isAnimal()) {
                takeAnimals(n);
                continue;
            }
            if (!depot) continue;
            depot->removeProducts(input.good, n);
            cPicture* box = treeOwned(new cPicture(this));
            {
                const cResourceRef<iXML> xml(cProduct::getXml(input.good));
                box->loadXML(xml.get());
            }
            box->setPosition(depot->getGroundPos());
            box->show();
            box->enable();
            for (UInt k = 0; k < n; ++k) {
                // One effect per unit, each with a last argument 0.1 higher than the one before,
                // so the third gets 0.2. Only the first carries the callback: work begins with its
                // arrival and does not wait for the rest.
                cSinusMoveEffect* flight = treeOwned(new cSinusMoveEffect(
                    travelParent(), box, box->getPosition(), getGroundPos(), 500, BOX_AMPLITUDE[slot], 0,
                    BOX_WAVELENGTH[slot], k == 0 ? &cProductionHouse::takePlaceBox : nullptr, viewTicket(this),
                    static_cast<Float>(k) * 0.1f, false));
                flight->setDeep(1000);
                flight->show();
            }
            box->hide();
            discard(box, String("cProductionHouse::startProduce"));
        }
        // Calls the unhover handler by hand, since the mouse is still over the house after the
        // click and would not trigger it.
        if (const fButtonEvent& unhover = getOnUnhover()) unhover(this);
        getTip().setFadeDirection(-1);
        m_producing = true;
        // The loop flag doubles as the mark that production time is still running; process turns
        // it off when the time is up.
        setAnimLoop(true);
        m_productionBar->show();
        m_overloadBar->show();
        resetOverloadClickData();
    QV_CATCH("void cProductionHouse::startProduce()")
}

void cProductionHouse::takePlaceBox(void* _data) {
    QV_TRY
        // The house may have been removed while the box flew.
        cProductionHouse* house = viewFromTicket<cProductionHouse>(_data);
        if (!house) return;
        house->startWorking();
    QV_CATCH("void cProductionHouse::takePlace(void *_data)")
}

void cProductionHouse::takePlaceAnimal(cSimpleMoveEffect* _effect, void* _data) {
    static_cast<void>(_effect);
    QV_TRY
        cProductionHouse* house = viewFromTicket<cProductionHouse>(_data);
        if (!house) return;
        // Counts down what takeAnimals counted up and stops at 0.
        if (house->m_animalsOnWay > 0) --house->m_animalsOnWay;
        house->startWorking();
    QV_CATCH("void cProductionHouse::takePlace(void *_data)")
}

cHousePlace* cProductionHouse::getHousePlace() const { return m_housePlace.get(); }
void cProductionHouse::setHousePlace(cHousePlace* _place) { m_housePlace = _place; }

// Several arrivals of one batch may call this. A repeat finds the flags set and the look in place,
// and only the award count is taken anew.
void cProductionHouse::startWorking() {
    QV_TRY
        m_working = true;
        m_producing = true;
        const sProductionLevel& level = currentLevel();
        if (static_cast<const cState&>(*this) != level.look.state) applyLook(level.look, level.look.state);
        ULong busy = 0;
        // Counts the houses that run or land with a batch of at least 4, this one included if its
        // own batch is that large. The counter is set and not added to, so it shows how many are
        // busy now.
        for (const cProductionHouse* house : allHouses)
            if ((house->m_producing || house->m_landing) && house->m_productionCount >= 4) ++busy;
        setAwardCounter(cAwardStore::AWARD_18, busy);
    QV_CATCH("void cProductionHouse::startWorking()")
}

// Puts the house back into a run whose inputs were taken earlier, so nothing is removed from the
// depot or the field. The time goes in before the bar is updated, as the bar is computed from it.
void cProductionHouse::resumeWorking(Float _time, UInt _count) {
    QV_TRY
        m_productionTime = _time;
        m_productionCount = _count;
        m_producing = true;
        setAnimLoop(true);
        updateProductionBar();
        startWorking();
    QV_CATCH("void cProductionHouse::resumeWorking")
}

// Scales the time to the bar: 3 of 12 on a bar with maximum 100 gives 25. A level without a
// production time leaves the bar alone.
void cProductionHouse::updateProductionBar() {
    const sProductionLevel& level = currentLevel();
    if (level.MaxProductionTime > 0)
        m_productionBar->setValue(m_productionTime * m_productionBar->getMaxValue() / level.MaxProductionTime);
}

// Moves the house on by one frame. Landing and falling come first and end the frame early, so a
// house in the air neither produces nor recovers strength.
void cProductionHouse::process() {
    QV_TRY
        cHouse::process();
        const Float dt = frameDt();
        if (m_landing) {
            rollAnimation(dt);
            if (getAnimPosition() >= getAnimLength()) {
                const sProductionLevel& level = currentLevel();
                applyLook(level.look, level.look.state);
                setAnimPosition(0.0f);
                m_landing = false;
            }
            return;
        }
        if (m_falling) return;
        updateUpgradeSensor();
        const cLevel* game = cLevel::getInstance();
        if (m_producing && m_working) {
            // The bonus enlarges only the animation step; production time below still grows by dt.
            // What a click gains in time is added in speedUpClick.
            const Float step = m_clickBonus && game ? dt * game->getOverloadAnimSpeedUp() : dt;
            const sProductionLevel& level = currentLevel();
            if (getAnimLoop()) {
                rollAnimation(step);
                m_productionTime += dt;
                updateProductionBar();
                // When the time is up the house does not finish at once. The loop is switched off,
                // later frames take the next branch until the current animation cycle has ended,
                // and the frame after that calls finishProduce.
                if (m_productionTime > level.MaxProductionTime) {
                    m_productionTime = level.MaxProductionTime;
                    setAnimLoop(false);
                }
            } else if (getAnimPosition() < getAnimLength()) {
                // The last cycle plays out to its end.
                rollAnimation(step);
                if (getAnimPosition() > getAnimLength()) setAnimPosition(getAnimLength());
            } else {
                finishProduce();
            }
        } else {
            setAnimFrame(0);
        }
        if (m_producing && m_working) {
            m_timeSinceClick += dt;
            if (m_clickBonus && game && m_timeSinceClick >= game->getOverloadLastClickTimeMax()) m_clickBonus = false;
        }
        // Strength returns only between runs, RecoverySpeed points per unit of time. A run that
        // ended a few lines above already recovers in this frame.
        if (!m_producing) setOverload(getOverload() + currentLevel().RecoverySpeed * dt);
        updateOverloadColor();
        // getStartCount stands last because it searches stock and animals and writes members; the
        // cheaper tests keep it from running each frame without need.
        if (!isBusy() && (m_row.flags & HOUSE_RETURNS_ANIMALS) && m_unusualHook.isPossible() && getStartCount() > 0) {
            const Vector2 ground = getGroundPos();
            m_unusualHook.tryShowFlyingTip(this, &ground);
        }
    QV_CATCH("void cProductionHouse::process()")
}

// Ends the run and makes its results, one per unit of m_productionCount. The flags are cleared
// before the first animal is made, so animalsToCome no longer reports animals that now exist in
// the level as well.
void cProductionHouse::finishProduce() {
    QV_TRY
        m_productionTime = 0;
        m_producing = false;
        m_working = false;
        if (m_upgradeButton) m_upgradeButton->updateButton();
        m_productionBar->setValue(0);
        m_productionBar->hide();
        m_overloadBar->hide();
        setAnimLoop(true);
        const sProductionLevel& level = currentLevel();
        if (!level.idle.getPictureName().empty() && static_cast<const cState&>(*this) != level.idle)
            applyLook(level.look, level.idle);
        cLevel* game = cLevel::getInstance();
        cStatusPanel* panel = cStatusPanel::getInstance();
        auto prepare = [panel](cProductionPet* _pet) {
            // The animal gets its final height before it is dropped, and the panel's goals are
            // refreshed for each one.
            _pet->setHeightOffset(_pet->getFinalHeightOffset());
            if (panel) {
                panel->updateAim();
                panel->checkAim();
            }
        };
        for (UInt k = 0; k < m_productionCount; ++k) {
            if (m_output.isAnimal()) {
                if (!game) continue;
                auto* pet = dynamic_cast<cProductionPet*>(game->createPet(m_output.animal));
                if (!pet) continue;
                prepare(pet);
                dropNewPet(k, pet, true);
                continue;
            }
            // The house gives back the animal it borrowed along with each product. It lands in the
            // centre of the drop area, while the products are spread on the circle around it.
            if (m_row.flags & HOUSE_RETURNS_ANIMALS) {
                if (cProductionPet* pet = makeRunAnimal(k)) {
                    prepare(pet);
                    dropNewPet(0, pet, false);
                }
            }
            auto* product = treeOwned(new cProduct(m_output.good, true));
            product->setPlaceIndex(m_placeIndex);
            dropNewProduct(k, product, product->getHeightOffset());
        }
        if (game) game->updateProductKindsAward();
    QV_CATCH("void cProductionHouse::finishProduce()")
}

// Tells how many animals a running house still holds or will yield. It is 0 for an idle house and
// for one that works with goods only.
UInt cProductionHouse::animalsToCome() const {
    if (!m_producing || (!m_output.isAnimal() && !(m_row.flags & HOUSE_RETURNS_ANIMALS))) return 0;
    return m_productionCount;
}

// Hands back the animals that went into the run, as the kinds they were and not as the kind the
// house makes. The flags stay as they are, so a second call in the same run would make the animals
// again.
void cProductionHouse::releaseAnimals() {
    QV_TRY
        // Only a run holds animals: an idle house gave them back when its
        // last run ended.
        if (m_productionCount == 0 || !m_producing) return;
        if (!m_output.isAnimal() && !(m_row.flags & HOUSE_RETURNS_ANIMALS)) return;
        for (UInt i = 0; i < m_productionCount; ++i) {
            cProductionPet* pet = makeRunAnimal(i);
            if (pet) dropNewPet(i, pet, true);
        }
    QV_CATCH("cProductionHouse::releaseAnimals")
}

cProductionPet* cProductionHouse::makeRunAnimal(UInt _index) {
    cLevel* level = cLevel::getInstance();
    if (!level) return nullptr;
    // Plain animals take the low indices: with 5 in the batch and m_countB 2, indices 0 to 2 give
    // m_kindA and 3 and 4 give m_kindB. The test keeps the unsigned difference from wrapping. A
    // kind that is not a production animal gives null, which callers must check.
    const UInt plain = m_productionCount > m_countB ? m_productionCount - m_countB : 0;
    const ePet kind = _index < plain ? m_kindA : m_kindB;
    if (!animalIs(kind, ANIMAL_PRODUCTION)) return nullptr;
    return dynamic_cast<cProductionPet*>(level->createPet(kind));
}

// Picks the batch's animals from the field and replaces each by a walk in two legs, first to the
// place's entry point, then to its finish point. An invalid place index uses the points of place
// 0.
void cProductionHouse::takeAnimals(UInt _n) {
    cLevel* level = cLevel::getInstance();
    if (!level) return;
    UInt plain = _n > m_countB ? _n - m_countB : 0;
    UInt upgraded = m_countB;
    const UInt place = m_placeIndex >= 0 && static_cast<UInt>(m_placeIndex) < PLACES ? m_placeIndex : 0;
    const Vector2 entry = m_entryPoints[place];
    const Vector2 finish = m_finishPoints[place];
    // Walks over a copy of the registry, because the walkers made in the loop are cProductionPets
    // too and the registry may change meanwhile.
    const std::vector<cProductionPet*> pets(cProductionPet::REGISTRY::storage.begin(),
                                            cProductionPet::REGISTRY::storage.end());
    for (cProductionPet* pet : pets) {
        if (plain == 0 && upgraded == 0) break;
        // An animal that is hidden, disabled or still flying out of a house is passed over.
        if (!pet->isOwnVisible() || !pet->isOwnEnabled() || !pet->isOnGround()) continue;
        const ePet kind = pet->getPetKind();
        if (kind == m_kindA && plain > 0) {
            --plain;
        } else if (kind == m_kindB && upgraded > 0) {
            --upgraded;
        } else {
            continue;
        }
        const Float speed = pet->getSpeed() * m_ramAccel;
        cView* over = travelParent();
        // The walker is only a model for the two effects. It is posed afresh before each one is
        // made, so each leg is built with the animal facing along it.
        auto* walker = treeOwned(new cProductionPet(over, kind));
        walker->setDeep(pet->getDeep());
        walker->setPosition(entry);
        walker->applyDirection(unit(finish - entry));
        // The second leg is made first, since the first leg needs its ticket in order to wake it.
        // It waits hidden and disabled until then.
        auto* second = treeOwned(new cSimpleMoveEffect(over, walker, finish, speed, &cProductionHouse::takePlaceAnimal,
                                                       viewTicket(this), true, m_ramAccel, 0));
        second->hide();
        second->disable();
        walker->setPosition(pet->getPosition());
        walker->applyDirection(unit(entry - pet->getPosition()));
        auto* first = treeOwned(
            new cSimpleMoveEffect(over, walker, entry, speed, &wakeSecondLeg, viewTicket(second), true, m_ramAccel, 0));
        walker->hide();
        discard(walker, String("cProductionHouse::startProduce"));
        first->show();
        first->setDeep(1000);
        first->setPosition(Vector2(pet->getPosition().x, pet->getPosition().y - pet->getHeightOffset()));
        // The animal leaves the field; until its deletion nobody counts it.
        pet->hide();
        pet->disable();
        discard(pet, String("cProductionHouse::startProduce"));
        ++m_animalsOnWay;
    }
}

void cProductionHouse::dropNewPet(UInt _index, cProductionPet* _pet, Bool _random) {
    const UInt place = m_placeIndex >= 0 && static_cast<UInt>(m_placeIndex) < PLACES ? m_placeIndex : 0;
    const Vector3& area = m_dropAreas[place];
    Vector2 target(area.x, area.y);
    if (_random) {
        const Float angle = randomFloat(0, 2 * kPi);
        // A point on the edge of the drop area, whose x and y are the centre and z the radius:
        // (300, 400, 50) with a quarter turn gives (300, 450). Without _random the animal goes to
        // the centre.
        target = Vector2(area.x + area.z * std::cos(angle), area.y + area.z * std::sin(angle));
    }
    _pet->setPosition(target);
    _pet->flyOut(getGroundPos(), target, _index, &cProductionHouse::showNewPet);
}

void cProductionHouse::showNewPet(cSimpleMoveEffect* _effect, void* _data) {
    static_cast<void>(_data);
    QV_TRY
        // The animal may have gone while its copy flew (and another may
        // stand at its address): only the one named at the start.
        auto* pet = dynamic_cast<cProductionPet*>(_effect ? _effect->getSubject() : nullptr);
        if (!pet) return;
        pet->show();
        pet->enable();
        // From here on takeAnimals can choose the animal, as it takes only those on the ground.
        pet->setOnGround();
        if (cStatusPanel* panel = cStatusPanel::getInstance()) {
            panel->updateAim();
            panel->checkAim();
        }
    QV_CATCH("cProductionHouse::showNewPet")
}

// Puts the product at its final spot on the circle but hides it, while an effect flies there from
// the house. The target lies _heightOffset above that spot, so the flight ends at the height where
// the product is drawn.
void cProductionHouse::dropNewProduct(UInt _index, cProduct* _product, Float _heightOffset) {
    const UInt place = m_placeIndex >= 0 && static_cast<UInt>(m_placeIndex) < PLACES ? m_placeIndex : 0;
    const Vector3& area = m_dropAreas[place];
    const Float angle = randomFloat(0, 2 * kPi);
    _product->setPosition(Vector2(area.x + area.z * std::cos(angle), area.y + area.z * std::sin(angle)));
    const Vector2 target(_product->getPosition().x, _product->getPosition().y - _heightOffset);
    auto* flight = treeOwned(new cSimpleMoveEffect(cLevel::getInstance(), _product, target, 768,
                                                   &cProductionHouse::showNewProduct, _product, false, 1.0f,
                                                   static_cast<Float>(_index) * 0.1f));
    // The subject is what showNewProduct goes by; the pointer passed as callback data is not used
    // there.
    flight->setSubject(_product);
    flight->setPosition(getGroundPos());
    flight->show();
    flight->enable();
    _product->hide();
}

void cProductionHouse::showNewProduct(cSimpleMoveEffect* _effect, void* _data) {
    static_cast<void>(_data);
    QV_TRY
        // An enemy may have taken the product while its copy flew, and a new
        // product may stand at its address: only the product named at the
        // start is shown.
        auto* product = dynamic_cast<cProduct*>(_effect ? _effect->getSubject() : nullptr);
        if (!product) return;
        product->show();
        product->enable();
    QV_CATCH("cProductionHouse::showNewProduct")
}

// Runs as a frame callback and offers the house's tip while the house is not busy. The cast relies
// on the constructor adding it to production houses only.
Bool cProductionHouse::showHelpTip(cControl* _house) {
    QV_TRY
        auto* house = static_cast<cProductionHouse*>(_house);
        const eTip tip = house->m_row.tip;
        Bool offer = !house->isBusy();
        if (offer && (house->m_row.flags & HOUSE_TIP_NEEDS_INPUT)) {
            const cDepot* depot = cDepot::getInstance();
            const eProduct first = house->m_inputs[0].good;
            // The good is checked before it is used as an index into the depot's counts, since the
            // first slot may hold an animal or nothing.
            offer = depot && goodKind(first) && depot->counts[first] > 0;
        }
        if (offer) {
            cTutorialHook hook(tip);
            const Vector2 ground = house->getGroundPos();
            hook.tryShowBlockingTip(house, &ground);
        }
        // Retires once the player has had the tip, in this level or before.
        const cTutorial* tutorial = cTutorial::getInstance();
        // Without a tutorial there is nothing to teach, so the callback retires at once.
        return !tutorial || tutorial->isShown(tip);
    QV_CATCH("cProductionHouse::showHelpTip")
}
