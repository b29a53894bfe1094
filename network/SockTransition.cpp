#include "network/SockTransition.h"

namespace Engine {

// No connection is ever opened by the engine itself, so there is nothing to
// advance; transports built on this class do their work here.
void cSockTransition::process() {}

}  // namespace Engine
