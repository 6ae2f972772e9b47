// A strict reader of the WAV files orvplay writes: every size must agree
// with the file, and the format must be 16-bit PCM stereo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Wav {
    uint32_t rate = 0;
    std::vector<int16_t> samples; // interleaved left, right
};

// Empty error on success.
std::string read_wav(const std::string &path, Wav &wav);
