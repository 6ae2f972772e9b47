/*
 * Plays a fixture tick by tick and boils the replayer's state after each tick down to 16-bit
 * hashes, one for the song and one for each voice. The playing loop hands the tune to a callback,
 * and the hashing is one such callback. The hashes lie in one flat row per tick, song first, which
 * the text form, its parser and the comparison all rely on. The parser takes only what the writer
 * produces, so a damaged recording is refused and not compared.
 */
#include "song_trace.h"

#include "replace_file.h"
#include "trace_line.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace songs
{
namespace
{

// FNV-1a over the fields from first up to, but not including, end. Each value goes in as eight
// bytes, lowest first, so the hash does not depend on the machine's byte order.
uint16_t hash_fields(const orvtrace::Line &line, size_t first, size_t end)
{
    uint64_t h = 0xcbf29ce484222325u;
    for (size_t i = first; i < end; ++i)
        for (int byte = 0; byte < 8; ++byte) {
            h ^= static_cast<uint8_t>(static_cast<uint64_t>(line[i]) >> (8 * byte));
            h *= 0x100000001b3u;
        }
    // Folds all four 16-bit quarters together, so the upper bits of the 64-bit hash count too.
    return static_cast<uint16_t>(h ^ (h >> 16) ^ (h >> 32) ^ (h >> 48));
}

bool parse_hex_hashes(std::string_view hex, std::vector<uint16_t> &out)
{
    if (hex.empty() || hex.size() % 4 != 0)
        return false;
    for (size_t at = 0; at < hex.size(); at += 4) {
        uint16_t value = 0;
        const char *first = hex.data() + at;
        // from_chars takes no sign or prefix here and stops at the first character that is not
        // hex: for "abcx" it ends after three, which the check of ptr catches. Four digits cannot
        // overflow the value.
        const auto [ptr, ec] = std::from_chars(first, first + 4, value, 16);
        if (ec != std::errc() || ptr != first + 4)
            return false;
        out.push_back(value);
    }
    return true;
}

} // namespace

bool play_ticks(const Fixture &f, const std::function<bool(int64_t tick, const orv_tune &ht)> &after)
{
    TunePtr ht = load(f);
    if (!ht)
        return false;
    orv_InitSubsong(ht.get(), 0);
    // At double speed this is 60 * 50 * 2 = 6000 ticks.
    const int64_t ticks = int64_t{trace_seconds} * 50 * ht->ht_SpeedMultiplier;
    for (int64_t tick = 0; tick < ticks; ++tick) {
        orv_play_irq(ht.get());
        if (!after(tick, *ht))
            break;
    }
    // Stopping early at the callback's wish is still a success; false is kept for a fixture that
    // did not load.
    return true;
}

Trace trace_hashes(const Fixture &f)
{
    Trace trace;
    // The result can be ignored: a fixture that does not load leaves the hashes empty, and callers
    // check for that.
    play_ticks(f, [&](int64_t tick, const orv_tune &ht) {
        trace.voices = ht.ht_Channels;
        for (unsigned i = 0; i < trace.voices; ++i) {
            const orvtrace::Line line = orvtrace::line(tick, ht, i);
            // The song's fields are the same in each voice's line, so voice 0's line serves.
            // Hashing starts at field 1 because field 0 is the tick number, which would make every
            // hash differ.
            if (i == 0)
                trace.hashes.push_back(hash_fields(line, 1, orvtrace::song_fields_end));
            trace.hashes.push_back(hash_fields(line, orvtrace::first_voice_field, line.size()));
        }
        return true;
    });
    return trace;
}

std::string format_trace(const std::string &name, const Trace &trace)
{
    std::string text =
        "# " + name + ": " + std::to_string(trace.ticks()) + " ticks of " + std::to_string(trace.voices) +
        " voices; per tick a 16-bit hash of the song's fields of its orvtrace lines, then one of "
        "each voice's own\n";
    char hex[5];
    for (size_t tick = 0; tick < trace.ticks(); ++tick) {
        text += std::to_string(tick);
        for (size_t column = 0; column <= trace.voices; ++column) {
            // Column 0 is the song and column n + 1 is voice n. Only the first two columns get a
            // space before them, so tick 7 of two voices reads "7 00aa 00bb00cc".
            std::snprintf(hex, sizeof hex, "%04x", unsigned{trace.at(tick, static_cast<int>(column))});
            text += (column < 2 ? " " : "") + std::string(hex);
        }
        text += "\n";
    }
    return text;
}

std::optional<Trace> parse_trace(const std::string &text)
{
    Trace trace;
    size_t tick = 0;
    for (const std::string &line : data_lines(text)) {
        // Exactly three words are allowed, and the tick numbers must count up from 0 without a
        // gap. The first line sets the number of voices, and later lines must have as many.
        std::istringstream words(line);
        std::string number, song, voices, more;
        if (!(words >> number >> song >> voices) || words >> more || number != std::to_string(tick) ||
            song.size() != 4 || (tick > 0 && voices.size() != 4 * trace.voices))
            return std::nullopt;
        if (tick == 0)
            trace.voices = voices.size() / 4;
        if (!parse_hex_hashes(song, trace.hashes) || !parse_hex_hashes(voices, trace.hashes))
            return std::nullopt;
        ++tick;
    }
    return trace;
}

std::optional<Parting> first_difference(const Trace &recorded, const Trace &now)
{
    // Ticks are compared before lengths, so a trace that is both shorter and different parts at
    // the difference. Column 0 turns into voice -1, the song.
    const size_t common = std::min(recorded.ticks(), now.ticks());
    for (size_t tick = 0; tick < common; ++tick)
        for (int column = 0; column <= static_cast<int>(now.voices); ++column)
            if (recorded.at(tick, column) != now.at(tick, column))
                return Parting{tick, column - 1};
    if (recorded.ticks() != now.ticks())
        return Parting{common, -1};
    return std::nullopt;
}

} // namespace songs
