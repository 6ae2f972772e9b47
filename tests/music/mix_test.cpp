// The mix of the intro's tune, measured on the replayer's own output: the
// whole song from its start until it loops back, at the intro's settings.
#include "song_render.h"

#include <map>

namespace
{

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

// The top is tamed: 8-16 kHz at least 10 dB and 16-24 kHz at least 13 dB
// below 1-2 kHz. (Most of what is left up there are the images the mix's
// nearest-sample stepping makes of the square and saw waves themselves.)
TEST_F(TuneMix, TopOctavesSitWellBelowTheUpperMids)
{
    const Render &r = *song;
    ASSERT_FALSE(r.samples.empty());
    const size_t frames = r.positionOfFrame.size();
    double octave[5];
    for (int i = 0; i < 5; ++i)
        octave[i] = bandDb(r, 0, frames, 1000 << i, std::min(2000 << i, 24000));
    EXPECT_LE(octave[3], octave[0] - 10);
    EXPECT_LE(octave[4], octave[0] - 13);
    std::printf("octaves from 1/2/4/8/16 kHz: %.1f / %.1f / %.1f / %.1f / %.1f dBFS\n", octave[0], octave[1],
                octave[2], octave[3], octave[4]);
    for (int voice = 0; voice < 8; ++voice)
        std::printf("voice %d: 1-2 kHz %.1f dBFS, 8-16 kHz %.1f dBFS, 16-24 kHz %.1f dBFS\n", voice,
                    bandDb(solo(voice), 0, frames, 1000, 2000), bandDb(solo(voice), 0, frames, 8000, 16000),
                    bandDb(solo(voice), 0, frames, 16000, 24000));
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
