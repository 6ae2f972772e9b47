// Modules written by the module writer come back field for field, in one
// block laid out as the tune model prescribes.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <malloc.h>

using namespace modwriter;

namespace
{

// Checks the state a tune has right after loading, with no further call to select a subsong. All
// voices are looked at, including those beyond the tune's own channels.
void expect_ready_for_subsong0(const orv_tune *ht)
{
    EXPECT_EQ(ht->ht_SongNum, 0);
    EXPECT_EQ(ht->ht_PosNr, 0);
    EXPECT_EQ(ht->ht_Tempo, 6);
    EXPECT_EQ(ht->ht_GetNewPosition, 1);
    for (int v = 0; v < ORV_VOICES; ++v) {
        EXPECT_EQ(ht->ht_Voices[v].vc_OverrideTranspose, 1000) << v;
        // The sides repeat every four voices as left, right, right, left, so voices 0, 3, 4 and 7
        // are on the left.
        bool left = v % 4 == 0 || v % 4 == 3;
        EXPECT_EQ(ht->ht_Voices[v].vc_Pan,
                  static_cast<uint32_t>(left ? ht->ht_defpanleft : ht->ht_defpanright))
            << v;
    }
}

// The parts of the block follow each other without gaps and the entry pool
// ends exactly at the end of the block.
void expect_block_layout(const Module &m, const orv_tune *ht)
{
    // Everything is turned into byte pointers so that the differences below are distances in
    // bytes.
    const auto *base = reinterpret_cast<const uint8_t *>(ht);
    const auto *positions = reinterpret_cast<const uint8_t *>(ht->ht_Positions);
    const auto *instruments = reinterpret_cast<const uint8_t *>(ht->ht_Instruments);
    const auto *subsongs = reinterpret_cast<const uint8_t *>(ht->ht_Subsongs);
    EXPECT_EQ(positions - base, static_cast<ptrdiff_t>(sizeof(orv_tune)));
    EXPECT_EQ(instruments - positions, static_cast<ptrdiff_t>(m.positions.size() * sizeof(orv_position)));
    EXPECT_EQ(subsongs - instruments,
              static_cast<ptrdiff_t>((m.instruments.size() + 1) * sizeof(orv_instrument)));
    // The entry pool starts right behind the subsong starts, which take two bytes each.
    const auto *pool = reinterpret_cast<const orv_plsentry *>(subsongs + m.subsongs.size() * 2);
    for (size_t i = 1; i <= m.instruments.size(); ++i) {
        const orv_plist &pl = ht->ht_Instruments[i].ins_PList;
        // Entries are handed out in instrument order, so each instrument starts where the previous
        // one ended. One without entries still points to the current place in the pool and does
        // not advance it.
        EXPECT_EQ(pl.pls_Entries, pool) << "instrument " << i;
        pool += pl.pls_Length;
    }
    size_t size = block_size(m);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(pool) - base, static_cast<ptrdiff_t>(size));
    // One allocation holds it all (exact under the address sanitizer).
    EXPECT_GE(malloc_usable_size(const_cast<orv_tune *>(ht)), size);
}

} // namespace

TEST(RoundTrip, OrvEveryField)
{
    Module m = distinctive_orv();
    // The stereo argument 4 differs from the module's own 3, so the checks below can tell which of
    // the two was used.
    Loaded got = load_memory(write(m), 44100, 4);
    ASSERT_NE(got.tune, nullptr) << got.output;
    EXPECT_EQ(got.output, "");
    const orv_tune *ht = got.tune.get();
    expect_tune_matches(m, ht);
    EXPECT_EQ(ht->ht_Frequency, 44100u);
    EXPECT_EQ(ht->ht_FreqF, 44100.0);
    EXPECT_EQ(ht->ht_Version, 1);
    // The module's own separation; the stereo argument is for AHX only.
    EXPECT_EQ(ht->ht_defstereo, 3);
    EXPECT_EQ(ht->ht_defpanleft, 32);
    EXPECT_EQ(ht->ht_defpanright, 225);
    // Integer division drops the fraction: 73 * 256 / 100 is 186.88 and becomes 186.
    EXPECT_EQ(ht->ht_mixgain, 73 * 256 / 100);
    expect_block_layout(m, ht);
    expect_ready_for_subsong0(ht);
}

TEST(RoundTrip, AhxEveryField)
{
    Module m = distinctive_ahx();
    Loaded got = load_memory(write(m), 22050, 2);
    ASSERT_NE(got.tune, nullptr) << got.output;
    EXPECT_EQ(got.output, "");
    const orv_tune *ht = got.tune.get();
    expect_tune_matches(m, ht);
    EXPECT_EQ(ht->ht_Frequency, 22050u);
    EXPECT_EQ(ht->ht_FreqF, 22050.0);
    // The file is version 2, yet the tune reports 0: an AHX version is not carried over, while an
    // ORV version is.
    EXPECT_EQ(ht->ht_Version, 0);
    // Here the argument is what counts. The value 2 gives the pans 64 and 193 and the gain 194.
    EXPECT_EQ(ht->ht_defstereo, 2);
    EXPECT_EQ(ht->ht_defpanleft, 64);
    EXPECT_EQ(ht->ht_defpanright, 193);
    EXPECT_EQ(ht->ht_mixgain, 194);
    expect_block_layout(m, ht);
    expect_ready_for_subsong0(ht);
}

TEST(RoundTrip, SmallShapes)
{
    struct Case {
        const char *what;
        std::function<void(Module &)> change;
    };
    const Case cases[] = {
        {"no instruments, no subsongs", [](Module &m) { m.instruments.clear(); }},
        {"instrument without entries last",
         [](Module &m) {
             m.instruments.push_back(m.instruments[0]);
             // With its entries gone, the last instrument's entry pointer equals the end of the
             // block, which the layout check expects.
             m.instruments.back().plist.clear();
         }},
        {"track 0 omitted",
         [](Module &m) {
             m.track0Omitted = true;
             // An omitted track is not in the file, so it has to be blank in the description to
             // match what is loaded.
             m.tracks[0] = Track(4);
             m.tracks.push_back(Track(4, Step{60, 1, 1, 2, 3, 4}));
             // AHX steps have no second effect, so the last two fields must be 0 there or the
             // comparison would fail.
             if (m.format == Format::AHX)
                 m.tracks[1].assign(4, Step{60, 1, 1, 2, 0, 0});
         }},
        {"zero-length tracks",
         [](Module &m) {
             m.trackLength = 0;
             // The tracks exist but have no steps; the tune must still report 2 as its highest
             // track index.
             m.tracks.assign(3, Track());
         }},
        {"version 0", [](Module &m) { m.version = 0; }},
        {"all speed multipliers", [](Module &m) { m.speedMultiplier = 4; }},
        {"16 channels",
         [](Module &m) {
             // AHX tunes have four channels, so for that format this case leaves the module as it
             // is.
             if (m.format == Format::ORV) {
                 m.channels = 16;
                 m.positions[0].track.fill(0);
                 // A transpose of -1 differs from the default in all 16 columns, so a channel that
                 // was not read shows up.
                 m.positions[0].transpose.fill(-1);
             }
         }},
    };
    for (Format format : {Format::ORV, Format::AHX})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(format == Format::ORV ? "ORV " : "AHX ") + c.what);
            Module m = small(format);
            c.change(m);
            Loaded got = load_memory(write(m));
            ASSERT_NE(got.tune, nullptr) << got.output;
            expect_tune_matches(m, got.tune.get());
            expect_block_layout(m, got.tune.get());
            if (format == Format::ORV) {
                EXPECT_EQ(got.tune->ht_Version, m.version);
            }
        }
}

TEST(RoundTrip, RestartAndSubsongStartsStayInsideTheSong)
{
    struct Case {
        Format format;
        uint16_t restart;
        uint16_t expect;
    };
    // Three positions; AHX restarts have 16 bits, so 0x8001 is beyond the song, not 1.
    const Case cases[] = {{Format::ORV, 2, 2},     {Format::ORV, 3, 2}, {Format::ORV, 1023, 2},
                          {Format::AHX, 2, 2},     {Format::AHX, 3, 2}, {Format::AHX, 0x8001, 2},
                          {Format::AHX, 0xffff, 2}};
    for (const Case &c : cases) {
        Module m = small(c.format);
        m.positions.resize(3);
        m.restart = c.restart;
        // Only 0, 2 and 1 lie within the three positions. The starts 3, 4 and 0x8001 become 0,
        // whereas a restart beyond the end becomes 2, the last position.
        m.subsongs = {0, 2, 3, 4, 0x8001, 1};
        Loaded got = load_memory(write(m));
        ASSERT_NE(got.tune, nullptr) << got.output;
        EXPECT_EQ(got.tune->ht_Restart, c.expect) << c.restart;
        std::vector<uint16_t> starts(got.tune->ht_Subsongs, got.tune->ht_Subsongs + 6);
        EXPECT_EQ(starts, (std::vector<uint16_t>{0, 2, 0, 0, 0, 1}));
    }
}

TEST(RoundTrip, StereoAndGain)
{
    // AHX: the argument picks pans and gain; above 4 it is taken as 4.
    struct Ahx {
        uint32_t defstereo;
        int32_t left, right, gain;
    };
    const Ahx ahx[] = {{0, 128, 128, 181}, {1, 96, 160, 184}, {2, 64, 193, 194},        {3, 32, 225, 217},
                       {4, 0, 255, 256},   {5, 0, 255, 256},  {0xffffffff, 0, 255, 256}};
    // The same bytes serve all the cases, since only the argument differs.
    std::vector<uint8_t> ahxBytes = write(small(Format::AHX));
    for (const Ahx &c : ahx) {
        Loaded got = load_memory(ahxBytes, 48000, c.defstereo);
        ASSERT_NE(got.tune, nullptr);
        EXPECT_EQ(got.tune->ht_defstereo, static_cast<int32_t>(c.defstereo <= 4 ? c.defstereo : 4));
        EXPECT_EQ(got.tune->ht_defpanleft, c.left) << c.defstereo;
        EXPECT_EQ(got.tune->ht_defpanright, c.right) << c.defstereo;
        EXPECT_EQ(got.tune->ht_mixgain, c.gain) << c.defstereo;
        // Voice 1 is on the right, so its pan shows that the chosen value has also reached the
        // voices.
        EXPECT_EQ(got.tune->ht_Voices[1].vc_Pan, static_cast<uint32_t>(c.right));
    }
    // ORV: the header carries both; the argument changes nothing.
    struct Orv {
        uint8_t stereo, gainPercent;
        int32_t left, right, gain;
    };
    // The stereo values give the same pans as for AHX, but the gain comes from the percentage: 255
    // * 256 / 100 is cut to 652, and 99 gives 253.
    const Orv orv[] = {
        {0, 100, 128, 128, 256}, {4, 0, 0, 255, 0}, {1, 255, 96, 160, 652}, {2, 99, 64, 193, 253}};
    for (const Orv &c : orv) {
        Module m = small(Format::ORV);
        m.stereo = c.stereo;
        m.gainPercent = c.gainPercent;
        // 9 lies beyond the range and must be ignored just like the valid arguments 0 and 4.
        for (uint32_t defstereo : {0u, 4u, 9u}) {
            Loaded got = load_memory(write(m), 48000, defstereo);
            ASSERT_NE(got.tune, nullptr);
            EXPECT_EQ(got.tune->ht_defstereo, c.stereo);
            EXPECT_EQ(got.tune->ht_defpanleft, c.left);
            EXPECT_EQ(got.tune->ht_defpanright, c.right);
            EXPECT_EQ(got.tune->ht_mixgain, c.gain) << int(c.gainPercent);
        }
    }
}

TEST(RoundTrip, AhxCommandCodesAndVersion0Correction)
{
    // Each slot is corrected on its own, only for command 4 with high bits set,
    // and only in version-0 files.
    struct Case {
        // In a version-0 file, command 4 keeps only the low four bits of its parameter: 0x9c
        // becomes 0x0c and 0x10 becomes 0x00. Other commands keep theirs whole, as 0xf3 does with
        // command 1.
        uint8_t fx0, param0, fx1, param1;
        uint8_t v0param0, v0param1; // as stored from a version-0 file
    };
    const Case cases[] = {
        {4, 0x9c, 4, 0x0c, 0x0c, 0x0c},   {4, 0x10, 3, 0x9c, 0x00, 0x9c}, {1, 0xf3, 4, 0xf3, 0xf3, 0x03},
        {12, 0x45, 15, 0x45, 0x45, 0x45}, {4, 0x0f, 4, 0xff, 0x0f, 0x0f}, {5, 0x44, 0, 0x44, 0x44, 0x44},
        {2, 0x80, 4, 0x80, 0x80, 0x00},
    };
    // The same entries are written as each version; for versions 1 and 2 the parameters must come
    // back exactly as they were.
    for (uint8_t version : {0, 1, 2}) {
        Module m = small(Format::AHX);
        m.version = version;
        m.instruments[0].plist.clear();
        for (const Case &c : cases)
            m.instruments[0].plist.push_back(PListEntry{1, 1, false, {c.fx0, c.fx1}, {c.param0, c.param1}});
        Loaded got = load_memory(write(m));
        ASSERT_NE(got.tune, nullptr);
        const orv_plsentry *e = got.tune->ht_Instruments[1].ins_PList.pls_Entries;
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case &c = cases[i];
            SCOPED_TRACE("version " + std::to_string(version) + " entry " + std::to_string(i));
            EXPECT_EQ(e[i].ple_FX[0], c.fx0);
            EXPECT_EQ(e[i].ple_FX[1], c.fx1);
            EXPECT_EQ(static_cast<uint8_t>(e[i].ple_FXParam[0]), version == 0 ? c.v0param0 : c.param0);
            EXPECT_EQ(static_cast<uint8_t>(e[i].ple_FXParam[1]), version == 0 ? c.v0param1 : c.param1);
        }
    }
}

TEST(RoundTrip, CodesTheModelCannotHoldAreNarrowed)
{
    // Wave length codes 6 and 7 become 5; waveforms 5..7 keep the waveform.
    for (Format format : {Format::ORV, Format::AHX}) {
        Module m = small(format);
        m.instruments.clear();
        // One instrument for each three-bit code, which serves both as its wave length and as the
        // waveform of its only entry.
        for (uint8_t code = 0; code < 8; ++code) {
            Instrument ins;
            ins.waveLength = code;
            ins.plist.push_back(PListEntry{10, code, true, {1, 2}, {3, 4}});
            m.instruments.push_back(ins);
        }
        Loaded got = load_memory(write(m));
        ASSERT_NE(got.tune, nullptr);
        for (uint8_t code = 0; code < 8; ++code) {
            const orv_instrument &ins = got.tune->ht_Instruments[code + 1];
            // Code 7 gives a wave length of 5, the largest allowed.
            EXPECT_EQ(ins.ins_WaveLength, code <= 5 ? code : 5) << int(code);
            const orv_plsentry &e = ins.ins_PList.pls_Entries[0];
            // Waveforms are not limited to the nearest value but fall back to 0, so code 6 gives
            // 0, not 4.
            EXPECT_EQ(e.ple_Waveform, code <= 4 ? code : 0) << int(code);
            // The rest of the entry is untouched by the narrowing.
            EXPECT_EQ(e.ple_Note, 10);
            EXPECT_EQ(e.ple_Fixed, 1);
            EXPECT_EQ(e.ple_FX[1], 2);
        }
    }
}

TEST(RoundTrip, BitsTheFormatsLeaveUnreadAreIgnored)
{
    for (Format format : {Format::ORV, Format::AHX}) {
        SCOPED_TRACE(format == Format::ORV ? "ORV" : "AHX");
        Module m = small(format);
        // The entry is chosen before writing and is also what the loaded tune is compared with, so
        // a stray bit that leaks into a field makes the final check fail.
        m.instruments[0].plist[0] = PListEntry{0x3f, 4, true, {5, 3}, {0xff, 0x01}};
        std::vector<uint8_t> bytes = write(m);
        // The one instrument and its one entry end where the names begin.
        size_t names = static_cast<size_t>(bytes[4] << 8 | bytes[5]);
        // An entry takes five bytes in ORV and four in AHX, and an instrument's fixed part is 22
        // bytes. Counting back from the names finds both without knowing the sizes of the sections
        // before them.
        size_t entry = names - (format == Format::ORV ? 5 : 4);
        size_t header = entry - 22;
        // From here on the bytes change but the description does not. Bytes that also carry data
        // are changed by setting single bits, so their meaningful bits stay as written.
        bytes[6] |= 0x10;
        for (size_t at : {header + 9, header + 10, header + 11})
            bytes[at] = 0xff;
        bytes[header + 19] |= 0xc0;
        if (format == Format::ORV) {
            // These spare bits exist only in the longer ORV entry; the AHX entry is left as
            // written.
            bytes[entry] |= 0xf0;
            bytes[entry + 1] |= 0x80;
            bytes[entry + 2] |= 0x80;
        }
        Loaded got = load_memory(bytes);
        ASSERT_NE(got.tune, nullptr) << got.output;
        expect_tune_matches(m, got.tune.get());
    }
}
