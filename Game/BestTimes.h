#pragma once
// The best-time lists of both game modes. One instance lives from start-up
// to shutdown.
#include "system/Singleton.h"

class cBestTimes : public Engine::cSingleton<cBestTimes> {
public:
    cBestTimes();
    ~cBestTimes() override;
};
