// The command line of orvplay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvplay
{

enum class Progress { Auto, Always, Never };

struct Options {
    std::vector<std::string> files;
    std::string render; // -o: WAV file (or directory with several files)
    std::string device; // ALSA PCM for live play; empty = "default"
    bool info = false;
    bool help = false;
    bool version = false;
    Progress progress = Progress::Auto;
    std::optional<int32_t> repeat; // -1 = forever
    double start = 0;
    std::optional<double> seconds;
    uint32_t samplerate = 48000;
    uint32_t stereo = 1;
    std::optional<uint32_t> subsong;
};

// Fills options from argv; on a mistake returns false with a message.
bool parse_options(int argc, char **argv, Options &options, std::string &error);

extern const char usage_text[];

} // namespace orvplay
