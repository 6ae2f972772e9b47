/*
 * Takes a snapshot of the song and one voice as a flat array of integers and turns it into text.
 * The array's order is the contract: line fills it by position, and header and labelled take their
 * names from field_names at the same positions.
 */
#include "trace_line.h"

namespace orvtrace
{

Line line(int64_t tick, const orv_tune &ht, unsigned voice)
{
    const orv_voice &v = ht.ht_Voices[voice];
    // A new field needs its place in both lists; swapped values would still compile and print
    // under the wrong names.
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

std::string numbers(const Line &line)
{
    std::string text;
    for (int64_t value : line)
        text += (text.empty() ? "" : " ") + std::to_string(value);
    return text;
}

std::string header()
{
    std::string text;
    for (const char *name : field_names)
        text += (text.empty() ? "" : " ") + std::string(name);
    return text;
}

// end is exclusive and must not exceed the field count, as the indexing is unchecked. Fields 1 to
// 5 give four pairs, from ht_PosNr to ht_StepWaitFrames; equal bounds give an empty text.
std::string labelled(const Line &line, size_t first, size_t end)
{
    std::string text;
    for (size_t i = first; i < end; ++i)
        text += (i == first ? "" : " ") + std::string(field_names[i]) + "=" + std::to_string(line[i]);
    return text;
}

} // namespace orvtrace
