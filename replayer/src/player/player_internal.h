// The player record behind the opaque handle of orv_player.h.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "orv_player.h"
#include "orv_replay.h"

namespace orv
{

// What a voice's buffer (or its ring buffer) was last filled from, so that
// it can be filled again: the same bytes orv_set_audio left there.
struct WaveFill {
    const int8_t *source = nullptr; // null: the zeros of the subsong's start
    uint32_t noise_state = 0;       // noise: the generator's state the source was taken from
    uint8_t code = 0;               // the wave length code of the loop
    bool noise = false;
};

struct VoiceFills {
    WaveFill wave, ring;
};

// A silent replay fills the voices' buffers only before they are read: the
// fills they are to hold, which are not made yet, and whether the fills
// describe the buffers at all (not once the mix has filled them itself).
struct Fills {
    std::array<VoiceFills, ORV_VOICES> made{};
    uint32_t pending = 0; // bit 2c: voice c's buffer, bit 2c + 1: its ring buffer
    bool known = false;
};

// One voice in a snapshot: every byte of it but its two buffers, which are
// made again from its fills.
struct VoiceState {
    static constexpr size_t head = offsetof(orv_voice, vc_VoiceBuffer);
    static constexpr size_t middle_from = head + sizeof(orv_voice::vc_VoiceBuffer);
    static constexpr size_t middle = offsetof(orv_voice, vc_RingVoiceBuffer) - middle_from;
    std::array<uint8_t, head + middle> bytes;
    VoiceFills fills;
};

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
    int8_t *square_wave = nullptr;  // the wave table's square entry, a voice's buffer
    std::vector<VoiceState> voices; // the channels played; the others never change
};

// What one stretch of a silent replay did, counted per voice.
struct RoundCounts {
    std::array<uint32_t, ORV_VOICES> fills{};       // the voice's buffer filled
    std::array<uint32_t, ORV_VOICES> noise_steps{}; // of which from noise
    bool wide_step = false;                         // a step so long that a position could pass 32 bits
};

// A song end a silent replay reached, and what the round before it did.
struct RoundEnd {
    Snapshot state;
    RoundCounts counts;
    bool whole = false; // counts cover the round from the end before
};

// A song that has become periodic: from the end at `base` on, every round
// to the next end plays the same course, and only the wave positions, the
// noise generators, the time and the count of ends move on, by these
// amounts a round.
struct Period {
    Snapshot base;
    uint64_t replay_frames = 0; // 0: none found
    uint32_t ticks = 0;
    std::array<uint32_t, ORV_VOICES> advance{}, ring_advance{};
    RoundCounts counts;
};

// The silent replay's watch for a period: the last three ends it reached
// and the counts of the round under way.
struct Rounds {
    std::vector<RoundEnd> ends;
    RoundCounts counting;
    bool whole = false; // counting since an end
    Period period;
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
    // The subsong's start was made with the panning tables built; the open
    // makes it without them.
    bool started_with_tables = false;

    orv::Snapshots snapshots;
    orv::Fills fills;
    orv::Rounds rounds;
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

// The process-wide wave and panning tables, built by the first player to
// play, not at open: an open only to read a module's facts needs none.
void build_tables();

// Starts the current subsong again with nothing handed out (with the
// tables, which it builds if no player has yet).
void restart(orv_player &player);

// Copies the player's play state into a snapshot, and back.
void save(const orv_player &player, Snapshot &s);
void restore(orv_player &player, const Snapshot &s);

// One tick of a silent replay: as orv_play_irq, but the buffers are noted to
// be filled, not filled.
void silent_tick(orv_player &player);
// Fills the buffers a silent replay left to be filled.
void settle_fills(orv_player &player);
// The fills of a subsong's start: every buffer zero.
void reset_fills(orv_player &player);

// After a silent replay reached an end: looks for the song's period.
void round_ended(orv_player &player);
// Moves the play state on by whole rounds of the period at once, exactly as
// replaying them would; false (nothing changed) where it cannot be sure.
bool skip_rounds(orv_player &player, uint64_t rounds);
// Whole rounds a replay from replay frame `from`, with `ends` ends made, may
// skip on the way to replay frame target: 0 where the song has no period,
// and never past its last permitted end.
uint64_t rounds_to_skip(const orv_player &player, uint64_t from, uint32_t ends, uint64_t target);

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
