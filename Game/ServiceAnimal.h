#pragma once
// cServicePet: the animals that serve the player rather than produce (the
// cat and the dog), on the animal template. This is the part the dog needs
// for now: its definition file and the template's loading and step.
//
// Main thread only.
#include "Game/Pet.h"
#include "Ui/Picture.h"

class cServicePet : public cPet<Engine::cPicture> {
public:
    typedef cPet<Engine::cPicture> PET;

    // Reads no definition; the derived class loads it.
    cServicePet(Engine::cView* _parent, const eGlobalPet _type) : PET(_parent, _type) {}

    // "Game/Characters/w" + the current world + "/" + "Cat.xml" (11) or
    // "Dog.xml" (12); any other kind ends after the "/".
    static Engine::WString getXMLName(const eGlobalPet _type);

    void loadXML(Engine::iXML* _xml_doc) override;
    void process() override;
};
