// What the seek tests share: players closed with their scope, renders, the
// stretch of a render from a frame on, and seeks to an exact frame.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "orv_player.h"

namespace seeks
{

struct Closer {
    void operator()(orv_player *p) const { orv_player_close(p); }
};
using Player = std::unique_ptr<orv_player, Closer>;

inline std::vector<int16_t> render(orv_player *p, size_t frames)
{
    std::vector<int16_t> out(2 * frames);
    out.resize(2 * orv_player_render(p, out.data(), frames));
    return out;
}

// Up to frames sample frames of a render from sample frame `from` on.
inline std::vector<int16_t> slice(const std::vector<int16_t> &all, uint64_t from, size_t frames)
{
    const size_t begin = std::min(all.size(), static_cast<size_t>(2 * from));
    const size_t end = std::min(all.size(), begin + 2 * frames);
    return {all.begin() + static_cast<std::ptrdiff_t>(begin), all.begin() + static_cast<std::ptrdiff_t>(end)};
}

// A seek to sample frame `frame` exactly.
inline void seek_frame(orv_player *p, uint64_t frame)
{
    orv_player_seek(p, (static_cast<double>(frame) + 0.5) / orv_player_rate(p));
}

} // namespace seeks
