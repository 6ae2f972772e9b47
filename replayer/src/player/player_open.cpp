// Opening and closing players: the loaders' words and the kind of failure
// come from their message sink, the reason from the module check.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "exec.h"
#include "loaders.h"
#include "module_layout.h"
#include "player_internal.h"

namespace
{

using orv_load::Failure;

// The loader's lines, joined by "; " and cut to what the error holds.
struct Collected {
    // A load that fails without a word is thus reported as an invalid module.
    Failure failure = Failure::invalid;
    bool any = false;
    char text[sizeof orv_player_error::message] = "";
};

// Called by the loader for each message. The first line decides the kind of failure; later ones
// only add to the text.
void collect(void *context, Failure failure, const char *line)
{
    auto &c = *static_cast<Collected *>(context);
    const size_t used = std::strlen(c.text);
    // When the text is full, one byte is left, so snprintf writes just the terminator again and
    // further lines are dropped. The length used can therefore never pass the end of the buffer.
    std::snprintf(c.text + used, sizeof c.text - used, "%s%s", c.any ? "; " : "", line);
    if (!c.any)
        c.failure = failure;
    c.any = true;
}

int code_of(Failure failure)
{
    switch (failure) {
    case Failure::not_found:
        return ORV_PLAYER_ERROR_NOT_FOUND;
    case Failure::not_a_file:
        return ORV_PLAYER_ERROR_NOT_A_FILE;
    case Failure::read:
        return ORV_PLAYER_ERROR_READ;
    case Failure::no_memory:
        return ORV_PLAYER_ERROR_NO_MEMORY;
    // Invalid shares the return below with any value outside the enumeration.
    case Failure::invalid:
        break;
    }
    return ORV_PLAYER_ERROR_INVALID;
}

// Fills the caller's error, which may be null. It also clears the reason, so a caller that has one
// must set it after this call, not before.
void set_error(orv_player_error *error, int code, const char *message)
{
    if (!error)
        return;
    error->code = code;
    std::snprintf(error->message, sizeof error->message, "%s", message);
    error->reason = ORV_CHECK_OK;
    error->reason_text[0] = 0;
}

// An invalid module also gets the check's reason.
void set_invalid(orv_player_error *error, const void *data, size_t size)
{
    set_error(error, ORV_PLAYER_ERROR_INVALID, "Invalid file.");
    if (error)
        error->reason = orv::check(data, size, error->reason_text, sizeof error->reason_text);
}

// Reads the player's bytes for the check, so it has to run before the player is closed. Failures
// other than an invalid module, such as lack of memory, say nothing about the bytes and get no
// reason.
void set_failure(orv_player_error *error, const Collected &c, const orv_player &p)
{
    set_error(error, code_of(c.failure), c.any ? c.text : "Invalid file.");
    if (error && c.failure == Failure::invalid)
        error->reason =
            orv::check(p.bytes.data(), p.bytes.size(), error->reason_text, sizeof error->reason_text);
}

// Both limits are themselves allowed.
bool check_settings(uint32_t rate, uint32_t stereo, orv_player_error *error)
{
    if (rate < ORV_PLAYER_MIN_RATE || rate > ORV_PLAYER_MAX_RATE) {
        set_error(error, ORV_PLAYER_ERROR_ARGUMENT, "Sample rate out of range.");
        return false;
    }
    if (stereo > ORV_PLAYER_MAX_STEREO) {
        set_error(error, ORV_PLAYER_ERROR_ARGUMENT, "Stereo separation out of range.");
        return false;
    }
    return true;
}

// Loads the bytes the player holds and sets it up for subsong 0.
orv_player *open(orv_player *p, orv_player_error *error)
{
    Collected said;
    const orv_load::Sink sink{collect, &said};
    p->tune = orv_load::load_memory(p->bytes.data(), static_cast<uint32_t>(p->bytes.size()), p->rate,
                                    p->stereo, &sink);
    if (!p->tune) {
        // Closing frees the bytes the error's reason is worked out from, so the error comes first.
        set_failure(error, said, *p);
        orv_player_close(p);
        return nullptr;
    }
    p->replay_frames = orv::frames_per_replay_frame(p->tune);
    // Two samples for each sample frame, left and right.
    p->replay.resize(2 * p->replay_frames);
    // One empty entry for each subsong, the main song included as number 0. The count must match
    // what measure_all returns, since its results are copied over these entries.
    p->durations.resize(p->tune->ht_SubsongNr + 1u);
    const bool ahx =
        orv_load::probe(p->bytes.data(), static_cast<uint32_t>(p->bytes.size())) == ORV_FORMAT_AHX;
    std::memcpy(p->format.data(), ahx ? "AHX" : "ORV", 3);
    p->format_version = p->bytes[3];
    // This can run out of memory with the tune already loaded. The exception goes up to open_new,
    // which closes the player and the tune with it.
    orv::convert_names(*p);
    set_error(error, ORV_PLAYER_OK, "");
    return p;
}

// A new player whose bytes fill_bytes provides (false after setting the
// error), opened; null with the error set when the settings are wrong or
// memory runs out.
template <class FillBytes>
orv_player *open_new(uint32_t rate, uint32_t stereo, orv_player_error *error, FillBytes fill_bytes)
{
    if (!check_settings(rate, stereo, error))
        return nullptr;
    orv_player *p = new (std::nothrow) orv_player;
    if (!p) {
        set_error(error, ORV_PLAYER_ERROR_NO_MEMORY, "Out of memory!");
        return nullptr;
    }
    p->rate = rate;
    p->stereo = stereo;
    try {
        if (!fill_bytes(*p)) {
            orv_player_close(p);
            return nullptr;
        }
        return open(p, error);
    } catch (const std::bad_alloc &) {
        orv_player_close(p);
        set_error(error, ORV_PLAYER_ERROR_NO_MEMORY, "Out of memory!");
        return nullptr;
    }
}

// Frees an AllocVec buffer on every way out of a scope.
struct Buffer {
    uint8_t *data;
    ~Buffer() { FreeVec(data); }
};

} // namespace

namespace orv
{

void build_tables()
{
    // One flag for every player, so the tables are never rebuilt while
    // another player renders from them.
    static std::once_flag tables;
    std::call_once(tables, orv_InitReplayer);
}

size_t frames_per_replay_frame(const orv_tune *ht)
{
    // The divisions drop their remainders, and multiplying back makes the frame a whole number of
    // equally long ticks. At 44100 Hz, 44100 / 50 is 882; with a multiplier of 4 each tick gets
    // 220 sample frames and the replay frame 880, not 882.
    return ht->ht_Frequency / 50 / ht->ht_SpeedMultiplier * ht->ht_SpeedMultiplier;
}

} // namespace orv

extern "C" {

orv_player *orv_player_open_file(const char *path, uint32_t rate, uint32_t stereo, orv_player_error *error)
{
    if (!path) {
        set_error(error, ORV_PLAYER_ERROR_ARGUMENT, "No file name.");
        return nullptr;
    }
    return open_new(rate, stereo, error, [path, error](orv_player &p) {
        Collected said;
        const orv_load::Sink sink{collect, &said};
        uint32_t length = 0;
        // The player takes its own copy below, so this buffer is freed when the lambda ends, also
        // when that copy throws.
        const Buffer file{orv_load::read_file(path, length, &sink)};
        if (!file.data) {
            // The only refusal before reading is of a file too large.
            set_error(error, code_of(said.failure), said.text);
            if (error && said.failure == Failure::invalid) {
                // There are no bytes to run the check on, so the reason is set directly.
                error->reason = ORV_CHECK_TOO_LARGE;
                orv::describe(ORV_CHECK_TOO_LARGE, 0, error->reason_text, sizeof error->reason_text);
            }
            return false;
        }
        p.bytes.assign(file.data, file.data + length);
        return true;
    });
}

orv_player *orv_player_open_memory(const void *data, size_t size, uint32_t rate, uint32_t stereo,
                                   orv_player_error *error)
{
    // Null with size 0 passes as an empty module and is left to the loader to judge.
    if (!data && size > 0) {
        set_error(error, ORV_PLAYER_ERROR_ARGUMENT, "No module data.");
        return nullptr;
    }
    // Tested before anything is allocated or copied, and ahead of the settings: a module that is
    // too large is reported as such even when the rate is wrong too.
    if (size > ORV_PLAYER_MAX_MODULE_SIZE) {
        set_invalid(error, data, size);
        return nullptr;
    }
    return open_new(rate, stereo, error, [data, size](orv_player &p) {
        const uint8_t *bytes = static_cast<const uint8_t *>(data);
        p.bytes.assign(bytes, bytes + size);
        return true;
    });
}

orv_player *orv_player_open_stream(const orv_player_stream *stream, void *user, uint32_t rate,
                                   uint32_t stereo, orv_player_error *error)
{
    if (!stream || !stream->read) {
        set_error(error, ORV_PLAYER_ERROR_ARGUMENT, "No stream.");
        return nullptr;
    }
    return open_new(rate, stereo, error, [stream, user, error](orv_player &p) {
        // One byte beyond the limit tells a module that is too large, as
        // its size would in memory.
        constexpr size_t cap = size_t{ORV_PLAYER_MAX_MODULE_SIZE} + 1;
        // A missing size callback or a negative answer means the size is unknown. The announced
        // size serves only to refuse early; the loop below reads to the stream's end whatever was
        // announced.
        const int64_t announced = stream->size ? stream->size(user) : -1;
        if (announced > ORV_PLAYER_MAX_MODULE_SIZE) {
            const uint8_t none = 0;
            // Nothing has been read yet, so the check gets a single dummy byte with the announced
            // size. It must therefore refuse by size before it looks at the data.
            set_invalid(error, &none, static_cast<size_t>(announced));
            return false;
        }
        // Without a seek callback, reading starts wherever the stream stands.
        if (stream->seek && stream->seek(user, 0, ORV_SEEK_SET) != 0) {
            set_error(error, ORV_PLAYER_ERROR_READ, "Cannot seek to the start of the stream.");
            return false;
        }
        size_t have = 0;
        for (;;) {
            // At this point the bytes held are at most the limit, so at least one byte is asked
            // for, and a read of 0 can only mean the end.
            const size_t want = std::min<size_t>(cap - have, 65536);
            p.bytes.resize(have + want);
            const ptrdiff_t got = stream->read(user, p.bytes.data() + have, want);
            // The sign is tested first, as the cast would turn a negative count into a huge one. A
            // count above what was asked for would put the total past the end of the buffer.
            if (got < 0 || static_cast<size_t>(got) > want) {
                set_error(error, ORV_PLAYER_ERROR_READ, "Read error.");
                return false;
            }
            // Short reads are fine: the next round resizes from the new total and goes on right
            // behind it.
            have += static_cast<size_t>(got);
            if (have > ORV_PLAYER_MAX_MODULE_SIZE) {
                set_invalid(error, p.bytes.data(), have);
                return false;
            }
            if (got == 0)
                break;
        }
        // Cuts off the part made ready for the last read. Far from the limit, a module of 1000
        // bytes read in one go leaves 1000 + 65536 bytes here, of which only the first 1000 are
        // its own.
        p.bytes.resize(have);
        return true;
    });
}

// Also ends players whose opening failed, so the tune may still be null when it is handed on. The
// names and format text given out by the getters are gone after this.
void orv_player_close(orv_player *player)
{
    if (!player)
        return;
    orv_FreeTune(player->tune);
    delete player;
}

// The texts are constants, valid without a player; a code not listed gets the last one.
const char *orv_player_error_text(int code)
{
    switch (code) {
    case ORV_PLAYER_OK:
        return "no error";
    case ORV_PLAYER_ERROR_ARGUMENT:
        return "bad argument";
    case ORV_PLAYER_ERROR_NOT_FOUND:
        return "file not found";
    case ORV_PLAYER_ERROR_NOT_A_FILE:
        return "not a file";
    case ORV_PLAYER_ERROR_READ:
        return "file cannot be read";
    case ORV_PLAYER_ERROR_INVALID:
        return "not a valid module";
    case ORV_PLAYER_ERROR_NO_MEMORY:
        return "out of memory";
    }
    return "unknown error";
}
}
