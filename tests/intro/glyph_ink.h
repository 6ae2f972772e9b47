// Where a character's glyph lies on the scroller's sheet, and which of its
// cell's columns hold ink: what the glyph spacing tests measure.
#pragma once

#include "image.h"

#include <algorithm>
#include <utility>

// The top-left corner of ch's cell, as the scroller looks it up.
inline std::pair<int, int> glyph_cell(char ch)
{
    if (ch == '.')
        return {264, 64};
    if (ch == ',')
        return {0, 96};
    const int n = ch >= '0' && ch <= '9' ? ch - 10 : ch - 'A';
    return {33 * (n % 9), 32 * (n / 9)};
}

// The first and last cell column with a shown pixel; {32, -1} for none.
inline std::pair<int, int> ink_columns(const Image &font, char ch)
{
    const auto [x0, y0] = glyph_cell(ch);
    int first = 32, last = -1;
    for (int y = y0; y < y0 + 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (font.pixels[size_t(y * font.width + x0 + x)] != kTransparent)
                first = std::min(first, x), last = std::max(last, x);
    return {first, last};
}
