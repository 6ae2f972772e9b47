#include "load_report.h"

#include <cstdarg>
#include <cstdio>

namespace orv_load
{

void report(const Sink *sink, Failure failure, const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (sink) {
        // The player keeps less than this; a longer line is cut there anyway.
        sink->say(sink->context, failure, line);
        return;
    }
    // One stdio call per line when it fits, so lines of other threads do
    // not cut into it.
    if (length >= 0 && static_cast<size_t>(length) < sizeof line) {
        std::printf("%s\n", line);
        return;
    }
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
}

} // namespace orv_load
