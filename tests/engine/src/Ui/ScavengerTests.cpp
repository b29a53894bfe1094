/*
 * Checks deferred deletion: discard puts a view in the scavenger's queue with a text saying where,
 * and freeAll deletes what is queued. Tracked views write their events to g_events, so the tests
 * can compare order, count and where-text after the views are gone. Views are made with plain new;
 * a test hands them to the queue, to a parent or to delete.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Ui/Scavenger.h"
#include "Ui/View.h"

using namespace Engine;

namespace {

std::vector<std::string> g_events;

// Logs its deletion with the where-text the scavenger reports meanwhile; may
// delete or discard another view from its destructor.
class Tracked : public cView {
public:
    Tracked(std::string name, cView* parent) : cView(parent), m_name(std::move(name)) {}
    // The where-text is read while the destructor runs, because the scavenger reports it only
    // during the deletion. The validity check keeps a target that is already gone from being
    // deleted twice.
    ~Tracked() override {
        g_events.push_back(m_name + " deleted at " + cScavenger::getCurrentWhere());
        if (deletes && cView::isValid(deletes)) delete deletes;
        if (discards) discard(discards, String("late"));
    }
    void showed() override {
        g_events.push_back(m_name + " showed");
        cView::showed();
    }

    std::string m_name;
    // Neither pointer owns its view; they only tell the destructor what to do.
    cView* deletes = nullptr;
    cView* discards = nullptr;
};

int count(const std::string& prefix) {
    int n = 0;
    // rfind with position 0 matches only at the start of the text, so a prefix may stop before the
    // where-text or include it.
    for (const auto& e : g_events) n += e.rfind(prefix, 0) == 0;
    return n;
}

class ScavengerTest : public ::testing::Test {
protected:
    void SetUp() override { g_events.clear(); }
    // One freeAll must be enough here. A view discarded during that pass would stay queued, so a
    // test that causes this has to drain the queue again itself.
    void TearDown() override {
        cScavenger::freeAll();
        EXPECT_TRUE(cScavenger::getQueue().empty());
    }
};

}  // namespace

TEST_F(ScavengerTest, DiscardNullThrowsAndLeavesTheQueue) {
    Tracked* v = new Tracked("v", nullptr);
    discard(v, String("here"));
    try {
        // The cast gives the null pointer a view type. The throw must come before the queue is
        // touched: v stays its only entry and is freed in TearDown.
        discard(static_cast<cView*>(nullptr), String("x"));
        FAIL();
    } catch (const String& e) {
        EXPECT_EQ(e, "discard\nvoid discard(_Inherited *instance)");
    }
    ASSERT_EQ(cScavenger::getQueue().size(), 1u);
    EXPECT_EQ(cScavenger::getQueue().begin()->second, "here");
}

TEST_F(ScavengerTest, SecondDiscardDeletesOnceWithTheLastWhere) {
    Tracked* v = new Tracked("v", nullptr);
    discard(v, String(".\\Game\\Enemy120"));
    discard(v, String(".\\Game\\Enemy245"));
    EXPECT_EQ(cScavenger::getQueue().size(), 1u);
    EXPECT_TRUE(cView::isValid(v));  // alive until the end of the frame
    cScavenger::freeAll();
    EXPECT_EQ(g_events, (std::vector<std::string>{"v deleted at .\\Game\\Enemy245"}));
    EXPECT_FALSE(cView::isValid(v));
}

TEST_F(ScavengerTest, ParentAndChildInOneFrame) {
    Tracked* p = new Tracked("p", nullptr);
    Tracked* c = new Tracked("c", p);
    Tracked* g = new Tracked("g", c);
    discard(c, String("child"));
    discard(p, String("parent"));
    // The queue may reach p or c first, depending on their addresses, so only counts are checked.
    // c must still go under its own text, not along with p.
    cScavenger::freeAll();
    EXPECT_EQ(count("p deleted"), 1);
    EXPECT_EQ(count("c deleted at child"), 1);
    EXPECT_EQ(count("g deleted"), 1);  // with its parent c, which was detached first
    for (cView* v : {static_cast<cView*>(p), static_cast<cView*>(c), static_cast<cView*>(g)})
        EXPECT_FALSE(cView::isValid(v));
}

TEST_F(ScavengerTest, ViewDeletedByItsOwnerLeavesTheQueue) {
    Tracked* p = new Tracked("p", nullptr);
    Tracked* c = new Tracked("c", p);
    discard(c, String("x"));
    // Deleted directly, not through the scavenger. If c stayed queued, freeAll would delete it
    // again.
    delete p;  // takes c with it
    EXPECT_TRUE(cScavenger::getQueue().empty());
    cScavenger::freeAll();
    EXPECT_EQ(count("c deleted"), 1);
}

TEST_F(ScavengerTest, DestructorDeletingAnotherQueuedView) {
    // Whichever comes first in the queue deletes the other from its
    // destructor; the other must not be deleted a second time.
    Tracked* a = new Tracked("a", nullptr);
    Tracked* b = new Tracked("b", nullptr);
    // The queue runs in address order, so the lower pointer is deleted first. Only then does its
    // destructor meet a view that is still alive and still queued.
    Tracked* first = a < b ? a : b;
    Tracked* second = a < b ? b : a;
    first->deletes = second;
    discard(a, String("wa"));
    discard(b, String("wb"));
    cScavenger::freeAll();
    EXPECT_EQ(count("a deleted"), 1);
    EXPECT_EQ(count("b deleted"), 1);
}

TEST_F(ScavengerTest, DiscardFromADestructorWaitsForTheNextCall) {
    Tracked* a = new Tracked("a", nullptr);
    Tracked* later = new Tracked("later", nullptr);
    a->discards = later;
    discard(a, String("wa"));
    // The destructor of a queues later in the middle of this pass. The new entry has to survive it
    // and keep its own text for the next one.
    cScavenger::freeAll();
    EXPECT_TRUE(cView::isValid(later));
    EXPECT_TRUE(cScavenger::isQueued(later));
    cScavenger::freeAll();
    EXPECT_FALSE(cView::isValid(later));
    EXPECT_EQ(count("later deleted at late"), 1);
}

TEST_F(ScavengerTest, DetachingShowsAViewWhoseParentWasHidden) {
    Tracked* p = new Tracked("p", nullptr);
    Tracked* c = new Tracked("c", p);
    // Under the hidden p this neither makes c visible nor logs an event. When freeAll detaches c,
    // the hidden parent no longer counts, so c is shown just before it is deleted.
    c->show();
    EXPECT_FALSE(c->isVisible());
    discard(c, String("x"));
    cScavenger::freeAll();
    EXPECT_EQ(g_events, (std::vector<std::string>{"c showed", "c deleted at x"}));
    EXPECT_TRUE(p->getChildren().empty());
    delete p;
}

TEST_F(ScavengerTest, EmptyQueueIsANoOp) {
    cScavenger::freeAll();
    EXPECT_TRUE(g_events.empty());
}

// A where-text names the source place and the line of the call itself.
TEST(ScavengerWhere, NamesThePlaceAndTheCallersLine) {
    // Must stay directly above the call: a line put between the two would make the + 1 wrong.
    const int line = __LINE__ + 1;
    const String where = whereText("Game\\Cat");
    EXPECT_EQ(where, ".\\Game\\Cat " + std::to_string(line));
}
