// The twister's texture: KELVRA in chrome letters on a dark bar with gold
// rims. The twister shows every pixel of it (white is not transparent
// there), so the bar itself is part of the picture; 70 rows fit the work
// surface's drawn area.
//
// The twister lightens a face by up to +256 a channel, so a light colour
// turns white long before the face is fully lit. Every colour here keeps at
// least one channel low: the letters and rims stay coloured on the lit face
// and, being bright in the other channels, still read on the dark one.
#include "glyphs.h"

#include <algorithm>
#include <string_view>

namespace
{

constexpr int kWidth = 320, kHeight = 70;
constexpr double kScale = 2.0;  // design cell to logo pixels
constexpr double kAdvance = 51; // letter to letter
constexpr double kLeft = 17.1;  // first letter's left stroke centre
// Closes the gap the open L leaves before the V.
constexpr double kKerning[] = {0, 0, 0, -7, -7, -7};
constexpr double kTop = 14;     // letters' top stroke centre
constexpr double kRadius = 6.6; // half the letters' stroke width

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

// Chrome: a blue sky reflected above the horizon line, glowing ground below.
uint32_t chrome(double y)
{
    static const std::vector<ColourStop> stops = {
        {0.00, rgb(0, 36, 150)}, {0.30, rgb(0, 110, 236)}, {0.49, rgb(0, 214, 255)}, {0.50, rgb(70, 20, 0)},
        {0.62, rgb(170, 60, 0)}, {0.85, rgb(246, 160, 0)}, {1.00, rgb(255, 230, 0)},
    };
    const double top = kTop - kRadius, bottom = kTop + 42 + kRadius;
    return gradient(stops, (y - top) / (bottom - top));
}

uint32_t letter_ink(const Glyph &glyph, double x, double y)
{
    const double light = tube_light(glyph, kRadius, x, y);
    uint32_t c = chrome(y);
    c = light < 0.35 ? mix(c, rgb(6, 0, 26), (0.35 - light) * 0.6) : c;
    // A hot spot where the tube faces the light, in a hue that keeps one
    // channel low: ice above the horizon, yellow below.
    const double spot = std::clamp((light - 0.82) / 0.18, 0.0, 1.0);
    const bool sky = (c & 0xFF) > (c >> 16);
    return mix(c, sky ? rgb(120, 240, 255) : rgb(255, 255, 90), spot * 0.8);
}

} // namespace

Image make_logo()
{
    Image img = make_image(kWidth, kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixel(img, x, y) = plate(y);

    constexpr std::string_view word = "KELVRA";
    auto placed = [&](size_t i, double shift) {
        return transform(glyph_for(word[i]), kScale,
                         kLeft + kAdvance * i + kKerning[i] - cell::L * kScale + shift,
                         kTop - cell::T * kScale + shift);
    };
    const Pen shadow{kRadius, 3.0, rgb(4, 0, 16), [](double, double) { return rgb(4, 0, 16); }, Edge::Blend};
    for (size_t i = 0; i < word.size(); ++i)
        draw_glyph(img, placed(i, 3), shadow, 4, 4, kWidth, kHeight - 4);
    for (size_t i = 0; i < word.size(); ++i) {
        const Glyph g = placed(i, 0);
        const Pen letters{kRadius, 2.4, rgb(10, 0, 34),
                          [&g](double x, double y) { return letter_ink(g, x, y); }, Edge::Blend};
        draw_glyph(img, g, letters, 0, 4, kWidth, kHeight - 4);
    }
    return img;
}
