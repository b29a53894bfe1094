#pragma once
// sDecorItem: one decoration of the super-project screen, as its layout
// describes it: where it stands, how large and deep it is, its alpha, its
// picture or particle effect, whether it shows and how it is blended.
#include "system/Math.h"
#include "system/String.h"
#include "system/Types.h"

namespace Engine {
class iXML;
}

struct sDecorItem {
    Engine::Vector2 position = Engine::Vector2(0, 0);
    Engine::Vector2 size = Engine::Vector2(0, 0);
    Engine::Float deep = 0;
    Engine::Float alpha = 1;
    Engine::String picture;
    Engine::String pyro;
    Engine::Bool visible = true;
    Engine::ULong renderType = 0;

    // Reads position, size, deep, Alpha, Picture and Pyro (the first word of
    // each text), Visible and RenderType (decimal or "0x" hexadecimal); a
    // missing attribute keeps the field's value.
    void loadXML(Engine::iXML* _node);
};
