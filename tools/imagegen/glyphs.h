// The letter shapes shared by the font sheet and the logo: a bold, rounded
// square style drawn on a 32x32 design cell.
#pragma once

#include "strokes.h"

// Stroke centre lines of the design cell; the pen adds width and rim.
namespace cell
{
constexpr double L = 6, R = 25, T = 5, B = 26, X = 15.5, M = 15.5;
} // namespace cell

// The glyph of a character A-Z, 0-9, '.' or ','; empty for any other.
Glyph glyph_for(char ch);
