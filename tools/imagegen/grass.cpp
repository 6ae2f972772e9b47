// The grass tile for the row at the bottom of the window: curved blades
// over a dense turf and a strip of earth with pebbles. White above the
// blades lets the sky show through. The tile repeats every 128 pixels, so
// everything that crosses an edge wraps to the other side.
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
    for (int i = 0; i < 14; ++i) {
        const int cx = rnd.range(0, kWidth - 1), cy = rnd.range(kEarthTop + 3, kHeight - 3);
        const int r = rnd.range(2, 3);
        const uint32_t stone =
            rgb(150 + rnd.range(-20, 20), 138 + rnd.range(-20, 20), 120 + rnd.range(-20, 10));
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r - 1; dx <= r + 1; ++dx) {
                const double e = (dx * dx) / double((r + 1) * (r + 1)) + (dy * dy) / double(r * r);
                if (e <= 1.0 && cy + dy < kHeight)
                    at(img, cx + dx, cy + dy) = shade(stone, dy < 0 && dx < 0 ? 30 : (dy > 0 ? -30 : 0));
            }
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

void flower(Image &img, int x, int y, uint32_t petal)
{
    const int petals[][2] = {{0, -2}, {-2, 0}, {2, 0}, {0, 2}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto &p : petals)
        at(img, x + p[0], y + p[1]) = petal;
    at(img, x, y - 1) = shade(petal, 40);
    at(img, x, y) = rgb(255, 214, 40);
}

} // namespace

Image make_grass()
{
    Image img = make_image(kWidth, kHeight, kTransparent);
    Random rnd{0x6B656C76u};
    earth(img, rnd);
    turf(img);
    // Three layers: dark blades behind, bright ones in front.
    const uint32_t bases[] = {rgb(30, 104, 34), rgb(48, 140, 38), rgb(76, 178, 46)};
    const uint32_t tips[] = {rgb(70, 150, 50), rgb(120, 200, 60), rgb(176, 232, 84)};
    for (int layer = 0; layer < 3; ++layer)
        for (int i = 0; i < 34; ++i) {
            Blade b;
            b.x = rnd.range(0, kWidth * 4 - 1) / 4.0;
            b.foot = kTurfTop + 4 + rnd.range(0, 10) + layer * 3;
            b.height = rnd.range(14, 34) - layer * 2;
            b.width = rnd.range(30, 52) / 10.0;
            b.lean = rnd.range(-70, 70) / 10.0;
            b.base = bases[layer];
            b.tip = tips[layer];
            blade(img, b);
        }
    flower(img, 20, 30, rgb(250, 110, 170));
    flower(img, 71, 36, rgb(150, 170, 255));
    flower(img, 108, 27, rgb(255, 150, 60));
    return img;
}
