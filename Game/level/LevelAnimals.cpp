// The level's animals: which class each kind of animal becomes, the start
// animals of a new level and the car sell screen's view of the field animals.
#include <string>

#include "Game/vehicles/CarScreen.h"
#include "Game/animals/Cat.h"
#include "Game/buildings/HousePlace.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/level/SavedLevel.h"
#include "Game/vehicles/Car.h"
#include "Game/animals/Dog.h"
#include "Game/level/Level.h"
#include "Game/animals/ProductionPet.h"
#include "Game/animals/SuperPet.h"
#include "Ui/Random.h"
#include "Ui/Scavenger.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

using namespace Engine;

namespace {

// The animals on the field now, as a save counts them.
Int animalsOnField() {
    Int count = 0;
    // An animal queued in cScavenger is skipped in all three loops, so it frees its place under
    // the limit in createPet at once, even while it is still in its list.
    for (Int k = 0; k < PET_TABLE_SIZE; ++k)
        for (const cProductionPet* pet : cProductionPet::kindPets[k])
            if (!cScavenger::isQueued(pet)) ++count;
    for (const cDog* dog : Engine::cRegistry<cDog>::storage)
        if (!cScavenger::isQueued(dog)) ++count;
    for (const cCat* cat : cCat::cats)
        if (!cScavenger::isQueued(cat)) ++count;
    return count;
}

}  // namespace

// Callers must check for nullptr, the answer when the field is full. The limit looks at
// animalsOnField alone, so animals counted by countAnimalsAway do not block a new one here.
cPet<cPicture>* cLevel::createPet(ePet _kind) {
    QV_TRY
        // The field bears no more: what came this far past the total is
        // told in the log, never made.
        if (animalsOnField() >= sSavedLevel::MOST_FIELD_ANIMALS) {
            logError("An animal of kind " + std::to_string(static_cast<Int>(_kind)) +
                     " was to come onto a field that holds " + std::to_string(sSavedLevel::MOST_FIELD_ANIMALS) +
                     " animals already, the most it bears; it was not made.");
            return nullptr;
        }
        switch (_kind) {
            case PET_CAT: return treeOwned(new cCat(this, -1));
            case PET_DOG: return treeOwned(new cDog(this, -1));
            default: break;
        }
        // The super test comes first, so a kind that passes both tests becomes a cSuperPet and not
        // a plain cProductionPet.
        if (animalIs(_kind, ANIMAL_SUPER)) return treeOwned(new cSuperPet(this, _kind));
        if (animalIs(_kind, ANIMAL_PRODUCTION)) return treeOwned(new cProductionPet(this, _kind));
        throw String("No animal of kind " + std::to_string(static_cast<Int>(_kind)) + ".");
    QV_CATCH("cLevel::createPet")
}

// With 5 animals on the field, 2 aboard the car and 1 boar away, this gives 8, while the limit in
// createPet sees 5.
Int cLevel::countFieldAnimals() { return animalsOnField() + countAnimalsAway(); }

// A house or the car can add several animals, a plot at most one. An owner queued in cScavenger
// adds nothing, and neither does a missing car.
Int cLevel::countAnimalsAway() {
    Int count = 0;
    for (const cProductionHouse* house : cProductionHouse::allHouses)
        if (!cScavenger::isQueued(house)) count += static_cast<Int>(house->animalsToCome());
    for (const cHousePlace* plot : cHousePlace::allPlaces)
        if (!cScavenger::isQueued(plot) && plot->isBoarAway()) ++count;
    if (const cCar* car = cCar::getInstance(); car && !cScavenger::isQueued(car))
        count += static_cast<Int>(car->animalsAboard());
    return count;
}

void cLevel::loadStartAnimals() {
    QV_TRY
        for (const ePet kind : m_record->StartPets) {
            cPet<cPicture>* pet = createPet(kind);
            // A null pet means the field is full, so the remaining kinds would be refused too.
            // Stopping here keeps the animals already made and logs the refusal once, not once per
            // kind.
            if (!pet) break;
            pet->setPlacedByLevel(true);
            pet->setPosition(m_movingZone.getRandPos());
            // The delay is drawn inside the loop, so each start animal gets its own.
            Float delay = randomFloat(m_petFallDelay.x, m_petFallDelay.y, 0);
            pet->setFallingDelay(delay);
        }
    QV_CATCH("void cLevel::loadStartAnimals()")
}

namespace {

// Entries are appended to _out without clearing it. Unlike animalsOnField, this keeps queued
// animals in the list and marks them with a true third field.
void reportFieldPets(std::vector<cCarScreen::sFieldPet>& _out) {
    for (cProductionPet* pet : cProductionPet::REGISTRY::storage)
        _out.push_back(
            {pet->getPetKind(), pet, pet->isDead() || pet->isDestroyedByEnemy() || cScavenger::isQueued(pet)});
    for (cCat* cat : cCat::cats) _out.push_back({PET_CAT, cat, cat->isDestroyedByEnemy() || cScavenger::isQueued(cat)});
    for (cDog* dog : Engine::cRegistry<cDog>::storage) _out.push_back({PET_DOG, dog, cScavenger::isQueued(dog)});
}

}  // namespace

// The source is a plain function that holds no level pointer: it reads the shared animal lists
// anew at each call.
void cLevel::installFieldPetSource() { cCarScreen::setFieldPetSource(&reportFieldPets); }
