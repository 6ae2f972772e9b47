// One module opened with the command line's settings, ready to play or
// render.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // The module's bytes as read once: more players of it open from them,
    // never from the name again.
    std::shared_ptr<const std::vector<uint8_t>> module;
    // Frames to hand out from the start time on; none = until the song's
    // last end.
    std::optional<uint64_t> frame_limit;
    uint64_t frames_done = 0; // since the start time
    uint64_t start_frame = 0;
    double start = 0;                      // the start time asked for
    std::optional<Options::Row> start_row; // --position, which replaces it
    int32_t repeat = 0;
    std::bitset<16> muted; // by --mute or a key; a solo is the player's own

    // Goes to a time of the subsong (not before 0); the length limit keeps
    // counting from the start time.
    void seek(double seconds);
    // Goes to a frame of the subsong: to the middle of it, as a time that
    // ends on the frame itself may come out just short of it once
    // multiplied by the rate again.
    void seek_frame(uint64_t frame);
    // Back to where the play began, to the frame.
    void rewind();

    void toggle_mute(uint32_t channel);
    void unmute_all();

    // Frames the next pull may take.
    size_t budget(size_t wanted) const;
    // The frames a render gives from here, when the song ends or the length
    // is fixed: none only for a song that does not end within the
    // duration's cap. Later plays continue at the restart position, so
    // with repeats only playing tells: that is done silently here, and
    // playback is back where it was. Counting stops beyond cap frames, and
    // then more than cap is returned.
    std::optional<uint64_t> exact_frames(uint64_t cap = UINT64_MAX);

    // The volume in decibels on top of the module's gain, as the player's
    // own gain, which applies before the mixer saturates: the module's
    // percent times 10^(dB/20), rounded. False when that is beyond the
    // player's range: it then plays at ORV_PLAYER_MAX_GAIN, and gain_db
    // says what that is.
    bool set_gain_db(double db);
    double gain_db = 0;
};

// Opens file at rate with the options' subsong, repeat, start and length.
// A start at or beyond the end is refused. A muted or soloed channel the
// module does not have, and a --stereo an ORV module does not take, are
// told in one line each (when warn is set) and left out. On failure prints
// "orvplay: FILE: message" on stderr and returns none.
// Given the module's bytes (a session's), nothing is read.
std::optional<Session> open_session(const std::string &file, const Options &options, uint32_t rate,
                                    bool warn = true,
                                    std::shared_ptr<const std::vector<uint8_t>> module = nullptr);

void report_error(const std::string &file, const std::string &message);

// Opens a module file, or with "-" the module on standard input, read once
// and kept for later openings. error may be null.
orv_player *open_player(const std::string &file, uint32_t rate, uint32_t stereo, orv_player_error *error);

} // namespace orvplay
