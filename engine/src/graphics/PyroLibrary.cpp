#include "graphics/PyroLibrary.h"

namespace Engine {

namespace {
// Main thread only, like every use of the library.
platform::iParticleLibrary* g_library = nullptr;
}  // namespace

platform::iParticleLibrary* getPyroLibrary() { return g_library; }
void setPyroLibrary(platform::iParticleLibrary* _library) { g_library = _library; }

}  // namespace Engine
