#pragma once
// The one way a failed device, image-decoding or input call becomes an error
// of the engine: the report names the call and its result code, and every
// operation the failure passes on its way out adds its name below the
// "Call Stack:" heading.
//
//   Direct3D function call failed
//   CreateTexture(...)
//   D3DERR_OUTOFVIDEOMEMORY
//   <the reason in words, when the caller knows one>
//
//   Call Stack:
//   void cGraphics::getResource(...)
//   ...
#include "platform/graphics/DeviceTypes.h"
#include "system/String.h"

namespace Engine {

typedef platform::gfx::HResult HRESULT;

// Sets the calling thread's error trace to the report and throws it as a
// String; a report of memory refused (E_OUTOFMEMORY) as a cNoMemoryTrace,
// a trouble that passes. Never returns.
[[noreturn]] void raiseDirectXError(HRESULT _result, const String& _expression);
// The same report with the reason on a line of its own below the result
// code (an image decoder's own words, say), before the call trail.
[[noreturn]] void raiseDirectXError(HRESULT _result, const String& _expression, const String& _reason);

// The line a report of raiseDirectXError starts with.
inline constexpr const char* DIRECTX_REPORT_START = "Direct3D function call failed\n";

}  // namespace Engine
