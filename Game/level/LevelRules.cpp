// cLevel: the rule that sends an enemy to a player who can no longer earn
// money (an enemy leaves a product or is caged and sold, so the level goes
// on), and the hint at a building plot.
#include "Game/hud/AirMinimap.h"
#include "Game/hud/CarMinimap.h"
#include "Game/buildings/Depot.h"
#include "Game/effects/DustEffect.h"
#include "Game/buildings/HousePlace.h"
#include "Game/animals/Enemy.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "Game/buildings/ProductionHouse.h"
#include "Game/animals/ProductionPet.h"
#include "Game/hud/StatusPanel.h"
#include "Storage.h"
#include "system/ErrorTrace.h"

using namespace Engine;

namespace {

constexpr Float MONEY_CHECK_TIME = 3.0f;

}  // namespace

void cLevel::processStuckPlayer(Float _dt) {
    QV_TRY
        Float& timer = processStatics().moneyCheckTimer;
        timer += _dt;
        if (timer < MONEY_CHECK_TIME) return;
        timer = 0;
        if (isPlayerStuck()) createEnemy(1);
    QV_CATCH("void cLevel::processStuckPlayer(Float _dt)")
}

Bool cLevel::isPlayerStuck() const {
    QV_TRY
        const cStatusPanel* panel = cStatusPanel::getInstance();
        if (!panel) return false;
        // The sale price of a Boar, the cheapest way back into the game.
        const ULong price = panel->getPetSellCost(PET_BOAR);
        if (panel->getMoney() >= price) return false;
        if (!cProductionPet::REGISTRY::storage.empty() || !cRegistry<cEnemy>::storage.empty()) return false;
        const cCarMinimap* car = cCarMinimap::getInstance();
        const cAirMinimap* air = cAirMinimap::getInstance();
        if ((car && car->isTripActive()) || (air && air->isTripActive())) return false;
        for (const cProductionHouse* house : cProductionHouse::allHouses)
            if (house->isWorking()) return false;
        const cDepot* depot = cDepot::getInstance();
        const ULong goods = (depot ? depot->getTotalProductsSellCost() : 0) + cProduct::getTotalSellCost();
        return goods < price;
    QV_CATCH("Bool cLevel::isPlayerStuck() const")
}

void cLevel::processPlotHint() {
    QV_TRY
        if (!cRegistry<cDustEffect>::storage.empty() || isFallingObjects() || !m_plotTip.isPossible()) return;
        const cHousePlace* plot = findHousePlaceForTip();
        if (!plot) return;
        const Vector2 at = plot->getPosition();
        m_plotTip.tryShowBlockingTip(this, &at);
    QV_CATCH("void cLevel::processPlotHint()")
}
