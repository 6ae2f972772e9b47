// The player record behind the opaque handle of orv_player.h.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "orv_player.h"
#include "orv_replay.h"

namespace orv
{

// What playing changes in a tune, at the start of a replay frame, with the
// player's count of ends: enough to go on from there exactly as a replay
// from the subsong's start would.
struct Snapshot {
    uint64_t replay_frame = 0; // replay frames since the subsong started
    uint32_t ends = 0;
    uint32_t playing_time = 0;
    int16_t tempo = 0, position = 0, step_wait = 0, row = 0;
    uint16_t pos_jump = 0, pos_jump_note = 0;
    uint8_t get_new_position = 0, pattern_break = 0, song_end_reached = 0;
    int8_t *square_wave = nullptr; // the wave table's square entry, a voice's buffer
    std::vector<orv_voice> voices; // the channels played; the others never change
};

// The snapshots of the current subsong's replayed stretch, one every
// interval replay frames, kept for later seeks, and where each row first
// begins in it.
struct Snapshots {
    uint32_t subsong = 0;
    uint64_t interval = 0; // 0 until the first seek sets it
    size_t most = 0;
    std::vector<Snapshot> kept;
    // By position and row: 1 + the replay frame the row first begins in,
    // 0 if it has not begun in the first `noted` replay frames.
    std::vector<uint32_t> first_begin;
    uint64_t noted = 0;
};

} // namespace orv

struct orv_player {
    orv_tune *tune = nullptr;
    // The module's bytes, for its check and header fields.
    std::vector<uint8_t> bytes;
    std::vector<std::optional<orv_player_duration>> durations;

    uint32_t rate = 0;
    uint32_t stereo = 0;
    int32_t gain = -1; // percent set by the caller; -1: the module's
    std::array<char, 4> format{};
    uint32_t format_version = 0;
    // The names in UTF-8, index 0 the song's, then instruments 1..count.
    std::vector<std::string> utf8_names;

    // Channels left out of the mix: bit c stands for channel c.
    uint32_t muted = 0;
    uint32_t soloed = 0;

    // One replay frame of output (replay_frames sample frames) and how much
    // of it has been handed out.
    std::vector<int16_t> replay;
    size_t replay_frames = 0;
    size_t replay_pos = 0;
    size_t replay_fill = 0;

    uint32_t subsong = 0;
    int32_t repeat = 0;
    uint32_t ends = 0;
    bool last_replay = false; // the replay frame in the buffer is the last to play
    uint64_t frames_out = 0;  // sample frames handed out since the subsong started

    orv::Snapshots snapshots;
};

namespace orv
{

// The length of one play of every subsong at the rate, from the tune's
// course alone (the tune is not changed).
std::vector<orv_player_duration> measure_all(const orv_tune *ht, uint32_t rate);

// True when the song has come to an end in the ticks just played; the end
// is consumed, so that the next one can be seen.
bool take_song_end(orv_tune *ht);

// Sample frames in one replay frame of a tune at its rate.
size_t frames_per_replay_frame(const orv_tune *ht);

// Channels heard, bit c for channel c.
uint32_t audible_channels(const orv_player &player);

// Starts the current subsong again with nothing handed out.
void restart(orv_player &player);

// Copies the tune's play state into a snapshot, and back.
void save(const orv_tune *ht, Snapshot &s);
void restore(orv_tune *ht, const Snapshot &s);

// During a silent replay: keeps a snapshot of the player's state when it
// stands at a snapshot boundary not kept yet.
void keep_snapshot(orv_player &player);
// After a restart: goes on from the latest snapshot at or before the
// sample frame target that the current repeat count lets the song reach.
void resume_near(orv_player &player, uint64_t target);
// Forgets the snapshots (the stereo separation changed what they hold).
void drop_snapshots(orv_player &player);

// During a silent replay: notes the row beginning now, and that the replay
// frame just made has been noted.
void note_row(orv_player &player);
void rows_noted(orv_player &player);
// The replay frame a search for a row's first beginning can go on from.
uint64_t row_search_start(orv_player &player, uint32_t position, uint32_t row);

// Sample frames a seek goes at most: 24 hours.
uint64_t seek_limit(const orv_player &player);

// Renders up to frames sample frames as orv_player_render does; to nowhere when
// out is null (a silent replay).
size_t pull(orv_player &player, int16_t *out, size_t frames);

// The text of an ORV_CHECK_ reason naming value, into text of size bytes.
void describe(int reason, uint32_t value, char *text, size_t size);

// orv_player_check into text, which holds text_size bytes.
int check(const void *data, size_t size, char *text, size_t text_size);

// Fills utf8_names from the tune's ISO-8859-1 names.
void convert_names(orv_player &player);

// The module gain of the player's settings as the mixer takes it.
int32_t mix_gain(const orv_player &player);

} // namespace orv
