// The crash reporter: its own code formatter, its constants, the crash
// message with and without a code, the report of a trace and the support
// link.
#include <gtest/gtest.h>

#include "ShellSupport.h"
#include "platform/links/LinkOpener.h"
#include "shell/Protection.h"
#include "system/ErrorTrace.h"

using namespace Engine;

// The code goes into the first conversion that prints one integer, and the rest of the format
// stays as plain text. That is why "%s then %d" gives "%s then 5", and why the second %x of "%x
// and %x" survives.
TEST(Protection, FormatterReplacesOnlyTheFirstIntegerConversion) {
    struct Case {
        const char* format;
        UInt code;
        const char* out;
    };
    // Rows worth knowing before a change: "%%" is stepped over as a pair but both signs are kept,
    // so the d after it is no conversion. Length modifiers do not narrow the value: 300 through
    // %hhx is 12c, where a true hh would leave 2c. A star, which would need a second argument, and
    // a huge width leave the conversion as it was written.
    const Case cases[] = {
        {"Error code %06x. Restart the game please.", 0xab, "Error code 0000ab. Restart the game please."},
        {"%s%n", 5, "%s%n"},
        {"%s then %d", 5, "%s then 5"},
        {"%n%d", 3, "%n3"},
        {"%x and %x", 255, "ff and %x"},
        {"%%d and %u", 7, "%%d and 7"},
        {"[%-6X]", 0xab, "[AB    ]"},
        {"%lu", 42, "42"},
        {"%hhx", 300, "12c"},
        {"%.3o", 8, "010"},
        {"%+d", 9, "+9"},
        {"%*d", 9, "%*d"},
        {"%999999999d", 1, "%999999999d"},
        {"no conversion", 1, "no conversion"},
        {"%", 1, "%"},
        {"ends with %", 1, "ends with %"},
        {"%06x", 16777214, "fffffe"},
        {"", 3, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(formatErrorCode(c.format, c.code), String(c.out)) << c.format;
}

TEST(Protection, ErrorCodesStayInRange) {
    // The bound is 0xffffff and is itself excluded, so the largest code is 16777214, or fffffe,
    // which still fits the six digits of %06x. The codes vary, so this draws a sample of fifty.
    for (int i = 0; i < 50; ++i) EXPECT_LT(makeErrorCode(), 16777215u);
}

// A constant found in the data replaces what the constructor was given; one that is absent leaves
// it alone, as the first and last rows show for the format.
TEST(Protection, ConstantsReplaceFormatAndLink) {
    struct Case {
        const char* section;  // the Error element, or empty
        const char* format;
        const char* link;
    };
    // Must be at least as long as both limits, or the size checks at the end would compare an
    // uncut text.
    const std::string longText(600, 'x');
    // The data holds a backslash and an n, which become one newline. A doubled backslash is no
    // escape of its own: in the fourth row the first of the two stays and the second pairs with
    // the n, giving newline, backslash, newline, x.
    const Case cases[] = {
        {"", cProtection::DEFAULT_FORMAT, ""},
        {"<Error ExceptionHandleText='one\\ntwo'/>", "one\ntwo", ""},
        {"<Error ExceptionHandleText='a\\nb\\nc %x'/>", "a\nb\nc %x", ""},
        {"<Error ExceptionHandleText='\\n\\\\nx'/>", "\n\\\nx", ""},
        {"<Error ExceptionHandleLink='https://example.org/help'/>", cProtection::DEFAULT_FORMAT,
         "https://example.org/help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        qvtest::ShellInstallation shell("", c.section);
        shell.start();
        cProtection protection(cProtection::DEFAULT_FORMAT, nullptr);
        protection.loadConstants();
        EXPECT_EQ(protection.getFormat(), String(c.format));
        EXPECT_EQ(protection.getLink(), String(c.link));
    }
    {
        qvtest::ShellInstallation shell(
            "", "<Error ExceptionHandleText='" + longText + "' ExceptionHandleLink='https://" + longText + "'/>");
        shell.start();
        // A null format counts as an empty one until the constants are loaded.
        cProtection protection(nullptr, nullptr);
        EXPECT_EQ(protection.getFormat(), "");
        protection.loadConstants();
        EXPECT_EQ(protection.getFormat().size(), cProtection::MAX_FORMAT);
        EXPECT_EQ(protection.getLink().size(), cProtection::MAX_LINK);
    }
}

TEST(Protection, CrashMessageWithAndWithoutCode) {
    {
        qvtest::ShellInstallation shell("", "<Error GetErrorCode='0'/>");
        shell.start();
        // The format is applied whatever Error/GetErrorCode says.
        const std::string message = cProtection(cProtection::DEFAULT_FORMAT, nullptr).composeMessage();
        // The code differs from run to run, so only the length and the fixed text around it are
        // compared. "Error code " takes 11 characters and the code 6, which puts the tail at 17.
        // The length is asserted first because substr throws when its start lies past the end.
        ASSERT_EQ(message.size(), std::string("Error code 000000. Restart the game please.").size()) << message;
        EXPECT_EQ(message.rfind("Error code ", 0), 0u) << message;
        EXPECT_EQ(message.substr(17), ". Restart the game please.") << message;
    }
    {
        qvtest::ShellInstallation shell("", "<Error GetErrorCode='1' ExceptionHandleText='\\nCode %06x: %s%n.'/>");
        shell.start();
        cProtection protection(cProtection::DEFAULT_FORMAT, nullptr);
        protection.loadConstants();
        const std::string message = protection.composeMessage();
        // "\nCode ", six lower-case hexadecimal digits, ": %s%n."
        ASSERT_EQ(message.size(), 19u) << message;
        // 6 characters, then 6 digits, then 7 make the 19 asserted above. The %s and %n after the
        // code must come out as text.
        EXPECT_EQ(message.substr(0, 6), "\nCode ");
        EXPECT_EQ(message.substr(12), ": %s%n.");
        EXPECT_EQ(message.substr(6, 6).find_first_not_of("0123456789abcdef"), std::string::npos) << message;
    }
    // Without the constants service (an engine that failed early) the
    // format is applied all the same.
    const std::string early = cProtection("Oops %d", nullptr).composeMessage();
    EXPECT_EQ(early.rfind("Oops ", 0), 0u) << early;
    // %d pads nothing, so the number of digits is not fixed and only their kind is checked.
    EXPECT_EQ(early.substr(5).find_first_not_of("0123456789"), std::string::npos) << early;
}

namespace {

// Picks what is thrown: 0 a String, 1 a plain character pointer, anything else an int, which has
// no text to add to the trace. QV_CATCH adds the name it is given and passes the failure on, so
// the callers add theirs after it.
void innermost(int _kind) {
    QV_TRY
        if (_kind == 0) throw String("boom");
        if (_kind == 1) throw "pointer text";
        throw 42;
    QV_CATCH("void innermost()")
}
void middle(int _kind) {
    QV_TRY
        innermost(_kind);
    QV_CATCH("void middle()")
}
void outer(int _kind) {
    QV_TRY
        middle(_kind);
    QV_CATCH("void outer()")
}

}  // namespace

// A failure three calls deep reaches the report as the text and the three
// names, with the crash message right after the last name.
TEST(Protection, ReportShowsTheTraceAndTheMessage) {
    struct Case {
        int kind;
        const char* before;
        const char* trace;
    };
    // The names must match the QV_CATCH texts above, innermost first. In the last row the int
    // brings no words, so the text already in the trace stays as its first line.
    const Case cases[] = {
        {0, "", "boom\nvoid innermost()\nvoid middle()\nvoid outer()"},
        {1, "", "pointer text\nvoid innermost()\nvoid middle()\nvoid outer()"},
        {2, "earlier", "earlier\nvoid innermost()\nvoid middle()\nvoid outer()"},
    };
    for (const Case& c : cases) {
        qvtest::ShellInstallation shell("", "<Error GetErrorCode='0' ExceptionHandleText='\\nRestart.'/>");
        shell.start();
        cProtection protection(cProtection::DEFAULT_FORMAT, nullptr);
        protection.loadConstants();
        errorTrace() = c.before;
        // The last QV_CATCH throws again, so the failure has to be swallowed here; the report is
        // built from the trace, not from the exception.
        try {
            outer(c.kind);
        } catch (...) {
        }
        protection.showError();
        ASSERT_EQ(shell.dialogs.boxes->boxes().size(), 1u);
        const auto& box = shell.dialogs.boxes->boxes()[0];
        EXPECT_EQ(box.caption, "Error");
        // The format's own leading newline is the only one between the last name and the message.
        EXPECT_EQ(box.text, std::string(c.trace) + "\nRestart.");
        EXPECT_NE(shell.inst.errorLog().find("void innermost()"), std::string::npos) << shell.inst.errorLog();
        // The trace is shared by the whole program and would otherwise run on into the next test.
        clearErrorTrace();
    }
}

// The message after the trace is the one for its cause: a trouble that
// passes is told what helps (space for a full disk only), never to restart
// the game as after a fault; a fault gets the format from the data; a
// trace without words of its own is given some.
TEST(Protection, TheMessageFollowsTheCause) {
    const std::string passing =
        "The system could not spare this just now: close some other programs, then start "
        "the game again.";
    const std::string space = "The disk is full: make space on it, then start the game again.";
    const struct {
        const char* trace;
        const char* reason;  // the first line shown
        // A reference, so that a row can be recognised by the address of its message further down.
        // The "Restart." rows bind to temporaries, which live as long as the array because it is
        // initialised with braces.
        const std::string& message;
    } cases[] = {
        {"a thread could not be made: resource temporarily unavailable\ncSoundManager::cSoundManager()",
         "a thread could not be made: resource temporarily unavailable", passing},
        {"not enough memory\nvoid cProfile::load()", "not enough memory", passing},
        {"\"sys/constants.xml\" could not be read now (Too many open files)\nf()",
         "\"sys/constants.xml\" could not be read now (Too many open files)", passing},
        {"reading failed: input/output error\nf()", "reading failed: input/output error", passing},
        {"could not be written: no space left on device\nf()", "could not be written: no space left on device", space},
        {"could not be written: disk quota exceeded\nf()", "could not be written: disk quota exceeded", space},
        {"File \"x\" not found.\nf()", "File \"x\" not found.", "Restart."},
        {"\nf()", "Something failed with no words of its own.", "Restart."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace);
        // This format has no leading newline, yet the message is still expected on a line of its
        // own.
        qvtest::ShellInstallation shell("", "<Error GetErrorCode='0' ExceptionHandleText='Restart.'/>");
        shell.start();
        cProtection protection(cProtection::DEFAULT_FORMAT, nullptr);
        protection.loadConstants();
        // Nothing is thrown here: the cause is judged from the words of the trace alone.
        errorTrace() = c.trace;
        protection.showError();
        ASSERT_EQ(shell.dialogs.boxes->boxes().size(), 1u);
        const std::string text = shell.dialogs.boxes->boxes()[0].text;
        EXPECT_EQ(text.substr(0, text.find('\n')), c.reason);
        const std::string last = text.substr(text.rfind('\n') + 1);
        // For a passing trouble the data's "Restart." is not used. The line is "Error code ", six
        // digits, then ". " and the advice, hence the offset 17 again.
        if (&c.message == &passing || &c.message == &space) {
            EXPECT_EQ(last.rfind("Error code ", 0), 0u) << last;
            EXPECT_EQ(last.substr(17), ". " + c.message) << last;
        } else {
            EXPECT_EQ(last, c.message);
        }
        clearErrorTrace();
    }
}

// A thrown text of any length reaches the trace whole.
TEST(Protection, LongTextsAreNotCut) {
    // Declared outside the try block, so the thrown pointer stays valid while it is caught.
    const std::string text(10000, 'e');
    try {
        QV_TRY
            throw text.c_str();
        QV_CATCH("void f()")
    } catch (...) {
    }
    // An exact comparison, which holds only if the trace was empty when the test began.
    EXPECT_EQ(errorTrace(), text + "\nvoid f()");
    clearErrorTrace();
}

// The link must begin with http or https in either case, have something after the slashes, and
// hold no space or newline.
TEST(Protection, OnlyWebLinksAreOpened) {
    struct Case {
        const char* link;
        bool opened;
    };
    const Case cases[] = {
        {"", false},
        {"https://example.org/help", true},
        {"HTTP://example.org", true},
        {"http://", false},
        {"ftp://example.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-https://example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--help", false},
        {"example.org", false},
    };
    for (const Case& c : cases) {
        // A new recorder for each row, so the count is 0 or 1 and no row sees the link of another.
        qvtest::RecordedDialogs dialogs;
        cProtection(nullptr, c.link).openLink();
        EXPECT_EQ(dialogs.links->links().size(), c.opened ? 1u : 0u) << c.link;
        if (c.opened) {
            EXPECT_EQ(dialogs.links->links()[0], c.link);
        }
        // The check is also asked directly, so that it and openLink cannot drift apart.
        EXPECT_EQ(platform::isWebLink(c.link), c.opened) << c.link;
    }
}
