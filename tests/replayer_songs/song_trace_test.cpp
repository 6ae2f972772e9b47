// Song traces: every fixture, played tick by tick, must pass through the
// states recorded in traces/. On a difference the test names the first tick
// and voice that part, shows the recorded and the present value of each
// field that differs (where the recorded values reach), that voice's
// fields, and the orvtrace command that shows them at another build.
#include "replace_file.h"
#include "song_trace.h"
#include "song_values.h"
#include "trace_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace
{

using namespace songs;

const char *const update_hint = "If the change is meant, record the traces anew: "
                                "cmake --build <build dir> --target update-song-traces";

// Null both when the file is missing and when its text does not parse.
std::optional<Values> recorded_values(const Fixture &f)
{
    const std::optional<std::string> text =
        read_file(std::filesystem::path(SONG_TRACE_DIR) / (std::string(f.name) + ".values"));
    return text ? parse_values(*text) : std::nullopt;
}

// Where the fixture stands at the tick, the fields that part there, and
// how to see the voices at the last good commit.
std::string describe(const Fixture &f, const Parting &p)
{
    // The trace holds only hashes, so the tune is played again from the start up to the tick that
    // parts, to get at the real field values.
    TunePtr ht = load(f);
    orv_InitSubsong(ht.get(), 0);
    orvtrace::Line before{};
    // When the song's fields part, voice 0's line stands in, since those fields are the same in
    // all voices' lines.
    const unsigned voice = p.voice < 0 ? 0 : static_cast<unsigned>(p.voice);
    for (size_t t = 0; t <= p.tick; ++t) {
        // Taken before the last call of orv_play_irq, while the tune still stands as tick p.tick -
        // 1 left it. At tick 0 there is no such state, and the line stays zero and is not printed.
        if (t == p.tick && t > 0)
            before = orvtrace::line(static_cast<int64_t>(t - 1), *ht, voice);
        orv_play_irq(ht.get());
    }
    const orvtrace::Line now = orvtrace::line(static_cast<int64_t>(p.tick), *ht, voice);
    const bool song = p.voice < 0;
    // Field 0, the tick, is left out of the song's range, as it is in the hash.
    const size_t first = song ? 1 : orvtrace::first_voice_field;
    const size_t end = song ? orvtrace::song_fields_end : now.size();
    const std::filesystem::path module =
        std::filesystem::path(SONG_MODULE_DIR) / (std::string(f.name) + ".mod");
    // The module is written out so that the command printed below has a file to play.
    const std::vector<uint8_t> bytes = module_bytes(f);
    replace_file(module, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    std::ostringstream out;
    // The frame is the tick divided by the ticks per frame: tick 9 at four ticks a frame lies in
    // frame 2. Position and row are those after the tick that parts.
    out << f.name << " parts from its recorded trace at tick " << p.tick << " (replay frame "
        << p.tick / ht->ht_SpeedMultiplier << ", position " << ht->ht_PosNr << ", row " << ht->ht_NoteNr
        << "), " << (song ? "in the song's fields" : "in voice " + std::to_string(p.voice) + "'s fields")
        << ":";
    // The recorded values can stop well before the trace does, since they are taken only until
    // shortly after the song's end. A later parting is reported without them.
    const std::optional<Values> values = recorded_values(f);
    if (values && p.tick < values->ticks() && voice < values->voices)
        out << differing_fields(values->at(p.tick, voice), now, first, end);
    else
        out << "\n  (the recorded values end at tick " << (values ? values->ticks() : 0) << ")";
    out << "\n  now   " << orvtrace::labelled(now, first, end) << "\n";
    if (p.tick > 0)
        out << "  one tick before, where the trace still agreed:\n  "
            << orvtrace::labelled(before, first, end) << "\n";
    // Ticks count from 0, so tick p.tick is the last of p.tick + 1. In awk, which counts columns
    // from 1, $1 and $6 are fields 0 and 5 of the line, the tick and the voice; NR == 1 keeps the
    // header.
    out << "The whole line now, and at a build of the last good commit with the same command:\n  "
        << orvtrace::labelled(now) << "\n  " << ORVTRACE_PATH << " --header " << module.string() << " "
        << p.tick + 1 << " | awk 'NR == 1 || ($1 == " << p.tick << " && $6 == " << voice << ")'\n"
        << update_hint;
    return out.str();
}

class SongTrace : public testing::TestWithParam<Fixture>
{
};

TEST_P(SongTrace, EveryTickPassesThroughTheRecordedState)
{
    const Fixture &f = GetParam();
    const std::filesystem::path path =
        std::filesystem::path(SONG_TRACE_DIR) / (std::string(f.name) + ".trace");
    const std::optional<std::string> text = read_file(path);
    ASSERT_TRUE(text) << "no recorded trace " << path << ". " << update_hint;
    const std::optional<Trace> recorded = parse_trace(*text);
    ASSERT_TRUE(recorded) << path << " is not a trace. " << update_hint;
    const Trace now = trace_hashes(f);
    // Must come before the comparison of voices: a fixture that fails to load gives an empty trace
    // with 0 voices, and would otherwise be reported as a wrong number of voices.
    ASSERT_FALSE(now.hashes.empty()) << f.name << " does not load";
    // first_difference steps through both traces by column, which only makes sense when both have
    // the same number of voices.
    ASSERT_EQ(recorded->voices, now.voices)
        << f.name << " plays " << now.voices << " voices, the trace holds " << recorded->voices << ". "
        << update_hint;
    if (const std::optional<Parting> p = first_difference(*recorded, now)) {
        // A parting past the shorter trace means that all common ticks agree and only the lengths
        // differ, so there is no field to describe.
        if (p->tick >= std::min(recorded->ticks(), now.ticks()))
            FAIL() << f.name << " plays " << now.ticks() << " ticks in " << trace_seconds
                   << " s, the trace holds " << recorded->ticks() << ". " << update_hint;
        FAIL() << describe(f, *p);
    }
}

// A trace only shows where two runs part if its hashes follow the state:
// the fixtures change some voice every tick, so neighbouring ticks differ
// but for the odd 16-bit collision.
TEST_P(SongTrace, HashesFollowTheState)
{
    const Trace trace = trace_hashes(GetParam());
    const size_t columns = trace.voices + 1;
    size_t repeats = 0;
    // Compares the whole row of a tick, song and voices, with the row before it; a repeat counts
    // only if every hash is the same.
    for (size_t tick = 1; tick < trace.ticks(); ++tick)
        repeats +=
            std::equal(trace.hashes.begin() + tick * columns, trace.hashes.begin() + (tick + 1) * columns,
                       trace.hashes.begin() + (tick - 1) * columns);
    // Fewer than one tick in a hundred may repeat: of 3000 ticks, at most 29.
    EXPECT_LT(repeats, trace.ticks() / 100);
}

// The recorded values are those of the run the trace's hashes were made
// from, so a parting can show what was there.
TEST_P(SongTrace, TheRecordedValuesAreThePlayedOnes)
{
    const Fixture &f = GetParam();
    const std::optional<Values> recorded = recorded_values(f);
    ASSERT_TRUE(recorded) << "no recorded values for " << f.name << ". " << update_hint;
    const Values now = trace_values(f);
    // A fixture that does not load gives empty values, which would equal an empty recording.
    EXPECT_GT(now.ticks(), 0u);
    EXPECT_TRUE(*recorded == now) << f.name << ": the recorded values differ. " << update_hint;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SongTrace, testing::ValuesIn(all_fixtures()),
                         [](const testing::TestParamInfo<Fixture> &info) {
                             return std::string(info.param.name);
                         });

// Fills a trace with hashes that differ from cell to cell, so a swapped or shifted column shows
// up. The factor is odd, so the products repeat modulo 65536 only after 65536 cells; cell 2, for
// one, holds 81006 - 65536 = 15470.
Trace numbered_trace(size_t voices, size_t ticks)
{
    Trace t{voices, {}};
    for (uint32_t i = 0; i < ticks * (voices + 1); ++i)
        t.hashes.push_back(static_cast<uint16_t>(i * 40503u));
    return t;
}

TEST(SongTraceText, ReadsBackWhatItWrites)
{
    for (size_t voices : {1, 4, 16})
        for (size_t ticks : {0, 1, 70}) {
            const Trace t = numbered_trace(voices, ticks);
            const std::optional<Trace> back = parse_trace(format_trace("x", t));
            ASSERT_TRUE(back) << voices << " voices, " << ticks << " ticks";
            EXPECT_EQ(back->ticks(), ticks);
            if (ticks > 0) { // an empty trace has no line to show its voices
                EXPECT_EQ(*back, t) << voices << " voices, " << ticks << " ticks";
            }
        }
}

TEST(SongTraceText, RefusesWhatItDoesNotWrite)
{
    // Among these are missing or short hashes, a first tick other than 0, a tick number that
    // repeats, a second line with more voices than the first, a sign in place of a hex digit, and
    // a fourth word.
    for (const char *text : {"0 12\n", "0 \n", "0\n", "0 abcd\n", "1 abcd 0000\n", "0 abcx 0000\n",
                             "0 abcd 000\n", "0 abcd 0000\n0 abcd 0000\n", "0 abcd 0000\n1 abcd 00000000\n",
                             "x 0000 0000\n", "0 +bcd 0000\n", "0 abcd 0000 0000\n"})
        EXPECT_FALSE(parse_trace(text)) << text;
}

TEST(SongValuesText, ReadsBackWhatItWritesAndRefusesTheRest)
{
    // The lines must look as the parser rebuilds them: tick in field 0, voice in field 5, and song
    // fields equal across voices. Otherwise the round trip could not give back the same values.
    Values v{2, {}};
    for (int64_t tick = 0; tick < 5; ++tick)
        for (int64_t voice = 0; voice < 2; ++voice) {
            orvtrace::Line line{};
            line[0] = tick;
            line[5] = voice;
            // Runs 0, 0, 1, 1, 2, so it is written at ticks 0, 2 and 4 and has to be carried over
            // the ticks between.
            line[1] = tick / 2;              // a song field, the same for both voices
            line[7] = voice == 0 ? tick : 9; // one voice changing, one not
            // A negative value that never changes: written once for each voice at tick 0 and
            // carried to the end.
            line[21] = -3;
            v.lines.push_back(line);
        }
    const std::string text = format_values("x", v);
    EXPECT_EQ(parse_values(text), v) << text;
    EXPECT_EQ(parse_values(format_values("x", Values{})), Values{});
    // The first five break the frame of the text: no closing count, a count that leaves out a tick
    // already read, tick 0 starting with voice 1, a voice that tick 0 did not name, and a tick
    // that goes back. The rest break a field: the tick or voice column given as one, a number out
    // of range, a value that is no number, a missing equals sign, and a song field under voice 1.
    for (const char *bad :
         {"0 0 7=1\n", "0 0 7=1\nticks 0\n", "0 1 7=1\nticks 1\n", "0 0 7=1\n2 1 7=1\nticks 3\n",
          "0 0 7=1\n2 0 7=1\n1 0 7=2\nticks 3\n", "0 0 0=1\nticks 1\n", "0 0 5=1\nticks 1\n",
          "0 0 22=1\nticks 1\n", "0 0 7=x\nticks 1\n", "0 0 7\nticks 1\n", "0 0 0 1 1=2\nticks 1\n",
          "0 0\n0 1 1=4\nticks 1\n"})
        EXPECT_FALSE(parse_values(bad)) << bad;
}

TEST(SongValuesText, NamesEachFieldThatDiffers)
{
    // Both differing fields belong to the voice, so the same two lines must give an empty text
    // over the song's range.
    orvtrace::Line a{}, b{};
    b[8] = 428;
    b[20] = -1;
    EXPECT_EQ(differing_fields(a, b, orvtrace::first_voice_field, a.size()),
              "\n    vc_AudioPeriod: recorded 0, now 428\n    vc_ADSRVolume: recorded 0, now -1");
    EXPECT_EQ(differing_fields(a, b, 1, orvtrace::song_fields_end), "");
}

TEST(SongTraceText, FirstDifferenceNamesTheTickAndTheVoice)
{
    // Three ticks of three columns each: the song, voice 0 and voice 1.
    const Trace base{2, {1, 10, 20, 2, 11, 21, 3, 12, 22}};
    struct Case {
        std::vector<uint16_t> now;
        std::optional<Parting> parting;
    };
    // The third case differs at tick 1 in voice 1 and at tick 2 in voice 0: the earlier tick wins
    // over the lower voice. In the fourth both voices differ at tick 2, and the lower one is
    // named. The last two only differ in length, so they part at the first tick that one of them
    // lacks.
    for (const Case &c : {Case{{1, 10, 20, 2, 11, 21, 3, 12, 22}, std::nullopt},
                          Case{{9, 10, 20, 2, 11, 21, 3, 12, 22}, Parting{0, -1}},
                          Case{{1, 10, 20, 2, 11, 99, 3, 99, 22}, Parting{1, 1}},
                          Case{{1, 10, 20, 2, 11, 21, 3, 99, 99}, Parting{2, 0}},
                          Case{{1, 10, 20, 2, 11, 21}, Parting{2, -1}},
                          Case{{1, 10, 20, 2, 11, 21, 3, 12, 22, 4, 13, 23}, Parting{3, -1}}}) {
        const std::optional<Parting> got = first_difference(base, Trace{2, c.now});
        EXPECT_EQ(got, c.parting) << c.now.size() << " hashes";
    }
    EXPECT_EQ(first_difference(Trace{2, {}}, Trace{2, {}}), std::nullopt);
}

} // namespace
