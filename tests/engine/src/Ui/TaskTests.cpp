/*
 * Runs tasks on a game object and checks from a log which callbacks come, in what order, and when
 * a task is deleted. Setting a task calls its start at once; each process() then calls the step,
 * and a step returning true leads to the finish. The callbacks receive the Walker as plain user
 * data, so its fields steer what they do. Deletions are counted in a global, as the tasks are gone
 * by then.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Ui/Task.h"
#include "system/ErrorTrace.h"

using namespace Engine;

namespace {

// A game object running a chain of tasks; every callback writes to its log.
struct Walker {
    // Declared first and so destroyed last, after the log. A callback made while it is destroyed
    // would write to a log that no longer exists.
    cPersonage personage;
    std::vector<std::string> log;
    int stepsLeft = 0;
    int chainLength = 0;  // finishes that start another task
    bool finishSawIdle = false;
    bool throwInStep = false;
    bool replaceInStep = false;
};

// Counts task deletions.
int g_deleted = 0;
// The destructor is virtual, so a deletion through a cTask pointer is counted as well.
class CountedTask : public cTask {
public:
    using cTask::cTask;
    ~CountedTask() override { ++g_deleted; }
};

void start(void* data) { static_cast<Walker*>(data)->log.push_back("start"); }
void finishOther(void* data) { static_cast<Walker*>(data)->log.push_back("finish other"); }
Bool stepOther(void* data) {
    static_cast<Walker*>(data)->log.push_back("step other");
    return true;
}

Bool step(void* data) {
    auto* w = static_cast<Walker*>(data);
    w->log.push_back("step");
    // Thrown before the counter changes, as a plain string and not a String.
    if (w->throwInStep) throw "stuck";
    if (w->replaceInStep) {
        w->replaceInStep = false;
        // This replaces the task whose step is running, so from here on nothing but the Walker may
        // be used.
        w->personage.setTask(new CountedTask(stepOther, w, nullptr, finishOther));
        return true;
    }
    // Says done on the last step: with stepsLeft 3 the calls leave 2, 1 and 0, and the third
    // returns true.
    return --w->stepsLeft <= 0;
}

void finish(void* data) {
    auto* w = static_cast<Walker*>(data);
    w->log.push_back("finish");
    w->finishSawIdle = w->personage.getTask() == nullptr;
    // With chainLength 1 the first finish starts another task and the second finds 0 and ends the
    // chain.
    if (w->chainLength-- > 0) {
        w->stepsLeft = 2;
        w->personage.setTask(new CountedTask(step, w, start, finish));
    }
}

class TaskTest : public ::testing::Test {
protected:
    // The count is global, and destroying the previous fixture may have deleted a task of its own.
    void SetUp() override { g_deleted = 0; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) w.personage.process();
    }
    Walker w;
};

}  // namespace

TEST_F(TaskTest, ConstructorKeepsItsArguments) {
    int extra = 0;
    cTask task(step, &w, start, finish, &extra);
    EXPECT_EQ(task.m_step, step);
    EXPECT_EQ(task.m_userData, &w);
    EXPECT_EQ(task.m_start, start);
    EXPECT_EQ(task.m_finish, finish);
    EXPECT_EQ(task.m_extra, &extra);
    EXPECT_FALSE(task.m_keep);
    cTask bare(step);
    EXPECT_EQ(bare.m_start, nullptr);
    EXPECT_EQ(bare.m_finish, nullptr);
    EXPECT_EQ(bare.m_extra, nullptr);
}

TEST_F(TaskTest, StepsUntilDoneThenFinishesWhileIdle) {
    w.stepsLeft = 3;
    w.personage.setTask(new CountedTask(step, &w, start, finish));
    // No frame has run yet: the start comes from setTask itself.
    EXPECT_EQ(w.log, std::vector<std::string>{"start"});
    frames(2);
    EXPECT_EQ(g_deleted, 0);
    frames(1);
    EXPECT_EQ(w.log, (std::vector<std::string>{"start", "step", "step", "step", "finish"}));
    // The task was taken off before its finish was called, which is what lets a finish set the
    // next one.
    EXPECT_TRUE(w.finishSawIdle);
    EXPECT_EQ(g_deleted, 1);
    frames(3);  // idle: nothing more
    EXPECT_EQ(w.log.size(), 5u);
}

TEST_F(TaskTest, FinishCallbackSetsTheNextTask) {
    w.stepsLeft = 1;
    w.chainLength = 1;
    w.personage.setTask(new CountedTask(step, &w, start, finish));
    frames(1);
    // The next task's start runs inside the finish, before process returns;
    // its first step waits for the next frame.
    EXPECT_EQ(w.log, (std::vector<std::string>{"start", "step", "finish", "start"}));
    ASSERT_NE(w.personage.getTask(), nullptr);
    // The follow-up task has stepsLeft 2, so two frames complete it.
    frames(2);
    EXPECT_EQ(w.log, (std::vector<std::string>{"start", "step", "finish", "start", "step", "step", "finish"}));
    EXPECT_EQ(w.personage.getTask(), nullptr);  // the chain ends
    EXPECT_EQ(g_deleted, 2);
}

TEST_F(TaskTest, ReplacingOrClearingCallsNoFinish) {
    struct Case {
        const char* name;
        bool replace;  // else clear with null
    };
    for (const Case& c : {Case{"null", false}, Case{"new task", true}}) {
        SCOPED_TRACE(c.name);
        w.log.clear();
        g_deleted = 0;
        w.stepsLeft = 5;
        w.personage.setTask(new CountedTask(step, &w, nullptr, finish));
        frames(1);
        w.personage.setTask(c.replace ? new CountedTask(nullptr, &w) : nullptr);
        // The old task is deleted inside setTask, without waiting for a frame.
        EXPECT_EQ(g_deleted, 1);
        frames(3);
        EXPECT_EQ(w.log, std::vector<std::string>{"step"});
        // Otherwise a task left over would be deleted in the next case and counted there.
        w.personage.setTask(nullptr);
    }
}

TEST_F(TaskTest, TaskWithoutStepNeverFinishes) {
    w.personage.setTask(new CountedTask(nullptr, &w, start, finish));
    frames(10);
    // Only a step can report that the work is done; without one the task stays until it is
    // replaced or cleared.
    EXPECT_EQ(w.log, std::vector<std::string>{"start"});
    EXPECT_NE(w.personage.getTask(), nullptr);
}

TEST_F(TaskTest, StepReplacingTheTaskFinishesTheCurrentOne) {
    w.replaceInStep = true;
    w.personage.setTask(new CountedTask(step, &w, nullptr, finish));
    frames(1);
    // The runner finishes whatever is current when the step says done.
    EXPECT_EQ(w.log, (std::vector<std::string>{"step", "finish other"}));
    EXPECT_EQ(g_deleted, 2);
    EXPECT_EQ(w.personage.getTask(), nullptr);
}

TEST_F(TaskTest, KeptTaskIsNotDeletedOnFinish) {
    w.stepsLeft = 1;
    CountedTask kept(step, &w, nullptr, finish);
    // The task lives on the stack, so deleting it would be an error. The object has to let go of
    // it before it leaves scope.
    kept.m_keep = true;
    w.personage.setTask(&kept);
    frames(1);
    EXPECT_EQ(g_deleted, 0);
    EXPECT_EQ(w.personage.getTask(), nullptr);
    EXPECT_EQ(w.log, (std::vector<std::string>{"step", "finish"}));
}

TEST_F(TaskTest, DestructorEndsTheTaskSilently) {
    {
        Walker local;
        local.stepsLeft = 5;
        auto* task = new CountedTask(step, &local, start, finish);
        // The destructor ignores the mark, which is why this task comes from new.
        task->m_keep = true;  // deleted anyway
        local.personage.setTask(task);
        local.personage.process();
        // Checked inside the block, since the log ends with the Walker.
        EXPECT_EQ(local.log, (std::vector<std::string>{"start", "step"}));
    }
    EXPECT_EQ(g_deleted, 1);
}

TEST_F(TaskTest, FailingStepLeavesTheTaskCurrent) {
    w.throwInStep = true;
    w.personage.setTask(new CountedTask(step, &w, nullptr, finish));
    try {
        w.personage.process();
        FAIL();
    } catch (const String& e) {
        // process() turns the plain string into a String and adds its own signature.
        EXPECT_EQ(e, "stuck\nvoid cPersonage::process()");
    }
    // The failed step counts as neither done nor cancelled: the task is still set and would be
    // stepped again by the next frame.
    EXPECT_NE(w.personage.getTask(), nullptr);
    EXPECT_EQ(g_deleted, 0);
}
