#pragma once
// cDog: the service animal that drives enemies off the field. This is the
// part the other animals and the level need for now: it is built from its
// definition and stands in the dog registry while it lives, and while any
// dog lives no enemy takes the cat or a production animal.
//
// Main thread only.
#include <set>

#include "Game/ServicePet.h"

class cDog : public cServicePet {
public:
    // Every live dog.
    static std::set<cDog*> dogs;

    // Under the parent; a negative level takes the profile's "UpDog" (in the
    // game mode). Loads cServicePet::getXMLName(12) and starts the fall.
    cDog(Engine::cView* _parent, Engine::Int _level);
    ~cDog() override;

    Engine::Int getDogLevel() const { return m_dogLevel; }

private:
    Engine::Int m_dogLevel = 0;
};
