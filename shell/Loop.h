#pragma once
// iLoop: how a screen, or a modal panel towards the screen that owns it,
// reports that it is busy, finished and with which result. The loop switcher
// reads the result only once the screen is finished and idle.
#include "system/Types.h"

class iLoop {
public:
    virtual ~iLoop() = default;

    // False while a show or hide animation (or a panel) is still busy.
    virtual Engine::Bool isIdle() { return true; }
    virtual Engine::Bool isLoopFinished() { return m_finished; }
    virtual Engine::Int getLoopResult() { return m_result; }
    virtual void setLoopResult(Engine::Int _result) { m_result = _result; }
    virtual void setLoopFinished(Engine::Bool _finished) { m_finished = _finished; }

protected:
    Engine::Int m_result = 0;
    Engine::Bool m_finished = false;
};
