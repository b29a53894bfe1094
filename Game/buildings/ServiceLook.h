#pragma once
// What the depot, the well, the car and the airplane share: the look of one
// upgrade level ("U0".."U4" of their definition: the look keys, frame_size,
// offset and texture_mask) and the loading of their definition file
// "Game/Service/w" + W + "/" + name of the current world.
//
// Main thread only.
#include "Ui/State.h"
#include "system/String.h"
#include "system/Types.h"

class cHouse;
namespace Engine {
class cView;
}

struct sServiceLook {
    Engine::cState state;
    Engine::Vector2 frameSize{0, 0};
    Engine::Vector2 offset{0, 0};
    Engine::String textureMask;

    void load(Engine::iXML* _node);
};

// "Game/Service/w" + W + "/" + _file, W the world of the level being played.
Engine::String serviceDefinitionPath(const char* _file);
// Loads the building from its definition file and releases the document.
void loadServiceDefinition(cHouse& _house, const char* _file);
// The building takes the look, its size and offset, and the hit-test mask
// when the level names one.
void applyServiceLook(cHouse& _house, const sServiceLook& _look);
// Press callback of the service buildings' upgrade buttons: the building (the
// button's parent) buys its next level and the button is refreshed.
void onServiceUpgrade(Engine::cView* _sender);
