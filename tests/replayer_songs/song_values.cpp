/*
 * Records the full field values behind the hashes and keeps them as text that holds only changes.
 * Writing compares each voice's line with the one a tick earlier; reading does the reverse,
 * carrying a current line per voice forward and storing a copy for each tick. Both sides share one
 * rule for which fields may stand with which voice, so the reader refuses what the writer would
 * not produce. A closing tick count is needed because ticks without a change leave no line.
 */
#include "song_values.h"

#include "replace_file.h"
#include "song_trace.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace songs
{
namespace
{

// The tick and voice columns are the line's place, not its state.
bool is_state(size_t field)
{
    return field != 0 && field != 5;
}

// The song's fields are the same in every voice's line: written with voice 0.
bool written_with(size_t field, unsigned voice)
{
    // Keeps a song field from being written once per voice; the parser uses the same test to
    // refuse one given with another voice than 0.
    return is_state(field) && (voice == 0 || field >= orvtrace::song_fields_end);
}

// The whole text must be the number: "7x", an empty text, a leading plus and a value too large for
// 64 bits all fail.
bool parse_number(std::string_view text, int64_t &out)
{
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

} // namespace

Values trace_values(const Fixture &f)
{
    Values values;
    int64_t end = -1; // the last tick, once the song has ended
    play_ticks(f, [&](int64_t tick, const orv_tune &ht) {
        values.voices = ht.ht_Channels;
        for (unsigned i = 0; i < values.voices; ++i)
            values.lines.push_back(orvtrace::line(tick, ht, i));
        // Recording goes on for one more second after the song's end is first seen. With one tick
        // a frame and the end seen at tick 100, tick 150 is the last one kept. If the end is not
        // reached, end stays -1, no tick equals it, and the full length is recorded.
        if (ht.ht_SongEndReached && end < 0)
            end = tick + int64_t{50} * ht.ht_SpeedMultiplier;
        return tick != end;
    });
    return values;
}

std::string format_values(const std::string &name, const Values &values)
{
    std::ostringstream out;
    out << "# " << name << ": the orvtrace fields of " << values.ticks() << " ticks of " << values.voices
        << " voices; tick 0 whole, then only the fields that changed (the song's with voice 0)\n"
           "# tick voice field=value, fields:";
    for (size_t i = 0; i < orvtrace::field_names.size(); ++i)
        if (is_state(i))
            out << ' ' << i << '=' << orvtrace::field_names[i];
    out << '\n';
    for (size_t tick = 0; tick < values.ticks(); ++tick)
        for (unsigned v = 0; v < values.voices; ++v) {
            const orvtrace::Line &now = values.at(tick, v);
            std::string fields;
            // Tick 0 is tested first, so the line of the tick before is not looked up when there
            // is none.
            for (size_t i = 0; i < now.size(); ++i)
                if (written_with(i, v) && (tick == 0 || now[i] != values.at(tick - 1, v)[i]))
                    fields += ' ' + std::to_string(i) + '=' + std::to_string(now[i]);
            if (!fields.empty())
                out << tick << ' ' << v << fields << '\n';
        }
    out << "ticks " << values.ticks() << '\n';
    return out.str();
}

std::optional<Values> parse_values(const std::string &text)
{
    Values values;
    std::vector<orvtrace::Line> state; // each voice's line at the tick being read
    size_t tick = 0;                   // the tick being read
    int64_t last_voice = -1;           // the last voice read at that tick
    // Stores the state as it stands for each tick before upto, then leaves tick at upto. It must
    // run before the changes of a new tick are applied, or the ticks between would get values from
    // the future. With changes at ticks 2 and 5, reading the line for 5 first stores ticks 2, 3
    // and 4.
    const auto emit_until = [&](size_t upto) {
        for (; tick < upto; ++tick, last_voice = -1)
            for (orvtrace::Line &line : state) {
                line[0] = static_cast<int64_t>(tick);
                std::copy(state[0].begin() + 1, state[0].begin() + orvtrace::song_fields_end,
                          line.begin() + 1);
                values.lines.push_back(line);
            }
    };
    for (const std::string &line : data_lines(text)) {
        std::istringstream words(line);
        std::string first, second, word;
        int64_t at = 0, voice = 0;
        if (!(words >> first >> second))
            return std::nullopt;
        if (first == "ticks") {
            // Once a voice is known, the count must go past the tick being read: after a line for
            // tick 3 it is at least 4. With no voices, "ticks 0" is the form of empty values.
            if (!parse_number(second, at) || at < static_cast<int64_t>(tick) + (state.empty() ? 0 : 1) ||
                words >> word)
                return std::nullopt;
            emit_until(static_cast<size_t>(at));
            values.voices = state.size();
            return values;
        }
        if (!parse_number(first, at) || !parse_number(second, voice) || at < static_cast<int64_t>(tick) ||
            voice < 0 || voice >= ORV_VOICES)
            return std::nullopt;
        if (at == 0) {
            // Tick 0 names every voice, in order, whole.
            if (voice != static_cast<int64_t>(state.size()))
                return std::nullopt;
            state.push_back(orvtrace::Line{});
            state.back()[5] = voice;
        } else {
            // Tick 0 fixes the number of voices; later ticks cannot add one.
            if (state.empty() || voice >= static_cast<int64_t>(state.size()))
                return std::nullopt;
            if (static_cast<size_t>(at) > tick)
                emit_until(static_cast<size_t>(at));
        }
        // Within a tick the voices must rise, so none comes twice. Moving to a new tick sets
        // last_voice back to -1. Tick 0 needs no such test, as its voices were checked against the
        // size of state.
        if (voice <= last_voice && at > 0)
            return std::nullopt;
        last_voice = voice;
        while (words >> word) {
            const size_t eq = word.find('=');
            int64_t field = 0, value = 0;
            // The field's range is checked before it is cast and used as an index.
            if (eq == std::string::npos || !parse_number(std::string_view(word).substr(0, eq), field) ||
                field < 0 || static_cast<size_t>(field) >= orvtrace::field_names.size() ||
                !written_with(static_cast<size_t>(field), static_cast<unsigned>(voice)) ||
                !parse_number(std::string_view(word).substr(eq + 1), value))
                return std::nullopt;
            state[static_cast<size_t>(voice)][static_cast<size_t>(field)] = value;
        }
    }
    return std::nullopt; // no closing count
}

std::string differing_fields(const orvtrace::Line &recorded, const orvtrace::Line &now, size_t first,
                             size_t end)
{
    std::string text;
    for (size_t i = first; i < end; ++i)
        if (recorded[i] != now[i])
            text += "\n    " + std::string(orvtrace::field_names[i]) + ": recorded " +
                    std::to_string(recorded[i]) + ", now " + std::to_string(now[i]);
    return text;
}

} // namespace songs
