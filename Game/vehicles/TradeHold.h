#pragma once
// What the two trade holds (the car's and the airplane's) share: their
// layout's upgrade levels, the picture of each level and the placing of
// their boxes.
//
// A hold's layout has an element Upgrades<world> for the current world with
// one element Up<n> per upgrade level: a Picture of the level, and
// ProductPlaces whose children's text is each place's offset from the
// hold's centre. A box stands at the centre plus the place of its index,
// drawn above the prototypes, the lower and further left boxes in front.
#include <functional>
#include <vector>

#include "Ui/Back.h"
#include "Ui/View.h"
#include "system/Math.h"
#include "system/Types.h"

namespace Engine {
class cPicture;
class iXML;
}  // namespace Engine

// A hold: its centre, and per upgrade level its places and its picture.
class cTradeHold : public Engine::cBack {
public:
    // The upgrade levels a hold knows.
    static constexpr Engine::UInt LEVELS = 5;

    explicit cTradeHold(Engine::cView* _parent) : cBack(_parent) {}

    const std::vector<Engine::Vector2>& getPlaces(Engine::UInt _level) const { return m_places[_level]; }
    Engine::cPicture* getLevelPicture(Engine::UInt _level) const { return m_levelPictures[_level]; }
    const Engine::Vector2& getCenterPosition() const { return m_centre; }

protected:
    // Shows the picture of that level and hides the others.
    void showLevelPicture(Engine::UInt _level);

    Engine::Vector2 m_centre{600, 600};
    std::vector<Engine::Vector2> m_places[LEVELS];
    Engine::cPicture* m_levelPictures[LEVELS] = {};
};

// Calls the function with the number and element of each upgrade level of
// the current world's Upgrades<world> element; levels past the first
// _levels are ignored, a missing Up<n> is skipped.
void forEachHoldLevel(Engine::iXML* _holdXml, Engine::UInt _levels,
                      const std::function<void(Engine::UInt _level, Engine::iXML* _levelXml)>& _load);

// Reads one upgrade level: its picture (made under the hold, hidden; null
// without one) and its places, appended to _places. Each place gets a copy
// of the slot prototype on the level's picture when both exist; those
// copies are appended to _slots when it is given. The view tree owns every
// picture made.
Engine::cPicture* loadHoldLevel(Engine::cView* _hold, Engine::iXML* _levelXml, Engine::iXML* _slotProto,
                                const Engine::Vector2& _centre, std::vector<Engine::Vector2>& _places,
                                std::vector<Engine::cPicture*>* _slots);

// Where the box of that index stands: the centre plus its place, the centre
// itself past the last place.
Engine::Vector2 holdPlace(const Engine::Vector2& _centre, const std::vector<Engine::Vector2>& _places,
                          std::size_t _index);

// A new empty box like the prototype, in the hold (whose view tree owns it)
// at the place of its index, shown and enabled.
template <class Box>
Box* openHoldBox(const Box& _proto, Engine::cView* _hold, const Engine::Vector2& _centre,
                 const std::vector<Engine::Vector2>& _places, std::size_t _index) {
    Box* box = treeOwned(new Box(_proto));
    box->setParent(_hold);
    box->setPosition(holdPlace(_centre, _places, _index));
    box->setDeep(box->getDeep() + static_cast<Engine::Float>(_index));
    box->show();
    box->enable();
    return box;
}

// Sets every box at the place of its index again, above the base depth.
template <class Boxes>
void placeHoldBoxes(const Boxes& _boxes, const Engine::Vector2& _centre, const std::vector<Engine::Vector2>& _places,
                    Engine::Float _baseDeep) {
    std::size_t i = 0;
    for (auto* box : _boxes) {
        const Engine::Vector2 at = holdPlace(_centre, _places, i++);
        box->setPosition(at);
        box->setDeep(_baseDeep + 1 + 0.0001f * at.x - 0.001f * at.y);
    }
}
