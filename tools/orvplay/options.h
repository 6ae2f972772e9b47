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
    std::string render;         // -o: WAV file, "-" for standard output, or a directory with several files
    bool render_beside = false; // --render: each input to <input>.wav beside it
    int force = 0;              // -f given once replaces a file; twice, even a module
    bool probe = false;
    std::string device; // ALSA PCM for live play; empty = "default"
    bool info = false;
    bool help = false;
    bool version = false;
    Progress progress = Progress::Auto;
    std::optional<int32_t> repeat; // -1 = forever
    double start = 0;
    struct Row {
        uint32_t position, row;
    };
    std::optional<Row> position; // --position: begin at this row instead
    std::optional<double> seconds;
    uint32_t samplerate = 48000;
    bool samplerate_given = false;
    uint32_t stereo = 1;
    bool stereo_given = false;
    std::optional<uint32_t> subsong;
    bool all_subsongs = false;        // --subsong all (or -1)
    bool raw = false;                 // headerless samples
    bool mono = false;                // left and right mixed into one channel
    bool floating = false;            // 32-bit float samples instead of 16-bit
    double gain_db = 0;               // on top of the module's own gain
    std::vector<uint32_t> mute, solo; // channels
    unsigned jobs = 0;                // threads of a render; 0: one a core
    // Options given that cannot apply to what this run does (--gain with
    // --info, say), in the order given: each is ignored, told in one line.
    std::vector<std::string> given, ignored;
};

// The range of --gain, and of the volume keys.
constexpr double min_gain_db = -100, max_gain_db = 60;

// The most threads -j takes.
constexpr long max_jobs = 256;

// Fills options from argv; on a mistake (a bad value or options that
// contradict each other) returns false with a message.
bool parse_options(int argc, char **argv, Options &options, std::string &error);

// True when the run writes files: -o or --render.
inline bool renders(const Options &o)
{
    return !o.render.empty() || o.render_beside;
}

// SECONDS, M:SS or M:SS.mmm (also H:MM:SS); false unless it is one of those.
bool parse_time(const char *text, double &seconds);

bool is_directory(const std::string &path);

extern const char usage_text[];

} // namespace orvplay
