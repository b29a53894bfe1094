#pragma once
// The frame driver's interface (the driver itself is cLogic, in logic/): the
// renderer's overlay and the controls read the cursor and the update rate
// through it without depending on the layer that runs the frames.
#include "system/Math.h"
#include "system/Singleton.h"
#include "system/Types.h"

namespace Engine {

class iLogic : public cSingleton<iLogic> {
public:
    ~iLogic() override = default;

    virtual void setPause(Bool _pause) = 0;
    virtual Bool isPaused() = 0;
    // One frame.
    virtual void process() = 0;
    // Draws one frame.
    virtual void drawProcess() = 0;
    // The mouse in the virtual 800 x 600 screen.
    virtual const Vector2& getCursorPosition() = 0;
    // Asks the window to close; the loop ends through the normal shutdown.
    virtual void exit() = 0;
    // Called at the end of every update pass.
    virtual void setProcessCallback(void (*_callback)()) = 0;
    virtual void setInactive(Bool _inactive) = 0;
    virtual Bool isInactive() = 0;
    virtual Bool isHalted() { return false; }

    // Update passes per second, measured over windows of more than 0.2 s.
    Float m_updatesPerSecond = 0;
};

}  // namespace Engine
