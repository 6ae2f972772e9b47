// The intro's effects and picture under SDL's dummy video driver. The
// module is included whole (with its entry renamed) to reach its state.
#define main kelvra_main
#include "../../intro/main.cpp"
#undef main

#include "expected_picture.h"
#include "glyph_ink.h"
#include "image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

// SDL with the dummy driver, started once per process by the first test that
// draws. (SDL's 1.2 layer keeps parts of the display surface when it quits,
// so SDL is never started twice in one process.)
bool display_open = false;

// The ASSERT macros here only leave this function, so a caller must wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well. display_open is set last, after each step has
// succeeded, so a start that failed halfway is not taken for an open display.
void open_test_display()
{
    if (display_open)
        return;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    screen = SDL_SetVideoMode(640, 480, 32, SDL_HWSURFACE);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    logo_dest = opaque(SDL_CreateRGBSurface(kImageFlags, kWorkWidth, 100, 32, 0, 0, 0, 0));
    ASSERT_NE(logo_dest, nullptr);
    display_open = true;
}

// The masks put a pixel in memory as 0x00RRGGBB with no alpha, so tests can write and compare
// plain numbers. The caller owns the surface and frees it.
SDL_Surface *rgb_surface(int w, int h)
{
    return SDL_CreateRGBSurface(0, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
}

// The pitch counts bytes and may include padding, so the row offset is added to a byte pointer
// before the cast. Works for 32-bit surfaces only, and neither y nor a later column index is
// checked.
uint32_t *row_of(SDL_Surface *s, int y)
{
    return reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(s->pixels) + y * s->pitch);
}

// A pixel as 0xRRGGBB whatever the surface's layout.
uint32_t rgb_at(SDL_Surface *s, int x, int y)
{
    Uint8 r, g, b;
    SDL_GetRGB(row_of(s, y)[x], s->format, &r, &g, &b);
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// Puts the twister and scroller back to their start and restores the globals
// a test swaps out.
class IntroState : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(open_test_display());
        saved_logo = logo;
        // Copies the array whole, terminator included. The size comes from sizeof, which works
        // because scrolltext is an array and not a pointer.
        std::memcpy(saved_text, scrolltext, sizeof scrolltext);
        rot_log = 0;
        amp = amp_st = 0.05;
        scrollpos = 0;
        finscroll = 0;
        dy = 0;
        quit = 0;
    }
    // Only the logo pointer and the text are put back here; the counters are reset by the next
    // SetUp. A test that sets background or font must clear them itself.
    void TearDown() override
    {
        logo = saved_logo;
        std::memcpy(scrolltext, saved_text, sizeof scrolltext);
    }
    SDL_Surface *saved_logo = nullptr;
    char saved_text[sizeof scrolltext] = {};
};

// ---- drawLine ----

constexpr uint32_t kUntouched = 0xDEADBEEF;

// Logo pixel encoding its column and row, so every write names its source.
uint32_t texel(int x, int r)
{
    // The column keeps only its low 8 bits, so column 321 reads as 65: texel(321, 3) is 0x410377.
    // The top byte is 0, so no texel can equal kUntouched.
    return (uint32_t(x & 0xFF) << 16) | (uint32_t(r) << 8) | 0x77;
}

// One drawLine call and the rows it should write. The offsets dx and dy move only the destination:
// row y of column x lands at index x + dx + (y + dy) * kWorkWidth, while the source column stays
// x.
struct SpanCase {
    const char *what;
    int x, top, bottom, dx, dy;
    int first, last; // rows y written, or first > last for none
};

// Gives drawLine a 600x50 texture, wide enough to test the column limit at 589. The global logo
// has to point at the same surface, because the arguments of drawLine carry a pixel pointer but no
// width or height.
class DrawLine : public IntroState
{
  protected:
    void SetUp() override
    {
        IntroState::SetUp();
        texture = rgb_surface(600, 50);
        for (int r = 0; r < 50; ++r)
            for (int x = 0; x < 600; ++x)
                row_of(texture, r)[x] = texel(x, r);
        logo = texture;
        dst.assign(kWorkWidth * 100, kUntouched);
    }
    void TearDown() override
    {
        SDL_FreeSurface(texture);
        IntroState::TearDown();
    }
    uint32_t *src() { return static_cast<uint32_t *>(texture->pixels); }
    SDL_Surface *texture = nullptr;
    std::vector<uint32_t> dst;
};

// Compares the whole buffer, not just the span, so a single stray write anywhere in its 100 rows
// fails the case.
TEST_F(DrawLine, WritesOnlyInsideTheLimitsAndStretchesTheColumn)
{
    // The index limits follow from 322 pixels a row. Column 321 in row 76 is 321 + 76 * 322 =
    // 24793, the last index drawn; column 322 in that row would be 24794, so its span ends at row
    // 75. The limit at 499 applies to y before dy is added: rows 495 to 499 land on surface rows 5
    // to 9.
    const SpanCase cases[] = {
        {"column 0 is never drawn", 0, 5, 10, 0, 0, 1, 0},
        {"columns past 589 are never drawn", 590, 5, 10, 0, 0, 1, 0},
        {"column 589 is drawn", 589, 5, 10, 0, 0, 5, 9},
        {"row 0 is never drawn", 3, 0, 4, 0, 0, 1, 3},
        {"nothing below row 76", 3, 70, 90, 0, 0, 70, 76},
        {"index 24793 is the last", 321, 70, 90, 0, 0, 70, 76},
        {"index 24794 is not", 322, 70, 80, 0, 0, 70, 75},
        {"rows above 499 are skipped even when the index fits", 10, 495, 505, 0, -490, 495, 499},
        {"index 0 is skipped", 1, 3, 5, -1, -3, 4, 4},
        {"empty span", 5, 20, 20, 0, 0, 1, 0},
        {"reversed span", 5, 20, 10, 0, 0, 1, 0},
    };
    for (const SpanCase &c : cases) {
        SCOPED_TRACE(c.what);
        dst.assign(kWorkWidth * 100, kUntouched);
        drawLine(src(), dst.data(), c.x, c.top, c.bottom, c.dx, c.dy, 127, 127, 127);
        std::vector<uint32_t> expected(kWorkWidth * 100, kUntouched);
        // For the empty span this divides by zero in floating point and for the reversed one it is
        // negative. Neither value is used, since first is greater than last there and the loop
        // below does not run. A skipped row still counts in the stretch: with top 0 and bottom 4,
        // rows 1 to 3 show logo rows 12, 25 and 37.
        const double f = 50.0 / (c.bottom - c.top);
        for (int y = c.first; y <= c.last; ++y)
            expected[c.x + c.dx + (y + c.dy) * kWorkWidth] = texel(c.x, int((y - c.top) * f));
        EXPECT_EQ(dst, expected);
    }
}

// Top 1 with dy -1 puts step j on surface row j, and the index limit ends column 7 after step 76.
// The ratios 2.5, 2, 1, 0.5 and 0.25 are exact in binary, so integer division gives the same rows
// as the double product. At length 20, step 3 shows row 7.
TEST_F(DrawLine, SpanShowsLogoRowsTruncatedFromTheStretch)
{
    // 50 logo rows over spans shorter and longer than the logo.
    for (int length : {20, 25, 50, 100, 200}) {
        SCOPED_TRACE(length);
        dst.assign(kWorkWidth * 100, kUntouched);
        drawLine(src(), dst.data(), 7, 1, 1 + length, 0, -1, 127, 127, 127);
        for (int j = 0; j < length && j < 77; ++j)
            ASSERT_EQ(dst[7 + j * kWorkWidth], texel(7, j * 50 / length)) << "step " << j;
    }
}

// For the logo's height, every span the twister can draw (its edges lie in
// 0..400) shows, on every row, the logo row of the double product truncated,
// also where that product falls just short of a whole number. The surface
// shows 76 rows at a time, so each span is seen through shifted windows.
TEST_F(IntroState, EverySpanOfTheLogoHeightShowsTheTruncatedProduct)
{
    SDL_Surface *image = loadimage("logo_mid", 255, 255, 255);
    ASSERT_NE(image, nullptr);
    const int h = image->h;
    SDL_FreeSurface(image);
    SDL_Surface *tall = rgb_surface(8, h);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < 8; ++x)
            row_of(tall, r)[x] = texel(x, r);
    logo = tall;
    std::vector<uint32_t> dst(kWorkWidth * 100);
    const int x = 5;
    int off_by_rounding = 0;
    for (int length = 1; length <= 400; ++length) {
        const double f = static_cast<double>(h) / length;
        // Each window moves the span up by another 70 rows. As 76 rows are visible, neighbouring
        // windows overlap by 6 and no row of the span is missed; length 400 takes six windows, at
        // shifts 0 to 350.
        for (int shift = 0; shift < length; shift += 70) {
            std::fill(dst.begin(), dst.end(), kUntouched);
            drawLine(static_cast<uint32_t *>(tall->pixels), dst.data(), x, 1, 1 + length, 0, -shift, 127, 127,
                     127);
            for (int y = std::max(1, shift + 1); y <= std::min(length, shift + 76); ++y) {
                const int j = y - 1;
                // Counts rows where the double product and exact integer division disagree, as
                // when a product that should be 7 comes out just below it and truncates to 6. The
                // count must end above zero, or the test would not tell the two calculations
                // apart.
                off_by_rounding += static_cast<int>(j * f) != j * h / length;
                ASSERT_EQ(dst[x + (y - shift) * kWorkWidth], texel(x, static_cast<int>(j * f)))
                    << "length " << length << ", row " << j;
            }
        }
    }
    EXPECT_GT(off_by_rounding, 0) << "the cases where the product falls short are among those checked";
    SDL_FreeSurface(tall);
}

// Each channel becomes c + 2 * shade - 254, clamped to 0..255. In the mixed case red gains 20
// (0x80 to 0x94), green loses 20 (0x40 to 0x2C) and blue keeps 0x20.
TEST_F(DrawLine, ShadeLightensOrDarkensEachChannel)
{
    struct {
        uint32_t colour;
        int sr, sg, sb;
        uint32_t expected;
    } cases[] = {
        {0x804020, 127, 127, 127, 0x804020}, // 127 copies
        {0x000000, 255, 255, 255, 0xFFFFFF}, // 255 turns even black white
        {0x804020, 255, 255, 255, 0xFFFFFF},
        {0x804020, 76, 76, 76, 0x1A0000},    // darkest face: -102, clamped at 0
        {0x804020, 137, 117, 127, 0x942C20}, // each channel its own shade
        {0xFFFFFF, 128, 126, 127, 0xFFFDFF}, // white, the colour key, is drawn like any colour
    };
    for (const auto &c : cases) {
        row_of(texture, 0)[5] = c.colour;
        // The span from 10 to 11 is a single row, so only texture row 0 is read and setting that
        // one pixel is enough.
        drawLine(src(), dst.data(), 5, 10, 11, 0, 0, c.sr, c.sg, c.sb);
        EXPECT_EQ(dst[5 + 10 * kWorkWidth], c.expected) << std::hex << c.colour << " " << std::dec << c.sr;
    }
}

// Every channel value under every shade, beyond the twister's own range of
// shades too, each channel lit on its own.
TEST_F(DrawLine, EveryShadeOfEveryChannelValue)
{
    // The rule in one line: value 100 under shade 150 gives 100 + 300 - 254 = 146, and value 200
    // under shade -5 falls below 0 and clamps to 0.
    const auto lit = [](int c, int s) { return uint32_t(std::clamp(c + 2 * s - 254, 0, 255)); };
    for (int shade = -5; shade <= 300; ++shade)
        for (int v = 0; v < 256; ++v) {
            // Red and green run through the values and shades in opposite directions, while blue
            // stays at the neutral shade 127, so a carry from one channel into another shows up.
            // The 0xAB in the unused top byte must not reach the output.
            row_of(texture, 0)[5] = 0xAB000000u | uint32_t(v) << 16 | uint32_t(255 - v) << 8 | uint32_t(v);
            drawLine(src(), dst.data(), 5, 10, 11, 0, 0, shade, 295 - shade, 127);
            const uint32_t expected = lit(v, shade) << 16 | lit(255 - v, 295 - shade) << 8 | uint32_t(v);
            ASSERT_EQ(dst[5 + 10 * kWorkWidth], expected) << "value " << v << ", shade " << shade;
        }
}

// ---- twister state ----

TEST_F(IntroState, SineTableFollowsTheLogoHeight)
{
    // An entry is the sine of its index in degrees times half the height, truncated, plus half the
    // height. For height 100, entry 1 is 50 + int(0.87) = 50 and entry 7 is 50 + int(6.09) = 56.
    // Index 4096 would be 136 degrees and give 84, so the 0 expected there shows that the curve
    // stops at 4095.
    struct {
        int height;
        std::vector<std::pair<int, int>> entries; // index, value
    } cases[] = {
        {100,
         {{0, 50},
          {1, 50},
          {2, 51},
          {3, 52},
          {4, 53},
          {5, 54},
          {6, 55},
          {7, 56},
          {90, 100},
          {180, 50},
          {270, 0},
          {360, 50},
          {4096, 0},
          {16383, 0}}},
        {71, {{90, 70}, {270, 0}}},     // odd height: half is 35
        {5000, {{90, 2000}, {270, 0}}}, // clamped at 2000
    };
    for (const auto &c : cases) {
        SDL_Surface *tall = rgb_surface(4, c.height);
        logo = tall;
        // Overwrites the curve left by the previous height, so an entry that twister_start fails
        // to fill cannot pass with an old value.
        std::fill(sineList, sineList + 4096, -1);
        twister_start();
        for (auto [k, v] : c.entries)
            EXPECT_EQ(sineList[k], v) << "height " << c.height << " entry " << k;
        SDL_FreeSurface(tall);
    }
}

// The shade is 255 - (int(2 * t) % 360) / 2, where t is rotation plus twist plus face angle plus
// 135. For the first face t is 135: 270 / 2 = 135, and 255 - 135 = 120. Doubling the angle turns
// half a turn into a full one, so opposite faces are equally bright.
TEST(TwisterShade, FacesAtColumnZero)
{
    EXPECT_EQ(
        (std::array{face_shade(0, 0, 0), face_shade(0, 0, 90), face_shade(0, 0, 180), face_shade(0, 0, 270)}),
        (std::array{120, 210, 120, 210}));
    EXPECT_EQ((std::array{face_shade(45, 0, 0), face_shade(45, 0, 90), face_shade(45, 0, 180),
                          face_shade(45, 0, 270)}),
              (std::array{255, 165, 255, 165}));
    EXPECT_EQ(face_shade(0, 0.25, 0), 255 - (int(2 * 135.25) % 360) / 2); // v is not truncated
}

// amp climbs by 0.05 a picture until it exceeds 9, falls until it drops below 0.5, then climbs
// again. From 0.05 it reaches 9.05 at picture 180 and needs 171 more to come down, so a full swing
// takes 342. The rotation takes the 361 values 0 to 360 before it returns to 0.
TEST_F(IntroState, AmpWindsUpAndDownAndRotationWraps)
{
    logo = nullptr; // the state advances with or without a picture
    std::vector<double> amps;
    std::vector<int> rots;
    for (int picture = 0; picture < 800; ++picture) {
        amps.push_back(amp);
        rots.push_back(rot_log);
        twister_frame();
    }
    EXPECT_EQ(amps[0], 0.05);
    EXPECT_NEAR(amps[180], 9.05, 1e-9);
    EXPECT_LT(amps[179], amps[180]);
    EXPECT_GT(amps[180], amps[181]);
    // The exact double matters. The summed steps end a hair under 0.5, which is what turns the
    // swing at this picture; a sum of exactly 0.5 would go one step further down and lengthen the
    // period.
    EXPECT_EQ(amps[351], 0.4999999999999996);
    EXPECT_LT(amps[351], amps[352]);
    EXPECT_NEAR(amps[180 + 342], amps[180], 1e-9);                      // one full swing
    EXPECT_GT(*std::min_element(amps.begin() + 180, amps.end()), 0.49); // never back near 0
    EXPECT_EQ(rots[360], 360);
    EXPECT_EQ(rots[361], 0);
    EXPECT_EQ(rots[361 + 100], 100);
}

// Three key presses take the rotation from 359 to 362, Escape counting like any other key, and the
// key release adds nothing. take_events does not wrap the value; that happens in twister_frame.
TEST_F(IntroState, KeysTurnTheBarAndOnlyCloseQuits)
{
    rot_log = 359;
    SDL_Event key = {};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(SDL_PushEvent(&key), 0);
    SDL_Event up = {};
    up.type = SDL_KEYUP;
    ASSERT_EQ(SDL_PushEvent(&up), 0);
    take_events();
    EXPECT_EQ(rot_log, 362); // above 360 until the next frame step
    EXPECT_EQ(quit, 0);
    logo = nullptr;
    twister_frame();
    EXPECT_EQ(rot_log, 0);

    SDL_Event close = {};
    close.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&close), 0);
    ASSERT_EQ(SDL_PushEvent(&key), 0); // events after the close are still taken
    take_events();
    EXPECT_EQ(quit, 1);
    EXPECT_EQ(rot_log, 1);
}

// Runs the real twister on the real logo for many pictures.
TEST_F(IntroState, TwisterStaysInsideItsArea)
{
    logo = in_twister_layout(loadimage("logo_mid", 255, 255, 255));
    ASSERT_NE(logo, nullptr);
    twister_start();
    int drawn_pictures = 0;
    // 700 pictures cover the wind-up to picture 180 and a full swing of 342 after it, so the
    // widest and the tightest twist are both drawn.
    for (int picture = 0; picture < 700; ++picture) {
        SDL_FillRect(logo_dest, nullptr, kSkyBlue);
        twister_frame();
        SDL_LockSurface(logo_dest);
        bool drawn = false;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < kWorkWidth; ++x) {
                const bool sky = row_of(logo_dest, y)[x] == kSkyBlue;
                drawn |= !sky;
                // These are the borders the DrawLine cases set: column 0, row 0, rows below 76 and
                // whatever lies right of the logo must keep the sky colour.
                if (x == 0 || y == 0 || y > 76 || x >= logo->w) {
                    ASSERT_TRUE(sky) << "picture " << picture << " at " << x << "," << y;
                }
            }
        SDL_UnlockSurface(logo_dest);
        drawn_pictures += drawn;
    }
    EXPECT_EQ(drawn_pictures, 700);
    SDL_FreeSurface(logo);
}

// The lit face adds up to +256 to every channel, so a light logo washes out
// to white. Shade 239 and above whiten any colour, even black; the logo may
// bleach only a little more often than an all-black bar of its size does.
TEST_F(IntroState, TwisterLitFacesKeepTheirColours)
{
    // Draws 200 pictures of the given texture and returns the percentage of bar pixels that came
    // out nearly white. If nothing were drawn the result would be 0/0, a NaN, and the comparison
    // at the end would fail rather than pass.
    auto bleached_share = [](SDL_Surface *texture) {
        logo = texture;
        twister_start();
        long drawn = 0, bleached = 0;
        for (int picture = 0; picture < 200; ++picture) {
            SDL_FillRect(logo_dest, nullptr, kSkyBlue);
            twister_frame();
            SDL_LockSurface(logo_dest);
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < kWorkWidth; ++x) {
                    const uint32_t c = row_of(logo_dest, y)[x] & 0xFFFFFF;
                    if (c == kSkyBlue)
                        continue;
                    ++drawn;
                    // The threshold matches shade 239, which adds 2 * 239 - 254 = 224 = 0xE0 to a
                    // channel. From that shade on, even a black pixel counts as bleached.
                    bleached += (c >> 16) >= 0xE0 && ((c >> 8) & 0xFF) >= 0xE0 && (c & 0xFF) >= 0xE0;
                }
            SDL_UnlockSurface(logo_dest);
        }
        return 100.0 * double(bleached) / double(drawn);
    };
    SDL_Surface *real = in_twister_layout(loadimage("logo_mid", 255, 255, 255));
    ASSERT_NE(real, nullptr);
    // With the same size the black bar has the same outline and shading, so its share is what the
    // light alone causes. Only the excess over it is held against the logo's colours.
    SDL_Surface *black = rgb_surface(real->w, real->h);
    SDL_FillRect(black, nullptr, 0);
    const double share = bleached_share(real), floor = bleached_share(black);
    EXPECT_LT(share - floor, 1.0) << "logo " << share << " %, black bar " << floor << " %";
    std::printf("bleached: logo %.2f %%, black bar %.2f %%\n", share, floor);
    SDL_FreeSurface(black);
    SDL_FreeSurface(real);
}

TEST_F(IntroState, LogoOfAnotherLayoutIsConvertedForTheTwister)
{
    // Red and blue swapped at 32 bits, then both orders at 24 bits, where a pixel takes three
    // bytes and cannot be read as a uint32_t.
    struct {
        int bits;
        uint32_t rmask, gmask, bmask;
    } layouts[] = {{32, 0xFF, 0xFF00, 0xFF0000}, {24, 0xFF0000, 0xFF00, 0xFF}, {24, 0xFF, 0xFF00, 0xFF0000}};
    for (const auto &l : layouts) {
        SDL_Surface *image = SDL_CreateRGBSurface(0, 4, 2, l.bits, l.rmask, l.gmask, l.bmask, 0);
        ASSERT_NE(image, nullptr);
        // The lone pixel is the last one of the 4x2 image, so a wrong row length or pixel size
        // would misplace it. Yellow is used because swapping red and blue turns it into cyan.
        SDL_Rect at = {3, 1, 1, 1};
        SDL_FillRect(image, &at, SDL_MapRGB(image->format, 0xFF, 0xFF, 0x00));
        SDL_Surface *converted = in_twister_layout(image); // takes the image
        ASSERT_NE(converted, nullptr) << l.bits;
        EXPECT_EQ(converted->w, 4);
        EXPECT_EQ(converted->h, 2);
        EXPECT_EQ(row_of(converted, 1)[3] & 0xFFFFFF, 0xFFFF00u) << l.bits; // top byte unused
        // Getting the same pointer back means there is still one surface to free, which the next
        // line does.
        EXPECT_EQ(in_twister_layout(converted), converted);                 // already right: kept as it is
        SDL_FreeSurface(converted);
    }
    // Null passes through, so the result of loadimage can be handed straight on and checked once
    // afterwards.
    EXPECT_EQ(in_twister_layout(nullptr), nullptr);
}

TEST_F(IntroState, WideLogoNeverReadsPastTheTable)
{
    // Indices outside the table read 0, however far out: a wild read would
    // fault at the far ones.
    std::fill(std::begin(sineList), std::end(sineList), 7);
    for (const int64_t k : {int64_t{0}, int64_t{16383}})
        EXPECT_EQ(sine_at(k), 7) << k;
    for (const int64_t k :
         {int64_t{-1}, int64_t{16384}, int64_t{100000}, int64_t{1} << 40, -(int64_t{1} << 40)})
        EXPECT_EQ(sine_at(k), 0) << k;
    // Removes the sevens, since entries from 4096 up are expected to be 0, as
    // SineTableFollowsTheLogoHeight checks.
    std::fill(std::begin(sineList), std::end(sineList), 0);

    // At amp 0.05 a column is divided by 0.05, so column 4999 asks for index 99980 in a table of
    // 16384 entries. Nothing is compared after this; the test passes if the three pictures are
    // drawn without a fault.
    SDL_Surface *wide = rgb_surface(5000, 70);
    SDL_FillRect(wide, nullptr, 0x102030);
    logo = wide;
    twister_start();
    for (int picture = 0; picture < 3; ++picture) // first pictures: amp 0.05, indices up to 100000
        twister_frame();
    SDL_FreeSurface(wide);
}

// draw_picture must still clear the work surface and advance the rotation when there is no logo,
// and twister_start must accept a null one.
TEST_F(IntroState, MissingLogoLeavesTheWorkSurfaceSky)
{
    logo = nullptr;
    twister_start();
    draw_picture();
    SDL_LockSurface(logo_dest);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < kWorkWidth; ++x)
            ASSERT_EQ(row_of(logo_dest, y)[x], kSkyBlue);
    SDL_UnlockSurface(logo_dest);
    EXPECT_EQ(rot_log, 1);
}

// ---- scroller ----

// A sheet whose every cell is one solid, distinct colour.
uint32_t cell_colour(int column, int row)
{
    // Columns 0 to 8 give red 0x40 to 0xC0 and rows 0 to 5 give green 0x40 to 0x90, so no cell is
    // white, the colour key, or 0, which the helpers read as nothing drawn. Cell (3, 1) is
    // 0x705080.
    return (uint32_t(0x40 + 16 * column) << 16) | (uint32_t(0x40 + 16 * row) << 8) | 0x80;
}

class Scroller : public IntroState
{
  protected:
    void SetUp() override
    {
        IntroState::SetUp();
        // Nine cells at a 33-pixel pitch and six rows of 32. The 33rd column of each cell stays
        // white and so transparent; if it were ever copied, the glyph would show a gap.
        sheet = rgb_surface(297, 192);
        SDL_FillRect(sheet, nullptr, 0xFFFFFF);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 9; ++c) {
                SDL_Rect cell = {Sint16(33 * c), Sint16(32 * r), 32, 32};
                SDL_FillRect(sheet, &cell, cell_colour(c, r));
            }
        SDL_SetColorKey(sheet, SDL_SRCCOLORKEY, 0xFFFFFF);
        // Wider than the window, so that slot 20 can be seen too.
        dest = rgb_surface(704, 480);
    }
    void TearDown() override
    {
        SDL_FreeSurface(sheet);
        SDL_FreeSurface(dest);
        IntroState::TearDown();
    }
    // The black fill comes first because glyph_top takes any pixel other than 0 as part of a
    // glyph, so a leftover from an earlier call would be found instead.
    void call()
    {
        SDL_FillRect(dest, nullptr, 0);
        Update_Scroller(sheet, dest);
    }
    // Top row of the glyph whose column x crosses, or -1.
    int glyph_top(int x)
    {
        for (int y = 0; y < 480; ++y)
            if (rgb_at(dest, x, y) != 0)
                return y;
        return -1;
    }
    // Colour of the glyph in slot k after a call with the given fine scroll.
    uint32_t slot(int k, int fine)
    {
        // Looks at the middle column of the slot. For slot 0 the fine scroll must not exceed 16,
        // or x would be negative.
        const int x = 32 * k - fine + 16;
        const int top = glyph_top(x);
        return top < 0 ? 0 : rgb_at(dest, x, top);
    }
    // Overwrites only the beginning of scrolltext and writes no terminator, so a short text is
    // followed by what was there before. The text must not be longer than the array.
    void set_text(const std::string &text) { std::memcpy(scrolltext, text.data(), text.size()); }
    SDL_Surface *sheet = nullptr;
    SDL_Surface *dest = nullptr;
};

TEST_F(Scroller, FirstCallRidesTheWave)
{
    // M is letter 12, and 12 % 9 = 3 and 12 / 9 = 1 give cell (3, 1). The phase moves to 4 before
    // drawing, so slot k sits at 270 + 100 * sin(4 * (k + 1) + 4 degrees): slot 0 at 8 degrees is
    // row 283, slot 20 at 88 degrees is row 369.
    set_text(std::string(21, 'M'));
    call();
    EXPECT_EQ(dy, 4);
    const std::vector<int> expected = {283, 290, 297, 304, 310, 316, 322, 328, 334, 339, 344,
                                       348, 352, 356, 359, 362, 365, 367, 368, 369, 369};
    std::vector<int> tops;
    for (int k = 0; k < 21; ++k)
        tops.push_back(glyph_top(32 * k + 16));
    EXPECT_EQ(tops, expected);
    // Each glyph is exactly one 32x32 cell.
    EXPECT_EQ(rgb_at(dest, 0, 283 + 31), cell_colour(3, 1));
    EXPECT_EQ(rgb_at(dest, 31, 283), cell_colour(3, 1));
    EXPECT_EQ(rgb_at(dest, 15, 283 + 32), 0u);
}

TEST_F(Scroller, CharactersUseTheirCells)
{
    // Letters count from 'A', but a digit's cell number is its character code minus 10: '0' is 48
    // - 10 = 38, which is column 2 of row 4. '/' and ':' stand directly before '0' and after '9',
    // so they test both ends of the digit range.
    struct {
        char ch;
        int column, row; // -1: nothing drawn
    } cases[] = {
        {'A', 0, 0},   {'I', 8, 0},   {'J', 0, 1},   {'R', 8, 1},   {'S', 0, 2}, {'Z', 7, 2},
        {'.', 8, 2},   {',', 0, 3},   {'0', 2, 4},   {'6', 8, 4},   {'7', 0, 5}, {'9', 2, 5},
        {' ', -1, -1}, {'!', -1, -1}, {'/', -1, -1}, {':', -1, -1},
    };
    std::string text;
    for (const auto &c : cases)
        text += c.ch;
    set_text(text);
    call();
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto &c = cases[k];
        EXPECT_EQ(slot(int(k), 0), c.column < 0 ? 0 : cell_colour(c.column, c.row)) << "'" << c.ch << "'";
    }
}

// As long as the real text, so set_text replaces all of it. The length is no multiple of 26: the
// last letter is H and the wrap goes on with A, where an unbroken alphabet would have I, so a
// missed wrap is visible.
std::string alphabet_text()
{
    std::string text;
    for (int i = 0; i < 1126; ++i)
        text += char('A' + i % 26);
    return text;
}

uint32_t colour_of(char ch)
{
    const int n = ch - 'A';
    return cell_colour(n % 9, n / 9);
}

TEST_F(Scroller, RowRunningPastTheEndGoesOnWithTheBeginning)
{
    const std::string text = alphabet_text();
    set_text(text);
    // Indices 1120 to 1125 fill slots 0 to 5, and slot 6 must take index 0.
    scrollpos = 1120;
    call();
    for (int k = 0; k < 21; ++k) {
        const int index = k < 6 ? 1120 + k : k - 6;
        EXPECT_EQ(slot(k, 0), colour_of(text[index])) << "slot " << k;
    }
}

// Twelve calls move the text by one character: the fine scroll goes 0, 3, up to 33 and then
// returns to 0 as the position rises. The phase reaches 360 on call 90 and goes on with 4, not 0,
// so 92 calls are enough to see it wrap.
TEST_F(Scroller, FineScrollAndPositionSequences)
{
    std::vector<uint32_t> fines;
    std::vector<int32_t> positions;
    std::vector<double> phases;
    for (int c = 0; c < 92; ++c) {
        Update_Scroller(sheet, dest);
        fines.push_back(finscroll);
        positions.push_back(scrollpos);
        phases.push_back(dy);
    }
    for (int c = 0; c < 92; ++c) {
        const int in_glyph = (c + 1) % 12;
        EXPECT_EQ(fines[c], 3u * in_glyph) << "call " << c + 1;
        EXPECT_EQ(positions[c], (c + 1) / 12) << "call " << c + 1;
        EXPECT_EQ(phases[c], c < 90 ? 4.0 * (c + 1) : 4.0 * (c - 89)) << "call " << c + 1;
    }

    // The last character, fully shifted out: the next call starts the text over.
    const std::string text = alphabet_text();
    set_text(text);
    scrollpos = 1125;
    finscroll = 33;
    call();
    EXPECT_EQ(scrollpos, 0);
    EXPECT_EQ(finscroll, 0u);
    // The first call still drew at offset 33 and only then moved on; this second call draws from
    // the new start.
    call();
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(slot(k, 0), colour_of(text[k])) << "slot " << k;
}

TEST_F(Scroller, FullFineScrollHidesSlotZeroAndCutsSlotOne)
{
    set_text(std::string("ABC").append(18, ' '));
    finscroll = 33;
    // The call adds 4 before drawing, so the phase is 360 and slots 0 to 2 start on rows 276, 283
    // and 290. With fine scroll 33 slot 0 ends at column -2, slot 1 covers -1 to 30 and slot 2
    // starts at 31, which is why B is looked for from 0 to 30.
    dy = 356; // all three slots near the same height
    call();
    const int y = glyph_top(0);
    ASSERT_GE(y, 0);
    EXPECT_EQ(rgb_at(dest, 0, y + 10), colour_of('B'));
    EXPECT_EQ(rgb_at(dest, 30, y + 10), colour_of('B'));
    EXPECT_NE(rgb_at(dest, 31, y + 10), colour_of('B'));
    for (int x = 0; x < 704; ++x)
        for (int row = 0; row < 480; ++row)
            ASSERT_NE(rgb_at(dest, x, row), colour_of('A'));
}

TEST(ScrollText, CompositionIsFixed)
{
    const std::string text(scrolltext);
    ASSERT_EQ(text.size(), 1126u);
    int letters = 0, spaces = 0, commas = 0, digits = 0, stops = 0, others = 0;
    for (char ch : text) {
        letters += ch >= 'A' && ch <= 'Z';
        spaces += ch == ' ';
        commas += ch == ',';
        digits += ch >= '0' && ch <= '9';
        stops += ch == '.';
        others +=
            !((ch >= 'A' && ch <= 'Z') || ch == ' ' || ch == ',' || (ch >= '0' && ch <= '9') || ch == '.');
    }
    EXPECT_EQ((std::array{letters, spaces, commas, digits, stops, others}),
              (std::array{783, 289, 38, 11, 5, 0}));
    // A row shows 21 slots, so 26 leading blanks start the scroller with an empty row, and the 42
    // trailing ones amount to two empty rows before the text begins again.
    EXPECT_EQ(text.find_first_not_of(' '), 26u);
    EXPECT_EQ(text.size() - 1 - text.find_last_not_of(' '), 42u);
}

// Neighbouring letters and digits of the text, set on the scroller's 32 px
// pitch, stand 4 to 8 columns apart: never touching, never gappy.
TEST(ScrollText, NeighbouringGlyphsStandFourToEightApart)
{
    const Image font = make_font();
    const std::string text(scrolltext);
    auto alnum = [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'); };
    std::map<int, int> gaps;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (!alnum(text[i]) || !alnum(text[i + 1]))
            continue;
        // Counts the empty columns between the two glyphs. Ink ending at column 28 followed by ink
        // starting at column 3 gives 32 + 3 - 28 - 1 = 6.
        const int gap = 32 + ink_columns(font, text[i + 1]).first - ink_columns(font, text[i]).second - 1;
        ++gaps[gap];
        EXPECT_GE(gap, 4) << text.substr(i, 2);
        EXPECT_LE(gap, 8) << text.substr(i, 2);
    }
    std::printf("pair gaps:");
    for (const auto &[gap, count] : gaps)
        std::printf(" %d px x%d", gap, count);
    std::printf("\n");
}

// ---- images and the whole picture ----

TEST_F(IntroState, MissingImageIsReportedWithItsComposedPath)
{
    // The message is compared in full, so the prefix, the folder, the extension and the absence of
    // a line break are all fixed. The caller gets null and has to deal with it.
    testing::internal::CaptureStderr();
    SDL_Surface *none = loadimage("no_such_image", 255, 255, 255);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't load image PROGDIR:gfx/no_such_image.bmp");
    EXPECT_EQ(none, nullptr);
}

TEST_F(IntroState, ImagesLoadInTheDisplayFormatWithWhiteKeyed)
{
    for (const char *name : {"green_grass", "logo_mid", "font2"}) {
        SDL_Surface *image = loadimage(name, 255, 255, 255);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->format->BitsPerPixel, screen->format->BitsPerPixel) << name;
        EXPECT_TRUE(image->flags & SDL_SRCCOLORKEY) << name;
        EXPECT_EQ(image->format->colorkey, SDL_MapRGB(image->format, 255, 255, 255)) << name;
        SDL_FreeSurface(image);
    }
}

// The expected picture, built from the generated images and the rules of
// each layer, independently of the intro's drawing code.
class Picture
{
  public:
    // Starts as plain sky. Layers cover each other in the order they are pasted, so callers must
    // go from back to front: grass, bar, scroller.
    Picture() : px(640 * 480, kSkyBlue) {}

    // Copies a w by h block and skips whatever falls outside the image or the window, which cuts
    // scroller glyphs at the left and right edges. With keyed set, transparent pixels leave the
    // lower layer showing; without it the block replaces everything beneath, as the bar's work
    // area does.
    void paste(const Image &img, int sx, int sy, int w, int h, int dx, int dy, bool keyed)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int ix = sx + x, iy = sy + y, ox = dx + x, oy = dy + y;
                if (ix < 0 || iy < 0 || ix >= img.width || iy >= img.height || ox < 0 || oy < 0 ||
                    ox >= 640 || oy >= 480)
                    continue;
                const uint32_t c = img.pixels[iy * img.width + ix];
                if (!keyed || c != kTransparent)
                    px[oy * 640 + ox] = c;
            }
    }

    // The bar for rotation rot and divisor a, drawn pixel by pixel into a
    // sky-blue work area that is then placed at (160, 50).
    void twister(const Image &logo_img, int rot, double a)
    {
        Image work = make_image(322, 100, kSkyBlue);
        const int half = logo_img.height / 2;
        // The sine part is truncated before half is added, and the order matters: for height 100
        // and k = 181 it is int(-0.87) + 50 = 50, while truncating the sum would give 49.
        auto edge = [&](long k) {
            if (k >= 4096)
                return 0;
            return std::clamp(int(std::sin(k * 3.14159265 / 180) * double(half)) + half, 0, 2000);
        };
        for (int x = 1; x < logo_img.width && x <= 589; ++x) {
            // The twist in degrees grows with the column and shrinks as a rises: 20 degrees per
            // column at 0.05, a ninth of a degree at 9.
            const double v = x / a;
            const long k = long(v) + rot;
            int e[4];
            for (int i = 0; i < 4; ++i) {
                // The bar's four corners lie a quarter turn apart. The test against 400 uses each
                // corner's own number, so corner 0 becomes 10 and corner 3 becomes 40.
                e[i] = edge(k + 90 * i);
                if (e[i] > 400)
                    e[i] = 10 * (i + 1);
            }
            for (int face = 0; face < 4; ++face) {
                // Each face reaches from its corner to the next one, and a face whose corners are
                // not in rising order is turned away. With height 100 and k = 0 the corners are
                // 50, 100, 50 and 0, so only faces 0 (50 to 100) and 3 (0 to 50) are drawn.
                const int top = e[face], bottom = e[(face + 1) % 4];
                if (top >= bottom)
                    continue;
                // The light uses v with its fraction, while the corners use the truncated k. At t
                // = 135 the shade is 120 and light is 2 * 120 - 254 = -14; over all angles it runs
                // from -102 to 256.
                const double t = rot + v + 90 * face + 135;
                const int light = 2 * (255 - (int(t + t) % 360) / 2) - 254;
                for (int y = std::max(top, 1); y < bottom && x + y * 322 <= 24793; ++y) {
                    // The ratio is formed first and then multiplied, as in the drawLine tests.
                    // Multiplying first and dividing afterwards can truncate to another row.
                    // Counting from top, not from the first visible row, keeps the stretch right
                    // when row 0 is skipped.
                    const int r = int((y - top) * (double(logo_img.height) / (bottom - top)));
                    const uint32_t c = logo_img.pixels[r * logo_img.width + x];
                    auto ch = [&](int shift) {
                        return uint32_t(std::clamp(int((c >> shift) & 0xFF) + light, 0, 255));
                    };
                    work.pixels[y * 322 + x] = (ch(16) << 16) | (ch(8) << 8) | ch(0);
                }
            }
        }
        paste(work, 0, 0, 322, 100, 160, 50, false);
    }

    // Takes pos and fine as they stand before the intro's call, but phase as it is after the call
    // has added its 4. The characters are read from the intro's own scrolltext, so a changed text
    // does not show up as a difference.
    void scroller(const Image &sheet, int pos, int fine, double phase)
    {
        for (int k = 0; k < 21; ++k) {
            const char ch = scrolltext[(pos + k) % 1126];
            int sx, sy;
            if (ch >= 'A' && ch <= 'Z') {
                sx = 33 * ((ch - 'A') % 9), sy = 32 * ((ch - 'A') / 9);
            } else if (ch >= '0' && ch <= '9') {
                sx = 33 * ((ch - 10) % 9), sy = 32 * ((ch - 10) / 9);
            } else if (ch == '.') {
                sx = 264, sy = 64;
            } else if (ch == ',') {
                sx = 0, sy = 96;
            } else {
                continue;
            }
            const int y = int(std::sin((4 * (k + 1) + phase) * 3.141592653589793 / 180) * 100 + 270);
            paste(sheet, sx, sy, 32, 32, 32 * k - fine, y, true);
        }
    }

    std::vector<uint32_t> px;
};

// "" when the window shows the expected picture, else where it differs.
std::string differences(const Picture &expected)
{
    SDL_LockSurface(screen);
    int wrong = 0, first = -1;
    // The count rises only for a pixel that differs, because && skips the second half otherwise,
    // and first keeps the earliest of them.
    for (int i = 0; i < 640 * 480; ++i)
        if (rgb_at(screen, i % 640, i / 640) != expected.px[i] && wrong++ == 0)
            first = i;
    std::ostringstream out;
    if (wrong)
        out << wrong << " pixels, first at " << first % 640 << "," << first / 640 << std::hex << ": "
            << rgb_at(screen, first % 640, first / 640) << " instead of " << expected.px[first];
    SDL_UnlockSurface(screen);
    return out.str();
}

TEST_F(IntroState, WholePictureMatchesItsLayers)
{
    SDL_Surface *grass = loadimage("green_grass", 255, 255, 255);
    logo = in_twister_layout(loadimage("logo_mid", 255, 255, 255));
    SDL_Surface *glyphs = loadimage("font2", 255, 255, 255);
    ASSERT_TRUE(grass && logo && glyphs);
    background = grass;
    font = glyphs;
    twister_start();
    const Image grass_img = make_grass(), logo_img = make_logo(), font_img = make_font();

    // Pictures deep into the text, with the twist winding down.
    scrollpos = 300;
    // Picture 13 is one glyph step and one fine step on, 181 is the first after the swing has
    // turned down, and by 400 the swing has turned up again and the rotation and the wave have
    // wrapped.
    const std::set<int> checked = {0, 1, 13, 181, 400};
    double a = 0.05, step = 0.05;
    // Each picture has to be drawn, not just the checked ones, since draw_picture is what advances
    // the intro's state.
    for (int picture = 0; picture <= 400; ++picture) {
        const int fine = 3 * (picture % 12);
        const int pos = 300 + picture / 12;
        const double phase = 4 * (picture % 90 + 1);
        const int rot = picture % 361;
        // The picture is drawn with the value from before the step, so it is kept here before a
        // moves on.
        const double this_amp = a;
        draw_picture();
        a += step;
        if (a > 9)
            step = -0.05;
        if (a < 0.5)
            step = 0.05;
        if (!checked.count(picture))
            continue;
        Picture expected;
        for (int x = 0; x < 640; x += 128)
            expected.paste(grass_img, 0, 0, 128, 80, x, 400, true);
        expected.twister(logo_img, rot, this_amp);
        expected.scroller(font_img, pos, fine, phase);
        EXPECT_EQ(differences(expected), "") << "picture " << picture;
    }
    // Cleared before the surfaces are freed, because TearDown does not restore these two and a
    // later test that calls draw_picture would otherwise use freed memory.
    background = font = nullptr;
    SDL_FreeSurface(grass);
    SDL_FreeSurface(glyphs);
    SDL_FreeSurface(logo);
}

// Picture n of a run from the start: the scroller and the twister advance
// one step per picture from their start values.
Picture picture_of_a_run(int n)
{
    // Static, so the images are generated once and reused when many pictures are asked for.
    static const Image grass_img = make_grass(), logo_img = make_logo(), font_img = make_font();
    double a = 0.05, step = 0.05;
    // The divisor is summed step by step rather than computed from n, because the rounding of the
    // repeated additions decides the value and the turning points.
    for (int picture = 0; picture < n; ++picture) {
        a += step;
        if (a > 9)
            step = -0.05;
        if (a < 0.5)
            step = 0.05;
    }
    Picture expected;
    for (int x = 0; x < 640; x += 128)
        expected.paste(grass_img, 0, 0, 128, 80, x, 400, true);
    expected.twister(logo_img, n % 361, a);
    // For n = 25 this is position 2, fine scroll 3 and phase 104, with the rotation above at 25.
    expected.scroller(font_img, n / 12, 3 * (n % 12), 4 * (n % 90 + 1));
    return expected;
}

// A logo taller than 400 rows has edges above 400, which the twister
// replaces by 10, 20, 30 and 40.
TEST_F(IntroState, TallLogoEdgesAreReplaced)
{
    Image tall = make_image(200, 900, 0);
    SDL_Surface *surface = rgb_surface(200, 900);
    // One assignment fills the image and the surface alike, so the expected and the drawn bar
    // start from the same pixels. With 900 rows, the corners at angle 0 are 450, 900, 450 and 0,
    // which become 10, 20, 30 and 0.
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 200; ++x)
            row_of(surface, y)[x] = tall.pixels[y * 200 + x] =
                (uint32_t((x * 7) & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) | uint32_t((x + y) & 0xFF);
    logo = surface;
    background = font = nullptr;
    twister_start();
    double a = 0.05;
    for (int picture = 0; picture < 6; ++picture, a += 0.05) {
        draw_picture();
        Picture expected;
        expected.twister(tall, picture, a);
        EXPECT_EQ(differences(expected), "") << "picture " << picture;
    }
    SDL_FreeSurface(surface);
}

// The whole program in-process: no sound device, so the 20 ms timer paces
// it, and the break signal ends it through the normal shutdown.
TEST(KelvraMain, RunsSilentPacedAndEndsOnTheBreakSignal)
{
    using namespace std::chrono;
    // Either sign rules the test out: another test has already started SDL in this process, or
    // further tests are selected that would do so after main has shut it down.
    if (display_open || ::testing::UnitTest::GetInstance()->test_to_run_count() != 1)
        GTEST_SKIP() << "main starts SDL itself, so it needs a process of its own (as ctest runs it)";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    rot_log = 0;
    scrollpos = 0;
    finscroll = 0;
    quit = 0;
    // No device has this name, so opening the sound fails, sound_ok stays 0 and the timer sets the
    // pace.
    AHI_SetPCMName("kelvra_no_such_device");
    std::thread breaker([] {
        std::this_thread::sleep_for(milliseconds(400));
        Signal(SIGBREAKF_CTRL_C);
    });
    const auto start = steady_clock::now();
    const int status = kelvra_main();
    const auto ms = duration_cast<milliseconds>(steady_clock::now() - start).count();
    breaker.join();
    AHI_SetPCMName(nullptr);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(sound_ok, 0);
    // Works out the picture count from the scroller: position 1 with fine scroll 21 is 12 + 7 = 19
    // pictures. This holds as long as the text has not wrapped.
    const int pictures = 12 * scrollpos + int(finscroll) / 3;
    EXPECT_GE(pictures, 1);
    // At one picture per 20 ms, a run of 400 ms may show 20, and the 2 allow for the pictures at
    // the start and end. There is no tight lower bound, since a slow machine may draw fewer.
    EXPECT_LE(pictures, ms / 20 + 2) << "pictures must wait for the timer";
}

} // namespace

// Stands outside the unnamed namespace so that other test sources can link to it through
// expected_picture.h, while Picture itself stays private to this one.
std::vector<uint32_t> expected_intro_picture(int n)
{
    return picture_of_a_run(n).px;
}
