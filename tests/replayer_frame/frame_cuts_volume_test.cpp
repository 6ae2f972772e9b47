// Muting, note delay, hard and note cuts, the envelope and the volume of a frame.
#include "voice_fixture.h"

#include <cstring>

namespace
{

using FrameVolume = VoiceTest;

// Every part of the frame is given something to do first: a delay, a cut, an attack, slides,
// vibrato, a filter sweep, noise and a performance list. Work on a muted voice would then show up
// as a changed byte in the comparison.
TEST_F(FrameVolume, MutedVoiceIsLeftEntirelyUnchanged)
{
    voice->vc_TrackOn = 0;
    voice->vc_NoteDelayOn = 1;
    voice->vc_NoteDelayWait = 3;
    voice->vc_NoteCutOn = 1;
    voice->vc_NoteCutWait = 2;
    voice->vc_ADSR.aFrames = 4;
    voice->vc_VolumeSlideUp = 5;
    voice->vc_PeriodSlideOn = 1;
    voice->vc_PeriodSlideSpeed = 3;
    voice->vc_VibratoDepth = 4;
    voice->vc_FilterOn = 1;
    voice->vc_Waveform = 3;
    // start_list writes to the voice as well, so it has to run before the snapshot is taken.
    start_list(1, {entry(5)});
    orv_voice before;
    std::memcpy(&before, voice, sizeof before);

    frame();

    EXPECT_EQ(std::memcmp(&before, voice, sizeof before), 0);
    // The snapshot covers only the voice. The square slot of the tune's wave table, which SetUp
    // leaves null, has to be checked on its own.
    EXPECT_EQ(ht->ht_WaveformTab[2], nullptr);
}

// A wait of 2 is counted down in frames one and two, and the step is played in the third.
// vc_NoteDelayOn has to be 0 afterwards, otherwise the step would be held back again.
TEST_F(FrameVolume, DelayedStepIsPlayedWhenTheWaitHasRunOut)
{
    // The step is reached through the position table: voice 0 is sent to track 3, whose row 0
    // holds note 20.
    position.pos_Track[0] = 3;
    ht->ht_Tracks[3][0] = {20, 0, 0xE, 0xD2, 0, 0};
    voice->vc_NoteDelayOn = 1;
    voice->vc_NoteDelayWait = 2;
    // Instrument note and step note are added and 1 is taken off, so 1 makes the step note count
    // as it stands: 1 + 20 - 1 = 20.
    voice->vc_InstrPeriod = 1;

    EXPECT_EQ(frames(3, [&] { return voice->vc_TrackPeriod; }), (std::vector<int>{0, 0, 20}));
    EXPECT_EQ(voice->vc_NoteDelayOn, 0);
    // The note counts in the same frame's period.
    EXPECT_EQ(voice->vc_AudioPeriod, period_tab[20]);
}

// One row of the hard cut table: the cut length, the place in the track, where an instrument is
// waiting, and the voice's state after a single frame.
struct HardCutCase {
    const char *name;
    int hard_cut;
    int note_nr;
    int track_length;
    bool instrument_in_track; // on the row after ht_NoteNr of vc_Track
    bool instrument_in_next;  // on row 0 of vc_NextTrack
    // After the first frame:
    int cut_on, cut_wait, release_frames, note_volume;
};

// The wait is the tempo less the cut length, and the release gets the remaining frames. With tempo
// 6 and length 2 the wait is 4, shown as 3 because the arming frame already counts one, and the
// release has 2. Length 9 would give -3, which is held at 0: the cut falls due in the same frame,
// the release count is 6 - 0 = 6 and the note volume drops to 0.
TEST_F(FrameVolume, HardCutIsArmedOnlyBeforeAStepWithAnInstrument)
{
    const HardCutCase cases[] = {
        {"next row starts an instrument", 2, 5, 64, true, false, 1, 3, 2, 64},
        {"next row is empty", 2, 5, 64, false, true, 0, 0, 0, 64},
        {"last row looks at the next track", 2, 63, 64, false, true, 1, 3, 2, 64},
        {"row beyond a short track is not looked at", 2, 9, 10, true, false, 0, 0, 0, 64},
        {"cut as long as the row falls due at once", 9, 5, 64, true, false, 0, 0, 6, 0},
    };
    for (const HardCutCase &c : cases) {
        // Each case needs a fresh tune, since a cut armed or an instrument written by the case
        // before would change the result.
        SetUp();
        SCOPED_TRACE(c.name);
        ht->ht_Tempo = 6;
        ht->ht_NoteNr = static_cast<int16_t>(c.note_nr);
        ht->ht_TrackLength = static_cast<uint8_t>(c.track_length);
        voice->vc_Track = 1;
        voice->vc_NextTrack = 2;
        if (c.instrument_in_track)
            ht->ht_Tracks[1][c.note_nr + 1].stp_Instrument = 1;
        if (c.instrument_in_next)
            ht->ht_Tracks[2][0].stp_Instrument = 1;
        voice->vc_HardCut = static_cast<int16_t>(c.hard_cut);
        voice->vc_NoteMaxVolume = 64;

        frame();

        EXPECT_EQ(voice->vc_NoteCutOn, c.cut_on);
        EXPECT_EQ(voice->vc_NoteCutWait, c.cut_wait);
        EXPECT_EQ(voice->vc_HardCutReleaseF, c.release_frames);
        EXPECT_EQ(voice->vc_NoteMaxVolume, c.note_volume);
        // Arming does not use up vc_HardCut within the first frame; the next test shows it cleared
        // later.
        EXPECT_EQ(voice->vc_HardCut, c.hard_cut);
    }
}

TEST_F(FrameVolume, HardCutFallsDueItsLengthBeforeTheNextStep)
{
    ht->ht_Tempo = 6;
    // The voice stands on row 0 of track 0, so row 1 is the step that the cut looks ahead to.
    ht->ht_Tracks[0][1].stp_Instrument = 1;
    // The wait of 6 - 2 = 4 is spent in frames one to four and frame five cuts, which leaves the
    // last 2 of the row's 6 frames silent.
    voice->vc_HardCut = 2;
    voice->vc_NoteMaxVolume = 64;

    frame();
    // Armed with a wait of 4, of which this frame has counted one.
    EXPECT_EQ(voice->vc_NoteCutOn, 1);
    EXPECT_EQ(voice->vc_NoteCutWait, 3);
    EXPECT_EQ(voice->vc_HardCutReleaseF, 2);

    // Once armed it is not armed again for this note.
    EXPECT_EQ(frames(5, [&] { return voice->vc_NoteMaxVolume; }), (std::vector<int>{64, 64, 64, 0, 0}));
    // Row 1 still holds its instrument and the cut is spent, so a vc_HardCut left at 2 would allow
    // a second cut to be armed.
    EXPECT_EQ(voice->vc_HardCut, 0);
    EXPECT_EQ(voice->vc_NoteCutOn, 0);
}

// With vc_HardCutRelease at 0 a cut only zeroes the note volume. The wait of 2 passes in two
// frames and the third cuts. The sustain goes on counting through all three, the cutting one
// included, from 10 to 7.
TEST_F(FrameVolume, NoteCutWithoutReleaseSilencesAndLeavesTheEnvelopeRunning)
{
    voice->vc_NoteMaxVolume = 50;
    voice->vc_ADSRVolume = 40 * 256;
    voice->vc_ADSR.sFrames = 10;
    voice->vc_NoteCutOn = 1;
    voice->vc_NoteCutWait = 2;

    EXPECT_EQ(frames(3, [&] { return voice->vc_NoteMaxVolume; }), (std::vector<int>{50, 50, 0}));
    EXPECT_EQ(voice->vc_NoteCutOn, 0);
    EXPECT_EQ(voice->vc_ADSR.sFrames, 7);
    // The envelope is still at 40 * 256, so the silence comes from the note volume alone.
    EXPECT_EQ(voice->vc_AudioVolume, 0);
}

// A cut with release leaves the note volume alone and fades the envelope instead. The release
// phase starts in the frame that cuts, and the decay and sustain counts are zeroed so that they
// cannot run ahead of it.
TEST_F(FrameVolume, NoteCutWithReleaseFadesExactlyToTheReleaseVolume)
{
    // The envelope volume carries 8 fraction bits, so a release volume of 10 is a target of 10 *
    // 256 = 2560.
    instrument->ins_Envelope.rVolume = 10;
    voice->vc_HardCutRelease = 1;
    voice->vc_HardCutReleaseF = 3;
    voice->vc_NoteMaxVolume = 64;
    // The distance of 13825 does not divide by 3. Three steps of -4608 would end on 2561, so the
    // expected 2560 shows that the last release frame sets the target itself.
    voice->vc_ADSRVolume = 16385;
    voice->vc_ADSR.dFrames = 20;
    voice->vc_ADSR.sFrames = 50;
    voice->vc_NoteCutOn = 1;

    // The release step is truncated toward zero: (2560 - 16385) / 3 = -4608.
    EXPECT_EQ(frames(3, [&] { return voice->vc_ADSRVolume; }), (std::vector<int>{11777, 7169, 2560}));
    EXPECT_EQ(voice->vc_ADSR.rVolume, -4608);
    EXPECT_EQ(voice->vc_ADSR.dFrames, 0);
    EXPECT_EQ(voice->vc_ADSR.sFrames, 0);
    EXPECT_EQ(voice->vc_NoteMaxVolume, 64);
}

// A release of 0 frames leaves nothing to divide by, so the old step of 77 has to survive. The
// attack count is still cleared, which freezes the envelope at 9000; the second frame shows that
// it stays there.
TEST_F(FrameVolume, NoteCutWithReleaseOfNoFramesStopsTheEnvelope)
{
    voice->vc_HardCutRelease = 1;
    voice->vc_HardCutReleaseF = 0;
    voice->vc_ADSRVolume = 9000;
    voice->vc_ADSR.aFrames = 5;
    voice->vc_ADSR.rVolume = 77;
    voice->vc_NoteCutOn = 1;

    frame();
    frame();

    EXPECT_EQ(voice->vc_ADSR.rVolume, 77);
    EXPECT_EQ(voice->vc_ADSR.aFrames, 0);
    EXPECT_EQ(voice->vc_ADSR.rFrames, 0);
    EXPECT_EQ(voice->vc_ADSRVolume, 9000);
}

TEST_F(FrameVolume, EnvelopeRunsOnePhaseAFrameAndEndsEachOnItsTarget)
{
    // In order: attack frames and volume, decay frames and volume, sustain frames, release frames
    // and volume. The phases take 3 + 5 + 2 + 7 = 17 frames, and the eighteenth expected value
    // shows the envelope at rest.
    instrument->ins_Envelope = {3, 64, 5, 32, 2, 7, 0, 0};
    // Per-frame deltas as an instrument start computes them (truncated).
    voice->vc_ADSR = {3, 64 * 256 / 3, 5, (32 - 64) * 256 / 5, 2, 7, (0 - 32) * 256 / 7, 0};
    voice->vc_NoteMaxVolume = 64;
    voice->vc_PerfSubVolume = 64;

    // The last frame of a phase takes the target instead of adding its step, which makes up for
    // the truncation. Three attack steps of 5461 reach only 16383, five decay steps of -1638 end
    // on 8194 and seven release steps of -1170 end on 2, where 16384, 8192 and 0 are expected.
    const std::vector<int> expected = {
        5461,  10922, 16384,                      // attack
        14746, 13108, 11470, 9832, 8192,          // decay
        8192,  8192,                              // sustain
        7022,  5852,  4682,  3512, 2342, 1172, 0, // release
        0,                                        // done
    };
    std::vector<int> volume;
    for (size_t i = 0; i < expected.size(); ++i) {
        frame();
        volume.push_back(voice->vc_ADSRVolume);
        // At the attack's peak the envelope gives 16384 >> 8 = 64, and with the other gains at 64
        // the output volume is 64 too.
        if (i == 2) {
            EXPECT_EQ(voice->vc_AudioVolume, 64);
        }
    }
    EXPECT_EQ(volume, expected);
}

// Both slides are applied before the clamp to 0..64. Starting from 64 with 15 up and 15 down the
// result is 64; a clamp between the two would give 49.
TEST_F(FrameVolume, VolumeSlideIsClampedToTheNoteVolumeRange)
{
    struct {
        int start, up, down, expected;
    } const cases[] = {{30, 2, 1, 31}, {60, 8, 0, 64}, {3, 0, 5, 0}, {64, 15, 15, 64}};
    for (const auto &c : cases) {
        voice->vc_NoteMaxVolume = static_cast<int16_t>(c.start);
        voice->vc_VolumeSlideUp = static_cast<int16_t>(c.up);
        voice->vc_VolumeSlideDown = static_cast<int16_t>(c.down);
        frame();
        EXPECT_EQ(voice->vc_NoteMaxVolume, c.expected) << c.start << " +" << c.up << " -" << c.down;
    }
}

// The envelope is shifted down by 8 first, then each gain is multiplied in and followed by its own
// shift of 6. For the second case: 0x1FFF >> 8 = 31, 31 * 33 >> 6 = 15, 15 * 50 >> 6 = 11, 11 * 63
// >> 6 = 10. A single shift at the end would give 12, so the order of the shifts matters.
TEST_F(FrameVolume, VolumeMultipliesTheGainsWithTruncatingShifts)
{
    struct {
        int adsr, note, perf, master, expected;
    } const cases[] = {
        {64 * 256, 64, 64, 64, 64}, {0x1FFF, 33, 50, 63, 10}, {40 * 256 + 255, 64, 64, 32, 20},
        {0, 64, 64, 64, 0},         {64 * 256, 0, 64, 64, 0}, {64 * 256, 64, 0, 64, 0},
        {64 * 256, 64, 64, 0, 0},
    };
    for (const auto &c : cases) {
        // No envelope phase is pending, so the frame uses this value without moving it.
        voice->vc_ADSRVolume = c.adsr;
        voice->vc_NoteMaxVolume = static_cast<int16_t>(c.note);
        voice->vc_PerfSubVolume = static_cast<uint16_t>(c.perf);
        voice->vc_TrackMasterVolume = static_cast<uint8_t>(c.master);
        frame();
        EXPECT_EQ(voice->vc_AudioVolume, c.expected)
            << c.adsr << " " << c.note << " " << c.perf << " " << c.master;
    }
}

} // namespace
