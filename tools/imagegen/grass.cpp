// The grass tile for the row at the bottom of the window: three rows of
// curved blades (dark, blue and tall at the back, bright-tipped and short in front) over
// a dense turf and a strip of earth with grit. White above the blades lets
// the sky show through. The tile repeats every 128 pixels, so everything
// that crosses an edge wraps to the other side. The blades gather in clumps
// of uneven width and height at uneven spacing, so the top edge rises and
// falls without a beat of its own, and two clumps of one height share the
// top, so no single one marks the repeat. No accent of another colour: a
// lone one would show as a dot every 128 px.
#include "strokes.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kWidth = 128, kHeight = 80;
constexpr int kTurfTop = 40, kEarthTop = 62;

// Small deterministic generator, so the tile is the same on every machine.
struct Random {
    uint32_t state;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
};

uint32_t &at(Image &img, int x, int y)
{
    return pixel(img, ((x % kWidth) + kWidth) % kWidth, y);
}

int noise(int x, int y, int amount)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<int>((h >> 16) % static_cast<uint32_t>(2 * amount + 1)) - amount;
}

uint32_t shade(uint32_t c, int d)
{
    return rgb(((c >> 16) & 0xFF) + d, ((c >> 8) & 0xFF) + d, (c & 0xFF) + d);
}

void earth(Image &img, Random &rnd)
{
    static const std::vector<ColourStop> soil = {{0.0, rgb(122, 80, 44)}, {1.0, rgb(72, 44, 26)}};
    for (int y = kEarthTop - 4; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            at(img, x, y) =
                shade(gradient(soil, (y - kEarthTop) / double(kHeight - kEarthTop)), noise(x, y, 9));
    // Grit: one pebble in each 8-pixel stretch, placed and tinted at random,
    // small and close to the soil's own colour.
    for (int slot = 0; slot < kWidth / 8; ++slot) {
        const int cx = slot * 8 + rnd.range(0, 7), cy = rnd.range(kEarthTop + 4, kHeight - 3);
        const uint32_t soil = at(img, cx, cy);
        const uint32_t stone = shade(mix(soil, rgb(150, 136, 116), 0.45), rnd.range(-8, 8));
        const int r = rnd.range(1, 2);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (std::abs(dx) + std::abs(dy) <= r)
                    at(img, cx + dx, cy + dy) = shade(stone, dy < 0 ? 16 : (dy > 0 ? -18 : 0));
    }
}

void turf(Image &img)
{
    for (int x = 0; x < kWidth; ++x) {
        // A ragged lower edge where the earth shows between the roots.
        const int foot = kEarthTop + (noise(x / 3, 7, 2) + 1);
        for (int y = kTurfTop; y < foot; ++y) {
            const double t = (y - kTurfTop) / double(kEarthTop - kTurfTop);
            at(img, x, y) = shade(mix(rgb(58, 150, 40), rgb(26, 84, 24), t), noise(x, y, 10));
        }
    }
}

// Clumps: centre, half-width and how much taller their blades grow (a
// negative lift is a worn patch). The distance wraps around the tile.
struct Clump {
    double centre, half_width, lift;
};
constexpr Clump kClumps[] = {{9, 15, 12}, {38, 8, 4}, {61, 14, 9}, {88, 7, -6}, {104, 12, 6}, {121, 5, -3}};

double lift_at(double x)
{
    double lift = 0;
    for (const Clump &c : kClumps) {
        double d = std::fabs(x - c.centre);
        d = std::min(d, kWidth - d);
        const double t = d / c.half_width;
        if (t < 1)
            lift += c.lift * (1 - t * t);
    }
    return lift;
}

struct Blade {
    double x, foot, height, width, lean;
    uint32_t base, tip;
};

void blade(Image &img, const Blade &b)
{
    const int top = static_cast<int>(std::floor(b.foot - b.height));
    for (int y = std::max(0, top); y <= static_cast<int>(b.foot) && y < kHeight; ++y) {
        const double t = (b.foot - (y + 0.5)) / b.height; // 0 at the foot, 1 at the tip
        if (t < 0 || t > 1)
            continue;
        const double centre = b.x + b.lean * t * t;
        const double half = b.width / 2 * (1 - t);
        const int x0 = static_cast<int>(std::lround(centre - half)),
                  x1 = static_cast<int>(std::lround(centre + half));
        for (int x = x0; x <= std::max(x0, x1 - 1); ++x)
            at(img, x, y) = shade(mix(b.base, b.tip, t), x < centre ? -14 : 6); // lit from the right
    }
}

} // namespace

Image make_grass()
{
    Image img = make_image(kWidth, kHeight, kTransparent);
    Random rnd{0x6B656C76u};
    earth(img, rnd);
    turf(img);
    // Back to front: the far row darker, bluer and taller, so the row has
    // depth; each row's blades spread evenly, one per stretch of the tile.
    struct Row {
        int blades, foot, shortest, tallest;
        double lift; // how much of the clumps' lift this row takes
        uint32_t base, tip;
    };
    const Row rows[] = {
        {44, kTurfTop + 2, 18, 28, 1.0, rgb(16, 58, 50), rgb(28, 80, 66)},
        {40, kTurfTop + 7, 14, 24, 0.7, rgb(32, 112, 44), rgb(70, 150, 60)},
        {36, kTurfTop + 12, 10, 18, 0.35, rgb(70, 168, 44), rgb(170, 228, 82)},
    };
    for (const Row &row : rows) {
        const double stretch = double(kWidth) / row.blades;
        for (int i = 0; i < row.blades; ++i) {
            Blade b;
            b.x = (i + rnd.range(0, 99) / 100.0) * stretch;
            b.foot = row.foot + rnd.range(0, 4);
            b.height = std::max(6.0, rnd.range(row.shortest, row.tallest) + row.lift * lift_at(b.x));
            b.width = rnd.range(30, 48) / 10.0;
            b.lean = rnd.range(-60, 60) / 10.0;
            b.base = row.base;
            b.tip = mix(row.base, row.tip, rnd.range(70, 100) / 100.0);
            blade(img, b);
        }
    }
    return img;
}
