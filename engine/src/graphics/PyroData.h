#pragma once
// What a particle-effect control hands the renderer: where its emitter is
// drawn and the emitter itself.
#include "system/Types.h"

namespace platform {
class iParticleEmitter;
}

namespace Engine {

struct sPyroData {
    // Position in virtual screen coordinates.
    Float m_x = 0;
    Float m_y = 0;
    Float m_offsetX = 0;
    Float m_offsetY = 0;
    // Passed on unchanged as the third position value.
    Float m_z = 0;
    Float m_scale = 1;
    // Set by the control when position or scale changed; the renderer clears
    // it after applying them.
    Bool m_dirty = true;
    platform::iParticleEmitter* m_emitter = nullptr;
};

// The part of a particle-effect control (a view of type 5) that the frame
// driver's draw step uses.
class iPyroControl {
public:
    virtual ~iPyroControl() = default;
    // Shown, enabled and started: only then is the effect drawn.
    virtual Bool isActive() const = 0;
    virtual sPyroData& getPyroData() = 0;
};

}  // namespace Engine
