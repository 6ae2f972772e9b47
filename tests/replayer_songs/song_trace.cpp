#include "song_trace.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace songs
{
namespace
{

constexpr size_t ticks_per_line = 32;

uint16_t hash_tick(int64_t tick, const orv_tune &ht)
{
    uint64_t h = 0xcbf29ce484222325u;
    for (int i = 0; i < ht.ht_Channels; ++i)
        for (int64_t value : trace_fields(tick, ht, i))
            for (int byte = 0; byte < 8; ++byte) {
                h ^= static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * byte));
                h *= 0x100000001b3u;
            }
    return static_cast<uint16_t>(h ^ (h >> 16) ^ (h >> 32) ^ (h >> 48));
}

bool parse_hex_hashes(const std::string &hex, std::vector<uint16_t> &out)
{
    if (hex.empty() || hex.size() % 4 != 0 || hex.size() > 4 * ticks_per_line)
        return false;
    for (size_t at = 0; at < hex.size(); at += 4) {
        uint16_t value = 0;
        const char *first = hex.data() + at;
        const auto [ptr, ec] = std::from_chars(first, first + 4, value, 16);
        if (ec != std::errc() || ptr != first + 4)
            return false;
        out.push_back(value);
    }
    return true;
}

} // namespace

std::vector<int64_t> trace_fields(int64_t tick, const orv_tune &ht, int voice)
{
    const orv_voice &v = ht.ht_Voices[voice];
    return {tick,
            ht.ht_PosNr,
            ht.ht_NoteNr,
            ht.ht_Tempo,
            ht.ht_StepWaitFrames,
            voice,
            v.vc_TrackPeriod,
            v.vc_InstrPeriod,
            v.vc_AudioPeriod,
            v.vc_AudioVolume,
            v.vc_VoiceVolume,
            v.vc_Waveform,
            v.vc_WaveLength,
            v.vc_FilterPos,
            v.vc_SquarePos,
            v.vc_Pan,
            v.vc_Delta,
            v.vc_RingAudioPeriod,
            v.vc_RingDelta,
            v.vc_PerfCurrent,
            v.vc_ADSRVolume,
            v.vc_NoteMaxVolume};
}

std::vector<uint16_t> trace_hashes(const Fixture &f)
{
    TunePtr ht = load(f);
    if (!ht)
        return {};
    orv_InitSubsong(ht.get(), 0);
    const int64_t ticks = int64_t{trace_seconds} * 50 * ht->ht_SpeedMultiplier;
    std::vector<uint16_t> hashes;
    hashes.reserve(size_t(ticks));
    for (int64_t tick = 0; tick < ticks; ++tick) {
        orv_play_irq(ht.get());
        hashes.push_back(hash_tick(tick, *ht));
    }
    return hashes;
}

std::string format_trace(const std::string &name, const std::vector<uint16_t> &hashes)
{
    std::string text = "# " + name + ": " + std::to_string(hashes.size()) +
                       " ticks, a 16-bit hash of each tick's orvtrace lines\n";
    char hex[5];
    for (size_t tick = 0; tick < hashes.size(); ++tick) {
        if (tick % ticks_per_line == 0)
            text += (tick ? "\n" : "") + std::to_string(tick) + " ";
        std::snprintf(hex, sizeof hex, "%04x", unsigned{hashes[tick]});
        text += hex;
    }
    return hashes.empty() ? text : text + "\n";
}

std::optional<std::vector<uint16_t>> parse_trace(const std::string &text)
{
    std::vector<uint16_t> hashes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t space = line.find(' ');
        if (space == std::string::npos || line.substr(0, space) != std::to_string(hashes.size()) ||
            !parse_hex_hashes(line.substr(space + 1), hashes))
            return std::nullopt;
    }
    return hashes;
}

std::optional<size_t> first_difference(const std::vector<uint16_t> &recorded,
                                       const std::vector<uint16_t> &now)
{
    const size_t common = std::min(recorded.size(), now.size());
    for (size_t tick = 0; tick < common; ++tick)
        if (recorded[tick] != now[tick])
            return tick;
    if (recorded.size() != now.size())
        return common;
    return std::nullopt;
}

} // namespace songs
