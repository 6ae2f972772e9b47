/*
 * Checks how the replayer starts a subsong and resets its voices, by running it on tunes built in
 * memory. One macro list classifies the voice fields as zeroed, kept or specially set; it expands
 * into a table of offsets and sizes, which the reset test walks byte by byte. That table is itself
 * checked against the compiled layout and the header's text, so a new field cannot slip past
 * unclassified. The tests share the replayer's process-wide tables, set up once before the first
 * of them runs, while each builds its own tune.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "orv_replay.h"

namespace
{

// Every field of a voice in declared order: Z is zero after a reset, K is kept,
// S has a value of its own checked separately.
// clang-format off
#define VOICE_FIELDS(Z, K, S)                                                                                \
    Z(vc_Track) Z(vc_NextTrack) Z(vc_Transpose) Z(vc_NextTranspose) S(vc_OverrideTranspose) Z(vc_ADSRVolume) \
    Z(vc_ADSR) K(vc_Instrument) Z(vc_SamplePos) S(vc_Delta) Z(vc_InstrPeriod) Z(vc_TrackPeriod)              \
    Z(vc_VibratoPeriod) Z(vc_WaveLength) Z(vc_NoteMaxVolume) Z(vc_PerfSubVolume) Z(vc_NewWaveform)           \
    Z(vc_Waveform) Z(vc_PlantPeriod) Z(vc_VoiceVolume) Z(vc_PlantSquare) Z(vc_IgnoreSquare) Z(vc_FixedNote)   \
    Z(vc_VolumeSlideUp) Z(vc_VolumeSlideDown) Z(vc_HardCut) Z(vc_HardCutRelease) Z(vc_HardCutReleaseF)        \
    Z(vc_PeriodSlideOn) Z(vc_PeriodSlideSpeed) Z(vc_PeriodSlidePeriod) Z(vc_PeriodSlideLimit)                 \
    Z(vc_PeriodSlideWithLimit) Z(vc_PeriodPerfSlideSpeed) Z(vc_PeriodPerfSlidePeriod) Z(vc_PeriodPerfSlideOn) \
    Z(vc_VibratoDelay) Z(vc_VibratoSpeed) Z(vc_VibratoCurrent) Z(vc_VibratoDepth) Z(vc_SquareOn)              \
    Z(vc_SquareInit) Z(vc_SquareWait) Z(vc_SquareLowerLimit) Z(vc_SquareUpperLimit) Z(vc_SquarePos)           \
    Z(vc_SquareSign) Z(vc_SquareSlidingIn) Z(vc_SquareReverse) Z(vc_FilterOn) Z(vc_FilterInit)                \
    Z(vc_FilterWait) Z(vc_FilterSpeed) Z(vc_FilterUpperLimit) Z(vc_FilterLowerLimit) Z(vc_FilterPos)          \
    Z(vc_FilterSign) Z(vc_FilterSlidingIn) Z(vc_IgnoreFilter) Z(vc_PerfCurrent) Z(vc_PerfSpeed)               \
    Z(vc_PerfWait) Z(vc_PerfList) K(vc_AudioPointer) K(vc_AudioSource) Z(vc_NoteDelayOn) Z(vc_NoteCutOn)      \
    Z(vc_NoteDelayWait) Z(vc_NoteCutWait) Z(vc_AudioPeriod) Z(vc_AudioVolume) S(vc_WNRandom)                 \
    S(vc_MixSource) Z(vc_SquareTempBuffer) S(vc_VoiceBuffer) S(vc_VoiceNum) S(vc_TrackMasterVolume)           \
    S(vc_TrackOn) Z(vc_VoicePeriod) K(vc_Pan) K(vc_SetPan) K(vc_PanMultLeft) K(vc_PanMultRight)               \
    Z(vc_RingSamplePos) Z(vc_RingDelta) Z(vc_RingMixSource) Z(vc_RingPlantPeriod) K(vc_RingInstrPeriod)       \
    Z(vc_RingBasePeriod) Z(vc_RingAudioPeriod) Z(vc_RingAudioSource) Z(vc_RingNewWaveform)                   \
    Z(vc_RingWaveform) Z(vc_RingFixedPeriod) S(vc_RingVoiceBuffer)
// clang-format on

struct Field {
    const char *name;
    // Byte range of the field within orv_voice, for reading it without knowing its type. For an
    // array, align is that of its element.
    size_t offset, size, align;
    // 'Z', 'K' or 'S', as in VOICE_FIELDS. The byte loop in expect_reset skips 'S', so such a
    // field needs an explicit check there.
    char kind;
};
// The trailing comma belongs to the expansion: VOICE_FIELDS puts nothing between its entries, so
// each one must end its own initializer.
#define FIELD(f, kind)                                                                                       \
    {#f, offsetof(orv_voice, f), sizeof(orv_voice::f), alignof(decltype(orv_voice::f)), kind},
#define FIELD_Z(f) FIELD(f, 'Z')
#define FIELD_K(f) FIELD(f, 'K')
#define FIELD_S(f) FIELD(f, 'S')
// Z(vc_Track), for example, becomes {"vc_Track", its offset, its size, its alignment, 'Z'}. The
// order is that of the list, which the layout test relies on.
const Field voice_fields[] = {VOICE_FIELDS(FIELD_Z, FIELD_K, FIELD_S)};

// Memory from calloc must go back through free, not the delete[] that unique_ptr would use by
// default.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// A tune block as a loader lays it out: the record, then positions and
// subsong starts, zero-filled.
struct TestTune {
    // Owns the memory that ht and the pointers inside the tune refer to; they are valid only as
    // long as this lives.
    std::unique_ptr<unsigned char[], FreeDeleter> block;
    size_t size;
    orv_tune *ht;

    // The list holds start positions for subsongs 1 and up; subsong 0 is the main song and has no
    // entry. The count is stored in 8 bits, so pass at most 255.
    TestTune(uint16_t positions, std::vector<uint16_t> subsongs)
        : size(sizeof(orv_tune) + positions * sizeof(orv_position) + subsongs.size() * sizeof(uint16_t))
    {
        block.reset(static_cast<unsigned char *>(std::calloc(1, size)));
        ht = reinterpret_cast<orv_tune *>(block.get());
        ht->ht_PositionNr = positions;
        ht->ht_Positions = reinterpret_cast<orv_position *>(ht + 1);
        ht->ht_SubsongNr = static_cast<uint8_t>(subsongs.size());
        ht->ht_Subsongs = reinterpret_cast<uint16_t *>(ht->ht_Positions + positions);
        std::copy(subsongs.begin(), subsongs.end(), ht->ht_Subsongs);
        ht->ht_Channels = 4;
        // orv_InitSubsong copies these two into the voices' panning, where they also index the
        // panning tables.
        ht->ht_defpanleft = stereopan_left[2];
        ht->ht_defpanright = stereopan_right[2];
    }
};

class Subsong : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { orv_InitReplayer(); }
};

TEST_F(Subsong, FieldListMatchesTheVoiceRecord)
{
    // Each field starts where the one before ends (or at its alignment past
    // it), and the last ends the record: a field missing from the list
    // leaves a gap the compiler would not.
    const auto aligned = [](size_t at, size_t align) { return (at + align - 1) / align * align; };
    // Must be raised together with the list when a field is added to the record.
    ASSERT_EQ(std::size(voice_fields), 95u);
    size_t end = 0;
    for (const Field &f : voice_fields) {
        // Rounds up to the alignment: an end of 5 with alignment 4 gives 8. A missing field larger
        // than the padding makes the next offset come out too high.
        EXPECT_EQ(f.offset, aligned(end, f.align)) << f.name;
        end = f.offset + f.size;
    }
    // Padding at the end of the record is allowed for in the same way.
    EXPECT_EQ(aligned(end, alignof(orv_voice)), sizeof(orv_voice));

    // A field added where padding was leaves the layout as it is: the names
    // the header declares, in order, are the list's.
    std::ifstream header(VOICE_HEADER);
    const std::string text{std::istreambuf_iterator<char>(header), {}};
    const size_t from = text.find("typedef struct orv_voice {"), to = text.find("} orv_voice;", from);
    // Also covers a missing opening line or an unreadable header: find started from npos returns
    // npos again.
    ASSERT_NE(to, std::string::npos) << "no orv_voice record in " VOICE_HEADER;
    const std::string body = text.substr(from, to - from);
    // Takes a name followed by optional array bounds and a semicolon. Of several names declared
    // with commas only the last would match, so the header needs one declaration per field.
    const std::regex declaration(R"(\b(vc_\w+)\s*(\[[^\]]*\]\s*)*;)");
    std::vector<std::string> declared;
    for (auto m = std::sregex_iterator(body.begin(), body.end(), declaration); m != std::sregex_iterator();
         ++m)
        declared.push_back((*m)[1]);
    std::vector<std::string> listed;
    for (const Field &f : voice_fields)
        listed.push_back(f.name);
    EXPECT_EQ(declared, listed);
}

TEST_F(Subsong, StartPositionOfEachSubsong)
{
    // Subsong 3 names a position past the end and starts at 0 instead.
    TestTune t(10, {4, 9, 10});
    // Subsong n takes entry n - 1: 1 starts at 4 and 2 at 9, the last of ten positions. Going back
    // to 1 at the end shows that the fallback for 3 leaves nothing behind.
    const struct {
        uint32_t nr;
        int16_t pos;
    } cases[] = {{0, 0}, {1, 4}, {2, 9}, {3, 0}, {1, 4}};
    for (const auto &c : cases) {
        // Leave play state behind that the start must replace.
        t.ht->ht_PosNr = 7;
        // The values planted here differ from the ones expected below, so a field the start forgot
        // to set would show.
        t.ht->ht_Tempo = 0;
        t.ht->ht_PlayingTime = 12345;
        t.ht->ht_PatternBreak = 1;
        t.ht->ht_PosJump = 3;
        t.ht->ht_PosJumpNote = 5;
        t.ht->ht_NoteNr = 9;
        t.ht->ht_StepWaitFrames = 4;
        t.ht->ht_GetNewPosition = 0;
        t.ht->ht_SongEndReached = 1;
        ASSERT_TRUE(orv_InitSubsong(t.ht, c.nr)) << c.nr;
        EXPECT_EQ(t.ht->ht_SongNum, c.nr);
        EXPECT_EQ(t.ht->ht_PosNr, c.pos) << c.nr;
        EXPECT_EQ(t.ht->ht_PosJump, 0);
        EXPECT_EQ(t.ht->ht_PatternBreak, 0);
        EXPECT_EQ(t.ht->ht_NoteNr, 0);
        EXPECT_EQ(t.ht->ht_PosJumpNote, 0);
        EXPECT_EQ(t.ht->ht_Tempo, 6);
        EXPECT_EQ(t.ht->ht_StepWaitFrames, 0);
        EXPECT_EQ(t.ht->ht_GetNewPosition, 1);
        EXPECT_EQ(t.ht->ht_SongEndReached, 0);
        EXPECT_EQ(t.ht->ht_PlayingTime, 0u);
    }
}

TEST_F(Subsong, MainSongStartsWithoutASubsongList)
{
    // The empty list makes the count 0; the null pointer then turns a stray read of the list into
    // a crash instead of an unnoticed one.
    TestTune t(1, {});
    t.ht->ht_Subsongs = nullptr; // must not be read for subsong 0
    EXPECT_TRUE(orv_InitSubsong(t.ht, 0));
    EXPECT_EQ(t.ht->ht_PosNr, 0);
}

TEST_F(Subsong, UnknownSubsongChangesNothing)
{
    // With count subsongs the highest valid number is count itself, so 0 and 2 must start and
    // count + 1 is the first to be refused.
    for (uint8_t count : {0, 2}) {
        TestTune t(5, std::vector<uint16_t>(count, 1));
        ASSERT_TRUE(orv_InitSubsong(t.ht, count));
        // Values a start would overwrite, so that even a partly done one changes the block.
        t.ht->ht_PosNr = 3;
        t.ht->ht_Voices[2].vc_Pan = 77;
        t.ht->ht_Voices[2].vc_VoiceBuffer[5] = 9;
        const std::vector<unsigned char> before(t.block.get(), t.block.get() + t.size);
        // The largest number would pass for -1 in a signed comparison, and for 255 if cut to 8
        // bits.
        for (uint32_t nr : {count + 1u, 255u, 0xffffffffu}) {
            EXPECT_FALSE(orv_InitSubsong(t.ht, nr)) << nr;
            EXPECT_EQ(0, std::memcmp(before.data(), t.block.get(), t.size)) << nr;
        }
    }
}

// Fills every voice with a byte pattern, resets, and checks each field.
void expect_reset(unsigned char fill)
{
    TestTune t(1, {});
    std::memset(t.ht->ht_Voices, fill, sizeof t.ht->ht_Voices);
    const std::vector<unsigned char> before(reinterpret_cast<unsigned char *>(t.ht->ht_Voices),
                                            reinterpret_cast<unsigned char *>(t.ht->ht_Voices + ORV_VOICES));
    // Called directly, without orv_InitSubsong. That is why the panning fields count as kept here
    // although starting a subsong does set them.
    orv_reset_some_stuff(t.ht);

    for (int i = 0; i < ORV_VOICES; i++) {
        const orv_voice &v = t.ht->ht_Voices[i];
        const unsigned char *now = reinterpret_cast<const unsigned char *>(&v);
        const unsigned char *old = before.data() + i * sizeof(orv_voice);
        for (const Field &f : voice_fields) {
            if (f.kind == 'S')
                continue;
            // A failed ASSERT leaves only this helper, so the caller still goes on to its next
            // fill.
            for (size_t b = 0; b < f.size; b++)
                ASSERT_EQ(now[f.offset + b], f.kind == 'Z' ? 0 : old[f.offset + b])
                    << "voice " << i << " " << f.name << " byte " << b;
        }
        EXPECT_EQ(v.vc_OverrideTranspose, 1000);
        EXPECT_EQ(v.vc_Delta, 1u);
        EXPECT_EQ(v.vc_WNRandom, 640);
        // Must point into the same voice's buffer, not that of another voice or a copied record.
        EXPECT_EQ(v.vc_MixSource, v.vc_VoiceBuffer);
        EXPECT_EQ(v.vc_VoiceNum, i);
        EXPECT_EQ(v.vc_TrackMasterVolume, 64);
        EXPECT_EQ(v.vc_TrackOn, 1);
        // Only the first 640 bytes of both buffers are cleared; the rest must still hold the fill,
        // which reads as -91 for 0xa5 and as -1 for 0xff.
        for (size_t b = 0; b < ORV_VOICE_BUFFER_SIZE; b++) {
            const int8_t kept = static_cast<int8_t>(fill);
            ASSERT_EQ(v.vc_VoiceBuffer[b], b < 640 ? 0 : kept) << "voice " << i << " byte " << b;
            ASSERT_EQ(v.vc_RingVoiceBuffer[b], b < 640 ? 0 : kept) << "voice " << i << " ring byte " << b;
        }
    }
}

TEST_F(Subsong, ResetGivesEveryVoiceItsStartValues)
{
    // Two patterns, neither zero: a constant written to a field that should be kept might equal
    // one of them, but not both.
    expect_reset(0xa5);
    expect_reset(0xff);
}

TEST_F(Subsong, DefaultPanningLeftRightRightLeft)
{
    const struct {
        int32_t left, right;
    } cases[] = {{64, 193}, {0, 255}, {128, 128}};
    for (const auto &c : cases) {
        TestTune t(1, {});
        t.ht->ht_defpanleft = c.left;
        t.ht->ht_defpanright = c.right;
        ASSERT_TRUE(orv_InitSubsong(t.ht, 0));
        // All 16 voices, although this tune plays only four.
        for (int i = 0; i < ORV_VOICES; i++) {
            const orv_voice &v = t.ht->ht_Voices[i];
            // Voices 0 and 3 of each group of four go left, 1 and 2 right. With 64 and 193, voice
            // 4 gets 64 and voice 5 gets 193.
            const uint32_t pan = static_cast<uint32_t>((i % 4 == 0 || i % 4 == 3) ? c.left : c.right);
            EXPECT_EQ(v.vc_Pan, pan) << i;
            EXPECT_EQ(v.vc_SetPan, pan) << i;
            EXPECT_EQ(v.vc_PanMultLeft, panning_left[pan]) << i;
            EXPECT_EQ(v.vc_PanMultRight, panning_right[pan]) << i;
        }
    }
}

TEST_F(Subsong, RestartKeepsTheLastInstrument)
{
    TestTune t(1, {});
    orv_instrument ins{};
    ASSERT_TRUE(orv_InitSubsong(t.ht, 0));
    // Only the addresses are compared afterwards. The restart drops the performance list, which
    // points into the instrument, but keeps the instrument itself.
    t.ht->ht_Voices[1].vc_Instrument = &ins;
    t.ht->ht_Voices[1].vc_PerfList = &ins.ins_PList;
    // Cleared so that the last check proves the restart set it again, rather than finding the
    // value from the first start.
    t.ht->ht_Voices[1].vc_MixSource = nullptr;
    ASSERT_TRUE(orv_InitSubsong(t.ht, 0));
    EXPECT_EQ(t.ht->ht_Voices[1].vc_Instrument, &ins);
    EXPECT_EQ(t.ht->ht_Voices[1].vc_PerfList, nullptr);
    EXPECT_EQ(t.ht->ht_Voices[1].vc_MixSource, t.ht->ht_Voices[1].vc_VoiceBuffer);
}

} // namespace
