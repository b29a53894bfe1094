#pragma once
// The network transport's connection state machine. The frame driver pumps
// it once at the start of every frame while an instance exists; the game
// itself never creates one, so the transport stays idle unless a program
// built on the engine does.
#include "system/Singleton.h"

namespace Engine {

class cSockTransition : public cSingleton<cSockTransition> {
public:
    cSockTransition() = default;
    ~cSockTransition() override = default;

    // One step of the connection state machine.
    virtual void process();
};

}  // namespace Engine
