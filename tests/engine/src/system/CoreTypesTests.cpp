#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/thread/ThreadStart.h"
#include "system/ErrorTrace.h"
#include "system/FileErrors.h"
#include "system/Random.h"
#include "system/Singleton.h"
#include "system/String.h"

using namespace Engine;

TEST(StringWidth, WidenIsUnsignedAndNarrowMapsBack) {
    const String bytes("caf\xE9");
    const WString wide = bytes.widen();
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(wide[3], u'\u00E9');
    EXPECT_EQ(wide.narrow(), bytes);
}

TEST(StringWidth, NarrowTable) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {u"abc", "abc"},
        {u"\u00E9", "\xE9"},
        {u"\uFFE9", "\xE9"},  // byte stored by the old signed widening
        {u"\u20AC5",
         "\x80"
         "5"},             // euro sign through Windows-1252
        {u"\u0416", "?"},  // no byte for it
        {std::u16string(u"a\0b", 3), "a"},
        {std::u16string(300, u'x'), std::string(300, 'x')},  // no length limit
    };
    for (const auto& c : cases) EXPECT_EQ(WString(c.in).narrow(), c.out);
}

namespace {
void inner() {
    QV_TRY
        throw String("File \"x\" not found.");
    QV_CATCH("void inner()")
}
void outer() {
    QV_TRY
        inner();
    QV_CATCH("void outer()")
}
void other() {
    QV_TRY
        throw 42;
    QV_CATCH("void other()")
}
}  // namespace

TEST(ErrorTrace, NamesAppendOnTheWayOut) {
    try {
        outer();
        FAIL();
    } catch (const String& e) {
        EXPECT_EQ(e, "File \"x\" not found.\nvoid inner()\nvoid outer()");
        EXPECT_EQ(errorTrace(), e);
    }
    clearErrorTrace();
    try {
        other();
        FAIL();
    } catch (const String& e) {
        EXPECT_EQ(e, "\nvoid other()");
    }
    clearErrorTrace();
}

namespace {
void allocates() {
    QV_TRY
        throw std::bad_alloc();
    QV_CATCH("void allocates()")
}
void callsAllocates() {
    QV_TRY
        allocates();
    QV_CATCH("void callsAllocates()")
}
void readsAFile() {
    QV_TRY
        callsAllocates();
}
catch (...) {
    rethrowNamingFile("a.xml", "void readsAFile()");
}
}
}  // namespace

namespace {
void opens(int error) {
    QV_TRY
        if (error != 0) throw cSystemErrorTrace("Can't open file \"b.xml\".", error);
        throw String("Can't open file \"b.xml\".");
    QV_CATCH("void opens()")
}
void readsB(int error) {
    QV_TRY
        opens(error);
}
catch (...) {
    rethrowNamingFile("b.xml", "void readsB()");
}
}
}  // namespace

// The system's error of a failed open or read travels with its trace through
// every QV_CATCH and a reader's trace naming its file, where the reader that
// catches it tells a failure that passes from one that does not; a trace
// that carries none says 0.
TEST(ErrorTrace, TheSystemsErrorStaysWithItsTrace) {
    const struct {
        const char* what;
        int error;
        bool passes;
    } cases[] = {
        {"too many open files", EMFILE, true},
        {"an I/O error", EIO, true},
        {"permission denied", EACCES, false},
        {"no error of the system", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int caught = -1;
        try {
            readsB(c.error);
        } catch (const String& e) {
            EXPECT_EQ(e, "Can't open file \"b.xml\".\nvoid opens()\nvoid readsB()");
            caught = caughtSystemError();
        }
        EXPECT_EQ(caught, c.error);
        EXPECT_EQ(isPassingError(caught), c.passes);
        clearErrorTrace();
    }
}

// A failed allocation keeps its kind through every QV_CATCH and through a
// reader's trace naming its file: a catch of std::bad_alloc still takes it
// (no memory passes; it is no damage of the file), a catch of String still
// reads the trace, and it carries ENOMEM, an error that passes.
TEST(ErrorTrace, AFailedAllocationStaysOneThroughTheTrace) {
    const struct {
        const char* what;
        void (*run)();
        const char* trace;
    } cases[] = {
        {"one function", allocates, "Not enough memory.\nvoid allocates()"},
        {"two functions", callsAllocates, "Not enough memory.\nvoid allocates()\nvoid callsAllocates()"},
        {"a reader naming its file", readsAFile,
         "Not enough memory. filename: a.xml\nvoid allocates()\nvoid callsAllocates()\nvoid readsAFile()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool noMemory = false;
        try {
            c.run();
        } catch (const std::bad_alloc& e) {
            noMemory = true;
            EXPECT_EQ(dynamic_cast<const std::string&>(e), c.trace);
            const auto* traced = dynamic_cast<const cSystemErrorTrace*>(&e);
            ASSERT_NE(traced, nullptr);
            EXPECT_EQ(traced->error(), ENOMEM);
            EXPECT_TRUE(isPassingError(traced->error()));
        } catch (...) {
        }
        EXPECT_TRUE(noMemory);
        try {
            c.run();
        } catch (const String& e) {
            EXPECT_EQ(e, c.trace);
            EXPECT_EQ(errorTrace(), e);
        }
        clearErrorTrace();
    }
}

// An error that carries no text of the trace's own (a thread the system
// would not make, a standard error with empty words) still gives the trace a
// reason in words, never an empty first line.
TEST(ErrorTrace, AnErrorWithoutATextOfItsOwnIsNamedInWords) {
    const struct {
        const char* what;
        std::function<void()> raise;
        const char* trace;
    } cases[] = {
        {"no memory", [] { throw std::bad_alloc(); }, "Not enough memory.\nvoid f()"},
        {"no thread", [] { throw platform::cNotMade("a thread", EAGAIN); },
         "a thread could not be made: resource temporarily unavailable\nvoid f()"},
        {"a standard error with no words", [] { throw std::runtime_error(""); }, "unknown error\nvoid f()"},
    };
    for (const auto& c : cases) {
        errorTrace() = "stale";
        try {
            QV_TRY
                c.raise();
            QV_CATCH("void f()")
            ADD_FAILURE() << c.what;
        } catch (const String& e) {
            EXPECT_EQ(e, c.trace) << c.what;
        }
        clearErrorTrace();
    }
}

TEST(Random, ClassicSequenceFromSeedOne) {
    randomSeed(1);
    EXPECT_EQ(randomNext(), 41);
    EXPECT_EQ(randomNext(), 18467);
    EXPECT_EQ(randomNext(), 6334);
    randomSeed(1);
    EXPECT_EQ(randomNext(), 41);
}

namespace {
struct iService : cSingleton<iService> {};
}  // namespace

TEST(Singleton, SecondInstanceThrows) {
    EXPECT_EQ(iService::getInstance(), nullptr);
    {
        iService first;
        EXPECT_EQ(iService::getInstance(), &first);
        try {
            iService second;
            FAIL();
        } catch (const String& e) {
            EXPECT_EQ(e, "Object already exist.");
        }
        EXPECT_EQ(iService::getInstance(), &first);
    }
    EXPECT_EQ(iService::getInstance(), nullptr);
}
