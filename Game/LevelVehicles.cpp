// The level's part for the vehicles: the animals the car gives back.
#include "Game/Level.h"
#include "Game/ProductionPet.h"
#include "system/ErrorTrace.h"
#include "system/ResourceManager.h"
#include "system/XML.h"

using namespace Engine;

// Accepts the kinds from PET_BOAR to PET_YAK_UP and throws for others before anything is
// allocated. The new animal is a child of the level and already registered by its constructor.
cPet<cPicture>* cLevel::createPet(ePet _kind) {
    QV_TRY
        if (_kind < PET_BOAR || _kind > PET_YAK_UP) throw String("Unknown pet kind.");
        auto* pet = new cProductionPet(this, _kind);
        try {
            iXML* xml = cResourceManager::getInstance()->getXML(cProductionPet::getXMLName(_kind));
            try {
                pet->loadXML(xml);
            } catch (...) {
                xml->release();
                throw;
            }
            xml->release();
        } catch (...) {
            // The destructor also takes the half-loaded animal out of the registries.
            delete pet;
            throw;
        }
        return pet;
    QV_CATCH("cLevel::createPet")
}
