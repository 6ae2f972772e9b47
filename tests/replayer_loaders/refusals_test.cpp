// What the loaders refuse, and how they treat what the tune model cannot
// hold: limits, truncated files, impossible headers and broken names.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace modwriter;

namespace
{

const char *name_of(Format format)
{
    return format == Format::ORV ? "ORV" : "AHX";
}

// Keeps the counts and the data in step: the tracks are rebuilt with the requested length, and
// further instruments are copies of the first. The tracks are full of non-empty steps, so the file
// really holds all the data its header announces.
Module sized(Format format, size_t positions, uint8_t trackLength, size_t instruments)
{
    Module m = small(format);
    m.positions.resize(positions);
    m.trackLength = trackLength;
    m.tracks.assign(2, Track(trackLength, Step{1, 1, 0, 0, 0, 0}));
    m.instruments.resize(instruments, m.instruments[0]);
    return m;
}

// Reads the big-endian offset of the names from bytes 4 and 5, so the data must have at least six
// bytes. Bytes 0x01 and 0x2c give 300.
uint16_t names_offset(const std::vector<uint8_t> &bytes)
{
    return static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
}

} // namespace

TEST(Limits, LargestTunesLoadOneMoreIsRefusedWithTheCounts)
{
    struct Case {
        size_t positions;
        uint8_t trackLength;
        size_t instruments;
        const char *output; // empty: it loads
    };
    // The first row sits exactly on all three limits and loads. The next three exceed one limit
    // each by one, so a check missing for any single count would show.
    const Case cases[] = {
        {1000, 64, 64, ""},
        {1001, 64, 64, "1001,64,64\nInvalid file.\n"},
        {1000, 65, 64, "1000,65,64\nInvalid file.\n"},
        {1000, 64, 65, "1000,64,65\nInvalid file.\n"},
        {4095, 255, 255, "4095,255,255\nInvalid file.\n"},
    };
    for (Format format : {Format::ORV, Format::AHX})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(name_of(format)) + " " + std::to_string(c.positions) + "," +
                         std::to_string(c.trackLength) + "," + std::to_string(c.instruments));
            // The module is complete and consistent, so it gets as far as the limits check; the
            // line with the three counts is printed only there, ahead of the general message.
            Module m = sized(format, c.positions, c.trackLength, c.instruments);
            Loaded got = load_memory(write(m));
            EXPECT_EQ(got.output, c.output);
            // The expected text also decides the outcome: an empty string means that the module
            // must load.
            EXPECT_EQ(got.tune != nullptr, *c.output == 0);
            if (got.tune)
                expect_tune_matches(m, got.tune.get());
        }
}

TEST(Truncation, EveryCutBeforeTheNamesIsRefused)
{
    // Both fixtures hold every section (subsongs, positions, tracks with
    // empty and full steps, instruments with and without entries), so every
    // section boundary and every cut inside one is among these lengths.
    for (const Module &m : {distinctive_orv(), distinctive_ahx()}) {
        SCOPED_TRACE(name_of(m.format));
        std::vector<uint8_t> bytes = write(m);
        uint16_t names = names_offset(bytes);
        // The header of each cut still carries the full counts and the old names offset, which now
        // points beyond the data.
        for (size_t length = 0; length < names; ++length) {
            // Each cut is a vector of its own with just that many bytes, so the sanitizer run can
            // notice a read past its end, which a shorter length on the full buffer would hide.
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
            Loaded got = load_memory(cut);
            ASSERT_EQ(got.tune, nullptr) << "cut at " << length;
            ASSERT_EQ(got.output, "Invalid file.\n") << "cut at " << length;
        }
        // With the names block gone the module itself is whole.
        Loaded got = load_memory(std::vector<uint8_t>(bytes.begin(), bytes.begin() + names));
        // The names offset now equals the file size. That leaves the song name empty but is no
        // reason to refuse the file.
        ASSERT_NE(got.tune, nullptr) << got.output;
        EXPECT_EQ(got.tune->ht_Name[0], 0);
    }
}

TEST(Truncation, InconsistentCountsAreRefusedBeforeTheLimitsCheck)
{
    // A header announcing more than the file holds is refused with the plain
    // message even when its counts also break the limits.
    for (Format format : {Format::ORV, Format::AHX}) {
        std::vector<uint8_t> bytes = write(small(format));
        struct Patch {
            size_t at;
            uint8_t value;
        };
        // One byte is raised at a time, in a fresh copy, while the file keeps its size and can no
        // longer hold what the header announces.
        const Patch patches[] = {{6, 0x0f}, {7, 0xff}, {10, 0xff}, {11, 0xff}, {12, 0xff}, {13, 0xff}};
        for (const Patch &p : patches) {
            std::vector<uint8_t> patched = bytes;
            patched[p.at] = p.value;
            Loaded got = load_memory(patched);
            EXPECT_EQ(got.tune, nullptr) << name_of(format) << " byte " << p.at;
            // No line with counts may appear: the size check has to come first.
            EXPECT_EQ(got.output, "Invalid file.\n") << name_of(format) << " byte " << p.at;
        }
    }
    // An ORV step marker read as a full step at the very end of the data.
    Module m = small(Format::ORV);
    // Without instruments the steps are the last data before the names, so the final step can be
    // made to reach beyond the end.
    m.instruments.clear();
    m.tracks[0] = Track(4);
    std::vector<uint8_t> bytes = write(m);
    // 16 bytes of header, 8 for the single position, 4 empty steps of one byte each, and 6 for
    // "small" with its terminator.
    ASSERT_EQ(bytes.size(), 16u + 8u + 4u + 6u);
    // Index 27 is the last step. Read as five bytes it would end at 32, while the data ends at 28.
    bytes[16 + 8 + 3] = 0; // the last step now claims five bytes
    // The names have to go too, or the step would take its missing four bytes from them and fit.
    bytes.resize(16 + 8 + 4);
    Loaded got = load_memory(bytes);
    EXPECT_EQ(got.tune, nullptr);
    EXPECT_EQ(got.output, "Invalid file.\n");
}

TEST(Headers, WhatTheModelCannotHoldIsRefused)
{
    struct Case {
        const char *what;
        Format format;
        std::function<void(Module &)> change;
        bool loads;
    };
    // 16 channels and stereo 4 are the last values accepted, and the rows after them go just
    // beyond and far beyond.
    const Case cases[] = {
        {"16 channels", Format::ORV, [](Module &m) { m.channels = 16; }, true},
        {"17 channels", Format::ORV, [](Module &m) { m.channels = 17; }, false},
        {"67 channels", Format::ORV, [](Module &m) { m.channels = 67; }, false},
        {"stereo 4", Format::ORV, [](Module &m) { m.stereo = 4; }, true},
        {"stereo 5", Format::ORV, [](Module &m) { m.stereo = 5; }, false},
        {"stereo 255", Format::ORV, [](Module &m) { m.stereo = 255; }, false},
        {"ORV no positions", Format::ORV, [](Module &m) { m.positions.clear(); }, false},
        {"AHX no positions", Format::AHX, [](Module &m) { m.positions.clear(); }, false},
    };
    for (const Case &c : cases) {
        Module m = small(c.format);
        // The change is made to the description before it is written, not to finished bytes, so
        // the writer sees the new value when it lays out the file.
        c.change(m);
        Loaded got = load_memory(write(m));
        EXPECT_EQ(got.tune != nullptr, c.loads) << c.what;
        EXPECT_EQ(got.output, c.loads ? "" : "Invalid file.\n") << c.what;
    }
}

TEST(Headers, UnknownMagicOrVersionIsRefused)
{
    const std::vector<std::vector<uint8_t>> files = {
        {},
        {'O'},
        {'O', 'R', 'V'},
        {'T', 'H', 'X'},
        {'O', 'R', 'V', 2},
        {'T', 'H', 'X', 3},
        {'O', 'R', 'X', 0},
        {'T', 'h', 'X', 0},
        {'A', 'H', 'X', 0},
        {'O', 'R', 'V', 0xff},
    };
    for (const std::vector<uint8_t> &file : files) {
        std::vector<uint8_t> padded = file;
        // Entries shorter than four bytes keep their length to test a cut-off magic. The others
        // grow to 200 bytes with zeros, so that they are not refused merely for being too short
        // for a header.
        padded.resize(file.size() < 4 ? file.size() : 200, 0);
        Loaded got = load_memory(padded);
        EXPECT_EQ(got.tune, nullptr) << padded.size();
        EXPECT_EQ(got.output, "Invalid file.\n") << padded.size();
    }
    // Every accepted version of either format loads.
    for (uint8_t version : {0, 1}) {
        Module m = small(Format::ORV);
        m.version = version;
        EXPECT_NE(load_memory(write(m)).tune, nullptr);
    }
    // Version 2 is accepted for AHX only; the same number in an ORV file is among the refused ones
    // above.
    for (uint8_t version : {0, 1, 2}) {
        Module m = small(Format::AHX);
        m.version = version;
        EXPECT_NE(load_memory(write(m)).tune, nullptr);
    }
}

TEST(Names, NeverReadPastTheFile)
{
    std::string longName(200, 'x');
    for (Format format : {Format::ORV, Format::AHX}) {
        SCOPED_TRACE(name_of(format));
        Module m = small(format);
        // Copies the first instrument to get three, which are then given different names so that a
        // shift from one name to the next is visible.
        m.instruments.resize(3, m.instruments[0]);
        m.name = "song";
        m.instruments[0].name = longName;
        m.instruments[1].name = "second";
        m.instruments[2].name = "third";
        const std::vector<uint8_t> bytes = write(m);
        const uint16_t names = names_offset(bytes);

        // An overlong name keeps 127 characters; the next still starts behind it.
        Loaded whole = load_memory(bytes);
        ASSERT_NE(whole.tune, nullptr);
        EXPECT_STREQ(whole.tune->ht_Name, "song");
        EXPECT_EQ(std::string(whole.tune->ht_Instruments[1].ins_Name), longName.substr(0, 127));
        EXPECT_STREQ(whole.tune->ht_Instruments[2].ins_Name, "second");
        EXPECT_STREQ(whole.tune->ht_Instruments[3].ins_Name, "third");

        struct Case {
            const char *what;
            // Lengths count back from the end of the file, where "third" and its terminator take
            // six bytes: one byte less removes only the terminator, four less leave "th", six less
            // leave nothing of it.
            size_t length; // bytes of the file kept
            uint16_t namesAt;
            // With the offset at 0 the song name is read from the header itself: the magic, the
            // version byte 1, then the zero high byte of the offset, which ends it. The later
            // names would be other header bytes, so they are not checked.
            const char *song, *second, *third; // null: not checked
        };
        const size_t end = bytes.size();
        const Case cases[] = {
            {"unterminated last name", end - 1, names, "song", "second", "third"},
            {"cut inside a name", end - 4, names, "song", "second", "th"},
            {"names run out", end - 6, names, "song", "second", ""},
            {"cut inside the song name", names + 2u, names, "so", "", ""},
            {"names offset at the end", end, static_cast<uint16_t>(end), "", "", ""},
            {"names offset past the end", end, 0xffff, "", "", ""},
            {"names offset inside the header", end, 0,
             name_of(format) == std::string("ORV") ? "ORV\x01" : "THX\x01", nullptr, nullptr},
        };
        for (const Case &c : cases) {
            std::vector<uint8_t> file(bytes.begin(), bytes.begin() + c.length);
            // The offset is written in every case, also where it stays the same, with the high
            // byte first.
            file[4] = static_cast<uint8_t>(c.namesAt >> 8);
            file[5] = static_cast<uint8_t>(c.namesAt & 0xff);
            Loaded got = load_memory(file);
            // Bad names are never a reason for refusal in these cases: the tune must load, with
            // the names cut short or empty.
            ASSERT_NE(got.tune, nullptr) << c.what << ": " << got.output;
            EXPECT_STREQ(got.tune->ht_Name, c.song) << c.what;
            if (c.second) {
                EXPECT_STREQ(got.tune->ht_Instruments[2].ins_Name, c.second) << c.what;
                EXPECT_STREQ(got.tune->ht_Instruments[3].ins_Name, c.third) << c.what;
            }
        }
    }
}
