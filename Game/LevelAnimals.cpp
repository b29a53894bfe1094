// The level's animals: which class each kind of animal becomes.
#include <string>

#include "Game/Cat.h"
#include "Game/Dog.h"
#include "Game/Level.h"
#include "Game/ProductionPet.h"
#include "Game/SuperPet.h"
#include "system/ErrorTrace.h"

using namespace Engine;

// The switch settles cat and dog before the two ranges are tried, super pets ahead of production
// pets. The ranges rest on the order of ePet, so a new kind placed outside them ends in the throw.
cPet<cPicture>* cLevel::createPet(ePet _kind) {
    QV_TRY
        switch (_kind) {
            case PET_CAT: return new cCat(this, -1);
            case PET_DOG: return new cDog(this, -1);
            default: break;
        }
        if (_kind >= PET_BULL && _kind <= PET_HEYDRUM) return new cSuperPet(this, _kind);
        if (_kind >= PET_BOAR && _kind <= PET_YAK_UP) return new cProductionPet(this, _kind);
        throw String("No animal of kind " + std::to_string(static_cast<Int>(_kind)) + ".");
    QV_CATCH("cLevel::createPet")
}
