#include "Game/ProductionPet.h"

#include <string>

#include "Game/Car.h"
#include "Game/Level.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

using namespace Engine;

cProductionPet::cProductionPet(cView* _parent, const ePet _kind)
    : cPet<cPicture>(_parent, static_cast<eGlobalPet>(_kind)), m_petKind(_kind) {
    REGISTRY::add(this);
}

namespace {

void refreshCar(ePet _kind) {
    if (_kind != PET_YAK && _kind != PET_YAK_UP) return;
    if (cCar* car = cCar::getInstance()) car->updateAnimalInterface();
}

}  // namespace

cProductionPet::~cProductionPet() {
    REGISTRY::remove(this);
    try {
        QV_TRY
            refreshCar(m_petKind);
        QV_CATCH("cProductionPet::~cProductionPet()")
    } catch (...) {
        logError(errorTrace());
        clearErrorTrace();
    }
}

void cProductionPet::onFallingFinish() {
    QV_TRY
        cPet<cPicture>::onFallingFinish();
        refreshCar(m_petKind);
    QV_CATCH("cProductionPet::onFallingFinish")
}

String cProductionPet::getXMLName(ePet _kind) {
    QV_TRY
        const cLevel* level = cLevel::getInstance();
        const Int world = level ? level->getRecord().World : 0;
        return "Game/Characters/w" + std::to_string(world) + "/" + getPetName(_kind).narrow() + ".xml";
    QV_CATCH("cProductionPet::getXMLName")
}
