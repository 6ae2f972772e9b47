// Subsong lengths, measured on a second copy of the tune so that playback
// goes on undisturbed. Only the sequencer runs: the mixer changes nothing
// the song's course depends on.
#include "player_internal.h"

extern "C" {

bool orv_player_get_duration(orv_player *player, uint32_t subsong, orv_player_duration *out)
{
    if (subsong >= orv_player_subsong_count(player))
        return false;
    std::optional<orv_player_duration> &cached = player->durations[subsong];
    if (!cached) {
        if (!player->probe) {
            player->probe = orv::load_copy(*player);
            if (!player->probe) // out of memory
                return false;
        }
        orv_tune *ht = player->probe;
        orv_InitSubsong(ht, subsong);
        const uint64_t cap = uint64_t{ORV_PLAYER_DURATION_CAP} * 50;
        uint64_t replay_frames = 0;
        bool ended = false;
        while (!ended && replay_frames < cap) {
            for (int tick = 0; tick < ht->ht_SpeedMultiplier; tick++)
                orv_play_irq(ht);
            replay_frames++;
            ended = orv::take_song_end(ht);
        }
        orv_player_duration d;
        d.frames = replay_frames * orv::frames_per_replay_frame(ht);
        d.seconds = static_cast<double>(d.frames) / player->rate;
        d.ended = ended;
        cached = d;
    }
    *out = *cached;
    return true;
}
}
