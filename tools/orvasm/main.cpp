// orvasm - assembles the text form of a module (docs/module-text.md) into an
// ORV or AHX file.
#include <cstdio>
#include <getopt.h>
#include <string>

#include "input_file.h"
#include "modtext.h"
#include "orv_player.h"
#include "output_file.h"
#include "tool_messages.h"

namespace
{

// Far more than the text of the largest module that plays.
constexpr size_t max_text_size = 16u << 20;

const char usage_text[] = "Usage: orvasm [OPTION]... TEXT MODULE\n"
                          "Assemble the text form of a module into an ORV or AHX module file.\n"
                          "TEXT - reads standard input, MODULE - writes standard output.\n"
                          "\n"
                          "  -f, --force    also write values the replayer refuses (for test files)\n"
                          "  -h, --help     show this help\n"
                          "  -V, --version  show the version\n"
                          "\n"
                          "Exit status: 0 when the module was written, 1 when the text has a\n"
                          "mistake or a file could not be read or written, 2 on a usage error.\n";

constexpr const char *tool = "orvasm";

} // namespace

int main(int argc, char **argv)
{
    static const option longopts[] = {{"force", no_argument, nullptr, 'f'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, 'V'},
                                      {nullptr, 0, nullptr, 0}};
    opterr = 0;
    bool force = false;
    for (int c; (c = getopt_long(argc, argv, "fhV", longopts, nullptr)) != -1;) {
        switch (c) {
        case 'f':
            force = true;
            break;
        case 'h':
            std::fputs(usage_text, stdout);
            return 0;
        case 'V':
            std::puts("orvasm " KELVRA_VERSION);
            return 0;
        default:
            return tool_io::usage_error(
                tool, optopt ? std::string("unknown option '-") + static_cast<char>(optopt) + "'"
                             : std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (argc - optind != 2)
        return tool_io::usage_error(tool, argc - optind < 2
                                              ? "a module text and a module file are needed"
                                              : "too many files: one module text and one module file");
    const std::string source = argv[optind], destination = argv[optind + 1];

    tool_io::OutputTarget target;
    std::string error;
    if (!tool_io::plan_output(destination, target, error))
        return tool_io::failure(tool, destination, error);
    // A disk or partition holds a file system, never a module's file.
    if (target.block_device)
        return tool_io::failure(tool, destination, "is a block device (a disk or partition); not written");
    if (tool_io::is_same_file(target, source))
        return tool_io::failure(tool, destination, "is the input itself; give another output");
    std::vector<uint8_t> text;
    if (!tool_io::read_input(source, max_text_size, text, error))
        return tool_io::failure(tool, source, error);

    modwriter::Module module;
    const auto check = force ? modtext::Check::Format : modtext::Check::Playable;
    if (!modtext::parse(std::string_view(reinterpret_cast<const char *>(text.data()), text.size()), module,
                        error, check)) {
        // "line N: ..." becomes "file:N: ...", the form editors jump to.
        std::fprintf(stderr, "%s:%s\n", source.c_str(), error.substr(error.find(' ')).c_str() + 1);
        return 1;
    }
    std::vector<uint8_t> bytes;
    if (!modwriter::write(module, bytes, error))
        return tool_io::failure(tool, source, error);
    if (!force && bytes.size() > ORV_PLAYER_MAX_MODULE_SIZE)
        return tool_io::failure(tool, source,
                                "the module would be " + std::to_string(bytes.size()) +
                                    " bytes; the replayer loads at most " +
                                    tool_io::size_text(ORV_PLAYER_MAX_MODULE_SIZE));

    tool_io::remove_temporary_on_signals();
    tool_io::OutputFile out;
    if (!out.open(target, error) || !out.write(bytes.data(), bytes.size(), error) || !out.finish(error))
        return tool_io::failure(tool, destination, error);
    return 0;
}
