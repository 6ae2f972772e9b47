// The first open of one kind (file or memory) while a player opened the
// other way renders: the process-wide tables must not be built a second
// time under the renderer. Each order needs a fresh process, so the kind
// opened first is the argument ("memory" or "file"); ThreadSanitizer
// (scripts/tsan.sh) reports the race, and the samples must match those of
// a player alone either way.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "orv_player.h"

namespace
{

orv_player *open_kind(bool from_file, const std::string &path, const std::vector<uint8_t> &bytes)
{
    return from_file ? orv_player_open_file(path.c_str(), 48000, 1, nullptr)
                     : orv_player_open_memory(bytes.data(), bytes.size(), 48000, 1, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "memory") != 0 && std::strcmp(argv[1], "file") != 0)) {
        std::fprintf(stderr, "usage: first_open_race_test memory|file\n");
        return 2;
    }
    const bool file_first = std::strcmp(argv[1], "file") == 0;
    const fixtures::TempDir temp;
    // AHX: its panning comes from the tables the second build would rewrite.
    const auto bytes = fixtures::bytes(fixtures::Song{.format = modwriter::Format::AHX, .positions = 40});
    const std::string path = fixtures::write_file(temp.path, "a.ahx", bytes);

    orv_player *first = open_kind(file_first, path, bytes);
    if (!first) {
        std::fprintf(stderr, "the first player does not open\n");
        return 1;
    }
    constexpr size_t frames = 48000 * 4;
    std::vector<int16_t> heard(2 * frames);
    std::atomic<bool> started{false};
    std::thread renderer([&] {
        size_t done = 0;
        while (done < frames) {
            done += orv_player_render(first, heard.data() + 2 * done, std::min<size_t>(256, frames - done));
            started = true;
        }
    });
    while (!started)
        std::this_thread::yield();
    orv_player *second = open_kind(!file_first, path, bytes);
    renderer.join();
    orv_player_close(first);

    int status = 0;
    if (!second) {
        std::fprintf(stderr, "the second player does not open\n");
        status = 1;
    } else {
        std::vector<int16_t> alone(2 * frames);
        if (orv_player_render(second, alone.data(), frames) != frames || alone != heard) {
            std::fprintf(stderr, "the renderer's samples differ from a player's alone\n");
            status = 1;
        }
        orv_player_close(second);
    }
    if (status == 0)
        std::printf("first open from %s, then the other kind while rendering: as expected\n", argv[1]);
    return status;
}
