// The scroller's glyph sheet: 32x32 cells, nine to a row, 33 pixels apart
// horizontally and 32 vertically, white around the glyphs.
#include "glyphs.h"

#include <string_view>

namespace
{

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

// Molten gold, bright at the top and glowing red at the foot.
uint32_t font_ink(double y)
{
    static const std::vector<ColourStop> stops = {
        {0.16, rgb(255, 252, 214)}, {0.34, rgb(255, 226, 64)}, {0.55, rgb(255, 160, 28)},
        {0.70, rgb(246, 96, 22)},   {0.86, rgb(206, 34, 44)},
    };
    return gradient(stops, y / 32.0);
}

} // namespace

Image make_font()
{
    Image img = make_image(9 * 33, 6 * 32, kTransparent);
    for (const Cell &cell : sheet_layout()) {
        const int ox = 33 * cell.column, oy = 32 * cell.row;
        const Pen pen{3.3, 1.7, rgb(28, 12, 52), [oy](double, double y) { return font_ink(y - oy); }, false};
        draw_glyph(img, transform(glyph_for(cell.ch), 1.0, ox, oy), pen, ox, oy, ox + 32, oy + 32);
    }
    return img;
}
