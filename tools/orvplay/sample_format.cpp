/*
 * Lays out the WAV header and turns interleaved 16-bit stereo frames into the bytes that follow
 * it. Both work from a SampleFormat, so header and data agree on channels and width as long as
 * they are given the same one. convert() does its own counting; a caller that writes frames
 * directly after unchanged() returns true calls count_samples() instead, since using both on one
 * block would count it twice.
 */
#include "sample_format.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace orvplay
{

namespace
{

void put16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t *p, uint32_t v)
{
    put16(p, v & 0xffff);
    put16(p + 2, v >> 16);
}

} // namespace

std::vector<uint8_t> wav_header(const SampleFormat &format, uint32_t rate, uint32_t data_bytes)
{
    const uint32_t frame = format.bytes_per_frame();
    const bool streaming = data_bytes == streaming_data_bytes;
    const uint32_t fmt_size = format.floating ? 18 : 16, fact_size = format.floating ? 12 : 0;
    // 20 + 16 + 0 + 8 is 44 bytes for PCM, 20 + 18 + 12 + 8 is 58 for float.
    std::vector<uint8_t> h(20 + fmt_size + fact_size + 8);
    uint8_t *p = h.data();
    // The RIFF size leaves out its own first 8 bytes, so a float header adds 50 to the data, the
    // margin max_wav_data_bytes keeps. For streaming the sum wraps and is not used.
    const uint32_t riff_size = static_cast<uint32_t>(h.size()) - 8 + data_bytes;
    std::memcpy(p, "RIFF", 4);
    put32(p + 4, streaming ? streaming_data_bytes : riff_size);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put32(p + 16, fmt_size);
    put16(p + 20, format.floating ? 3 : 1); // IEEE float or PCM
    put16(p + 22, format.channels());
    put32(p + 24, rate);
    put32(p + 28, rate * frame);
    put16(p + 32, frame);
    put16(p + 34, format.floating ? 32 : 16);
    p += 20 + fmt_size;
    if (format.floating) {
        put16(p - 2, 0); // no extension bytes
        std::memcpy(p, "fact", 4);
        put32(p + 4, 4);
        put32(p + 8, streaming ? streaming_data_bytes : data_bytes / frame);
        p += fact_size;
    }
    std::memcpy(p, "data", 4);
    put32(p + 4, data_bytes);
    return h;
}

bool SampleConverter::unchanged() const
{
    // A 16-bit stereo frame is its own output; the bytes only match the
    // WAV's where the host is little-endian.
    return std::endian::native == std::endian::little && !format_.mono && !format_.floating;
}

void SampleConverter::count_samples(const int16_t *in, size_t count)
{
    samples_ += 2 * count;
    // Counted on the input, before any mixing down, so the number is the same for mono and stereo
    // output.
    for (size_t i = 0; i < 2 * count; i++)
        clipped_ += in[i] == INT16_MAX || in[i] == INT16_MIN;
}

void SampleConverter::convert(const int16_t *in, size_t count, std::vector<uint8_t> &out)
{
    const unsigned channels = format_.channels();
    out.resize(count * format_.bytes_per_frame());
    count_samples(in, count);
    if (unchanged()) {
        std::memcpy(out.data(), in, out.size());
        return;
    }
    uint8_t *p = out.data();
    for (size_t i = 0; i < count; i++) {
        const int32_t left = in[2 * i], right = in[2 * i + 1];
        for (unsigned c = 0; c < channels; c++) {
            // A double keeps the half of a mono mean: 3 and 4 give 3.5, which float output stores
            // and 16-bit output rounds to 4. A mean stays within the int16 range, so it needs no
            // clamp.
            const double v = format_.mono ? (left + right) / 2.0 : (c == 0 ? left : right);
            if (format_.floating) {
                // The replayer's own float scale: the int16 range over 32768.
                const float f = static_cast<float>(v / 32768.0);
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                put32(p, bits);
                p += 4;
                continue;
            }
            put16(p, static_cast<uint16_t>(std::lround(v)));
            p += 2;
        }
    }
}

} // namespace orvplay
