// orvplay: plays ORV and AHX modules, renders them to WAV, shows their
// contents. Every file is handled on its own: one that fails is reported
// and the next one is taken.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "info.h"
#include "keys.h"
#include "live_play.h"
#include "options.h"
#include "output_file.h"
#include "session.h"
#include "wav_render.h"

using namespace orvplay;

namespace
{

bool is_directory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The input's whole file name plus the extension: "ORV.Alpha" and
// "ORV.Beta" must not both become "ORV.wav".
std::string output_name_in(const std::string &dir, const std::string &file, const char *extension)
{
    const std::string base = file.substr(file.find_last_of('/') + 1);
    return dir + (dir.back() == '/' ? "" : "/") + base + extension;
}

int usage_error(const std::string &message)
{
    std::fprintf(stderr, "orvplay: %s\nTry 'orvplay --help' for more information.\n", message.c_str());
    return 2;
}

// Every output is planned before anything is written, so that two inputs
// meant for the same file are found in time.
struct PlannedRender {
    std::string file;
    std::optional<tool_io::OutputTarget> target; // none: already reported
};

bool plan_renders(const Options &options, std::vector<PlannedRender> &plans)
{
    const bool to_dir = options.render != "-" && is_directory(options.render);
    std::map<std::string, std::string> taken; // real output path -> input
    bool clash = false;
    for (const std::string &file : options.files) {
        PlannedRender plan{file, std::nullopt};
        const std::string out =
            to_dir ? output_name_in(options.render, file, options.raw ? ".raw" : ".wav") : options.render;
        tool_io::OutputTarget target;
        std::string error;
        if (!tool_io::plan_output(out, target, error)) {
            report_error(out, error);
        } else if (const auto input =
                       std::find_if(options.files.begin(), options.files.end(),
                                    [&](const std::string &f) { return tool_io::is_same_file(target, f); });
                   input != options.files.end()) {
            report_error(out, "is the input " + *input + " itself; give another output");
            clash = true;
        } else if (auto [at, fresh] = taken.emplace(target.real, file); !fresh) {
            std::fprintf(stderr, "orvplay: %s and %s would both be rendered to %s\n", at->second.c_str(),
                         file.c_str(), out.c_str());
            clash = true;
        } else {
            plan.target = target;
        }
        plans.push_back(std::move(plan));
    }
    return !clash;
}

bool render_file(const PlannedRender &plan, const Options &options)
{
    auto s = open_session(plan.file, options, options.samplerate);
    if (!s)
        return false;
    RenderOutput output;
    output.target = *plan.target;
    output.raw = options.raw;
    output.format.mono = options.mono;
    output.format.floating = options.floating;
    output.format.gain = std::pow(10.0, options.gain_db / 20);
    output.frames = s->exact_frames();
    if (!output.raw && output.frames &&
        *output.frames * output.format.bytes_per_frame() > max_wav_data_bytes) {
        const double seconds = static_cast<double>(*output.frames) / options.samplerate;
        report_error(plan.file,
                     "a render of " + format_time(seconds) +
                         " is too long for a WAV file (4 GiB); shorten it with --seconds or use --raw");
        return false;
    }
    const bool progress =
        options.progress == Progress::Always || (options.progress == Progress::Auto && isatty(STDERR_FILENO));
    return render(*s, output, progress);
}

int render_all(const Options &options)
{
    if (options.files.size() > 1 && (options.render == "-" || !is_directory(options.render)))
        return usage_error("with several files, -o must name a directory");
    if (options.repeat == ORV_PLAYER_FOREVER && !options.seconds)
        return usage_error("an endless render needs --seconds");
    std::vector<PlannedRender> plans;
    if (!plan_renders(options, plans))
        return 1;
    // From here a signal removes the temporary file being written.
    tool_io::remove_temporary_on_signals();
    bool failed = false;
    for (const PlannedRender &plan : plans)
        if (!plan.target || !render_file(plan, options))
            failed = true;
    return failed ? 1 : 0;
}

int show_info(const Options &options)
{
    std::signal(SIGINT, SIG_DFL); // nothing to clean up: Ctrl-C just ends it
    bool failed = false, first = true;
    for (const std::string &file : options.files) {
        auto s = open_session(file, options, options.samplerate);
        if (!s) {
            failed = true;
            continue;
        }
        if (!first)
            std::putchar('\n');
        first = false;
        print_info(stdout, file, s->player.get());
    }
    return failed ? 1 : 0;
}

int play_all(const Options &options)
{
    bool failed = false;
    // A file that fails is passed over in the direction of travel.
    int step = 1;
    for (size_t i = 0; i < options.files.size(); i += step) {
        const std::string &file = options.files[i];
        // The sound device plays 48000 Hz.
        auto s = open_session(file, options, 48000);
        if (!s) {
            failed = true;
            if (i == 0)
                step = 1;
            continue;
        }
        const bool status = options.progress != Progress::Never && isatty(STDOUT_FILENO);
        const LiveResult r = play_live(*s, options, status, status && isatty(STDIN_FILENO));
        if (r == LiveResult::NoDevice)
            return 1;
        if (r == LiveResult::Quit)
            break;
        step = r == LiveResult::PreviousFile ? (i == 0 ? 0 : -1) : 1;
        if (r == LiveResult::Interrupted) {
            // The terminal and the device are back as they were: end the
            // way Ctrl-C ends a program, so that a calling script stops too.
            s.reset();
            std::signal(SIGINT, SIG_DFL);
            std::raise(SIGINT);
        }
    }
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error))
        return usage_error(error);
    if (options.help) {
        std::fputs(usage_text, stdout);
        std::fputs(key_help, stdout);
        return 0;
    }
    if (options.version) {
        std::puts("orvplay 1.0");
        return 0;
    }
    if (!options.render.empty())
        return render_all(options);
    if (options.info)
        return show_info(options);
    return play_all(options);
}
