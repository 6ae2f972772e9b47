// The tune's instruments and arrangement as a listener meets them: each
// drum and the bell on its own channel, the spectrum and the balance of the
// mix, and how loud each position is, K-weighted as loudness meters weigh.
#include "song_render.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace
{

constexpr int hatsVoice = 1, bellVoice = 6;
constexpr int snareInstrument = 2, bellInstrument = 0x0C;

struct Biquad {
    double b0, b1, b2, a1, a2;
};

// The BS.1770 K-weighting at 48 kHz: the head's shelf, then the high-pass.
const std::vector<Biquad> kWeighting = {
    {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585},
    {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621}};

// A Butterworth high-pass at 150 Hz: what a small speaker leaves of the low end.
std::vector<Biquad> smallSpeaker()
{
    const double w = 2 * pi * 150 / 48000, alpha = std::sin(w) / (2 * std::sqrt(0.5)), c = std::cos(w);
    const double a0 = 1 + alpha;
    return {{(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0}};
}

// Both sides through the filters, interleaved as rendered, full scale = 1.
std::vector<double> filtered(const Render &r, const std::vector<Biquad> &filters)
{
    std::vector<double> out(r.samples.size());
    for (size_t side = 0; side < 2; ++side) {
        for (size_t i = side; i < r.samples.size(); i += 2)
            out[i] = r.samples[i] / fullScale;
        for (const Biquad &f : filters) {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (size_t i = side; i < out.size(); i += 2) {
                const double x = out[i], y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
                x2 = x1, x1 = x, y2 = y1, y1 = y, out[i] = y;
            }
        }
    }
    return out;
}

// Mean power of both sides of frames [first, last) of a filtered render.
double power(const std::vector<double> &x, size_t first, size_t last)
{
    double sum = 0;
    for (size_t i = 2 * first * frameSamples; i < 2 * last * frameSamples && i < x.size(); ++i)
        sum += x[i] * x[i];
    return sum / double(2 * (last - first) * frameSamples);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Frames at which a row of the voice starts the instrument.
std::vector<size_t> noteFrames(const Render &r, int voice, int instrument)
{
    std::vector<size_t> frames;
    for (size_t f = 0; f < r.rowStartingAt.size(); ++f) {
        if (r.rowStartingAt[f] < 0)
            continue;
        const int track = r.trackOf[size_t(r.positionOfFrame[f])][size_t(voice)];
        const orv_step &step = r.tracks[size_t(track)][size_t(r.rowStartingAt[f])];
        if (step.stp_Instrument == instrument && step.stp_Note != 0)
            frames.push_back(f);
    }
    return frames;
}

// Ticks after each of the notes until its tick power falls 30 dB under its
// loudest tick, for the notes left alone for at least `room` ticks.
std::vector<double> fallTimes(const Render &solo, const std::vector<size_t> &notes, size_t room)
{
    std::vector<double> ticks;
    for (size_t i = 0; i + 1 < notes.size(); ++i) {
        if (notes[i + 1] - notes[i] < room)
            continue;
        double peak = 0;
        for (size_t f = notes[i]; f < notes[i] + 3; ++f)
            peak = std::max(peak, power(solo, f, f + 1));
        size_t f = notes[i] + 1;
        while (f < notes[i] + room && db(power(solo, f, f + 1)) > db(peak) - 30)
            ++f;
        ticks.push_back(double(f - notes[i]));
    }
    return ticks;
}

// The kick is heard through a small speaker: a pitched tick at the level of
// its body, above 150 Hz as loud as the snare, standing out of the mix.
TEST_F(TuneMix, KickAttacksAtTheLevelOfItsBody)
{
    const Render &drums = solo(drumsVoice);
    const std::vector<size_t> kicks = kickFrames(drums),
                              snares = noteFrames(drums, drumsVoice, snareInstrument);
    ASSERT_GT(kicks.size(), 100u);
    ASSERT_GT(snares.size(), 50u);
    std::vector<double> tick, body, kickHigh, snareHigh, overMix;
    const std::vector<double> drumsHigh = filtered(drums, smallSpeaker()),
                              mixHigh = filtered(*song, smallSpeaker());
    for (size_t f : kicks) {
        tick.push_back(db(power(drums, f, f + 1)));
        body.push_back(db(power(drums, f + 1, f + 6)));
        kickHigh.push_back(db(power(drumsHigh, f, f + 5)));
        if (f >= 5)
            overMix.push_back(db(power(mixHigh, f, f + 5)) - db(power(mixHigh, f - 5, f)));
    }
    for (size_t f : snares)
        snareHigh.push_back(db(power(drumsHigh, f, f + 5)));
    EXPECT_GE(median(tick), median(body) - 1.5);
    EXPECT_GE(median(kickHigh), median(snareHigh));
    EXPECT_GE(median(overMix), 4.0);
    std::printf("kick: tick 0 %.1f dBFS, body %.1f dBFS; above 150 Hz, first 100 ms %.1f dBFS (snare %.1f), "
                "%+.1f dB over the mix's 100 ms before (medians of %zu)\n",
                median(tick), median(body), median(kickHigh), median(snareHigh), median(overMix),
                kicks.size());
}

// The snare: a few tonal ticks falling from about 200 Hz, then noise that
// is gone (30 dB under its loudest tick) by about 250 ms.
TEST_F(TuneMix, SnareIsATonalHitWithAShortTail)
{
    const Render &drums = solo(drumsVoice);
    const std::vector<size_t> snares = noteFrames(drums, drumsVoice, snareInstrument);
    ASSERT_GT(snares.size(), 50u);
    std::vector<double> tonal;
    for (size_t f : snares)
        for (int side = 0; side < 2; ++side)
            tonal.push_back(bandShare(drums, f * frameSamples, 2 * frameSamples, side, 80, 400));
    const std::vector<double> fall = fallTimes(drums, snares, 20);
    ASSERT_FALSE(fall.empty());
    EXPECT_GE(median(tonal), 0.5);
    EXPECT_LE(median(fall) * 20, 280);
    std::printf(
        "snare: %.0f %% of its first two ticks at 80-400 Hz; 30 dB down after %.0f ms (median of %zu)\n",
        100 * median(tonal), median(fall) * 20, fall.size());
}

// The bell is struck and dies away: 30 dB down within 0.3 to 0.5 s.
TEST_F(TuneMix, BellIsStruckAndDiesAway)
{
    const Render &bell = solo(bellVoice);
    const std::vector<double> fall = fallTimes(bell, noteFrames(bell, bellVoice, bellInstrument), 40);
    ASSERT_GT(fall.size(), 5u);
    EXPECT_GE(median(fall) * 20, 300);
    EXPECT_LE(median(fall) * 20, 500);
    std::printf("bell: 30 dB down after %.0f ms (median of %zu notes)\n", median(fall) * 20, fall.size());
}

// Its partials are off the harmonic series: of the strong ones (within 20 dB
// of the strongest, under 8 kHz) some lie well between the whole
// multiples of the lowest.
TEST_F(TuneMix, BellPartialsAreInharmonic)
{
    const Render &bell = solo(bellVoice);
    const std::vector<size_t> notes = noteFrames(bell, bellVoice, bellInstrument);
    ASSERT_FALSE(notes.empty());
    constexpr size_t n = 4096;
    std::vector<std::complex<double>> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] =
            bell.samples[2 * (notes[0] * frameSamples + i)] * (0.5 - 0.5 * std::cos(2 * pi * double(i) / n));
    fft(x);
    const auto bins = size_t(8000.0 * n / 48000);
    std::vector<double> level(bins);
    for (size_t k = 0; k < bins; ++k)
        level[k] = db(std::norm(x[k]));
    const double strongest = *std::max_element(level.begin() + 4, level.end());
    std::vector<double> partials;
    for (size_t k = 4; k + 1 < bins; ++k)
        if (level[k] > strongest - 20 && level[k] >= level[k - 1] && level[k] > level[k + 1])
            partials.push_back(double(k) * 48000 / n);
    ASSERT_GE(partials.size(), 2u);
    int between = 0;
    for (double f : partials) {
        const double ratio = f / partials[0];
        between += std::fabs(ratio - std::round(ratio)) > 0.1;
    }
    EXPECT_GE(between, 1);
    std::printf("bell: %zu strong partials from %.0f Hz,", partials.size(), partials[0]);
    for (double f : partials)
        std::printf(" %.2f", f / partials[0]);
    std::printf(" times the lowest; %d between its multiples\n", between);
}

// The hats shimmer without hiss: most of their power under 10 kHz.
TEST_F(TuneMix, HatsKeepMostOfTheirPowerUnderTenKilohertz)
{
    const Render &hats = solo(hatsVoice);
    const size_t frames = hats.positionOfFrame.size();
    const double share =
        std::pow(10, (bandDb(hats, 0, frames, 10000, 24000) - bandDb(hats, 0, frames, 0, 24000)) / 10);
    EXPECT_LT(share, 0.40);
    std::printf("hats: %.0f %% of their power above 10 kHz\n", 100 * share);
}

// No position leans more than 1 dB to a side.
TEST_F(TuneMix, NoPositionLeansToASide)
{
    const Render &r = *song;
    for (const auto &[first, last] : positionSpans(r)) {
        const double lean = rmsDb(r, first, last, 1) - rmsDb(r, first, last, 0);
        EXPECT_LE(std::fabs(lean), 1.0) << "position " << r.positionOfFrame[first];
        std::printf("position %2d leans %+.2f dB (right +)\n", r.positionOfFrame[first], lean);
    }
}

// Loudness of each position, K-weighted, in dB relative to full scale.
std::map<int, double> loudness(const Render &r)
{
    const std::vector<double> k = filtered(r, kWeighting);
    std::map<int, double> out;
    for (const auto &[first, last] : positionSpans(r))
        if (!out.count(r.positionOfFrame[first]))
            out[r.positionOfFrame[first]] = db(power(k, first, last));
    return out;
}

// The theme and the variation (positions 2-9) are given a curve: one thins
// out and the next builds, 1.5 dB or more between the quietest and loudest.
TEST_F(TuneMix, ThemeAndVariationRiseAndFall)
{
    const std::map<int, double> level = loudness(*song);
    double low = 100, high = -100;
    for (int p = 2; p <= 9; ++p) {
        low = std::min(low, level.at(p)), high = std::max(high, level.at(p));
        std::printf("position %d: %.2f dB K-weighted\n", p, level.at(p));
    }
    EXPECT_GE(high - low, 1.5);
}

// The lift (positions 15 and 16) adds a layer: 2 to 3 dB K-weighted over
// every other position.
TEST_F(TuneMix, LiftStandsTwoToThreeDbOverEveryOtherPosition)
{
    const std::map<int, double> level = loudness(*song);
    double elsewhere = -100;
    int loudest = -1;
    for (const auto &[p, l] : level)
        if (p < 15 && l > elsewhere)
            elsewhere = l, loudest = p;
    const double quieter = std::min(level.at(15), level.at(16)),
                 louder = std::max(level.at(15), level.at(16));
    EXPECT_GE(quieter - elsewhere, 2.0);
    EXPECT_LE(louder - elsewhere, 3.0);
    std::printf(
        "lift: positions 15, 16 %+.2f, %+.2f dB K-weighted over the loudest other, position %d (%.2f dB)\n",
        level.at(15) - elsewhere, level.at(16) - elsewhere, loudest, elsewhere);
}

// The second half (rows 32-63) of each return of the theme is its own: at
// most half of its lead events (notes on a row, as heard) are those of the
// first statement.
TEST_F(TuneMix, ThemeReturnsEndAnew)
{
    const Render &r = *song;
    auto heard = [&](int position, size_t row) {
        const auto p = size_t(position);
        const int note = r.tracks[size_t(r.trackOf[p][leadVoice])][row].stp_Note;
        return note ? note + r.transposeOf[p][leadVoice] : 0;
    };
    for (auto [again, first] : {std::pair{4, 2}, {5, 3}, {13, 2}, {15, 13}, {15, 2}}) {
        int events = 0, same = 0;
        for (size_t row = 32; row < 64; ++row) {
            const int a = heard(again, row), b = heard(first, row);
            events += a || b;
            // a tone apart counts as the same line moved up
            same += a && b && (a == b || (again == 15 && a == b + 2));
        }
        EXPECT_LE(2 * same, events) << "positions " << again << " and " << first;
        std::printf("lead, rows 32-63 of positions %2d and %2d: %d of %d events the same\n", again, first,
                    same, events);
    }
}

} // namespace
