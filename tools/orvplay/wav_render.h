// orvplay -o: a session rendered into a WAV file or raw samples.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "output_file.h"
#include "sample_format.h"
#include "session.h"
#include "split_render.h"

namespace orvplay
{

struct RenderOutput {
    tool_io::OutputTarget target;
    SampleFormat format;
    bool raw = false;
    // Frames the render gives, when that is known before it starts; the
    // header then holds the final sizes from the first byte on.
    std::optional<uint64_t> frames;
};

// Every check has passed when this is called: it opens the output. A known
// length into a file is rendered on up to jobs threads (0: one a core), the
// others with sessions from make. Returns false after printing why; only a
// temporary file is then removed.
bool render(Session &session, const RenderOutput &output, bool progress, unsigned jobs,
            const SessionMaker &make);

} // namespace orvplay
