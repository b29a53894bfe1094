#pragma once
// cTiledSky: an endless strip of copies of one picture that scrolls sideways
// at a constant speed. A copy that leaves the screen is discarded and a new
// copy is attached at the other end whenever a gap would open.
#include <list>

#include "Ui/Picture.h"
#include "Ui/View.h"
#include "system/Math.h"
#include "system/Types.h"

class cTiledSky : public Engine::cView {
public:
    typedef std::list<Engine::cPicture*> TILES;

    explicit cTiledSky(Engine::cView* _parent);
    ~cTiledSky() override;

    void process() override;
    void loadXML(Engine::iXML* _xml) override;
    // Lays the first tiles from the left edge over the screen width.
    void makeStartClouds();

    Engine::Bool isReversed() const { return m_reversed; }
    void setReversed(Engine::Bool _reversed) { m_reversed = _reversed; }
    const Engine::Vector2& getSpeed() const { return m_speed; }
    Engine::cPicture* getProto() const { return m_proto; }
    const TILES& getTiles() const { return m_tiles; }

private:
    Engine::cPicture* makeTile(const Engine::Vector2& _position);

    Engine::Bool m_reversed = false;
    Engine::Vector2 m_speed;
    Engine::cPicture* m_proto = nullptr;
    TILES m_tiles;
};
