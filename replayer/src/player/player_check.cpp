// Telling modules from other files, and why one cannot be played, in words
// for people.
#include <cstdio>

#include "module_layout.h"
#include "player_internal.h"

namespace
{

// Null means the reason is no truncation, which sends describe on to its own switch.
const char *truncated_inside(int reason)
{
    switch (reason) {
    case ORV_CHECK_TRUNCATED_HEADER:
        return "the header";
    case ORV_CHECK_TRUNCATED_SUBSONGS:
        return "the subsong list";
    case ORV_CHECK_TRUNCATED_POSITIONS:
        return "the position list";
    case ORV_CHECK_TRUNCATED_TRACKS:
        return "the track data";
    case ORV_CHECK_TRUNCATED_INSTRUMENTS:
        return "the instruments";
    }
    return nullptr;
}

} // namespace

namespace orv
{

// Truncations share one sentence and are handled first; the other reasons each have their own. The
// value is only printed where the message needs a number, and snprintf cuts a long text to size
// and still terminates it.
void describe(int reason, uint32_t value, char *text, size_t size)
{
    const orv_load::Finding f{reason, value};
    if (const char *where = truncated_inside(f.reason)) {
        std::snprintf(text, size, "truncated: the file ends inside %s", where);
        return;
    }
    switch (f.reason) {
    case ORV_CHECK_OK:
        std::snprintf(text, size, "%s", "");
        return;
    case ORV_CHECK_NOT_A_MODULE:
        std::snprintf(text, size, "not an ORV or AHX module");
        return;
    case ORV_CHECK_UNSUPPORTED_VERSION:
        std::snprintf(text, size, "unsupported format version %u", f.value);
        return;
    case ORV_CHECK_TOO_LARGE:
        // Shifting right by 20 turns bytes into whole MiB, rounding down: 3145728 >> 20 is 3.
        std::snprintf(text, size, "too large: more than %d MiB", ORV_PLAYER_MAX_MODULE_SIZE >> 20);
        return;
    case ORV_CHECK_TOO_MANY_CHANNELS:
        std::snprintf(text, size, "too many channels: %u (at most %d)", f.value, ORV_VOICES);
        return;
    case ORV_CHECK_BAD_STEREO:
        std::snprintf(text, size, "stereo separation %u out of range (0 to %d)", f.value,
                      ORV_PLAYER_MAX_STEREO);
        return;
    case ORV_CHECK_NO_POSITIONS:
        std::snprintf(text, size, "no positions: the song is empty");
        return;
    case ORV_CHECK_TOO_MANY_POSITIONS:
        std::snprintf(text, size, "too many positions: %u (at most 1000)", f.value);
        return;
    case ORV_CHECK_TRACK_TOO_LONG:
        std::snprintf(text, size, "tracks too long: %u rows (at most %d)", f.value, ORV_MAX_STEPS);
        return;
    case ORV_CHECK_TOO_MANY_INSTRUMENTS:
        std::snprintf(text, size, "too many instruments: %u (at most 64)", f.value);
        return;
    }
    // Reached by a reason that neither switch lists, so a new code without its own case still gets
    // a text.
    std::snprintf(text, size, "damaged module");
}

int check(const void *data, size_t size, char *text, size_t text_size)
{
    // A null pointer with a nonzero size is answered here and never reaches check_module. Null
    // with size 0 does go through, as an empty input.
    const orv_load::Finding found = !data && size > 0
                                        ? orv_load::Finding{ORV_CHECK_NOT_A_MODULE, 0}
                                        : orv_load::check_module(static_cast<const uint8_t *>(data), size);
    if (text)
        describe(found.reason, found.value, text, text_size);
    return found.reason;
}

} // namespace orv

extern "C" {

int orv_player_probe(const void *head, size_t size)
{
    // Capping comes before the narrowing to 32 bits; a size of 0x100000002 cast directly would
    // become 2 instead of 4.
    const uint32_t length = size < 4 ? static_cast<uint32_t>(size) : 4;
    return orv_load::probe(static_cast<const uint8_t *>(head), length);
}

int orv_player_check(const void *data, size_t size, orv_player_check_result *out)
{
    // Without a result struct the caller still gets the reason, and no text is formatted.
    if (!out)
        return orv::check(data, size, nullptr, 0);
    out->reason = orv::check(data, size, out->text, sizeof out->text);
    return out->reason;
}
}
