/*
 * Turns pen strokes into pixels by asking how far a sample point lies from the nearest stroke's
 * centre line. glyph_distance takes the minimum over the strokes; draw_glyph compares it with the
 * pen's radii at sixteen samples per pixel, while tube_light reads its slope as a surface
 * direction. Colours travel as packed 0xRRGGBB values, which mix() blends channel by channel and
 * rebuilds through rgb(). Nothing is kept between calls.
 */
#include "strokes.h"

#include <algorithm>
#include <cmath>

namespace
{

double dist_segment(const Stroke &s, double px, double py)
{
    const double vx = s.x1 - s.x0, vy = s.y1 - s.y0;
    const double len2 = vx * vx + vy * vy;
    // t is how far along the segment the point projects; the clamp keeps it between the ends. From
    // (0,0)-(10,0), point (13,4) gives t = 1.3, cut to 1, and distance 5. A zero-length segment
    // takes t = 0 and acts as a dot.
    double t = len2 > 0 ? ((px - s.x0) * vx + (py - s.y0) * vy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = px - (s.x0 + t * vx), dy = py - (s.y0 + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

double dist_point(double px, double py, double x, double y)
{
    return std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
}

double dist_arc(const Stroke &s, double px, double py)
{
    const double cx = s.x0, cy = s.y0, r = s.x1;
    const double dx = px - cx, dy = py - cy;
    // Points on an axis count as right or top. If that quarter is not drawn but its neighbour is,
    // the end-point search below still finds the same distance, because the axis point is an end
    // of the neighbour.
    const unsigned here = dx >= 0 ? (dy <= 0 ? TopRight : BottomRight) : (dy <= 0 ? TopLeft : BottomLeft);
    if (s.quarters & here)
        return std::fabs(std::sqrt(dx * dx + dy * dy) - r);
    // Outside the arc's quarters the nearest arc point is one of its ends.
    double best = 1e9;
    if (s.quarters & (TopRight | TopLeft))
        best = std::min(best, dist_point(px, py, cx, cy - r));
    if (s.quarters & (BottomRight | BottomLeft))
        best = std::min(best, dist_point(px, py, cx, cy + r));
    if (s.quarters & (TopRight | BottomRight))
        best = std::min(best, dist_point(px, py, cx + r, cy));
    if (s.quarters & (TopLeft | BottomLeft))
        best = std::min(best, dist_point(px, py, cx - r, cy));
    return best;
}

// Returns a signed int so that mix() can subtract channels and get a negative difference.
int channel(uint32_t c, int shift)
{
    return (c >> shift) & 0xFF;
}

} // namespace

double glyph_distance(const Glyph &glyph, double x, double y)
{
    // An empty glyph keeps this large value, so no sample counts as covered.
    double best = 1e9;
    for (const Stroke &s : glyph)
        best = std::min(best, s.arc ? dist_arc(s, x, y) : dist_segment(s, x, y));
    return best;
}

double tube_light(const Glyph &glyph, double radius, double x, double y)
{
    constexpr double e = 0.25;
    const double gx = (glyph_distance(glyph, x + e, y) - glyph_distance(glyph, x - e, y)) / (2 * e);
    const double gy = (glyph_distance(glyph, x, y + e) - glyph_distance(glyph, x, y - e)) / (2 * e);
    // u runs from 0 on the centre line to 1 at the tube's edge, so radius must be above zero. On
    // the centre line the normal faces the viewer and the result is lz, 0.6.
    const double u = std::min(glyph_distance(glyph, x, y) / radius, 1.0);
    const double nx = gx * u, ny = gy * u, nz = std::sqrt(std::max(0.0, 1 - u * u));
    const double lx = -0.48, ly = -0.64, lz = 0.6; // unit length
    return nx * lx + ny * ly + nz * lz;
}

Glyph transform(const Glyph &g, double scale, double dx, double dy)
{
    Glyph out;
    for (Stroke s : g) {
        if (s.arc) {
            s.x0 = s.x0 * scale + dx;
            s.y0 = s.y0 * scale + dy;
            // A radius is scaled but not moved: with scale 2 and dx 10, radius 3 becomes 6. The
            // scale must be positive, since the quarters are not mirrored.
            s.x1 *= scale;
        } else {
            s.x0 = s.x0 * scale + dx;
            s.y0 = s.y0 * scale + dy;
            s.x1 = s.x1 * scale + dx;
            s.y1 = s.y1 * scale + dy;
        }
        out.push_back(s);
    }
    return out;
}

uint32_t rgb(int r, int g, int b)
{
    auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return (c(r) << 16) | (c(g) << 8) | c(b);
}

uint32_t mix(uint32_t a, uint32_t b, double t)
{
    auto m = [&](int shift) {
        // Rounds to nearest: 0 to 255 at t = 0.5 gives 128. Outside 0..1 this extrapolates and
        // rgb() clamps the result.
        return static_cast<int>(std::lround(channel(a, shift) + (channel(b, shift) - channel(a, shift)) * t));
    };
    return rgb(m(16), m(8), m(0));
}

uint32_t gradient(const std::vector<ColourStop> &stops, double t)
{
    if (t <= stops.front().at)
        return stops.front().colour;
    // Stops must be in ascending order and at least one must exist. Here t is above the previous
    // stop, so the divisor is positive even when two stops share a position to make a sharp colour
    // change.
    for (size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].at)
            return mix(stops[i - 1].colour, stops[i].colour,
                       (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
    return stops.back().colour;
}

void draw_glyph(Image &img, const Glyph &glyph, const Pen &pen, int x0, int y0, int x1, int y1)
{
    constexpr int kSub = 4; // 4x4 samples per pixel
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            int ink = 0, rim = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const double d = glyph_distance(glyph, x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub);
                    ink += d <= pen.radius;
                    rim += d <= pen.radius + pen.outline;
                }
            if (rim == 0)
                continue;
            uint32_t &dst = pixel(img, x, y);
            // The share of ink within the covered part is kept apart from the coverage of the
            // whole pixel. With 8 samples in the rim and 2 of them ink, the colour is a quarter
            // ink, laid on at coverage 0.5. Skipping rim == 0 above avoids a division by zero.
            const uint32_t inside = mix(pen.outline_colour, pen.ink(x + 0.5, y + 0.5), double(ink) / rim);
            const double coverage = double(rim) / (kSub * kSub);
            switch (pen.edge) {
            case Edge::Hard:
                if (rim * 2 >= kSub * kSub)
                    dst = inside;
                break;
            case Edge::Blend:
                dst = mix(dst, inside, coverage);
                break;
            case Edge::Backdrop:
                dst = mix(pen.backdrop, inside, coverage);
                break;
            }
        }
}
