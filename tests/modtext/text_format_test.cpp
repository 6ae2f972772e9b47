// The module text: what each line means, and the line-numbered complaints
// about text that does not describe a module.
#include "modtext.h"

#include <gtest/gtest.h>

namespace
{

using modwriter::Format;

// Every kind of line once, with values chosen so that swapped or misplaced
// fields show up.
constexpr const char *everyField = R"(# a comment line
format ORV 1
name "Caf\xE9 \"Q\" \\"   # trailing comment
speed-multiplier 3
channels 5
track-length 2
restart 513
gain 77
stereo 3
track0 omitted
subsongs 1 0

instrument 02 "second"
  00 --- - 0 000 000
end

positions
  0  001+00 002-128 000+127 001+05 002-01
  1  002+00 001+00 000+00 000+00 000+00
end

track 002
  00 C#2 FF 1FF F00
  01 255 00 000 EDA
end

track 001
  00 C-1 01 A04 000
  01 B-5 02 000 EC2
end

instrument 01 "first"
  volume 48
  wave-length 6
  envelope 1 2 3 4 5 6 7
  filter 100 50 33
  square 8 9 10
  vibrato 11 12 13
  hard-cut 5 fade
  plist-speed 14
  00 G-1 * 4 4F1 F02
  01 063 - 7 C50 800
end
)";

// Module texts are parsed and the outcome is checked, either field by field or by the complaint it
// gives. The first two tests read a complete text of each format and compare the module with
// values worked out by hand; the third feeds single notes through a minimal text. The last one
// builds faulty texts from shared valid pieces, so the line numbers it expects depend on how many
// lines those pieces have. Every parse starts with a fresh module and error string, so no state
// passes from one text to the next.
TEST(ModuleText, EveryLineSetsItsOwnField)
{
    modwriter::Module m;
    std::string error;
    ASSERT_TRUE(modtext::parse(everyField, m, error)) << error;

    EXPECT_EQ(m.format, Format::ORV);
    EXPECT_EQ(m.version, 1);
    EXPECT_EQ(m.name, "Caf\xE9 \"Q\" \\");
    EXPECT_EQ(m.speedMultiplier, 3);
    EXPECT_EQ(m.channels, 5);
    EXPECT_EQ(m.trackLength, 2);
    EXPECT_EQ(m.restart, 513);
    EXPECT_EQ(m.gainPercent, 77);
    EXPECT_EQ(m.stereo, 3);
    EXPECT_TRUE(m.track0Omitted);
    EXPECT_EQ(m.subsongs, (std::vector<uint16_t>{1, 0}));

    ASSERT_EQ(m.positions.size(), 2u);
    EXPECT_EQ(m.positions[0].track[1], 2);
    // 002-128 splits at the sign into track 2 and transpose -128; together with +127 below, it
    // covers both ends of a signed byte.
    EXPECT_EQ(m.positions[0].transpose[1], -128);
    EXPECT_EQ(m.positions[0].transpose[2], 127);
    EXPECT_EQ(m.positions[0].transpose[4], -1);
    EXPECT_EQ(m.positions[1].track[0], 2);
    // The text declares five channels, so index 5 is the first one no line fills, and it has to
    // stay zero.
    EXPECT_EQ(m.positions[1].track[5], 0);

    // Blocks may come in any order; tracks and instruments land by number.
    ASSERT_EQ(m.tracks.size(), 3u);
    // The text has no block for track 0 because the header omits it, yet the parser still puts two
    // empty steps at index 0, which makes three tracks in all.
    EXPECT_EQ(m.tracks[0], modwriter::Track(2));
    EXPECT_EQ(m.tracks[1][0], (modwriter::Step{1, 1, 0xA, 0x04, 0, 0}));
    // Notes count semitones from C-1 = 1, twelve to an octave, so B-5 is 4 * 12 + 12 = 60. The
    // effect 000 leaves the first command empty, and EC2 gives command 0xE with parameter 0xC2.
    EXPECT_EQ(m.tracks[1][1], (modwriter::Step{60, 2, 0, 0, 0xE, 0xC2}));
    // C#2 is 12 + 2 = 14. The second track block has the lower number, so this row also shows that
    // tracks are placed by number and not by order of appearance.
    EXPECT_EQ(m.tracks[2][0], (modwriter::Step{14, 0xFF, 1, 0xFF, 0xF, 0}));
    EXPECT_EQ(m.tracks[2][1], (modwriter::Step{255, 0, 0, 0, 0xE, 0xDA}));

    // Instrument numbers start at 1 and the vector at 0, so instrument 01 is found at index 0
    // although its block comes last in the text.
    ASSERT_EQ(m.instruments.size(), 2u);
    const modwriter::Instrument &a = m.instruments[0];
    EXPECT_EQ(a.name, "first");
    EXPECT_EQ(a.volume, 48);
    EXPECT_EQ(a.waveLength, 6);
    EXPECT_EQ(a.envelope, (modwriter::Envelope{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(a.filterLowerLimit, 100);
    EXPECT_EQ(a.filterUpperLimit, 50);
    EXPECT_EQ(a.filterSpeed, 33);
    EXPECT_EQ(a.squareLowerLimit, 8);
    EXPECT_EQ(a.squareUpperLimit, 9);
    EXPECT_EQ(a.squareSpeed, 10);
    EXPECT_EQ(a.vibratoDelay, 11);
    EXPECT_EQ(a.vibratoSpeed, 12);
    EXPECT_EQ(a.vibratoDepth, 13);
    // One line sets two fields: "hard-cut 5 fade" turns the release on and gives it 5 frames.
    EXPECT_TRUE(a.hardCutRelease);
    EXPECT_EQ(a.hardCutReleaseFrames, 5);
    EXPECT_EQ(a.plistSpeed, 14);
    ASSERT_EQ(a.plist.size(), 2u);
    // Row "G-1 * 4 4F1 F02": G-1 is note 8, the star marks a fixed note, 4 is the waveform, and
    // the two effects split into commands 4 and 15 with parameters 0xF1 and 0x02.
    EXPECT_EQ(a.plist[0], (modwriter::PListEntry{8, 4, true, {4, 15}, {0xF1, 0x02}}));
    EXPECT_EQ(a.plist[1], (modwriter::PListEntry{63, 7, false, {12, 8}, {0x50, 0x00}}));
    EXPECT_EQ(m.instruments[1].name, "second");
    // A row with no note and no effects still counts as an entry, so the list has one element and
    // is not empty.
    EXPECT_EQ(m.instruments[1].plist.size(), 1u);

    // The canonical print reads back to the same module.
    modwriter::Module again;
    // The printed text need not match the input, which has comments and blocks out of order, so
    // the modules are compared instead of the texts.
    ASSERT_TRUE(modtext::parse(modtext::print(m), again, error)) << error;
    EXPECT_EQ(again, m);
}

TEST(ModuleText, AhxTextHasOneEffectColumnAndFourChannels)
{
    constexpr const char *text = R"(format AHX 0
restart 40000
track-length 1
positions
  0 000+00 000+00 000+00 000-03
end
track 000
  00 D#4 3F C40
end
instrument 01
  00 --- - 1 C10 F03
end
)";
    modwriter::Module m;
    std::string error;
    ASSERT_TRUE(modtext::parse(text, m, error)) << error;
    EXPECT_EQ(m.format, Format::AHX);
    // The text has no channels line; four is what an AHX module gets without one.
    EXPECT_EQ(m.channels, 4);
    // 40000 is far beyond the 1023 that an ORV file can hold, so this shows that AHX keeps the
    // full 16 bits.
    EXPECT_EQ(m.restart, 40000);
    EXPECT_EQ(m.positions[0].transpose[3], -3);
    ASSERT_EQ(m.tracks.size(), 1u);
    ASSERT_EQ(m.tracks[0].size(), 1u);
    // D#4 is 3 * 12 + 4 = 40 and 3F is 63, the highest instrument an AHX track takes. With one
    // effect column, the second command and its parameter stay zero.
    EXPECT_EQ(m.tracks[0][0], (modwriter::Step{40, 63, 12, 0x40, 0, 0}));
    // The single effect column is a rule for tracks only; performance-list rows have two effects
    // in AHX as well.
    EXPECT_EQ(m.instruments[0].plist[0].fx, (std::array<uint8_t, 2>{12, 15}));
}

// A note is (octave - 1) * 12 plus its place in the octave from 1 to 12, so A-3 is 24 + 10 = 34;
// three digits give the number directly, and "---" and "000" both mean 0.
TEST(ModuleText, NotesNamesAndRawNumbers)
{
    struct Case {
        const char *text;
        unsigned note;
    } cases[] = {{"---", 0},  {"C-1", 1},  {"C#1", 2},  {"B-1", 12}, {"C-2", 13},
                 {"A-3", 34}, {"B-5", 60}, {"061", 61}, {"000", 0},  {"255", 255}};
    for (const Case &c : cases) {
        // ORV is used because 255 is beyond what an AHX note can hold. The empty positions block
        // is needed, since the parser refuses a text that has none, but it may contain no rows.
        std::string text = std::string("format ORV 1\ntrack-length 1\npositions\nend\ntrack 0\n00 ") +
                           c.text + " 00 000 000\nend\n";
        modwriter::Module m;
        std::string error;
        ASSERT_TRUE(modtext::parse(text, m, error)) << c.text << ": " << error;
        EXPECT_EQ(m.tracks[0][0].note, c.note) << c.text;
    }
}

TEST(ModuleText, BadTextIsRefusedWithItsLineNumber)
{
    const std::string head = "format ORV 1\ntrack-length 2\n"; // lines 1-2
    const std::string track0 = "track 000\n00 --- 00 000 000\n01 --- 00 000 000\nend\n";
    const std::string positions = "positions\n0 000+00 000+00 000+00 000+00\nend\n";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "line 1: empty text"},
        {"name \"x\"\n", "line 1: a module text begins with"},
        {"format ORV 2\n", "line 1: version 2 is outside 0..1"},
        {"format AHX 0\ngain 50\n", "line 2: AHX modules have no gain setting"},
        {head + "speed-multiplier 5\n", "line 3: speed-multiplier 5 is outside 1..4"},
        {head + "channels 17\n", "line 3: channels 17 is outside 4..16"},
        {head + "restart x\n", "line 3: restart: \"x\" is not a decimal number"},
        {head + "tempo 6\n", "line 3: unknown setting \"tempo\""},
        {head + "name \"open\n", "line 3: name without closing quote"},
        {head + "name \"a\\x00\"\n", "line 3: bad escape \\x00 in name"},
        {head + "name \"a\\xZ1\"\n", "line 3: bad escape \\xZ1 in name"},
        {head + "name \"a\\xZ\"\n", "line 3: bad escape \\xZ in name"},
        {head + "name \"a\\q\"\n", "line 3: bad escape \\q in name"},
        {head + "gain 80\nrestart 0\ngain 10\n", "line 5: gain is given twice, on lines 3 and 5"},
        {head + positions + track0 + "instrument 01\n  volume 10\n  square 1 2 3\n  volume 20\nend\n",
         "line 13: volume is given twice, on lines 11 and 13"},
        {head + positions + track0 + "gain 5\n", "line 10: settings belong before the first block"},
        {head + positions + track0 + "instrumnet 01\n",
         "line 10: expected \"positions\", \"track <number>\" or"},
        {head + "positions\n0 000+00 000+00 000+00\nend\n",
         "line 4: a position has one track+transpose pair per channel (4)"},
        {head + "positions\n1 000+00 000+00 000+00 000+00\nend\n", "line 4: position 0 expected, found 1"},
        {head + "positions\n0 000+00 000+00 000+00 000*00\nend\n",
         "line 4: \"000*00\" is not a track+transpose pair"},
        {head + "positions\n0 000+00 000+00 000+00 000-129\nend\n",
         "line 4: transpose -129 is outside -128..127"},
        {head + "positions\n0 256+00 000+00 000+00 000+00\nend\n", "line 4: track 256 is outside 0..255"},
        {head + positions + "track 000\n00 --- 00 000 000\nend\n",
         "line 6: track 000 has 1 rows, the track length is 2"},
        {head + positions + "track 000\n00 H-3 00 000 000\nend\n", "line 7: bad note \"H-3\""},
        {head + positions + "track 000\n00 063 00 000 000\nend\n",
         "line 7: note 063 cannot be stored in an ORV track"},
        {head + positions + "track 000\n00 C-3 1 000 000\nend\n",
         "line 7: instrument \"1\" is not two hex digits"},
        {head + positions + "track 000\n00 C-3 01 A4 000\nend\n",
         "line 7: effect \"A4\" is not three hex digits"},
        {head + positions + "track 000\n00 C-3 01 A04\nend\n",
         "line 7: a row is: <row> <note> <instrument> <effect> <effect>"},
        {head + positions + "track 000\n00 C-3 01 A04 000\n02 C-3 01 A04 000\nend\n",
         "line 8: row 1 expected, found 02"},
        {head + positions + "track 000\n00 C-3 01 A04 000\n", "line 6: \"track\" block has no \"end\""},
        {head + positions + "track 000\n00 C-3 01 A04 000\ntrack 001\n",
         "line 8: \"end\" missing before this line"},
        {head + positions + track0 + track0, "line 10: track 000 is defined twice"},
        {head + positions + track0 + "track 002\n00 --- 00 000 000\n01 --- 00 000 000\nend\n",
         "line 10: track 001 is missing"},
        {head + "track0 omitted\n" + positions + track0, "line 7: track 000 is omitted by the header"},
        {head + track0, "line 6: the module has no positions block"},
        {head + positions, "line 5: the module has no tracks"},
        {head + positions + track0 + "instrument 02\nend\n", "line 10: instrument 01 is missing"},
        {head + positions + track0 + "instrument 00\nend\n",
         "line 10: instrument number \"00\" is not two hex digits 01..FF"},
        {head + positions + track0 + "instrument 01\n  filter 128 0 0\nend\n",
         "line 11: filter 128 is outside 0..127"},
        {head + positions + track0 + "instrument 01\n  vibrato 0 0 16\nend\n",
         "line 11: vibrato 16 is outside 0..15"},
        {head + positions + track0 + "instrument 01\n  hard-cut 8 fade\nend\n",
         "line 11: hard-cut 8 is outside 0..7"},
        {head + positions + track0 + "instrument 01\n  hard-cut 2 soft\nend\n",
         "line 11: expected \"hard-cut"},
        {head + positions + track0 + "instrument 01\n  envelope 1 2 3\nend\n",
         "line 11: expected \"envelope <a-frames>"},
        {head + positions + track0 + "instrument 01\n  colour 3\nend\n",
         "line 11: unknown instrument setting \"colour\""},
        {head + positions + track0 + "instrument 01\n  00 C-2 + 1 000 000\nend\n",
         "line 11: expected * (fixed note) or - (relative note)"},
        {head + positions + track0 + "instrument 01\n  00 C-6 - 1 000 000\nend\n",
         "line 11: bad performance-list note \"C-6\""},
        {head + positions + track0 + "instrument 01\n  00 064 - 1 000 000\nend\n",
         "line 11: bad performance-list note \"064\""},
        {head + positions + track0 + "instrument 01\n  00 C-2 - 8 000 000\nend\n",
         "line 11: waveform 8 is outside 0..7"},
        {"format AHX 1\ntrack-length 1\npositions\nend\ntrack 000\n00 C-1 40 000\nend\n",
         "line 6: an AHX instrument number is at most 3F"},
        {"format AHX 1\ntrack-length 1\npositions\nend\ntrack 000\n00 C-1 00 000 000\nend\n",
         "line 6: a row is: <row> <note> <instrument> <effect>"},
        {"format AHX 1\ntrack-length 1\npositions\nend\ntrack 000\n00 064 00 000\nend\n",
         "line 6: an AHX note is at most 063"},
        {"format AHX 1\npositions\nend\ninstrument 01\n00 --- - 0 700 000\nend\n",
         "line 5: AHX performance lists have commands 0-5, C and F only"},
    };
    for (const Case &c : cases) {
        modwriter::Module m;
        std::string error;
        EXPECT_FALSE(modtext::parse(c.text, m, error)) << c.text;
        // Only the start of the message is compared, so a case may give just enough of it to
        // identify the complaint. A message shorter than expected still fails, because substr then
        // returns all of it.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << "text:\n" << c.text;
    }
}

} // namespace
