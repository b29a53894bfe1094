#pragma once
// Longer behaviours of game objects (a building falling onto the field, an
// animal walking to grass, a tween moving a picture) are chains of tasks. A
// task bundles three plain callbacks and one user-data pointer; a personage
// runs at most one task at a time, calls its step once per frame and, when
// the step reports the task done, deletes it and calls its finish callback,
// which usually sets the next task. Which task follows which is decided in
// the finish callbacks alone.
//
// Main thread only.
#include "system/Owner.h"
#include "system/Types.h"

namespace Engine {

class cTask {
public:
    typedef Bool (*STEP_CALLBACK)(void*);
    typedef void (*CALLBACK)(void*);

    // Any callback may be null. _extra is a further pointer some callers
    // hand over with the task; the task only keeps it.
    explicit cTask(STEP_CALLBACK _step, void* _user_data = nullptr, CALLBACK _start = nullptr,
                   CALLBACK _finish = nullptr, void* _extra = nullptr)
        : m_start(_start), m_step(_step), m_finish(_finish), m_userData(_user_data), m_extra(_extra) {}
    virtual ~cTask() = default;

    // Called once when the task becomes current.
    CALLBACK m_start;
    // Called once per frame; true means the task is finished.
    STEP_CALLBACK m_step;
    // Called once after the finished task has been removed.
    CALLBACK m_finish;
    // Handed to every callback; as a rule the game object itself.
    void* m_userData;
    // While set, the runner does not delete the finished task (its owner
    // is someone else).
    Bool m_keep = false;
    void* m_extra;
};

class cPersonage {
public:
    cPersonage() = default;
    cPersonage(const cPersonage&) = delete;
    cPersonage& operator=(const cPersonage&) = delete;
    // Ends a running task silently: it is deleted, whatever its keep flag,
    // and none of its callbacks is called.
    virtual ~cPersonage();

    // One frame of the current task. When the step returns true, the task
    // current at that moment is deleted (unless kept) and cleared first, and
    // its finish callback runs while the personage is idle; it may set the
    // next task, whose start then runs inside it.
    virtual void process();
    // Replaces the current task: the old one is deleted without its finish
    // callback; the new one (null leaves the personage idle) gets its start
    // callback. Always hand over a newly created task.
    virtual void setTask(gsl::owner<cTask*> _task);
    // The same with no new task: the personage is idle.
    void clearTask() { setTask(gsl::owner<cTask*>{nullptr}); }

    cTask* getTask() const { return m_task; }

private:
    gsl::owner<cTask*> m_task = nullptr;
};

}  // namespace Engine
