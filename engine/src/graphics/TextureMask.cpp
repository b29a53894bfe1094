#include "graphics/TextureMask.h"

namespace Engine::UI {

namespace {

MASK_LOADER& loader() {
    static MASK_LOADER s = nullptr;
    return s;
}

}  // namespace

void setMaskLoader(MASK_LOADER _loader) { loader() = _loader; }
MASK_LOADER getMaskLoader() { return loader(); }

void loadTextureMask(const String& _texture, cMask& _result) {
    // The loader's own failures carry its own trace.
    if (!loader()) throw String("No renderer to read the mask \"" + _texture + "\".");
    loader()(_texture, _result);
}

}  // namespace Engine::UI
