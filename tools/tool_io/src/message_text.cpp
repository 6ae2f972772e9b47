/*
 * Makes text printable on one line by escaping backslashes and bytes outside printable ASCII.
 */
#include "message_text.h"

#include <cstdio>

namespace tool_io
{

std::string quoted_text(std::string_view text, size_t max_length)
{
    std::string out;
    size_t shown = 0;
    for (const char c : text) {
        // The limit counts input bytes, not escaped characters: with 2, "a", newline, "b" gives
        // a\x0A... in full.
        if (shown == max_length) {
            out += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
        shown++;
    }
    return out;
}

} // namespace tool_io
