// The twister's texture: the KELVRA wordmark in bevelled chrome on a dark bar
// with gold rims. The twister shows every pixel of it (white is not
// transparent there), so the bar itself is part of the picture; 70 rows fit
// the work surface's drawn area.
//
// The wordmark has letterforms of its own, unlike the scroller's rounded
// font: flat, slanted polygons with wedge-cut ends, chamfered corners, the
// R's leg running out into a swash under the A, and a bevel lit from the
// upper left. Its strokes are thick enough to survive the twister squeezing
// a face to a few rows.
//
// The twister lightens a face by up to +256 a channel, so a light colour
// turns white long before the face is fully lit. Every colour here keeps at
// least one channel low: the letters and rims stay coloured on the lit face
// and, being bright in the other channels, still read on the dark one. Only
// the few pixels of the glints are white, as glints are.
#include "strokes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr int kWidth = 320, kHeight = 70;
constexpr int kSub = 4;                // samples per pixel along each axis
constexpr double kTop = 9, kBase = 51; // the letters' top and baseline
constexpr double kSlant = 0.2;         // x shift per row above the baseline
constexpr double kBevel = 2.75;        // bevel width in pixels
constexpr double kOutline = 1.75;      // dark rim around the letters
constexpr double kShadow = 3;          // drop shadow offset, right and down

struct Point {
    double x, y;
};
using Polygon = std::vector<Point>;

// A letter: filled polygons, minus cut polygons (its counters).
struct Letter {
    std::vector<Polygon> fill, cut;
};

// Crossing test, so a polygon may be concave.
bool inside(const Polygon &p, double x, double y)
{
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const Point a = p[i], b = p[j];
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y))
            in = !in;
    }
    return in;
}

bool inside(const Letter &l, double x, double y)
{
    auto any = [&](const std::vector<Polygon> &ps) {
        return std::any_of(ps.begin(), ps.end(), [&](const Polygon &p) { return inside(p, x, y); });
    };
    return any(l.fill) && !any(l.cut);
}

// Letter shapes on a box of the given width and the letter height, origin at
// the top left, before the slant; s is the stem, h the bar thickness.
constexpr double H = kBase - kTop, s = 10, h = 9;

Letter letter_k(double w)
{
    return {{{{0, 3}, {s, 0}, {s, H}, {0, H}},
             {{s, 17}, {w - 15, 0}, {w + 1, 0}, {s + 5, 28}},
             {{s + 6, 20}, {s + 15, 14}, {w, H}, {w - 13, H}}},
            {}};
}

Letter letter_e(double w)
{
    return {{{{0, 3}, {3, 0}, {w, 0}, {w - 5, h}, {0, h}},
             {{0, 0}, {s, 0}, {s, H}, {0, H}},
             {{0, 16.5}, {w - 7, 16.5}, {w - 10, 25.5}, {0, 25.5}},
             {{0, H - h}, {w - 5, H - h}, {w, H}, {0, H}}},
            {}};
}

Letter letter_l(double w)
{
    return {{{{0, 5}, {s, 0}, {s, H}, {0, H}}, {{0, H - h}, {w - 5, H - h}, {w, H}, {0, H}}}, {}};
}

Letter letter_v(double w)
{
    const double m = w / 2;
    return {{{{-1, 0}, {13, 0}, {m + 6, H}, {m - 6, H}}, {{w - 13, 0}, {w + 1, 0}, {m + 6, H}, {m - 6, H}}},
            {}};
}

// The R's leg sweeps out past its box into a tapering swash along the
// baseline, under the letter that follows, to the end of the bar.
Letter letter_r(double w, double swash_end)
{
    return {
        {{{0, 0}, {w - 7, 0}, {w, 7}, {w, 19}, {w - 7, 26}, {0, 26}},
         {{0, 0}, {s, 0}, {s, H}, {0, H}},
         {{w - 23, 24}, {w - 11, 24}, {w + 6, H + 2}, {w - 6, H + 2}},
         {{w - 8, H},
          {w + 8, H},
          {w + 22, H + 2.5},
          {swash_end, H + 5},
          {w + 10, H + 11.5},
          {w - 10, H + 11}}},
        {{{s, h}, {w - s - 3, h}, {w - s, h + 3}, {w - s, 26 - h - 3}, {w - s - 3, 26 - h}, {s, 26 - h}}}};
}

Letter letter_a(double w)
{
    const double m = w / 2;
    return {{{{0, H}, {m - 8, 0}, {m + 8, 0}, {w, H}, {w - 12, H}, {w - 16, 32}, {16, 32}, {12, H}}},
            {{{m - 2.5, 11}, {m + 2.5, 11}, {m + 7, 24}, {m - 7, 24}}}};
}

// Places a letter: moved to x, down to the letter top, and slanted.
Letter placed(Letter l, double x)
{
    for (auto *ps : {&l.fill, &l.cut})
        for (Polygon &p : *ps)
            for (Point &q : p)
                q = {x + q.x + (H - q.y) * kSlant, kTop + q.y};
    return l;
}

std::vector<Letter> wordmark()
{
    return {placed(letter_k(46), 10),  placed(letter_e(38), 60),       placed(letter_l(34), 101),
            placed(letter_v(52), 129), placed(letter_r(44, 128), 184), placed(letter_a(50), 235)};
}

// Gold rims, bevelled, around a deep blue-violet body that darkens toward
// them, with a faint horizon of its own at mid-height.
uint32_t plate(int y)
{
    const int edge = std::min(y, kHeight - 1 - y);
    const bool upper = y < kHeight / 2;
    switch (edge) {
    case 0:
        return upper ? rgb(255, 216, 0) : rgb(150, 78, 0);
    case 1:
        return rgb(236, 160, 0);
    case 2:
        return upper ? rgb(170, 96, 0) : rgb(255, 196, 0);
    case 3:
        return rgb(24, 0, 30);
    default:
        break;
    }
    static const std::vector<ColourStop> body = {{0.0, rgb(4, 0, 28)},
                                                 {0.47, rgb(30, 0, 86)},
                                                 {0.5, rgb(12, 0, 44)},
                                                 {0.53, rgb(24, 0, 70)},
                                                 {1.0, rgb(4, 0, 28)}};
    return gradient(body, (y - 4) / double(kHeight - 9));
}

// Chrome: a blue sky reflected above the horizon, glowing gold below. The
// horizon itself is a one-pixel pale line, with the gold darkest just under
// it, as a polished surface shows where it turns away from the light.
constexpr double kHorizon = 31; // the pixel row of the pale line

uint32_t chrome(double y)
{
    static const std::vector<ColourStop> sky = {
        {kTop, rgb(0, 40, 160)}, {21.6, rgb(0, 116, 236)}, {kHorizon, rgb(0, 214, 255)}};
    static const std::vector<ColourStop> gold = {
        {kHorizon + 1, rgb(48, 12, 0)}, {kHorizon + 2.5, rgb(64, 18, 0)}, {36, rgb(196, 84, 0)},
        {44, rgb(246, 164, 0)},         {kBase, rgb(255, 226, 0)},
    };
    if (y < kHorizon)
        return gradient(sky, y);
    if (y < kHorizon + 1)
        return rgb(170, 240, 255);
    return gradient(gold, y);
}

// The samples, kSub to a pixel each way, inside the wordmark.
struct Mask {
    int w = kWidth * kSub, h = kHeight * kSub;
    std::vector<char> in;
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && in[size_t(y * w + x)]; }
};

Mask rasterise(const std::vector<Letter> &letters)
{
    Mask m;
    m.in.assign(size_t(m.w * m.h), 0);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            const double px = (x + 0.5) / kSub, py = (y + 0.5) / kSub;
            m.in[size_t(y * m.w + x)] = std::any_of(letters.begin(), letters.end(),
                                                    [&](const Letter &l) { return inside(l, px, py); });
        }
    return m;
}

// Steps from a sample toward (dx, dy) until the mask's state changes; the
// distance in pixels, or limit when it does not within it.
double run(const Mask &m, int x, int y, int dx, int dy, double limit)
{
    const bool from = m.at(x, y);
    const int steps = int(limit * kSub);
    for (int k = 1; k <= steps; ++k)
        if (m.at(x + k * dx, y + k * dy) != from)
            return double(k) / kSub;
    return limit;
}

uint32_t sample(const Mask &m, int x, int y)
{
    const double py = (y + 0.5) / kSub;
    const uint32_t back = plate(y / kSub);
    if (!m.at(x, y)) {
        // A dark rim hugging the letters, and their shadow on the bar.
        double near = kOutline;
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}})
            near = std::min(near, run(m, x, y, dx, dy, kOutline) * (dx && dy ? 1.41 : 1.0));
        if (near < kOutline)
            return rgb(8, 0, 26);
        const int off = int(kShadow * kSub);
        return m.at(x - off, y - off) ? mix(back, rgb(0, 0, 8), 0.75) : back;
    }
    const uint32_t face = chrome(py);
    const bool sky = py < kHorizon + 1;
    // The bevel: edges facing the upper left catch the light, the others
    // fall into shade; the nearer the edge, the stronger.
    const double lit = std::min(run(m, x, y, -1, -1, kBevel) * 1.41, run(m, x, y, 0, -1, kBevel)),
                 dark = std::min(run(m, x, y, 1, 1, kBevel) * 1.41, run(m, x, y, 0, 1, kBevel));
    if (lit < kBevel && lit <= dark)
        return mix(face, sky ? rgb(20, 226, 255) : rgb(255, 232, 36), 0.85 - 0.4 * lit / kBevel);
    if (dark < kBevel)
        return mix(face, sky ? rgb(0, 14, 80) : rgb(110, 30, 0), 0.8 - 0.3 * dark / kBevel);
    return face;
}

// A small four-pointed star: one white pixel, arms fading over two.
void glint(Image &img, int x, int y)
{
    const uint32_t white = rgb(255, 255, 244);
    pixel(img, x, y) = white;
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        pixel(img, x + dx, y + dy) = mix(pixel(img, x + dx, y + dy), white, 0.7);
        pixel(img, x + 2 * dx, y + 2 * dy) = mix(pixel(img, x + 2 * dx, y + 2 * dy), white, 0.3);
    }
}

} // namespace

Image make_logo()
{
    const Mask m = rasterise(wordmark());
    Image img = make_image(kWidth, kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            int r = 0, g = 0, b = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const uint32_t c = sample(m, x * kSub + sx, y * kSub + sy);
                    r += int(c >> 16), g += int((c >> 8) & 0xFF), b += int(c & 0xFF);
                }
            constexpr int n = kSub * kSub;
            pixel(img, x, y) = rgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n);
        }
    // Glints where the light catches a corner: the K's stem, the E's top
    // arm, the A's apex.
    for (auto [x, y] : {std::pair{22, 11}, {103, 10}, {263, 10}})
        glint(img, x, y);
    return img;
}
