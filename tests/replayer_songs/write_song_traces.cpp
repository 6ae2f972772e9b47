// write_song_traces DIR - records the per-tick trace of every song fixture
// as DIR/<fixture>.trace, the field values behind its start as
// DIR/<fixture>.values, and the checksums of their 60 s renders as
// DIR/render_checksums, for when a change to what the replayer plays is
// meant.
#include "render_checksums.h"
#include "replace_file.h"
#include "song_trace.h"
#include "song_values.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_song_traces DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::map<std::string, uint64_t> sums;
    for (const songs::Fixture &f : songs::all_fixtures()) {
        const songs::Trace trace = songs::trace_hashes(f);
        if (trace.hashes.empty()) {
            std::fprintf(stderr, "write_song_traces: %s does not load\n", f.name);
            return 1;
        }
        if (!songs::replace_file(dir / (std::string(f.name) + ".trace"),
                                 songs::format_trace(f.name, trace)) ||
            !songs::replace_file(dir / (std::string(f.name) + ".values"),
                                 songs::format_values(f.name, songs::trace_values(f))))
            return 1;
        sums[f.name] = songs::render_checksum(f);
        std::printf("%s: %zu ticks, render checksum %016llx\n", f.name, trace.ticks(),
                    static_cast<unsigned long long>(sums[f.name]));
    }
    return songs::replace_file(dir / songs::checksums_file, songs::format_checksums(sums)) ? 0 : 1;
}
