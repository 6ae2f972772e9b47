// Whole songs: each fixture rendered for 60 s must give the output recorded
// in traces/render_checksums, so any change to what the replayer plays is
// noticed. A change that is meant must come with new checksums (and a reason
// in its commit).
#include "render_checksums.h"
#include "replace_file.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{

using namespace songs;

const char *const update_hint = "If the change is meant, record the checksums anew with the traces: "
                                "cmake --build <build dir> --target update-song-traces";

class SongRender : public testing::TestWithParam<Fixture>
{
};

TEST_P(SongRender, SixtySecondsGiveTheRecordedOutput)
{
    // ASSERT leaves the test at the first failure, so the optionals are only dereferenced once
    // they hold something, and the name is known to be there before at() looks it up.
    const Fixture &f = GetParam();
    const std::filesystem::path path = std::filesystem::path(SONG_TRACE_DIR) / checksums_file;
    const std::optional<std::string> text = read_file(path);
    ASSERT_TRUE(text) << "no recorded checksums " << path << ". " << update_hint;
    const auto recorded = parse_checksums(*text);
    ASSERT_TRUE(recorded) << path << " is not a list of checksums. " << update_hint;
    ASSERT_TRUE(recorded->contains(f.name))
        << path << " has no checksum of " << f.name << ". " << update_hint;
    const uint64_t sum = render_checksum(f);
    EXPECT_EQ(sum, recorded->at(f.name))
        << f.name << " now renders to 0x" << std::hex << sum << ". " << update_hint;
}

// The fixture's name becomes the last part of the test's name, so it must be unique and made of
// letters, digits and underscores only, as googletest demands.
INSTANTIATE_TEST_SUITE_P(Fixtures, SongRender, testing::ValuesIn(all_fixtures()),
                         [](const testing::TestParamInfo<Fixture> &info) {
                             return std::string(info.param.name);
                         });

TEST(SongRenderChecksums, ReadBackWhatIsWrittenAndRefuseTheRest)
{
    const std::map<std::string, uint64_t> sums = {{"a", 0x624dd5a22d8c1388}, {"b", 0}};
    EXPECT_EQ(parse_checksums(format_checksums(sums)), sums);
    // In turn: a sum of 15 digits, a word after the sum, no sum, a last digit that is not hex, and
    // one name listed twice.
    for (const char *text : {"a 624dd5a22d8c138\n", "a 624dd5a22d8c1388 x\n", "a\n", "a 624dd5a22d8c138x\n",
                             "a 0000000000000000\na 0000000000000001\n"})
        EXPECT_FALSE(parse_checksums(text)) << text;
}

// The fixtures are only worth their checksums if they keep every voice busy
// and run through their song end.
class SongFixture : public testing::TestWithParam<Fixture>
{
};

TEST_P(SongFixture, EveryVoiceSoundsAndTheSongWraps)
{
    TunePtr ht = load(GetParam());
    ASSERT_TRUE(ht);
    std::vector<int> loud_frames(ht->ht_Channels);
    int16_t peak = 0;
    // One frame is a 50th of a second, 960 samples for each of two channels at 48000 Hz. The
    // samples are interleaved 16-bit values: the second channel starts two bytes after the first,
    // and each steps four bytes to its next sample.
    std::vector<int16_t> frame(2 * 960);
    auto *buf = reinterpret_cast<int8_t *>(frame.data());
    for (int f = 0; f < 60 * 50; ++f) {
        orv_DecodeFrame(ht.get(), buf, buf + 2, 4);
        for (int16_t s : frame)
            peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
        for (int i = 0; i < ht->ht_Channels; ++i)
            loud_frames[i] += ht->ht_Voices[i].vc_VoiceVolume > 0;
    }
    // More than 100 of the 3000 frames means that each voice has a volume above zero for over two
    // seconds of the minute.
    for (int i = 0; i < ht->ht_Channels; ++i)
        EXPECT_GT(loud_frames[i], 100) << "voice " << i << " is nearly silent";
    EXPECT_GT(peak, 4000);
    EXPECT_LT(peak, 32767) << "the fixture clips";
    EXPECT_EQ(ht->ht_SongEndReached, 1);
}

// A few seconds through the file loader equal the same seconds from memory.
TEST_P(SongFixture, PlaysTheSameFromAFile)
{
    const Fixture &f = GetParam();
    const std::vector<uint8_t> bytes = module_bytes(f);
    const ScratchDir dir("kelvra-song");
    const std::filesystem::path path = dir.path / (std::string(f.name) + ".mod");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    TunePtr from_file(orv_LoadTune(path.c_str(), 48000, 1));
    ASSERT_TRUE(from_file);
    TunePtr from_memory = load(f);
    // 5 * 50 is 250 frames. Both tunes are rendered from their start, so neither may be played
    // before this line.
    EXPECT_EQ(render(from_file.get(), 5 * 50), render(from_memory.get(), 5 * 50));
}

INSTANTIATE_TEST_SUITE_P(All, SongFixture, testing::ValuesIn(all_fixtures()),
                         [](const testing::TestParamInfo<Fixture> &info) {
                             return std::string(info.param.name);
                         });

TEST(SongSubsong, TheSecondSubsongStartsAtItsOwnPosition)
{
    TunePtr ht = load(fixture("ahx_tour"));
    ASSERT_TRUE(orv_InitSubsong(ht.get(), 1));
    render(ht.get(), 1);
    // Position 3 and track 6 come from how ahx_tour lays out its second subsong; a change to that
    // fixture's positions has to change these numbers too. One frame is rendered first so that the
    // voices have taken up their tracks.
    EXPECT_EQ(ht->ht_PosNr, 3);
    EXPECT_EQ(ht->ht_Voices[0].vc_Track, 6);
    // Nothing is compared here: the subsong only has to play on for another five seconds.
    render(ht.get(), 5 * 50);
}

} // namespace
