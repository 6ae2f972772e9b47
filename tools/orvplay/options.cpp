// Parsing is strict: a number must be a whole number in range, so a typo
// is reported instead of silently becoming 0.
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <sys/stat.h>

#include "input_file.h"
#include "orv_player.h"
#include "tool_messages.h"

namespace orvplay
{

// The limits in this text are typed by hand, while parse_options checks against constants such as
// ORV_PLAYER_MAX_STEREO: a changed limit has to be changed here too. The text ends with an empty
// line because main prints live_play_help straight after it.
const char usage_text[] = "Usage: orvplay [OPTION]... FILE...\n"
                          "Play ORV and AHX modules, render them to WAV or show what is inside.\n"
                          "\n"
                          "      --render          render each FILE to FILE.wav beside it (FILE.raw\n"
                          "                        with --raw) instead of playing\n"
                          "  -o, --output OUT      render to the WAV file OUT instead (- for standard\n"
                          "                        output; with several files or --subsong all, OUT\n"
                          "                        must be a directory: each FILE becomes OUT/FILE.wav)\n"
                          "      --stdout          the same as -o -\n"
                          "  -f, --force           replace an existing file; a file that is an ORV or\n"
                          "                        AHX module is only replaced with -f given twice\n"
                          "      --raw             write headerless little-endian samples\n"
                          "      --mono            mix both channels into one\n"
                          "      --float           write 32-bit float samples instead of 16-bit\n"
                          "      --gain DB         change the volume by DB decibels on the module's\n"
                          "                        gain, before the mix is clipped (a render's\n"
                          "                        clipping is reported)\n"
                          "      --mute LIST       mute these channels, as 0,2,5-7 (counted from 0)\n"
                          "      --solo LIST       hear only these channels\n"
                          "  -i, --info            show the module's header, subsongs with their\n"
                          "                        durations and the instruments\n"
                          "      --probe           say for each FILE whether it is an ORV or AHX\n"
                          "                        module, or why not\n"
                          "      --repeat N        play the song N more times after its end\n"
                          "                        (-1 = forever; default 0)\n"
                          "      --start TIME      begin at this time: SECONDS, M:SS or M:SS.mmm\n"
                          "      --position P[:R]  begin at row R (default 0) of position P\n"
                          "      --seconds S       stop after S seconds (the song repeats as needed\n"
                          "                        unless --repeat is given)\n"
                          "      --subsong N       play subsong N, counted from 0 (0 = the main song);\n"
                          "                        all (or -1) plays every subsong in turn, each\n"
                          "                        rendered to FILE.N.wav\n"
                          "      --samplerate HZ   output rate for rendering and --info (default\n"
                          "                        48000; the sound device always plays 48000)\n"
                          "      --stereo 0..4     stereo separation of AHX modules (default 1)\n"
                          "      --device NAME     ALSA PCM to play on (default \"default\"); help\n"
                          "                        lists them\n"
                          "  -j, --jobs N          render on N threads, each its own stretch of the\n"
                          "                        song (default: one a core, at most 8; 1 renders\n"
                          "                        in order)\n"
                          "      --progress        always show the progress bar when rendering\n"
                          "  -q, --quiet           never show the progress bar or status line\n"
                          "  -h, --help            show this help\n"
                          "  -V, --version         show the version\n"
                          "\n"
                          "Subsongs, positions and rows are counted from 0.\n"
                          "Exit status: 0 when every file played, 1 when one did not, 2 on a\n"
                          "usage error; a signal ends orvplay by that signal.\n"
                          "\n";

// A path that cannot be looked up counts as no directory. So a name that does not exist yet is
// taken as the output file itself, both by check_combination here and by output_name in main.cpp.
bool is_directory(const std::string &path)
{
    struct stat st;
    return tool_io::stat_path(path, st) == 0 && S_ISDIR(st.st_mode);
}

namespace
{

// Takes text only as a whole number from min to max, both included, and leaves out untouched when
// it refuses. strtol skips leading blanks and accepts a plus sign, so a caller that wants digits
// alone has to check for that itself.
bool parse_long(const char *text, long min, long max, long &out)
{
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success: a value left from an earlier
    // call would make a good number fail.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // end == text catches text without a number, such as an empty one; *end catches what is left
    // over, as the "x" of "12x".
    if (errno || end == text || *end || v < min || v > max)
        return false;
    out = v;
    return true;
}

// The same strictness as parse_long, for a fraction between min_gain_db and max_gain_db.
bool parse_decibels(const char *text, double &out)
{
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    // strtod also reads "nan" and "inf". A NaN compares false with both limits and would slip
    // through them, so isfinite has to refuse it.
    if (errno || end == text || *end || !std::isfinite(v) || v < min_gain_db || v > max_gain_db)
        return false;
    out = v;
    return true;
}

// A plain count of seconds from 0 to 1e7, fractions allowed. parse_time uses it for the part
// behind the last colon, --seconds for its whole value, and so "1:30" is refused there: strtod
// stops at the colon.
bool parse_seconds(const char *text, double &out)
{
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno || end == text || *end || !std::isfinite(v) || v < 0 || v > 1e7)
        return false;
    out = v;
    return true;
}

// The old meaning of --render was "-o OUT": a name after it that names no
// file is taken as that mistake, not as a module that is missing.
bool names_nothing(const char *word)
{
    struct stat st;
    // No word at all, or one that starts with a dash (an option, or standard input), is not the
    // mistake looked for. Only ENOENT counts, so a file that exists but cannot be looked up for
    // another reason is still taken as a module. errno means something only once the call has
    // failed, hence the order of the tests.
    return word && word[0] != '-' && tool_io::stat_path(word, st) != 0 && errno == ENOENT;
}

// "0,2,5-7": channels counted from 0, each below 16.
bool parse_channels(const std::string &text, std::vector<uint32_t> &channels)
{
    size_t at = 0;
    // The comparison is <= so that an empty item at the end is looked at too: "0," has size 2, the
    // second round starts at 2, finds an empty item and parse_long refuses it. After the last real
    // item at becomes size + 1, which ends the loop.
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        // Without a dash, find gives npos and substr(0, npos) is the whole item, so "2" is read as
        // the range 2 to 2.
        const size_t dash = item.find('-');
        long first, last;
        // The order counts: first has to be parsed before it serves as the lower limit of last,
        // which is how "7-5" is refused. The search for other characters refuses what strtol would
        // let pass, such as "+5" or a leading blank.
        if (!parse_long(item.substr(0, dash).c_str(), 0, 15, first) ||
            !parse_long(dash == std::string::npos ? item.c_str() : item.substr(dash + 1).c_str(), first, 15,
                        last) ||
            item.find_first_not_of("0123456789-") != std::string::npos)
            return false;
        // "0,2,5-7" appends 0, 2, 5, 6, 7. The list is not cleared first and duplicates stay in
        // it, so a second --mute adds to the first.
        for (long c = first; c <= last; c++)
            channels.push_back(static_cast<uint32_t>(c));
        at = comma + 1;
    }
    return true;
}

// What --info and --probe cannot use; --device only plays. Such an option
// is ignored with a line rather than refused, so that an alias or a script
// that always gives it still works.
void find_ignored(Options &o)
{
    // These spellings have to match the names in may_not_apply of parse_options, since o.given
    // holds those. --device is not among them because a render ignores it as well.
    static const char *const playing_and_rendering[] = {"--gain",   "--start", "--position", "--seconds",
                                                        "--repeat", "--mute",  "--solo",     "--progress",
                                                        "--force",  "--raw",   "--mono",     "--float"};
    for (const std::string &name : o.given) {
        const bool shapes_sound =
            std::find(std::begin(playing_and_rendering), std::end(playing_and_rendering), name) !=
            std::end(playing_and_rendering);
        // With --info, both --gain and --device end up ignored; with a render only --device does;
        // when playing, neither.
        if ((name == "--device" && (o.info || o.probe || renders(o))) ||
            (shapes_sound && (o.info || o.probe)))
            o.ignored.push_back(name);
    }
    // None of them reaches the run.
    for (const std::string &name : o.ignored) {
        // Puts the setting back to 0, empty or unset. An emptied device cannot hide a request for
        // the device list: parse_options returns on "help" before it comes here.
        if (name == "--gain")
            o.gain_db = 0;
        else if (name == "--start")
            o.start = 0;
        else if (name == "--position")
            o.position.reset();
        else if (name == "--seconds")
            o.seconds.reset();
        else if (name == "--repeat")
            o.repeat.reset();
        else if (name == "--mute")
            o.mute.clear();
        else if (name == "--solo")
            o.solo.clear();
        else if (name == "--device")
            o.device.clear();
    }
}

// Options that make no sense together are refused rather than one of them
// silently ignored.
bool check_combination(const Options &o, std::string &error)
{
    // These three are refused only when playing. With --info or --probe they pass here, and
    // find_ignored turns them into a notice.
    const bool output_format = o.raw || o.mono || o.floating;
    // A name that is not an existing directory counts as one file, even if nothing is there yet.
    const bool to_one_file = !o.render.empty() && o.render != "-" && !is_directory(o.render);
    // The option to name in the message about --info. The branch that refuses --render together
    // with -o comes earlier in the chain, so by then only one of them can be meant.
    const std::string output = o.render_beside ? "--render" : "-o";
    // The first rule that is broken gives the message, the rest are not looked at. A start of 0 is
    // the same as none, so "--start 0" goes together with --position.
    if (o.position && o.start > 0)
        error = "--start and --position both say where to begin: give one of them";
    else if (o.render_beside && std::find(o.files.begin(), o.files.end(), "-") != o.files.end())
        error = "--render writes beside each input, and standard input has no folder: use -o OUT";
    else if (o.render_beside && !o.render.empty())
        error = "--render writes beside each input and -o names the output: give one of them";
    else if (o.probe && (o.info || renders(o)))
        error = "--probe only looks at the files: it does not go with --info, -o or --render";
    else if (o.info && renders(o))
        error = "--info and " + output + " contradict each other: show or render";
    else if (output_format && !renders(o) && !o.info && !o.probe)
        error = "--raw, --mono and --float shape a render's output: they need -o or --render";
    else if (o.all_subsongs && (o.render == "-" || to_one_file))
        error = "--subsong all writes one file per subsong: -o must name a directory";
    else if (o.force > 0 && !renders(o) && !o.info && !o.probe)
        error = "--force is for replacing a render's output: it needs -o or --render";
    else
        return true;
    // Reached only from a branch that has set error.
    return false;
}

} // namespace

// Each colon multiplies what came before by 60: "1:02:03.5" goes 1, then 1 * 60 + 2 = 62, then 62
// * 60 + 3.5 = 3723.5. Without a colon the text is simply seconds, so "90" is allowed. seconds
// keeps its old value when the text is refused.
bool parse_time(const char *text, double &seconds)
{
    // Up to two "N:" groups in front of the seconds, each below 60 after the first.
    double total = 0;
    const char *p = text;
    int groups = 0;
    // p moves behind each colon found, so after the loop it points at the seconds.
    for (const char *colon; (colon = std::strchr(p, ':')) != nullptr; p = colon + 1) {
        const std::string part(p, colon);
        long n;
        // An empty group, as in ":30", fails in parse_long. The digits test refuses the sign or
        // blank that parse_long would accept.
        if (++groups > 2 || !parse_long(part.c_str(), 0, groups == 1 ? 1000000 : 59, n) ||
            part.find_first_not_of("0123456789") != std::string::npos)
            return false;
        total = total * 60 + static_cast<double>(n);
    }
    double s;
    // Behind a colon the seconds stay below 60 and start with a digit: "1:60" and "1:+5" are
    // refused.
    if (!parse_seconds(p, s) || (groups > 0 && (s >= 60 || !std::isdigit(static_cast<unsigned char>(*p)))))
        return false;
    total = total * 60 + s;
    // The limit of parse_seconds covers only the last part, so the sum needs its own: "1000000:00"
    // passes every group but comes to 6e7 seconds.
    if (total > 1e7)
        return false;
    seconds = total;
    return true;
}

// Fills o from the command line in a fixed order: options, file names, the early way out for help
// and version, the check of combinations, then the ignored options. On false, error holds the
// message and o may be half filled, so it is not to be used. Where two options write the same
// field, the later one wins.
bool parse_options(int argc, char **argv, Options &o, std::string &error)
{
    // Codes for options without a short letter start at 256, above every character getopt_long can
    // return for a short one.
    enum {
        REPEAT = 256,
        START,
        SECONDS,
        SUBSONG,
        SAMPLERATE,
        STEREO,
        DEVICE,
        PROGRESS,
        STDOUT,
        RAW,
        MONO,
        FLOAT,
        GAIN,
        MUTE,
        SOLO,
        RENDER,
        PROBE,
        POSITION,
        ALL_SUBSONGS
    };
    // A peer's spelling shares the code of its counterpart, so it needs no case of its own, and
    // messages name the main spelling: a bad --seek is reported as --start. The row of zeros ends
    // the table and has to stay last.
    static const option longopts[] = {{"output", required_argument, nullptr, 'o'},
                                      {"render", no_argument, nullptr, RENDER},
                                      {"force", no_argument, nullptr, 'f'},
                                      {"probe", no_argument, nullptr, PROBE},
                                      {"info", no_argument, nullptr, 'i'},
                                      {"repeat", required_argument, nullptr, REPEAT},
                                      {"start", required_argument, nullptr, START},
                                      {"position", required_argument, nullptr, POSITION},
                                      {"seconds", required_argument, nullptr, SECONDS},
                                      {"subsong", required_argument, nullptr, SUBSONG},
                                      {"samplerate", required_argument, nullptr, SAMPLERATE},
                                      {"stereo", required_argument, nullptr, STEREO},
                                      {"device", required_argument, nullptr, DEVICE},
                                      {"progress", no_argument, nullptr, PROGRESS},
                                      {"jobs", required_argument, nullptr, 'j'},
                                      {"stdout", no_argument, nullptr, STDOUT},
                                      {"raw", no_argument, nullptr, RAW},
                                      {"mono", no_argument, nullptr, MONO},
                                      {"float", no_argument, nullptr, FLOAT},
                                      {"gain", required_argument, nullptr, GAIN},
                                      {"mute", required_argument, nullptr, MUTE},
                                      {"solo", required_argument, nullptr, SOLO},
                                      {"quiet", no_argument, nullptr, 'q'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, 'V'},
                                      // The peers' spellings of what means
                                      // exactly the same: openmpt123's, xmp's.
                                      {"seek", required_argument, nullptr, START},
                                      {"output-file", required_argument, nullptr, 'o'},
                                      {"sequence", required_argument, nullptr, SUBSONG},
                                      {"all-sequences", no_argument, nullptr, ALL_SUBSONGS},
                                      {nullptr, 0, nullptr, 0}};

    // The options whose use depends on what the run does.
    static const std::pair<int, const char *> may_not_apply[] = {
        {'f', "--force"},        {PROGRESS, "--progress"}, {RAW, "--raw"},         {MONO, "--mono"},
        {FLOAT, "--float"},      {GAIN, "--gain"},         {MUTE, "--mute"},       {SOLO, "--solo"},
        {REPEAT, "--repeat"},    {START, "--start"},       {SECONDS, "--seconds"}, {DEVICE, "--device"},
        {POSITION, "--position"}};

    // Scanning starts behind the program's name. getopt_long's own messages are switched off
    // because every error goes back through error.
    optind = 1;
    opterr = 0;
    int c;
    long n;
    // The colon at the front of the short options makes a missing value come back as ':' instead
    // of '?', so that it gets a message different from that of an unknown option.
    while ((c = getopt_long(argc, argv, ":o:fiqhVj:", longopts, nullptr)) != -1) {
        // optarg is null for an option without a value, and a string cannot be made from null.
        const std::string arg = optarg ? optarg : "";
        // Goes by code, not by what was typed, so -f and --seek are noted as "--force" and
        // "--start". Each name is noted once, however often it is given, and so is reported once.
        for (const auto &[code, name] : may_not_apply)
            if (c == code && std::find(o.given.begin(), o.given.end(), name) == o.given.end())
                o.given.emplace_back(name);
        switch (c) {
        case 'o':
            // --stdout writes to the same field.
            o.render = arg;
            break;
        case RENDER:
            // optind already points at the word behind --render. With "--render out.wav song" and
            // no out.wav there, the user is told to write -o out.wav.
            if (names_nothing(optind < argc ? argv[optind] : nullptr)) {
                error = std::string("--render takes no value and '") + argv[optind] +
                        "' does not exist; to name the output, use -o " + argv[optind];
                return false;
            }
            o.render_beside = true;
            break;
        case 'f':
            // Counted rather than set, since replacing a module takes the option twice.
            o.force++;
            break;
        case PROBE:
            o.probe = true;
            break;
        case STDOUT:
            o.render = "-";
            break;
        case RAW:
            o.raw = true;
            break;
        case MONO:
            o.mono = true;
            break;
        case FLOAT:
            o.floating = true;
            break;
        case GAIN:
            if (!parse_decibels(optarg, o.gain_db)) {
                error = "--gain needs decibels from -100 to 60: '" + arg + "'";
                return false;
            }
            break;
        case MUTE:
        case SOLO:
            // parse_channels appends, so repeated lists add up.
            if (!parse_channels(arg, c == MUTE ? o.mute : o.solo)) {
                error = std::string(c == MUTE ? "--mute" : "--solo") +
                        " needs channels 0..15 as a list like 0,2,5-7: '" + arg + "'";
                return false;
            }
            break;
        case 'i':
            o.info = true;
            break;
        case 'q':
            o.progress = Progress::Never;
            break;
        case 'j':
            // The upper limit and the message both come from max_jobs, so they cannot drift apart.
            if (!parse_long(optarg, 1, max_jobs, n)) {
                error = "--jobs needs a number of threads 1.." + std::to_string(max_jobs) + ": '" + arg + "'";
                return false;
            }
            o.jobs = static_cast<unsigned>(n);
            break;
        case PROGRESS:
            o.progress = Progress::Always;
            break;
        case 'h':
            o.help = true;
            break;
        case 'V':
            o.version = true;
            break;
        case REPEAT:
            // -1 means forever. The upper limit keeps the value well inside an int32_t.
            if (!parse_long(optarg, -1, 1000000, n)) {
                error = "--repeat needs a whole number from -1 up: '" + arg + "'";
                return false;
            }
            o.repeat = static_cast<int32_t>(n);
            break;
        case START:
            if (!parse_time(optarg, o.start)) {
                error = "--start needs a time as SECONDS, M:SS or M:SS.mmm: '" + arg + "'";
                return false;
            }
            break;
        case POSITION: {
            // P or P:ROW, as xmp's -s takes a position.
            const size_t colon = arg.find(':');
            long position, row = 0;
            // "12:5" is position 12, row 5, and "12" alone is row 0. "3:" is refused, as its row
            // is empty. No module is open yet, so whether the song has that position cannot be
            // told here.
            if (!parse_long(arg.substr(0, colon).c_str(), 0, 65535, position) ||
                (colon != std::string::npos && !parse_long(arg.substr(colon + 1).c_str(), 0, 63, row))) {
                error = "--position needs a position, or POSITION:ROW, counted from 0: '" + arg + "'";
                return false;
            }
            o.position = Options::Row{static_cast<uint32_t>(position), static_cast<uint32_t>(row)};
            break;
        }
        case SECONDS: {
            double s;
            if (!parse_seconds(optarg, s)) {
                error = "--seconds needs a time in seconds: '" + arg + "'";
                return false;
            }
            o.seconds = s;
            break;
        }
        case SUBSONG:
        case ALL_SUBSONGS:
            // --all-sequences has no value and optarg is null then, so it has to be caught before
            // parse_long reads optarg. Either form undoes the other: "--subsong all --subsong 2"
            // leaves subsong 2 alone.
            if (c == ALL_SUBSONGS || arg == "all" || arg == "-1") {
                o.all_subsongs = true;
                o.subsong.reset();
                break;
            }
            if (!parse_long(optarg, 0, 255, n)) {
                error = "--subsong needs a number 0..255, or all: '" + arg + "'";
                return false;
            }
            o.subsong = static_cast<uint32_t>(n);
            o.all_subsongs = false;
            break;
        case SAMPLERATE:
            if (!parse_long(optarg, ORV_PLAYER_MIN_RATE, ORV_PLAYER_MAX_RATE, n)) {
                error = "--samplerate needs a rate of " + std::to_string(ORV_PLAYER_MIN_RATE) + " to " +
                        std::to_string(ORV_PLAYER_MAX_RATE) + " Hz: '" + arg + "'";
                return false;
            }
            o.samplerate = static_cast<uint32_t>(n);
            // Lets play_all tell a rate that was asked for from the default, and warn only about
            // the first.
            o.samplerate_given = true;
            break;
        case STEREO:
            if (!parse_long(optarg, 0, ORV_PLAYER_MAX_STEREO, n)) {
                error = "--stereo needs a separation 0..4: '" + arg + "'";
                return false;
            }
            o.stereo = static_cast<uint32_t>(n);
            o.stereo_given = true;
            break;
        case DEVICE:
            o.device = arg;
            break;
        case ':':
            // An option can lack its value only as the last argument, so it is the one just before
            // optind.
            error = std::string("option '") + argv[optind - 1] + "' needs a value";
            return false;
        default:
            // getopt_long ends up here for "--render=out.wav" too, with the option's code in
            // optopt; without this test it would be called unknown.
            if (optopt == RENDER) {
                error = "--render takes no value; to name the output, use -o OUT";
                return false;
            }
            error = tool_io::unknown_option(optopt, argv[optind - 1]);
            return false;
        }
    }
    // getopt_long moves file names behind the options as it goes, so what remains from optind on
    // are the files, in the order given. A lone "-" is among them: it is standard input, not an
    // option.
    for (int i = optind; i < argc; i++)
        o.files.emplace_back(argv[i]);
    // These need no module, so they leave before the checks below. A malformed option anywhere on
    // the line has still been refused by then.
    if (o.help || o.version || o.device == "help")
        return true;
    if (o.files.empty()) {
        error = "no module given";
        return false;
    }
    // Has to come before find_ignored, which clears settings: "--info --start 5 --position 2" is
    // refused for its contradiction, though --info would have ignored both.
    if (!check_combination(o, error))
        return false;
    find_ignored(o);
    return true;
}

} // namespace orvplay
