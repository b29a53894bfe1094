#pragma once
// The frame driver. The engine root runs one frame each time it finds the
// message queue empty:
//
//   the network transport's pump (when one exists);
//   while inactive (minimised): only the deferred deletions, nothing else;
//   the system cursor's position, the timer, buffered input;
//   unless paused: the update passes of the views (only while no top-level
//   view fades), the fading step, the delayed tasks, the process callback;
//   paused or not: the updates-per-second count, the drawing when the
//   timer's draw tick is due, and last the deferred deletions.
//
// Paused (the window lost the focus) freezes the game while input, timing
// and drawing go on; inactive (minimised) stops everything but deletions.
#include "system/FrameDriver.h"
#include "system/Math.h"
#include "system/Singleton.h"
#include "system/Types.h"

namespace Engine {

class cControl;
class cView;

class cLogic : public iLogic {
public:
    static cLogic* getInstance() { return static_cast<cLogic*>(iLogic::getInstance()); }

    // Binds the Alt keys and Print Screen on the input manager (when it
    // exists); the destructor unbinds them.
    cLogic();
    ~cLogic() override;

    void setPause(Bool _pause) override { m_paused = _pause; }
    Bool isPaused() override { return m_paused; }
    void process() override;
    void drawProcess() override;
    const Vector2& getCursorPosition() override { return m_cursor; }
    void exit() override;
    void setProcessCallback(void (*_callback)()) override { m_processCallback = _callback; }
    void setInactive(Bool _inactive) override { m_inactive = _inactive; }
    Bool isInactive() override { return m_inactive; }
    Bool isHalted() override { return m_paused; }

    // What one shown control hands the renderer.
    static void draw(cControl* _control);
    // Refreshes the cursor position from the system's cursor.
    void updateSysCursor();
    // The Print Screen hook; does nothing.
    static void onPrintScreen(void* _view);

    UInt getUpdateCount() const { return m_updateCount; }

private:
    void (*m_processCallback)() = nullptr;
    Bool m_paused = false;
    Bool m_inactive = false;
    Vector2 m_cursor;
    Float m_rateTime = 0;
    UInt m_updateCount = 0;
};

}  // namespace Engine
