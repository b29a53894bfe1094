/*
 * Builds the failure report line by line in the calling thread's error trace and throws a copy of
 * it; the short overload passes an empty reason, which leaves the reason line out.
 */
#include "graphics/DirectXError.h"

#include "system/ErrorTrace.h"

namespace Engine {

void raiseDirectXError(HRESULT _result, const String& _expression) { raiseDirectXError(_result, _expression, ""); }

void raiseDirectXError(HRESULT _result, const String& _expression, const String& _reason) {
    QV_TRY
        String& trace = errorTrace();
        // Assigned, not appended, so text left from an earlier error is gone.
        trace = DIRECTX_REPORT_START;
        trace += _expression;
        trace += "\n";
        trace += platform::gfx::resultName(_result);
        if (!_reason.empty()) {
            trace += "\n";
            trace += _reason;
        }
        // Memory the system refused passes: the trace says so by its kind.
        if (_result == platform::gfx::kErrOutOfMemory) throw cNoMemoryTrace(trace);
        throw String(trace);
    QV_CATCH("\nCall Stack:")
}

}  // namespace Engine
