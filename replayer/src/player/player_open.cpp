// Opening and closing players, and turning the loaders' messages into
// error codes.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "player_internal.h"
#include "stdout_capture.h"

namespace
{

void set_error(orv_player_error *error, int code, const std::string &message)
{
    if (!error)
        return;
    error->code = code;
    std::snprintf(error->message, sizeof error->message, "%s", message.c_str());
}

// The loaders say what went wrong in a line or two of their own.
int classify(const std::string &message)
{
    if (message.find("Unable to find") != std::string::npos)
        return ORV_PLAYER_ERROR_NOT_FOUND;
    if (message.find("Bad file!") != std::string::npos)
        return ORV_PLAYER_ERROR_NOT_A_FILE;
    if (message.find("Out of memory") != std::string::npos)
        return ORV_PLAYER_ERROR_NO_MEMORY;
    if (message.find("Can't open file") != std::string::npos ||
        message.find("Unable to read") != std::string::npos)
        return ORV_PLAYER_ERROR_READ;
    return ORV_PLAYER_ERROR_INVALID;
}

std::string one_line(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    for (size_t at; (at = text.find('\n')) != std::string::npos;)
        text.replace(at, 1, "; ");
    return text.empty() ? "Invalid file." : text;
}

void read_format(orv_player &p, const uint8_t *head, size_t size)
{
    if (size < 4)
        return;
    std::memcpy(p.format.data(), head, 3);
    p.format_version = head[3];
    if (std::memcmp(head, "THX", 3) == 0)
        std::memcpy(p.format.data(), "AHX", 3);
}

orv_player *open(orv_player *p, uint32_t rate, uint32_t stereo, orv_player_error *error)
{
    static std::once_flag tables;
    std::call_once(tables, orv_InitReplayer);
    p->rate = rate;
    p->stereo = stereo;
    std::string messages;
    p->tune = orv::load_source(*p, messages);
    if (!p->tune) {
        set_error(error, classify(messages), one_line(messages));
        delete p;
        return nullptr;
    }
    p->frame_frames = orv::frames_per_replay_frame(p->tune);
    p->frame.resize(2 * p->frame_frames);
    p->durations.resize(p->tune->ht_SubsongNr + 1u);
    if (p->from_file) {
        uint8_t head[4];
        if (FILE *f = std::fopen(p->path.c_str(), "rb")) {
            read_format(*p, head, std::fread(head, 1, sizeof head, f));
            std::fclose(f);
        }
    } else {
        read_format(*p, p->bytes.data(), p->bytes.size());
    }
    set_error(error, ORV_PLAYER_OK, "");
    return p;
}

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

// A new player whose source set_source fills in, opened; null with the
// error set when the settings are wrong or memory runs out.
template <class SetSource>
orv_player *open_new(uint32_t rate, uint32_t stereo, orv_player_error *error, SetSource set_source)
{
    if (!check_settings(rate, stereo, error))
        return nullptr;
    orv_player *p = new (std::nothrow) orv_player;
    if (!p) {
        set_error(error, ORV_PLAYER_ERROR_NO_MEMORY, "Out of memory!");
        return nullptr;
    }
    try {
        set_source(*p);
        return open(p, rate, stereo, error);
    } catch (const std::bad_alloc &) {
        orv_player_close(p);
        set_error(error, ORV_PLAYER_ERROR_NO_MEMORY, "Out of memory!");
        return nullptr;
    }
}

} // namespace

namespace orv
{

orv_tune *load_source(const orv_player &p, std::string &messages)
{
    StdoutCapture capture;
    orv_tune *ht = nullptr;
    if (p.from_file) {
        ht = orv_LoadTune(p.path.c_str(), p.rate, p.stereo);
    } else {
        ht = orv_LoadTuneMemory(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()), p.rate, p.stereo);
    }
    messages = capture.finish();
    return ht;
}

size_t frames_per_replay_frame(const orv_tune *ht)
{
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
    return open_new(rate, stereo, error, [path](orv_player &p) {
        p.path = path;
        p.from_file = true;
    });
}

orv_player *orv_player_open_memory(const void *data, size_t size, uint32_t rate, uint32_t stereo,
                                   orv_player_error *error)
{
    if (!data && size > 0) {
        set_error(error, ORV_PLAYER_ERROR_ARGUMENT, "No module data.");
        return nullptr;
    }
    if (size > UINT32_MAX) {
        set_error(error, ORV_PLAYER_ERROR_INVALID, "Invalid file.");
        return nullptr;
    }
    return open_new(rate, stereo, error, [data, size](orv_player &p) {
        const uint8_t *bytes = static_cast<const uint8_t *>(data);
        p.bytes.assign(bytes, bytes + size);
    });
}

void orv_player_close(orv_player *player)
{
    if (!player)
        return;
    orv_FreeTune(player->tune);
    orv_FreeTune(player->probe);
    delete player;
}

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

uint32_t orv_player_rate(const orv_player *player)
{
    return player->rate;
}

const char *orv_player_format(const orv_player *player)
{
    return player->format.data();
}

uint32_t orv_player_format_version(const orv_player *player)
{
    return player->format_version;
}

const orv_tune *orv_player_tune(const orv_player *player)
{
    return player->tune;
}
}
