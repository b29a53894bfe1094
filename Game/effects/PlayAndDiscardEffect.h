#pragma once
// cPlayAndDiscardEffect: a picture whose animation plays once, after which
// it discards itself (the circle waves of a building landing in the water).
#include "Ui/Picture.h"
#include "system/Math.h"
#include "system/String.h"

class cPlayAndDiscardEffect : public Engine::cPicture {
public:
    // Reads the layout at _xml_path and stands at its position + _offset.
    cPlayAndDiscardEffect(Engine::cView* _parent, const Engine::Vector2& _offset, const Engine::WString& _xml_path);
    ~cPlayAndDiscardEffect() override;

    void process() override;
    void loadXML(Engine::iXML* _xml) override;

protected:
    // For tests: the layout given directly.
    cPlayAndDiscardEffect(Engine::cView* _parent, const Engine::Vector2& _offset, Engine::iXML* _layout);
};
