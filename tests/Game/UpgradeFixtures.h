#pragma once
// Every upgrade bought in the shop: each building of a demo level then offers
// its next level (up to what a story level allows). The buildings whose
// upgrade button shows, with the button, in the registry's order.
#include <utility>
#include <vector>

#include "Common/GameMode.h"
#include "Game/buildings/House.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/level/Level.h"
#include "Storage.h"
#include "system/Profile.h"

namespace qvtest {

inline std::vector<std::pair<cHouse*, cUpgradeButton*>> offerEveryUpgrade() {
    for (Engine::Int item = 0; item < cUpgrade::ITEMS_COUNT; ++item)
        Engine::cProfile::setUInt(modeKey(cUpgrade::itemNames[item]), cLevel::UPGRADE_LEVELS);
    std::vector<std::pair<cHouse*, cUpgradeButton*>> offered;
    for (cHouse* building : Engine::cRegistry<cHouse>::storage) {
        cUpgradeButton* button = building ? building->getUpgradeButton() : nullptr;
        if (button) button->updateButton();
        if (button && button->isVisible()) offered.emplace_back(building, button);
    }
    return offered;
}

}  // namespace qvtest
