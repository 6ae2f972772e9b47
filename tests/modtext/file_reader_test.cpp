// The strict file reader, on files assembled byte by byte from the format
// tables (not by the writer), so reader and writer are each checked against
// the layout and not only against each other.
#include "modtext.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{

using Bytes = std::vector<uint8_t>;

// Takes ints so that callers can write bit expressions without narrowing errors; only the low
// eight bits of each value are kept.
void put(Bytes &b, std::initializer_list<int> values)
{
    for (int v : values)
        b.push_back(uint8_t(v));
}

void putName(Bytes &b, const char *name)
{
    for (; *name; ++name)
        b.push_back(uint8_t(*name));
    b.push_back(0);
}

// A file image together with the module it must decode to; a change to one needs the matching
// change in the other. The offsets are noted while the bytes are appended, so the damage cases
// below can hit a given field without counting bytes.
struct Fixture {
    Bytes bytes;
    size_t instrument = 0, entries = 0, names = 0, firstStep = 0;
    modwriter::Module module;
};

Fixture orvFixture()
{
    Fixture f;
    Bytes &b = f.bytes;
    put(b, {'O', 'R', 'V', 1, 0, 0});
    // The multiplier is stored less one, so 1 << 5 means 2. With the top bit for the omitted track
    // the byte is 0xA0.
    put(b, {0x80 | 1 << 5, 2});       // track 0 omitted, speed multiplier 2, 2 positions
    // Channels are stored less four above the two low bits, which hold the high part of the
    // restart position: 1 << 8 | 0x02 is 0x102.
    put(b, {(5 - 4) << 2 | 1, 0x02}); // 5 channels, restart 0x102
    put(b, {3, 1, 1, 1, 90, 2});      // track length, highest track, instruments, subsongs, gain, stereo
    put(b, {0, 1});                   // subsong start 1
    // Each position is a track and transpose pair for each of the five channels. Transposes are
    // signed bytes: 0xFF reads as -1, and 0x80 and 0x7F in the next position as the extremes -128
    // and 127.
    put(b, {1, 0, 0, 0, 1, 0xFF, 0, 0, 0, 12});
    put(b, {0, 0, 1, 0x80, 0, 0, 0, 0, 1, 0x7F});
    f.firstStep = b.size();
    // An empty step takes the single byte 63, a full one five bytes. In 0x3C the high half,
    // command 3, goes with parameter 0x10 and the low half, command 0xC, with 0x40.
    put(b, {63, 25, 1, 0x3C, 0x10, 0x40, 63}); // track 1: empty, full, empty
    f.instrument = b.size();
    put(b, {64, 0x0B << 3 | 4, 1, 64, 4, 32, 10, 8, 0, 0, 0, 0}); // filter speed 0x2B: low five bits here
    // The top bit of the first byte is the sixth bit of the filter speed: 0x20 joined with 0x0B
    // from the line above gives 0x2B. The third byte, 0xB5, packs the hard-cut flag, its 3 frames
    // and vibrato depth 5.
    put(b, {0x80 | 0x15, 6, 0x80 | 3 << 4 | 5, 9, 16, 48, 2, 0x2A, 3, 2});
    f.entries = b.size();
    // The first command, 4, has a byte to itself; the second, 0xC, shares its byte with waveform
    // 3. Bit 6 of the third byte is the flag beside note 13, and the two parameters come last.
    put(b, {0x04, 0xC << 3 | 3, 0x40 | 13, 0x0F, 0x50});
    put(b, {0x05, 0x00, 0x00, 0x01, 0x00});
    f.names = b.size();
    // The header's names offset, high byte first, is known only now; it was written as zeros at
    // the start.
    b[4] = uint8_t(f.names >> 8), b[5] = uint8_t(f.names);
    putName(b, "Orv");
    putName(b, "Pad");

    modwriter::Module &m = f.module;
    m.format = modwriter::Format::ORV;
    m.version = 1;
    m.name = "Orv";
    m.speedMultiplier = 2;
    m.restart = 0x102;
    m.channels = 5;
    m.trackLength = 3;
    m.track0Omitted = true;
    m.gainPercent = 90;
    m.stereo = 2;
    m.subsongs = {1};
    m.positions.resize(2);
    m.positions[0].track = {1, 0, 1, 0, 0};
    m.positions[0].transpose = {0, 0, -1, 0, 12};
    m.positions[1].track = {0, 1, 0, 0, 1};
    m.positions[1].transpose = {0, -128, 0, 0, 127};
    // Track 0 has no bytes in the file, yet the module still holds it as three empty steps. Track
    // 1 is the one stored.
    m.tracks = {modwriter::Track(3), {{}, {25, 1, 3, 0x10, 0xC, 0x40}, {}}};
    modwriter::Instrument ins;
    ins.name = "Pad";
    ins.volume = 64;
    ins.waveLength = 4;
    ins.envelope = {1, 64, 4, 32, 10, 8, 0};
    ins.filterLowerLimit = 0x15;
    ins.filterUpperLimit = 0x2A;
    ins.filterSpeed = 0x2B;
    ins.vibratoDelay = 6;
    ins.vibratoDepth = 5;
    ins.vibratoSpeed = 9;
    ins.hardCutRelease = true;
    ins.hardCutReleaseFrames = 3;
    ins.squareLowerLimit = 16;
    ins.squareUpperLimit = 48;
    ins.squareSpeed = 2;
    ins.plistSpeed = 3;
    ins.plist = {{13, 3, true, {4, 12}, {0x0F, 0x50}}, {0, 0, false, {5, 0}, {0x01, 0}}};
    m.instruments = {ins};
    return f;
}

Fixture ahxFixture()
{
    Fixture f;
    Bytes &b = f.bytes;
    put(b, {'T', 'H', 'X', 0, 0, 0});
    // The top bit of the seventh byte is clear, so track 0 is stored here, unlike in the ORV
    // fixture.
    put(b, {0, 1, 0x01, 0x00, 2, 0, 1, 0}); // 1 position, restart 256, track length 2, track 0, 1 instrument
    // Four track and transpose pairs; the final 0xFD is -3 on the last channel.
    put(b, {0, 0, 0, 0, 0, 0, 0, 0xFD});
    f.firstStep = b.size();
    // A step is three bytes, with the instrument number split across the first two: 0x25 leaves
    // its high part 2 under note 37 and its low part 5 above command 0xC, giving 0x96, 0x5C, 0x30.
    // The second step is three zeros.
    put(b, {37 << 2 | 0x25 >> 4, (0x25 & 15) << 4 | 0xC, 0x30, 0, 0, 0});
    f.instrument = b.size();
    put(b, {40, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1});
    f.entries = b.size();
    // Commands have only three bits here, so C is stored as 6 and F as 7, with the second command
    // in the top bits. Waveform 3 straddles the two bytes, one high bit and one low, which makes
    // them 0xF9 and 0x94.
    put(b,
        {7 << 5 | 6 << 2 | 3 >> 1, (3 & 1) << 7 | 20, 0x40, 0x02}); // commands C and F, waveform 3, note 20
    f.names = b.size();
    b[4] = uint8_t(f.names >> 8), b[5] = uint8_t(f.names);
    putName(b, "Thx");
    putName(b, "Lead");

    modwriter::Module &m = f.module;
    m.format = modwriter::Format::AHX;
    m.version = 0;
    m.name = "Thx";
    m.restart = 256;
    m.channels = 4;
    m.trackLength = 2;
    m.positions.resize(1);
    m.positions[0].transpose[3] = -3;
    m.tracks = {{{37, 0x25, 0xC, 0x30, 0, 0}, {}}};
    modwriter::Instrument ins;
    ins.name = "Lead";
    ins.volume = 40;
    ins.waveLength = 2;
    ins.plistSpeed = 1;
    ins.plist = {{20, 3, false, {12, 15}, {0x40, 0x02}}};
    m.instruments = {ins};
    return f;
}

TEST(ModuleFileReader, ReadsEveryFieldAndTheWriterGivesTheSameBytes)
{
    for (const Fixture &f : {orvFixture(), ahxFixture()}) {
        modwriter::Module m;
        std::string error;
        ASSERT_TRUE(modtext::read(f.bytes, m, error)) << error;
        EXPECT_EQ(m, f.module);
        // Writes the module built by hand, not the one just read, so a reader mistake cannot hide
        // a writer mistake.
        EXPECT_EQ(modwriter::write(f.module), f.bytes);
    }
}

TEST(ModuleFileReader, RefusesEveryCutOfAFile)
{
    // Tries each proper prefix, from no bytes at all to one byte short, so a cut inside any block
    // must be noticed and explained.
    for (const Fixture &f : {orvFixture(), ahxFixture()}) {
        for (size_t length = 0; length < f.bytes.size(); ++length) {
            modwriter::Module m;
            std::string error;
            EXPECT_FALSE(modtext::read(std::span(f.bytes.data(), length), m, error)) << length;
            EXPECT_FALSE(error.empty());
        }
    }
}

// Files the loaders would take but the writer never produces: reading them
// would break the byte-exact round trip, so they are refused.
TEST(ModuleFileReader, RefusesWhatTheWriterCannotProduce)
{
    struct Case {
        const char *what;
        bool orv;
        // A plain function pointer is enough because the lambdas capture nothing; each changes the
        // fixture it is given in place.
        void (*mutate)(Fixture &);
        const char *error;
    } cases[] = {
        {"magic", true, [](Fixture &f) { f.bytes[0] = 'X'; }, "not an ORV or AHX module"},
        {"ORV version 2", true, [](Fixture &f) { f.bytes[3] = 2; }, "unknown format version 2"},
        {"AHX version 3", false, [](Fixture &f) { f.bytes[3] = 3; }, "unknown format version 3"},
        {"header bit 4 of byte 6", true, [](Fixture &f) { f.bytes[6] |= 0x10; },
         "unused bits set in the header"},
        {"17 channels", true, [](Fixture &f) { f.bytes[8] = 13 << 2; }, "more than 16 channels"},
        {"empty step in full", true,
         [](Fixture &f) {
             // The offset of 1 skips the one-byte empty step that opens the track. Zeroing the
             // next five bytes leaves a step with no content in the long form, where the writer
             // would use the single byte 63.
             f.bytes[f.firstStep + 1] = 0, f.bytes[f.firstStep + 2] = 0, f.bytes[f.firstStep + 3] = 0;
             f.bytes[f.firstStep + 4] = 0, f.bytes[f.firstStep + 5] = 0;
         },
         "an empty step stored in full"},
        {"instrument byte 10", true, [](Fixture &f) { f.bytes[f.instrument + 10] = 1; },
         "unused bits set in an instrument header"},
        {"instrument byte 19 bit 6", false, [](Fixture &f) { f.bytes[f.instrument + 19] |= 0x40; },
         "unused bits set in an instrument header"},
        {"entry byte 0 bit 4", true, [](Fixture &f) { f.bytes[f.entries] |= 0x10; },
         "unused bits set in a performance-list entry"},
        {"entry byte 1 bit 7", true, [](Fixture &f) { f.bytes[f.entries + 1] |= 0x80; },
         "unused bits set in a performance-list entry"},
        {"entry byte 2 bit 7", true, [](Fixture &f) { f.bytes[f.entries + 2] |= 0x80; },
         "unused bits set in a performance-list entry"},
        {"names offset", true, [](Fixture &f) { f.bytes[5] += 1; }, "does not follow the last instrument"},
        {"AHX names offset", false, [](Fixture &f) { f.bytes[5] -= 1; },
         "does not follow the last instrument"},
        {"byte after the names", true, [](Fixture &f) { f.bytes.push_back(0); },
         "1 bytes after the names block"},
        {"names without end", false, [](Fixture &f) { f.bytes.back() = 'x'; },
         "file ends inside the names block"},
    };
    for (const Case &c : cases) {
        // A new fixture for each case, so that one case's damage does not carry into the next.
        Fixture f = c.orv ? orvFixture() : ahxFixture();
        c.mutate(f);
        modwriter::Module m;
        std::string error;
        EXPECT_FALSE(modtext::read(f.bytes, m, error)) << c.what;
        // Matching the message shows the file was refused for the intended reason and not by some
        // other check that the same change happened to trip.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

} // namespace
