// The twister's texture: KELVRA in glossy rainbow letters on a dark bar.
// The twister shows every pixel of it (white is not transparent there), so
// the bar itself is part of the picture; 70 rows fit the work surface's
// drawn area.
#include "glyphs.h"

#include <cmath>
#include <string_view>

namespace
{

constexpr int kWidth = 320, kHeight = 70;
constexpr double kScale = 2.0;  // design cell to logo pixels
constexpr double kAdvance = 51; // letter to letter
constexpr double kLeft = 17.1;  // first letter's left stroke centre
// Closes the gap the open L leaves before the V.
constexpr double kKerning[] = {0, 0, 0, -7, -7, -7};
constexpr double kTop = 14; // letters' top stroke centre

uint32_t hue(double degrees)
{
    const double h = std::fmod(degrees + 360.0, 360.0) / 60.0;
    const int sector = static_cast<int>(h);
    const double f = h - sector;
    const int up = static_cast<int>(std::lround(255 * f)), down = 255 - up;
    switch (sector) {
    case 0:
        return rgb(255, up, 0);
    case 1:
        return rgb(down, 255, 0);
    case 2:
        return rgb(0, 255, up);
    case 3:
        return rgb(0, down, 255);
    case 4:
        return rgb(up, 0, 255);
    default:
        return rgb(255, 0, down);
    }
}

// A bar of deep violet with bright rims, so its edges read while it turns.
uint32_t plate(int y)
{
    static const std::vector<ColourStop> body = {
        {0.0, rgb(6, 4, 40)}, {0.5, rgb(36, 8, 78)}, {1.0, rgb(6, 4, 40)}};
    if (y <= 1 || y >= kHeight - 2)
        return rgb(60, 170, 230);
    if (y == 2 || y == kHeight - 3)
        return rgb(10, 8, 36);
    return gradient(body, (y - 3) / double(kHeight - 7));
}

// Rainbow along the word, lit from above with a glossy break at 45 %.
uint32_t letter_ink(double x, double y)
{
    const uint32_t base = hue(330.0 + 215.0 * x / kWidth);
    const double top = kTop - 6, bottom = kTop + 42 + 6;
    const double t = (y - top) / (bottom - top);
    if (t < 0.45)
        return mix(rgb(255, 255, 250), base, 0.72 + t * 0.6);
    return mix(base, rgb(30, 0, 50), (t - 0.45) * 1.25);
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
    const Pen shadow{6.6, 3.0, rgb(8, 4, 26), [](double, double) { return rgb(8, 4, 26); }, true};
    const Pen letters{6.6, 3.0, rgb(10, 6, 30), letter_ink, true};
    for (size_t i = 0; i < word.size(); ++i)
        draw_glyph(img, placed(i, 3), shadow, 3, 3, kWidth, kHeight - 3);
    for (size_t i = 0; i < word.size(); ++i)
        draw_glyph(img, placed(i, 0), letters, 0, 3, kWidth, kHeight - 3);
    return img;
}
