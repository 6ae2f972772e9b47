// Byte-exact checks of the module writer; the loader tests cover the round
// trip, these pin the encoding itself and the refusals.
#include "modwriter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace modwriter;

namespace
{

// Small modules go through the writer and the resulting bytes are compared with encodings spelled
// out by hand. tiny() supplies a valid module that both formats accept, and the tests adjust a
// copy of it before writing. Both byte tests also share tinyInstrument, so a change to tiny() has
// to be carried into the expected bytes, offsets and sizes below. The last test breaks one rule at
// a time and checks that the writer names the problem and returns no bytes.
Module tiny(Format format)
{
    Module m;
    m.format = format;
    m.version = 1;
    m.name = "S";
    m.trackLength = 2;
    m.positions.resize(1);
    m.positions[0].track[0] = 1;
    // Stored as the byte 0xfe, the last of the eight bytes of a four-channel position.
    m.positions[0].transpose[3] = -2;
    // The step count must equal trackLength, or the writer refuses the track. Track 0 stays empty
    // so that a test can also mark it as omitted.
    m.tracks.resize(2, Track(2));
    m.tracks[1][1] = Step{5, 2, 3, 0x44, 0, 0};
    Instrument ins;
    ins.name = "I";
    ins.volume = 64;
    ins.waveLength = 3;
    // 0x25 needs six bits, which the file splits: the low five (5) sit above the wave length in
    // the second instrument byte, and the sixth becomes the 0x80 beside the lower limit 0x11.
    ins.filterSpeed = 0x25;
    ins.filterLowerLimit = 0x11;
    ins.hardCutRelease = true;
    ins.hardCutReleaseFrames = 5;
    ins.vibratoDepth = 9;
    ins.plistSpeed = 6;
    // Commands 12 and 15 are among those AHX can hold, so the same entry works for both formats.
    ins.plist.push_back(PListEntry{12, 5, true, {12, 15}, {0x80, 0x7f}});
    m.instruments.push_back(ins);
    m.subsongs = {0x0102};
    return m;
}

// The 22 bytes of tiny()'s instrument before its list entries, the same in both formats. In the
// fifteenth byte, 0x80 is the release flag, 5 << 4 the frames and 9 the vibrato depth; the last
// two are the list speed 6 and the entry count 1.
const std::vector<uint8_t> tinyInstrument = {
    64, (5 << 3) | 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80 | 0x11, 0, 0x80 | (5 << 4) | 9, 0, 0, 0, 0, 0, 6, 1};

} // namespace

TEST(ModWriter, OrvBytes)
{
    // Bytes 4 and 5 are the names offset, filled in below once the size is known. The subsong
    // 0x0102 follows the 16 fixed bytes, high byte first.
    std::vector<uint8_t> expect = {'O', 'R', 'V', 1, 0, 0, 0, 1, 0, 0, 2, 1, 1, 1, 100, 0, 0x01, 0x02};
    std::vector<uint8_t> position = {1, 0, 0, 0, 0, 0, 0, 0xfe};
    expect.insert(expect.end(), position.begin(), position.end());
    // Track 0: two empty steps; track 1: one empty, one full step.
    std::vector<uint8_t> tracks = {63, 63, 63, 5, 2, 0x30, 0x44, 0};
    // An empty step takes the single byte 63, a full one five bytes. In 0x30 the first command, 3,
    // is the high half and the second, 0, the low half.
    expect.insert(expect.end(), tracks.begin(), tracks.end());
    expect.insert(expect.end(), tinyInstrument.begin(), tinyInstrument.end());
    std::vector<uint8_t> entry = {12, (15 << 3) | 5, 0x40 | 12, 0x80, 0x7f};
    expect.insert(expect.end(), entry.begin(), entry.end());
    // The names start at 18 + 8 + 8 + 22 + 5 = 61, which fits one byte, so the high byte at index
    // 4 can stay 0. This holds only while the module is below 256 bytes.
    uint8_t namesAt = static_cast<uint8_t>(expect.size());
    expect[5] = namesAt;
    expect.insert(expect.end(), {'S', 0, 'I', 0});
    EXPECT_EQ(write(tiny(Format::ORV)), expect);
}

TEST(ModWriter, AhxBytes)
{
    Module m = tiny(Format::AHX);
    m.restart = 0x1234;
    m.track0Omitted = true;
    m.speedMultiplier = 3;
    // 0x123 is 291 positions, too many for one byte: the header holds 0x23 in byte 7 and the upper
    // 1 in the low bits of byte 6. That byte also has the omitted-track flag 0x80 and the speed
    // multiplier less one, 2 << 5.
    m.positions.resize(0x123);
    std::vector<uint8_t> bytes = write(m);
    std::vector<uint8_t> header = {'T',  'H',  'X',  1, 0, 0, 0x80 | (2 << 5) | 0x01,
                                   0x23, 0x12, 0x34, 2, 1, 1, 1};
    // Track data starts after the 14 header bytes, one two-byte subsong and 291 positions of 8
    // bytes, at 2344.
    size_t at = 14 + 2 + 0x123 * 8;
    // Six track bytes, 22 instrument bytes and one 4-byte list entry follow, so the names start at
    // 2376, or 0x0948.
    uint16_t namesAt = static_cast<uint16_t>(at + 6 + 22 + 4);
    header[4] = static_cast<uint8_t>(namesAt >> 8);
    header[5] = static_cast<uint8_t>(namesAt & 0xff);
    // The names "S" and "I" take two bytes each with their terminating zeros. This has to be an
    // ASSERT, since the iterators below would run past the end of a shorter result.
    ASSERT_EQ(bytes.size(), namesAt + 4u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 14), header);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 14, bytes.begin() + 24),
              (std::vector<uint8_t>{0x01, 0x02, 1, 0, 0, 0, 0, 0, 0, 0xfe}));
    // Only track 1 is stored: two 3-byte steps.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 6),
              (std::vector<uint8_t>{0, 0, 0, (5 << 2) | 0, (2 << 4) | 3, 0x44}));
    at += 6;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 22), tinyInstrument);
    // Commands 12 and 15 become codes 6 and 7; waveform 5 splits over two bytes.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at + 22, bytes.begin() + at + 26),
              (std::vector<uint8_t>{(7 << 5) | (6 << 2) | 2, 0x80 | 0x40 | 12, 0x80, 0x7f}));
}

TEST(ModWriter, WideChannelsPadPositions)
{
    Module m = tiny(Format::ORV);
    m.channels = 18;
    std::vector<uint8_t> bytes = write(m);
    // The channel count is stored less four, shifted past two low bits that are zero here because
    // tiny() sets no restart.
    EXPECT_EQ(bytes[8], 14 << 2);
    // 18 pairs per position; the two beyond the model's 16 are zero.
    EXPECT_EQ(bytes[18 + 0], 1);
    EXPECT_EQ(bytes[18 + 7], 0xfe);
    // Each pair takes two bytes, so channels 16 and 17 are bytes 32 to 35 of the position.
    for (int i = 32; i < 36; ++i)
        EXPECT_EQ(bytes[18 + i], 0) << i;
    EXPECT_EQ(bytes[18 + 36], 63); // track data follows directly
}

TEST(ModWriter, RefusesWhatDoesNotFit)
{
    struct Case {
        const char *what;
        Format format;
        std::function<void(Module &)> change;
        const char *message;
    };
    const Case cases[] = {
        {"orv version", Format::ORV, [](Module &m) { m.version = 2; }, "version is 2, at most 1 fits"},
        {"ahx version", Format::AHX, [](Module &m) { m.version = 3; }, "version is 3, at most 2 fits"},
        {"speed", Format::ORV, [](Module &m) { m.speedMultiplier = 5; }, "speed multiplier is 5"},
        {"speed 0", Format::AHX, [](Module &m) { m.speedMultiplier = 0; }, "speed multiplier is 0"},
        {"positions", Format::ORV, [](Module &m) { m.positions.resize(4096); }, "position count is 4096"},
        {"orv restart", Format::ORV, [](Module &m) { m.restart = 1024; }, "restart position is 1024"},
        {"channels", Format::ORV, [](Module &m) { m.channels = 68; }, "channel count is 68"},
        {"few channels", Format::ORV, [](Module &m) { m.channels = 3; }, "channel count is 3"},
        {"ahx channels", Format::AHX, [](Module &m) { m.channels = 5; }, "4 channels, not 5"},
        {"unused channel", Format::ORV, [](Module &m) { m.positions[0].track[4] = 1; }, "channel 4"},
        {"no tracks", Format::ORV, [](Module &m) { m.tracks.clear(); }, "at least track 0"},
        {"tracks", Format::ORV, [](Module &m) { m.tracks.resize(257, Track(2)); }, "track count is 257"},
        {"track size", Format::ORV, [](Module &m) { m.tracks[1].pop_back(); }, "track 1 has 1 steps"},
        {"omitted", Format::ORV,
         [](Module &m) {
             // The flag alone is accepted, as AhxBytes shows; only a step with content in the
             // omitted track makes the writer refuse.
             m.track0Omitted = true;
             m.tracks[0][1].fxParam = 1;
         },
         "track 0 step 1 is not empty"},
        {"note 63", Format::ORV, [](Module &m) { m.tracks[1][0].note = 63; }, "note 63"},
        {"step fx", Format::ORV, [](Module &m) { m.tracks[1][0].fx = 16; }, "command is 16"},
        {"step fxb", Format::ORV, [](Module &m) { m.tracks[1][0].fxb = 16; }, "second command is 16"},
        {"ahx note", Format::AHX, [](Module &m) { m.tracks[1][0].note = 64; }, "note is 64"},
        {"ahx instrument", Format::AHX, [](Module &m) { m.tracks[1][0].instrument = 64; },
         "instrument is 64"},
        {"ahx fxb", Format::AHX, [](Module &m) { m.tracks[1][0].fxbParam = 1; }, "no second command"},
        {"instruments", Format::ORV, [](Module &m) { m.instruments.resize(256); }, "instrument count is 256"},
        {"wave length", Format::ORV, [](Module &m) { m.instruments[0].waveLength = 8; }, "wave length is 8"},
        {"filter low", Format::ORV, [](Module &m) { m.instruments[0].filterLowerLimit = 128; }, "is 128"},
        {"filter up", Format::ORV, [](Module &m) { m.instruments[0].filterUpperLimit = 64; }, "is 64"},
        {"filter speed", Format::ORV, [](Module &m) { m.instruments[0].filterSpeed = 64; }, "is 64"},
        {"vibrato", Format::ORV, [](Module &m) { m.instruments[0].vibratoDepth = 16; }, "is 16"},
        {"hard cut", Format::ORV, [](Module &m) { m.instruments[0].hardCutReleaseFrames = 8; }, "is 8"},
        {"plist length", Format::ORV, [](Module &m) { m.instruments[0].plist.resize(256); }, "is 256"},
        {"plist note", Format::ORV, [](Module &m) { m.instruments[0].plist[0].note = 64; }, "note is 64"},
        {"plist wave", Format::ORV, [](Module &m) { m.instruments[0].plist[0].waveform = 8; },
         "waveform is 8"},
        {"plist orv fx", Format::ORV, [](Module &m) { m.instruments[0].plist[0].fx[1] = 16; }, "is 16"},
        {"plist ahx fx", Format::AHX, [](Module &m) { m.instruments[0].plist[0].fx[0] = 6; },
         "first command is 6, AHX holds only"},
        {"subsongs", Format::ORV, [](Module &m) { m.subsongs.resize(256); }, "subsong count is 256"},
        {"name zero", Format::ORV, [](Module &m) { m.instruments[0].name = std::string("a\0b", 3); },
         "instrument 1 name contains a zero byte"},
        {"names offset", Format::ORV,
         [](Module &m) {
             // 67 is the highest channel count accepted, so the module fails on size alone: 67 * 2
             // * 500 is 67000 bytes of positions, more than a 16-bit offset reaches.
             m.channels = 67;
             m.positions.resize(500);
         },
         "names offset is"},
    };
    for (const Case &c : cases) {
        Module m = tiny(c.format);
        c.change(m);
        // Starts non-empty so that the check below proves that a refused write clears the caller's
        // vector.
        std::vector<uint8_t> bytes = {1};
        std::string error;
        EXPECT_FALSE(write(m, bytes, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(bytes.empty()) << c.what;
        EXPECT_THROW(write(m), std::invalid_argument) << c.what;
    }
}
