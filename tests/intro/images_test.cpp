// The committed images are exactly what the generator makes, in the sizes
// the intro relies on.
#include "glyph_ink.h"
#include "image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

std::vector<uint8_t> committed(const std::string &name)
{
    std::ifstream in(std::string(KELVRA_SOURCE_DIR) + "/gfx/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Images, RegeneratingGivesTheCommittedBytes)
{
    EXPECT_EQ(encode_bmp(make_grass()), committed("green_grass.bmp"));
    EXPECT_EQ(encode_bmp(make_logo()), committed("logo_mid.bmp"));
    EXPECT_EQ(encode_bmp(make_font()), committed("font2.bmp"));
}

TEST(Images, SizesFitWhereTheIntroDrawsThem)
{
    const Image grass = make_grass(), logo = make_logo(), font = make_font();
    EXPECT_EQ(grass.width, 128);
    EXPECT_EQ(grass.height, 80);
    EXPECT_LE(logo.width, 322);
    EXPECT_LE(logo.height, 76);
    EXPECT_GE(font.width, 296);
    EXPECT_GE(font.height, 192);
}

TEST(Images, GlyphCellsHoldInkAndGapsStayTransparent)
{
    const Image font = make_font();
    auto ink_in = [&](int x0, int y0, int w, int h) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += font.pixels[y * font.width + x] != kTransparent;
        return n;
    };
    // Every cell the scroller uses has a glyph; the unused ones are empty.
    const bool used[6][9] = {{1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1},
                             {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 0, 0, 0, 0},
                             {0, 0, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 0, 0, 0, 0, 0, 0}};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 9; ++c) {
            const int ink = ink_in(33 * c, 32 * r, 32, 32);
            if (used[r][c])
                EXPECT_GT(ink, 40) << "cell " << c << "," << r;
            else
                EXPECT_EQ(ink, 0) << "cell " << c << "," << r;
        }
    for (int c = 0; c < 8; ++c) // the column between two cells is never shown
        EXPECT_EQ(ink_in(33 * c + 32, 0, 1, font.height), 0) << c;
}

// The bar's outer pixels, top and bottom of every column, must stand out
// from the sky, or the turning bar's edge dissolves into it.
TEST(Images, LogoRimContrastsWithTheSky)
{
    const Image logo = make_logo();
    auto distance_to_sky = [](uint32_t c) {
        const double dr = int(c >> 16) - 0x5D, dg = int((c >> 8) & 0xFF) - 0xA0, db = int(c & 0xFF) - 0xF7;
        return std::sqrt(dr * dr + dg * dg + db * db);
    };
    double sum = 0;
    int count = 0;
    for (int x = 0; x < logo.width; ++x) {
        int top = 0, bottom = logo.height - 1;
        while (top < logo.height && logo.pixels[top * logo.width + x] == kTransparent)
            ++top;
        while (bottom >= 0 && logo.pixels[bottom * logo.width + x] == kTransparent)
            --bottom;
        if (top > bottom)
            continue;
        sum += distance_to_sky(logo.pixels[top * logo.width + x]) +
               distance_to_sky(logo.pixels[bottom * logo.width + x]);
        count += 2;
    }
    ASSERT_GT(count, 0);
    EXPECT_GE(sum / count, 80.0);
    std::printf("logo rim: mean distance %.1f from the sky\n", sum / count);
}

// The scroller sets every glyph on a 32 px pitch, so each glyph keeps its
// ink inside columns 2 to 29 (two neighbours never touch) and fills most of
// them (no wide holes between neighbours): I, J and L a little narrower than
// the rest, the full stop a dot.
TEST(Images, GlyphsFillThePitch)
{
    const Image font = make_font();
    auto span = [&](char ch) {
        const auto [first, last] = ink_columns(font, ch);
        return last - first + 1;
    };
    std::string chars = "0123456789";
    for (char ch = 'A'; ch <= 'Z'; ++ch)
        chars += ch;
    int narrowest = 32, widest = 0;
    for (char ch : chars + ".,") {
        const auto [first, last] = ink_columns(font, ch);
        EXPECT_GE(first, 2) << ch;
        EXPECT_LE(last, 29) << ch;
    }
    for (char ch : chars) {
        EXPECT_GE(span(ch), 24) << ch;
        narrowest = std::min(narrowest, span(ch)), widest = std::max(widest, span(ch));
    }
    for (char ch : {'I', 'J', 'L'})
        EXPECT_LT(span(ch), span('M')) << ch;
    EXPECT_LE(span('.'), 14);
    std::printf("glyph ink: letters and digits %d to %d columns wide; I %d, L %d, M %d, full stop %d\n",
                narrowest, widest, span('I'), span('L'), span('M'), span('.'));
}

// The grass's top edge rises and falls in clumps (not one even height with
// single blades poking out), and nothing marks the 128 px repeat: no accent
// of another colour, no one clump that stands above the rest. The back row
// is darker and bluer, the brightest blades are in front.
TEST(Images, GrassGrowsInClumpsWithoutMarkingTheTile)
{
    const Image grass = make_grass();
    auto at = [&](int x, int y) { return grass.pixels[size_t(y * grass.width + x)]; };
    auto luma = [](uint32_t c) { return 0.299 * (c >> 16) + 0.587 * ((c >> 8) & 0xFF) + 0.114 * (c & 0xFF); };
    std::vector<int> top(size_t(grass.width));
    int accent = 0;
    for (int x = 0; x < grass.width; ++x) {
        int y = 0;
        while (y < grass.height && at(x, y) == kTransparent)
            ++y;
        top[size_t(x)] = y;
        for (int row = 0; row < grass.height; ++row) {
            const uint32_t c = at(x, row);
            accent += c != kTransparent && (c >> 16) > 200 && ((c >> 8) & 0xFF) > 150 && (c & 0xFF) < 130;
        }
    }
    // The top edge averaged over 24 columns (wrapping): clumps show, single
    // blades do not (evenly spread blades of random height stay within 7 rows).
    std::vector<double> smooth;
    for (int x = 0; x < grass.width; ++x) {
        double sum = 0;
        for (int d = -12; d < 12; ++d)
            sum += top[size_t((x + d + grass.width) % grass.width)];
        smooth.push_back(sum / 24);
    }
    const auto [low, high] = std::minmax_element(smooth.begin(), smooth.end());
    EXPECT_GE(*high - *low, 8.5);
    EXPECT_EQ(accent, 0);
    // The tallest clump (smallest top row) has a rival nearly as tall at
    // least a quarter of the tile away.
    const int tallest = int(low - smooth.begin());
    double rival = 1e9;
    for (int x = 0; x < grass.width; ++x) {
        const int d = std::min(std::abs(x - tallest), grass.width - std::abs(x - tallest));
        if (d >= grass.width / 4)
            rival = std::min(rival, smooth[size_t(x)]);
    }
    EXPECT_LE(rival - *low, 1.5);
    // Only the back row reaches the top 16 rows.
    double back_luma = 0, back_red = 0, back_green = 0, back_blue = 0, brightest = 0;
    int back = 0, brightest_row = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < grass.width; ++x) {
            const uint32_t c = at(x, y);
            if (c == kTransparent)
                continue;
            if (y < 16)
                back_luma += luma(c), back_red += c >> 16, back_green += (c >> 8) & 0xFF,
                    back_blue += c & 0xFF, ++back;
            if (luma(c) > brightest)
                brightest = luma(c), brightest_row = y;
        }
    ASSERT_GT(back, 0);
    EXPECT_LE(back_luma / back, 70);
    EXPECT_GE(back_blue / back_green, 0.8);
    EXPECT_GE(brightest_row, 26);
    std::printf("grass: top edge (24 px average) from row %.1f to %.1f, nearest rival of the tallest clump "
                "%.1f rows lower; %d accent pixels; back row luma %.0f, rgb %.0f %.0f %.0f; brightest pixel "
                "on row %d\n",
                *low, *high, rival - *low, accent, back_luma / back, back_red / back, back_green / back,
                back_blue / back, brightest_row);
}

// The wordmark is drawn in its own letterforms, not the font's: slanted
// (the K's stem starts further right at the top than at the baseline) and
// with a swash running along under the A.
TEST(Images, LogoWordmarkIsSlantedWithASwash)
{
    const Image logo = make_logo();
    auto ink = [&](int x, int y) {
        const uint32_t c = logo.pixels[size_t(y * logo.width + x)];
        return std::max({c >> 16, (c >> 8) & 0xFF, c & 0xFF}) > 110;
    };
    auto first_ink = [&](int y) {
        int x = 5;
        while (x < 60 && !ink(x, y))
            ++x;
        return x;
    };
    EXPECT_GE(first_ink(11) - first_ink(48), 5);
    // Below the baseline, one unbroken run, longer than any letter is wide.
    int swash = 0;
    for (int x = 200, run = 0; x < logo.width; ++x)
        run = ink(x, 55) ? run + 1 : 0, swash = std::max(swash, run);
    EXPECT_GE(swash, 40);
    // Where it leaves the R the swash is a stroke, not a hairline: its
    // thickest column below the baseline.
    int thickest = 0;
    for (int x = 200; x < 260; ++x) {
        int run = 0;
        for (int y = 52; y < 66; ++y)
            run = ink(x, y) ? run + 1 : 0, thickest = std::max(thickest, run);
    }
    EXPECT_GE(thickest, 10);
    std::printf("logo: K stem at x %d (top), %d (baseline); swash %d px long, %d px thick at most\n",
                first_ink(11), first_ink(48), swash, thickest);
}

// The chrome shines: a one-pixel pale line where the blue meets the gold, a
// darker band just under it, and a few small glints on the letters' corners.
TEST(Images, LogoChromeHasAHorizonLineAndGlints)
{
    const Image logo = make_logo();
    auto at = [&](int x, int y) { return logo.pixels[size_t(y * logo.width + x)]; };
    auto luma = [](uint32_t c) { return 0.299 * (c >> 16) + 0.587 * ((c >> 8) & 0xFF) + 0.114 * (c & 0xFF); };
    auto pale = [](uint32_t c) { return (c >> 16) >= 120 && ((c >> 8) & 0xFF) >= 200 && (c & 0xFF) >= 220; };
    // The row with the most pale pixels is the horizon; its neighbours have
    // few.
    std::vector<int> count(size_t(logo.height));
    for (int y = 0; y < logo.height; ++y)
        for (int x = 0; x < logo.width; ++x)
            count[size_t(y)] += pale(at(x, y));
    const int line = int(std::max_element(count.begin() + 1, count.end() - 1) - count.begin());
    EXPECT_GE(count[size_t(line)], 60);
    EXPECT_LE(count[size_t(line - 1)] * 3, count[size_t(line)]);
    EXPECT_LE(count[size_t(line + 1)] * 3, count[size_t(line)]);
    // Under the line's pale pixels the gold starts dark and brightens.
    double band = 0, below = 0;
    int n = 0;
    for (int x = 0; x < logo.width; ++x)
        if (pale(at(x, line)) && !pale(at(x, line - 1)))
            band += luma(at(x, line + 1)) + luma(at(x, line + 2)),
                below += luma(at(x, line + 7)) + luma(at(x, line + 8)), n += 2;
    ASSERT_GT(n, 0);
    EXPECT_LE(band / n + 40, below / n);
    // Glints: near-white pixels, in two to four small spots.
    std::vector<std::pair<int, int>> spots;
    int glint = 0;
    for (int y = 0; y < logo.height; ++y)
        for (int x = 0; x < logo.width; ++x) {
            const uint32_t c = at(x, y);
            if ((c >> 16) < 235 || ((c >> 8) & 0xFF) < 235 || (c & 0xFF) < 200)
                continue;
            ++glint;
            if (std::none_of(spots.begin(), spots.end(), [&](auto p) {
                    return std::abs(p.first - x) <= 4 && std::abs(p.second - y) <= 4;
                }))
                spots.push_back({x, y});
        }
    EXPECT_GE(spots.size(), 2u);
    EXPECT_LE(spots.size(), 4u);
    EXPECT_LE(glint, 15 * int(spots.size()));
    std::printf(
        "logo chrome: horizon on row %d, %d pale pixels (%d above, %d below); gold luma %.0f under it, "
        "%.0f lower down; %d glint pixels in %zu spots\n",
        line, count[size_t(line)], count[size_t(line - 1)], count[size_t(line + 1)], band / n, below / n,
        glint, spots.size());
}

TEST(Images, BmpHeaderAndRowPadding)
{
    Image img = make_image(3, 2, 0);
    img.pixels = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};
    const std::vector<uint8_t> bmp = encode_bmp(img);
    ASSERT_EQ(bmp.size(), 54u + 2 * 12);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(bmp[2], 54 + 24);
    EXPECT_EQ(bmp[10], 54); // pixel data offset
    EXPECT_EQ(bmp[28], 24); // bits per pixel
    // Bottom row first, blue-green-red, each row padded to 12 bytes.
    const std::vector<uint8_t> rows(bmp.begin() + 54, bmp.end());
    EXPECT_EQ(rows, (std::vector<uint8_t>{0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0x12, 0x11, 0x10, 0, 0, 0,
                                          0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07, 0, 0, 0}));
}

} // namespace
