/*
 * Keeps a row of equal picture tiles moving across the screen without a gap. loadXML draws the
 * direction and loads a hidden prototype, makeStartClouds lays copies of it over the screen, and
 * process shifts them and adds or drops tiles at the two ends. m_tiles is kept in order from left
 * to right and positions are tile centres; the end tests in process rely on both, and on a Speed
 * whose x is positive.
 */
#include "Game/scenery/TiledSky.h"

#include "Game/scenery/Clouds.h"
#include "Ui/Random.h"
#include "Ui/Scavenger.h"
#include "system/ErrorTrace.h"
#include "system/String.h"
#include "system/XML.h"

using namespace Engine;

cTiledSky::cTiledSky(cView* _parent) : cView(_parent) {}

cTiledSky::~cTiledSky() { m_tiles.clear(); }

void cTiledSky::loadXML(iXML* _xml) {
    QV_TRY
        m_reversed = randomInt(0, 2) == 1;
        cView::loadXML(_xml);
        fromString(m_speed, (*_xml)[u"Speed"]);
        iXML* proto = nullptr;
        if (_xml->get("Proto", proto) && proto) {
            m_proto = treeOwned(new cPicture(this));
            m_proto->loadXML(proto);
            // The prototype only serves as the source of copies, so it is neither shown nor
            // processed itself.
            m_proto->hide();
            m_proto->disable();
        }
    QV_CATCH("void cTiledSky::loadXML(iXML *_xml)")
}

cPicture* cTiledSky::makeTile(const Vector2& _position) {
    auto* tile = treeOwned(new cPicture(*m_proto));
    tile->setParent(this);
    // The copy comes from a hidden and disabled picture, so both states are set anew.
    tile->show();
    tile->enable();
    tile->setPosition(_position);
    return tile;
}

void cTiledSky::makeStartClouds() {
    QV_TRY
        // A tile without width would never cover the screen: no tiles then.
        if (!m_proto || !(m_proto->getSize().x > 0)) return;
        const Vector2 size = m_proto->getSize();
        Vector2 position(size.x / 2, size.y / 2);
        // With a screen of 800 and tiles of 300 the remainder runs 800, 500, 200, giving centres
        // at 150, 450 and 750. As 0 still counts, a screen of 600 gets a third tile just beyond
        // its right edge.
        for (Float remaining = sceneryScreenWidth(); remaining >= 0; remaining -= size.x) {
            m_tiles.push_back(makeTile(position));
            position.x += size.x;
        }
    QV_CATCH("void cTiledSky::makeStartClouds()")
}

void cTiledSky::process() {
    QV_TRY
        if (isVisible() && m_proto && !m_tiles.empty()) {
            const Float screen = sceneryScreenWidth();
            const Float hw = m_proto->getSize().x / 2;
            Vector2 d = m_speed * UI::getDt();
            if (m_reversed) d = -d;
            for (cPicture* tile : m_tiles) tile->setPosition(tile->getPosition() + d);
            if (m_reversed) {
                cPicture* first = m_tiles.front();
                // At least one tile has to stay, since the next tile is placed from its neighbour
                // and front and back need a list that is not empty.
                if (first->getPosition().x + hw < 0 && m_tiles.size() > 1) {
                    m_tiles.pop_front();
                    discard(first, String("Game/scenery/TiledSky.cpp process"));
                }
                const Vector2 last = m_tiles.back()->getPosition();
                // The new centre is one width from its neighbour's, not measured from the screen
                // edge, so an overshoot of the frame opens no gap: a last tile of width 300 at 640
                // is followed by one at 940.
                if (screen >= last.x + hw) m_tiles.push_back(makeTile(Vector2(last.x + 2 * hw, last.y)));
            } else {
                cPicture* last = m_tiles.back();
                if (screen <= last->getPosition().x - hw && m_tiles.size() > 1) {
                    m_tiles.pop_back();
                    discard(last, String("Game/scenery/TiledSky.cpp process"));
                }
                const Vector2 first = m_tiles.front()->getPosition();
                if (first.x - hw >= 0) m_tiles.push_front(makeTile(Vector2(first.x - 2 * hw, first.y)));
            }
        }
        cView::process();
    QV_CATCH("void cTiledSky::process()")
}
