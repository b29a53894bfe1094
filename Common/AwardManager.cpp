/*
 * Gives the award manager singleton its empty constructor and destructor.
 */
#include "Common/AwardManager.h"

cAwardManager::cAwardManager() {}

cAwardManager::~cAwardManager() {}
