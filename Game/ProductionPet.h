#pragma once
// cProductionPet: a production animal on the field (boar, ram, yak and their
// improved kinds). Every live one is in the registry of production animals,
// walked in its order. A yak that lands or goes refreshes the car's yak
// buttons.
//
// Main thread only.
#include "Game/GameKinds.h"
#include "Game/Pet.h"
#include "Storage.h"
#include "system/String.h"

class cProductionPet : public cPet<Engine::cPicture> {
public:
    typedef Engine::cRegistry<cProductionPet> REGISTRY;

    cProductionPet(Engine::cView* _parent, const ePet _kind);
    ~cProductionPet() override;

    ePet getPetKind() const { return m_petKind; }

    // On the ground; a yak tells the car (its plus button may show now).
    void onFallingFinish() override;

    // "Game/Characters/w" + the level's world + "/" + the animal's name +
    // ".xml".
    static Engine::String getXMLName(ePet _kind);

private:
    ePet m_petKind;
};
