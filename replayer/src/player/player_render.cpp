// Handing out frames in pulls of any size, repeats, subsongs and seeking.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "player_internal.h"

namespace
{

// Watches for the first tick that begins a given row.
struct RowWatch {
    int32_t position;
    int32_t row;
    int32_t tick = -1; // within the replay frame; -1 until it is seen
};

// One tick's share of the mix with the channels not heard left out: their
// volume is 0 for the mixer only, so the song plays on as it would.
void mix_heard(orv_tune *ht, uint32_t samples, uint32_t heard, int8_t *buf)
{
    uint8_t volume[ORV_VOICES];
    for (uint32_t c = 0; c < ht->ht_Channels; ++c) {
        volume[c] = ht->ht_Voices[c].vc_VoiceVolume;
        if (!(heard >> c & 1))
            ht->ht_Voices[c].vc_VoiceVolume = 0;
    }
    orv_mixchunk(ht, samples, buf, buf + 2, 4);
    for (uint32_t c = 0; c < ht->ht_Channels; ++c)
        ht->ht_Voices[c].vc_VoiceVolume = volume[c];
}

// One replay frame into dest, exactly as orv_DecodeFrame writes it when
// every channel is heard.
void decode(orv_player &p, int16_t *dest)
{
    // The mix fills the buffers itself from here on.
    orv::settle_fills(p);
    p.fills.known = false;
    orv_tune *ht = p.tune;
    int8_t *buf = reinterpret_cast<int8_t *>(dest);
    const uint32_t heard = orv::audible_channels(p);
    if (heard == (1u << ht->ht_Channels) - 1) {
        orv_DecodeFrame(ht, buf, buf + 2, 4);
        return;
    }
    const uint32_t ticks = ht->ht_SpeedMultiplier;
    const uint32_t samples = ht->ht_Frequency / 50 / ticks;
    for (uint32_t tick = 0; tick < ticks; ++tick) {
        orv_play_irq(ht);
        mix_heard(ht, samples, heard, buf);
        buf += samples * 4;
    }
}

// One replay frame nobody hears, replayed without mixing; when the watched
// row begins in it, mixed into the player's buffer from that row's first
// tick on (the ticks before are never handed out). On the way it keeps a
// snapshot and notes the rows that begin.
void replay_silently(orv_player &p, RowWatch *watch = nullptr)
{
    orv::keep_snapshot(p);
    orv_tune *ht = p.tune;
    int8_t *buf = reinterpret_cast<int8_t *>(p.replay.data());
    const uint32_t heard = orv::audible_channels(p);
    const uint32_t ticks = ht->ht_SpeedMultiplier;
    const uint32_t samples = ht->ht_Frequency / 50 / ticks;
    for (uint32_t tick = 0; tick < ticks; ++tick) {
        // A row begins when the countdown has run out at the start of a tick.
        if (ht->ht_StepWaitFrames <= 0) {
            orv::note_row(p);
            if (watch && watch->tick < 0 && ht->ht_PosNr == watch->position && ht->ht_NoteNr == watch->row)
                watch->tick = static_cast<int32_t>(tick);
        }
        orv::silent_tick(p);
        if (watch && watch->tick >= 0) {
            orv::settle_fills(p);
            mix_heard(ht, samples, heard, buf);
        } else {
            orv_skipchunk(ht, samples);
        }
        buf += samples * 4;
    }
    orv::rows_noted(p);
}

// True when the song came to an end in the replay frame just made.
bool note_song_end(orv_player &p)
{
    if (!orv::take_song_end(p.tune))
        return false;
    p.ends++;
    if (p.repeat != ORV_PLAYER_FOREVER && p.ends > static_cast<uint32_t>(p.repeat))
        p.last_replay = true;
    return true;
}

// After a silent replay frame: at an end, whole rounds of a periodic song
// that fit in the frames left go by at once.
size_t after_silent_frame(orv_player &p, size_t left)
{
    if (!note_song_end(p) || p.last_replay)
        return 0;
    orv::round_ended(p);
    const uint64_t frame = p.frames_out / p.replay_frames;
    const uint64_t rounds = orv::rounds_to_skip(p, frame, p.ends, frame + left / p.replay_frames);
    if (rounds == 0)
        return 0;
    const uint64_t before = p.frames_out;
    return orv::skip_rounds(p, rounds) ? static_cast<size_t>(p.frames_out - before) : 0;
}

// A time's frames, before the floor.
double frames_at(double seconds, uint32_t rate)
{
    // Rounded to a double, as x86-64 and the others round it: x87 code
    // would keep it wider, and 0.96 s at 48000 Hz, an exact product just
    // short of 46080, would land a frame early.
    const volatile double product = seconds * rate;
    // Rounded wider first, it can be a double's half-way point that the
    // exact product is not; the exact rest, from fma, tells the nearer one.
    const double rest = std::fma(seconds, rate, -product);
    const double next = std::nextafter(product, rest > 0 ? HUGE_VAL : -HUGE_VAL);
    return std::fabs(rest) > std::fabs(next - product) / 2 ? next : product;
}

} // namespace

namespace orv
{

bool take_song_end(orv_tune *ht)
{
    // A jump back marks the end when its row starts; the row still plays
    // to its last tick, so the end counts once the jump has been made.
    // Nothing in the replayer reads the flag, so clearing it changes no
    // sample.
    if (!ht->ht_SongEndReached || (ht->ht_PatternBreak && ht->ht_Tempo != 0))
        return false;
    ht->ht_SongEndReached = 0;
    return true;
}

size_t pull(orv_player &p, int16_t *out, size_t frames)
{
    // Nothing has played yet: the subsong starts again, with the tables.
    if (!p.started_with_tables)
        restart(p);
    size_t done = 0;
    while (done < frames) {
        if (p.replay_pos == p.replay_fill) {
            if (p.last_replay)
                break;
            if (!out && frames - done >= p.replay_frames) {
                // A whole replay frame nobody hears: no samples are made.
                replay_silently(p);
                done += p.replay_frames;
                p.frames_out += p.replay_frames;
                done += after_silent_frame(p, frames - done);
                continue;
            }
            // A whole replay frame that fits goes straight to the caller.
            const bool direct = out && frames - done >= p.replay_frames;
            decode(p, direct ? out + 2 * done : p.replay.data());
            note_song_end(p);
            if (direct) {
                done += p.replay_frames;
                p.frames_out += p.replay_frames;
                continue;
            }
            p.replay_pos = 0;
            p.replay_fill = p.replay_frames;
        }
        const size_t n = std::min(frames - done, p.replay_fill - p.replay_pos);
        if (out)
            std::memcpy(out + 2 * done, p.replay.data() + 2 * p.replay_pos, n * 2 * sizeof(int16_t));
        p.replay_pos += n;
        done += n;
        p.frames_out += n;
    }
    orv::settle_fills(p);
    return done;
}

void restart(orv_player &p)
{
    build_tables();
    p.started_with_tables = true;
    orv_InitSubsong(p.tune, p.subsong);
    p.replay_pos = p.replay_fill = 0;
    p.ends = 0;
    p.last_replay = false;
    p.frames_out = 0;
    reset_fills(p);
    p.rounds.whole = false;
}

} // namespace orv

extern "C" {

size_t orv_player_render(orv_player *player, int16_t *out, size_t frames)
{
    return out ? orv::pull(*player, out, frames) : 0;
}

size_t orv_player_render_float(orv_player *player, float *out, size_t frames)
{
    if (!out)
        return 0;
    int16_t chunk[2 * 1024];
    size_t done = 0;
    while (done < frames) {
        const size_t n = orv::pull(*player, chunk, std::min<size_t>(frames - done, 1024));
        for (size_t i = 0; i < 2 * n; i++)
            out[2 * done + i] = chunk[i] / 32768.0f;
        done += n;
        if (n == 0)
            break;
    }
    return done;
}

void orv_player_set_repeat(orv_player *player, int32_t count)
{
    player->repeat = count < 0 ? ORV_PLAYER_FOREVER : count;
}

uint32_t orv_player_subsong_count(const orv_player *player)
{
    return player->tune->ht_SubsongNr + 1u;
}

int32_t orv_player_subsong_start(const orv_player *player, uint32_t nr)
{
    if (nr >= orv_player_subsong_count(player))
        return -1;
    return nr == 0 ? 0 : player->tune->ht_Subsongs[nr - 1];
}

bool orv_player_select_subsong(orv_player *player, uint32_t nr)
{
    if (nr >= orv_player_subsong_count(player))
        return false;
    player->subsong = nr;
    orv::restart(*player);
    return true;
}

void orv_player_get_state(const orv_player *player, orv_player_state *out)
{
    const orv_tune *ht = player->tune;
    out->subsong = player->subsong;
    out->position = ht->ht_PosNr;
    out->row = ht->ht_NoteNr;
    out->speed = ht->ht_Tempo;
    out->frame = player->frames_out;
    out->seconds = static_cast<double>(player->frames_out) / player->rate;
    out->ends = player->ends;
    out->finished = player->last_replay && player->replay_pos == player->replay_fill;
}

void orv_player_seek(orv_player *player, double seconds)
{
    orv_player &p = *player;
    orv::restart(p);
    if (!(seconds > 0))
        return;
    // Far beyond any song; a forever-repeating one just stops seeking there.
    const double limit = static_cast<double>(orv::seek_limit(p));
    const auto target = static_cast<uint64_t>(std::min(std::floor(frames_at(seconds, p.rate)), limit));
    orv::resume_near(p, target);
    orv::pull(p, nullptr, static_cast<size_t>(target - p.frames_out));
}

bool orv_player_seek_row(orv_player *player, uint32_t position, uint32_t row)
{
    orv_player &p = *player;
    orv::restart(p);
    const orv_tune *ht = p.tune;
    if (position >= ht->ht_PositionNr || row >= ORV_MAX_STEPS)
        return false;
    // Replayed ground tells where the row first begins, or that it does not
    // begin there at all: go on from the nearest snapshot before that.
    orv::resume_near(p, orv::row_search_start(p, position, row) * p.replay_frames);
    const size_t tick_frames = ht->ht_Frequency / 50 / ht->ht_SpeedMultiplier;
    for (uint64_t n = p.frames_out / p.replay_frames;
         n < uint64_t{ORV_PLAYER_DURATION_CAP} * 50 && !p.last_replay; ++n) {
        RowWatch watch{static_cast<int32_t>(position), static_cast<int32_t>(row)};
        replay_silently(p, &watch);
        if (note_song_end(p))
            orv::round_ended(p);
        p.replay_fill = p.replay_frames;
        if (watch.tick >= 0) {
            p.replay_pos = static_cast<size_t>(watch.tick) * tick_frames;
            p.frames_out += p.replay_pos;
            return true;
        }
        p.replay_pos = p.replay_fill;
        p.frames_out += p.replay_frames;
    }
    orv::restart(p);
    return false;
}
}
