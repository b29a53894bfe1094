/*
 * Software drawing on an array of colours with straight, not premultiplied, alpha. Each filled or
 * stroked shape hands a bounding box and a distance function to cover, which turns the distance at
 * a pixel's centre into coverage, asks the paint for its colour there and passes both to blend.
 * Strokes reuse the fill distances and bend them into a band. Writes outside the picture are
 * dropped by setPixel and blend, so callers need not clip.
 */
#include "Image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace assets {

namespace {

std::uint8_t lerpByte(std::uint8_t a, std::uint8_t b, float t) {
    // The difference is taken in float so that it may go negative: 200 to 100 at t = 0.25 gives
    // 175.
    return static_cast<std::uint8_t>(std::lround(a + (static_cast<float>(b) - a) * t));
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Signed distances (negative inside) of the shapes below, in pixels.

float roundRectDistance(float px, float py, const Rect& r, float radius) {
    float hx = r.w / 2, hy = r.h / 2;
    radius = std::clamp(radius, 0.0f, std::min(hx, hy));
    // qx and qy are measured from the inner box left when the radius is taken off each side, and
    // the radius comes off again at the end. For a 10x10 box at the origin with radius 2, the
    // point (9.5, 9.5) has qx = qy = 1.5 and lies about 0.12 outside.
    float qx = std::fabs(px - (r.x + hx)) - (hx - radius);
    float qy = std::fabs(py - (r.y + hy)) - (hy - radius);
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// A close approximation of the distance to an ellipse's outline: exact for a
// circle and good near the outline, which is all the anti-aliasing needs.
float ellipseDistance(float px, float py, float cx, float cy, float rx, float ry) {
    float dx = px - cx, dy = py - cy;
    float k0 = std::hypot(dx / rx, dy / ry);
    float k1 = std::hypot(dx / (rx * rx), dy / (ry * ry));
    // k1 is 0 at the centre, where the division below would fail; the nearest outline there is the
    // smaller radius away.
    if (k1 == 0) return -std::min(rx, ry);
    return k0 * (k0 - 1) / k1;
}

float segmentDistance(float px, float py, Point a, Point b) {
    float abx = b.x - a.x, aby = b.y - a.y;
    float apx = px - a.x, apy = py - a.y;
    float len2 = abx * abx + aby * aby;
    // Clamping t to the segment gives round ends, and coinciding points use t = 0 rather than
    // dividing by zero.
    float t = len2 > 0 ? clamp01((apx * abx + apy * aby) / len2) : 0.0f;
    return std::hypot(apx - abx * t, apy - aby * t);
}

// Distance to the closed outline, negative inside (even-odd rule).
float polygonDistance(float px, float py, const std::vector<Point>& pts) {
    float best = INFINITY;
    bool inside = false;
    // j trails i and starts at the last point, so the first edge closes the outline.
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const Point& a = pts[j];
        const Point& b = pts[i];
        best = std::min(best, segmentDistance(px, py, a, b));
        // The strict test on both ends makes an outline that passes through a vertex at this
        // height toggle once, and keeps horizontal edges away from the division by b.y - a.y.
        if ((a.y > py) != (b.y > py)) {
            float xCross = a.x + (py - a.y) * (b.x - a.x) / (b.y - a.y);
            if (px < xCross) inside = !inside;
        }
    }
    return inside ? -best : best;
}

}  // namespace

Color mix(Color a, Color b, float t) {
    t = clamp01(t);
    return {lerpByte(a.r, b.r, t), lerpByte(a.g, b.g, t), lerpByte(a.b, b.b, t), lerpByte(a.a, b.a, t)};
}

Color Paint::at(float x, float y) const {
    switch (kind) {
        case Kind::Solid: return first;
        // Equal ends would divide by zero, so the first colour is used throughout.
        case Kind::Vertical: return to == from ? first : mix(first, second, (y - from) / (to - from));
        case Kind::Horizontal: return to == from ? first : mix(first, second, (x - from) / (to - from));
    }
    return first;
}

Image::Image(int width, int height, Color fill) : m_width(width), m_height(height) {
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        throw std::invalid_argument("image size out of range");
    m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

void Image::setPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)] = c;
}

void Image::fill(const Paint& paint) {
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) setPixel(x, y, paint.at(x + 0.5f, y + 0.5f));
}

void Image::blend(int x, int y, Color c, float coverage) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    float sa = c.a / 255.0f * clamp01(coverage);
    if (sa <= 0) return;
    Color& d = m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)];
    float da = d.a / 255.0f;
    float oa = sa + da * (1 - sa);
    auto channel = [&](std::uint8_t s, std::uint8_t dst) {
        // Stored colours are not premultiplied, so the sum is divided by the resulting alpha,
        // which is above 0 because sa is. Opaque white at half coverage over a transparent pixel
        // stays white with alpha 128; over opaque black it gives an opaque grey of 128.
        float v = (s * sa + dst * da * (1 - sa)) / oa;
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
    };
    d = {channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b), static_cast<std::uint8_t>(std::lround(oa * 255))};
}

// Walks the pixels of a bounding box and blends the paint with the coverage
// that a signed distance at the pixel's centre gives: a one-pixel soft edge.
template <class Distance>
void Image::cover(float x0, float y0, float x1, float y1, const Paint& paint, Distance distance) {
    // One extra pixel on each side leaves room for the soft edge; clipping to the picture makes
    // the loops empty for a shape wholly outside.
    int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
    int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    int ix1 = std::min(m_width, static_cast<int>(std::ceil(x1)) + 1);
    int iy1 = std::min(m_height, static_cast<int>(std::ceil(y1)) + 1);
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            // A distance of -0.5 or less gives full coverage, 0 gives half and 0.5 or more none.
            float c = clamp01(0.5f - distance(px, py));
            if (c > 0) blend(x, y, paint.at(px, py), c);
        }
    }
}

void Image::fillRect(Rect r, const Paint& paint) {
    // Box distance along each axis separately, so whole-pixel edges are crisp.
    cover(r.x, r.y, r.right(), r.bottom(), paint, [&](float px, float py) {
        float dx = std::fabs(px - (r.x + r.w / 2)) - r.w / 2;
        float dy = std::fabs(py - (r.y + r.h / 2)) - r.h / 2;
        return std::max(dx, dy);
    });
}

void Image::fillRoundRect(Rect r, float radius, const Paint& paint) {
    if (radius <= 0) return fillRect(r, paint);
    cover(r.x, r.y, r.right(), r.bottom(), paint,
          [&](float px, float py) { return roundRectDistance(px, py, r, radius); });
}

void Image::strokeRoundRect(Rect r, float radius, float width, const Paint& paint) {
    cover(r.x, r.y, r.right(), r.bottom(), paint, [&](float px, float py) {
        float d = radius > 0
                      ? roundRectDistance(px, py, r, radius)
                      : std::max(std::fabs(px - (r.x + r.w / 2)) - r.w / 2, std::fabs(py - (r.y + r.h / 2)) - r.h / 2);
        // Combines the shape with the outside of a copy shrunk by width. With width 2, d = -1
        // gives -1 (full), d = -2 gives 0 (half) and d = -3 gives 1 (none).
        return std::max(d, -(d + width));
    });
}

void Image::fillEllipse(float cx, float cy, float rx, float ry, const Paint& paint) {
    // The distance divides by both radii, so a flat ellipse is skipped.
    if (rx <= 0 || ry <= 0) return;
    cover(cx - rx, cy - ry, cx + rx, cy + ry, paint,
          [&](float px, float py) { return ellipseDistance(px, py, cx, cy, rx, ry); });
}

void Image::strokeEllipse(float cx, float cy, float rx, float ry, float width, const Paint& paint) {
    if (rx <= 0 || ry <= 0) return;
    cover(cx - rx, cy - ry, cx + rx, cy + ry, paint, [&](float px, float py) {
        float d = ellipseDistance(px, py, cx, cy, rx, ry);
        return std::max(d, -(d + width));
    });
}

void Image::fillPolygon(const std::vector<Point>& points, const Paint& paint) {
    if (points.size() < 3) return;
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Point& p : points) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    cover(x0, y0, x1, y1, paint, [&](float px, float py) { return polygonDistance(px, py, points); });
}

void Image::strokePolygon(const std::vector<Point>& points, float width, const Paint& paint) {
    // Two points are enough here: the closing edge runs back over the same segment.
    if (points.size() < 2) return;
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Point& p : points) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    float half = width / 2;
    // The distance loses its sign in the fabs, so the band spreads half its width to either side,
    // and the box grows to match.
    cover(x0 - half, y0 - half, x1 + half, y1 + half, paint,
          [&](float px, float py) { return std::fabs(polygonDistance(px, py, points)) - half; });
}

void Image::drawLine(Point a, Point b, float width, const Paint& paint) {
    float half = width / 2;
    cover(std::min(a.x, b.x) - half, std::min(a.y, b.y) - half, std::max(a.x, b.x) + half, std::max(a.y, b.y) + half,
          paint, [&](float px, float py) { return segmentDistance(px, py, a, b) - half; });
}

void Image::draw(const Image& src, int x, int y) {
    for (int sy = 0; sy < src.height(); ++sy)
        for (int sx = 0; sx < src.width(); ++sx) blend(x + sx, y + sy, src.pixel(sx, sy));
}

void Image::copyFrom(const Image& src, int x, int y) {
    for (int sy = 0; sy < src.height(); ++sy)
        for (int sx = 0; sx < src.width(); ++sx) setPixel(x + sx, y + sy, src.pixel(sx, sy));
}

// The result measures w by h: parts beyond this picture stay transparent, and a size the
// constructor refuses throws.
Image Image::crop(int x, int y, int w, int h) const {
    Image out(w, h);
    for (int sy = 0; sy < h; ++sy)
        for (int sx = 0; sx < w; ++sx)
            if (x + sx >= 0 && y + sy >= 0 && x + sx < m_width && y + sy < m_height)
                out.setPixel(sx, sy, pixel(x + sx, y + sy));
    return out;
}

}  // namespace assets
