#pragma once
// The small value types that positions, sizes, colours and transforms travel
// in: plain copyable values whose operations never throw. Matrices use row
// vectors (a point is multiplied from the left), so the translation sits in
// the last row, the same layout the renderer hands to the device.
#include "system/Types.h"

namespace Engine {

struct Matrix;

// Approximate 1/sqrt(x): the bit-trick estimate, one tuned refinement and one
// Newton step. Animations and the sound volume curve rely on these exact
// constants, so keep them.
Float fastInvSqrt(Float x);
// x * fastInvSqrt(x); 0 for 0.
Float fastSqrt(Float x);
// acos clamped to its domain: pi for x <= -1 or NaN, 0 for x >= 1.
Float safeAcos(Float x);
// 1, -1 or 0 (also 0 for NaN).
Float sign(Float x);

constexpr Float kPi = 3.1415927f;
constexpr Float kDegToRad = 0.017453292f;

// A point or a direction on the 800 by 600 virtual screen (y grows downwards).
struct Vector2 {
    Float x = 0;
    Float y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(Float _x, Float _y) : x(_x), y(_y) {}

    Float length() const;
    // No zero test: the caller passes a non-zero vector.
    void normalize();
    // A zero vector stays zero.
    void setLength(Float len);
    // Rotates in place; on the screen a positive angle turns counter-clockwise
    // as seen, so (1, 0) rotated by 90 becomes (0, -1).
    void rotate(Float degrees);

    // Adds in place and returns a copy of the new value.
    Vector2 operator+=(const Vector2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vector2& operator*=(Float s) {
        x *= s;
        y *= s;
        return *this;
    }
    // Multiplies by the reciprocal, as the rest of the engine expects.
    Vector2 operator/(Float s) const {
        const Float f = 1.0f / s;
        return {x * f, y * f};
    }
    Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    Vector2 operator-() const { return {-x, -y}; }
    Vector2 operator*(Float s) const { return {x * s, y * s}; }
    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2& o) const { return !(*this == o); }
};

// A point or a direction in 3D.
struct Vector3 {
    Float x = 0;
    Float y = 0;
    Float z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(Float _x, Float _y, Float _z) : x(_x), y(_y), z(_z) {}

    // Fast normalisation (one refinement step: lengths within a few per
    // mille of 1); the zero vector stays zero.
    void normalize();
    // Scales to len using fastSqrt; the zero vector stays zero.
    void setLength(Float len);
    // (x, y, z, 1) times m, without division by w.
    Vector3 transform(const Matrix& m) const;

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator*(Float s) const { return {x * s, y * s, z * s}; }
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3& o) const { return !(*this == o); }
};

// An integer position, as window and pixel coordinates come.
struct IntPoint {
    Int x = 0;
    Int y = 0;
};

// Left, top, right, bottom. Half-open: the left and top edges belong to the
// rectangle, the right and bottom edges do not.
struct Rect {
    Float x1 = 0;
    Float y1 = 0;
    Float x2 = 0;
    Float y2 = 0;

    constexpr Rect() = default;
    constexpr Rect(Float _x1, Float _y1, Float _x2, Float _y2) : x1(_x1), y1(_y1), x2(_x2), y2(_y2) {}
    // From a position and a size; the sums are taken in integers.
    Rect(IntPoint pos, Int width, Int height);

    bool contains(const Vector2& p) const { return x1 <= p.x && p.x < x2 && y1 <= p.y && p.y < y2; }
    bool operator==(const Rect& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

// A colour with channels nominally 0..1; values outside stay as they are
// until packing clamps them. Packed form: alpha in bits 24-31, then red,
// green, blue.
struct DXColor {
    Float r = 0;
    Float g = 0;
    Float b = 0;
    Float a = 0;

    constexpr DXColor() = default;
    constexpr DXColor(Float _r, Float _g, Float _b, Float _a) : r(_r), g(_g), b(_b), a(_a) {}
    // From a packed 0xAARRGGBB value.
    explicit DXColor(UInt argb);

    // The packed colour; every colour handed to the device goes through this.
    UInt toARGB() const;
    // Red, green and blue from a packed 0xRRGGBB value; the top byte is
    // ignored and alpha keeps its value.
    void setRGB(UInt rgb);

    DXColor operator+(const DXColor& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    DXColor operator-(const DXColor& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    DXColor& operator+=(const DXColor& o) {
        r += o.r;
        g += o.g;
        b += o.b;
        a += o.a;
        return *this;
    }
    DXColor& operator-=(const DXColor& o) {
        r -= o.r;
        g -= o.g;
        b -= o.b;
        a -= o.a;
        return *this;
    }
    DXColor operator*(Float s) const { return {r * s, g * s, b * s, a * s}; }
    DXColor operator/(Float s) const {
        const Float f = 1.0f / s;
        return {r * f, g * f, b * f, a * f};
    }
    bool operator==(const DXColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const DXColor& o) const { return !(*this == o); }
};

// 3 by 3 for 2D transforms of controls, row by row; a point (x, y, 1) is
// multiplied from the left, so m[6] and m[7] hold the translation.
struct Matrix3 {
    Float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    constexpr Matrix3() = default;

    void setRotation(Float degrees);
    Vector2 transform(const Vector2& p) const {
        return {m[0] * p.x + m[3] * p.y + m[6], m[1] * p.x + m[4] * p.y + m[7]};
    }
};

// 4 by 4, row by row; a point (x, y, z, 1) is multiplied from the left, rows
// 0 to 2 are the transformed axes and m[12]..m[14] the translation. A new
// matrix is the identity.
struct Matrix {
    Float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr Matrix() = default;

    Float& operator[](int i) { return m[i]; }
    Float operator[](int i) const { return m[i]; }
    const Float* data() const { return m; }

    void setIdentity();

    Matrix operator+(const Matrix& o) const;
    Matrix& operator+=(const Matrix& o);
    Matrix multiplyScalar(Float s) const;
    Matrix& operator*=(Float s);
    // this x other: row r of the result is row r of this times other.
    Matrix operator*(const Matrix& o) const;
    // this = this x other.
    Matrix& concatenate(const Matrix& o);
    bool operator==(const Matrix& o) const;
    bool operator!=(const Matrix& o) const { return !(*this == o); }

    // Rows (a, 0), (b, 0), (c, 0), (position, 1).
    static Matrix fromAxes(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& position);
    static Matrix translation(const Vector3& t);
    static Matrix scaling(const Vector3& s);
    // Rotation by the angle about the axis (through a normalised quaternion).
    static Matrix rotationAxis(const Vector3& axis, Float radians);

    // Inverts in place; only for matrices whose last column is (0, 0, 0, 1).
    // A singular matrix is not detected.
    Matrix& inverse();
    // Lengths of the three axis rows (fastSqrt).
    Vector3 getAxisLengths() const;
    // Scales each axis row to the given length (Vector3::setLength); the last
    // column stays.
    void scaleAxes(const Vector3& lengths);
};

}  // namespace Engine
