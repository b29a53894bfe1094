/*
 * Looks up kind names in the constant tables; the returned literals must not be freed.
 */
#include "Game/level/GameKinds.h"

const char* getProductName(Engine::Int _kind) {
    const sGoodKind* row = goodKind(_kind);
    return row ? row->name : nullptr;
}

const char* getProdHouseName(Engine::Int _kind) {
    const sHouseKind* row = houseKind(_kind);
    return row ? row->name : nullptr;
}
