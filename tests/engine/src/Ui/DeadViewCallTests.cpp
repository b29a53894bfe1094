// A view operation that reaches a view after its end, through a pointer kept
// past it, does nothing and is told to the dead-view reporter with the
// caller's place (the test programs' reporter fails the test); a view's own
// teardown and live views report nothing.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "Ui/View.h"

using namespace Engine;

namespace {

struct sReport {
    std::string operation;
    std::string file;
    unsigned line;
};
std::vector<sReport> g_reports;

void record(const char* _operation, const sCallPlace& _where) {
    g_reports.push_back({_operation, _where.file, _where.line});
}

// Records the reports instead of failing the test while it lives.
class RecordDeadViewCalls {
public:
    RecordDeadViewCalls() : m_before(setDeadViewReporter(&record)) { g_reports.clear(); }
    ~RecordDeadViewCalls() { setDeadViewReporter(m_before); }
    RecordDeadViewCalls(const RecordDeadViewCalls&) = delete;
    RecordDeadViewCalls& operator=(const RecordDeadViewCalls&) = delete;

private:
    fDeadViewReporter m_before;
};

// Hides and disables itself while it ends.
class Leaving : public cView {
public:
    Leaving() : cView(nullptr) {}
    ~Leaving() override {
        hide();
        disable();
        absoluteDisable();
    }
};

}  // namespace

TEST(DeadViewCall, ACallThroughAPointerKeptPastTheViewsEndIsReportedWithItsPlace) {
    const struct {
        const char* operation;
        void (*call)(cView*);
    } cases[] = {
        {"show", [](cView* _view) { _view->show(); }},
        {"hide", [](cView* _view) { _view->hide(); }},
        {"enable", [](cView* _view) { _view->enable(); }},
        {"disable", [](cView* _view) { _view->disable(); }},
        {"absoluteEnable", [](cView* _view) { _view->absoluteEnable(); }},
        {"absoluteDisable", [](cView* _view) { _view->absoluteDisable(); }},
        {"show", [](cView* _view) { _view->setVisible(true); }},
        {"disable", [](cView* _view) { _view->setEnabled(false); }},
    };
    RecordDeadViewCalls recorder;
    alignas(cView) unsigned char room[sizeof(cView)];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        cView* kept = new (room) cView(nullptr);
        kept->~cView();
        const size_t before = g_reports.size();
        c.call(kept);
        ASSERT_EQ(g_reports.size(), before + 1);
        EXPECT_EQ(g_reports.back().operation, c.operation);
        EXPECT_NE(g_reports.back().file.find("DeadViewCallTests.cpp"), std::string::npos);
    }
    // The place is the caller's line.
    cView* kept = new (room) cView(nullptr);
    kept->~cView();
    const unsigned line = __LINE__ + 1;
    kept->hide();
    EXPECT_EQ(g_reports.back().line, line);
}

TEST(DeadViewCall, LiveViewsAndAViewsOwnTeardownReportNothing) {
    RecordDeadViewCalls recorder;
    {
        cView view(nullptr);
        view.show();
        view.enable();
        view.absoluteEnable();
        view.hide();
        view.disable();
        view.absoluteDisable();
    }
    { Leaving leaving; }
    EXPECT_TRUE(g_reports.empty());
}
