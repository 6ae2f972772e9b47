// The mix of the intro's tune, measured on the replayer's own output: the
// whole song from its start until it loops back, at the intro's settings.
#include "orv_replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{

constexpr int frameSamples = 960; // one replay frame at 48000 Hz
constexpr double fullScale = 32768.0;

struct TuneDeleter {
    void operator()(orv_tune *ht) const { orv_FreeTune(ht); }
};
using Tune = std::unique_ptr<orv_tune, TuneDeleter>;

struct Render {
    std::vector<int16_t> samples; // interleaved left, right
    std::vector<int> positionOfFrame;
    int loopStartFrame = -1; // first frame played at the restart position
    int positionAfterLoop = -1;
    int restart = 0;
    std::vector<std::vector<int>> trackOf;     // [position][voice]
    std::vector<std::vector<int>> transposeOf; // [position][voice]
    std::vector<bool> trackHasNotes;           // [track]
    double seconds() const { return double(positionOfFrame.size()) / 50; }
};

// Plays subsong 0 until the song wraps to its restart position. With a solo
// voice given, the other voices are switched off (the tune has no effects
// that change speed or position, so the timing stays the same).
Render render(int solo = -1)
{
    orv_InitReplayer();
    Tune tune(orv_LoadTune(MIRAVELA_COMMITTED, 48000, 1));
    Render r;
    if (!tune)
        return r;
    orv_tune *ht = tune.get();
    orv_InitSubsong(ht, 0);
    r.restart = ht->ht_Restart;
    for (int p = 0; p < ht->ht_PositionNr; ++p) {
        const orv_position &pos = ht->ht_Positions[p];
        r.trackOf.emplace_back(pos.pos_Track, pos.pos_Track + ht->ht_Channels);
        r.transposeOf.emplace_back(pos.pos_Transpose, pos.pos_Transpose + ht->ht_Channels);
    }
    for (int t = 0; t <= ht->ht_TrackNr; ++t) {
        bool notes = false;
        for (int row = 0; row < ht->ht_TrackLength; ++row)
            notes |= ht->ht_Tracks[t][row].stp_Note != 0;
        r.trackHasNotes.push_back(notes);
    }
    if (solo >= 0)
        for (int v = 0; v < ht->ht_Channels; ++v)
            ht->ht_Voices[v].vc_TrackOn = v == solo;
    int16_t frame[frameSamples * 2];
    while (!ht->ht_SongEndReached && r.positionOfFrame.size() < 50 * 600) {
        if (r.loopStartFrame < 0 && ht->ht_PosNr == r.restart && r.restart > 0)
            r.loopStartFrame = int(r.positionOfFrame.size());
        r.positionOfFrame.push_back(ht->ht_PosNr);
        orv_DecodeFrame(ht, reinterpret_cast<int8_t *>(frame), reinterpret_cast<int8_t *>(frame) + 2, 4);
        r.samples.insert(r.samples.end(), frame, frame + frameSamples * 2);
    }
    r.positionAfterLoop = ht->ht_PosNr;
    return r;
}

// RMS in dBFS of frames [first, last) of one side (0 left, 1 right, 2 both,
// 3 the difference left - right).
double rmsDb(const Render &r, size_t first, size_t last, int side)
{
    double sum = 0;
    size_t count = 0;
    for (size_t i = first * frameSamples; i < last * frameSamples; ++i) {
        const double left = r.samples[2 * i], right = r.samples[2 * i + 1];
        auto add = [&](double v) { sum += v * v, ++count; };
        if (side == 0 || side == 2)
            add(left);
        if (side == 1 || side == 2)
            add(right);
        if (side == 3)
            add(left - right);
    }
    return 10 * std::log10(sum / double(count) / (fullScale * fullScale) + 1e-30);
}

constexpr double pi = 3.141592653589793;

// In-place radix-2 transform; the size is a power of two.
void fft(std::vector<std::complex<double>> &x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * pi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
}

// Mean power of both sides in the band [low, high) Hz, in dBFS, from
// Hann-windowed blocks of frames [first, last).
double bandDb(const Render &r, size_t first, size_t last, double low, double high)
{
    constexpr size_t n = 8192;
    std::vector<double> window(n);
    double windowPower = 0;
    for (size_t i = 0; i < n; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(2 * pi * double(i) / n);
        windowPower += window[i] * window[i];
    }
    const size_t binLow = size_t(std::ceil(low * n / 48000)), binHigh = size_t(std::ceil(high * n / 48000));
    std::vector<std::complex<double>> x(n);
    double sum = 0;
    size_t blocks = 0;
    for (size_t start = first * frameSamples; start + n <= last * frameSamples; start += n)
        for (size_t side = 0; side < 2; ++side, ++blocks) {
            for (size_t i = 0; i < n; ++i)
                x[i] = r.samples[2 * (start + i) + side] / fullScale * window[i];
            fft(x);
            for (size_t k = binLow; k < binHigh; ++k)
                sum += 2 * std::norm(x[k]) / (double(n) * windowPower);
        }
    return 10 * std::log10(sum / double(blocks) + 1e-30);
}

// Frames [first, last) of each position in playing order.
std::vector<std::pair<size_t, size_t>> positionSpans(const Render &r)
{
    std::vector<std::pair<size_t, size_t>> spans;
    size_t first = 0;
    for (size_t f = 1; f <= r.positionOfFrame.size(); ++f)
        if (f == r.positionOfFrame.size() || r.positionOfFrame[f] != r.positionOfFrame[first]) {
            spans.emplace_back(first, f);
            first = f;
        }
    return spans;
}

class TuneMix : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { song = new Render(render()); }
    static void TearDownTestSuite() { delete song; }
    static Render *song;
};
Render *TuneMix::song = nullptr;

TEST_F(TuneMix, PlaysOverTwoMinutesThenLoopsToItsRestart)
{
    const Render &r = *song;
    ASSERT_FALSE(r.samples.empty()) << "the tune did not load";
    EXPECT_GE(r.seconds(), 120.0);
    EXPECT_LT(r.seconds(), 300.0) << "the song never reached its end";
    EXPECT_EQ(r.positionAfterLoop, r.restart) << "the song ends somewhere else than its restart position";
    ASSERT_GT(r.loopStartFrame, 0) << "the restart position is never played before the end";
    RecordProperty("seconds", std::to_string(r.seconds()));
}

TEST_F(TuneMix, NeverSaturatesAndSitsBetweenMinus20AndMinus10Dbfs)
{
    const Render &r = *song;
    ASSERT_FALSE(r.samples.empty());
    int peak = 0;
    size_t saturated = 0;
    for (int16_t s : r.samples) {
        peak = std::max(peak, std::abs(int(s)));
        saturated += s == 32767 || s == -32768;
    }
    EXPECT_EQ(saturated, 0u) << "peak " << peak;
    const size_t frames = r.positionOfFrame.size();
    const double whole = rmsDb(r, 0, frames, 2), loop = rmsDb(r, size_t(r.loopStartFrame), frames, 2);
    for (double rms : {whole, loop}) {
        EXPECT_GE(rms, -20.0);
        EXPECT_LE(rms, -10.0);
    }
    std::printf("peak %d (%.2f dBFS), RMS %.2f dBFS (song) %.2f dBFS (loop)\n", peak,
                20 * std::log10(peak / fullScale), whole, loop);
}

TEST_F(TuneMix, EverySectionIsAudibleAndTheSidesDiffer)
{
    const Render &r = *song;
    ASSERT_FALSE(r.samples.empty());
    size_t first = 0;
    for (size_t f = 1; f <= r.positionOfFrame.size(); ++f) {
        if (f < r.positionOfFrame.size() && r.positionOfFrame[f] == r.positionOfFrame[first])
            continue;
        const double left = rmsDb(r, first, f, 0), right = rmsDb(r, first, f, 1);
        EXPECT_GT(left, -30.0) << "position " << r.positionOfFrame[first];
        EXPECT_GT(right, -30.0) << "position " << r.positionOfFrame[first];
        std::printf("position %2d: left %6.2f dBFS, right %6.2f dBFS\n", r.positionOfFrame[first], left,
                    right);
        first = f;
    }
    EXPECT_GT(rmsDb(r, 0, r.positionOfFrame.size(), 3), -35.0) << "left and right are (nearly) the same";
}

// Each voice alone: it is heard over the song, and where its position gives
// it nothing to play (track 0) it has fallen silent by the middle of that
// position, so no note hangs on into a section it does not belong to.
TEST_F(TuneMix, EveryChannelPlaysAndFallsSilentWhereItHasNothingToPlay)
{
    ASSERT_FALSE(song->samples.empty());
    for (int voice = 0; voice < 8; ++voice) {
        const Render solo = render(voice);
        ASSERT_EQ(solo.positionOfFrame.size(), song->positionOfFrame.size()) << "voice " << voice;
        const double rms = rmsDb(solo, 0, solo.positionOfFrame.size(), 2);
        EXPECT_GT(rms, -45.0) << "voice " << voice;
        std::printf("voice %d alone: %.2f dBFS\n", voice, rms);

        size_t first = 0;
        for (size_t f = 1; f <= solo.positionOfFrame.size(); ++f) {
            if (f < solo.positionOfFrame.size() && solo.positionOfFrame[f] == solo.positionOfFrame[first])
                continue;
            const int position = solo.positionOfFrame[first];
            if (solo.trackOf[size_t(position)][size_t(voice)] == 0) {
                EXPECT_LT(rmsDb(solo, (first + f) / 2, f, 2), -60.0)
                    << "voice " << voice << " position " << position;
            }
            first = f;
        }
    }
}

// A pulse or saw that leans to one side shows as an offset that eats
// headroom and thumps at every note start.
TEST_F(TuneMix, NoPositionCarriesADcOffset)
{
    const Render &r = *song;
    ASSERT_FALSE(r.samples.empty());
    for (const auto &[first, last] : positionSpans(r))
        for (int side = 0; side < 2; ++side) {
            double sum = 0;
            for (size_t i = first * frameSamples; i < last * frameSamples; ++i)
                sum += r.samples[2 * i + size_t(side)];
            const double offset = sum / double((last - first) * frameSamples) / fullScale;
            EXPECT_LT(std::fabs(offset), 0.01) << "position " << r.positionOfFrame[first] << " side " << side;
            std::printf("position %2d %s: DC %+.3f %%\n", r.positionOfFrame[first], side ? "right" : "left ",
                        100 * offset);
        }
}

TEST_F(TuneMix, StereoImageIsWideButNotSplit)
{
    const Render &r = *song;
    ASSERT_FALSE(r.samples.empty());
    const size_t n = r.samples.size() / 2;
    double meanL = 0, meanR = 0;
    for (size_t i = 0; i < n; ++i)
        meanL += r.samples[2 * i], meanR += r.samples[2 * i + 1];
    meanL /= double(n), meanR /= double(n);
    double lr = 0, ll = 0, rr = 0;
    for (size_t i = 0; i < n; ++i) {
        const double left = r.samples[2 * i] - meanL, right = r.samples[2 * i + 1] - meanR;
        lr += left * right, ll += left * left, rr += right * right;
    }
    const double correlation = lr / std::sqrt(ll * rr);
    EXPECT_GE(correlation, 0.6);
    EXPECT_LE(correlation, 0.88);
    std::printf("left/right correlation %.3f\n", correlation);
}

TEST_F(TuneMix, LowEndWeighsWithinTwelveDbOfTheMids)
{
    const Render &r = *song;
    ASSERT_FALSE(r.samples.empty());
    const size_t frames = r.positionOfFrame.size();
    const double low = bandDb(r, 0, frames, 20, 60), mids = bandDb(r, 0, frames, 250, 2000);
    EXPECT_GT(low, mids - 12);
    std::printf("20-60 Hz %.1f dBFS, 250-2000 Hz %.1f dBFS\n", low, mids);
}

// Every return of a section changes at least two channels that sound: a
// track with other notes or another transpose. A track without notes sounds
// the same at any transpose.
TEST_F(TuneMix, NoPositionRepeatsAnotherOnAllButOneChannel)
{
    const Render &r = *song;
    ASSERT_FALSE(r.samples.empty());
    const size_t positions = r.trackOf.size();
    for (size_t p = 0; p < positions; ++p)
        for (size_t q = p + 1; q < positions; ++q) {
            int changed = 0;
            for (size_t c = 0; c < r.trackOf[p].size(); ++c) {
                const int track = r.trackOf[p][c];
                const bool sameTranspose = r.transposeOf[p][c] == r.transposeOf[q][c];
                changed += track != r.trackOf[q][c] || (!sameTranspose && r.trackHasNotes[size_t(track)]);
            }
            EXPECT_GE(changed, 2) << "positions " << p << " and " << q;
        }
}

} // namespace
