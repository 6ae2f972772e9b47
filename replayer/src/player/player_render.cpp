// Handing out frames in pulls of any size, repeats, subsongs and seeking.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "player_internal.h"

namespace
{

void note_song_end(orv_player *p)
{
    if (orv::take_song_end(p->tune)) {
        p->ends++;
        if (p->repeat != ORV_PLAYER_FOREVER && p->ends > static_cast<uint32_t>(p->repeat))
            p->last_frame = true;
    }
}

// Frames go to out, or nowhere when out is null (a silent replay).
size_t pull(orv_player *p, int16_t *out, size_t frames)
{
    size_t done = 0;
    while (done < frames) {
        if (p->frame_pos == p->frame_fill) {
            if (p->last_frame)
                break;
            // A whole replay frame that fits goes straight to the caller.
            const bool direct = out && frames - done >= p->frame_frames;
            int16_t *dest = direct ? out + 2 * done : p->frame.data();
            int8_t *buf = reinterpret_cast<int8_t *>(dest);
            orv_DecodeFrame(p->tune, buf, buf + 2, 4);
            note_song_end(p);
            if (direct) {
                done += p->frame_frames;
                p->frames_out += p->frame_frames;
                continue;
            }
            p->frame_pos = 0;
            p->frame_fill = p->frame_frames;
        }
        const size_t n = std::min(frames - done, p->frame_fill - p->frame_pos);
        if (out)
            std::memcpy(out + 2 * done, p->frame.data() + 2 * p->frame_pos, n * 2 * sizeof(int16_t));
        p->frame_pos += n;
        done += n;
        p->frames_out += n;
    }
    return done;
}

void restart(orv_player *p)
{
    orv_InitSubsong(p->tune, p->subsong);
    p->frame_pos = p->frame_fill = 0;
    p->ends = 0;
    p->last_frame = false;
    p->frames_out = 0;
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

} // namespace orv

extern "C" {

size_t orv_player_render(orv_player *player, int16_t *out, size_t frames)
{
    return out ? pull(player, out, frames) : 0;
}

size_t orv_player_render_float(orv_player *player, float *out, size_t frames)
{
    if (!out)
        return 0;
    int16_t chunk[2 * 1024];
    size_t done = 0;
    while (done < frames) {
        const size_t n = pull(player, chunk, std::min<size_t>(frames - done, 1024));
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

bool orv_player_select_subsong(orv_player *player, uint32_t nr)
{
    if (nr >= orv_player_subsong_count(player))
        return false;
    player->subsong = nr;
    restart(player);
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
    out->finished = player->last_frame && player->frame_pos == player->frame_fill;
}

void orv_player_seek(orv_player *player, double seconds)
{
    restart(player);
    if (!(seconds > 0))
        return;
    const double target = std::floor(seconds * player->rate);
    // Far beyond any song; a forever-repeating one just stops seeking there.
    const double limit = 24.0 * 3600 * player->rate;
    pull(player, nullptr, static_cast<size_t>(std::min(target, limit)));
}
}
