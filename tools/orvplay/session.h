// One module opened with the command line's settings, ready to play or
// render.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "options.h"
#include "orv_player.h"

namespace orvplay
{

struct PlayerCloser {
    void operator()(orv_player *p) const { orv_player_close(p); }
};
using PlayerPtr = std::unique_ptr<orv_player, PlayerCloser>;

struct Session {
    PlayerPtr player;
    // Frames to hand out from the start time on; none = until the song's
    // last end.
    std::optional<uint64_t> frame_limit;
    uint64_t frames_done = 0; // since the start time
    uint64_t start_frame = 0;
    int32_t repeat = 0;
    std::bitset<16> muted; // by --mute or a key; a solo is the player's own

    // Goes to a time of the subsong (not before 0); the length limit keeps
    // counting from the start time.
    void seek(double seconds);

    void toggle_mute(uint32_t channel);
    void unmute_all();

    // Frames the next pull may take.
    size_t budget(size_t wanted) const;
    // Expected frames in all, for a progress bar; 0 when unknown.
    uint64_t expected_frames();
    // The frames a render gives, when known before it starts: a fixed
    // length of an endless song, or one play (later plays continue at the
    // restart position, so only playing tells their length).
    std::optional<uint64_t> exact_frames();
};

// Opens file at rate with the options' subsong, repeat, start and length.
// A start at or beyond the end, and a muted or soloed channel the module
// does not have, are refused. On failure prints
// "orvplay: FILE: message" on stderr and returns none.
std::optional<Session> open_session(const std::string &file, const Options &options, uint32_t rate);

void report_error(const std::string &file, const std::string &message);

} // namespace orvplay
