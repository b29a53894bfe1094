#pragma once
// The contract between an owner and a screen or modal panel: a result code
// and a finished flag that the screen sets when it is done, and isIdle,
// which says that no show or hide animation (or busy panel) still runs.
// The owner acts on a finished screen only once it is idle.
#include "system/Types.h"

// The screen-loop ids; 0 means no screen.
enum eLoopType : Engine::Int {
    LOOP_NONE = 0,
    LOOP_LOGO = 1,
    LOOP_MAIN_MENU = 2,
    LOOP_MAP = 3,
    LOOP_GAME = 4,
    LOOP_STORY_GAME = 5,
    LOOP_COMICS = 6,
    LOOP_SUPER_PROJECT = 7,
};

// The name a log or summary gives the screen: "none", "main menu", ...;
// "unknown" for an id that names no screen.
constexpr const char* screenName(Engine::Int _id) {
    switch (_id) {
        case LOOP_NONE: return "none";
        case LOOP_LOGO: return "logo";
        case LOOP_MAIN_MENU: return "main menu";
        case LOOP_MAP: return "map";
        case LOOP_GAME: return "game";
        case LOOP_STORY_GAME: return "story game";
        case LOOP_COMICS: return "comics";
        case LOOP_SUPER_PROJECT: return "super project";
        default: return "unknown";
    }
}

class iLoop {
public:
    iLoop() = default;
    iLoop(const iLoop&) = default;
    iLoop& operator=(const iLoop&) = default;
    virtual ~iLoop() = default;

    virtual Engine::Bool isIdle() { return true; }
    virtual Engine::Bool isLoopFinished() { return m_loopFinished; }
    virtual Engine::Int getLoopResult() { return m_loopResult; }
    virtual void setLoopResult(Engine::Int _result) { m_loopResult = _result; }
    virtual void setLoopFinished(Engine::Bool _finished) { m_loopFinished = _finished; }

protected:
    Engine::Int m_loopResult = 0;
    Engine::Bool m_loopFinished = false;
};
