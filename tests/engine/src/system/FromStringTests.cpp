/*
 * Feeds short texts to the fromString overloads and compares what is left in the target with a
 * table. A row holds a text, the target's value beforehand and the value expected afterwards; when
 * the text yields nothing usable those two are equal, which shows that the target was left alone.
 * runBoth takes such rows through the wide and the narrow overloads. The tests move from single
 * numbers to colours, vectors, rectangles and pairs, then to words and to the forms that return a
 * value or take a pointer. One test changes the process-wide locale and must restore it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <utility>
#include <vector>

#include "system/String.h"

using namespace Engine;

namespace {

// Every case runs through both the wide and the narrow text overloads (all
// texts here are ASCII, so both must agree).
template <typename T>
struct Case {
    std::u16string text;
    // Chosen to differ from the parsed result in rows where parsing should succeed; otherwise an
    // untouched target would pass unnoticed.
    T before;
    T expected;
};

template <typename T>
std::string label(const Case<T>& c) {
    return "text \"" + WString(c.text).narrow() + "\"";
}

// The comparison is a parameter because colours need a tolerance, while the overload below
// supplies plain equality.
template <typename T, typename Eq>
void runBoth(const std::vector<Case<T>>& cases, Eq eq) {
    for (const auto& c : cases) {
        T wide = c.before;
        // fromString returns a reference to the target it was given, which the address comparison
        // checks.
        T& ref = fromString(wide, WString(c.text));
        EXPECT_EQ(&ref, &wide);
        EXPECT_TRUE(eq(wide, c.expected)) << label(c) << " (wide)";
        // Starts again from the initial value, so a result of the wide call cannot hide a narrow
        // call that stored nothing.
        T narrow = c.before;
        fromString(narrow, WString(c.text).narrow());
        EXPECT_TRUE(eq(narrow, c.expected)) << label(c) << " (narrow)";
    }
}

template <typename T>
void runBoth(const std::vector<Case<T>>& cases) {
    runBoth(cases, [](const T& a, const T& b) { return a == b; });
}

bool sameColor(const DXColor& a, const DXColor& b) {
    // Allows for float rounding, yet stays far below one colour step of 1/255, about 0.0039, so
    // neighbouring channel values remain distinct.
    const float eps = 1e-6f;
    return std::fabs(a.r - b.r) < eps && std::fabs(a.g - b.g) < eps && std::fabs(a.b - b.b) < eps &&
           std::fabs(a.a - b.a) < eps;
}

}  // namespace

TEST(FromString, Int) {
    constexpr Int kMax = std::numeric_limits<Int>::max();
    constexpr Int kMin = std::numeric_limits<Int>::min();
    // Leading blanks are skipped and parsing stops at the first character that does not fit, so "
    // 42px" gives 42 and "1e3" gives 1. Numbers out of range are dropped, not clamped. "007"
    // starts from 1 because its result is 7.
    runBoth<Int>({
        {u"", 7, 7},
        {u"   ", 7, 7},
        {u"abc", 7, 7},
        {u" 42px", 7, 42},
        {u"\t\r\n 8", 7, 8},
        {u"+5", 7, 5},
        {u"-12", 7, -12},
        {u"- 5", 7, 7},   // a sign must touch its digits
        {u"0x10", 7, 0},  // decimal only: stops at the x
        {u"1e3", 7, 1},
        {u"2147483647", 7, kMax},
        {u"2147483648", 7, 7},  // out of range
        {u"-2147483648", 7, kMin},
        {u"-2147483649", 7, 7},
        {u"99999999999", 7, 7},
        {u"99999999999999999999999", 7, 7},  // beyond 64 bits too
        {u"007", 1, 7},
    });
}

TEST(FromString, UnsignedWithHexPrefix) {
    constexpr UInt kMax = 0xFFFFFFFFu;
    // Without an exact "0x" at the start the text is read as decimal, so "0X1F" stops after its 0.
    // A prefix with no hex digits stores nothing, not 0. A minus sign wraps: 2^32 - 4294967295 =
    // 1.
    runBoth<UInt>({
        {u"", 7, 7},
        {u"31", 7, 31},
        {u"0x1F", 7, 31},
        {u"0X1F", 7, 0},   // only a lower-case x is a prefix
        {u" 0x1F", 7, 0},  // the prefix must be the first two characters
        {u"0xffffffff", 7, kMax},
        {u"0x100000000", 7, 7},
        {u"0x", 7, 7},
        {u"0xzz", 7, 7},
        {u"-1", 7, kMax},  // negation modulo 2^32
        {u"-4294967295", 7, 1},
        {u"4294967295", 7, kMax},
        {u"4294967296", 7, 7},
        {u"+12kg", 7, 12},
        {u"zz", 7, 7},
    });
}

TEST(FromString, Bool) {
    // Just the numbers 0 and 1 are stored; words and other numbers leave the target alone. "2"
    // appears with both starting values, since one row could not tell "unchanged" from a fixed
    // result.
    runBoth<Bool>({
        {u"1", false, true},
        {u"0", true, false},
        {u" 1x", false, true},
        {u"+1", false, true},
        {u"true", false, false},
        {u"false", true, true},
        {u"2", true, true},
        {u"2", false, false},
        {u"-1", false, false},
        {u"", true, true},
    });
}

TEST(FromString, UInt16) {
    // Negation wraps at 16 bits, 65536 - 65535 = 1, while 65536 itself is refused rather than
    // wrapped to 0. The hex prefix of UInt does not apply here: "0x10" stops at the x.
    runBoth<UInt16>({
        {u"65535", 7, 65535},
        {u"65536", 7, 7},
        {u"-1", 7, 65535},
        {u"-65535", 7, 1},
        {u"0x10", 7, 0},
        {u" 300 ", 7, 300},
        {u"x", 7, 7},
    });
}

TEST(FromString, LongLong) {
    constexpr LongLong kMax = std::numeric_limits<LongLong>::max();
    constexpr LongLong kMin = std::numeric_limits<LongLong>::min();
    // 99999999999, too large for Int, is stored here. One step past either 64-bit limit leaves the
    // target unchanged.
    runBoth<LongLong>({
        {u"99999999999", 7, 99999999999LL},
        {u"9223372036854775807", 7, kMax},
        {u"9223372036854775808", 7, 7},
        {u"-9223372036854775808", 7, kMin},
        {u"-9223372036854775809", 7, 7},
        {u"-3,", 7, -3},
        {u"", 7, 7},
    });
}

TEST(FromString, Float) {
    // An unfinished exponent rejects the whole number: "1e" keeps 7 instead of storing 1. "1e-50"
    // is refused as too small, but "0e-50" is a true zero and is stored.
    runBoth<Float>({
        {u"1e3", 7, 1000.0f}, {u"1E+2", 7, 100.0f}, {u"-2.5e-1", 7, -0.25f}, {u".5", 7, 0.5f}, {u"5.", 7, 5.0f},
        {u"+5", 7, 5.0f},     {u" 3.5px", 7, 3.5f}, {u"1,5", 7, 1.0f},  // the decimal point is always "."
        {u"0.1", 7, 0.1f},    {u"1e", 7, 7.0f},                         // an exponent needs digits
        {u"1e+", 7, 7.0f},    {u".", 7, 7.0f},      {u"-", 7, 7.0f},         {u"e5", 7, 7.0f}, {u"inf", 7, 7.0f},
        {u"nan", 7, 7.0f},    {u"1e40", 7, 7.0f},  // beyond Float
        {u"1e-50", 7, 7.0f},                       // underflows Float
        {u"0e-50", 7, 0.0f},  {u"", 7, 7.0f},
    });
}

TEST(FromString, Double) {
    // "1e40" fits a Double though not a Float; "1e400" exceeds both.
    runBoth<Double>({
        {u"0.1", 7, 0.1},
        {u"1e40", 7, 1e40},
        {u"1e400", 7, 7.0},
        {u"-1.25e-3;", 7, -1.25e-3},
        {u"x", 7, 7.0},
    });
}

namespace {
// Created with the default reference count, so the locale that holds the facet deletes it.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};
struct WideCommaPoint : std::numpunct<wchar_t> {
    wchar_t do_decimal_point() const override { return L','; }
};
}  // namespace

TEST(FromString, NumbersIgnoreTheProcessLocale) {
    // A global C++ locale with a decimal comma always; a C locale with one too
    // when such a locale is installed.
    const std::locale savedGlobal = std::locale::global(
        std::locale(std::locale(std::locale::classic(), new CommaPoint), new WideCommaPoint));
    // Copied into a string because later setlocale calls may overwrite the buffer behind the
    // returned pointer.
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_ALL, name)) break;
    Float f = 0;
    fromString(f, WString(u"2.5"));
    Double d = 0;
    fromString(d, String("1.25"));
    Vector2 v;
    fromString(v, WString(u"0.5,1.5"));
    // Both locales are restored before the checks, so any failure message is formatted under the
    // usual settings.
    std::setlocale(LC_ALL, savedC.c_str());
    std::locale::global(savedGlobal);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(d, 1.25);
    EXPECT_EQ(v, Vector2(0.5f, 1.5f));
}

TEST(FromString, ColourByTextLength) {
    // The alpha of 0.5 differs from 0x80, which is 128/255 or about 0.502, by more than the
    // tolerance. A kept alpha can thus be told from a parsed one.
    const DXColor grey(0.2f, 0.2f, 0.2f, 0.5f);
    const Float k = 1.0f / 255.0f;
    // Length decides, not digits: "0xFF0000" has 8 characters, is read as 0x00FF0000 and so sets
    // alpha to 0, while "FF0000" has 6 and keeps it.
    runBoth<DXColor>(
        {
            {u"FF0000", grey, {1, 0, 0, 0.5f}},  // 6 characters: alpha kept
            {u"ff8000", grey, {1, 128 * k, 0, 0.5f}},
            {u"0XFF00", grey, {0, 1, 0, 0.5f}},  // prefix counts toward the 6
            {u"0xFF0000", grey, {1, 0, 0, 0}},   // 8 characters: packed ARGB
            {u" FF0000", grey, {1, 0, 0, 0}},    // a blank counts too
            {u"80FF0000", grey, {1, 0, 0, 128 * k}},
            {u"FF000000", grey, {0, 0, 0, 1}},
            {u"FFFFFFFF", grey, {1, 1, 1, 1}},
            {u"123456789", grey, grey},  // more than 32 bits
            {u"red", grey, grey},
            {u"", grey, grey},
            {u"0x", grey, grey},
        },
        sameColor);
}

TEST(FromString, Vector2) {
    const Vector2 v0(7, 8);
    // One character after the first number is skipped, whatever it is, then the second number is
    // read. "3,,4" loses one comma, meets the other and keeps y at 8. Text after the second number
    // is ignored.
    runBoth<Vector2>({
        {u"3", v0, {3, 8}},
        {u"3;4", v0, {3, 4}},
        {u"3,,4", v0, {3, 8}},  // exactly one separator character
        {u"1, 2", v0, {1, 2}},
        {u"1 2", v0, {1, 2}},   // the blank is the separator
        {u"1 ,2", v0, {1, 8}},  // the blank is taken; "," cannot begin a number
        {u" -1.5x2.5", v0, {-1.5f, 2.5f}},
        {u"3,4,5", v0, {3, 4}},
        {u"x,2", v0, v0},
        {u"", v0, v0},
    });
}

TEST(FromString, Vector3RectAndPair) {
    const Vector3 v0(7, 8, 9);
    // Values are stored as they are read, so a failure keeps the earlier ones and leaves the rest
    // as they were: "1,1e,3" sets x alone, even though a 3 follows.
    runBoth<Vector3>({
        {u"1,2,3", v0, {1, 2, 3}},
        {u"1,2", v0, {1, 2, 9}},
        {u"1,,3", v0, {1, 8, 9}},
        {u"1,1e,3", v0, {1, 8, 9}},  // a failed value stops the rest
        {u"", v0, v0},
    });
    const Rect r0(7, 8, 9, 10);
    runBoth<Rect>({
        {u"0,0,800,600", r0, {0, 0, 800, 600}},
        {u"1 2 3", r0, {1, 2, 3, 10}},
        {u"1;2;;4", r0, {1, 2, 9, 10}},
        {u"abc", r0, r0},
    });
    using IntPair = std::pair<Int, Int>;
    // The same rule for pairs: 99999999999 overflows Int, so the 4 behind it is not read and both
    // members stay.
    runBoth<IntPair>({
        {u"3,4", {7, 8}, {3, 4}},
        {u"3", {7, 8}, {3, 8}},
        {u"3,x", {7, 8}, {3, 8}},
        {u"99999999999,4", {7, 8}, {7, 8}},
        {u"-3 -4", {7, 8}, {-3, -4}},
    });
}

TEST(FromString, StringTakesTheFirstWord) {
    const struct {
        std::u16string text;
        std::string expected;
    } cases[] = {
        {u"  hello world", "hello"},       {u"\tword\n", "word"}, {u"one", "one"},
        {u"\u00E9t\u00E9 x", "\xE9t\xE9"}, {u"", "keep"},         {u" \t ", "keep"},
    };
    for (const auto& c : cases) {
        // "keep" has to survive texts that are empty or all blanks; the string is not cleared when
        // no word is found.
        String s("keep");
        EXPECT_EQ(fromString(s, WString(c.text)), c.expected);
    }
}

TEST(FromString, ValueAndPointerForms) {
    EXPECT_EQ(fromString<Vector2>(WString(u"3,4")), Vector2(3, 4));
    // The form without a target starts from zeros, so a missing component, or an empty text for
    // Int, yields 0.
    EXPECT_EQ(fromString<Vector2>(WString(u"3")), Vector2(3, 0));
    EXPECT_EQ(fromString<Int>(WString(u"")), 0);
    Int i = 1;
    // The pointer form writes through its argument, and the next call checks that a null one is
    // accepted.
    fromString(&i, WString(u"5"));
    EXPECT_EQ(i, 5);
    fromString(static_cast<Int*>(nullptr), WString(u"5"));  // does nothing
}
