// orvtrace MODULE TICKS - plays a module tick by tick without mixing and
// prints, after every tick, one line per played voice:
//   tick ht_PosNr ht_NoteNr ht_Tempo ht_StepWaitFrames voice vc_TrackPeriod
//   vc_InstrPeriod vc_AudioPeriod vc_AudioVolume vc_VoiceVolume vc_Waveform
//   vc_WaveLength vc_FilterPos vc_SquarePos vc_Pan vc_Delta vc_RingAudioPeriod
//   vc_RingDelta vc_PerfCurrent vc_ADSRVolume vc_NoteMaxVolume
// Two traces of the same module part at the first tick and voice where the
// replayers differ.
#include "orv_replay.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace
{

bool parse_ticks(const char *text, unsigned long &ticks)
{
    const char *end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, ticks);
    return ec == std::errc() && ptr == end && ptr != text;
}

void print_voice(unsigned long tick, const orv_tune &ht, unsigned i)
{
    const orv_voice &v = ht.ht_Voices[i];
    std::printf("%lu %d %d %d %d %u %u %u %d %d %u %u %u %d %d %u %u %d %u %d %d %d\n", tick, ht.ht_PosNr,
                ht.ht_NoteNr, ht.ht_Tempo, ht.ht_StepWaitFrames, i, unsigned{v.vc_TrackPeriod},
                unsigned{v.vc_InstrPeriod}, v.vc_AudioPeriod, v.vc_AudioVolume, unsigned{v.vc_VoiceVolume},
                unsigned{v.vc_Waveform}, unsigned{v.vc_WaveLength}, v.vc_FilterPos, v.vc_SquarePos, v.vc_Pan,
                v.vc_Delta, v.vc_RingAudioPeriod, v.vc_RingDelta, v.vc_PerfCurrent, v.vc_ADSRVolume,
                v.vc_NoteMaxVolume);
}

} // namespace

int main(int argc, char **argv)
{
    unsigned long ticks = 0;
    if (argc != 3 || !parse_ticks(argv[2], ticks)) {
        std::fprintf(stderr, "usage: orvtrace MODULE TICKS\n");
        return 2;
    }
    orv_InitReplayer();
    orv_tune *ht = orv_LoadTune(argv[1], 48000, 1);
    if (!ht)
        return 1;
    orv_InitSubsong(ht, 0);
    for (unsigned long tick = 0; tick < ticks; ++tick) {
        orv_play_irq(ht);
        for (unsigned i = 0; i < ht->ht_Channels; ++i)
            print_voice(tick, *ht, i);
    }
    orv_FreeTune(ht);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
