/*
 * Builds each scroller character as a list of straight strokes and arcs in the 32x32 design cell,
 * with y growing downward. glyph_for picks a width for the character, centres it on X and hands
 * the two outer stroke centres to shape, whose switch places the strokes. Only centre lines are
 * set here; the pen adds the thickness later. Nothing is kept between calls, so a character gives
 * the same strokes each time.
 */
#include "glyphs.h"

using namespace cell;

namespace
{

constexpr double c = 5;           // corner radius
// Exactly half the usual width of 17, so L + o and R - o both fall on X and the two arcs meet
// there. A larger value, or a narrower O, Q, G or U, would make them overlap.
constexpr double o = 8.5;         // corner radius of the round letters: O, Q, C, G, U
// This is 5.25. M lies midway between T and B, so the same radius also spans M to B, and upper and
// lower bowls meet on the middle bar.
constexpr double h = (M - T) / 2; // radius of a half-height bowl

// A rounded rectangle between the given stroke centre lines.
Glyph box(double l, double t, double r, double b, double rad)
{
    // Runs clockwise from the top left, each side shortened by rad at both ends to meet the arcs.
    // rad may be at most half the shorter side: for O the top and bottom sides shrink to points at
    // X, and the upright sides run from 13.5 to 17.5.
    return {seg(l + rad, t, r - rad, t), arc(r - rad, t + rad, rad, TopRight),
            seg(r, t + rad, r, b - rad), arc(r - rad, b - rad, rad, BottomRight),
            seg(r - rad, b, l + rad, b), arc(l + rad, b - rad, rad, BottomLeft),
            seg(l, b - rad, l, t + rad), arc(l + rad, t + rad, rad, TopLeft)};
}

Glyph join(Glyph a, const Glyph &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// Distance between the outer stroke centres of each glyph. The scroller
// sets every glyph on a 32 px pitch, so they all fill nearly the whole cell
// (ink in columns 2 to 28) and only I, 1, J and L are a little narrower:
// neighbours then stand 5 to 7 px apart, whichever they are. Punctuation is
// drawn on the centre line.
double width_of(char ch)
{
    switch (ch) {
    case 'I':
    case '1':
        return 14;
    case 'J':
    case 'L':
        return 15;
    default:
        return 17;
    }
}

// The glyph between the stroke centre lines L and R.
Glyph shape(char ch, double L, double R)
{
    switch (ch) {
    case 'A': // a pointed apex, the bar low
        return {seg(L, B, X - 1.5, T), seg(X - 1.5, T, X + 1.5, T), seg(X + 1.5, T, R, B),
                seg(L + 4, M + 3, R - 4, M + 3)};
    // The upper bowl is set in by 1, so it reaches x = 23 and the lower one 24.
    case 'B':
        return {seg(L, T, L, B),     seg(L, T, R - 1 - h, T),          arc(R - 1 - h, T + h, h, kRightHalf),
                seg(L, M, R - h, M), arc(R - h, M + h, h, kRightHalf), seg(R - h, B, L, B)};
    case 'C':
        return {seg(R, T, L + o, T), arc(L + o, T + o, o, TopLeft), seg(L, T + o, L, B - o),
                arc(L + o, B - o, o, BottomLeft), seg(L + o, B, R, B)};
    case 'D':
        return {seg(L, T, L, B),
                seg(L, T, R - c - 2, T),
                arc(R - c - 2, T + c + 2, c + 2, TopRight),
                seg(R, T + c + 2, R, B - c - 2),
                arc(R - c - 2, B - c - 2, c + 2, BottomRight),
                seg(R - c - 2, B, L, B)};
    case 'E':
        return {seg(R, T, L, T), seg(L, T, L, B), seg(L, B, R, B), seg(L, M, R - 3, M)};
    case 'F':
        return {seg(R, T, L, T), seg(L, T, L, B), seg(L, M, R - 3, M)};
    case 'G':
        return {seg(R, T, L + o, T),     arc(L + o, T + o, o, TopLeft),
                seg(L, T + o, L, B - o), arc(L + o, B - o, o, BottomLeft),
                seg(L + o, B, R - o, B), arc(R - o, B - o, o, BottomRight),
                seg(R, B - o, R, M + 1), seg(R, M + 1, X + 1, M + 1)};
    case 'H':
        return {seg(L, T, L, B), seg(R, T, R, B), seg(L, M, R, M)};
    case 'I':
        return {seg(X, T, X, B), seg(L, T, R, T), seg(L, B, R, B)};
    case 'J':
        return {seg(R, T, R, B - c),     arc(R - c, B - c, c, BottomRight),
                seg(R - c, B, L + c, B), arc(L + c, B - c, c, BottomLeft),
                seg(L, B - c, L, M + 3), seg(R, T, X - 2, T)};
    // The leg starts just below the upper arm's centre line, close enough for the thick strokes to
    // merge without a shared end point.
    case 'K':
        return {seg(L, T, L, B), seg(L, M + 1, R, T), seg(X - 1, M - 1, R, B)};
    case 'L':
        return {seg(L, T, L, B), seg(L, B, R, B)};
    case 'M':
        return {seg(L, B, L, T), seg(L, T, X, M + 6), seg(X, M + 6, R, T), seg(R, T, R, B)};
    case 'N':
        return {seg(L, B, L, T), seg(L, T, R, B), seg(R, B, R, T)};
    case 'O':
        return box(L, T, R, B, o);
    case 'P':
        return {seg(L, B, L, T), seg(L, T, R - h, T), arc(R - h, T + h, h, kRightHalf), seg(R - h, M, L, M)};
    // The bowl stops 2 above the baseline, at 24, to leave room for the tail, which ends at 27.
    case 'Q':
        return join(box(L, T, R, B - 2, o), {seg(X + 2, M + 5, R, B + 1)});
    case 'R':
        return {seg(L, B, L, T), seg(L, T, R - h, T), arc(R - h, T + h, h, kRightHalf), seg(R - h, M, L, M),
                seg(X, M, R, B)};
    case 'S':
        return {seg(R, T, L + h, T), arc(L + h, T + h, h, kLeftHalf), seg(L + h, M, R - h, M),
                arc(R - h, M + h, h, kRightHalf), seg(R - h, B, L, B)};
    case 'T':
        return {seg(L, T, R, T), seg(X, T, X, B)};
    case 'U':
        return {seg(L, T, L, B - o), arc(L + o, B - o, o, BottomLeft), seg(L + o, B, R - o, B),
                arc(R - o, B - o, o, BottomRight), seg(R, B - o, R, T)};
    case 'V':
        return {seg(L, T, X, B), seg(X, B, R, T)};
    case 'W':
        return {seg(L, T, L + 3, B), seg(L + 3, B, X, M + 1), seg(X, M + 1, R - 3, B), seg(R - 3, B, R, T)};
    case 'X':
        return {seg(L, T, R, B), seg(R, T, L, B)};
    case 'Y':
        return {seg(L, T, X, M), seg(R, T, X, M), seg(X, M, X, B)};
    case 'Z':
        return {seg(L, T, R, T), seg(R, T, L, B), seg(L, B, R, B)};
    // The tighter corners and the inner slash tell it from the letter O.
    case '0':
        return join(box(L, T, R, B, c), {seg(R - 3, T + 4, L + 3, B - 4)});
    case '1':
        return {seg(X + 1, T, X + 1, B), seg(X + 1, T, L, T + 5), seg(L, B, R, B)};
    case '2':
        return {seg(L, T, R - h, T),     arc(R - h, T + h, h, kRightHalf),
                seg(R - h, M, L + c, M), arc(L + c, M + c, c, TopLeft),
                seg(L, M + c, L, B),     seg(L, B, R, B)};
    case '3':
        return {seg(L, T, R - h, T), arc(R - h, T + h, h, kRightHalf), seg(R - h, M, X - 3, M),
                arc(R - h, M + h, h, kRightHalf), seg(R - h, B, L, B)};
    case '4':
        return {seg(L, T, L, M + 2), seg(L, M + 2, R, M + 2), seg(R - 4, T, R - 4, B)};
    case '5':
        return {seg(R, T, L, T), seg(L, T, L, M), seg(L, M, R - h, M), arc(R - h, M + h, h, kRightHalf),
                seg(R - h, B, L, B)};
    // The lower bowl's top is at B - 2h, which equals M, so the closing bar joins it exactly.
    case '6':
        return {seg(R, T, L + c, T),     arc(L + c, T + c, c, TopLeft),
                seg(L, T + c, L, B - h), arc(L + h, B - h, h, BottomLeft),
                seg(L + h, B, R - h, B), arc(R - h, B - h, h, kRightHalf),
                seg(R - h, M, L, M)};
    case '7':
        return {seg(L, T, R, T), seg(R, T, X - 2, B)};
    case '8':
        return {seg(L + h, T, R - h, T), arc(R - h, T + h, h, kRightHalf), arc(L + h, T + h, h, kLeftHalf),
                seg(L + h, M, R - h, M), arc(R - h, M + h, h, kRightHalf), arc(L + h, M + h, h, kLeftHalf),
                seg(L + h, B, R - h, B)};
    // This is the 6 turned by half a circle about (X, M), so a change to one belongs in the other
    // too.
    case '9':
        return {seg(L, B, R - c, B),     arc(R - c, B - c, c, BottomRight),
                seg(R, B - c, R, T + h), arc(R - h, T + h, h, TopRight),
                seg(R - h, T, L + h, T), arc(L + h, T + h, h, kLeftHalf),
                seg(L + h, M, R, M)};
    case '.':
        return {seg(X - 1, B - 1, X + 1, B - 1)};
    // The dot sits 2 higher than the full stop's, and the tail drops 2 below the baseline. Like
    // the full stop, it ignores L and R.
    case ',':
        return {seg(X - 1, B - 3, X + 1, B - 3), seg(X + 1, B - 3, X - 3, B + 2)};
    default:
        return {};
    }
}

Glyph glyph_for(char ch)
{
    const double w = width_of(ch);
    return shape(ch, X - w / 2, X + w / 2);
}
