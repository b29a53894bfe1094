/*
 * Runs the car on the level: its look at each upgrade, the press that opens its trade screen, and
 * the yaks harnessed to it. The upgrade level picks a record from levels for picture, offset,
 * slots and trip time, so loadUpgrade has to fill the records first. The plus button takes a yak
 * off the field and reserves a slot, which the end of the flight turns into an occupied one; the
 * minus button empties the first occupied slot and lets the yak jump off. updateAnimalInterface
 * then matches both buttons to the slots. The static handlers find the car through getInstance.
 */
#include "Game/vehicles/Car.h"

#include <cmath>
#include <string>
#include <utility>

#include "Game/hud/CarMinimap.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/level/Game.h"
#include "Game/scenery/GameBack.h"
#include "Game/level/Level.h"
#include "Game/animals/ProductionPet.h"
#include "Game/buildings/ServiceLook.h"
#include "Game/effects/SimpleMoveEffect.h"
#include "Game/effects/SinusMoveEffect.h"
#include "Game/hud/StatusPanel.h"
#include "Game/Tutorial/Tutorial.h"
#include "Game/buildings/UpgradeButton.h"
#include "Ui/Scavenger.h"
#include "Ui/SwingControl.h"
#include "Ui/View.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// Runs one step of a press on the car on its own: a failure names the step
// and where it is before the operation's own name.
#define QV_CAR_STEP(statement)                                                                         \
    try {                                                                                              \
        statement;                                                                                     \
    } catch (...) {                                                                                    \
        ::Engine::rethrowWithTrace((String(#statement) + " Car " + std::to_string(__LINE__)).c_str()); \
    }

// A yak harnessed from the field flies this fast (units per second) and
// starts after this delay.
constexpr Float YAK_FLIGHT_SPEED = 1000.0f;
constexpr Float YAK_FLIGHT_WAVELENGTH = 70.0f;
constexpr Float YAK_FLIGHT_DELAY = 0.1f;
constexpr Float YAK_FLIGHT_DEEP = 1000.0f;
// A released yak jumps off the car to this offset at this speed.
constexpr Float RELEASE_START_RISE = 30.0f;
constexpr Float RELEASE_JUMP_X = 120.0f;
constexpr Float RELEASE_JUMP_Y = 120.0f;
constexpr Float RELEASE_SPEED = 768.0f;
// The car's tips wait for the level's first seconds.
constexpr Float TIP_LEVEL_TIME = 2.0f;

void hideTutorialTip(eTip _tip) {
    if (cTutorial* tutorial = cTutorial::getInstance()) tutorial->hideTip(_tip, false);
}

// The user data of a harnessed yak's flight: its kind.
ePet g_flightKinds[2] = {PET_YAK, PET_YAK_UP};

Bool isYak(ePet _kind) { return _kind == PET_YAK || _kind == PET_YAK_UP; }

}  // namespace

// ---- cSlot -----------------------------------------------------------------

cSlot::cSlot(cView* _parent) : cPicture(_parent) {}

cSlot::cSlot(const cSlot& _proto) : cPicture(_proto) {
    if (_proto.state != NO_STATE) setState(_proto.state);
    content = _proto.content;
}

// Frame 1 is the free slot; a reserved slot gets frame 0 just like an occupied one.
void cSlot::setState(Int _state) {
    if (_state == state) return;
    state = _state;
    setAnimFrame(_state == FREE ? 1 : 0);
}

// ---- cCar ------------------------------------------------------------------

cCar::cCar(cView* _parent) : cStorage<cHouse, 0>(_parent, cUpgrade::UpCar) {
    // The buttons and the slot prototype must exist before the definition is loaded, because
    // loadXML writes into them; setUpgrade(0) comes after it, when the level records are there.
    QV_TRY
        m_upgradeButton = treeOwned(new cUpgradeButton(this, false));
        slotProto = treeOwned(new cSlot(this));
        slotProto->setPosition(Vector2(-100, -100));
        animalButton = treeOwned(new ANIMAL_BUTTON(this));
        plusAnimalButton = treeOwned(new cSlotManipButton(animalButton));
        minusAnimalButton = treeOwned(new cSlotManipButton(animalButton));
        loadServiceDefinition(*this, "Car.xml");
        m_upgradeButton->setOnPress(&cCar::onUpgrade);
        plusAnimalButton->setOnPress(&cCar::onPlusAnimal);
        minusAnimalButton->setOnPress(&cCar::onMinusAnimal);
        addFrameCallback(&cCar::showHelpTip);
        setUpgrade(0);
    QV_CATCH("cCar::cCar()")
}

void cCar::loadXML(iXML* _xml_doc) {
    QV_TRY
        cHouse::loadXML(_xml_doc);
        const iXML& xml = *_xml_doc;
        iXML* node = nullptr;
        if (xml.get(String("SlotProto"), node)) slotProto->loadXML(node);
        node = nullptr;
        if (xml.get(String("Animal"), node)) animalButton->loadXML(node);
        // Layout positions are offsets: the animal button's from the car, the plus and minus
        // buttons' from the animal button, so this one is placed first. With the car at 400,300,
        // Animal at 10,20 and PlusAnimal at 5,-5 the buttons stand at 410,320 and 415,315.
        animalButton->setPosition(getPosition() + animalButton->getPosition());
        for (auto [name, button] : {std::pair<const char*, cSlotManipButton*>{"PlusAnimal", plusAnimalButton},
                                    std::pair<const char*, cSlotManipButton*>{"MinusAnimal", minusAnimalButton}}) {
            node = nullptr;
            if (xml.get(String(name), node)) button->loadXML(node);
            button->setPosition(button->getPosition() + animalButton->getPosition());
        }
        showAnimalButtons(false);
        fromString(splashType, xml[u"SplashType"]);
        fromString(splashOffset, xml[u"SplashOffset"]);
        fromString(yakLand, xml[u"YakLand"]);
        updateUpgrade();
        if (cCarMinimap* strip = cCarMinimap::getInstance()) strip->setTripTime(levels[getUpgrade()].HorsePeriod);
    QV_CATCH("void cCar::loadXML(iXML *xml_doc)")
}

void cCar::loadUpgrade(UInt _level, iXML* _node) {
    QV_TRY
        if (_level >= 5 || !_node) return;
        sUpgrade& record = levels[_level];
        const iXML& xml = *_node;
        record.state.loadXML(_node);
        fromString(record.HorsePeriod, xml[u"HorsePeriod"]);
        record.texture_mask = xml[u"texture_mask"].narrow();
        fromString(record.frame_size, xml[u"frame_size"]);
        fromString(record.offset, xml[u"offset"]);
        iXML* slotsNode = nullptr;
        if (xml.get(String("Slots"), slotsNode)) {
            fromString(record.slot_per_slot, (*slotsNode)[u"slot_per_slot"]);
            iXML* child = nullptr;
            // Runs until the node has no child i, and child i becomes the place of slot i.
            // Positions are appended, so a level's node is to be loaded once.
            for (UInt i = 0; slotsNode->get(i, child); ++i) {
                Vector2 pos(0, 0);
                fromString(pos, (*child)[u"pos"]);
                record.slotPositions.push_back(pos);
            }
        }
    QV_CATCH("cCar::loadUpgrade")
}

void cCar::restoreLevelLook() {
    // The hover look gives way to the picture of the car's upgrade level.
    const UInt level = getUpgrade() < 5 ? getUpgrade() : 4;
    static_cast<cState&>(*this) = levels[level].state;
    setDirty();
}

void cCar::updateUpgrade() {
    QV_TRY
        const UInt level = getUpgrade();
        if (level >= 5) return;
        const sUpgrade& record = levels[level];
        static_cast<cState&>(*this) = record.state;
        if (cCarMinimap* strip = cCarMinimap::getInstance()) strip->setTripTime(record.HorsePeriod);
        setSize(record.frame_size);
        setOffset(record.offset);
        getLight().setPosition(getPosition() + record.offset - Vector2(0, m_finalHeightOffset));
        // A level without a mask keeps the one set before.
        if (!record.texture_mask.empty()) setTextureMask(record.texture_mask);
        updateAnimalInterface();
        setDirty();
    QV_CATCH("cCar::updateUpgrade")
}

void cCar::process() {
    QV_TRY
        cHouse::process();
        if (m_wavingPeriod != 0) {
            m_waveTime += UI::getDt();
            Float angle = 0;
            Vector2 offset(0, 0);
            // The offset starts from 0 each frame and comes from the summed time, so the swing
            // does not pile up; the level's offset is added afterwards because the car swings
            // around its resting place.
            swingOffset(m_waveX, m_waveY, m_waveTime, m_wavingPeriod, m_waveAngleSwing, angle, offset);
            const UInt level = getUpgrade() < 5 ? getUpgrade() : 4;
            setOffset(offset + levels[level].offset);
            setAngle(angle);
            getLight().setAngle(angle);
            // The light lies over the car where it is drawn: its level's
            // offset as well as the swing.
            getLight().setPosition(m_basePosition + offset + levels[level].offset - Vector2(0, m_heightOffset));
        }
        const std::pair<cView*, cTutorialHook*> tips[] = {
            {animalButton, &animalTip}, {plusAnimalButton, &animalAddTip}, {minusAnimalButton, &animalRemoveTip}};
        for (const auto& [button, hook] : tips) {
            // A tip points at its button, so a hidden button or a busy car gets none this frame.
            if (!button->isVisible() || isBusy()) continue;
            const Vector2 pos = static_cast<cControl*>(button)->getPosition();
            hook->tryShowFlyingTip(cLevel::getInstance(), &pos);
        }
    QV_CATCH("cCar::process()")
}

// Returns true when there is nothing left to try: the car is gone or its tip has been shown.
// Without a tutorial it returns false.
Bool cCar::showHelpTip(cControl* _self) {
    QV_TRY
        static_cast<void>(_self);
        cCar* car = getInstance();
        if (!car) return true;
        if (!car->isBusy()) {
            const Vector2 pos = car->getGroundPos();
            car->helpTip.tryShowBlockingTip(cLevel::getInstance(), &pos);
        }
        const cTutorial* tutorial = cTutorial::getInstance();
        return tutorial && tutorial->isShown(Tip_CarHouse);
    QV_CATCH("Bool cCar::showHelpTip(cControl *_self)")
}

void cCar::clicked() {
    QV_TRY
        QV_CAR_STEP(BUTTON::clicked())
        const cUpgradeButton* up = m_upgradeButton;
        // A press meant for the upgrade button can also reach the car; it must not open the trade
        // screen.
        if (up && (up->getState() == BUTTON_PRESSED || up->getState() == BUTTON_HOVER)) return;
        if (const cCarMinimap* strip = cCarMinimap::getInstance(); strip && strip->isTripActive()) return;
        QV_CAR_STEP(unhovered())
        QV_CAR_STEP(cLevel::getInstance()->hideTransparently())
        QV_CAR_STEP(cCarScreen::getInstance()->showTransparently())
        QV_CAR_STEP(cCarScreen::getInstance()->enable())
        helpTip.hideTip(false);
        // Reached only by a press that opened the screen, so an early return above does not
        // complete the tip.
        helpTip.complete();
    QV_CATCH("void cCar::clicked()")
}

void cCar::unhovered() {
    QV_TRY
        BUTTON::unhovered();
        restoreLevelLook();
    QV_CATCH("void cCar::unhovered()")
}

void cCar::disabled() {
    QV_TRY
        BUTTON::disabled();
        restoreLevelLook();
    QV_CATCH("void cCar::disabled()")
}

void cCar::onUpgrade(cView* _parent) {
    QV_TRY
        static_cast<void>(_parent);
        cCar* car = getInstance();
        if (!car) return;
        car->houseUpgrade();
        if (cUpgradeButton* button = car->getUpgradeButton()) button->updateButton();
        // The level is read again after the upgrade, so the trip time belongs to the level the car
        // has now, whether or not it rose.
        const UInt level = car->getUpgrade() < 5 ? car->getUpgrade() : 4;
        if (cCarMinimap* strip = cCarMinimap::getInstance()) strip->setTripTime(car->levels[level].HorsePeriod);
        car->showAnimalButtons(true);
    QV_CATCH("cCar::onUpgrade")
}

void cCar::onEndFalling() {
    QV_TRY
        const Vector2 ground = getGroundPos();
        // process places the light from this point while the car swings, so it has to be the
        // landing spot.
        m_basePosition = ground;
        showAnimalButtons(true);
        if (splashType != NO_SPLASH) {
            if (cLevel* level = cLevel::getInstance())
                level->startSplashEffect(static_cast<Int>(splashType), ground + splashOffset);
        }
    QV_CATCH("cCar::onEndFalling")
}

void cCar::onStartFalling() { slotProto->hide(); }

void cCar::placeOnGround() { setHeightOffset(m_finalHeightOffset); }

void cCar::showAnimalButtons(Bool _show) {
    if (getUpgrade() < ANIMAL_LEVEL) {
        animalButton->hide();
        return;
    }
    if (_show) {
        animalButton->show();
    } else {
        animalButton->hide();
    }
    const cLevel* level = cLevel::getInstance();
    if (_show && !isFalling() && level && level->getLevelTime() >= TIP_LEVEL_TIME && isVisible()) {
        const Vector2 pos = animalButton->getPosition();
        animalTip.tryShowFlyingTip(cLevel::getInstance(), &pos);
    }
    updateAnimalInterface();
}

void cCar::updateAnimalInterface() {
    QV_TRY
        const UInt level = getUpgrade() < 5 ? getUpgrade() : 4;
        const std::vector<Vector2>& positions = levels[level].slotPositions;
        // Slots are added here and not removed: going from 2 positions to 4 makes two free slots
        // and leaves the first two with their yaks.
        while (slots.size() < positions.size()) {
            cSlot* slot = treeOwned(new cSlot(*slotProto));
            slot->setParent(animalButton);
            slot->setState(cSlot::FREE);
            slot->show();
            slots.push_back(slot);
        }
        Bool someFree = false;
        Bool someTaken = false;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            slots[i]->setPosition(positions[i] + animalButton->getPosition());
            if (slots[i]->state == cSlot::FREE) {
                someFree = true;
            } else {
                // A reserved slot counts as taken too, so the minus button shows while a yak is
                // still on its way.
                someTaken = true;
            }
        }
        Bool yakStanding = false;
        for (cProductionPet* pet : cProductionPet::REGISTRY::storage) {
            if (isYak(pet->getPetKind()) && pet->isOnGround()) {
                yakStanding = true;
                break;
            }
        }
        // Both are needed: a free slot and a yak of either kind standing on the ground. A hidden
        // button takes its tip with it.
        if (someFree && yakStanding) {
            plusAnimalButton->show();
        } else {
            plusAnimalButton->hide();
            hideTutorialTip(Tip_AnimalAdd);
        }
        if (someTaken) {
            minusAnimalButton->show();
        } else {
            minusAnimalButton->hide();
            hideTutorialTip(Tip_AnimalRemove);
        }
    QV_CATCH("cCar::updateAnimalInterface")
}

Int cCar::getSlotContent(UInt _index) const {
    return _index < slots.size() ? slots[_index]->content : cSlot::NO_CONTENT;
}

// Fills a slot directly, without the reserved step or a flight. The slots must already have been
// made for the level, as an index past them is dropped silently.
void cCar::setSlotContent(UInt _index, Int _kind) {
    if (_index >= slots.size()) return;
    slots[_index]->content = _kind;
    slots[_index]->setState(cSlot::OCCUPIED);
    updateAnimalInterface();
}

Bool cCar::hasOcupiedSlot() const {
    QV_TRY
        for (const cSlot* slot : slots)
            if (slot->state == cSlot::OCCUPIED) return true;
        return false;
    QV_CATCH("cCar::hasOcupiedSlot")
}

// Yaks still in flight hold a reserved slot and count here, unlike in hasOcupiedSlot.
UInt cCar::animalsAboard() const {
    UInt aboard = 0;
    for (const cSlot* slot : slots)
        if (slot->state != cSlot::FREE) ++aboard;
    return aboard;
}

UInt cCar::getUpSlotCount() const {
    QV_TRY
        UInt taken = 0;
        for (const cSlot* slot : slots)
            if (slot->state != cSlot::FREE) ++taken;
        const UInt level = getUpgrade() < 5 ? getUpgrade() : 4;
        // Two taken slots with slot_per_slot 3 give 6; a reserved slot counts before its yak
        // arrives.
        return taken * levels[level].slot_per_slot;
    QV_CATCH("cCar::getUpSlotCount")
}

void cCar::reserveSlot(Int _kind) {
    for (cSlot* slot : slots) {
        if (slot->state == cSlot::FREE) {
            slot->setState(cSlot::RESERVED);
            slot->content = _kind;
            break;
        }
    }
    updateAnimalInterface();
}

void cCar::occupySlot(Int _kind) {
    for (cSlot* slot : slots) {
        // The kind is compared because a PET_YAK and a PET_YAK_UP may be in flight together. Two
        // flights of one kind are interchangeable, so the first match will do.
        if (slot->state == cSlot::RESERVED && slot->content == _kind) {
            slot->setState(cSlot::OCCUPIED);
            break;
        }
    }
    updateAnimalInterface();
}

// Sends a picture of one yak flying to the car and takes the yak itself off the field. A free slot
// is not checked here; updateAnimalInterface hides the button when none is left.
void cCar::onPlusAnimal(cView* _parent) {
    static_cast<void>(_parent);
    cCar* car = getInstance();
    if (!car) return;
    hideTutorialTip(Tip_AnimalAdd);
    UInt yaks = 0;
    UInt improved = 0;
    for (const cProductionPet* pet : cProductionPet::REGISTRY::storage) {
        if (pet->getPetKind() == PET_YAK) ++yaks;
        if (pet->getPetKind() == PET_YAK_UP) ++improved;
    }
    if (yaks == 0 && improved == 0) return;
    // PET_YAK goes first: with two of them and one PET_YAK_UP on the field, the first two presses
    // take PET_YAK and the third takes PET_YAK_UP.
    const ePet kind = yaks != 0 ? PET_YAK : PET_YAK_UP;

    // Owned by this function until discard takes it at the end; the catch deletes it if a step
    // between fails.
    gsl::owner<cPicture*> picture = new cPicture(nullptr);
    try {
        const cResourceRef<iXML> xml(
            cResourceManager::getInstance()->getXML(cProductionPet::getXMLName(kind).narrow()));
        picture->loadXML(xml.get());
        picture->show();
        picture->enable();
        for (cProductionPet* pet : cProductionPet::REGISTRY::storage) {
            if (pet->getPetKind() != kind) continue;
            // The flight starts where the yak is drawn, which is its position raised by its height
            // offset.
            picture->setPosition(pet->getPosition() - Vector2(0, pet->getHeightOffset()));
            cGame* game = cGame::getInstance();
            cView* back = game && game->getBack() ? static_cast<cView*>(game->getBack()) : cLevel::getInstance();
            auto* flight = treeOwned(
                new cSinusMoveEffect(back, picture, picture->getPosition(), car->yakLand, YAK_FLIGHT_SPEED, 0.0f, 0.0f,
                                     YAK_FLIGHT_WAVELENGTH, &cCar::onAnimalArrived,
                                     &g_flightKinds[kind == PET_YAK ? 0 : 1], YAK_FLIGHT_DELAY, false));
            flight->setDeep(YAK_FLIGHT_DEEP);
            flight->show();
            // Out of the registry at once: a second press in the same frame
            // must not harness the same animal again.
            cProductionPet::REGISTRY::remove(pet);
            cProductionPet::kindPets[kind].erase(pet);
            discard(pet, String("cCar::onPlusAnimal"));
            // The loop must stop here: remove and erase have changed the containers, and the
            // iteration over storage may no longer be valid.
            break;
        }
    } catch (...) {
        delete picture;
        throw;
    }
    picture->hide();
    discard(picture, String("cCar::onPlusAnimal"));
    car->reserveSlot(kind);
}

void cCar::onMinusAnimal(cView* _parent) {
    static_cast<void>(_parent);
    cCar* car = getInstance();
    if (!car) return;
    hideTutorialTip(Tip_AnimalRemove);
    // With just reserved slots nothing happens, as those yaks are still in the air.
    if (car->hasOcupiedSlot()) car->releaseAnimal();
}

void cCar::releaseAnimal() {
    std::size_t first = slots.size();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]->state == cSlot::OCCUPIED) {
            first = i;
            break;
        }
    }
    if (first < slots.size()) {
        const auto kind = static_cast<ePet>(slots[first]->content);
        cLevel* level = cLevel::getInstance();
        // The animal leaves the car only onto a field that takes it.
        cPet<cPicture>* pet = level ? level->createPet(kind) : nullptr;
        // Leaves before any slot is changed, so a yak the field refuses stays aboard. With no
        // level at all, the slot is still emptied below.
        if (level && !pet) return;
        // Later slots move down by one to close the gap, reserved ones included; occupySlot finds
        // them by state and kind, so their index may change. Occupied, reserved, free becomes
        // reserved, free, free.
        for (std::size_t i = first; i + 1 < slots.size(); ++i) {
            slots[i]->setState(slots[i + 1]->state);
            slots[i]->content = slots[i + 1]->content;
        }
        // After the shift the last slot repeats the one before it, or is the released slot itself,
        // so it is emptied.
        slots.back()->setState(cSlot::FREE);
        slots.back()->content = cSlot::NO_CONTENT;

        if (pet) {
            pet->setOnGround();
            if (cStatusPanel* panel = cStatusPanel::getInstance()) {
                panel->updateAim();
                panel->checkAim();
            }
            const Vector2 carPos = getPosition();
            pet->setPosition(Vector2(carPos.x, carPos.y - RELEASE_START_RISE));
            const Float h = std::trunc(pet->getHeightOffset());
            // With the car at 500,400 and a height offset of 40.6, h is 40: the yak is first set
            // to 500,370, and the jump aims at 620,210.
            const Vector2 target(pet->getPosition().x + RELEASE_JUMP_X, pet->getPosition().y - RELEASE_JUMP_Y - h);
            auto* jump = treeOwned(new cSimpleMoveEffect(level, pet, target, RELEASE_SPEED, &cCar::animalExitPlace,
                                                         static_cast<cView*>(pet), false, 1.0f, 0.0f));
            jump->setSubject(pet);
            jump->setPosition(Vector2(carPos.x, carPos.y - m_heightOffset));
            jump->show();
            jump->enable();
            // Hidden during the jump, until animalExitPlace shows it.
            pet->hide();
            // Adding h back puts the yak's own position at 620,250 in the example above, so that,
            // raised by its height, it is drawn about where the jump ends.
            pet->setPosition(Vector2(target.x, target.y + h));
        }
    }
    updateAnimalInterface();
}

// _data points into g_flightKinds, a global that is still there when the flight ends; a local of
// onPlusAnimal would be gone by then.
void cCar::onAnimalArrived(void* _data) {
    cCar* car = getInstance();
    if (car && _data) car->occupySlot(*static_cast<const ePet*>(_data));
}

void cCar::animalExitPlace(cSimpleMoveEffect* _effect, void* _data) {
    QV_TRY
        static_cast<void>(_data);
        // Only the animal that jumped, while it lives (the level may have
        // ended it, and another may stand at its address).
        cView* animal = _effect ? _effect->getSubject() : nullptr;
        // Ends the hiding begun in releaseAnimal. The cast lets through nothing but a
        // cProductionPet.
        if (animal && dynamic_cast<cProductionPet*>(animal)) showAndEnable(nullptr, animal);
    QV_CATCH("cCar::animalExitPlace")
}
