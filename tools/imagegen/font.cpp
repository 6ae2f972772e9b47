// The scroller's glyph sheet: 32x32 cells, nine to a row, 33 pixels apart
// horizontally and 32 vertically, white around the glyphs.
#include "glyphs.h"

#include <algorithm>

namespace
{

constexpr double kRadius = 3.3; // half the stroke width
// The glyphs always fly over the sky: their edges are smoothed toward it.
constexpr uint32_t kSky = 0x5DA0F7;

struct Cell {
    char ch;
    int column, row;
};

// Where the scroller looks each character up.
std::vector<Cell> sheet_layout()
{
    std::vector<Cell> cells;
    for (char ch = 'A'; ch <= 'Z'; ++ch)
        cells.push_back({ch, (ch - 'A') % 9, (ch - 'A') / 9});
    cells.push_back({'.', 8, 2});
    cells.push_back({',', 0, 3});
    for (char ch = '0'; ch <= '9'; ++ch) {
        const int n = ch - 10; // the scroller's digit mapping: '0' lands on cell 38
        cells.push_back({ch, n % 9, n / 9});
    }
    return cells;
}

// Molten gold: a glint just under the top, deep yellow to red below.
uint32_t font_ink(const Glyph &glyph, double x, double y, int top)
{
    static const std::vector<ColourStop> stops = {
        {0.14, rgb(255, 236, 150)}, {0.24, rgb(255, 255, 240)}, {0.34, rgb(255, 220, 60)},
        {0.55, rgb(255, 160, 28)},  {0.70, rgb(246, 96, 22)},   {0.88, rgb(196, 30, 48)},
    };
    const uint32_t base = gradient(stops, (y - top) / 32.0);
    // Round strokes: shadowed away from the light, a white spot toward it.
    const double light = tube_light(glyph, kRadius, x, y);
    if (light < 0.3)
        return mix(base, rgb(110, 10, 40), (0.3 - light) * 0.5);
    return mix(base, rgb(255, 255, 255), std::clamp((light - 0.8) / 0.2, 0.0, 1.0) * 0.7);
}

} // namespace

Image make_font()
{
    Image img = make_image(9 * 33, 6 * 32, kTransparent);
    for (const Cell &cell : sheet_layout()) {
        const int ox = 33 * cell.column, oy = 32 * cell.row;
        const Glyph glyph = transform(glyph_for(cell.ch), 1.0, ox, oy);
        const Pen pen{kRadius,         1.7,
                      rgb(28, 12, 52), [&glyph, oy](double x, double y) { return font_ink(glyph, x, y, oy); },
                      Edge::Backdrop,  kSky};
        draw_glyph(img, glyph, pen, ox, oy, ox + 32, oy + 32);
    }
    return img;
}
