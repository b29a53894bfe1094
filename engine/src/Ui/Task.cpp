/*
 * Steps a personage's current task and, once the step reports true, empties the slot before
 * calling the finish callback, so that the callback can set the next task there.
 */
#include "Ui/Task.h"

#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"

namespace Engine {

cPersonage::~cPersonage() {
    try {
        delete m_task;
    } catch (...) {
        logError("cPersonage::~cPersonage: a task failed to end");
    }
    m_task = nullptr;
}

void cPersonage::process() {
    QV_TRY
        if (!m_task || !m_task->m_step) return;
        if (!m_task->m_step(m_task->m_userData)) return;
        // The step may have replaced the task: finish whatever is current now.
        gsl::owner<cTask*> task = m_task;
        if (!task) return;
        // Read out before the delete, since both live in the task. m_task is cleared before the
        // call too, or a task set by finish would be wiped.
        const cTask::CALLBACK finish = task->m_finish;
        void* const data = task->m_userData;
        if (!task->m_keep) delete task;
        m_task = nullptr;
        if (finish) finish(data);
    QV_CATCH("void cPersonage::process()")
}

void cPersonage::setTask(gsl::owner<cTask*> _task) {
    QV_TRY
        gsl::owner<cTask*> old = m_task;
        m_task = _task;
        if (old != _task) delete old;
        if (_task && _task->m_start) _task->m_start(_task->m_userData);
    QV_CATCH("void setTask(cTask * _task)")
}

}  // namespace Engine
