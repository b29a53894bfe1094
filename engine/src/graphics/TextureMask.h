#pragma once
// Where hit-test masks come from. The renderer decodes the texture file and
// fills the grid (a cell is 1 where the pixel's alpha is not zero); it installs
// its loader here when it starts, so the UI needs no renderer to link.
#include "graphics/Mask.h"
#include "system/String.h"

namespace Engine::UI {

typedef void (*MASK_LOADER)(const String& _texture, cMask& _result);

// Null removes the loader.
void setMaskLoader(MASK_LOADER _loader);
MASK_LOADER getMaskLoader();

// Fills the mask from the texture file through the installed loader; throws
// when no loader is installed or the loader fails.
void loadTextureMask(const String& _texture, cMask& _result);

}  // namespace Engine::UI
