// Loading and rendering the song fixtures.
#pragma once

#include "orv_replay.h"
#include "song_fixtures.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace songs
{

struct TuneDeleter {
    void operator()(orv_tune *ht) const { orv_FreeTune(ht); }
};
using TunePtr = std::unique_ptr<orv_tune, TuneDeleter>;

// googletest finds this by argument-dependent lookup and prints a failing parameter by its name
// instead of its raw bytes.
inline void PrintTo(const Fixture &f, std::ostream *os)
{
    *os << f.name;
}

// An unknown name throws, so a misspelt fixture fails the test that asked for it.
inline const Fixture &fixture(const std::string &name)
{
    for (const Fixture &f : all_fixtures())
        if (name == f.name)
            return f;
    throw std::invalid_argument("no fixture " + name);
}

inline std::vector<uint8_t> module_bytes(const Fixture &f)
{
    return modwriter::write(f.build());
}

inline TunePtr load(const Fixture &f)
{
    // The static makes orv_InitReplayer run once in the process, at the first load; the comma
    // expression only gives it a value to hold.
    static const bool tables = (orv_InitReplayer(), true);
    (void)tables;
    const std::vector<uint8_t> bytes = module_bytes(f);
    return TunePtr(orv_LoadTuneMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 48000, 1));
}

// Interleaved stereo output of the given number of replay frames.
inline std::vector<int16_t> render(orv_tune *ht, int frames)
{
    // 960 pairs a frame are 48000 Hz over 50 frames; at 4 bytes a pair, frame 2 starts at byte
    // 7680.
    std::vector<int16_t> out(size_t(frames) * 2 * 960);
    auto *buf = reinterpret_cast<int8_t *>(out.data());
    for (int f = 0; f < frames; ++f)
        orv_DecodeFrame(ht, buf + size_t(f) * 3840, buf + size_t(f) * 3840 + 2, 4);
    return out;
}

// FNV-1a over the samples as little-endian bytes.
inline uint64_t checksum(const std::vector<int16_t> &samples)
{
    uint64_t h = 0xcbf29ce484222325u;
    for (int16_t s : samples) {
        const auto u = static_cast<uint16_t>(s);
        // Low byte first on any host, so recorded sums do not depend on its byte order.
        for (uint8_t byte : {static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>(u >> 8)}) {
            h ^= byte;
            h *= 0x100000001b3u;
        }
    }
    return h;
}

} // namespace songs
