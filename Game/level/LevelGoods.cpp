// The level's goods: the product queries, the award-condition flags and the
// product-kinds award.
#include <set>
#include <vector>

#include "Common/AwardStore.h"
#include "Game/level/Level.h"
#include "Game/goods/Product.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Random.h"

using namespace Engine;

namespace {

// A squared distance, equal to 100000 units. A product that far away or farther is not found.
constexpr Float FAR_AWAY = 10000000000.0f;

// The shared rule of the nearest and random queries. getAllProductsOnPlace and
// updateProductKindsAward apply their own conditions instead.
Bool isSearchable(const cProduct* _product) {
    return _product->isOwnVisible() && !_product->isParachuting() && !_product->isReserved();
}

// Left squared because it only serves comparisons: offsets of 3 and 4 give 25.
Float distance2(const cProduct* _product, const Vector2& _pos) {
    const Float dx = _product->getPosition().x - _pos.x;
    const Float dy = _product->getPosition().y - _pos.y;
    return dx * dx + dy * dy;
}

// One pass over the live products, keeping the closest that is searchable and accepted by the
// filter. Among equally near products the first in liveProducts stays, and null comes back when
// nothing qualifies, so callers must test the result.
template <class Filter>
cProduct* nearest(const Vector2& _pos, Filter _filter) {
    cProduct* best = nullptr;
    Float bestDistance = FAR_AWAY;
    for (cProduct* product : cProduct::liveProducts) {
        if (!isSearchable(product) || !_filter(product)) continue;
        const Float d = distance2(product, _pos);
        if (d < bestDistance) {
            bestDistance = d;
            best = product;
        }
    }
    return best;
}

}  // namespace

// One flag has its own member and is answered before the array is looked at. A value outside the
// array reads as false.
Bool cLevel::getAwardFlag(eAwardFlag _flag) const {
    if (_flag == AWARD_FLAG_NO_FAILED_ACTION) return m_noFailedAction;
    return _flag >= 0 && _flag < AWARD_FLAG_COUNT && m_awardFlags[_flag];
}

// The two tests are independent, so the flag with its own member is also written to the array if
// its number lies within it. Other values out of range are ignored.
void cLevel::setAwardFlag(eAwardFlag _flag, Bool _value) {
    if (_flag == AWARD_FLAG_NO_FAILED_ACTION) m_noFailedAction = _value;
    if (_flag >= 0 && _flag < AWARD_FLAG_COUNT) m_awardFlags[_flag] = _value;
}

cProduct* cLevel::getNearestProduct(const Vector2& _pos, eProduct _kind) const {
    QV_TRY
        return nearest(_pos, [_kind](const cProduct* _product) { return _product->type == _kind; });
    QV_CATCH("cLevel::getNearestProduct")
}

cProduct* cLevel::getNearestProductExcept(const Vector2& _pos, eProduct _except) const {
    QV_TRY
        return nearest(_pos, [_except](const cProduct* _product) { return _product->type != _except; });
    QV_CATCH("cLevel::getNearestProductExcept")
}

// The candidates are gathered first so that one draw chooses among them by index, wherever they
// stand in the live list.
cProduct* cLevel::getRandomProductExcept(eProduct _except) const {
    QV_TRY
        std::vector<cProduct*> candidates;
        for (cProduct* product : cProduct::liveProducts)
            if (isSearchable(product) && product->type != _except) candidates.push_back(product);
        // Must come before the draw, as a remainder by zero is undefined.
        if (candidates.empty()) return nullptr;
        return candidates[static_cast<size_t>(randomNext()) % candidates.size()];
    QV_CATCH("cLevel::getRandomProductExcept")
}

// Matches are appended and _products is not cleared first. Reserved and parachuting products are
// included if they are visible and carry the place index.
void cLevel::getAllProductsOnPlace(cCat::PRODUCTION& _products, const Int _place_index) const {
    QV_TRY
        for (cProduct* product : cProduct::liveProducts)
            if (product->isVisible() && product->getPlaceIndex() == _place_index) _products.push_back(product);
    QV_CATCH("void cLevel::getAllProductsOnPlace(cCat::PRODUCTION &_products, const Int _place_index) const")
}

Bool cLevel::isProductExist(const cProduct* _product) const {
    QV_TRY
        return cProduct::isExist(_product);
    QV_CATCH("cLevel::isProductExist")
}

// The set keeps one entry per kind: three products of kind 4 and one of kind 7 give 2. The counter
// is set to what lies there now, not added to, and hidden or reserved products count too.
void cLevel::updateProductKindsAward() {
    QV_TRY
        std::set<Int> kinds;
        for (const cProduct* product : cProduct::liveProducts)
            if (!product->isParachuting() && product->type >= 0 && product->type < PRODUCT_COUNT)
                kinds.insert(product->type);
        setAwardCounter(cAwardStore::AWARD_15, static_cast<ULong>(kinds.size()));
    QV_CATCH("void cLevel::updateProductKindsAward()")
}

void cLevel::deleteGoods() noexcept {
    try {
        // A copy is walked because deleting a product may take it out of liveProducts, which would
        // invalidate the iterator.
        const std::vector<cProduct*> goods(cProduct::liveProducts.begin(), cProduct::liveProducts.end());
        for (cProduct* product : goods) deleteView(product);
    } catch (...) {
        // An exception leaving a noexcept function would end the program, so it is logged and
        // stops here.
        logError("cLevel::deleteGoods(): " + errorTrace());
        clearErrorTrace();
    }
}
