// Linked into every test program: a show, hide, enable, disable,
// absoluteEnable or absoluteDisable that reaches a view no longer live (a
// pointer kept past the view's end) fails the running test at the caller's
// place. The shipped game sets no reporter: there the call stays nothing.
#include <gtest/gtest.h>

#include "Ui/View.h"

namespace {

void failTheRunningTest(const char* _operation, const Engine::sCallPlace& _where) {
    ADD_FAILURE_AT(_where.file, static_cast<int>(_where.line))
        << "cView::" << _operation << " reached a view that is no longer live, from " << _where.function;
}

[[maybe_unused]] const bool g_installed = (Engine::setDeadViewReporter(&failTheRunningTest), true);

}  // namespace
