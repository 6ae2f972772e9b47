// The scroller font's letter shapes: a bold, rounded square style drawn on a
// 32x32 design cell, each glyph filling nearly the whole width of the
// scroller's fixed pitch.
#pragma once

#include "strokes.h"

// Stroke centre lines of the design cell (top, bottom, the vertical centre
// and the middle bar); the pen adds width and rim.
namespace cell
{
constexpr double T = 5, B = 26, X = 15.5, M = 15.5;
} // namespace cell

// The glyph of a character A-Z, 0-9, '.' or ','; empty for any other.
Glyph glyph_for(char ch);
