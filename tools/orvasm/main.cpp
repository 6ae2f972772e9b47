// orvasm - assembles the text form of a module (docs/module-text.md) into an
// ORV or AHX file.
#include <cstdio>
#include <getopt.h>
#include <string>

#include "input_file.h"
#include "modtext.h"
#include "orv_player.h"
#include "output_file.h"
#include "replace_rule.h"
#include "terminal_text.h"
#include "tool_messages.h"
#include "utf8_arguments.h"

namespace
{

// Far more than the text of the largest module that plays.
constexpr size_t max_text_size = 16u << 20;

// The option list here, the longopts table and the letters passed to getopt_long are separate
// copies, so an option added or renamed has to be changed in them together.
const char usage_text[] = "Usage: orvasm [OPTION]... TEXT MODULE\n"
                          "Assemble the text form of a module into an ORV or AHX module file.\n"
                          "TEXT - reads standard input, MODULE - writes standard output.\n"
                          "\n"
                          "  -f, --force        replace an existing file; a file that is an ORV or AHX\n"
                          "                     module is only replaced with -f given twice\n"
                          "      --unplayable   also write values the replayer refuses (for test files)\n"
                          "  -h, --help         show this help\n"
                          "  -V, --version      show the version\n"
                          "\n"
                          "Exit status: 0 when the module was written, 1 when the text has a\n"
                          "mistake or a file could not be read or written, 2 on a usage error.\n";

constexpr const char *tool = "orvasm";

} // namespace

// Runs in stages, each of which ends the program on failure: options, output plan, reading,
// parsing, serialising, size check, and last of all the output. A mistake in the text is thus
// reported before the output is opened.
int main(int argc, char **argv)
{
    tool_io::use_utf8_arguments(argc, argv);
    // Starts above the range of a character, so the value getopt_long returns for this option,
    // which has no short letter, cannot collide with 'f', 'h', 'V' or the '?' of an error.
    enum { UNPLAYABLE = 256 };
    static const option longopts[] = {{"force", no_argument, nullptr, 'f'},
                                      {"unplayable", no_argument, nullptr, UNPLAYABLE},
                                      {"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, 'V'},
                                      {nullptr, 0, nullptr, 0}};
    // Silences getopt's own messages; the default branch below words the error instead.
    opterr = 0;
    // A count, not a flag, because replacing an existing module takes -f twice: "-ff" and "-f
    // --force" both give 2.
    int force = 0;
    bool unplayable = false;
    for (int c; (c = getopt_long(argc, argv, "fhV", longopts, nullptr)) != -1;) {
        switch (c) {
        case 'f':
            force++;
            break;
        case UNPLAYABLE:
            unplayable = true;
            break;
        case 'h':
            std::fputs(usage_text, stdout);
            return 0;
        case 'V':
            std::puts("orvasm " KELVRA_VERSION);
            return 0;
        default:
            return tool_io::usage_error(tool, tool_io::unknown_option(optopt, argv[optind - 1]));
        }
    }
    if (argc - optind != 2)
        return tool_io::usage_error(tool, argc - optind < 2
                                              ? "a module text and a module file are needed"
                                              : "too many files: one module text and one module file");
    const std::string source = argv[optind], destination = argv[optind + 1];

    tool_io::OutputTarget target;
    // Decided before any input is read, so a refused destination costs no work and does not
    // consume standard input. An empty string means the plan was accepted, and target then carries
    // it to out.open.
    std::string error =
        tool_io::plan_replaceable_output(destination, source, force, orv_player_probe, target);
    if (!error.empty())
        return tool_io::failure(tool, destination, error);
    std::vector<uint8_t> text;
    if (!tool_io::read_input(source, max_text_size, text, error))
        return tool_io::failure(tool, source, error);

    modwriter::Module module;
    // A view, not a copy: text has to stay alive and unchanged until the second parse below is
    // over.
    const std::string_view source_text(reinterpret_cast<const char *>(text.data()), text.size());
    const auto check = unplayable ? modtext::Check::Format : modtext::Check::Playable;
    if (!modtext::parse(source_text, module, error, check)) {
        // "line N: ..." becomes "file:N: ...", the form editors jump to.
        std::fprintf(stderr, "%s:%s\n", tool_io::shown_name(source, stderr).c_str(),
                     error.substr(error.find(' ')).c_str() + 1);
        // -f once meant what --unplayable means now.
        if (force > 0 && !unplayable && modtext::parse(source_text, module, error, modtext::Check::Format))
            std::fprintf(stderr,
                         "%s: -f (--force) now only replaces an existing output; to write values "
                         "the replayer refuses, give --unplayable\n",
                         tool);
        return 1;
    }
    std::vector<uint8_t> bytes;
    // Runs even with --unplayable, which relaxes only the parser's check: a value too large for
    // its field in the chosen format still ends here with an error.
    if (!modwriter::write(module, bytes, error))
        return tool_io::failure(tool, source, error);
    // A module of exactly the limit passes. With --unplayable the limit is not applied, so that
    // oversized test files can be made.
    if (!unplayable && bytes.size() > ORV_PLAYER_MAX_MODULE_SIZE)
        return tool_io::failure(tool, source,
                                "the module would be " + std::to_string(bytes.size()) +
                                    " bytes; the replayer loads at most " +
                                    tool_io::size_text(ORV_PLAYER_MAX_MODULE_SIZE));

    tool_io::remove_temporary_on_signals();
    tool_io::OutputFile out;
    // The order matters, and || stops at the first step that fails, so error holds that step's
    // message. finish is reached only after the whole write succeeded.
    if (!out.open(target, error) || !out.write(bytes.data(), bytes.size(), error) || !out.finish(error))
        return tool_io::failure(tool, destination, error);
    return 0;
}
