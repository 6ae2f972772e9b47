// Seeks against straight renders over generated modules: for many seeds,
// rates, repeat counts, mutes, stereo separations and subsongs, first and
// repeat seeks (near the start, across the song's ends and many rounds on,
// where a periodic song is skipped) give the samples a render from the
// start gives, and leave every field of the play state as that render does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "modwriter.h"
#include "player_internal.h"
#include "random_modules.h"
#include "seek_support.h"

namespace
{

constexpr size_t heard = 400; // frames compared after each seek

using seeks::Player;
using seeks::render;
using seeks::seek_frame;
using seeks::slice;

struct Setting {
    uint32_t rate;
    int32_t repeat;
    uint32_t subsong;
    uint32_t muted; // bit c: channel c
    uint32_t stereo;
};

Player open(const std::vector<uint8_t> &bytes, const Setting &s)
{
    Player p(orv_player_open_memory(bytes.data(), bytes.size(), s.rate, s.stereo, nullptr));
    EXPECT_TRUE(p);
    if (!p)
        return p;
    orv_player_set_repeat(p.get(), s.repeat);
    orv_player_select_subsong(p.get(), s.subsong);
    for (uint32_t c = 0; c < 16; ++c)
        if (s.muted >> c & 1)
            orv_player_set_mute(p.get(), c, true);
    return p;
}

// A pointer into the tune made an offset from it, so that the same place
// in two tunes of the same module compares equal; others stay as they are.
uintptr_t comparable(const orv_tune *ht, const void *pointer)
{
    const auto *byte = static_cast<const int8_t *>(pointer);
    if (!pointer || (byte >= waves && byte < waves + WAVES_SIZE))
        return reinterpret_cast<uintptr_t>(pointer);
    return reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(ht);
}

// A voice with its pointers made comparable, so that the voices of two
// tunes compare byte for byte. A subsong's start leaves the instrument and
// the wave source as the last play left them (nothing reads them before the
// voice sets them again): after another play they are left out.
orv_voice comparable(const orv_tune *ht, const orv_voice &v, bool played_before)
{
    orv_voice r;
    std::memcpy(&r, &v, sizeof r);
    auto rebase = [ht](auto *&pointer) {
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(comparable(ht, pointer));
    };
    rebase(r.vc_Instrument);
    rebase(r.vc_PerfList);
    rebase(r.vc_AudioPointer);
    rebase(r.vc_AudioSource);
    rebase(r.vc_MixSource);
    rebase(r.vc_RingMixSource);
    rebase(r.vc_RingAudioSource);
    if (played_before) {
        r.vc_Instrument = nullptr;
        r.vc_AudioSource = nullptr;
    }
    return r;
}

// The play state of two players, field by field.
void expect_same_state(const orv_player *a, const orv_player *b, bool played_before, const std::string &what)
{
    const orv_tune *x = a->tune, *y = b->tune;
    EXPECT_EQ(a->frames_out, b->frames_out) << what;
    EXPECT_EQ(a->ends, b->ends) << what;
    EXPECT_EQ(a->last_replay, b->last_replay) << what;
    EXPECT_EQ(x->ht_PlayingTime, y->ht_PlayingTime) << what;
    EXPECT_EQ(x->ht_PosNr, y->ht_PosNr) << what;
    EXPECT_EQ(x->ht_NoteNr, y->ht_NoteNr) << what;
    EXPECT_EQ(x->ht_StepWaitFrames, y->ht_StepWaitFrames) << what;
    EXPECT_EQ(x->ht_Tempo, y->ht_Tempo) << what;
    EXPECT_EQ(x->ht_PosJump, y->ht_PosJump) << what;
    EXPECT_EQ(x->ht_PatternBreak, y->ht_PatternBreak) << what;
    EXPECT_EQ(x->ht_SongEndReached, y->ht_SongEndReached) << what;
    // The square entry too is the last play's until a square is made.
    if (!played_before) {
        EXPECT_EQ(comparable(x, x->ht_WaveformTab[2]), comparable(y, y->ht_WaveformTab[2])) << what;
    }
    for (uint32_t c = 0; c < x->ht_Channels; ++c) {
        const orv_voice va = comparable(x, x->ht_Voices[c], played_before),
                        vb = comparable(y, y->ht_Voices[c], played_before);
        const auto *ba = reinterpret_cast<const uint8_t *>(&va), *bb = reinterpret_cast<const uint8_t *>(&vb);
        const size_t differs = static_cast<size_t>(std::mismatch(ba, ba + sizeof va, bb).first - ba);
        EXPECT_EQ(differs, sizeof va) << what << ", voice " << c << " from byte " << differs;
    }
}

Setting random_setting(std::mt19937 &rng, const std::vector<uint8_t> &bytes, bool ahx)
{
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    static const uint32_t rates[] = {2000, 3000, 4410, 8000};
    static const int32_t repeats[] = {ORV_PLAYER_FOREVER, ORV_PLAYER_FOREVER, 0, 1, 4};
    Setting s{rates[pick(4)], repeats[pick(5)], 0, pick(3) == 0 ? pick(1u << 16) : 0u, ahx ? pick(5) : 0u};
    Player p(orv_player_open_memory(bytes.data(), bytes.size(), s.rate, 0, nullptr));
    s.subsong = pick(orv_player_subsong_count(p.get()));
    return s;
}

TEST(SeekDifferential, GeneratedModulesSeekAsTheyRender)
{
    int periodic = 0, forever = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        const modwriter::Module module = songs::sounding_module(seed);
        const auto bytes = modwriter::write(module);
        std::mt19937 rng(seed);
        const Setting s = random_setting(rng, bytes, module.format == modwriter::Format::AHX);
        const std::string what = "seed " + std::to_string(seed) + " at " + std::to_string(s.rate) +
                                 " Hz, repeat " + std::to_string(s.repeat) + ", subsong " +
                                 std::to_string(s.subsong) + ", muted " + std::to_string(s.muted) +
                                 ", stereo " + std::to_string(s.stereo);
        Player ref = open(bytes, s);
        ASSERT_TRUE(ref) << what;
        orv_player_duration d{};
        orv_player_get_duration(ref.get(), s.subsong, &d);
        // Several plays of the song, so that a periodic one is skipped.
        const uint64_t length =
            std::clamp<uint64_t>(9 * d.frames, 20 * ref->replay_frames, uint64_t{s.rate} * 900);
        const std::vector<int16_t> all = render(ref.get(), length + heard);

        // Whole replay frames, where the state can be compared too, and
        // frames inside them; the last ones far into the render.
        std::vector<uint64_t> targets;
        for (int i = 0; i < 10; ++i) {
            const uint64_t frame = rng() % length;
            targets.push_back(i % 2 ? frame : frame / ref->replay_frames * ref->replay_frames);
        }
        targets.push_back(length / ref->replay_frames * ref->replay_frames);
        targets.push_back(length - 1);

        Player repeat = open(bytes, s);
        if (s.stereo) {
            // A stereo change replays what was played with the new pans.
            orv_player_set_stereo(repeat.get(), 0);
            render(repeat.get(), 77);
            orv_player_set_stereo(repeat.get(), s.stereo);
        }
        for (uint64_t frame : targets) {
            const std::string at = what + ": seek to " + std::to_string(frame);
            Player first = open(bytes, s);
            seek_frame(first.get(), frame);
            seek_frame(repeat.get(), frame);
            if (frame % ref->replay_frames == 0) {
                // Fresh: a subsong's start leaves some fields as the last
                // play left them.
                Player walker = open(bytes, s);
                std::vector<int16_t> chunk(2 * 4096);
                for (uint64_t done = 0; done < frame;) {
                    const size_t n =
                        orv_player_render(walker.get(), chunk.data(), std::min<uint64_t>(4096, frame - done));
                    if (n == 0)
                        break;
                    done += n;
                }
                expect_same_state(first.get(), walker.get(), false, at + " (first)");
                expect_same_state(repeat.get(), walker.get(), true, at + " (repeat)");
            }
            EXPECT_EQ(render(first.get(), heard), slice(all, frame, heard)) << at << " (first)";
            EXPECT_EQ(render(repeat.get(), heard), slice(all, frame, heard)) << at << " (repeat)";
        }
        if (s.repeat == ORV_PLAYER_FOREVER) {
            ++forever;
            periodic += repeat->rounds.period.replay_frames > 0;
        }
    }
    // Many songs that repeat forever are seen periodic, and skipped.
    EXPECT_GT(periodic, forever / 3) << periodic << " of " << forever;
}

} // namespace
