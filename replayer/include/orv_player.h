/*
 * orv_player.h - playing ORV and AHX modules from a program of your own.
 *
 * A player owns one loaded module and turns it into interleaved stereo
 * audio on demand, in pulls of any size. For the same rate and stereo
 * setting the samples are exactly the ones the replayer's own frame
 * function writes. This header is the whole public face of the library: it
 * needs nothing else, and the player itself is opaque.
 *
 * Threads: a player is used by one thread at a time; different players may
 * be used from different threads at once, and opening, checking and
 * probing are safe from any number of threads. Nothing here prints or
 * touches a file descriptor other than the module file it opens.
 *
 * Arguments: every function that takes a player needs an open one (not
 * null), except orv_player_close; pointers for results must not be null
 * unless a function says so.
 *
 * Vocabulary
 *   sample        one signed 16-bit value of one channel.
 *   frame         a sample frame: one left and one right sample, left
 *                 first; the unit of every count and time below (2 int16
 *                 or 2 float values).
 *   tick          one step of the sequencer, 1/(50 x speed multiplier)
 *                 second.
 *   replay frame  1/50 second of output: speed multiplier ticks. Output is
 *                 made a replay frame at a time and handed out in pieces.
 *   row           one step of the song's tracks; it lasts "speed" ticks.
 *   position      one entry of the song's order list; each position plays
 *                 one track per channel for "track length" rows.
 *   channel       one of the module's voices, 0 .. channels - 1.
 *   subsong       a song inside the module: 0 is the main song, 1..n start
 *                 at positions the module lists.
 *   end           the song ends when it runs past its last position, jumps
 *                 back (once the jumping row has played) or sets speed 0.
 *
 * Example: render subsong 0 once to a raw file.
 *
 *     orv_player_error err;
 *     orv_player *p = orv_player_open_file("song.orv", 48000, 1, &err);
 *     if (!p) {
 *         fprintf(stderr, "%s\n", err.message);
 *         return 1;
 *     }
 *     int16_t buf[2 * 4096];
 *     size_t n;
 *     while ((n = orv_player_render(p, buf, 4096)) > 0)
 *         fwrite(buf, 4, n, out);
 *     orv_player_close(p);
 *
 * Link with `pkg-config --cflags --libs orv_replay`, or in CMake with
 * find_package(orv_replay) and the target orv_replay::orv_replay (or
 * orv_replay::orv_replay_static). A project that vendors the sources
 * (add_subdirectory or FetchContent) gets the same two targets; there the
 * library is built alone, needing only CMake and a C++20 compiler.
 */
#ifndef ORV_PLAYER_H
#define ORV_PLAYER_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library is built with hidden names; ORV_API marks the ones it
 * exports. On Windows it imports them from orv_replay.dll: a program that
 * links the static library instead defines ORV_STATIC before including
 * this header (the CMake target orv_replay::orv_replay_static and
 * `pkg-config --static` do). A build for another compiler may define
 * ORV_API beforehand. */
#ifndef ORV_API
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(ORV_STATIC)
#define ORV_API
#elif defined(ORV_BUILD_DLL)
#define ORV_API __declspec(dllexport)
#else
#define ORV_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define ORV_API __attribute__((visibility("default")))
#else
#define ORV_API
#endif
#endif

/* ---- library version ---- */

/* The version of this header. orv_player_version() gives the version of
 * the library actually linked, as major * 10000 + minor * 100 + patch. */
#define ORV_PLAYER_VERSION_MAJOR 1
#define ORV_PLAYER_VERSION_MINOR 1
#define ORV_PLAYER_VERSION_PATCH 0
#define ORV_PLAYER_VERSION                                                                                   \
    (ORV_PLAYER_VERSION_MAJOR * 10000 + ORV_PLAYER_VERSION_MINOR * 100 + ORV_PLAYER_VERSION_PATCH)
ORV_API uint32_t orv_player_version(void);
/* The same as text, "MAJOR.MINOR.PATCH". */
ORV_API const char *orv_player_version_text(void);

/* ---- telling a module from other files ---- */

enum {
    ORV_FORMAT_NONE = 0, /* neither */
    ORV_FORMAT_ORV,      /* the native format, up to 16 channels */
    ORV_FORMAT_AHX       /* the four-channel AHX format */
};

/* The format the first bytes of a file claim, from its four-byte tag
 * alone: fewer than 4 bytes, or null, are ORV_FORMAT_NONE. Whether the
 * file is complete and of a version that plays, orv_player_check says. */
ORV_API int orv_player_probe(const void *head, size_t size);

/* Why a module cannot be played, found from its header, version, counts
 * and section sizes without loading it. The loader refuses exactly the
 * modules the check refuses. */
enum {
    ORV_CHECK_OK = 0,
    ORV_CHECK_NOT_A_MODULE,          /* "not an ORV or AHX module" */
    ORV_CHECK_UNSUPPORTED_VERSION,   /* "unsupported format version 3" */
    ORV_CHECK_TOO_LARGE,             /* more than ORV_PLAYER_MAX_MODULE_SIZE bytes */
    ORV_CHECK_TRUNCATED_HEADER,      /* "truncated: the file ends inside the header" */
    ORV_CHECK_TRUNCATED_SUBSONGS,    /* ... inside the subsong list */
    ORV_CHECK_TRUNCATED_POSITIONS,   /* ... inside the position list */
    ORV_CHECK_TRUNCATED_TRACKS,      /* ... inside the track data */
    ORV_CHECK_TRUNCATED_INSTRUMENTS, /* ... inside the instruments */
    ORV_CHECK_TOO_MANY_CHANNELS,     /* more than 16 */
    ORV_CHECK_BAD_STEREO,            /* a stereo separation above 4 */
    ORV_CHECK_NO_POSITIONS,          /* a song needs at least one position */
    ORV_CHECK_TOO_MANY_POSITIONS,    /* more than 1000 */
    ORV_CHECK_TRACK_TOO_LONG,        /* more than 64 rows */
    ORV_CHECK_TOO_MANY_INSTRUMENTS   /* more than 64 */
};

/* Modules longer than this many bytes are refused unread. */
enum { ORV_PLAYER_MAX_MODULE_SIZE = 4 << 20 };

/* The reason code and a short text for people, in lower case without a
 * final full stop, naming the number where one is wrong ("unsupported
 * format version 3", "too many channels: 20 (at most 16)"); "" for
 * ORV_CHECK_OK. */
typedef struct orv_player_check_result {
    int reason;
    char text[96];
} orv_player_check_result;

/* Checks size bytes at data (null with size 0 is an empty file). Returns
 * the reason; fills out when it is not null. */
ORV_API int orv_player_check(const void *data, size_t size, orv_player_check_result *out);

/* ---- opening and closing ---- */

typedef struct orv_player orv_player;

enum {
    ORV_PLAYER_OK = 0,
    ORV_PLAYER_ERROR_ARGUMENT,   /* null pointer, rate or stereo out of range */
    ORV_PLAYER_ERROR_NOT_FOUND,  /* no such file */
    ORV_PLAYER_ERROR_NOT_A_FILE, /* a directory or another non-file */
    ORV_PLAYER_ERROR_READ,       /* the file could not be opened or read */
    ORV_PLAYER_ERROR_INVALID,    /* not an ORV or AHX module, or damaged */
    ORV_PLAYER_ERROR_NO_MEMORY
};

/* What went wrong: one of the codes above and the loader's own words
 * ("Unable to find 'x.orv'", "Invalid file.", ...), lines joined by "; ".
 * For ORV_PLAYER_ERROR_INVALID, reason and reason_text are what
 * orv_player_check found; otherwise ORV_CHECK_OK and "".
 * message is a diagnostic in English for logs and developers, and may
 * hold a file name's bytes as given: show people reason_text or
 * orv_player_error_text(code) instead. */
typedef struct orv_player_error {
    int code;
    char message[256];
    int reason;
    char reason_text[96];
} orv_player_error;

/* Accepted output rates in Hz; stereo separation 0 (mono) .. 4 (hard). */
enum { ORV_PLAYER_MIN_RATE = 1000, ORV_PLAYER_MAX_RATE = 384000, ORV_PLAYER_MAX_STEREO = 4 };

/* Opens a module file and starts subsong 0. rate is the output rate;
 * stereo is the separation for AHX modules (ORV modules carry their own).
 * error may be null; on success its code is ORV_PLAYER_OK. Returns null on
 * failure. Nothing is printed. */
ORV_API orv_player *orv_player_open_file(const char *path, uint32_t rate, uint32_t stereo,
                                         orv_player_error *error);
/* The same from size bytes at data; the bytes are copied. */
ORV_API orv_player *orv_player_open_memory(const void *data, size_t size, uint32_t rate, uint32_t stereo,
                                           orv_player_error *error);

/* A source of module bytes of the embedder's own (an archive member, a
 * resource): each callback gets the user pointer given to
 * orv_player_open_stream. read is needed; seek and size may be null. */
enum { ORV_SEEK_SET = 0, ORV_SEEK_CUR = 1, ORV_SEEK_END = 2 };
typedef struct orv_player_stream {
    /* Copies up to size bytes to buffer and returns how many, 0 at the end
     * of the module, -1 on an error. */
    ptrdiff_t (*read)(void *user, void *buffer, size_t size);
    /* Moves to offset from whence (ORV_SEEK_*, the values of stdio's
     * SEEK_*); 0 on success, -1 on an error. Called once, to go to the
     * start, before reading. */
    int (*seek)(void *user, int64_t offset, int whence);
    /* The module's size in bytes, or -1 when it is not known. */
    int64_t (*size)(void *user);
} orv_player_stream;
/* Opens a module read to its end through the callbacks, which are not
 * kept: the bytes are copied, and the stream may go once this returns.
 * The same size limit, checks and errors as orv_player_open_memory with
 * those bytes; a size over the limit is refused unread. A failing read or
 * seek gives ORV_PLAYER_ERROR_READ; a null stream or read,
 * ORV_PLAYER_ERROR_ARGUMENT. */
ORV_API orv_player *orv_player_open_stream(const orv_player_stream *stream, void *user, uint32_t rate,
                                           uint32_t stereo, orv_player_error *error);
/* Releases the player. Null does nothing. */
ORV_API void orv_player_close(orv_player *player);

/* A short English name of an error code ("file not found"). */
ORV_API const char *orv_player_error_text(int code);

/* ---- rendering ---- */

/* Writes up to `frames` frames to out and returns how many it wrote. Fewer
 * (and then 0) only once the song has ended as often as the repeat count
 * allows. Null out writes nothing and returns 0. Rendering allocates
 * nothing: the player holds one replay frame from its opening on. */
ORV_API size_t orv_player_render(orv_player *player, int16_t *out, size_t frames);
/* The same as floats: each sample is the int16 sample / 32768, so float
 * output never goes beyond full scale: the mixer saturates the sum (gain
 * included) at the int16 limits, which are -1.0 and 32767/32768 here.
 * orvplay's float output is clipped at the same limits. */
ORV_API size_t orv_player_render_float(orv_player *player, float *out, size_t frames);

/* How often the song plays on past its end: 0 (the default) stops at the
 * first end, n plays it n more times, ORV_PLAYER_FOREVER (or any negative
 * count) never stops. */
enum { ORV_PLAYER_FOREVER = -1 };
ORV_API void orv_player_set_repeat(orv_player *player, int32_t count);

/* ---- subsongs, length, position ---- */

/* Number of subsongs, at least 1. */
ORV_API uint32_t orv_player_subsong_count(const orv_player *player);
/* The position subsong nr starts at (0 for subsong 0), -1 if there is no
 * such subsong. */
ORV_API int32_t orv_player_subsong_start(const orv_player *player, uint32_t nr);
/* Restarts playback at subsong nr; false (nothing changes) if there is
 * none. */
ORV_API bool orv_player_select_subsong(orv_player *player, uint32_t nr);

/* Length of one play of a subsong, found by following the song's course
 * (its rows, speeds, jumps and note delays) without playing it: the
 * current playback is not disturbed. The first call measures every
 * subsong at once and keeps the lengths for later calls; subsongs that
 * share a course share the work. A song that has not ended within
 * ORV_PLAYER_DURATION_CAP seconds reports the cap with ended = false.
 * False if there is no such subsong or memory runs out.
 *
 * Cost: the measure follows rows, not ticks (only a row's first and last
 * ticks, and those up to the end of its note delays, go one by one), and
 * a subsong's measure ends at the cap at the latest. Subsongs that come
 * to a course state another passed share its work; subsongs whose courses
 * never meet each take their own. On a 2.6 GHz core, the slowest module built for it (239
 * subsongs, each at a speed and tick of the replay frame no other takes,
 * in one 16-channel loop that never ends, every row of every channel
 * delaying its note) took about 1 s for all its durations, 4 ms a
 * subsong; modules whose 256 subsongs share their course (16 channels
 * whose every row changes the speed, jumps or delays a note) took under
 * 20 ms. bench/replayer/slow_modules_bench.cpp measures them.
 *
 * Memory: a player takes about 210 KB once open, and no more after its
 * durations (what the measure takes, up to about 6 MB for modules like
 * the slowest above, is freed when it ends); 10,000 open players of a
 * module take about 2 GB. Seeks add their snapshots (orv_player_seek). */
enum { ORV_PLAYER_DURATION_CAP = 3600 };
typedef struct orv_player_duration {
    uint64_t frames;
    double seconds;
    bool ended;
} orv_player_duration;
ORV_API bool orv_player_get_duration(orv_player *player, uint32_t subsong, orv_player_duration *out);

/* Where playback stands. position, row and speed are the sequencer's,
 * which runs up to one replay frame ahead of the frames handed out; frame
 * and seconds count the frames handed out since the subsong started. */
typedef struct orv_player_state {
    uint32_t subsong;
    int32_t position;
    int32_t row;
    int32_t speed; /* ticks per row */
    uint64_t frame;
    double seconds;
    uint32_t ends; /* how often the song has ended so far */
    bool finished; /* render returns 0 from now on */
} orv_player_state;
ORV_API void orv_player_get_state(const orv_player *player, orv_player_state *out);

/* Goes to a time of the current subsong by replaying it silently: the
 * frames rendered next are the ones a render from the start would give
 * after dropping the first seconds x rate frames. Negative times count as
 * 0, times beyond 24 hours as 24 hours.
 *
 * Cost: a replay runs the sequencer and the voices' per-tick updates but
 * makes no samples. The first seek to a time replays from the subsong's
 * start; once the song has come to three ends in a row with the same
 * course (every song that loops does, soon), the rounds after them are
 * skipped whole, exactly. On this project's machines a first seek to 24
 * hours took under 6 ms for every song fixture, benchmark tune and the
 * intro's tune (it took 0.6 to 6 s replaying all of it); a song that never
 * repeats its course replays all the way, about 1.8 s for 24 hours of a
 * 16-channel one. On the way it keeps snapshots of the song and voice state
 * at even steps, 24 hours spread over the snapshots that fit in 4 MB (a
 * snapshot holds what the voices' buffers were filled from, not the
 * buffers): about every 36 s of song for 4 channels, 70 s for 8, 138 s for
 * 16.
 * A later seek into the stretch replayed goes on from the nearest snapshot
 * before it, or from the same place of an earlier round of a periodic
 * song, so it replays at most one step: under 1 ms for every song above
 * (bench/replayer/seek_bench.cpp).
 *
 * Memory: the snapshots, with a table of where each row first begins,
 * take at most 4 MB per player however far the seeks go. They are made
 * only by seeks (and stereo changes, which replay too), never by
 * rendering, are kept for the current subsong and separation, and are
 * freed with the player. */
ORV_API void orv_player_seek(orv_player *player, double seconds);

/* Goes to the first time the current subsong, played from its start with
 * the current repeat count, begins row `row` of position `position`,
 * replaying silently as orv_player_seek does (from the nearest snapshot
 * before the row's first beginning once that stretch has been replayed):
 * the frames rendered next are the ones a render from the start would give
 * from the first tick of that row. False if the song finishes, or
 * ORV_PLAYER_DURATION_CAP seconds pass, before it gets there; playback is
 * then back at the subsong's start. */
ORV_API bool orv_player_seek_row(orv_player *player, uint32_t position, uint32_t row);

/* ---- tempo at the output rate ---- */

/* A tick lasts a whole number of frames, rate / (50 x speed multiplier)
 * rounded down, so at rates that do not divide evenly the song plays a
 * little fast (at 44100 Hz with speed multiplier 4, 220 frames instead of
 * 220.5: 0.23 % fast). Hosts that want to warn read it here. */
typedef struct orv_player_tempo {
    uint32_t tick_frames;     /* frames a tick lasts as played */
    double exact_tick_frames; /* frames the module means: rate / (50 x multiplier) */
    double fast_percent;      /* how much faster than meant it plays; 0 when exact */
} orv_player_tempo;
ORV_API void orv_player_get_tempo(const orv_player *player, orv_player_tempo *out);

/* ---- the module ---- */

/* The output rate in Hz. */
ORV_API uint32_t orv_player_rate(const orv_player *player);
/* "ORV" or "AHX", and the format version from the file's tag (0..1 for
 * ORV, 0..2 for AHX). */
ORV_API const char *orv_player_format(const orv_player *player);
ORV_API uint32_t orv_player_format_version(const orv_player *player);
/* The song's name; "" when it has none. Valid until the player closes.
 * Names are the module's bytes: they may hold any character but zero,
 * and modules write them in ISO-8859-1 (Latin-1), the charset of the
 * modules' home system. */
ORV_API const char *orv_player_name(const orv_player *player);
/* The same name in UTF-8, for display: each byte is its Latin-1
 * character, so a name of 127 bytes takes up to 254. Control characters
 * are kept; a program that prints names should replace them. */
ORV_API const char *orv_player_name_utf8(const orv_player *player);
/* Channels played: 4..16 (AHX: 4). */
ORV_API uint32_t orv_player_channels(const orv_player *player);
/* Entries of the position list, 1..1000. */
ORV_API uint32_t orv_player_positions(const orv_player *player);
/* Rows per track, 0..64. */
ORV_API uint32_t orv_player_track_length(const orv_player *player);
/* Tracks stored, 1..256, track 0 (all empty when the file omits it)
 * included. */
ORV_API uint32_t orv_player_tracks(const orv_player *player);
/* Ticks per replay frame, 1..4 (50 to 200 ticks a second). */
ORV_API uint32_t orv_player_speed_multiplier(const orv_player *player);
/* The position the song goes on at after its end. */
ORV_API uint32_t orv_player_restart(const orv_player *player);
/* Instruments 1..count (0..64); instrument 0 is "no instrument". */
ORV_API uint32_t orv_player_instrument_count(const orv_player *player);
/* The name of instrument nr (1..count); null for any other nr. Its bytes,
 * and in UTF-8, as for the song's name. */
ORV_API const char *orv_player_instrument_name(const orv_player *player, uint32_t nr);
ORV_API const char *orv_player_instrument_name_utf8(const orv_player *player, uint32_t nr);

/* ---- options that can change while playing ---- */

/* Output is made a replay frame ahead: a change of gain, mute or solo is
 * heard from the next replay frame made, within 1/50 s of output. */

/* The output gain in percent of the mixed sum, 0..ORV_PLAYER_MAX_GAIN. It
 * starts as the module's (ORV: from its header; AHX: by separation, 71 %
 * mono .. 100 % hard); -1 goes back to the module's. False (nothing
 * changes) when out of range. */
enum { ORV_PLAYER_MAX_GAIN = 1000 };
ORV_API bool orv_player_set_gain(orv_player *player, int32_t percent);
ORV_API uint32_t orv_player_gain(const orv_player *player);

/* The stereo separation 0..ORV_PLAYER_MAX_STEREO. For AHX modules it can
 * be changed: the output from then on is the one a player opened with the
 * new separation would give at this point (found by a silent replay from
 * the subsong's start, as orv_player_seek does), and the module gain
 * follows it unless orv_player_set_gain set one. ORV modules keep the
 * separation in their header: false, nothing changes. False also when out
 * of range. A change costs a silent replay of the time played so far. */
ORV_API bool orv_player_set_stereo(orv_player *player, uint32_t stereo);
ORV_API uint32_t orv_player_stereo(const orv_player *player);
/* The pan positions (0 left .. 255 right) the separation gives the left
 * and the right channels of each group of four at a subsong's start. */
ORV_API void orv_player_stereo_pans(const orv_player *player, uint32_t *left, uint32_t *right);

/* ---- channels ---- */

/* A muted channel plays on but is not heard; a channel is heard when it is
 * not muted and, if any channel is soloed, it is soloed itself. Both are
 * kept across subsongs and seeks. False (nothing changes) for a channel
 * the module does not play. */
ORV_API bool orv_player_set_mute(orv_player *player, uint32_t channel, bool muted);
ORV_API bool orv_player_set_solo(orv_player *player, uint32_t channel, bool soloed);
/* Clears every mute and solo. */
ORV_API void orv_player_clear_mutes(orv_player *player);
/* True when the channel is played and heard. */
ORV_API bool orv_player_channel_audible(const orv_player *player, uint32_t channel);

/* What a channel sounds like now, for meters: as of the sequencer's last
 * tick (up to one replay frame ahead of the frames handed out). */
typedef struct orv_player_channel {
    uint32_t volume;     /* 0..64, the volume mixed (0 while muted as well) */
    uint32_t note;       /* the track's last note, 1..60, 0 = none yet */
    uint32_t period;     /* the period played, 113..3424 (larger is lower), 0 = none */
    uint32_t instrument; /* 1..instrument count, 0 = none yet */
    uint32_t pan;        /* 0 left .. 128 centre .. 255 right */
    bool muted;          /* muted or left out by a solo */
} orv_player_channel;
/* False (out untouched) for a channel the module does not play. */
ORV_API bool orv_player_get_channel(const orv_player *player, uint32_t channel, orv_player_channel *out);

#ifdef __cplusplus
}
#endif

#endif
