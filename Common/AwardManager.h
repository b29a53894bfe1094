#pragma once
// The award manager: checks the award rules against the player's counters.
// Created on demand by the screen switcher, it lives until shutdown.
#include "system/Singleton.h"

class cAwardManager : public Engine::cSingleton<cAwardManager> {
public:
    cAwardManager();
    ~cAwardManager() override;
};
