/*
 * Turns the upgrade levels of a hold's layout into pictures and box places. forEachHoldLevel finds
 * the current world's element and hands its levels to a callback; loadHoldLevel turns one level
 * into a hidden picture and a list of offsets. holdPlace adds such an offset to the centre, and
 * showLevelPicture chooses which picture is visible.
 */
#include "Game/vehicles/TradeHold.h"

#include <algorithm>

#include "Game/level/Levels.h"
#include "Ui/Picture.h"
#include "system/Decimal.h"
#include "system/XML.h"

using namespace Engine;

void forEachHoldLevel(iXML* _holdXml, UInt _levels, const std::function<void(UInt _level, iXML* _levelXml)>& _load) {
    cLevels* levels = cLevels::getInstance();
    const Int world = levels ? levels->getCurrentWorld() : 0;
    iXML* upgrades = getChildXML(_holdXml, u"Upgrades" + decimal(world));
    if (!upgrades) return;
    // The smaller count wins, so the callback may index an array of _levels entries with n: 7
    // nodes and _levels 5 give n = 0 to 4.
    const UInt count = std::min(upgrades->getNodeCount(), _levels);
    for (UInt n = 0; n < count; ++n)
        if (iXML* level = getChildXML(upgrades, u"Up" + decimal(n))) _load(n, level);
}

cPicture* loadHoldLevel(cView* _hold, iXML* _levelXml, iXML* _slotProto, const Vector2& _centre,
                        std::vector<Vector2>& _places, std::vector<cPicture*>* _slots) {
    cPicture* picture = nullptr;
    if (iXML* node = getChildXML(_levelXml, u"Picture")) {
        picture = treeOwned(new cPicture(_hold));
        picture->loadXML(node);
        picture->hide();
    }
    iXML* places = getChildXML(_levelXml, u"ProductPlaces");
    if (!places) return picture;
    for (UInt j = 0; j < places->getNodeCount(); ++j) {
        iXML* child = getChildXMLAt(places, j);
        // A missing child still takes a place, with offset zero, so the places after it keep their
        // indexes.
        const Vector2 offset = child ? child->asVector2() : Vector2(0, 0);
        _places.push_back(offset);
        // A level without its picture has nothing to hang the slot pictures
        // on: its places stay bare.
        if (!picture || !_slotProto) continue;
        cPicture* slot = treeOwned(new cPicture(picture));
        slot->loadXML(_slotProto);
        slot->setPosition(_centre + offset);
        if (_slots) _slots->push_back(slot);
    }
    return picture;
}

Vector2 holdPlace(const Vector2& _centre, const std::vector<Vector2>& _places, std::size_t _index) {
    return _centre + (_index < _places.size() ? _places[_index] : Vector2(0, 0));
}

void cTradeHold::showLevelPicture(UInt _level) {
    for (UInt n = 0; n < LEVELS; ++n) {
        // An entry is null for a level without a picture; a _level of LEVELS or more hides every
        // picture there is.
        if (!m_levelPictures[n]) continue;
        if (n == _level)
            m_levelPictures[n]->show();
        else
            m_levelPictures[n]->hide();
    }
}
