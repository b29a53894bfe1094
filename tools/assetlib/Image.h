#pragma once
// An RGBA picture with a small drawing kit: flat fills, gradients, rounded
// rectangles, ellipses, polygons, thick lines and outlines, all anti-aliased
// and blended source-over. Coordinates are pixels, y down; a pixel's centre
// is at (x + 0.5, y + 0.5), so fillRect({0, 0, 2, 1}) covers exactly two
// pixels.
#include <cstdint>
#include <vector>

namespace assets {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;

    // 0xRRGGBB, opaque.
    static constexpr Color rgb(std::uint32_t v) {
        return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v),
                255};
    }
    // 0xAARRGGBB.
    static constexpr Color argb(std::uint32_t v) {
        return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v),
                static_cast<std::uint8_t>(v >> 24)};
    }
    constexpr Color withAlpha(std::uint8_t alpha) const { return {r, g, b, alpha}; }
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kTransparent{0, 0, 0, 0};

// Component-wise mix; t = 0 gives a, t = 1 gives b.
Color mix(Color a, Color b, float t);

struct Point {
    float x = 0, y = 0;
};

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    float right() const { return x + w; }
    float bottom() const { return y + h; }
    Rect inset(float d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
    Rect moved(float dx, float dy) const { return {x + dx, y + dy, w, h}; }
};

// What a shape is filled with: one colour, or a linear blend between two
// colours along x or y, clamped outside [from, to].
struct Paint {
    enum class Kind { Solid, Vertical, Horizontal };
    Kind kind = Kind::Solid;
    Color first, second;
    float from = 0, to = 1;

    Paint() = default;
    Paint(Color c) : first(c), second(c) {}  // NOLINT: a colour is a paint
    static Paint vertical(Color top, Color bottom, float y0, float y1) { return {Kind::Vertical, top, bottom, y0, y1}; }
    static Paint horizontal(Color left, Color right, float x0, float x1) {
        return {Kind::Horizontal, left, right, x0, x1};
    }
    Color at(float x, float y) const;

private:
    Paint(Kind k, Color a, Color b, float f, float t) : kind(k), first(a), second(b), from(f), to(t) {}
};

class Image {
public:
    Image() = default;
    Image(int width, int height, Color fill = kTransparent);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Row-major, top row first.
    const std::vector<Color>& pixels() const { return m_pixels; }
    Color pixel(int x, int y) const {
        return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)];
    }
    void setPixel(int x, int y, Color c);

    void fill(const Paint& paint);
    // Source-over with the colour's alpha scaled by coverage (0..1); pixels
    // outside the picture are ignored.
    void blend(int x, int y, Color c, float coverage = 1.0f);

    void fillRect(Rect r, const Paint& paint);
    void fillRoundRect(Rect r, float radius, const Paint& paint);
    // A band of the given width just inside the (rounded) rectangle's edge.
    void strokeRoundRect(Rect r, float radius, float width, const Paint& paint);
    void strokeRect(Rect r, float width, const Paint& paint) { strokeRoundRect(r, 0, width, paint); }
    void fillEllipse(float cx, float cy, float rx, float ry, const Paint& paint);
    void strokeEllipse(float cx, float cy, float rx, float ry, float width, const Paint& paint);
    void fillCircle(float cx, float cy, float r, const Paint& paint) { fillEllipse(cx, cy, r, r, paint); }
    // Any simple polygon, points in either order.
    void fillPolygon(const std::vector<Point>& points, const Paint& paint);
    // A band of the given width centred on the polygon's closed outline.
    void strokePolygon(const std::vector<Point>& points, float width, const Paint& paint);
    // A line with round caps.
    void drawLine(Point a, Point b, float width, const Paint& paint);

    // Draws another picture with its top-left corner at (x, y), source-over.
    void draw(const Image& src, int x, int y);
    // Replaces the pixels of a rectangle with another picture's (no blending).
    void copyFrom(const Image& src, int x, int y);
    // The part of the picture inside the rectangle, as a new picture.
    Image crop(int x, int y, int w, int h) const;

private:
    template <class Distance>
    void cover(float x0, float y0, float x1, float y1, const Paint& paint, Distance distance);

    int m_width = 0;
    int m_height = 0;
    std::vector<Color> m_pixels;
};

}  // namespace assets
