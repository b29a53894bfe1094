#pragma once
// The one way a failed device, image-decoding or input call becomes an error
// of the engine: the report names the call and its result code, and every
// operation the failure passes on its way out adds its name below the
// "Call Stack:" heading.
//
//   Direct3D function call failed
//   CreateTexture(...)
//   D3DERR_OUTOFVIDEOMEMORY
//
//   Call Stack:
//   void cGraphics::getResource(...)
//   ...
#include "platform/graphics/DeviceTypes.h"
#include "system/String.h"

namespace Engine {

typedef platform::gfx::HResult HRESULT;

// Sets the calling thread's error trace to the report and throws it as a
// String. Never returns.
[[noreturn]] void raiseDirectXError(HRESULT _result, const String& _expression);

}  // namespace Engine
