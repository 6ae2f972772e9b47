// The field values behind a fixture's trace, for the stretch of song where
// a change shows first: its course once to the first song end, and one
// second more. The hashes of a trace say where two runs part; these say
// what the recorded run held there. Recorded as traces/<fixture>.values.
#pragma once

#include "song_test_support.h"
#include "trace_line.h"

#include <optional>
#include <string>
#include <vector>

namespace songs
{

struct Values {
    size_t voices = 0;
    std::vector<orvtrace::Line> lines; // per tick, a line for each voice

    size_t ticks() const { return voices == 0 ? 0 : lines.size() / voices; }
    const orvtrace::Line &at(size_t tick, unsigned voice) const { return lines[tick * voices + voice]; }
    bool operator==(const Values &) const = default;
};

// Plays subsong 0 tick by tick without mixing, as the trace does, over the
// stretch named above.
Values trace_values(const Fixture &f);

// The committed text form: comment lines, then for tick 0 each voice's
// whole line, and for every later tick a line for each voice whose fields
// changed: the tick, the voice, and index=value for the fields that did
// (indices into orvtrace::field_names; the song's fields ride with every
// voice), and last "ticks N".
std::string format_values(const std::string &name, const Values &values);
// Null when the text is not in that form.
std::optional<Values> parse_values(const std::string &text);

// "name: recorded A, now B" for each field from first to end that differs.
std::string differing_fields(const orvtrace::Line &recorded, const orvtrace::Line &now, size_t first,
                             size_t end);

} // namespace songs
