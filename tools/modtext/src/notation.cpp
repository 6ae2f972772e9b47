/*
 * Converts single fields of module text in both directions: notes, fixed-width hex numbers and
 * quoted names. The parsing functions return an empty optional for malformed input and leave the
 * error message to the caller, while the writing functions cannot report failure. Note numbers and
 * note names meet in the semitones table, which both directions index.
 */
#include "notation.h"

#include <array>
#include <cstdio>

namespace modtext
{
namespace
{

constexpr std::array<std::string_view, 12> semitones{"C-", "C#", "D-", "D#", "E-", "F-",
                                                     "F#", "G-", "G#", "A-", "A#", "B-"};
constexpr unsigned namedNotes = 60; // five octaves, C-1 .. B-5

std::optional<unsigned> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return std::nullopt;
}

} // namespace

std::string noteText(unsigned note)
{
    if (note == 0)
        return "---";
    // Note 1 is C-1, hence the minus one: 14 gives 13 % 12 = 1 and 13 / 12 = 1, so "C#2". Note 61
    // becomes "061".
    if (note <= namedNotes)
        return std::string(semitones[(note - 1) % 12]) + char('1' + (note - 1) / 12);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03u", note);
    return digits;
}

std::optional<unsigned> parseNote(std::string_view text)
{
    if (text.size() != 3)
        return std::nullopt;
    if (text == "---")
        return 0u;
    // A leading digit selects the numeric form, so "014" and "C#2" both give 14. Three digits can
    // reach 999, hence the limit below.
    if (text[0] >= '0' && text[0] <= '9') {
        unsigned value = 0;
        for (char c : text) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + unsigned(c - '0');
        }
        return value <= 255 ? std::optional<unsigned>(value) : std::nullopt;
    }
    for (unsigned s = 0; s < semitones.size(); ++s) {
        if (text.substr(0, 2) == semitones[s] && text[2] >= '1' && text[2] <= '5')
            return unsigned(text[2] - '1') * 12 + s + 1;
    }
    return std::nullopt;
}

std::optional<unsigned> parseHex(std::string_view text, size_t digits)
{
    // The exact length is part of the format: "A" is not accepted for "0A".
    if (text.size() != digits)
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        auto d = hexDigit(c);
        if (!d)
            return std::nullopt;
        value = value * 16 + *d;
    }
    return value;
}

std::string hexText(unsigned value, size_t digits)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out(digits, '0');
    // Fills from the right, so a value too large for the width loses its upper digits: 0x123 in
    // two digits is "23".
    for (size_t i = digits; i-- > 0; value >>= 4)
        out[i] = hex[value & 15];
    return out;
}

std::string quote(std::string_view name)
{
    std::string out = "\"";
    // Read as unsigned, a byte such as 0xE9 lies above 0x7E and becomes \xE9.
    for (unsigned char c : name) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c > 0x7E) {
            out += "\\x" + hexText(c, 2);
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

} // namespace modtext
