// orvdump - prints an ORV or AHX file in the module text form
// (docs/module-text.md); orvasm turns the text back into the same file.
#include <cstdio>
#include <getopt.h>
#include <string>

#include "input_file.h"
#include "modtext.h"
#include "orv_player.h"
#include "output_file.h"
#include "replace_rule.h"
#include "tool_messages.h"
#include "utf8_arguments.h"

namespace
{

const char usage_text[] = "Usage: orvdump [OPTION]... MODULE [TEXT]\n"
                          "Print an ORV or AHX module file in the module text form, on standard\n"
                          "output or into TEXT. MODULE - reads standard input.\n"
                          "\n"
                          "  -f, --force    replace an existing file; a file that is an ORV or AHX\n"
                          "                 module is only replaced with -f given twice\n"
                          "  -h, --help     show this help\n"
                          "  -V, --version  show the version\n"
                          "\n"
                          "Exit status: 0 when the text was written, 1 when the module could not\n"
                          "be read or the text not written, 2 on a usage error.\n";

constexpr const char *tool = "orvdump";

} // namespace

// Holds the complete text in memory before opening the output, so a module that cannot be read or
// decoded ends the run with the output still unopened.
int main(int argc, char **argv)
{
    tool_io::use_utf8_arguments(argc, argv);
    // The null third column makes getopt_long return the letter in the fourth, so long and short
    // spellings share one case. The row of zeros ends the table.
    static const option longopts[] = {{"force", no_argument, nullptr, 'f'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, 'V'},
                                      {nullptr, 0, nullptr, 0}};
    opterr = 0;
    // Counted because one -f and two mean different things to plan_replaceable_output.
    int force = 0;
    for (int c; (c = getopt_long(argc, argv, "fhV", longopts, nullptr)) != -1;) {
        switch (c) {
        case 'f':
            force++;
            break;
        case 'h':
            std::fputs(usage_text, stdout);
            return 0;
        case 'V':
            // The two strings are joined by the compiler, so KELVRA_VERSION has to be a string
            // literal; a variable would not compile here.
            std::puts("orvdump " KELVRA_VERSION);
            return 0;
        default:
            return tool_io::usage_error(tool, tool_io::unknown_option(optopt, argv[optind - 1]));
        }
    }
    if (argc - optind < 1)
        return tool_io::usage_error(tool, "no module given");
    if (argc - optind > 2)
        return tool_io::usage_error(tool, "too many files: one module file and at most one text file");
    const std::string source = argv[optind];
    // With one operand, optind is the last index and there is no name to read, so "-" stands in
    // for standard output, the same as if it had been typed.
    const std::string destination = argc - optind == 2 ? argv[optind + 1] : "-";

    tool_io::OutputTarget target;
    // The plan comes before reading, so an existing file that may not be replaced is reported
    // without waiting for a module on standard input.
    std::string error =
        tool_io::plan_replaceable_output(destination, source, force, orv_player_probe, target);
    if (!error.empty())
        return tool_io::failure(tool, destination, error);
    std::vector<uint8_t> bytes;
    // The replayer's own cap on module files.
    if (!tool_io::read_input(source, ORV_PLAYER_MAX_MODULE_SIZE, bytes, error))
        return tool_io::failure(tool, source, error);
    modwriter::Module module;
    if (!modtext::read(bytes, module, error))
        return tool_io::failure(tool, source, error);
    const std::string text = modtext::print(module);

    tool_io::remove_temporary_on_signals();
    tool_io::OutputFile out;
    // Opening, writing and finishing share error, and the first failure skips the rest. The
    // message says "standard output" because a bare "-" would tell the user little.
    if (!out.open(target, error) || !out.write(text.data(), text.size(), error) || !out.finish(error))
        return tool_io::failure(tool, destination == "-" ? "standard output" : destination, error);
    return 0;
}
