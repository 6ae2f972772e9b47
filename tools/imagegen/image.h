// The pictures the intro shows, made from code so that every pixel can be
// regenerated: a plain RGB raster and the Windows BMP writer the intro reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, row after row from the top
};

Image make_image(int width, int height, uint32_t fill);
inline uint32_t &pixel(Image &img, int x, int y)
{
    return img.pixels[y * img.width + x];
}

// 24-bit uncompressed BMP, bottom-up rows padded to four bytes.
std::vector<uint8_t> encode_bmp(const Image &img);

// White is the intro's transparent colour.
constexpr uint32_t kTransparent = 0xFFFFFF;

Image make_grass();
Image make_logo();
Image make_font();
