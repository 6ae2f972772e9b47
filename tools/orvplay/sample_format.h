// The samples a render writes: 16-bit or float, stereo or mono, and the WAV
// header that describes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvplay
{

struct SampleFormat {
    bool mono = false;
    bool floating = false;

    unsigned channels() const { return mono ? 1 : 2; }
    unsigned bytes_per_frame() const { return channels() * (floating ? 4 : 2); }
};

// The RIFF sizes are 32 bits: the data must stay below 4 GiB.
constexpr uint64_t max_wav_data_bytes = 0xFFFFFFFFull - 50; // beside the largest header
// Written when the length is not known and the output cannot be rewritten
// (a pipe): the largest sizes, which readers take as "up to the end of the
// stream".
constexpr uint32_t streaming_data_bytes = 0xFFFFFFFFu;

// 44 bytes for 16-bit PCM; float data also has the extended format chunk
// and the "fact" chunk that its readers look for.
std::vector<uint8_t> wav_header(const SampleFormat &format, uint32_t rate, uint32_t data_bytes);

// Turns the replayer's interleaved 16-bit stereo frames into the output's
// little-endian bytes, counting the samples at full scale, where the mixer
// saturated (gain included).
class SampleConverter
{
  public:
    explicit SampleConverter(const SampleFormat &format) : format_(format) {}

    void convert(const int16_t *frames, size_t count, std::vector<uint8_t> &out);
    // True when the output bytes are the player's frames as they are: they
    // can be written without converting (count_samples counts them).
    bool unchanged() const;
    void count_samples(const int16_t *frames, size_t count);
    uint64_t clipped() const { return clipped_; }
    uint64_t samples() const { return samples_; } // the mixer's: two a frame

  private:
    SampleFormat format_;
    uint64_t clipped_ = 0;
    uint64_t samples_ = 0;
};

} // namespace orvplay
