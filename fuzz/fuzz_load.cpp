// Feeds raw bytes to the module loader: any file a user may hand us.
#include "orv_replay.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The loader reports refusals on standard output; keep the fuzzer's log readable.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    orv_InitReplayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The stereo argument runs past its range on purpose: 5 is clamped.
    orv_tune *tune = orv_LoadTuneMemory(data, static_cast<uint32_t>(size), 48000, size % 6);
    orv_FreeTune(tune);
    return 0;
}
