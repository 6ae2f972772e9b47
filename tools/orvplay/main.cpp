// orvplay: plays ORV and AHX modules, renders them to WAV, shows their
// contents. Every file is handled on its own: one that fails is reported
// and the next one is taken.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "info.h"
#include "input_file.h"
#include "live_play.h"
#include "options.h"
#include "output_file.h"
#include "replace_rule.h"
#include "session.h"
#include "terminal_text.h"
#include "utf8_arguments.h"
#include "wav_render.h"

using namespace orvplay;

namespace
{

// The input's whole file name plus the extension: "ORV.Alpha" and
// "ORV.Beta" must not both become "ORV.wav". Each subsong of --subsong all
// gets its number in front of the extension.
std::string output_name(const Options &options, const std::string &file, std::optional<uint32_t> subsong)
{
    const std::string name =
        file + (subsong ? "." + std::to_string(*subsong) : "") + (options.raw ? ".raw" : ".wav");
    if (options.render_beside)
        return name;
    if (options.render == "-" || !is_directory(options.render))
        return options.render;
    const std::string &dir = options.render;
    return dir + (dir.back() == '/' ? "" : "/") + name.substr(name.find_last_of('/') + 1);
}

int usage_error(const std::string &message)
{
    std::fprintf(stderr, "orvplay: %s\nTry 'orvplay --help' for more information.\n", message.c_str());
    return 2;
}

// Every output is planned before anything is written, so that two inputs
// meant for the same file, and a file that would be replaced, are found in
// time.
struct PlannedRender {
    std::string file;
    std::optional<uint32_t> subsong;             // --subsong all: this one
    std::optional<tool_io::OutputTarget> target; // none: already reported
};

// The subsongs to render of each file: one entry for a file whose subsongs
// cannot be counted, as it does not load (the render then says why).
std::vector<std::optional<uint32_t>> subsongs_of(const std::string &file, const Options &options)
{
    if (!options.all_subsongs)
        return {std::nullopt};
    PlayerPtr p(open_player(file, options.samplerate, options.stereo, nullptr));
    if (!p)
        return {std::nullopt};
    std::vector<std::optional<uint32_t>> all;
    for (uint32_t n = 0; n < orv_player_subsong_count(p.get()); n++)
        all.emplace_back(n);
    return all;
}

bool plan_renders(const Options &options, std::vector<PlannedRender> &plans)
{
    std::map<std::string, std::string> taken; // real output path -> input
    bool refused = false;
    for (const std::string &file : options.files)
        for (const std::optional<uint32_t> subsong : subsongs_of(file, options)) {
            PlannedRender plan{file, subsong, std::nullopt};
            const std::string out = output_name(options, file, subsong);
            tool_io::OutputTarget target;
            std::string error;
            if (!tool_io::plan_output(out, target, error)) {
                report_error(out, error);
            } else if (const auto input = std::find_if(
                           options.files.begin(), options.files.end(),
                           [&](const std::string &f) { return tool_io::is_same_file(target, f); });
                       input != options.files.end()) {
                report_error(out, "is the input " + tool_io::shown_name(*input, stderr) +
                                      " itself; give another output");
                refused = true;
            } else if (auto [at, fresh] = taken.emplace(target.real, file); !fresh) {
                // The first is rendered, the run ends with status 1.
                std::fprintf(stderr, "orvplay: %s and %s would both be rendered to %s; the second is not\n",
                             tool_io::shown_name(at->second, stderr).c_str(),
                             tool_io::shown_name(file, stderr).c_str(),
                             tool_io::shown_name(out, stderr).c_str());
            } else if (const std::string refusal =
                           tool_io::replace_refusal(target, options.force, orv_player_probe);
                       !refusal.empty()) {
                report_error(out, refusal);
                refused = true;
            } else {
                plan.target = target;
            }
            plans.push_back(std::move(plan));
        }
    return !refused;
}

bool render_file(const PlannedRender &plan, const Options &options)
{
    Options chosen = options;
    if (plan.subsong)
        chosen.subsong = plan.subsong;
    auto s = open_session(plan.file, chosen, options.samplerate, plan.subsong.value_or(0) == 0);
    if (!s)
        return false;
    RenderOutput output;
    output.target = *plan.target;
    output.raw = options.raw;
    output.format.mono = options.mono;
    output.format.floating = options.floating;
    // A WAV file too long to hold is told without counting to the end.
    output.frames =
        s->exact_frames(output.raw ? UINT64_MAX : max_wav_data_bytes / output.format.bytes_per_frame() + 1);
    // A song whose end the scan did not find would fill the disk.
    const bool into_file = output.target.method == tool_io::OutputMethod::Replace ||
                           output.target.method == tool_io::OutputMethod::InPlace;
    if (!output.frames && into_file) {
        report_error(plan.file, "does not end (not within an hour); give --seconds to render it into a file");
        return false;
    }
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
    // Sessions for more threads: the same module's bytes and settings, told
    // nothing twice.
    const SessionMaker make = [&] {
        return open_session(plan.file, chosen, options.samplerate, false, s->module);
    };
    return render(*s, output, progress, options.jobs, make);
}

// An endless render goes on until its reader stops: only into a pipe, a
// socket or a device, never into a file it could only fill to the disk's
// end.
bool may_render_endlessly(const Options &options)
{
    if (options.files.size() != 1 || options.all_subsongs || options.render_beside)
        return false;
    tool_io::OutputTarget target;
    std::string error;
    if (!tool_io::plan_output(options.render, target, error))
        return true; // the plan's reason is told in its place
    struct stat st;
    return target.method == tool_io::OutputMethod::Direct ||
           (target.method == tool_io::OutputMethod::Descriptor && fstat(target.descriptor, &st) == 0 &&
            !S_ISREG(st.st_mode));
}

int render_all(const Options &options)
{
    if (options.files.size() > 1 && !options.render_beside &&
        (options.render == "-" || !is_directory(options.render)))
        return usage_error("with several files, -o must name a directory");
    if (options.repeat == ORV_PLAYER_FOREVER && !options.seconds && !may_render_endlessly(options))
        return usage_error("an endless render into a file needs --seconds (a pipe may take one)");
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

// One line a file on standard output: its format, or the module check's
// reason why it is none.
int probe_all(const Options &options)
{
    bool all = true;
    for (const std::string &file : options.files) {
        std::vector<uint8_t> bytes;
        std::string error;
        orv_player_check_result check{};
        if (tool_io::read_input(file, ORV_PLAYER_MAX_MODULE_SIZE, bytes, error) &&
            orv_player_check(bytes.data(), bytes.size(), &check) == ORV_CHECK_OK) {
            const char *format =
                orv_player_probe(bytes.data(), bytes.size()) == ORV_FORMAT_AHX ? "AHX" : "ORV";
            std::printf("%s: %s module, version %u\n", tool_io::shown_name(file, stdout).c_str(), format,
                        bytes[3]);
            continue;
        }
        all = false;
        // A file too large to be a module is most often no module at all:
        // its tag tells.
        if (error.rfind("larger than", 0) == 0 && !tool_io::is_module_file(file, orv_player_probe)) {
            orv_player_check(nullptr, 0, &check);
            error.clear();
        }
        std::printf("%s: not a module: %s\n", tool_io::shown_name(file, stdout).c_str(),
                    error.empty() ? check.text : error.c_str());
    }
    return all ? 0 : 1;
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
    if (options.samplerate_given && options.samplerate != 48000)
        std::fprintf(stderr,
                     "orvplay: --samplerate %u is for rendering and --info: the sound device plays "
                     "48000 Hz\n",
                     options.samplerate);
    bool failed = false;
    // What the volume keys set goes on with the next file.
    Options chosen = options;
    // A file that fails is passed over in the direction of travel.
    int step = 1;
    for (size_t i = 0; i < options.files.size(); i += step) {
        const std::string &file = options.files[i];
        // The sound device plays 48000 Hz.
        auto s = open_session(file, chosen, 48000);
        if (!s) {
            failed = true;
            if (i == 0)
                step = 1;
            continue;
        }
        const bool status = options.progress != Progress::Never && isatty(STDOUT_FILENO);
        // Above the status line, as xmp's "Loading FILE (1 of 2)".
        if (status) {
            const std::string count =
                options.files.size() > 1
                    ? " (file " + std::to_string(i + 1) + " of " + std::to_string(options.files.size()) + ")"
                    : "";
            std::printf("Playing %s%s\n", tool_io::shown_name(file, stdout).c_str(), count.c_str());
        }
        const LiveResult r = play_live(*s, options, status, status && isatty(STDIN_FILENO));
        chosen.gain_db = s->gain_db;
        if (r == LiveResult::NoDevice || r == LiveResult::DeviceLost)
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
    tool_io::use_utf8_arguments(argc, argv);
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error))
        return usage_error(error);
    if (options.help) {
        std::fputs(usage_text, stdout);
        std::fputs(live_play_help, stdout);
        return 0;
    }
    if (options.device == "help") {
        list_devices(stdout);
        return 0;
    }
    if (options.version) {
        // The library may be a shared one of another version than the tool.
        std::printf("orvplay %s (liborv_replay %s)\n", KELVRA_VERSION, orv_player_version_text());
        return 0;
    }
    if (!options.ignored.empty()) {
        std::string names;
        for (const std::string &name : options.ignored)
            names += (names.empty() ? "" : ", ") + name;
        const char *mode = options.info       ? "--info"
                           : options.probe    ? "--probe"
                           : renders(options) ? "a render"
                                              : "";
        std::fprintf(stderr, "orvplay: %s %s nothing with %s; ignored\n", names.c_str(),
                     options.ignored.size() > 1 ? "do" : "does", mode);
    }
    if (options.probe)
        return probe_all(options);
    if (renders(options))
        return render_all(options);
    if (options.info)
        return show_info(options);
    return play_all(options);
}
