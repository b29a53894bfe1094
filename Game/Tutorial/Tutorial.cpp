#include "Game/Tutorial/Tutorial.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

#include "Common/YesNoPanel.h"
#include "Game/vehicles/AirplaneScreen.h"
#include "Game/vehicles/CarScreen.h"
#include "Game/vehicles/AirplaneUI.h"
#include "Game/vehicles/CarUI.h"
#include "Game/vehicles/TradeHold.h"
#include "Game/hud/HouseTip.h"
#include "Game/hud/StatusPanel.h"
#include "Game/level/Level.h"
#include "Game/animals/Cat.h"
#include "Game/animals/Dog.h"
#include "Game/animals/Enemy.h"
#include "Game/animals/EnemyDestroying.h"
#include "Game/animals/ProductionPet.h"
#include "Game/buildings/Depot.h"
#include "Game/buildings/House.h"
#include "Game/buildings/HousePlace.h"
#include "Game/buildings/UpgradeButton.h"
#include "Game/goods/CagedEnemy.h"
#include "Game/goods/Product.h"
#include "Ui/ScreenArea.h"
#include "graphics/Graphics.h"
#include "system/Math.h"
#include "Storage.h"
#include "Game/Tutorial/Tip.h"
#include "Ui/ButtonPrototype.h"
#include "Ui/Layout.h"
#include "Ui/Scavenger.h"
#include "Ui/Text.h"
#include "Ui/TextButton.h"
#include "Ui/TipButton.h"
#include "input/Input.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/Profile.h"
#include "system/XML.h"

using namespace Engine;

namespace {

// The rectangle a control is drawn over; empty for one that draws nothing.
Rect drawnRect(cControl& _c) {
    if (!_c.isVisible() || !_c.getPicture()) return Rect(0, 0, 0, 0);
    const iGraphics::sSprite& sprite = _c.getSprite();
    const Float xs[] = {sprite.m_topLeft.x, sprite.m_topRight.x, sprite.m_bottomLeft.x, sprite.m_bottomRight.x};
    const Float ys[] = {sprite.m_topLeft.y, sprite.m_topRight.y, sprite.m_bottomLeft.y, sprite.m_bottomRight.y};
    return Rect(*std::min_element(std::begin(xs), std::end(xs)), *std::min_element(std::begin(ys), std::end(ys)),
                *std::max_element(std::begin(xs), std::end(xs)), *std::max_element(std::begin(ys), std::end(ys)));
}

// The rectangle of a control by its position and size (its centre and
// extent), as a tip lays itself out before it is drawn.
Rect laidRect(const cControl& _c) {
    const Vector2& p = _c.getPosition();
    const Vector2 half = _c.getSize() / 2;
    return Rect(p.x - half.x, p.y - half.y, p.x + half.x, p.y + half.y);
}

Float overlapArea(const Rect& _a, const Rect& _b) {
    const Float w = std::min(_a.x2, _b.x2) - std::max(_a.x1, _b.x1);
    const Float h = std::min(_a.y2, _b.y2) - std::max(_a.y1, _b.y1);
    return w > 0 && h > 0 ? w * h : 0;
}

// The rectangle a good is drawn over, with the cage a caught intruder sits
// in: a player sees the two as one thing.
Rect goodRect(cProduct& _good) {
    Rect r = drawnRect(_good);
    if (auto* caged = dynamic_cast<cCagedEnemy*>(&_good))
        if (cPicture* cage = caged->getCagePicture()) {
            const Rect c = drawnRect(*cage);
            if (c.x2 > c.x1 && c.y2 > c.y1)
                r = r.x2 > r.x1 && r.y2 > r.y1
                        ? Rect(std::min(r.x1, c.x1), std::min(r.y1, c.y1), std::max(r.x2, c.x2), std::max(r.y2, c.y2))
                        : c;
        }
    return r;
}

// The rectangle of a box of the depot's rows: the good's icon and the box
// under it.
Rect boxRect(cBoxPic& _box) {
    Rect r = drawnRect(_box);
    const Rect b = drawnRect(_box.getBoxPicture());
    if (b.x2 <= b.x1 || b.y2 <= b.y1) return r;
    if (r.x2 <= r.x1 || r.y2 <= r.y1) return b;
    return Rect(std::min(r.x1, b.x1), std::min(r.y1, b.y1), std::max(r.x2, b.x2), std::max(r.y2, b.y2));
}

// How near the arrow's point may come to another piece of the field before
// the arrow reads as pointing at that piece.
constexpr Float kPointReach = 12.0f;

// The distance from a point to a rectangle (0 inside it).
Float distanceTo(const Rect& _r, const Vector2& _p) {
    const Float dx = std::max({_r.x1 - _p.x, 0.0f, _p.x - _r.x2});
    const Float dy = std::max({_r.y1 - _p.y, 0.0f, _p.y - _r.y2});
    return std::hypot(dx, dy);
}

// A tip on the field: its body put on a side of a point (left or right of
// it, above or below it) with its arrow's corner on the point, and the parts
// it draws there (its panel, its arrow, a blocking tip's OK button).
// A tip whose body can slide is also tried on each side slid
// back towards its point by steps, sideways or up or down, up to its largest
// slide: its arrow stays against its panel, and its panel off the point.
struct sFieldTip {
    iTip& tip;
    cPicture* arrow;
    cControl* button;
    std::function<void(const Vector2&, Bool, Bool, const Vector2&)> placeAt;
    Vector2 maxSlideBack{0, 0};
    // A tip that holds the level until OK (a blocking tip): the goods under
    // it wait there, as what walks does, and it is judged by the buildings,
    // plots and buttons it hides.
    Bool holdsLevel = false;
    // A tip whose words ask the player to click what it points at: its
    // arrow ends where a press takes that piece.
    Bool asksForClick = false;
};

// Whether a tip's words ask the player to click.
Bool asksForClick(const WString& _text) {
    return _text.find(u"click") != WString::npos || _text.find(u"Click") != WString::npos;
}

// How well a place keeps a tip clear of the field, worst first: over the
// middle of what it names (or over what is read on it), then the standing
// pieces it hides more than an edge of, then the neighbours its arrow lies
// over or points at, then the area it hides.
struct sClearance {
    // No place of the tip lies wholly on the screen (it stands at its first).
    Bool offScreen = false;
    Bool overMiddle = false;
    Int covered = 0;
    // The animal shop's buttons it hides: they stand apart from the field,
    // and a tip goes over them before it goes over a building.
    Int shopCovered = 0;
    Int crowd = 0;
    Float hidden = 0;

    // Clearer by one of the counted rules (not by area alone).
    [[nodiscard]] Bool clearerThan(const sClearance& _o) const {
        if (offScreen != _o.offScreen) return !offScreen;
        if (overMiddle != _o.overMiddle) return !overMiddle;
        if (covered != _o.covered) return covered < _o.covered;
        if (shopCovered != _o.shopCovered) return shopCovered < _o.shopCovered;
        return crowd < _o.crowd;
    }
    [[nodiscard]] Bool betterThan(const sClearance& _o) const {
        if (clearerThan(_o)) return true;
        if (_o.clearerThan(*this)) return false;
        return hidden < _o.hidden;
    }
};

// The step by which a tip's body slides along its side.
constexpr Float kSlideStep = 8.0f;
// How much of a standing piece's picture a tip may lie over and leave it in
// sight (a corner of a roof, the edge of a good).
constexpr Float kEdgeArea = 100.0f;

// A tip that points into the field, blocking or flying, opens on the side
// where it hides the least of what a player looks at and clicks there (the
// buildings, the plots, the goods, the animals, the buildings' upgrade
// buttons, the goods of the depot's rows), its arrow and OK button too, and
// stays on the screen. Judged in this order: a side where it would cover
// the middle or a quarter of what it points at (and the middle of the
// building whose upgrade button it points at) comes only when every side
// does; then a side where it hides
// more than an edge of another building, plot, good or button only when
// every side does, fewest such pieces first; then a side whose arrow lies
// over another piece, or whose point comes near one (the arrow would read as
// pointing at that neighbour), only when every side's does, fewest such
// neighbours first; then the side that hides the least; of the sides that
// hide as little, the one towards the screen's centre, and on a side, the
// least slid. Its arrow keeps its corner on
// the point it was given, except at the feet of what walks (an animal, a
// pet, an intruder), where it points at it from beside its picture, not
// across it (at its upper or its lower third, or from above or below it,
// whichever keeps the arrow off its neighbours), and at the ground point of
// a building or a plot, where it points at its upper edge from above (or at
// its lower edge from below): a tip standing over the row of buildings
// rather than beside the one it names keeps clear of its neighbours; and at
// an upgrade button or a good (at its ground point too; a caught intruder
// with its cage), where it points at its corner on its side: the arrow lies
// beside a small thing, not across it. A tip whose words ask for a click
// there has its point moved in to where a press takes the piece (inside its
// mask, a step inside the edge of what walks).
// With _atPieceOnly a point that names no piece of the field (one on the
// HUD) leaves the tip where it stands. Given _screenPieces (a tip on a trade
// screen), those stand in for the field's pieces. Gives how clear the
// chosen place is.
sClearance placeOnField(const sFieldTip& _tip, const Vector2& _pos, Bool _atPieceOnly = false,
                        const std::vector<cControl*>* _screenPieces = nullptr) {
    const Bool atField = !_screenPieces;
    // What the point names: a walker at its feet, a building or plot at its
    // ground point, else the smallest piece drawn over the point.
    Rect named;
    cControl* namedControl = nullptr;
    Bool atWalker = false, atBuilding = false, atGood = false, hasNamed = false;
    auto at = [&](cControl* _c, const Vector2& _ground, Bool& _flag, const Rect* _drawn = nullptr) {
        if (hasNamed || !_c || std::fabs(_ground.x - _pos.x) > 1 || std::fabs(_ground.y - _pos.y) > 1) return;
        named = _drawn ? *_drawn : drawnRect(*_c);
        namedControl = _c;
        hasNamed = _flag = named.x2 > named.x1 && named.y2 > named.y1;
    };
    if (atField) {
        for (cProductionPet* pet : cRegistry<cProductionPet>::storage) at(pet, pet->getGroundPosition(), atWalker);
        for (cDog* dog : cRegistry<cDog>::storage) at(dog, dog->getGroundPosition(), atWalker);
        for (cEnemyDestroying* object : cRegistry<cEnemyDestroying>::storage)
            if (auto* cat = dynamic_cast<cCat*>(object)) at(cat, cat->getGroundPosition(), atWalker);
        for (cEnemy* enemy : cRegistry<cEnemy>::storage) at(enemy, enemy->getGroundPos(), atWalker);
        for (cHouse* house : cRegistry<cHouse>::storage) at(house, house->getGroundPos(), atBuilding);
        for (cHousePlace* plot : cHousePlace::allPlaces) at(plot, plot->getPosition(), atBuilding);
        // A good at its ground point, a caught intruder with its cage.
        for (cProduct* good : cProduct::liveProducts)
            if (good && good->isVisible()) {
                const Rect drawn = goodRect(*good);
                at(good, good->getGroundPos(), atGood, &drawn);
            }
    }
    // Each piece with the weight of what it hides: what walks counts for a
    // part of its area, as it walks on from under the tip; what stands (a
    // building, a plot, a good, a button) stays hidden while the tip stands.
    std::vector<Rect> pieces;
    std::vector<Float> weights;
    std::vector<cControl*> controls;
    auto take = [&](cControl* _c, Float _weight, const Rect* _drawn = nullptr) {
        if (!_c) return;
        const Rect r = _drawn ? *_drawn : drawnRect(*_c);
        if (r.x2 > r.x1 && r.y2 > r.y1) {
            pieces.push_back(r);
            weights.push_back(_weight);
            controls.push_back(_c);
        }
    };
    constexpr Float kStands = 1.0f, kWalks = 0.25f;
    if (atField) {
        for (cHouse* house : cRegistry<cHouse>::storage) take(house, kStands);
        for (cHousePlace* plot : cHousePlace::allPlaces) take(plot, kStands);
        for (cProduct* good : cProduct::liveProducts)
            if (good) {
                const Rect drawn = goodRect(*good);
                take(good, _tip.holdsLevel ? kWalks : kStands, &drawn);
            }
        // The depot's rows: the stock a player reads there.
        if (cDepot* depot = cDepot::getInstance())
            for (cBoxPic* box : depot->getBoxes())
                if (box && box->isVisible()) {
                    const Rect drawn = boxRect(*box);
                    take(box, kStands, &drawn);
                }
        for (cProductionPet* pet : cRegistry<cProductionPet>::storage) take(pet, kWalks);
        for (cEnemy* enemy : cRegistry<cEnemy>::storage) take(enemy, kWalks);
        for (cDog* dog : cRegistry<cDog>::storage) take(dog, kWalks);
        for (cEnemyDestroying* object : cRegistry<cEnemyDestroying>::storage) take(dynamic_cast<cCat*>(object), kWalks);
        for (cUpgradeButton* button : cUpgradeButton::allButtons) take(button, kStands);
    } else {
        for (cControl* piece : *_screenPieces) take(piece, kStands);
    }
    if (!hasNamed)
        for (size_t k = 0; k < pieces.size(); ++k) {
            const Rect& piece = pieces[k];
            if (_pos.x > piece.x1 && _pos.x < piece.x2 && _pos.y > piece.y1 && _pos.y < piece.y2 &&
                (!hasNamed ||
                 (piece.x2 - piece.x1) * (piece.y2 - piece.y1) < (named.x2 - named.x1) * (named.y2 - named.y1))) {
                named = piece;
                namedControl = controls[k];
                hasNamed = true;
            }
        }
    atGood = atGood || dynamic_cast<cProduct*>(namedControl) != nullptr;
    if (_atPieceOnly && !hasNamed) return {};
    // The animal shop's buttons over the field: a tip there hides what the
    // player buys next. (They name nothing: a tip at one of them stands on
    // the bar, where it was put.)
    const size_t shopFrom = pieces.size();
    if (atField)
        if (const cStatusPanel* panel = cStatusPanel::getInstance())
            for (Int i = 0; i < cStatusPanel::BUY_BUTTONS; ++i) take(panel->getBuyButton(i), kStands);
    // What a player reads on what the point names (a price and the coin
    // beside it, a count): the tip leaves it in sight.
    std::vector<Rect> labels;
    if (namedControl) {
        std::vector<Rect> icons;
        for (cView* child : namedControl->getChildren()) {
            auto* c = dynamic_cast<cControl*>(child);
            if (!c || !c->isVisible() || dynamic_cast<iTip*>(c) || dynamic_cast<cUpgradeButton*>(c)) continue;
            if (auto* text = dynamic_cast<cTextLine*>(c)) {
                const Float w = text->getWidth(), h = text->getHeight();
                const Vector2& p = text->getPosition();
                const Int align = text->getAlign();
                const Float left = align == 0 ? p.x - w / 2 : align == 2 ? p.x - w : p.x;
                if (w > 0 && h > 0) labels.emplace_back(left, p.y - h / 2, left + w, p.y + h / 2);
            } else if (const Rect r = drawnRect(*c); r.x2 > r.x1 && r.y2 > r.y1) {
                icons.push_back(r);
            }
        }
        // An icon is part of a label where it touches the label's text.
        constexpr Float kBeside = 4.0f, kIconArea = 2500.0f;
        const size_t texts = labels.size();
        for (const Rect& icon : icons)
            for (size_t k = 0; k < texts; ++k) {
                const Rect& t = labels[k];
                if ((icon.x2 - icon.x1) * (icon.y2 - icon.y1) < kIconArea &&
                    overlapArea(Rect(icon.x1 - kBeside, icon.y1 - kBeside, icon.x2 + kBeside, icon.y2 + kBeside), t) >
                        0) {
                    labels.push_back(icon);
                    break;
                }
            }
    }
    // An upgrade button names the building it upgrades as well.
    Rect owner;
    Bool hasOwner = false;
    for (cUpgradeButton* button : cUpgradeButton::allButtons)
        if (hasNamed && button && drawnRect(*button) == named)
            if (auto* building = dynamic_cast<cControl*>(button->getParent())) {
                owner = drawnRect(*building);
                hasOwner = owner.x2 > owner.x1 && owner.y2 > owner.y1;
            }
    // Where a press takes what the point names, for a tip whose words ask
    // for a click: from the point, towards the middle of the named piece,
    // the first spot inside its hit test (its mask: a round cage, a roof's
    // slope) by a step, so that a press at the arrow's point lands on it;
    // at what walks a step inside its edge, which it may leave by a pixel
    // as the tip comes up.
    auto onHit = [&](const Vector2& _p) {
        auto* button = dynamic_cast<cButtonPrototype*>(namedControl);
        if (!_tip.asksForClick || !button) return _p;
        const Vector2 middle((named.x1 + named.x2) / 2, (named.y1 + named.y2) / 2);
        const Float length = std::hypot(middle.x - _p.x, middle.y - _p.y);
        if (length <= 0) return _p;
        auto along = [&](Float _d) {
            return Vector2(_p.x + (middle.x - _p.x) * _d / length, _p.y + (middle.y - _p.y) * _d / length);
        };
        constexpr Float kStep = 2.0f;
        for (Float d = 0; d + kStep < length; d += kStep)
            if (button->pointInRect(along(d)) && button->pointInRect(along(d + kStep)))
                return along(atWalker ? d + kStep : d);
        return _p;
    };
    // At a walker: beside it at its upper third (_at 0) or its lower (1),
    // or at its top (or bottom) edge over the third on the tip's side (2).
    auto pointFor = [&](Bool _left, Bool _above, Int _at) {
        const Float third = (named.y2 - named.y1) / 3;
        if (atWalker && _at == 2) {
            const Float across = (named.x2 - named.x1) / 3;
            return onHit(Vector2(_left ? named.x1 + across : named.x2 - across, _above ? named.y1 : named.y2));
        }
        if (atWalker)
            return onHit(Vector2(_left ? named.x1 : named.x2, _at == 0 ? named.y1 + third : named.y2 - third));
        // A sixth into the building from the edge: on its picture, the rest
        // of it below (or above) the arrow.
        if (atBuilding)
            return onHit(Vector2((named.x1 + named.x2) / 2, _above ? named.y1 + third / 2 : named.y2 - third / 2));
        // At an upgrade button its corner on the tip's side, a few pixels
        // in: the arrow lies beside the button, off its price.
        if (hasOwner)
            return onHit(Vector2(_left ? named.x1 + 6 : named.x2 - 6, _above ? named.y1 + 4 : named.y2 - 4));
        // At a good its corner on the tip's side, a few pixels in: the arrow
        // lies beside the good, off a good lying under or over it.
        if (atGood) return onHit(Vector2(_left ? named.x1 + 8 : named.x2 - 8, _above ? named.y1 + 8 : named.y2 - 8));
        return _pos;
    };
    std::vector<Vector2> middles;
    if (hasNamed) middles.emplace_back((named.x1 + named.x2) / 2, (named.y1 + named.y2) / 2);
    if (hasOwner) middles.emplace_back((owner.x1 + owner.x2) / 2, (owner.y1 + owner.y2) / 2);
    const Vector2 screen = screenSize();
    const Bool towardsLeft = _pos.x > screen.x * 0.5f, towardsAbove = _pos.y > screen.y * 0.5f;
    // The side towards the centre first: it wins a tie. At a walker each side
    // is tried with the arrow at the third on the tip's side first, then at
    // the other third, then from above (or below) it.
    struct sPlace {
        Bool left, above;
        Int at;
        Vector2 slide;
    };
    std::vector<sPlace> places;
    const Bool sides[4][2] = {{towardsLeft, towardsAbove},
                              {!towardsLeft, towardsAbove},
                              {towardsLeft, !towardsAbove},
                              {!towardsLeft, !towardsAbove}};
    auto add = [&](Bool _left, Bool _above, Int _at) {
        places.push_back({_left, _above, _at, Vector2(0, 0)});
        for (Float back = kSlideStep; back <= _tip.maxSlideBack.x; back += kSlideStep)
            places.push_back({_left, _above, _at, Vector2(-back, 0)});
        for (Float back = kSlideStep; back <= _tip.maxSlideBack.y; back += kSlideStep)
            places.push_back({_left, _above, _at, Vector2(0, -back)});
    };
    for (const auto& side : sides) add(side[0], side[1], side[1] ? 0 : 1);
    if (atWalker)
        for (Int way : {1, 2})
            for (const auto& side : sides) add(side[0], side[1], way == 2 ? 2 : (side[1] ? 1 : 0));
    auto isNamed = [&](size_t _k) {
        const Rect& piece = pieces[_k];
        return (hasNamed && (piece == named || controls[_k] == namedControl)) || (hasOwner && piece == owner);
    };
    Int best = -1;
    sClearance bestClearance;
    std::vector<Float> hiddenOf(pieces.size(), 0.0f);
    for (Int i = 0; i < static_cast<Int>(places.size()); ++i) {
        const sPlace& place = places[static_cast<size_t>(i)];
        const Vector2 point = pointFor(place.left, place.above, place.at);
        _tip.placeAt(point, place.left, place.above, place.slide);
        std::vector<Rect> parts{laidRect(_tip.tip)};
        if (_tip.arrow) parts.push_back(laidRect(*_tip.arrow));
        if (_tip.button) parts.push_back(laidRect(*_tip.button));
        Bool onScreen = true;
        sClearance clearance;
        std::fill(hiddenOf.begin(), hiddenOf.end(), 0.0f);
        for (const Rect& part : parts) {
            if (part.x1 < 0 || part.y1 < 0 || part.x2 > screen.x || part.y2 > screen.y) onScreen = false;
            for (size_t k = 0; k < pieces.size(); ++k) hiddenOf[k] += overlapArea(part, pieces[k]);
            for (const Vector2& middle : middles)
                if (middle.x > part.x1 && middle.x < part.x2 && middle.y > part.y1 && middle.y < part.y2)
                    clearance.overMiddle = true;
            // Or over a good part of it (an arrow across a button), or over
            // what is read on it.
            if (hasNamed && overlapArea(part, named) * 4 > (named.x2 - named.x1) * (named.y2 - named.y1))
                clearance.overMiddle = true;
            for (const Rect& label : labels)
                if (overlapArea(part, label) > 0) clearance.overMiddle = true;
        }
        // The standing pieces it hides more than an edge of.
        for (size_t k = 0; k < pieces.size(); ++k) {
            clearance.hidden += weights[k] * hiddenOf[k];
            if (weights[k] == kStands && !isNamed(k) && hiddenOf[k] > kEdgeArea)
                ++(k >= shopFrom ? clearance.shopCovered : clearance.covered);
        }
        // The neighbours the arrow lies over or points at.
        if (cPicture* arrow = _tip.arrow)
            for (size_t k = 0; k < pieces.size(); ++k)
                if (!isNamed(k) &&
                    (overlapArea(laidRect(*arrow), pieces[k]) > 0 || distanceTo(pieces[k], point) < kPointReach))
                    ++clearance.crowd;
        if (!onScreen) continue;
        if (best < 0 || clearance.betterThan(bestClearance)) {
            best = i;
            bestClearance = clearance;
        }
    }
    bestClearance.offScreen = best < 0;
    const sPlace& chosen = places[static_cast<size_t>(best < 0 ? 0 : best)];
    _tip.placeAt(pointFor(chosen.left, chosen.above, chosen.at), chosen.left, chosen.above, chosen.slide);
    return bestClearance;
}

// What a player reads on a trade screen beside the row a tip points at:
// every control drawn on the screen's other rows (their icons, texts and
// buttons), and the places and boxes of its hold (not the vehicle's picture
// they lie on). The row a control of which the point touches is the tip's
// own.
std::vector<cControl*> tradeScreenPieces(const cView& _screen, const cTradeHold* _hold, const Vector2& _pos) {
    std::vector<cControl*> pieces;
    std::function<void(const cView&, Bool, std::vector<cControl*>&)> collect = [&](const cView& _view, Bool _drawn,
                                                                                   std::vector<cControl*>& _out) {
        for (cView* child : _view.getChildren()) {
            if (!child || !child->isOwnVisible() || dynamic_cast<iTip*>(child)) continue;
            auto* control = dynamic_cast<cControl*>(child);
            const Bool row = dynamic_cast<cCarScreen::cLine*>(child) || dynamic_cast<cAirplaneScreen::cLine*>(child);
            if (row) {
                std::vector<cControl*> own;
                collect(*child, true, own);
                const Bool pointed = std::any_of(own.begin(), own.end(), [&](cControl* _c) {
                    const Rect r = drawnRect(*_c);
                    return r.x2 > r.x1 && distanceTo(r, _pos) < 2;
                });
                if (!pointed) _out.insert(_out.end(), own.begin(), own.end());
                continue;
            }
            Bool drawn = _drawn;
            if (_hold && child == _hold) drawn = true;
            Bool vehicle = false;
            if (_hold)
                for (UInt level = 0; level < cTradeHold::LEVELS; ++level)
                    if (child == _hold->getLevelPicture(level)) vehicle = true;
            if (control && drawn && !vehicle && child != _hold) _out.push_back(control);
            collect(*child, drawn, _out);
        }
    };
    collect(_screen, false, pieces);
    return pieces;
}

// The hold of a trade screen, or null for another view.
const cTradeHold* holdOf(const cView* _screen) {
    if (_screen && _screen == cCarScreen::getInstance()) return cCarScreen::getInstance()->getHold();
    if (_screen && _screen == cAirplaneScreen::getInstance()) return cAirplaneScreen::getInstance()->getHold();
    return nullptr;
}

// Whether the view is the level or lies on it (a building, a plot).
Bool onField(const cView* _view) {
    for (const cView* v = _view; v; v = v->getParent())
        if (dynamic_cast<const cLevel*>(v)) return true;
    return false;
}

// A flying tip at an intruder walks with it. Where the walk brings its body
// over more than an edge of a plot (the price sign across the plot's middle),
// it opens again at the intruder's feet on the clearest side, by the rules it
// was first placed by; clear of the plots, it stays where it stands.
void keepWalkingTipClear(iTip* _tip, cView* _target) {
    auto* flying = dynamic_cast<cFlyingTip*>(_tip);
    auto* enemy = dynamic_cast<cEnemy*>(_target);
    if (!flying || !enemy || !flying->isVisible() || !onField(enemy)) return;
    const Rect body = laidRect(*flying);
    const Bool overPlot =
        std::any_of(cHousePlace::allPlaces.begin(), cHousePlace::allPlaces.end(),
                    [&](cHousePlace* _plot) { return overlapArea(body, drawnRect(*_plot)) > kEdgeArea; });
    if (!overPlot) return;
    const cTutorial* tutorial = cTutorial::getInstance();
    (void)placeOnField({*flying, flying->getArrow(), nullptr,
                        [&](const Vector2& _at, Bool _left, Bool _above, const Vector2& _slide) {
                            flying->placeAt(_at, _left, _above, _slide);
                        },
                        flying->getMaxSlideBack(), false,
                        tutorial && tutorial->getActiveTip() == _tip &&
                            asksForClick(tutorial->getText(tutorial->getActiveTipId()))},
                       enemy->getGroundPos());
}

const char* const kTipDiscardWhere = ".\\Common\\Tutorial\\Tutorial.cpp";

Bool isTutorialTipUp() {
    const cTutorial* tutorial = cTutorial::getInstance();
    return tutorial && tutorial->getActiveTip() && !tutorial->isActiveTipCovered();
}

Bool isTradeScreenShown() {
    const cCarScreen* car = cCarScreen::getInstance();
    const cAirplaneScreen* airplane = cAirplaneScreen::getInstance();
    return (car && car->isOwnVisible()) || (airplane && airplane->isOwnVisible());
}

// A shown trade screen covers the field: a tip for anything outside the
// screen would point at what the player cannot see or reach.
Bool isCoveredByTradeScreen(const cView* _target) {
    const cView* const screens[] = {cCarScreen::getInstance(), cAirplaneScreen::getInstance()};
    Bool covered = false;
    for (const cView* screen : screens) {
        if (!screen || !screen->isOwnVisible()) continue;
        for (const cView* view = _target; view; view = view->getParent())
            if (view == screen) return false;
        covered = true;
    }
    return covered;
}

// A question stands over the screen and waits for its answer: no tip may
// stand over it or its buttons.
Bool isCoveredByQuestion() { return cYesNoPanel::isAnyOpen(); }

Bool isTipId(eTip _tip) { return _tip >= 0 && _tip < TIP_COUNT; }

// Makes the view, loads its layout and gives it the text; the view goes
// again when any of it fails.
template <class Tip>
gsl::owner<Tip*> makeTip(gsl::owner<Tip*> _tip, const char* _layout, const WString& _text) {
    try {
        if (_layout) loadLayout(*_tip, String(_layout));
        _tip->setText(_text);
    } catch (...) {
        delete _tip;
        throw;
    }
    return _tip;
}

}  // namespace

cTutorial::cTutorial(cView* _parent) : cView(_parent) {
    QV_TRY
        for (Int i = 0; i < TIP_COUNT; ++i) m_shown[i] = cProfile::getBool(getTipName(i));
        loadLayout(*this, String(TEXTS_FILE));
        show();
        enable();
        setTutorialTipQuery(&isTutorialTipUp);
        if (cInput* input = cInput::getInstance()) {
            input->bind(CONTROL_MOUSE_LEFT_PRESSED, &cTutorial::onMousePress, this);
            input->bind(CONTROL_MOUSE_LEFT_RELEASED, &cTutorial::onMouseRelease, this);
        }
    QV_CATCH("cTutorial::cTutorial(cView *_parent)")
}

cTutorial::~cTutorial() {
    try {
        setTutorialTipQuery(nullptr);
        if (cInput* input = cInput::getInstance()) {
            input->unbind(CONTROL_MOUSE_LEFT_PRESSED, ControlHandler{&cTutorial::onMousePress, this});
            input->unbind(CONTROL_MOUSE_LEFT_RELEASED, ControlHandler{&cTutorial::onMouseRelease, this});
        }
        hide();
        disable();
        // The tip on screen goes with the manager, not later: the manager
        // ends at a screen switch or at shutdown, outside any frame walk, and
        // a tip left to the deferred deletion would outlive the resources
        // its texts are drawn with.
        releaseBlockedView();
        if (iTip* tip = m_activeTip) {
            forgetActiveTip();
            deleteView(tip);
        }
    } catch (...) {
        logError("cTutorial::~cTutorial: " + errorTrace());
        clearErrorTrace();
    }
}

void cTutorial::loadXML(iXML* _xml) {
    QV_TRY
        cView::loadXML(_xml);
        iXML* tips = nullptr;
        if (!_xml->get(String("Tips"), tips) || !tips) throw String("Tip strings are not found.");
        for (Int i = 0; i < TIP_COUNT; ++i) {
            iXML* tip = nullptr;
            if (!tips->get(WString(getTipName(i)).narrow(), tip) || !tip) throw String("Tip is not found.");
            m_texts[i] = (*tip)[u"String"];
            if (m_texts[i].empty()) throw String("TipString ") + WString(getTipName(i)).narrow() + String(" is empty.");
        }
    QV_CATCH("void cTutorial::loadXML(iXML *xml_doc)")
}

void cTutorial::process() {
    QV_TRY
        cView::process();
        if (!m_activeTip) return;
        // A trade screen opened over what the tip points at, or a question
        // over the screen: the tip waits, hidden, and comes back when the
        // screen or the question closes.
        const cView* target = m_activeTarget.get();
        const Bool covered = isCoveredByTradeScreen(target) || isCoveredByQuestion();
        if (covered != m_tipCovered) {
            m_tipCovered = covered;
            if (covered)
                m_activeTip->hide();
            else
                m_activeTip->show();
        }
        if (!m_tipCovered && !m_activeTip->isVisible()) {
            releaseBlockedView();
            iTip* tip = m_activeTip;
            forgetActiveTip();
            discard(tip, String(kTipDiscardWhere));
            return;
        }
        if (!m_tipCovered) keepWalkingTipClear(m_activeTip, m_activeTarget.get());
        // The view the standing tip blocks stays blocked however it was
        // enabled meanwhile (a panel or screen that was over it and closed).
        if (cView* blocked = m_blockedView.get(); blocked && !m_tipCovered && blocked->isOwnEnabled())
            blocked->disable();
        // A blocking tip blocks once the player can see it and no click of
        // theirs is under way.
        if (m_blockPending && !m_tipCovered && !m_clickUnderWay && m_activeTip->getFadeDirection() == 0 &&
            m_activeTip->getAlpha() >= 1)
            blockWhenStanding();
    QV_CATCH("void cTutorial::process()")
}

void cTutorial::clear() {
    QV_TRY
        releaseBlockedView();
        if (m_activeTip) {
            iTip* tip = m_activeTip;
            forgetActiveTip();
            tip->hide();
            discard(tip, String(kTipDiscardWhere));
        }
    QV_CATCH("void cTutorial::clear()")
}

Bool cTutorial::isPossible(eTip _tip) const { return isTipId(_tip) && !m_shown[_tip] && !m_activeTip; }

Bool cTutorial::tryShowTip(eTip _tip, cView* _target, const Vector2* _pos, eTipType _type) {
    QV_TRY
        if (m_activeTip || !isTipId(_tip) || isCoveredByTradeScreen(_target) || isCoveredByQuestion()) return false;
        cHouseTip::hideAll();
        const WString& text = m_texts[_tip];
        const Vector2 pos = _pos ? *_pos : Vector2(0, 0);
        // Shown until it hides; then the deferred deletion ends it.
        gsl::owner<iTip*> tip = nullptr;
        switch (_type) {
            case TIP_BLOCKING:
            case TIP_SIMPLE: {
                if (_type == TIP_SIMPLE && !isTradeScreenShown()) {
                    const cLevel* level = cLevel::getInstance();
                    if (level && level->isFallingObjects()) return false;
                }
                gsl::owner<cBlockingTip*> blocking = new cBlockingTip();
                try {
                    loadLayout(*blocking, String(_type == TIP_BLOCKING ? BLOCKING_LAYOUT : SIMPLE_LAYOUT));
                    // Its size follows its text, then it is placed.
                    blocking->setText(text);
                    if (_type == TIP_BLOCKING) blocking->setPosition(pos);
                    // On a trade screen it keeps clear of the other rows and
                    // of the hold, as on the field of its pieces.
                    const cTradeHold* hold = holdOf(_target);
                    if (_type == TIP_BLOCKING && _pos && (onField(_target) || hold)) {
                        const std::vector<cControl*> screenPieces = hold ? tradeScreenPieces(*_target, hold, pos)
                                                                         : std::vector<cControl*>{};
                        auto place = [&] {
                            return placeOnField(
                                {*blocking, blocking->getArrow(), blocking->getOkButton(),
                                 [&](const Vector2& _at, Bool _left, Bool _above, const Vector2& _slide) {
                                     blocking->placeAt(_at, _left, _above, _slide);
                                 },
                                 blocking->getMaxSlideBack(), true, asksForClick(text)},
                                pos, false, hold ? &screenPieces : nullptr);
                        };
                        // Its wide form, lower by a line or more, only where
                        // it keeps clearer of the field than the tip as laid
                        // out.
                        const sClearance laidOut = place();
                        if (blocking->canWiden()) {
                            blocking->setWide(true);
                            if (!place().clearerThan(laidOut)) {
                                blocking->setWide(false);
                                place();
                            }
                        }
                    }
                } catch (...) {
                    delete blocking;
                    throw;
                }
                // Its OK and the block wait until the tip stands; the level
                // it is about holds from now on, so that nothing walks off
                // from under its arrow or ages while it fades in.
                if (cTextAnimButton* ok = blocking->getOkButton()) ok->disable();
                m_blockPending = true;
                // A trade screen is not blocked: its tips ask for clicks on
                // its buttons, and which of them work stays as it is while
                // the tip is up.
                m_pendingTarget = holdOf(_target) ? nullptr : _target;
                holdLevel(_target);
                tip = blocking;
                break;
            }
            case TIP_FLYING: {
                gsl::owner<cFlyingTip*> flying = makeTip(new cFlyingTip(_target, pos), nullptr, text);
                // At a piece of the field it is placed by the blocking tip's
                // rule: it stands over the same pieces.
                try {
                    if (_pos && onField(_target))
                        placeOnField({*flying, flying->getArrow(), nullptr,
                                      [&](const Vector2& _at, Bool _left, Bool _above, const Vector2& _slide) {
                                          flying->placeAt(_at, _left, _above, _slide);
                                      },
                                      flying->getMaxSlideBack(), false, asksForClick(text)},
                                     pos, dynamic_cast<cLevel*>(_target) != nullptr);
                } catch (...) {
                    delete flying;
                    throw;
                }
                tip = flying;
                break;
            }
            case TIP_WATERING: tip = makeTip(new cBigTip(_target), WATERING_LAYOUT, text); break;
            case TIP_FISH_FEEDING: tip = makeTip(new cBigTip(_target), FISH_FEEDING_LAYOUT, text); break;
            default: return false;
        }
        m_activeTipId = _tip;
        m_activeTip = tip;
        m_activeTarget = _target;
        tip->setFadeDirection(1);
        tip->show();
        tip->enable();
        m_shown[_tip] = true;
        setTipFlag(_tip, true);
        return true;
    QV_CATCH("Bool cTutorial::tryShowTip(const eTip _tip, cView *_target, const Vector2 *_pos, const eTipType _type)")
}

void cTutorial::hideTip(eTip _tip, Bool _force) {
    QV_TRY
        if (m_activeTip && _tip == m_activeTipId) hideTip(m_activeTip, _force);
    QV_CATCH("void cTutorial::hideTip(const eTip _type, const Bool _force_hide)")
}

void cTutorial::hideTip(iTip* const _tip, Bool _force) {
    QV_TRY
        if (!_tip || _tip != m_activeTip) return;
        releaseBlockedView();
        if (_force) {
            forgetActiveTip();
            _tip->hide();
            discard(_tip, String(kTipDiscardWhere));
        } else {
            _tip->setFadeDirection(-1);
        }
    QV_CATCH("void cTutorial::hideTip(iTip *const _tip, const Bool _force_hide)")
}

void cTutorial::complete(eTip _tip) {
    QV_TRY
        if (!isTipId(_tip) || m_shown[_tip]) return;
        m_shown[_tip] = true;
        setTipFlag(_tip, true);
    QV_CATCH("void cTutorial::complete(const eTip _tip)")
}

void cTutorial::forget(eTip _tip) {
    QV_TRY
        if (!isTipId(_tip) || !m_shown[_tip]) return;
        m_shown[_tip] = false;
        setTipFlag(_tip, false);
    QV_CATCH("void cTutorial::forget(const eTip _tip)")
}

void cTutorial::onTipFinised(iTip* _tip) {
    QV_TRY
        if (!_tip || _tip != m_activeTip) return;
        releaseBlockedView();
        forgetActiveTip();
    QV_CATCH("void cTutorial::onTipFinised(iTip *_tip)")
}

void cTutorial::onTipFading(iTip* _tip) {
    QV_TRY
        if (_tip && _tip == m_activeTip) releaseBlockedView();
    QV_CATCH("void cTutorial::onTipFading(iTip *_tip)")
}

Bool cTutorial::takesPressAt(const Vector2& _pnt) const {
    const auto* tip = dynamic_cast<const cBlockingTip*>(m_activeTip);
    if (!tip || m_blockPending || !tip->isVisible()) return false;
    const Vector2 half = tip->getSize() / 2;
    const Vector2& at = tip->getPosition();
    return std::abs(_pnt.x - at.x) <= half.x && std::abs(_pnt.y - at.y) <= half.y;
}

Bool cTutorial::isShown(eTip _tip) const { return isTipId(_tip) && m_shown[_tip]; }

const WString& cTutorial::getText(eTip _tip) const {
    static const WString none;
    return isTipId(_tip) ? m_texts[_tip] : none;
}

void cTutorial::holdLevel(cView* _target) {
    auto* level = dynamic_cast<cLevel*>(_target);
    if (!level) return;
    level->setHeld(true);
    m_heldLevel = level;
}

void cTutorial::releaseBlockedView() {
    // The level the tip held runs on (it may have gone meanwhile).
    if (cView* held = m_heldLevel.get()) held->setHeld(false);
    m_heldLevel.reset();
    // A tip that goes before it stood never blocks.
    m_blockPending = false;
    m_pendingTarget.reset();
    // The blocked view may have gone meanwhile (its owner deleted it).
    cView* blocked = m_blockedView.get();
    m_blockedView.reset();
    if (blocked) blocked->enable();
}

void cTutorial::forgetActiveTip() {
    m_activeTip = nullptr;
    m_activeTarget.reset();
    m_tipCovered = false;
    m_blockPending = false;
    m_pendingTarget.reset();
}

void cTutorial::blockWhenStanding() {
    m_blockPending = false;
    // The target may have gone meanwhile.
    cView* target = m_pendingTarget.get();
    m_pendingTarget.reset();
    if (target) {
        target->disable();
        m_blockedView = target;
    }
    if (auto* blocking = dynamic_cast<cBlockingTip*>(m_activeTip))
        if (cTextAnimButton* ok = blocking->getOkButton()) ok->enable();
}

void cTutorial::onMousePress(void* _tutorial) {
    if (auto* tutorial = static_cast<cTutorial*>(static_cast<cView*>(_tutorial))) tutorial->m_clickUnderWay = true;
}

void cTutorial::onMouseRelease(void* _tutorial) {
    if (auto* tutorial = static_cast<cTutorial*>(static_cast<cView*>(_tutorial))) tutorial->m_clickUnderWay = false;
}
