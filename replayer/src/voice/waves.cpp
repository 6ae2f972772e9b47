// The waveform memory: every wave an instrument can sound, unfiltered and
// through 31 low-pass and 31 high-pass settings, computed once at start-up so
// that playing a tick only picks an address and copies.
#include <bit>

#include "float_rounding.h"
#include "orv_mixer.h"
#include "orv_replay.h"
#include "orv_voice.h"

namespace
{

// One less than the length of each of the 45 waves of a set, in set order:
// six triangles, six sawtooths, 32 squares, the noise.
constexpr uint16_t lentab[45] = {3,   7,   15,  31,  63,  127, 3,   7,   15,  31,  63,  127, 127, 127, 127,
                                 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
                                 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 1919};

double clip(double x)
{
    if (x > 127.0)
        return 127.0;
    if (x < -128.0)
        return -128.0;
    return x;
}

} // namespace

extern "C" {

int8_t waves[WAVES_SIZE];

void orv_GenSawtooth(int8_t *buf, uint32_t len)
{
    const uint32_t step = 256 / (len - 1);
    int32_t value = -128;
    for (uint32_t i = 0; i < len; i++) {
        buf[i] = static_cast<int8_t>(value); // low 8 bits; the last step may wrap
        value += static_cast<int32_t>(step);
    }
}

void orv_GenTriangle(int8_t *buf, uint32_t len)
{
    const uint32_t q = len >> 2;
    const int32_t step = static_cast<int32_t>(128 / q);
    int8_t *out = buf;
    for (uint32_t i = 0; i < q; i++)
        *out++ = static_cast<int8_t>(static_cast<int32_t>(i) * step);
    *out++ = 127;
    if (q != 1) {
        int32_t value = 128;
        for (uint32_t i = 1; i < q; i++) {
            value -= step;
            *out++ = static_cast<int8_t>(value);
        }
    }
    // The second half mirrors the first below zero; the peak 127 maps to -128.
    const uint32_t half = len / 2;
    for (uint32_t i = 0; i < half; i++)
        *out++ = buf[i] == 127 ? int8_t{-128} : static_cast<int8_t>(-buf[i]);
}

void orv_GenSquare(int8_t *buf)
{
    for (int w = 1; w <= 32; w++) {
        for (int i = 0; i < (64 - w) * 2; i++)
            *buf++ = -128;
        for (int i = 0; i < w * 2; i++)
            *buf++ = 127;
    }
}

void orv_GenWhiteNoise(int8_t *buf, uint32_t len)
{
    uint32_t s = 0x41595321;
    for (uint32_t i = 0; i < len; i++) {
        buf[i] = (s & 0x100) ? int8_t{127} : static_cast<int8_t>(s & 0xff);
        s = std::rotr(s, 5);
        s ^= 0x9a;
        uint32_t b = s & 0xffff;
        s = std::rotl(s, 2);
        uint32_t a = s & 0xffff;
        b = (b + a) & 0xffff;
        a ^= b;
        s = (s & 0xffff0000u) | a;
        s = std::rotr(s, 3);
    }
}

void orv_GenFilterWaves(const int8_t *buf, int8_t *lowbuf, int8_t *highbuf)
{
    [[maybe_unused]] const orv::double_precision held;
    double freq = 8.0;
    for (int position = 0; position < 31; position++) {
        const double fre = (freq * 1.25) / 100;
        const int8_t *src = buf;
        for (uint16_t last : lentab) {
            const uint32_t len = last + 1u;
            double mid = 0.0, low = 0.0, high;
            // The warm-up pass settles the filter on the looped wave so that
            // the stored pass starts from a steady state.
            for (uint32_t i = 0; i < len; i++) {
                high = clip((src[i] - mid) - low);
                mid = clip(mid + high * fre);
                low = clip(low + mid * fre);
            }
            for (uint32_t i = 0; i < len; i++) {
                high = clip((src[i] - mid) - low);
                mid = clip(mid + high * fre);
                low = clip(low + mid * fre);
                *lowbuf++ = static_cast<int8_t>(low);
                *highbuf++ = static_cast<int8_t>(high);
            }
            src += len;
        }
        freq += 3.0;
    }
}

void orv_InitReplayer(void)
{
    orv_GenPanningTables();
    int8_t *set = waves + UNFILTERED_SET * WAVE_SET_SIZE;
    for (int n = 0; n < 6; n++)
        orv_GenSawtooth(set + SET_SAWTOOTHS + Offsets[n], 4u << n);
    for (int n = 0; n < 6; n++)
        orv_GenTriangle(set + SET_TRIANGLES + Offsets[n], 4u << n);
    orv_GenSquare(set + SET_SQUARES);
    orv_GenWhiteNoise(set + SET_WHITENOISE, WHITENOISE_LEN);
    orv_GenFilterWaves(set, waves, waves + HIGHPASS_BANK);
}
}
