/*
 * Does the arithmetic behind the engine's vectors, colours and matrices. The 2D vectors use the
 * exact square root, while 3D lengths, and through them the matrix axis functions, use a fast
 * estimate built on the bit pattern of a float. Matrix products, rotations and inverses all follow
 * the row-vector layout, so changing one sign or index order means changing the others with it.
 * Nothing here keeps mutable state outside the objects passed in, so threads working on different
 * objects do not disturb each other.
 */
#include "system/Math.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace Engine {

namespace {

// Subtracting the float's bits from this and halving negates and halves the exponent, which is
// roughly what 1/sqrt does.
constexpr std::uint32_t kInvSqrtMagic = 0xBE800000u;

// The first estimate and the tuned refinement shared by fastInvSqrt and
// Vector3::normalize; they differ only in how the shift treats the sign.
Float refine(Float x, Float y) { return y * (1.47f - 0.47f * x * y * y); }

}  // namespace

Float fastInvSqrt(Float x) {
    // For x = 4 (0x40800000) the difference is 0x7E000000, and half of that is 0x3F000000, which
    // is 0.5. For x = 2 the estimate is 0.75, refine brings it to about 0.7059 and the last step
    // to about 0.7071.
    const std::uint32_t diff = kInvSqrtMagic - std::bit_cast<std::uint32_t>(x);
    // Arithmetic shift: the sign of the wrapped difference is kept.
    const std::int32_t shifted = std::bit_cast<std::int32_t>(diff) >> 1;
    Float y = std::bit_cast<Float>(shifted);
    y = refine(x, y);
    // For x from 0 to 0.25 the difference has its top bit set, so the shifted estimate comes out
    // negative with the right magnitude. refine keeps that sign, and it is cleared here.
    y = std::bit_cast<Float>(std::bit_cast<std::uint32_t>(y) & 0x7FFFFFFFu);
    // Left to right: x * y first, so x = 0 gives 0 rather than 0 * inf.
    return y * (3.0f - x * y * y) * 0.5f;
}

Float fastSqrt(Float x) { return x * fastInvSqrt(x); }

Float safeAcos(Float x) {
    // NaN needs its own test, because it fails both range comparisons and would reach std::acos.
    if (x <= -1.0f || std::isnan(x)) return kPi;
    if (x >= 1.0f) return 0.0f;
    return std::acos(x);
}

Float sign(Float x) {
    if (x > 0) return 1.0f;
    if (x < 0) return -1.0f;
    return 0.0f;
}

// ---- Vector2 ----

Float Vector2::length() const { return std::sqrt(x * x + y * y); }

void Vector2::normalize() {
    const Float f = 1.0f / length();
    x *= f;
    y *= f;
}

void Vector2::setLength(Float len) {
    if (x == 0 && y == 0) return;
    // A negative len turns the vector round; (3, 4) set to 10 gets f = 2 and becomes (6, 8).
    const Float f = len / length();
    x *= f;
    y *= f;
}

void Vector2::rotate(Float degrees) {
    Matrix3 rot;  // local: this runs on the loader thread too
    rot.setRotation(degrees);
    *this = rot.transform(*this);
}

// ---- Vector3 ----

void Vector3::normalize() {
    const Float d = x * x + y * y + z * z;
    // Logical shift here, unlike fastInvSqrt.
    const Float y0 = std::bit_cast<Float>((kInvSqrtMagic - std::bit_cast<std::uint32_t>(d)) >> 1);
    // For d = 0 the estimate is large but finite, so the products below stay 0 instead of becoming
    // NaN. The logical shift leaves the sign bit clear, so no mask is needed.
    const Float e = refine(d, y0);
    x *= e;
    y *= e;
    z *= e;
}

void Vector3::setLength(Float len) {
    // fastSqrt returns 0 for a zero vector, so this test prevents a division by zero.
    if (x == 0 && y == 0 && z == 0) return;
    const Float f = len / fastSqrt(x * x + y * y + z * z);
    x *= f;
    y *= f;
    z *= f;
}

// The translation is added every time, so a pure direction needs a matrix whose m[12] to m[14] are
// 0.
Vector3 Vector3::transform(const Matrix& mat) const {
    const Float* m = mat.m;
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// ---- Rect ----

Rect::Rect(IntPoint pos, Int width, Int height)
    // 64-bit sums so that extreme sizes cannot overflow.
    : x1(static_cast<Float>(pos.x)),
      y1(static_cast<Float>(pos.y)),
      x2(static_cast<Float>(static_cast<LongLong>(pos.x) + width)),
      y2(static_cast<Float>(static_cast<LongLong>(pos.y) + height)) {}

// ---- DXColor ----

namespace {

constexpr Float kByteToUnit = 1.0f / 255.0f;

Float byteToUnit(UInt v, int shift) { return static_cast<Float>((v >> shift) & 0xFFu) * kByteToUnit; }

UInt unitToByte(Float c) {
    if (c >= 1.0f) return 255;
    if (!(c > 0.0f)) return 0;  // also NaN
    // Rounding to nearest gives back the same byte after unpacking and packing; 0.5 becomes 127.5
    // and then 128. The result never exceeds 255, so the shifted channels in toARGB cannot
    // overlap.
    return static_cast<UInt>(std::lround(c * 255.0f));
}

}  // namespace

DXColor::DXColor(UInt argb)
    : r(byteToUnit(argb, 16)), g(byteToUnit(argb, 8)), b(byteToUnit(argb, 0)), a(byteToUnit(argb, 24)) {}

UInt DXColor::toARGB() const {
    return (unitToByte(a) << 24) | (unitToByte(r) << 16) | (unitToByte(g) << 8) | unitToByte(b);
}

void DXColor::setRGB(UInt rgb) {
    r = byteToUnit(rgb, 16);
    g = byteToUnit(rgb, 8);
    b = byteToUnit(rgb, 0);
}

// ---- Matrix3 ----

void Matrix3::setRotation(Float degrees) {
    const Float angle = degrees * kDegToRad;
    const Float c = std::cos(angle);
    const Float s = std::sin(angle);
    // A point picks up the rows, so (1, 0) becomes (cos, -sin). All nine cells are written, which
    // also clears any translation.
    m[0] = c;
    m[1] = -s;
    m[2] = 0;
    m[3] = s;
    m[4] = c;
    m[5] = 0;
    m[6] = 0;
    m[7] = 0;
    m[8] = 1;
}

// ---- Matrix ----

void Matrix::setIdentity() { *this = Matrix(); }

Matrix Matrix::operator+(const Matrix& o) const {
    Matrix r = *this;
    r += o;
    return r;
}

Matrix& Matrix::operator+=(const Matrix& o) {
    // m[15] is summed too, so blended transforms need weights that add up to 1 (0.25 and 0.75,
    // say) to keep it at 1, as inverse() requires.
    for (int i = 0; i < 16; ++i) m[i] += o.m[i];
    return *this;
}

Matrix Matrix::multiplyScalar(Float s) const {
    Matrix r = *this;
    r *= s;
    return r;
}

Matrix& Matrix::operator*=(Float s) {
    for (Float& v : m) v *= s;
    return *this;
}

// With row vectors this matrix acts first and o second: scaling by 2 times a translation by 5
// takes x = 1 to 7, the reverse order to 12. The result is built in a local, so concatenate can
// assign it over its own operand.
Matrix Matrix::operator*(const Matrix& o) const {
    Matrix r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.m[row * 4 + col] = m[row * 4 + 0] * o.m[0 * 4 + col] + m[row * 4 + 1] * o.m[1 * 4 + col] +
                                 m[row * 4 + 2] * o.m[2 * 4 + col] + m[row * 4 + 3] * o.m[3 * 4 + col];
    return r;
}

Matrix& Matrix::concatenate(const Matrix& o) {
    *this = *this * o;
    return *this;
}

bool Matrix::operator==(const Matrix& o) const {
    // Exact comparison without tolerance; a matrix holding a NaN is not equal even to itself.
    for (int i = 0; i < 16; ++i)
        if (m[i] != o.m[i]) return false;
    return true;
}

Matrix Matrix::fromAxes(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& position) {
    Matrix r;
    const Vector3* rows[4] = {&a, &b, &c, &position};
    for (int row = 0; row < 4; ++row) {
        r.m[row * 4 + 0] = rows[row]->x;
        r.m[row * 4 + 1] = rows[row]->y;
        r.m[row * 4 + 2] = rows[row]->z;
        r.m[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
    }
    return r;
}

Matrix Matrix::translation(const Vector3& t) {
    Matrix r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

Matrix Matrix::scaling(const Vector3& s) {
    Matrix r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

// The axis should have unit length: normalising the quaternion afterwards keeps the matrix a pure
// rotation, but a longer or shorter axis changes the angle. A quarter turn about (0, 0, 1) takes
// (1, 0, 0) to (0, 1, 0), the opposite sense to Matrix3::setRotation.
Matrix Matrix::rotationAxis(const Vector3& axis, Float radians) {
    // Locals only: the loader thread builds meshes while the main thread draws.
    const Float h = -radians * 0.5f;
    const Float s = std::sin(h);
    Float qx = axis.x * s;
    Float qy = axis.y * s;
    Float qz = axis.z * s;
    Float qw = std::cos(h);
    const Float len = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    qx /= len;
    qy /= len;
    qz /= len;
    qw /= len;

    const Float xx = qx * qx, yy = qy * qy, zz = qz * qz;
    const Float xy = qx * qy, xz = qx * qz, yz = qy * qz;
    const Float xw = qx * qw, yw = qy * qw, zw = qz * qw;

    Matrix r;
    // These cells are laid out for column vectors; the negated half angle above makes them turn
    // the right way for row vectors, so the two must change together.
    r.m[0] = 1 - 2 * (yy + zz);
    r.m[1] = 2 * (xy - zw);
    r.m[2] = 2 * (xz + yw);
    r.m[3] = 0;
    r.m[4] = 2 * (xy + zw);
    r.m[5] = 1 - 2 * (xx + zz);
    r.m[6] = 2 * (yz - xw);
    r.m[7] = 0;
    r.m[8] = 2 * (xz - yw);
    r.m[9] = 2 * (yz + xw);
    r.m[10] = 1 - 2 * (xx + yy);
    r.m[11] = 0;
    r.m[12] = 0;
    r.m[13] = 0;
    r.m[14] = 0;
    r.m[15] = 1;
    return r;
}

Matrix& Matrix::inverse() {
    const Matrix src = *this;  // local copy: safe on any thread
    const Float* S = src.m;
    // Only the upper 3 by 3 block enters the determinant, which is enough because the last column
    // is taken to be (0, 0, 0, 1).
    const Float det = S[0] * (S[5] * S[10] - S[6] * S[9]) - S[1] * (S[4] * S[10] - S[6] * S[8]) +
                      S[2] * (S[4] * S[9] - S[5] * S[8]);
    const Float f = 1.0f / det;

    m[0] = (S[5] * S[10] - S[6] * S[9]) * f;
    m[1] = -(S[1] * S[10] - S[2] * S[9]) * f;
    m[2] = (S[1] * S[6] - S[2] * S[5]) * f;
    m[4] = -(S[4] * S[10] - S[6] * S[8]) * f;
    m[5] = (S[0] * S[10] - S[2] * S[8]) * f;
    m[6] = -(S[0] * S[6] - S[2] * S[4]) * f;
    m[8] = (S[4] * S[9] - S[5] * S[8]) * f;
    m[9] = -(S[0] * S[9] - S[1] * S[8]) * f;
    m[10] = (S[0] * S[5] - S[1] * S[4]) * f;
    m[3] = m[7] = m[11] = 0;
    m[15] = 1;
    // Uses the inverted cells just written, so it must follow them: the old translation is sent
    // through the new block and negated. With scale 2 and translation 6 on x, m[0] is 0.5 and
    // m[12] is -3.
    m[12] = -(S[12] * m[0] + S[13] * m[4] + S[14] * m[8]);
    m[13] = -(S[12] * m[1] + S[13] * m[5] + S[14] * m[9]);
    m[14] = -(S[12] * m[2] + S[13] * m[6] + S[14] * m[10]);
    return *this;
}

// Lengths are never negative, so a mirrored axis cannot be told from a plain one.
Vector3 Matrix::getAxisLengths() const {
    Vector3 r;
    Float* out[3] = {&r.x, &r.y, &r.z};
    for (int row = 0; row < 3; ++row) {
        const Float* v = m + row * 4;
        *out[row] = fastSqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }
    return r;
}

void Matrix::scaleAxes(const Vector3& lengths) {
    const Float len[3] = {lengths.x, lengths.y, lengths.z};
    for (int row = 0; row < 3; ++row) {
        Float* v = m + row * 4;
        Vector3 axis(v[0], v[1], v[2]);
        // The length is a target, not a factor: a row of length 2 given 3 ends at about 3, not 6.
        // A zero row has no direction and stays zero.
        axis.setLength(len[row]);
        v[0] = axis.x;
        v[1] = axis.y;
        v[2] = axis.z;
    }
}

}  // namespace Engine
