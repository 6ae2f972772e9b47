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

// Any WAV orvplay writes (PCM or float, mono or stereo, with or without a
// fact chunk): the format chunk's fields and the data bytes. Every chunk
// size must agree with the file, or with a stream ("up to the end") when
// the RIFF and data sizes are 0xFFFFFFFF.
struct WavData {
    uint32_t format = 0, channels = 0, rate = 0, bits = 0;
    bool streaming = false;
    std::string data;
};
std::string read_wav_data(const std::string &bytes, WavData &wav);
