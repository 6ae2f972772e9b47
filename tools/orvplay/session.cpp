/*
 * Opens a module as a Session set up by the options, and keeps its position, length limit, mutes
 * and gain in step with the player it owns. open_session() takes the bytes from a path, from
 * standard input or from another session, then applies channels, gain, repeat and start, in that
 * order, to the new player. From then on frames_done is measured from start_frame: budget() reads
 * it to size the next pull, the puller adds what it got, and seek() and rewind() set it anew.
 */
#include "session.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "info.h"
#include "input_file.h"
#include "terminal_text.h"

namespace orvplay
{

void report_error(const std::string &file, const std::string &message)
{
    std::fprintf(stderr, "orvplay: %s: %s\n", tool_io::shown_name(file, stderr).c_str(), message.c_str());
}

void Session::toggle_mute(uint32_t channel)
{
    // The bit flips only once the player has accepted the change, so muted keeps matching what is
    // heard. The size check comes first because indexing a bitset past its end is undefined.
    if (channel < muted.size() && orv_player_set_mute(player.get(), channel, !muted[channel]))
        muted.flip(channel);
}

void Session::unmute_all()
{
    orv_player_clear_mutes(player.get());
    muted.reset();
}

size_t Session::budget(size_t wanted) const
{
    if (!frame_limit)
        return wanted;
    // Tested before the subtraction, which is unsigned and would wrap to a huge budget. With a
    // limit of 48000 and 40000 done, a wish for 16384 gets 8000.
    if (frames_done >= *frame_limit)
        return 0;
    return static_cast<size_t>(std::min<uint64_t>(wanted, *frame_limit - frames_done));
}

void Session::seek(double seconds)
{
    orv_player *p = player.get();
    orv_player_seek(p, std::max(seconds, 0.0));
    orv_player_state st;
    orv_player_get_state(p, &st);
    // The count comes from where the player really landed, not from the seconds asked for. A place
    // before the start counts as 0, so the whole limit is available again from there.
    frames_done = st.frame > start_frame ? st.frame - start_frame : 0;
}

void Session::seek_frame(uint64_t frame)
{
    seek((static_cast<double>(frame) + 0.5) / orv_player_rate(player.get()));
}

void Session::rewind()
{
    // A row start goes back by row and not by time, so frames_done is cleared here instead of
    // through seek().
    if (start_row) {
        orv_player_seek_row(player.get(), start_row->position, start_row->row);
        frames_done = 0;
    } else {
        seek(start);
    }
}

// Tries the cheap answers first: the limit, then the duration of one pass, then a long seek, and
// last a silent play. The last two move the player, so each path through them seeks again before
// it returns.
std::optional<uint64_t> Session::exact_frames(uint64_t cap)
{
    if (repeat == ORV_PLAYER_FOREVER)
        return frame_limit;
    orv_player *p = player.get();
    orv_player_state state;
    orv_player_get_state(p, &state);
    orv_player_duration d;
    if (!orv_player_get_duration(p, state.subsong, &d))
        return std::nullopt;
    // What is left of the first pass: a duration of 100000 frames with the player at 30000 leaves
    // 70000. A limit of 50000 is then reached within this pass, and repeats need no look.
    const uint64_t first = d.frames > state.frame ? d.frames - state.frame : 0;
    if (frame_limit && *frame_limit <= first)
        return frame_limit;
    // Without an end the duration is only how far the search went, so it cannot serve as a length
    // unless a limit bounds it.
    if (!d.ended && !frame_limit)
        return std::nullopt;
    if (d.ended && repeat == 0)
        return frame_limit ? std::min(first, *frame_limit) : first;
    // A seek replays silently to the song's last end, skipping the rounds
    // of a song that has become periodic: far cheaper than playing.
    orv_player_seek(p, 24 * 3600.0);
    orv_player_state end;
    orv_player_get_state(p, &end);
    if (end.finished) {
        // The seek ran through the repeats too, so the difference covers every round still to
        // come, not just this one.
        const uint64_t frames = end.frame > state.frame ? end.frame - state.frame : 0;
        seek_frame(state.frame);
        return frame_limit ? std::min(frames, *frame_limit) : frames;
    }
    // Longer than a seek goes: count by playing, up to the limit if there
    // is one.
    seek_frame(state.frame);
    std::vector<int16_t> scratch(2 * 16384);
    uint64_t frames = 0;
    // frames_done has to advance with each block because budget() reads it; otherwise the limit
    // would never be reached. The cap is checked between blocks, so the result can exceed it by up
    // to one block.
    for (size_t n; frames <= cap && (n = orv_player_render(p, scratch.data(), budget(16384))) > 0;) {
        frames_done += n;
        frames += n;
    }
    rewind();
    return frames;
}

bool Session::set_gain_db(double db)
{
    orv_player *p = player.get();
    // Going back to the module's own gain first makes the percent read next the base, so repeated
    // calls do not build on each other. With a base of 100, +6 dB gives 199.5, rounded to 200.
    orv_player_set_gain(p, -1);
    const uint32_t module = orv_player_gain(p);
    const long percent = std::lround(module * std::pow(10.0, db / 20));
    if (percent > ORV_PLAYER_MAX_GAIN) {
        orv_player_set_gain(p, ORV_PLAYER_MAX_GAIN);
        // The decibels really reached, worked back from the clamped percent. module cannot be 0
        // here, as the product would then not have passed the maximum.
        gain_db = 20 * std::log10(static_cast<double>(ORV_PLAYER_MAX_GAIN) / module);
        return false;
    }
    orv_player_set_gain(p, static_cast<int32_t>(percent));
    gain_db = db;
    return true;
}

static std::shared_ptr<const std::vector<uint8_t>> module_bytes(const std::string &file, std::string &why)
{
    // A pipe is read only once: every later open of "-" takes the same bytes.
    static std::shared_ptr<const std::vector<uint8_t>> standard_input;
    static std::string standard_input_problem;
    // A failed read is remembered as well: later calls return null with the same message instead
    // of reading a drained pipe again. After a good read, why is set to an empty string.
    if (file == "-" && (standard_input || !standard_input_problem.empty())) {
        why = standard_input_problem;
        return standard_input;
    }
    std::vector<uint8_t> bytes;
    if (!tool_io::read_input(file, ORV_PLAYER_MAX_MODULE_SIZE, bytes, why)) {
        if (file == "-")
            standard_input_problem = why;
        return nullptr;
    }
    auto module = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    if (file == "-")
        standard_input = module;
    return module;
}

orv_player *open_player(const std::string &file, uint32_t rate, uint32_t stereo, orv_player_error *error)
{
    if (file != "-")
        return orv_player_open_file(file.c_str(), rate, stereo, error);
    std::string problem;
    // This pointer ends with the function, but the static in module_bytes() goes on holding the
    // standard input's bytes.
    const std::shared_ptr<const std::vector<uint8_t>> bytes = module_bytes(file, problem);
    if (!bytes) {
        if (error) {
            *error = orv_player_error{};
            error->code = ORV_PLAYER_ERROR_READ;
            std::snprintf(error->message, sizeof error->message, "%s", problem.c_str());
        }
        return nullptr;
    }
    return orv_player_open_memory(bytes->data(), bytes->size(), rate, stereo, error);
}

// A tick lasts a whole number of frames, so at some rates the song plays a
// little fast. That is the replayer's arithmetic; the user is told by how
// much.
void warn_of_tempo(const std::string &file, const orv_player *p)
{
    orv_player_tempo tempo;
    orv_player_get_tempo(p, &tempo);
    if (tempo.fast_percent == 0)
        return;
    char text[160];
    std::snprintf(text, sizeof text,
                  "at %u Hz a tick is %u frames instead of %.2f: the song plays %.2f%% fast",
                  orv_player_rate(p), tempo.tick_frames, tempo.exact_tick_frames, tempo.fast_percent);
    report_error(file, text);
}

// What keeps a path from being a module file, in the tool's words; the
// loader would only say "Unable to find" or "Bad file!".
std::string input_problem(const std::string &file)
{
    // Standard input has no path to examine; its problems show up when module_bytes() reads it.
    if (file == "-")
        return "";
    struct stat st;
    if (tool_io::stat_path(file, st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "is a directory";
    // Turns a FIFO away before anything opens it, as such an open can block until a writer
    // appears. It also comes before the size test because st_size means a file's length only for
    // regular files.
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (st.st_size > ORV_PLAYER_MAX_MODULE_SIZE)
        return "larger than 4 MiB, more than any module the replayer loads";
    return "";
}

// Channels of a list that the module lacks are left out with one line. A
// solo of only such channels leaves nothing to hear: every channel is
// muted, as the solo of a channel that is silent would.
void apply_channels(Session &s, const std::string &file, const std::vector<uint32_t> &list, bool solo,
                    bool warn)
{
    orv_player *p = s.player.get();
    const uint32_t channels = orv_player_channels(p);
    std::string lacking;
    bool applied = false;
    for (const uint32_t c : list) {
        // With four channels, a list of 1,5,7 applies to 1 and reports "5,7".
        if (c >= channels) {
            lacking += (lacking.empty() ? "" : ",") + std::to_string(c);
        } else if (solo) {
            orv_player_set_solo(p, c, true);
            applied = true;
        } else {
            orv_player_set_mute(p, c, true);
            s.muted.set(c);
        }
    }
    if (lacking.empty())
        return;
    // A solo list of 1,9 on four channels still solos 1; only 9 alone leads to muting everything,
    // since with no solo set the whole song would be heard.
    const bool silent = solo && !applied;
    if (silent)
        for (uint32_t c = 0; c < channels; c++) {
            orv_player_set_mute(p, c, true);
            s.muted.set(c);
        }
    if (warn)
        report_error(file, std::string(solo ? "--solo " : "--mute ") + lacking +
                               ": no such channel (channels 0.." + std::to_string(channels - 1) +
                               (silent ? "): nothing is heard" : "), left out"));
}

// The order matters: the subsong is chosen before any seek, as positions and times count within
// it, and the repeat count is set before seeking, as a seek runs on to the song's last end. An
// early return closes the player through PlayerPtr.
std::optional<Session> open_session(const std::string &file, const Options &options, uint32_t rate, bool warn,
                                    std::shared_ptr<const std::vector<uint8_t>> module)
{
    if (!module) {
        if (const std::string problem = input_problem(file); !problem.empty()) {
            report_error(file, problem);
            return std::nullopt;
        }
        std::string why;
        module = module_bytes(file, why);
        if (!module) {
            report_error(file, why);
            return std::nullopt;
        }
    }
    orv_player_error error;
    Session s;
    // The session shares ownership of the bytes, so they last as long as it does and can open
    // further players.
    s.module = module;
    s.player.reset(orv_player_open_memory(module->data(), module->size(), rate, options.stereo, &error));
    if (!s.player) {
        // Every refusal of the loader is "Invalid file."; the module check
        // says what is wrong.
        const bool checked = error.code == ORV_PLAYER_ERROR_INVALID && error.reason_text[0] != '\0';
        report_error(file, checked ? error.reason_text : error.message);
        return std::nullopt;
    }
    orv_player *p = s.player.get();
    if (warn)
        warn_of_tempo(file, p);
    if (warn && options.stereo_given && orv_player_stereo(p) != options.stereo &&
        !orv_player_set_stereo(p, options.stereo))
        report_error(file, "--stereo does not apply: an ORV module keeps its own separation (" +
                               std::to_string(orv_player_stereo(p)) + ")");
    if (options.subsong && !orv_player_select_subsong(p, *options.subsong)) {
        const uint32_t count = orv_player_subsong_count(p);
        report_error(file, "no subsong " + std::to_string(*options.subsong) + " (subsongs 0.." +
                               std::to_string(count - 1) + ")");
        return std::nullopt;
    }
    apply_channels(s, file, options.mute, false, warn);
    apply_channels(s, file, options.solo, true, warn);
    // Live and rendered alike, as the player's gain.
    if (options.gain_db != 0 && !s.set_gain_db(options.gain_db) && warn) {
        // set_gain_db() stands before warn in the condition so that the gain is applied even when
        // warnings are off. By now s.gain_db holds the value reached, not the one asked for.
        char text[160];
        std::snprintf(text, sizeof text,
                      "--gain %+.1f dB is beyond the %u %% the player can give; it plays at %u %% (%+.1f dB)",
                      options.gain_db, ORV_PLAYER_MAX_GAIN, ORV_PLAYER_MAX_GAIN, s.gain_db);
        report_error(file, text);
    }
    // A fixed length alone means exactly that long, the song repeating as
    // often as it takes.
    s.repeat = options.repeat.value_or(options.seconds ? ORV_PLAYER_FOREVER : 0);
    // With --seconds 30 and no repeat count this is forever and the frame limit ends the play;
    // with neither option it is 0, a single pass.
    orv_player_set_repeat(p, s.repeat);
    if (options.position) {
        const auto [position, row] = *options.position;
        if (!orv_player_seek_row(p, position, row)) {
            orv_player_state st;
            orv_player_get_state(p, &st);
            report_error(file, "--position " + std::to_string(position) + ":" + std::to_string(row) +
                                   " is not played by subsong " + std::to_string(st.subsong));
            return std::nullopt;
        }
        orv_player_state st;
        orv_player_get_state(p, &st);
        // Both are read back from the player, since a row's time is known only after the seek.
        s.start_frame = st.frame;
        s.start = static_cast<double>(st.frame) / rate;
        s.start_row = options.position;
    }
    if (options.start > 0) {
        s.start = options.start;
        orv_player_seek(p, options.start);
        orv_player_state st;
        orv_player_get_state(p, &st);
        s.start_frame = st.frame;
        // Finished right after the seek means no frame is left to play, with the repeats already
        // taken into account.
        if (st.finished) {
            orv_player_duration d;
            // The length is named only when the song was found to end; otherwise the duration is
            // no true length.
            const std::string length = orv_player_get_duration(p, st.subsong, &d) && d.ended
                                           ? " (" + format_time(d.seconds) + " long)"
                                           : "";
            report_error(file, "--start " + format_time(options.start) +
                                   " is at or beyond the end of subsong " + std::to_string(st.subsong) +
                                   length);
            return std::nullopt;
        }
    }
    if (options.seconds)
        s.frame_limit = static_cast<uint64_t>(std::llround(*options.seconds * rate));
    // Session is move-only because of its player, so it is moved into the optional. Its limit is
    // in frames at the opening rate: 2.5 seconds at 44100 Hz make 110250.
    return s;
}

} // namespace orvplay
