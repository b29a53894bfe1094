#include "graphics/DirectXError.h"

#include "system/ErrorTrace.h"

namespace Engine {

void raiseDirectXError(HRESULT _result, const String& _expression) {
    QV_TRY
        String& trace = errorTrace();
        trace = "Direct3D function call failed\n";
        trace += _expression;
        trace += "\n";
        trace += platform::gfx::resultName(_result);
        throw String(trace);
    QV_CATCH("\nCall Stack:")
}

}  // namespace Engine
