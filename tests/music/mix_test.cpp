// The mix of the intro's tune, measured on the replayer's own output: the
// whole song from its start until it loops back, at the intro's settings.
#include "orv_replay.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <map>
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
    std::vector<std::vector<orv_step>> tracks; // [track][row]
    std::vector<int> rowStartingAt;            // [frame]: the row that starts there, or -1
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
        r.tracks.emplace_back(ht->ht_Tracks[t], ht->ht_Tracks[t] + ht->ht_TrackLength);
    }
    if (solo >= 0)
        for (int v = 0; v < ht->ht_Channels; ++v)
            ht->ht_Voices[v].vc_TrackOn = v == solo;
    int16_t frame[frameSamples * 2];
    while (!ht->ht_SongEndReached && r.positionOfFrame.size() < 50 * 600) {
        if (r.loopStartFrame < 0 && ht->ht_PosNr == r.restart && r.restart > 0)
            r.loopStartFrame = int(r.positionOfFrame.size());
        r.positionOfFrame.push_back(ht->ht_PosNr);
        r.rowStartingAt.push_back(ht->ht_StepWaitFrames <= 0 ? ht->ht_NoteNr : -1);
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

// Power of one side in [low, high) Hz as a share of that side's whole
// power, over samples [first, first + count) (count at most 4096).
double bandShare(const Render &r, size_t first, size_t count, int side, double low, double high)
{
    constexpr size_t n = 4096;
    std::vector<std::complex<double>> x(n);
    for (size_t i = 0; i < count; ++i)
        x[i] = r.samples[2 * (first + i) + size_t(side)];
    fft(x);
    double in = 0, all = 0;
    for (size_t k = 1; k < n / 2; ++k) {
        const double hz = double(k) * 48000 / n, power = std::norm(x[k]);
        all += power;
        in += hz >= low && hz < high ? power : 0;
    }
    return all > 0 ? in / all : 0;
}

// Mean power of both sides over frames [first, last), full scale = 1.
double power(const Render &r, size_t first, size_t last)
{
    double sum = 0;
    for (size_t i = 2 * first * frameSamples; i < 2 * last * frameSamples; ++i)
        sum += double(r.samples[i]) * r.samples[i];
    return sum / double(2 * (last - first) * frameSamples) / (fullScale * fullScale);
}

double db(double power)
{
    return 10 * std::log10(power + 1e-30);
}

// The tune's parts, by channel and instrument.
constexpr int drumsVoice = 0, bassVoice = 2, leadVoice = 4;
constexpr int kickInstrument = 1;

// Frames at which a kick starts (its row starts there).
std::vector<size_t> kickFrames(const Render &r)
{
    std::vector<size_t> frames;
    for (size_t f = 0; f < r.rowStartingAt.size(); ++f) {
        if (r.rowStartingAt[f] < 0)
            continue;
        const int track = r.trackOf[size_t(r.positionOfFrame[f])][drumsVoice];
        if (r.tracks[size_t(track)][size_t(r.rowStartingAt[f])].stp_Instrument == kickInstrument)
            frames.push_back(f);
    }
    return frames;
}

class TuneMix : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { song = new Render(render()); }
    static void TearDownTestSuite()
    {
        delete song;
        for (auto &s : solos)
            s.reset();
    }
    // Each voice alone, rendered once for the suite.
    static const Render &solo(int voice)
    {
        auto &s = solos[size_t(voice)];
        if (!s)
            s = std::make_unique<Render>(render(voice));
        return *s;
    }
    static Render *song;
    static std::array<std::unique_ptr<Render>, 8> solos;
};
Render *TuneMix::song = nullptr;
std::array<std::unique_ptr<Render>, 8> TuneMix::solos;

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
        const Render &solo = TuneMix::solo(voice);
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

// The kick's first tick is a short click, not a burst of noise: what it
// puts above 2 kHz stays well below the body that follows (ticks 1 to 5).
TEST_F(TuneMix, KickClickStaysWellBelowItsBody)
{
    const Render &drums = solo(drumsVoice);
    const std::vector<size_t> kicks = kickFrames(drums);
    ASSERT_GT(kicks.size(), 100u);
    double click = 0, clickHigh = 0, body = 0;
    for (size_t f : kicks) {
        const double first = power(drums, f, f + 1);
        click += first;
        for (int side = 0; side < 2; ++side)
            clickHigh += first / 2 * bandShare(drums, f * frameSamples, frameSamples, side, 2000, 24000);
        body += power(drums, f + 1, f + 6);
    }
    EXPECT_LT(db(clickHigh), db(body) - 10);
    std::printf("kick: first tick %.1f dBFS, above 2 kHz %.1f dBFS (%.1f %%); body %.1f dBFS\n",
                db(click / double(kicks.size())), db(clickHigh / double(kicks.size())),
                100 * clickHigh / click, db(body / double(kicks.size())));
}

// The top octave is tamed: 8-16 kHz at least 6 dB below 1-2 kHz.
TEST_F(TuneMix, TopOctaveSitsSixDbBelowTheUpperMids)
{
    const Render &r = *song;
    ASSERT_FALSE(r.samples.empty());
    const size_t frames = r.positionOfFrame.size();
    double octave[5];
    for (int i = 0; i < 5; ++i)
        octave[i] = bandDb(r, 0, frames, 1000 << i, 2000 << i);
    EXPECT_LE(octave[3], octave[0] - 6);
    std::printf("octaves from 1/2/4/8/16 kHz: %.1f / %.1f / %.1f / %.1f / %.1f dBFS\n", octave[0], octave[1],
                octave[2], octave[3], octave[4]);
    for (int voice = 0; voice < 8; ++voice)
        std::printf("voice %d: 1-2 kHz %.1f dBFS, 8-16 kHz %.1f dBFS\n", voice,
                    bandDb(solo(voice), 0, frames, 1000, 2000), bandDb(solo(voice), 0, frames, 8000, 16000));
}

// Over a whole pass neither side is louder, and no voice that sounds leans
// more than 10 dB to one side.
TEST_F(TuneMix, SidesBalanceAndNoVoiceIsHardPanned)
{
    const Render &r = *song;
    ASSERT_FALSE(r.samples.empty());
    const size_t frames = r.positionOfFrame.size();
    const double left = rmsDb(r, 0, frames, 0), right = rmsDb(r, 0, frames, 1);
    EXPECT_LE(std::fabs(left - right), 0.5);
    std::printf("pass: left %.2f dBFS, right %.2f dBFS\n", left, right);
    for (int voice = 0; voice < 8; ++voice) {
        const Render &one = solo(voice);
        const double l = rmsDb(one, 0, frames, 0), rr = rmsDb(one, 0, frames, 1);
        EXPECT_LE(std::fabs(l - rr), 10.0) << "voice " << voice;
        std::printf("voice %d: left %.1f dBFS, right %.1f dBFS (%+.1f dB)\n", voice, l, rr, rr - l);
    }
}

// The theme's first two bars (lead rows 0-31, as written, so a transposed
// return counts as the same) are changed on every return, not just in a
// grace note: at least a quarter of the rows differ between any two.
TEST_F(TuneMix, ThemeOpensDifferentlyOnEveryReturn)
{
    const Render &r = *song;
    ASSERT_FALSE(r.samples.empty());
    constexpr std::array themePositions{2, 4, 13, 15};
    for (size_t a = 0; a < themePositions.size(); ++a)
        for (size_t b = a + 1; b < themePositions.size(); ++b) {
            const auto &ta = r.tracks[size_t(r.trackOf[size_t(themePositions[a])][leadVoice])];
            const auto &tb = r.tracks[size_t(r.trackOf[size_t(themePositions[b])][leadVoice])];
            int differing = 0;
            for (size_t row = 0; row < 32; ++row)
                differing += ta[row].stp_Note != tb[row].stp_Note;
            EXPECT_GE(differing, 8) << "positions " << themePositions[a] << " and " << themePositions[b];
            std::printf("lead, positions %2d and %2d: %d of rows 0-31 differ\n", themePositions[a],
                        themePositions[b], differing);
        }
}

// The lift before the song goes home (positions 15 and 16) is its peak.
TEST_F(TuneMix, LastLiftIsTheLoudestPart)
{
    const Render &r = *song;
    ASSERT_FALSE(r.samples.empty());
    double lift = 100, elsewhere = -100;
    int loudest = -1;
    for (const auto &[first, last] : positionSpans(r)) {
        const int position = r.positionOfFrame[first];
        const double rms = rmsDb(r, first, last, 2);
        if (position >= 15)
            lift = std::min(lift, rms);
        else if (rms > elsewhere)
            elsewhere = rms, loudest = position;
    }
    EXPECT_GT(lift, elsewhere + 0.5);
    std::printf(
        "lift %.2f dBFS (the quieter of positions 15, 16), loudest elsewhere %.2f dBFS (position %d)\n", lift,
        elsewhere, loudest);
}

// The bass makes room for the kick: in the ticks of the kick's row the bass
// comes within 3 dB of the kick in at most a third of them, in any position.
TEST_F(TuneMix, BassMakesRoomForTheKick)
{
    const Render &drums = solo(drumsVoice), &bass = solo(bassVoice);
    ASSERT_FALSE(drums.samples.empty());
    std::map<int, std::pair<int, int>> overlaps; // position: kick ticks, ticks the bass crowds
    for (size_t f : kickFrames(drums)) {
        auto &[ticks, crowded] = overlaps[drums.positionOfFrame[f]];
        for (size_t t = f; t < f + 6; ++t, ++ticks)
            crowded += db(power(bass, t, t + 1)) > db(power(drums, t, t + 1)) - 3;
    }
    for (const auto &[position, counts] : overlaps) {
        const double share = double(counts.second) / counts.first;
        EXPECT_LE(share, 1.0 / 3) << "position " << position;
        std::printf("position %2d: bass within 3 dB of the kick in %.0f %% of %d kick ticks\n", position,
                    100 * share, counts.first);
    }
}

} // namespace
