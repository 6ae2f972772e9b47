// Eight threads open good and damaged modules, from files and memory, while
// another thread writes numbered lines to stdout. Every open must come back
// with its own code, message and reason, every good one must play the same
// samples, and stdout must hold the writer's lines and nothing else: the
// loaders' words go to the player, never to a file descriptor.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "fixtures.h"
#include "orv_player.h"

namespace
{

struct Case {
    std::string what;
    std::string path; // empty: open from bytes
    std::vector<uint8_t> bytes;
    int code;
    std::string message;
    int reason;
    uint32_t checksum = 0; // of the first frames of a good module
};

uint32_t checksum(orv_player *p)
{
    int16_t buf[2 * 1500];
    const size_t n = orv_player_render(p, buf, 1500);
    uint32_t sum = static_cast<uint32_t>(n);
    for (size_t i = 0; i < 2 * n; i++)
        sum = sum * 31u + static_cast<uint16_t>(buf[i]);
    return sum;
}

// Opens the case once; an empty string when all is as expected.
std::string run(const Case &c)
{
    orv_player_error err;
    std::memset(&err, 0x55, sizeof err);
    orv_player *p = c.path.empty() ? orv_player_open_memory(c.bytes.data(), c.bytes.size(), 48000, 1, &err)
                                   : orv_player_open_file(c.path.c_str(), 48000, 1, &err);
    std::string fault;
    if (err.code != c.code || err.message != c.message || err.reason != c.reason)
        fault = c.what + ": code " + std::to_string(err.code) + " \"" + err.message + "\" reason " +
                std::to_string(err.reason);
    else if ((p != nullptr) != (c.code == ORV_PLAYER_OK))
        fault = c.what + ": player and code disagree";
    if (p && fault.empty()) {
        orv_player_duration d;
        if (!orv_player_get_duration(p, 0, &d) || !d.ended)
            fault = c.what + ": no duration";
        else if (checksum(p) != c.checksum)
            fault = c.what + ": other samples";
    }
    orv_player_close(p);
    return fault;
}

std::string read_all(int fd)
{
    std::string text;
    char chunk[4096];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(n));
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    // Rounds per thread; the sanitizer's run takes fewer.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 60;
    const fixtures::TempDir temp;
    const std::string dir = temp.path;
    const auto orv = fixtures::bytes(fixtures::Song{.channels = 8});
    const auto ahx = fixtures::bytes(fixtures::Song{.format = modwriter::Format::AHX});
    auto cut = orv;
    cut.resize(30);
    auto version = ahx;
    version[3] = 7;
    const std::string missing = dir + "/missing.orv";

    std::vector<Case> cases = {
        {"orv file", fixtures::write_file(dir, "a.orv", orv), {}, ORV_PLAYER_OK, "", ORV_CHECK_OK},
        {"ahx memory", "", ahx, ORV_PLAYER_OK, "", ORV_CHECK_OK},
        {"missing",
         missing,
         {},
         ORV_PLAYER_ERROR_NOT_FOUND,
         "Unable to find '" + missing + "'",
         ORV_CHECK_OK},
        {"directory", dir, {}, ORV_PLAYER_ERROR_NOT_A_FILE, "Bad file!", ORV_CHECK_OK},
        {"cut file",
         fixtures::write_file(dir, "cut.orv", cut),
         {},
         ORV_PLAYER_ERROR_INVALID,
         "Invalid file.",
         ORV_CHECK_TRUNCATED_POSITIONS},
        {"version memory", "", version, ORV_PLAYER_ERROR_INVALID, "Invalid file.",
         ORV_CHECK_UNSUPPORTED_VERSION},
    };
    // The good ones' samples, from one thread first.
    for (Case &c : cases)
        if (c.code == ORV_PLAYER_OK) {
            orv_player *p = c.path.empty()
                                ? orv_player_open_memory(c.bytes.data(), c.bytes.size(), 48000, 1, nullptr)
                                : orv_player_open_file(c.path.c_str(), 48000, 1, nullptr);
            if (!p) {
                std::fprintf(stderr, "%s does not open\n", c.what.c_str());
                return 1;
            }
            c.checksum = checksum(p);
            orv_player_close(p);
        }

    // Standard output goes to a file of the test's own for the run.
    std::fflush(stdout);
    const std::string out_path = dir + "/stdout";
    const int out = open(out_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    const int saved = dup(STDOUT_FILENO);
    if (out < 0 || saved < 0 || dup2(out, STDOUT_FILENO) < 0) {
        std::perror("stdout");
        return 1;
    }

    std::atomic<bool> stop{false};
    std::string expected;
    std::thread writer([&] {
        for (int line = 0; !stop.load() || line < 1000; line++) {
            char text[32];
            std::snprintf(text, sizeof text, "line %d\n", line);
            std::fputs(text, stdout);
            expected += text;
        }
        std::fflush(stdout);
    });
    constexpr int threads = 8;
    std::vector<std::string> faults(threads);
    std::vector<std::thread> openers;
    for (int t = 0; t < threads; t++)
        openers.emplace_back([&, t] {
            for (int r = 0; r < rounds && faults[t].empty(); r++)
                faults[t] = run(cases[static_cast<size_t>(t + r) % cases.size()]);
        });
    for (std::thread &o : openers)
        o.join();
    stop = true;
    writer.join();

    dup2(saved, STDOUT_FILENO);
    close(saved);
    const std::string got = read_all(out);
    close(out);

    int status = 0;
    for (int t = 0; t < threads; t++)
        if (!faults[t].empty()) {
            std::fprintf(stderr, "thread %d: %s\n", t, faults[t].c_str());
            status = 1;
        }
    if (got != expected) {
        std::fprintf(stderr, "stdout holds %zu bytes, the writer wrote %zu\n", got.size(), expected.size());
        status = 1;
    }
    if (status == 0)
        std::printf("%d opens from %d threads, %zu bytes on stdout: all as expected\n", threads * rounds,
                    threads, got.size());
    return status;
}
