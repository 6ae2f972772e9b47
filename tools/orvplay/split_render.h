// A render of known length into an output it can write anywhere, split in
// time: each thread has a player of its own that seeks to its stretch (a
// seek is exact, so the stretches join without a seam) and writes its
// samples at their place. Nothing is shared but the count of frames done.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "output_file.h"
#include "sample_format.h"
#include "session.h"

namespace orvplay
{

// Another session of the same module and settings, at the start time.
using SessionMaker = std::function<std::optional<Session>()>;

// Threads worth starting for a render of frames sample frames at rate,
// jobs asked for (0: one a core, at most 8): 1 where splitting does not pay.
unsigned split_threads(unsigned jobs, uint64_t start_frame, uint64_t frames, uint32_t rate);

struct SplitRender {
    std::string error; // empty when every stretch was written
    uint64_t clipped = 0, samples = 0;
};

// Renders frames sample frames from the session's start on `threads`
// threads, the first with the session's own player, into out from byte
// data_offset on, as one thread writing in order would. progress is called
// on the calling thread with the frames done so far, every 100 ms.
SplitRender render_split(Session &session, const SessionMaker &make, unsigned threads, uint64_t frames,
                         const SampleFormat &format, tool_io::OutputFile &out, uint64_t data_offset,
                         const std::function<void(uint64_t)> &progress);

} // namespace orvplay
