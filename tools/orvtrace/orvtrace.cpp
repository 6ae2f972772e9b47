// orvtrace [--header] MODULE TICKS - plays a module tick by tick without
// mixing and prints, after every tick, one line per played voice:
//   tick ht_PosNr ht_NoteNr ht_Tempo ht_StepWaitFrames voice vc_TrackPeriod
//   vc_InstrPeriod vc_AudioPeriod vc_AudioVolume vc_VoiceVolume vc_Waveform
//   vc_WaveLength vc_FilterPos vc_SquarePos vc_Pan vc_Delta vc_RingAudioPeriod
//   vc_RingDelta vc_PerfCurrent vc_ADSRVolume vc_NoteMaxVolume
// --header prints these names as a first line. Two traces of the same
// module part at the first tick and voice where the replayers differ.
#include "trace_line.h"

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

const char usage_text[] = "Usage: orvtrace [--header] MODULE TICKS\n"
                          "Play MODULE tick by tick without mixing and print, after every tick, one\n"
                          "line of numbers per voice: the tick, the song's position, row, speed and\n"
                          "ticks left in the row, then the voice's number, periods, volumes, wave,\n"
                          "filter and square positions, pan, step, ring modulation, performance-list\n"
                          "position and envelope volume. Two traces of one module part at the first\n"
                          "tick and voice where two replayers differ.\n"
                          "\n"
                          "  --header    print the names of the columns as a first line\n"
                          "  -h, --help  show this help\n"
                          "\n"
                          "Exit status: 0 when the trace was printed, 1 when the module did not load\n"
                          "or the output failed, 2 on a usage error.\n";

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    const bool header = argc > 1 && std::strcmp(argv[1], "--header") == 0;
    argv += header;
    argc -= header;
    unsigned long ticks = 0;
    if (argc != 3 || !parse_ticks(argv[2], ticks)) {
        std::fprintf(
            stderr, "usage: orvtrace [--header] MODULE TICKS\nTry 'orvtrace --help' for more information.\n");
        return 2;
    }
    orv_InitReplayer();
    orv_tune *ht = orv_LoadTune(argv[1], 48000, 1);
    if (!ht)
        return 1;
    if (header)
        std::printf("%s\n", orvtrace::header().c_str());
    orv_InitSubsong(ht, 0);
    for (unsigned long tick = 0; tick < ticks; ++tick) {
        orv_play_irq(ht);
        for (unsigned i = 0; i < ht->ht_Channels; ++i)
            std::printf("%s\n",
                        orvtrace::numbers(orvtrace::line(static_cast<int64_t>(tick), *ht, i)).c_str());
    }
    orv_FreeTune(ht);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
