/*
 * Picks the cat's or dog's definition path from the current world and hands loading and the
 * per-frame step straight to the animal template.
 */
#include "Game/ServiceAnimal.h"

#include <string>

#include "Game/Levels.h"
#include "system/ErrorTrace.h"

using namespace Engine;

WString cServicePet::getXMLName(const eGlobalPet _type) {
    QV_TRY
        Int world = 0;
        // Without a levels object the world stays 0, so a dog gives "Game/Characters/w0/Dog.xml".
        if (cLevels* levels = cLevels::getInstance()) world = levels->getCurrentWorld();
        std::string name = "Game/Characters/w" + std::to_string(world) + "/";
        if (_type == GLOBAL_PET_CAT) name += "Cat.xml";
        if (_type == GLOBAL_PET_DOG) name += "Dog.xml";
        return String(name).widen();
    QV_CATCH("cServicePet::getXMLName")
}

void cServicePet::loadXML(iXML* _xml_doc) {
    QV_TRY
        PET::loadXML(_xml_doc);
    QV_CATCH("void cServicePet::loadXML")
}

void cServicePet::process() {
    QV_TRY
        PET::process();
    QV_CATCH("void cServicePet::process()")
}
