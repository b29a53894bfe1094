#include "Game/BestTimes.h"

cBestTimes::cBestTimes() {}

cBestTimes::~cBestTimes() {}
