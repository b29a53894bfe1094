/*
 * Checks the engine's scalar helpers, vectors, rectangles, colours and matrices against fixed
 * numbers. Most tests walk a small table of inputs and expected results, with exact comparison
 * where the arithmetic is exact and a tolerance where it rounds. The helpers compare by component
 * and build matrices from sixteen values listed row by row, the layout in which a row vector is
 * multiplied from the left and the translation sits in the last row. The last test computes
 * reference results on one thread, then repeats the work on four and counts differences.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "system/Math.h"
#include "system/String.h"

using namespace Engine;

namespace {

constexpr Float kNaN = std::numeric_limits<Float>::quiet_NaN();

void expectNear(const Vector2& a, const Vector2& b, Float eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

void expectNear(const Vector3& a, const Vector3& b, Float eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void expectNear(const Matrix& a, const Matrix& b, Float eps) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

// Fills the elements in storage order, so element (r, c) is m[r * 4 + c]. Give at most 16 values,
// since the index is not checked; fewer leave the rest as in the identity.
Matrix fromRows(std::initializer_list<Float> values) {
    Matrix m;
    int i = 0;
    for (Float v : values) m.m[i++] = v;
    return m;
}

// Swaps rows and columns of the upper left 3x3 part; the copy keeps the fourth row and column. For
// a pure rotation this is the inverse, which the Inverse test relies on.
Matrix transposed3x3(const Matrix& m) {
    Matrix t = m;
    // Reads from m and writes to t, because swapping in place this way would overwrite elements
    // still to be read.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t.m[r * 4 + c] = m.m[c * 4 + r];
    return t;
}

}  // namespace

TEST(MathScalars, FastInverseSquareRootKeepsItsConstants) {
    // Exact bit patterns pin the magic number and the two refinement steps.
    const struct {
        Float x;
        std::uint32_t bits;
    } exact[] = {
        {1.0f, 0x3F800000u}, {4.0f, 0x3F000000u}, {0.25f, 0x40000000u},
        {2.0f, 0x3F3504C3u}, {3.0f, 0x3F13CBDCu}, {100.0f, 0x3DCCCBD6u},
    };
    // Compares bits, not values within a tolerance: for 2.0 the expected pattern ends in C3, while
    // the correctly rounded 1/sqrt(2) is 0x3F3504F3, so a more accurate routine would fail here
    // too.
    for (const auto& c : exact) EXPECT_EQ(std::bit_cast<std::uint32_t>(fastInvSqrt(c.x)), c.bits) << c.x;
    // The product is 1 for a perfect result at any size of x, so one tolerance measures relative
    // error from 1e-6 to 1e6.
    for (Float x : {1e-6f, 0.3f, 7.0f, 12345.0f, 1e6f}) EXPECT_NEAR(fastInvSqrt(x) * std::sqrt(x), 1.0f, 1e-4f) << x;
    EXPECT_EQ(fastSqrt(0.0f), 0.0f);
    EXPECT_NEAR(fastSqrt(25.0f), 5.0f, 1e-3f);
}

// Arguments beyond the domain of acos give the nearest end, 0 for 1.5 and pi for -2, and NaN gives
// pi. The sign of NaN is 0.
TEST(MathScalars, SafeAcosAndSign) {
    const struct {
        Float x;
        Float acos;
    } acosCases[] = {
        {1.5f, 0.0f},       {1.0f, 0.0f},       {-2.0f, 3.1415927f}, {-1.0f, 3.1415927f},
        {kNaN, 3.1415927f}, {0.0f, 1.5707964f}, {0.5f, 1.0471976f},
    };
    for (const auto& c : acosCases) EXPECT_FLOAT_EQ(safeAcos(c.x), c.acos) << c.x;

    const struct {
        Float x;
        Float sign;
    } signCases[] = {{2.0f, 1.0f}, {1e-30f, 1.0f}, {-0.5f, -1.0f}, {0.0f, 0.0f}, {-0.0f, 0.0f}, {kNaN, 0.0f}};
    // 0.0f and -0.0f compare equal, so the sign bit of a zero result is not checked.
    for (const auto& c : signCases) EXPECT_EQ(sign(c.x), c.sign) << c.x;
}

TEST(MathVector2, LengthNormalizeSetLength) {
    Vector2 v(3, 4);
    EXPECT_EQ(v.length(), 5.0f);
    v.normalize();
    expectNear(v, {0.6f, 0.8f}, 1e-6f);

    const struct {
        Vector2 v;
        Float len;
        Vector2 expected;
    } cases[] = {
        {{0, 0}, 5, {0, 0}},  // zero stays zero
        {{3, 4}, 5, {3, 4}},
        {{3, 4}, 10, {6, 8}},
        {{0, -2}, 1, {0, -1}},
    };
    for (const auto& c : cases) {
        Vector2 w = c.v;
        w.setLength(c.len);
        expectNear(w, c.expected, 1e-5f);
    }
}

TEST(MathVector2, ArithmeticAndRotation) {
    Vector2 a(1, 2);
    // The copy is made from what += returns, which shows that the operator yields the updated
    // vector and not the old one.
    const Vector2 copy = (a += Vector2(2, 3));
    EXPECT_EQ(a, Vector2(3, 5));
    EXPECT_EQ(copy, Vector2(3, 5));
    EXPECT_EQ(Vector2(3, 4) / 2.0f, Vector2(1.5f, 2.0f));
    EXPECT_EQ(Vector2(3, 4) - Vector2(1, 1), Vector2(2, 3));
    EXPECT_EQ(Vector2(3, 4) * 2.0f, Vector2(6, 8));

    // The cases fit x' = x cos + y sin and y' = y cos - x sin, with the angle in degrees: (1, 0)
    // turned by 90 gives (0, -1).
    const struct {
        Vector2 v;
        Float degrees;
        Vector2 expected;
    } rotations[] = {
        {{1, 0}, 90, {0, -1}},  // counter-clockwise as seen on a y-down screen
        {{0, 1}, 90, {1, 0}},  {{1, 2}, 180, {-1, -2}}, {{1, 0}, -90, {0, 1}}, {{2, 0}, 45, {1.4142135f, -1.4142135f}},
        {{5, 7}, 0, {5, 7}},
    };
    for (const auto& c : rotations) {
        Vector2 w = c.v;
        w.rotate(c.degrees);
        expectNear(w, c.expected, 1e-6f);
    }
}

TEST(MathVector3, FastNormalizeSetLengthTransform) {
    Vector3 v(3, 4, 0);
    v.normalize();
    const Float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // This length is only held to 0.005, much looser than for Vector2, so callers must not count
    // on an exact unit vector.
    EXPECT_NEAR(len, 1.0f, 0.005f);
    EXPECT_NEAR(v.x / v.y, 0.75f, 1e-6f);  // direction kept
    Vector3 zero;
    zero.normalize();
    EXPECT_EQ(zero, Vector3(0, 0, 0));
    zero.setLength(3);
    EXPECT_EQ(zero, Vector3(0, 0, 0));

    Vector3 w(3, 4, 0);
    w.setLength(10);
    expectNear(w, {6, 8, 0}, 1e-3f);

    EXPECT_EQ(Vector3(1, 2, 3) + Vector3(1, 1, 1), Vector3(2, 3, 4));
    EXPECT_EQ(Vector3(1, 2, 3) * 2.0f, Vector3(2, 4, 6));

    // Row vector: (x, y, z, 1) times the matrix, no division by w.
    Matrix m = fromRows({1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9, 10, 11, 12, 9});
    // The first row plus the last: 1 + 10, 2 + 11, 3 + 12. The nines in the fourth column would
    // make w 18, and a division by it would show at once.
    EXPECT_EQ(Vector3(1, 0, 0).transform(m), Vector3(11, 13, 15));
    EXPECT_EQ(Vector3(1, 1, 1).transform(m), Vector3(22, 26, 30));
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, so two
// rectangles sharing an edge never both contain a point on it.
TEST(MathRect, HalfOpenContainment) {
    const Rect r(0, 0, 10, 10);
    const struct {
        Vector2 p;
        bool inside;
    } cases[] = {
        {{0, 0}, true},   {{9.99f, 5}, true},   {{5, 9.99f}, true},   {{10, 5}, false},
        {{5, 10}, false}, {{-0.01f, 5}, false}, {{5, -0.01f}, false}, {{10, 10}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(Rect(5, 5, 5, 5).contains({5, 5}));  // empty
}

TEST(MathRect, FromIntegerPositionAndSize) {
    EXPECT_EQ(Rect(IntPoint{2, 3}, 10, 20), Rect(2, 3, 12, 23));
    EXPECT_NE(Rect(IntPoint{2, 3}, 10, 20), Rect(2, 3, 12, 22));
    // The sum does not wrap around.
    const Rect big(IntPoint{std::numeric_limits<Int>::max(), 0}, 1, 0);
    // 2147483647 + 1 is 2 to the 31st, which a Float holds exactly; a sum in Int would overflow
    // before the conversion.
    EXPECT_EQ(big.x2, 2147483648.0f);
}

TEST(MathColor, PackingAndUnpacking) {
    const struct {
        DXColor c;
        UInt argb;
    } pack[] = {
        {{1.2f, 0.5f, -1, 1}, 0xFFFF8000u},  // clamped, rounded half up
        {{0, 0, 0, 0}, 0x00000000u},
        {{1, 1, 1, 1}, 0xFFFFFFFFu},
        {{0.2f, 0.999f, 0.0019f, 0.0021f}, 0x0133FF00u},
        {{kNaN, 0, 0, 1}, 0xFF000000u},
    };
    // Each channel is clamped to 0..1, scaled by 255 and rounded: 0.5 gives 127.5 and so 0x80,
    // 0.0019 gives 0.48 and so 0, 0.0021 gives 0.54 and so 1. A NaN channel packs as 0.
    for (const auto& p : pack) EXPECT_EQ(p.c.toARGB(), p.argb) << std::hex << p.argb;

    const DXColor half(0x80FF0000u);
    EXPECT_EQ(half.r, 1.0f);
    EXPECT_EQ(half.g, 0.0f);
    EXPECT_EQ(half.b, 0.0f);
    EXPECT_NEAR(half.a, 0.50196f, 1e-5f);

    // Every byte survives unpacking and packing again.
    for (UInt v = 0; v < 256; ++v) {
        // Each of the four channels runs through all 256 values, as the subtraction and the
        // exclusive or are both one to one.
        const UInt argb = (v << 24) | ((255 - v) << 16) | (v << 8) | (v ^ 0x5A);
        EXPECT_EQ(DXColor(argb).toARGB(), argb);
    }
}

TEST(MathColor, SetRgbKeepsAlphaAndOperators) {
    // The second value differs only in its top byte, which must be ignored: both give the same
    // colour and leave alpha at 0.25.
    for (UInt value : {0xFF8000u, 0x12FF8000u}) {
        DXColor c(0, 0, 0, 0.25f);
        c.setRGB(value);
        EXPECT_EQ(c.r, 1.0f);
        EXPECT_NEAR(c.g, 128.0f / 255.0f, 1e-6f);
        EXPECT_EQ(c.b, 0.0f);
        EXPECT_EQ(c.a, 0.25f);
    }
    DXColor c(0.5f, 0.25f, 1, 0);
    EXPECT_EQ(c + DXColor(0.5f, 0.5f, 0, 1), DXColor(1, 0.75f, 1, 1));
    EXPECT_EQ(c - DXColor(0.5f, 0.25f, 1, 0), DXColor(0, 0, 0, 0));
    // Arithmetic covers alpha and does not clamp: blue becomes 2 here. Clamping happens when the
    // colour is packed.
    EXPECT_EQ(c * 2.0f, DXColor(1, 0.5f, 2, 0));
    EXPECT_EQ(c / 2.0f, DXColor(0.25f, 0.125f, 0.5f, 0));
    c += DXColor(0.5f, 0, 0, 0.5f);
    EXPECT_EQ(c, DXColor(1, 0.25f, 1, 0.5f));
    c -= DXColor(1, 0.25f, 1, 0.5f);
    EXPECT_EQ(c, DXColor(0, 0, 0, 0));
}

TEST(MathMatrix3, RotationAndTransform) {
    Matrix3 m;
    EXPECT_EQ(m.transform({3, 4}), Vector2(3, 4));  // identity
    m.setRotation(90);
    EXPECT_NEAR(m.m[0], 0, 1e-6f);
    EXPECT_NEAR(m.m[1], -1, 1e-6f);
    EXPECT_NEAR(m.m[3], 1, 1e-6f);
    EXPECT_EQ(m.m[8], 1.0f);
    m.m[6] = 10;
    m.m[7] = 20;
    // Elements 6 and 7 are the translation, added after the turn: (1, 0) becomes (0, -1), then
    // (10, 19).
    expectNear(m.transform({1, 0}), {10, 19}, 1e-5f);
}

TEST(MathMatrix, ProductsAreRowVectorOrdered) {
    const Matrix a = fromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const Matrix b = fromRows({-2, -1, 0, 1, 2, -2, -1, 0, 1, 2, -2, -1, 0, 1, 2, -2});
    // Rows of a times columns of b: the first element is 1 * -2 + 2 * 2 + 3 * 1 + 4 * 0 = 5.
    const Matrix ab = fromRows({5, 5, 0, -10, 9, 5, -4, -18, 13, 5, -8, -26, 17, 5, -12, -34});
    EXPECT_EQ(a * b, ab);
    EXPECT_EQ(a * Matrix(), a);
    Matrix c = a;
    EXPECT_EQ(&c.concatenate(b), &c);
    EXPECT_EQ(c, ab);

    // Translate, then scale: the translation is scaled too.
    const Matrix t = Matrix::translation({1, 2, 3});
    const Matrix s = Matrix::scaling({2, 3, 4});
    EXPECT_EQ(Vector3(1, 1, 1).transform(t * s), Vector3(4, 9, 16));
    // The left factor applies first: scaling gives (2, 3, 4), then the translation adds (1, 2, 3).
    // In the line before, (2, 3, 4) is the moved point and is scaled to (4, 9, 16).
    EXPECT_EQ(Vector3(1, 1, 1).transform(s * t), Vector3(3, 5, 7));
    EXPECT_EQ(s, fromRows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}));
    EXPECT_EQ(t, fromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
    EXPECT_EQ(Matrix::fromAxes({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}),
              fromRows({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1}));
}

TEST(MathMatrix, ElementWiseOperations) {
    const Matrix a = fromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Matrix twice = a + a;
    EXPECT_EQ(twice, a.multiplyScalar(2));
    Matrix b = a;
    b *= 2;
    EXPECT_EQ(b, twice);
    b += a;
    EXPECT_EQ(b, a.multiplyScalar(3));
    b.setIdentity();
    EXPECT_EQ(b, Matrix());
}

TEST(MathMatrix, RotationAboutAnAxis) {
    const Float quarter = 1.5707964f;
    // A positive angle, in radians, turns x to y about z, y to z about x and z to x about y. This
    // is the opposite sense to Vector2::rotate, which takes (1, 0) to (0, -1) for 90 degrees.
    const struct {
        Vector3 axis;
        Vector3 in;
        Vector3 out;
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const auto& c : cases) expectNear(c.in.transform(Matrix::rotationAxis(c.axis, quarter)), c.out, 1e-6f);
    const Matrix r = Matrix::rotationAxis({0, 0, 1}, 0.3f);
    EXPECT_NEAR(r.m[0], std::cos(0.3f), 1e-6f);
    EXPECT_NEAR(r.m[1], std::sin(0.3f), 1e-6f);
    EXPECT_EQ(r.m[15], 1.0f);
}

TEST(MathMatrix, Inverse) {
    Matrix t = Matrix::translation({1, 2, 3});
    // The inverse replaces the matrix itself and returns it, so a caller that still needs the
    // original must copy it first.
    EXPECT_EQ(&t.inverse(), &t);
    expectNear(t, Matrix::translation({-1, -2, -3}), 1e-6f);

    // The axis has unit length, 0.36 + 0.64 = 1, so the result is a pure rotation and its
    // transpose is its inverse.
    const Matrix r = Matrix::rotationAxis({0.6f, 0, 0.8f}, 0.7f);
    Matrix ri = r;
    ri.inverse();
    expectNear(ri, transposed3x3(r), 1e-6f);

    const Matrix m = Matrix::scaling({2, 3, 0.5f}) * r * Matrix::translation({4, -5, 6});
    Matrix mi = m;
    mi.inverse();
    expectNear(m * mi, Matrix(), 1e-5f);
    expectNear(mi * m, Matrix(), 1e-5f);
}

TEST(MathMatrix, AxisLengths) {
    // Scaling comes first, so each of the first three rows is a rotated axis times its factor and
    // keeps the length 2, 3 or 4.
    Matrix m = Matrix::scaling({2, 3, 4}) * Matrix::rotationAxis({0, 1, 0}, 0.5f);
    expectNear(m.getAxisLengths(), {2, 3, 4}, 1e-3f);
    m.m[3] = 5;  // the fourth column is not touched
    m.scaleAxes({1, 1, 1});
    expectNear(m.getAxisLengths(), {1, 1, 1}, 1e-3f);
    EXPECT_EQ(m.m[3], 5.0f);
    Matrix zero;
    // Clears the only nonzero element of the identity's first row, leaving an axis with no
    // direction to stretch to length 7.
    zero.m[0] = 0;
    zero.scaleAxes({7, 1, 1});
    EXPECT_EQ(zero.m[0], 0.0f);  // a zero axis stays zero
}

TEST(MathThreads, ConversionsAndTransformsKeepNoSharedState) {
    // Run the operations that once shared scratch storage on several threads
    // at once; each thread must see exactly what a lone call gives.
    const WString wide(std::u16string(600, u'\u00E9') + u"\u20AC");
    const String narrowed = wide.narrow();
    Vector2 turned(1, 2);
    turned.rotate(33);
    const Matrix rot = Matrix::rotationAxis({0, 0.6f, 0.8f}, 1.1f);
    Matrix inv = rot * Matrix::translation({1, 2, 3});
    // Taken before the inversion below, so that the threads start from the same matrix that gives
    // the reference result.
    const Matrix src = inv;
    inv.inverse();

    std::vector<std::thread> threads;
    threads.reserve(4);
    std::vector<int> mismatches(4, 0);
    // The index t is captured by value because the loop goes on changing it. Each thread counts in
    // its own element of a vector that is not resized, so the counters need no lock.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                Vector2 v(1, 2);
                v.rotate(33);
                Matrix m = src;
                m.inverse();
                if (wide.narrow() != narrowed || v != turned || Matrix::rotationAxis({0, 0.6f, 0.8f}, 1.1f) != rot ||
                    m != inv)
                    ++mismatches[t];
            }
        });
    // All threads must have ended before the counters are read and before the locals they hold by
    // reference go away.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}
