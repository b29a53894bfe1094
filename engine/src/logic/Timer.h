#pragma once
// The frame timer's interface. Every view and game object advances by getDt,
// the scaled time of the current frame in seconds. The timer itself (pacing,
// clamping, scaling, the draw tick) implements this interface; one instance
// at a time, reached through getInstance.
#include "system/Singleton.h"
#include "system/Types.h"

namespace Engine {

class iTimer : public cSingleton<iTimer> {
public:
    ~iTimer() override = default;

    // One frame's timing.
    virtual void update() = 0;
    // The next update yields a zero time step and no draw tick.
    virtual void reset() = 0;
    // The scaled frame time in seconds.
    virtual Float getDt() = 0;
    // The unscaled frame time in seconds.
    virtual Float getRealDt() = 0;
    virtual Float getTimeScale() = 0;
    virtual void setTimeScale(Float _scale) = 0;
    virtual Float getMinFps() = 0;
    virtual void setMinFps(Float _fps) = 0;
    virtual Float getScaledDt() = 0;
    virtual Float getFps() = 0;
    // Time since construction, the sum of all measured steps.
    virtual Float getTime() = 0;
    // Answers the draw tick and clears it.
    virtual Bool takeDrawTick() = 0;
    // Sets the draw tick and answers the previous value.
    virtual Bool setDrawTick(Bool _tick) = 0;
};

}  // namespace Engine
