// The audio the intro hands to its sound device, rendered directly: the
// module loaded as the intro loads it, then replay frames from
// orv_DecodeFrame, raw signed 16-bit stereo in the machine's order.
//   decode_frames MODULE FRAMES OUT
#include "orv_replay.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: decode_frames MODULE FRAMES OUT\n");
        return 2;
    }
    const long frames = std::strtol(argv[2], nullptr, 10);
    orv_InitReplayer();
    orv_tune *tune = orv_LoadTune(argv[1], 48000, 1);
    if (!tune)
        return 1;
    orv_InitSubsong(tune, 0);
    FILE *out = std::fopen(argv[3], "wb");
    std::vector<int8_t> buffer(3840);
    bool ok = out != nullptr;
    for (long k = 0; ok && k < frames; ++k) {
        orv_DecodeFrame(tune, buffer.data(), buffer.data() + 2, 4);
        ok = std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
    }
    if (out && std::fclose(out) != 0)
        ok = false;
    orv_FreeTune(tune);
    if (!ok)
        std::fprintf(stderr, "decode_frames: cannot write %s\n", argv[3]);
    return ok ? 0 : 1;
}
