/*
 * Both members go through the manager's registry, since a resource keeps no path.
 */
#include "system/Resource.h"

#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

namespace Engine {

iResource::~iResource() {
    // An exception leaving a destructor would end the program.
    try {
        if (iResourceManager* manager = iResourceManager::getInstance()) manager->releaseResource(this);
    } catch (...) {
        logErrorOf([] { return String("iResource::~iResource()\n") + errorTrace(); });
    }
}

const String& iResource::getName() const {
    iResourceManager* manager = iResourceManager::getInstance();
    if (!manager) throw "Unknown resource.";
    // The reference lasts only while the resource stays registered.
    return manager->getResourceName(this);
}

}  // namespace Engine
