// write_song_traces DIR - records the per-tick trace of every song fixture
// as DIR/<fixture>.trace, for when a change to what the replayer plays is
// meant.
#include "replace_file.h"
#include "song_trace.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_song_traces DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    for (const songs::Fixture &f : songs::all_fixtures()) {
        const std::vector<uint16_t> hashes = songs::trace_hashes(f);
        if (hashes.empty()) {
            std::fprintf(stderr, "write_song_traces: %s does not load\n", f.name);
            return 1;
        }
        if (!songs::replace_file(dir / (std::string(f.name) + ".trace"), songs::format_trace(f.name, hashes)))
            return 1;
        std::printf("%s: %zu ticks\n", f.name, hashes.size());
    }
    return 0;
}
