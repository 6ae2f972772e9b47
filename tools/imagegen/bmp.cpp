/*
 * Builds solid-colour rasters and serialises a raster into an in-memory BMP: a 54-byte header,
 * then the pixel rows. Header fields go through put16 and put32 low byte first, so the output does
 * not depend on the host's byte order.
 */
#include "image.h"

namespace
{

void put16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

} // namespace

Image make_image(int width, int height, uint32_t fill)
{
    return Image{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, fill)};
}

std::vector<uint8_t> encode_bmp(const Image &img)
{
    // Rounds up to a multiple of four: a width of 297 gives 891 bytes of colour and a row of 892.
    const uint32_t row_bytes = (img.width * 3 + 3) & ~3u;
    const uint32_t data_bytes = row_bytes * img.height;
    const uint32_t header_bytes = 14 + 40;
    std::vector<uint8_t> out;
    out.reserve(header_bytes + data_bytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, header_bytes + data_bytes);
    put32(out, 0);
    put32(out, header_bytes);
    put32(out, 40); // BITMAPINFOHEADER
    put32(out, img.width);
    put32(out, img.height); // positive: bottom-up
    put16(out, 1);
    put16(out, 24);
    put32(out, 0); // no compression
    put32(out, data_bytes);
    put32(out, 2835); // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = img.height - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < img.width; ++x) {
            const uint32_t c = img.pixels[static_cast<size_t>(y) * img.width + x];
            // BMP stores blue first, which is the low byte of 0xRRGGBB.
            out.push_back(c & 0xFF);
            out.push_back((c >> 8) & 0xFF);
            out.push_back((c >> 16) & 0xFF);
        }
        // Zero padding; row_bytes is at least three times the width, so this never cuts pixels
        // off.
        out.resize(start + row_bytes, 0);
    }
    return out;
}
