/*
 * Control characters in a name become question marks when the stream is a terminal; any other
 * stream gets the name's bytes unchanged.
 */
#include "terminal_text.h"

#include <unistd.h>

namespace tool_io
{

std::string printable(std::string_view utf8)
{
    std::string text;
    for (size_t i = 0; i < utf8.size(); i++) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // U+0080..U+009F are C2 80..C2 9F.
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        const bool c1 = byte == 0xC2 && next >= 0x80 && next <= 0x9F;
        if (byte < 0x20 || byte == 0x7f || c1) {
            text += '?';
            // Steps over the second byte of a C1 pair, so that C2 9B gives one '?' and no stray
            // 9B.
            i += c1;
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

std::string shown_name(const std::string &name, FILE *stream)
{
    return isatty(fileno(stream)) ? printable(name) : name;
}

} // namespace tool_io
