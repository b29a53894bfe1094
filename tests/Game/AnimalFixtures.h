#pragma once
// Demo levels bring their start animals: a test about something else can
// take them off the field first (a cat would carry goods away, animals drop
// goods of their own).
#include <vector>

#include "Game/animals/Cat.h"
#include "Game/animals/ProductionPet.h"

namespace qvtest {

inline void removeFieldAnimals() {
    for (cCat* cat : std::vector<cCat*>(cCat::cats.begin(), cCat::cats.end())) delete cat;
    const std::vector<cProductionPet*> pets(cProductionPet::REGISTRY::storage.begin(),
                                            cProductionPet::REGISTRY::storage.end());
    for (cProductionPet* pet : pets) delete pet;
}

}  // namespace qvtest
