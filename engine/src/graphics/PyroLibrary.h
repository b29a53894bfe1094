#pragma once
// Where particle-effect controls find the particle library. The renderer
// creates the library at start-up and publishes it here, and withdraws it
// (null) before it destroys it; tests install a library of their own. The
// library is not owned through this seam.
#include "platform/particles/Particles.h"

namespace Engine {

// The published library, or null while there is none.
platform::iParticleLibrary* getPyroLibrary();
void setPyroLibrary(platform::iParticleLibrary* _library);

}  // namespace Engine
