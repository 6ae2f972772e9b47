// One orvtrace line: the numbers orvtrace prints for a voice after a tick,
// and their names, for the tool and for the tests that compare traces.
#pragma once

#include "orv_replay.h"

#include <array>
#include <cstdint>
#include <string>

namespace orvtrace
{

// The tick, the song's state, the voice's number, then the voice's state.
constexpr std::array<const char *, 22> field_names = {
    "tick",           "ht_PosNr",        "ht_NoteNr",          "ht_Tempo",       "ht_StepWaitFrames",
    "voice",          "vc_TrackPeriod",  "vc_InstrPeriod",     "vc_AudioPeriod", "vc_AudioVolume",
    "vc_VoiceVolume", "vc_Waveform",     "vc_WaveLength",      "vc_FilterPos",   "vc_SquarePos",
    "vc_Pan",         "vc_Delta",        "vc_RingAudioPeriod", "vc_RingDelta",   "vc_PerfCurrent",
    "vc_ADSRVolume",  "vc_NoteMaxVolume"};
// Fields 1 up to here are the song's; from first_voice_field on the voice's own.
constexpr size_t song_fields_end = 5;
constexpr size_t first_voice_field = 6;

using Line = std::array<int64_t, field_names.size()>;

Line line(int64_t tick, const orv_tune &ht, unsigned voice);

// The numbers separated by single spaces; the names the same way.
std::string numbers(const Line &line);
std::string header();
// "name=value" for the fields from first to end.
std::string labelled(const Line &line, size_t first = 0, size_t end = field_names.size());

} // namespace orvtrace
