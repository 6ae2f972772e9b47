// Letters drawn as thick pen strokes: straight segments and quarter-circle
// arcs, rendered from their distance field with a dark outline. Only
// segments and quarter arcs, so no trigonometry is needed and the images
// come out the same on every machine.
#pragma once

#include "image.h"

#include <functional>
#include <vector>

// Quarters of an arc, in screen orientation (y grows downward).
enum Quarter : unsigned { TopRight = 1, TopLeft = 2, BottomLeft = 4, BottomRight = 8 };
constexpr unsigned kLeftHalf = TopLeft | BottomLeft;
constexpr unsigned kRightHalf = TopRight | BottomRight;
constexpr unsigned kTopHalf = TopLeft | TopRight;
constexpr unsigned kBottomHalf = BottomLeft | BottomRight;
constexpr unsigned kFullCircle = 15;

struct Stroke {
    bool arc;
    double x0, y0, x1, y1; // segment ends, or the arc's centre and radius in x1
    unsigned quarters;
};

inline Stroke seg(double x0, double y0, double x1, double y1)
{
    return {false, x0, y0, x1, y1, 0};
}
inline Stroke arc(double cx, double cy, double r, unsigned quarters)
{
    return {true, cx, cy, r, 0, quarters};
}

using Glyph = std::vector<Stroke>;

// Moves and scales a glyph uniformly (arcs stay circles).
Glyph transform(const Glyph &g, double scale, double dx, double dy);

// How the outermost, partly covered pixels of a glyph are drawn.
enum class Edge {
    Hard,     // only pixels covered at least half, drawn whole
    Blend,    // mixed with what the image already holds there
    Backdrop, // mixed with the backdrop colour: for a colour-keyed sheet,
              // smooth against what it will be shown over
};

struct Pen {
    double radius;  // half the stroke width
    double outline; // width of the dark rim
    uint32_t outline_colour;
    std::function<uint32_t(double x, double y)> ink; // fill colour at a point
    Edge edge;
    uint32_t backdrop = 0;
};

// Distance from a point to the glyph's nearest stroke centre line.
double glyph_distance(const Glyph &glyph, double x, double y);
// The strokes seen as round tubes of the given radius, lit from the upper
// left: the cosine between the surface and the light, -1..1.
double tube_light(const Glyph &glyph, double radius, double x, double y);

// Draws the glyph into img; coordinates are the image's pixel coordinates.
void draw_glyph(Image &img, const Glyph &glyph, const Pen &pen, int x0, int y0, int x1, int y1);

// Colour helpers.
uint32_t rgb(int r, int g, int b);
uint32_t mix(uint32_t a, uint32_t b, double t);
struct ColourStop {
    double at;
    uint32_t colour;
};
uint32_t gradient(const std::vector<ColourStop> &stops, double t);
