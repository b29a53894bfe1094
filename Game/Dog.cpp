/*
 * Creates a dog from its pet definition and keeps it in a static set from the end of construction
 * until destruction.
 */
#include "Game/Dog.h"

#include "Ui/GameMode.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/ResourceManager.h"
#include "system/ResourceRef.h"
#include "system/XML.h"

using namespace Engine;

std::set<cDog*> cDog::dogs;

cDog::cDog(cView* _parent, Int _level) : cServicePet(_parent, GLOBAL_PET_DOG) {
    QV_TRY
        m_dogLevel = _level < 0 ? static_cast<Int>(cProfile::getUInt(modeKey(u"UpDog"))) : _level;
        const cResourceRef<iXML> xml(iResourceManager::getInstance()->getXML(getXMLName(GLOBAL_PET_DOG).narrow()));
        loadXML(xml.get());
        // Comes last because a constructor that throws gets no destructor call, and an earlier
        // insert would leave a dangling pointer.
        dogs.insert(this);
    QV_CATCH("cDog::cDog")
}

cDog::~cDog() { dogs.erase(this); }
