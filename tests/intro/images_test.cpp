// The committed images are exactly what the generator makes, in the sizes
// the intro relies on.
#include "image.h"

#include <gtest/gtest.h>

#include <cmath>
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
