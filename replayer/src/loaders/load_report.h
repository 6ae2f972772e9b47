// Where the loaders' words go. orv_LoadTune prints them on standard output;
// the player collects them, with the kind of failure, for its caller.
#pragma once

namespace orv_load
{

enum class Failure { not_found, not_a_file, read, invalid, no_memory };

struct Sink {
    // One line of text, without its newline; called from the loading thread.
    void (*say)(void *context, Failure failure, const char *line);
    void *context;
};

// Reports one line made from format (no newline in it). A null sink prints
// the line on standard output.
void report(const Sink *sink, Failure failure, const char *format, ...) __attribute__((format(printf, 3, 4)));

} // namespace orv_load
