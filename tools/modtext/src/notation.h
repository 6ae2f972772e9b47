// notation.h - the small pieces of module text shared by the parser and
// the printer: note names, hex fields and quoted names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace modtext
{

// "---" for 0, "C-1".."B-5" for 1..60, three decimal digits above.
std::string noteText(unsigned note);
// Inverse of noteText; also takes three decimal digits for any value 0..255.
std::optional<unsigned> parseNote(std::string_view text);

// Exactly `digits` hex digits (either case).
std::optional<unsigned> parseHex(std::string_view text, size_t digits);
std::string hexText(unsigned value, size_t digits);

// A name between double quotes; bytes outside printable ASCII, the quote and
// the backslash are written as \xHH, \" and \\.
std::string quote(std::string_view name);

} // namespace modtext
