#pragma once
// What a particle-effect control keeps for the renderer instead of sprites:
// where its emitter is drawn and the emitter itself. The control fills it;
// the renderer places the emitter from it and draws it.
#include "system/Types.h"

namespace platform {
class iParticleEmitter;
}

namespace Engine {

struct sPyroData {
    // Emitter position in virtual screen units: the control's centre.
    Float m_x = 0;
    Float m_y = 0;
    // Third coordinate given to the emitter when it is advanced.
    Float m_z = 0;
    // Added to the placed position by the renderer.
    Float m_offsetX = 0;
    Float m_offsetY = 0;
    // Third coordinate the renderer gives when it places the emitter.
    Float m_placementZ = 0;
    Float m_scale = 1;
    // The library time the emitter has reached.
    Float m_emitterTime = 0;
    // Position, offset, scale or a (re)start changed since the renderer last
    // placed the emitter; the renderer clears it after placing.
    Bool m_dirty = true;
    platform::iParticleEmitter* m_emitter = nullptr;
    // The control's UseOffset attribute, carried with the record.
    Bool m_useOffset = false;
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
