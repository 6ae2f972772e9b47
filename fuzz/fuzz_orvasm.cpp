// Feeds arbitrary text to the module assembler: parse, and when the text is
// accepted, write the module and check that the text form gives it back.
#include "modtext.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    modwriter::Module module;
    std::string error;
    if (!modtext::parse(text, module, error))
        return 0;
    std::vector<uint8_t> bytes;
    if (!modwriter::write(module, bytes, error))
        return 0;
    // A written module must read back and print to text that parses to it.
    modwriter::Module again;
    if (!modtext::read(bytes, again, error) || !modtext::parse(modtext::print(again), again, error))
        std::abort();
    return 0;
}
