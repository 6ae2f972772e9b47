// Loads a module and plays a few hundred replay frames of every subsong, at
// an output rate chosen from the input, so damaged tunes reach every player.
#include "orv_replay.h"

#include <array>
#include <cstdio>
#include <vector>

namespace
{
constexpr std::array<uint32_t, 6> rates = {48000, 44100, 22050, 8000, 96000, 50};
constexpr int frames_per_subsong = 250;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    orv_InitReplayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint32_t rate = rates[size % rates.size()];
    orv_tune *tune = orv_LoadTuneMemory(data, static_cast<uint32_t>(size), rate, 1);
    if (!tune)
        return 0;
    // One replay frame is rate / 50 stereo frames of 4 bytes.
    std::vector<int8_t> out((rate / 50 + 1) * 4);
    for (uint32_t song = 0; song <= tune->ht_SubsongNr; ++song) {
        orv_InitSubsong(tune, song);
        for (int f = 0; f < frames_per_subsong; ++f)
            orv_DecodeFrame(tune, out.data(), out.data() + 2, 4);
    }
    orv_FreeTune(tune);
    return 0;
}
