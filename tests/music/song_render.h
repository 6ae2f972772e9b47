// The intro's tune rendered by the replayer, the whole song from its start
// until it loops back at the intro's settings, and the measures the mix and
// sound tests take of it.
#pragma once

#include "orv_replay.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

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
inline Render render(int solo = -1)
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
inline double rmsDb(const Render &r, size_t first, size_t last, int side)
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
inline void fft(std::vector<std::complex<double>> &x)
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
inline double bandDb(const Render &r, size_t first, size_t last, double low, double high)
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
inline std::vector<std::pair<size_t, size_t>> positionSpans(const Render &r)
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
inline double bandShare(const Render &r, size_t first, size_t count, int side, double low, double high)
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
inline double power(const Render &r, size_t first, size_t last)
{
    double sum = 0;
    for (size_t i = 2 * first * frameSamples; i < 2 * last * frameSamples; ++i)
        sum += double(r.samples[i]) * r.samples[i];
    return sum / double(2 * (last - first) * frameSamples) / (fullScale * fullScale);
}

inline double db(double power)
{
    return 10 * std::log10(power + 1e-30);
}

// The tune's parts, by channel and instrument.
constexpr int drumsVoice = 0, bassVoice = 2, leadVoice = 4;
constexpr int kickInstrument = 1;

// Frames at which a kick starts (its row starts there).
inline std::vector<size_t> kickFrames(const Render &r)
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
    static inline Render *song = nullptr;
    static inline std::array<std::unique_ptr<Render>, 8> solos;
};
