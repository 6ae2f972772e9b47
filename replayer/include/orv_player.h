/*
 * orv_player.h - playing ORV and AHX modules from a program of your own.
 *
 * A player owns one loaded tune and turns it into interleaved stereo audio
 * on demand, in pulls of any size. It is a thin layer over orv_DecodeFrame:
 * for the same rate and stereo setting the samples are exactly the ones
 * orv_DecodeFrame writes. A player is used by one thread at a time; players
 * are independent of each other. The first open builds the replayer's
 * tables (orv_InitReplayer), so open one before other threads use the
 * replayer directly.
 *
 * Vocabulary
 *   sample    one signed 16-bit value of one channel.
 *   frame     one left and one right sample, left first: the unit of every
 *             count and position below (2 int16 or 2 float values).
 *   tick      one step of the sequencer, 1/(50 x speed multiplier) second.
 *   row       one step of the song's tracks; it lasts "speed" ticks.
 *   position  one entry of the song's order list; each position plays one
 *             track per channel for "track length" rows.
 *   subsong   a song inside the module: 0 is the main song, 1..n start at
 *             positions the module lists.
 *   end       the song ends when it runs past its last position, jumps
 *             back (once the jumping row has played) or sets speed 0.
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
 * Link with `pkg-config --cflags --libs orv_replay`.
 */
#ifndef ORV_PLAYER_H
#define ORV_PLAYER_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "orv_replay.h"

#ifdef __cplusplus
extern "C" {
#endif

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
 * ("Unable to find 'x.orv'", "Invalid file.", ...), lines joined by "; ". */
typedef struct orv_player_error {
    int code;
    char message[256];
} orv_player_error;

/* Accepted output rates in Hz; stereo separation 0 (mono) .. 4 (hard). */
enum { ORV_PLAYER_MIN_RATE = 1000, ORV_PLAYER_MAX_RATE = 384000, ORV_PLAYER_MAX_STEREO = 4 };

/* Opens a module and starts subsong 0. stereo only matters for AHX
 * modules; ORV modules carry their own. error may be null. Nothing is
 * printed: the loader's messages end up in error->message. Not safe to
 * call while another thread writes to stdout (the loader's words are
 * captured from it). */
orv_player *orv_player_open_file(const char *path, uint32_t rate, uint32_t stereo, orv_player_error *error);
/* The same from a module in memory; the bytes are copied. */
orv_player *orv_player_open_memory(const void *data, size_t size, uint32_t rate, uint32_t stereo,
                                   orv_player_error *error);
/* Null does nothing. */
void orv_player_close(orv_player *player);

/* A short English name of an error code. */
const char *orv_player_error_text(int code);

/* Writes up to `frames` frames to out and returns how many it wrote. Fewer
 * (and then 0) only once the song has ended as often as the repeat count
 * allows. */
size_t orv_player_render(orv_player *player, int16_t *out, size_t frames);
/* The same as floats: each sample is the int16 sample / 32768. */
size_t orv_player_render_float(orv_player *player, float *out, size_t frames);

/* How often the song plays on past its end: 0 (the default) stops at the
 * first end, n plays it n more times, ORV_PLAYER_FOREVER never stops. */
enum { ORV_PLAYER_FOREVER = -1 };
void orv_player_set_repeat(orv_player *player, int32_t count);

/* Number of subsongs, at least 1. */
uint32_t orv_player_subsong_count(const orv_player *player);
/* Restarts playback at subsong nr; false (nothing changes) if there is
 * none. */
bool orv_player_select_subsong(orv_player *player, uint32_t nr);

/* Length of one play of a subsong, found by playing it silently on a
 * second copy of the tune (the current playback is not disturbed). A song
 * that has not ended within ORV_PLAYER_DURATION_CAP seconds reports the
 * cap with ended = false. */
enum { ORV_PLAYER_DURATION_CAP = 3600 };
typedef struct orv_player_duration {
    uint64_t frames;
    double seconds;
    bool ended;
} orv_player_duration;
bool orv_player_get_duration(orv_player *player, uint32_t subsong, orv_player_duration *out);

/* Where playback stands. position, row and speed are the sequencer's,
 * which runs up to one replay frame (1/50 s) ahead of the frames handed
 * out; frame and seconds count the frames handed out since the subsong
 * started. */
typedef struct orv_player_state {
    uint32_t subsong;
    int32_t position;
    int32_t row;
    int32_t speed;
    uint64_t frame;
    double seconds;
    uint32_t ends; /* how often the song has ended so far */
    bool finished; /* render returns 0 from now on */
} orv_player_state;
void orv_player_get_state(const orv_player *player, orv_player_state *out);

/* Goes to a time of the current subsong by replaying it silently from its
 * start: the frames rendered next are the ones a render from the start
 * would give after dropping the first seconds x rate frames. Negative
 * times count as 0, times beyond 24 hours as 24 hours. */
void orv_player_seek(orv_player *player, double seconds);

/* The output rate, the module's format ("ORV" or "AHX") and format
 * version, and the tune for inspection (names, counts, voices). Do not
 * change the tune. */
uint32_t orv_player_rate(const orv_player *player);
const char *orv_player_format(const orv_player *player);
uint32_t orv_player_format_version(const orv_player *player);
const orv_tune *orv_player_tune(const orv_player *player);

#ifdef __cplusplus
}
#endif

#endif
