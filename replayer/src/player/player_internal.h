// The player record behind the opaque handle of orv_player.h.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "orv_player.h"

struct orv_player {
    orv_tune *tune = nullptr;
    // Where the module came from, to load the copy that durations are
    // measured on.
    bool from_file = false;
    std::string path;
    std::vector<uint8_t> bytes;
    orv_tune *probe = nullptr;
    std::vector<std::optional<orv_player_duration>> durations;

    uint32_t rate = 0;
    uint32_t stereo = 0;
    std::array<char, 4> format{};
    uint32_t format_version = 0;

    // One replay frame of output and how much of it has been handed out.
    std::vector<int16_t> frame;
    size_t frame_frames = 0;
    size_t frame_pos = 0;
    size_t frame_fill = 0;

    uint32_t subsong = 0;
    int32_t repeat = 0;
    uint32_t ends = 0;
    bool last_frame = false; // the frame in the buffer is the last one to play
    uint64_t frames_out = 0;
};

namespace orv
{

// Loads a module from the player's source with its rate and stereo
// setting; the loader's messages are collected in `messages`.
orv_tune *load_source(const orv_player &player, std::string &messages);

// True when the song has come to an end in the ticks just played; the end
// is consumed, so that the next one can be seen.
bool take_song_end(orv_tune *ht);

// Frames in one replay frame of a tune at its rate.
size_t frames_per_replay_frame(const orv_tune *ht);

} // namespace orv
