/*
 * Describes test modules, loads them while capturing what the loader prints, and compares the
 * loaded tune with its description. A test usually takes a Module from one of the builders, turns
 * it into bytes with write(), passes them to load_memory or load_file, and gives the same Module
 * to expect_tune_matches. The Module is thus both the source of the bytes and the expected result,
 * so its values must be ones the loader keeps unchanged, apart from the restart, subsong and name
 * limits the checker works out itself. The random parts come from fixed seeds and repeat on each
 * run.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace modwriter;

// GoogleTest permits one stdout capture at a time, so a caller must not have its own capture open
// around this call. The braces evaluate left to right: the tune gets its owner first, then the
// capture is closed and its text stored.
Loaded load_memory(const std::vector<uint8_t> &bytes, uint32_t freq, uint32_t defstereo)
{
    testing::internal::CaptureStdout();
    orv_tune *ht = orv_LoadTuneMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), freq, defstereo);
    return {Tune(ht), testing::internal::GetCapturedStdout()};
}

Loaded load_file(const std::string &path, uint32_t freq, uint32_t defstereo)
{
    testing::internal::CaptureStdout();
    orv_tune *ht = orv_LoadTune(path.c_str(), freq, defstereo);
    return {Tune(ht), testing::internal::GetCapturedStdout()};
}

namespace
{

// A fixed pseudo-random sequence, so fixtures vary every bit yet repeat.
struct Lcg {
    // The whole sequence follows from this start value; arithmetic wraps at 32 bits.
    uint32_t state;
    // Returns bits 16 to 23, because the low bits of such a generator repeat after short periods.
    // From state 7 the first call leaves 3429651764 and returns 108.
    uint8_t next()
    {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(state >> 16);
    }
};

// The contents depend on the order and number of next() calls, so adding or moving one changes
// every later step and track of the fixture.
Track random_track(Lcg &rng, uint8_t length, Format format)
{
    Track track(length);
    for (Step &st : track) {
        // Values below 64 out of 256 leave about a quarter of the steps empty, so that empty and
        // full steps are mixed within a track.
        if (rng.next() < 64)
            continue; // an empty step
        if (format == Format::ORV) {
            st.note = rng.next();
            if (st.note == 63)
                st.note = 0; // a full step with no note
            st.instrument = rng.next();
            st.fx = rng.next() & 15;
            st.fxb = rng.next() & 15;
            st.fxbParam = rng.next();
        } else {
            // Note and instrument are cut to six bits here, and the second effect pair keeps its
            // defaults, since an AHX step in these fixtures carries one effect.
            st.note = rng.next() & 63;
            st.instrument = rng.next() & 63;
            st.fx = rng.next() & 15;
        }
        st.fxParam = rng.next();
    }
    return track;
}

// Derives the fields from i so that the three instruments differ and a value read from the wrong
// instrument or field shows up. The masks and remainders keep each value within what the loader
// returns unchanged.
Instrument instrument(int i, Format format)
{
    Instrument ins;
    ins.name = "instrument " + std::to_string(i);
    ins.volume = static_cast<uint8_t>(0x3c + i);
    // Stays within 0 to 5, giving 5, 0 and 1 for instruments 1 to 3; codes 6 and 7 would come back
    // as 5 and break the comparison.
    ins.waveLength = static_cast<uint8_t>((4 + i) % 6);
    ins.filterLowerLimit = static_cast<uint8_t>((0x55 ^ (i * 0x22)) & 0x7f);
    ins.filterUpperLimit = static_cast<uint8_t>((0x2b ^ (i * 0x11)) & 0x3f);
    // Instruments 1 to 3 get 0x3f, 0x11 and 0x2b, so bit 5 is seen both set and clear.
    ins.filterSpeed = static_cast<uint8_t>((0x25 ^ (i * 0x1a)) & 0x3f); // bit 5 lives in another byte
    ins.squareLowerLimit = static_cast<uint8_t>(0x81 + i);
    ins.squareUpperLimit = static_cast<uint8_t>(0x7e - i);
    ins.squareSpeed = static_cast<uint8_t>(0x13 * (i + 1));
    ins.vibratoDelay = static_cast<uint8_t>(0xc3 - i);
    ins.vibratoSpeed = static_cast<uint8_t>(0x9a + i);
    ins.vibratoDepth = static_cast<uint8_t>((0xb + i) & 15);
    ins.hardCutRelease = i % 2 == 1;
    ins.hardCutReleaseFrames = static_cast<uint8_t>((6 + i) & 7);
    // 200 + i and 250 are above 127, so a loader that widened these bytes as signed would give
    // negative numbers.
    ins.envelope = {static_cast<uint8_t>(200 + i), 64, 17, 33, 250, 9, static_cast<uint8_t>(i)};
    ins.plistSpeed = static_cast<uint8_t>(0xee - i);
    static const uint8_t ahxCommands[] = {0, 1, 2, 3, 4, 5, 12, 15};
    // Instruments 1, 2 and 3 get 5, 0 and 9 entries. The empty one sits in the middle, so the
    // entries of the third must follow directly on those of the first.
    int entries = i == 2 ? 0 : 3 + 2 * i; // instrument 2 owns no entries
    for (int e = 0; e < entries; ++e) {
        PListEntry pe;
        pe.note = static_cast<uint8_t>((0x3f - 5 * e) & 63);
        // Waveforms stay within 0 to 4, as 5 to 7 would be loaded as 0.
        pe.waveform = static_cast<uint8_t>((e + i) % 5);
        pe.fixed = e % 2 == 0;
        if (format == Format::ORV)
            pe.fx = {static_cast<uint8_t>((15 - e) & 15), static_cast<uint8_t>((e * 3 + 1) & 15)};
        else
            pe.fx = {ahxCommands[(e + 1) % 8], ahxCommands[(e + i) % 8]};
        // Command 4 keeps its parameter whole outside version-0 files.
        pe.fxParam = {static_cast<uint8_t>(0x80 + e), static_cast<uint8_t>(0x7f - 9 * e)};
        ins.plist.push_back(pe);
    }
    return ins;
}

} // namespace

Module distinctive_orv()
{
    Module m;
    m.format = Format::ORV;
    m.version = 1;
    m.name = "Distinctive ORV song";
    m.speedMultiplier = 3;
    // This is 421, inside the 564 positions, so it must come back unchanged; it also needs more
    // than eight bits.
    m.restart = 0x1a5;
    m.channels = 7;
    m.trackLength = 37;
    m.gainPercent = 73;
    m.stereo = 3;
    // With 564 positions, 563 is the last valid start; 564 and 0xffff lie beyond the song and are
    // expected to load as 0.
    m.subsongs = {5, 563, 564, 0xffff};
    Lcg rng{7};
    m.positions.resize(0x234);
    // Only the seven channels in use are filled. The checker looks at all 16 columns, so the other
    // nine must come back with their defaults.
    for (size_t p = 0; p < m.positions.size(); ++p)
        for (int c = 0; c < 7; ++c) {
            m.positions[p].track[c] = rng.next();
            m.positions[p].transpose[c] = static_cast<int8_t>(rng.next());
        }
    for (int t = 0; t < 5; ++t)
        m.tracks.push_back(random_track(rng, m.trackLength, m.format));
    // Fixed steps replace random ones only after all tracks are drawn, so they do not disturb the
    // random sequence.
    m.tracks[1][0] = Step{62, 255, 15, 0xff, 1, 0x80};
    m.tracks[1][1] = Step{0, 0, 0, 0, 0, 1}; // only the last field set: still a full step
    for (int i = 1; i <= 3; ++i)
        m.instruments.push_back(instrument(i, m.format));
    return m;
}

Module distinctive_ahx()
{
    Module m;
    m.format = Format::AHX;
    m.version = 2;
    m.name = "Distinctive AHX song";
    m.speedMultiplier = 2;
    // This is 933, still inside the 951 positions.
    m.restart = 0x3a5;
    m.trackLength = 29;
    m.track0Omitted = true;
    m.subsongs = {950, 951, 7};
    Lcg rng{11};
    m.positions.resize(0x3b7);
    for (size_t p = 0; p < m.positions.size(); ++p)
        for (int c = 0; c < 4; ++c) {
            m.positions[p].track[c] = rng.next();
            m.positions[p].transpose[c] = static_cast<int8_t>(rng.next());
        }
    // Track 0 is marked as omitted from the file, so its description has to be blank: the loader
    // can only give empty steps for it.
    m.tracks.push_back(Track(m.trackLength));
    for (int t = 1; t < 6; ++t)
        m.tracks.push_back(random_track(rng, m.trackLength, m.format));
    // The largest note, instrument and effect values an AHX step has in these fixtures; the last
    // two fields stay 0.
    m.tracks[2][3] = Step{63, 0x3f, 15, 0xff, 0, 0};
    m.tracks[2][4] = Step{1, 0x15, 0, 0, 0, 0};
    for (int i = 1; i <= 3; ++i)
        m.instruments.push_back(instrument(i, m.format));
    return m;
}

// Tests change this module and count on its shape. In particular, one test finds the instrument's
// bytes by counting back from the names, which needs exactly one instrument with exactly one
// entry.
Module small(Format format)
{
    Module m;
    m.format = format;
    m.name = "small";
    m.trackLength = 4;
    m.positions.resize(1);
    m.tracks.push_back(Track(4));
    m.tracks[0][1] = Step{25, 1, 12, 40, 0, 0};
    Instrument ins;
    ins.name = "lead";
    ins.volume = 64;
    ins.plistSpeed = 1;
    ins.plist.push_back(PListEntry{25, 3, false, {0, 0}, {0, 0}});
    m.instruments.push_back(ins);
    return m;
}

// Adds up the parts with no padding between them. There is one more instrument slot than
// instruments, because slot 0 stays unused, and a subsong start takes two bytes. For
// distinctive_orv that is 564 positions, 4 slots, 8 bytes of subsongs and 14 entries after the
// tune itself.
size_t block_size(const Module &m)
{
    size_t entries = 0;
    for (const Instrument &ins : m.instruments)
        entries += ins.plist.size();
    return sizeof(orv_tune) + m.positions.size() * sizeof(orv_position) +
           (m.instruments.size() + 1) * sizeof(orv_instrument) + m.subsongs.size() * 2 +
           entries * sizeof(orv_plsentry);
}

namespace
{

bool all_zero(const void *p, size_t n)
{
    const auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i])
            return false;
    return true;
}

} // namespace

// A failed ASSERT leaves only this function, not the calling test. The module needs at least one
// position and one track, since the last index of both is computed by subtracting 1.
void expect_tune_matches(const Module &m, const orv_tune *ht)
{
    ASSERT_NE(ht, nullptr);
    // Names are kept to 127 characters, so a longer one is compared by its beginning.
    EXPECT_EQ(std::string(ht->ht_Name), m.name.substr(0, 127));
    EXPECT_EQ(ht->ht_PositionNr, m.positions.size());
    // A restart beyond the song becomes the last position: with three positions, 3 becomes 2.
    uint16_t restart = m.restart < m.positions.size() ? m.restart : m.positions.size() - 1;
    EXPECT_EQ(ht->ht_Restart, restart);
    EXPECT_EQ(ht->ht_SpeedMultiplier, m.speedMultiplier);
    EXPECT_EQ(ht->ht_TrackLength, m.trackLength);
    // This field holds the highest track index, not the count: five tracks give 4.
    EXPECT_EQ(ht->ht_TrackNr, m.tracks.size() - 1);
    EXPECT_EQ(ht->ht_InstrumentNr, m.instruments.size());
    EXPECT_EQ(ht->ht_SubsongNr, m.subsongs.size());
    EXPECT_EQ(ht->ht_Channels, m.format == Format::ORV ? m.channels : 4);
    EXPECT_EQ(ht->ht_Stereo, 0);

    // The table points into the shared waves array, so addresses are compared, not samples. Slot 2
    // and slots 4 to 15 must still be null after loading.
    int8_t *unfiltered = waves + UNFILTERED_SET * WAVE_SET_SIZE;
    EXPECT_EQ(ht->ht_WaveformTab[0], unfiltered + SET_TRIANGLES);
    EXPECT_EQ(ht->ht_WaveformTab[1], unfiltered + SET_SAWTOOTHS);
    EXPECT_EQ(ht->ht_WaveformTab[3], unfiltered + SET_WHITENOISE);
    EXPECT_EQ(ht->ht_WaveformTab[2], nullptr);
    for (int i = 4; i < 16; ++i)
        EXPECT_EQ(ht->ht_WaveformTab[i], nullptr) << i;

    // Unlike the restart, a subsong start beyond the song falls back to 0, not to the last
    // position.
    for (size_t i = 0; i < m.subsongs.size(); ++i)
        EXPECT_EQ(ht->ht_Subsongs[i], m.subsongs[i] < m.positions.size() ? m.subsongs[i] : 0)
            << "subsong " << i;

    for (size_t p = 0; p < m.positions.size(); ++p) {
        const orv_position &pos = ht->ht_Positions[p];
        for (int c = 0; c < 16; ++c) {
            ASSERT_EQ(pos.pos_Track[c], m.positions[p].track[c]) << "position " << p << " channel " << c;
            ASSERT_EQ(pos.pos_Transpose[c], m.positions[p].transpose[c])
                << "position " << p << " channel " << c;
        }
    }

    // Walks the full grid of tracks and steps. Whatever lies beyond the module's tracks or its
    // track length must equal an empty step, which catches writes outside the loaded part.
    for (size_t t = 0; t < ORV_MAX_TRACKS; ++t)
        for (size_t s = 0; s < ORV_MAX_STEPS; ++s) {
            const orv_step &got = ht->ht_Tracks[t][s];
            Step want = t < m.tracks.size() && s < m.trackLength ? m.tracks[t][s] : Step{};
            // Step lists fxParam before fxb, so the fields are gathered in that order.
            Step have{got.stp_Note,    got.stp_Instrument, got.stp_FX,
                      got.stp_FXParam, got.stp_FXb,        got.stp_FXbParam};
            ASSERT_EQ(have, want) << "track " << t << " step " << s;
        }

    EXPECT_TRUE(all_zero(&ht->ht_Instruments[0], sizeof(orv_instrument))) << "instrument 0 is never filled";
    for (size_t i = 0; i < m.instruments.size(); ++i) {
        const Instrument &want = m.instruments[i];
        // Loaded instruments count from 1, the description from 0.
        const orv_instrument &ins = ht->ht_Instruments[i + 1];
        SCOPED_TRACE("instrument " + std::to_string(i + 1));
        EXPECT_EQ(std::string(ins.ins_Name), want.name.substr(0, 127));
        EXPECT_EQ(ins.ins_Volume, want.volume);
        EXPECT_EQ(ins.ins_WaveLength, want.waveLength);
        EXPECT_EQ(ins.ins_FilterLowerLimit, want.filterLowerLimit);
        EXPECT_EQ(ins.ins_FilterUpperLimit, want.filterUpperLimit);
        EXPECT_EQ(ins.ins_FilterSpeed, want.filterSpeed);
        EXPECT_EQ(ins.ins_SquareLowerLimit, want.squareLowerLimit);
        EXPECT_EQ(ins.ins_SquareUpperLimit, want.squareUpperLimit);
        EXPECT_EQ(ins.ins_SquareSpeed, want.squareSpeed);
        EXPECT_EQ(ins.ins_VibratoDelay, want.vibratoDelay);
        EXPECT_EQ(ins.ins_VibratoSpeed, want.vibratoSpeed);
        EXPECT_EQ(ins.ins_VibratoDepth, want.vibratoDepth);
        EXPECT_EQ(ins.ins_HardCutRelease, want.hardCutRelease);
        EXPECT_EQ(ins.ins_HardCutReleaseFrames, want.hardCutReleaseFrames);
        const orv_envelope &env = ins.ins_Envelope;
        // The envelope fields are wider than a byte and are narrowed for this comparison, which
        // would hide a wrong sign; the check of aFrames below covers that.
        Envelope have{static_cast<uint8_t>(env.aFrames), static_cast<uint8_t>(env.aVolume),
                      static_cast<uint8_t>(env.dFrames), static_cast<uint8_t>(env.dVolume),
                      static_cast<uint8_t>(env.sFrames), static_cast<uint8_t>(env.rFrames),
                      static_cast<uint8_t>(env.rVolume)};
        EXPECT_EQ(have, want.envelope);
        EXPECT_GE(env.aFrames, 0); // widened unsigned
        EXPECT_EQ(env.pad, 0);
        EXPECT_EQ(ins.ins_PList.pls_Speed, want.plistSpeed);
        // Stops here on a wrong length, as the loop below would otherwise read entries that do not
        // belong to this instrument.
        ASSERT_EQ(ins.ins_PList.pls_Length, static_cast<int16_t>(want.plist.size()));
        for (size_t e = 0; e < want.plist.size(); ++e) {
            const orv_plsentry &pe = ins.ins_PList.pls_Entries[e];
            PListEntry have{
                pe.ple_Note,
                pe.ple_Waveform,
                pe.ple_Fixed != 0,
                {static_cast<uint8_t>(pe.ple_FX[0]), static_cast<uint8_t>(pe.ple_FX[1])},
                {static_cast<uint8_t>(pe.ple_FXParam[0]), static_cast<uint8_t>(pe.ple_FXParam[1])}};
            EXPECT_EQ(have, want.plist[e]) << "entry " << e;
            // The comparison above reduced the flag to a bool, so the raw value is checked
            // separately to be exactly 0 or 1.
            EXPECT_TRUE(pe.ple_Fixed == 0 || pe.ple_Fixed == 1);
        }
    }
}
