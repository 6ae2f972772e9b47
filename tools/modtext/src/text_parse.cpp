// Text -> module. Every complaint names the line it is about.
#include "message_text.h"
#include "modtext.h"
#include "notation.h"

#include <map>
#include <stdexcept>
#include <vector>

namespace modtext
{
namespace
{

using modwriter::Format;

// One word of a line. The flag keeps a quoted name apart from a bare word with the same
// characters, so that "12" in quotes is refused as a number and an unquoted song name is refused
// as a name. An empty quoted name is still a token, with empty text.
struct Token {
    std::string text;
    bool quoted = false;
};

// A source line that held at least one token. parse() drops blank and comment-only lines before
// storing, which is why the functions below read tokens[0] without checking. The number counts the
// dropped lines too, so messages match what an editor shows.
struct Line {
    int number = 0;
    std::vector<Token> tokens;
};

// Thrown from any depth of the parser and caught in parse(), which hands the text to the caller as
// its error string. The constructor puts the "line N: " prefix on, so callers pass just the
// complaint.
struct ParseError : std::runtime_error {
    ParseError(int line, const std::string &what)
        : std::runtime_error("line " + std::to_string(line) + ": " + what)
    {
    }
};

// A word of the text in a message: cut to a readable length, control
// bytes escaped, so that no text can flood or drive the terminal.
std::string quoted(std::string_view text)
{
    return "\"" + tool_io::quoted_text(text) + "\"";
}

// Splits one line into words and quoted names. A '#' that begins a word
// starts a comment (inside a word it is a sharp: C#3).
std::vector<Token> tokenize(std::string_view text, int number)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // A carriage return counts as blank, so texts with CRLF line ends parse the same as those
        // with plain newlines.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            Token token{"", true};
            // On entry i is at the opening quote and the loop steps past it first. Inside the
            // name, blanks and '#' are ordinary characters; the loop ends at an unescaped quote or
            // throws at the end of the line, so a name cannot span lines.
            for (++i;; ++i) {
                if (i >= text.size())
                    throw ParseError(number, "name without closing quote");
                if (text[i] == '"')
                    break;
                if (text[i] != '\\') {
                    token.text += text[i];
                    continue;
                }
                // A backslash as the last character of the line reads as '\0' here, which matches
                // no escape and ends in the "bad escape" error instead of an index past the end.
                char escaped = i + 1 < text.size() ? text[i + 1] : '\0';
                if (escaped == '"' || escaped == '\\') {
                    token.text += escaped;
                    ++i;
                    continue;
                }
                auto value = escaped == 'x' ? parseHex(text.substr(i + 2, 2), 2) : std::nullopt;
                // A zero byte is refused even when written as valid hex, so a name that gets
                // through never contains one.
                if (!value || *value == 0) {
                    // What was written, as far as an escape reaches.
                    std::string_view written = text.substr(i + 1, escaped == 'x' ? 3 : 1);
                    // For a short escape such as \x4 followed by the closing quote, three
                    // characters are taken and the quote would be among them; cutting there leaves
                    // x4 in the message.
                    written = written.substr(0, written.find('"'));
                    throw ParseError(number, "bad escape \\" + tool_io::quoted_text(written) +
                                                 " in name (use \\\", \\\\ or \\xHH, HH not 00)");
                }
                token.text += char(*value);
                // Skips x and the first hex digit to land on the second; the loop's own ++i then
                // moves on. For \x41, i goes from the backslash to the 1, and one character, A,
                // has been added.
                i += 3;
            }
            ++i;
            tokens.push_back(std::move(token));
        } else {
            size_t end = i;
            // A double quote ends a word as a blank does, so name"Song" gives two tokens. A '#'
            // does not end it, which keeps C#3 whole.
            while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' &&
                   text[end] != '"')
                ++end;
            tokens.push_back(Token{std::string(text.substr(i, end - i)), false});
            i = end;
        }
    }
    return tokens;
}

// Reads a whole token as a decimal number within min..max, both included, and throws a ParseError
// naming `what` otherwise. A leading sign is allowed, and so are leading zeros: 012 is 12, not
// octal.
long decimal(const Line &line, const Token &token, long min, long max, std::string_view what)
{
    const std::string &t = token.text;
    size_t start = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    // At most seven digits may follow the sign, so the value fits a long on any platform and
    // std::stol below cannot throw its own exception, which parse() would not catch.
    bool digits = !token.quoted && t.size() > start && t.size() < start + 8;
    for (size_t i = start; digits && i < t.size(); ++i)
        digits = t[i] >= '0' && t[i] <= '9';
    if (!digits)
        throw ParseError(line.number, std::string(what) + ": " + quoted(t) + " is not a decimal number");
    long value = std::stol(t);
    if (value < min || value > max)
        throw ParseError(line.number, std::string(what) + " " + t + " is outside " + std::to_string(min) +
                                          ".." + std::to_string(max));
    return value;
}

// The state shared by the functions below. `next` is the cursor into `lines`: parseAll() takes a
// line and the block functions take theirs through blockBody(). Header settings and positions go
// straight into `module`, while tracks and instruments wait in maps until parseAll() has seen the
// whole text.
struct Parser {
    // Filled completely before parsing starts. blockBody() hands out pointers to its elements, so
    // it must not grow or be reordered while a block is being read.
    std::vector<Line> lines;
    size_t next = 0;
    modwriter::Module module;
    // Keyed by the number in the text, so that blocks may come in any order and a duplicate is
    // found by a lookup; gapless() later turns each map into a vector.
    std::map<unsigned, modwriter::Track> tracks;
    std::map<unsigned, modwriter::Instrument> instruments;
    // Line of the latest track or instrument heading, used when a gap in the numbering is
    // reported. A gap can be found only if some such block was read, so the initial 0 does not
    // reach a message.
    int lastBlockLine = 0;
    bool sawPositions = false;
    bool playable = false;                   // refuse what the replayer's loaders refuse
    std::map<std::string, int> settingLines; // setting -> the line that gave it
};

// Each setting of a header or an instrument is given at most once.
void expectOnce(std::map<std::string, int> &seen, const Line &line)
{
    const std::string &key = line.tokens[0].text;
    // emplace leaves an existing entry alone, so `at` still holds the line of the first occurrence
    // when the second one is refused.
    if (auto [at, fresh] = seen.emplace(key, line.number); !fresh)
        throw ParseError(line.number, key + " is given twice, on lines " + std::to_string(at->second) +
                                          " and " + std::to_string(line.number));
}

// The loaders' limits, for texts that must play.
constexpr unsigned playable_positions = 1000, playable_track_length = 64, playable_instruments = 64,
                   playable_stereo = 4;

// Throws only under Check::Playable. The wider limits of the format itself are enforced separately
// by the callers, whichever check was asked for.
void expectPlayable(const Parser &p, int line, bool ok, const std::string &what)
{
    if (p.playable && !ok)
        throw ParseError(line, what + " (the replayer refuses it; --unplayable writes it anyway)");
}

bool orv(const Parser &p)
{
    return p.module.format == Format::ORV;
}

// The count includes the keyword itself: "track <number>" is 2. Callers use it before indexing
// into the tokens.
void expectCount(const Line &line, size_t count, std::string_view usage)
{
    if (line.tokens.size() != count)
        throw ParseError(line.number, "expected \"" + std::string(usage) + "\"");
}

// The row number that starts every line inside a block, counted from 0.
void expectIndex(const Line &line, size_t expected, std::string_view what)
{
    // Compared as a number, so 5 and 005 both name the sixth line. The limit of 9999 leaves room
    // for the highest index in use, position 4094.
    long index = decimal(line, line.tokens[0], 0, 9999, what);
    if (size_t(index) != expected)
        throw ParseError(line.number, std::string(what) + " " + std::to_string(expected) +
                                          " expected, found " + line.tokens[0].text);
}

// Splits three hex digits into a command, which is returned, and a parameter byte, which goes into
// `param`. C40 returns 0xC and sets param to 0x40, so the command is in the range 0..15.
unsigned effectField(const Line &line, const Token &token, unsigned &param)
{
    auto value = parseHex(token.text, 3);
    if (!value || token.quoted)
        throw ParseError(line.number,
                         "effect " + quoted(token.text) + " is not three hex digits (command, parameter)");
    param = *value & 0xFF;
    return *value >> 8;
}

void parseFormat(Parser &p, const Line &line)
{
    const auto &t = line.tokens;
    if (t.size() != 3 || t[0].text != "format" || (t[1].text != "ORV" && t[1].text != "AHX"))
        throw ParseError(line.number,
                         "a module text begins with \"format ORV <version>\" or \"format AHX <version>\"");
    // Must be set before the next line, where orv() decides the highest version: 1 for ORV, 2 for
    // AHX.
    p.module.format = t[1].text == "ORV" ? Format::ORV : Format::AHX;
    p.module.version = uint8_t(decimal(line, t[2], 0, orv(p) ? 1 : 2, "version"));
    // The count an AHX module keeps, since the "channels" setting is refused there; an ORV header
    // may raise it to as much as 16.
    p.module.channels = 4;
}

// Has to list the same keys as the chain in parseSetting(). A key missing here would still be
// parsed, but giving it twice would go unnoticed, and parseAll() would not explain that it came
// too late.
bool isSetting(std::string_view key)
{
    for (std::string_view setting : {"name", "speed-multiplier", "channels", "track-length", "restart",
                                     "gain", "stereo", "track0", "subsongs"})
        if (key == setting)
            return true;
    return false;
}

void parseSetting(Parser &p, const Line &line)
{
    const auto &t = line.tokens;
    const std::string &key = t[0].text;
    // Reads the value of a one-number setting. The token count is checked first because t[1] need
    // not exist.
    auto single = [&](long min, long max) {
        expectCount(line, 2, key + " <number>");
        return decimal(line, t[1], min, max, key);
    };
    // Called before the value is read, so an AHX text hears that the setting does not exist there
    // and not that its value is out of range.
    auto orvOnly = [&] {
        if (!orv(p))
            throw ParseError(line.number, "AHX modules have no " + key + " setting");
    };
    if (isSetting(key))
        expectOnce(p.settingLines, line);
    modwriter::Module &m = p.module;
    if (key == "name") {
        if (t.size() != 2 || !t[1].quoted)
            throw ParseError(line.number, "expected name \"<song name>\"");
        m.name = t[1].text;
    } else if (key == "speed-multiplier") {
        m.speedMultiplier = uint8_t(single(1, 4));
    } else if (key == "channels") {
        orvOnly();
        m.channels = uint8_t(single(4, 16));
    } else if (key == "track-length") {
        // The format allows 0..255, with 0 meaning tracks without rows; the playable limit of 64
        // is a second, optional check on the stored value.
        m.trackLength = uint8_t(single(0, 255));
        expectPlayable(p, line.number, m.trackLength <= playable_track_length,
                       "track-length " + t[1].text + " is more than " +
                           std::to_string(playable_track_length));
    } else if (key == "restart") {
        m.restart = uint16_t(single(0, orv(p) ? 1023 : 65535));
    } else if (key == "gain") {
        orvOnly();
        m.gainPercent = uint8_t(single(0, 255));
    } else if (key == "stereo") {
        orvOnly();
        m.stereo = uint8_t(single(0, 255));
        expectPlayable(p, line.number, m.stereo <= playable_stereo,
                       "stereo " + t[1].text + " is more than " + std::to_string(playable_stereo));
    } else if (key == "track0") {
        if (t.size() != 2 || (t[1].text != "omitted" && t[1].text != "stored"))
            throw ParseError(line.number, "expected \"track0 omitted\" or \"track0 stored\"");
        m.track0Omitted = t[1].text == "omitted";
    } else if (key == "subsongs") {
        // The keyword is one of the tokens, so 256 tokens are 255 subsongs. The word alone is
        // accepted and leaves the list empty.
        if (t.size() > 256)
            throw ParseError(line.number, "at most 255 subsongs");
        m.subsongs.clear();
        for (size_t i = 1; i < t.size(); ++i)
            m.subsongs.push_back(uint16_t(decimal(line, t[i], 0, 65535, "subsong start")));
    } else {
        throw ParseError(line.number, "unknown setting " + quoted(key));
    }
}

// Collects the lines of a block up to its "end".
std::vector<const Line *> blockBody(Parser &p, const Line &head)
{
    // Pointers into p.lines, without the "end" line; p.next is left just behind it. The callers
    // get the whole body before looking at any row, so a missing "end" is reported ahead of
    // mistakes in the rows.
    std::vector<const Line *> body;
    while (p.next < p.lines.size()) {
        const Line &line = p.lines[p.next++];
        const std::string &first = line.tokens[0].text;
        // These words cannot begin a line inside a block, so meeting one means the block was never
        // closed. Stopping here names the spot, where reading on would swallow the next block and
        // stop at its "end".
        if (first == "positions" || first == "track" || first == "instrument")
            throw ParseError(line.number, "\"end\" missing before this line");
        if (first == "end") {
            expectCount(line, 1, "end");
            return body;
        }
        body.push_back(&line);
    }
    throw ParseError(head.number, quoted(head.tokens[0].text) + " block has no \"end\"");
}

void parsePositions(Parser &p, const Line &head)
{
    expectCount(head, 1, "positions");
    if (p.sawPositions)
        throw ParseError(head.number, "second positions block");
    p.sawPositions = true;
    // Final by now, because parseAll() takes no settings once a block has been read.
    const unsigned channels = p.module.channels;
    for (const Line *line : blockBody(p, head)) {
        if (p.module.positions.size() == 4095)
            throw ParseError(line->number, "at most 4095 positions");
        expectIndex(*line, p.module.positions.size(), "position");
        // Runs before the position is added: with 1000 already stored, the line for number 1000,
        // the 1001st, is the first to be refused.
        expectPlayable(p, line->number, p.module.positions.size() < playable_positions,
                       "more than " + std::to_string(playable_positions) + " positions");
        if (line->tokens.size() != channels + 1)
            throw ParseError(line->number, "a position has one track+transpose pair per channel (" +
                                               std::to_string(channels) + ")");
        modwriter::Position pos;
        for (unsigned c = 0; c < channels; ++c) {
            const std::string &pair = line->tokens[c + 1].text;
            // The sign divides the pair and stays with the transpose: 012-05 splits into 012 and
            // -05. A sign in front would leave no track number, so it is refused as well as a
            // missing one. Anything odd after the sign, such as a second one, fails in decimal().
            size_t sign = pair.find_first_of("+-");
            if (sign == 0 || sign == std::string::npos)
                throw ParseError(line->number, quoted(pair) + " is not a track+transpose pair like 012+00");
            pos.track[c] = uint8_t(decimal(*line, Token{pair.substr(0, sign)}, 0, 255, "track"));
            pos.transpose[c] = int8_t(decimal(*line, Token{pair.substr(sign)}, -128, 127, "transpose"));
        }
        p.module.positions.push_back(pos);
    }
    // An empty positions block is an error only for texts that must play; leaving out the block
    // altogether is refused in parseAll() in either case.
    expectPlayable(p, head.number, !p.module.positions.empty(), "a module needs at least one position");
}

void parseTrack(Parser &p, const Line &head)
{
    expectCount(head, 2, "track <number>");
    unsigned number = unsigned(decimal(head, head.tokens[1], 0, 255, "track number"));
    if (p.tracks.count(number))
        throw ParseError(head.number, "track " + head.tokens[1].text + " is defined twice");
    // parseAll() puts a blank track in this slot later, which would replace whatever was given
    // here.
    if (number == 0 && p.module.track0Omitted)
        throw ParseError(head.number, "track 000 is omitted by the header and cannot be given");
    modwriter::Track track;
    for (const Line *line : blockBody(p, head)) {
        // Catches a row too many at its own line; the comparison after the loop catches too few,
        // at the heading. Together they make the length exact.
        if (track.size() == p.module.trackLength)
            throw ParseError(line->number,
                             "more rows than the track length " + std::to_string(p.module.trackLength));
        expectIndex(*line, track.size(), "row");
        if (line->tokens.size() != (orv(p) ? 5u : 4u))
            throw ParseError(line->number, orv(p) ? "a row is: <row> <note> <instrument> <effect> <effect>"
                                                  : "a row is: <row> <note> <instrument> <effect>");
        modwriter::Step step;
        auto note = parseNote(line->tokens[1].text);
        if (!note)
            throw ParseError(line->number, "bad note " + quoted(line->tokens[1].text));
        // Just the one value is barred for ORV. Notes from 064 to 255, written as three digits,
        // are accepted here, whereas the AHX check that follows ends at 063.
        if (orv(p) && *note == 63)
            throw ParseError(line->number, "note 063 cannot be stored in an ORV track");
        if (!orv(p) && *note > 63)
            throw ParseError(line->number, "an AHX note is at most 063");
        step.note = uint8_t(*note);
        auto instrument = parseHex(line->tokens[2].text, 2);
        if (!instrument)
            throw ParseError(line->number,
                             "instrument " + quoted(line->tokens[2].text) + " is not two hex digits");
        if (!orv(p) && *instrument > 63)
            throw ParseError(line->number, "an AHX instrument number is at most 3F");
        step.instrument = uint8_t(*instrument);
        unsigned param = 0;
        step.fx = uint8_t(effectField(*line, line->tokens[3], param));
        step.fxParam = uint8_t(param);
        if (orv(p)) {
            step.fxb = uint8_t(effectField(*line, line->tokens[4], param));
            step.fxbParam = uint8_t(param);
        }
        track.push_back(step);
    }
    if (track.size() != p.module.trackLength)
        throw ParseError(head.number, "track " + head.tokens[1].text + " has " +
                                          std::to_string(track.size()) + " rows, the track length is " +
                                          std::to_string(p.module.trackLength));
    p.tracks[number] = std::move(track);
    p.lastBlockLine = head.number;
}

bool ahxCommand(unsigned command)
{
    // 12 and 15 are the digits C and F, as named in the message of parsePListEntry(). ORV lists
    // are not limited to this set.
    return command <= 5 || command == 12 || command == 15;
}

void parsePListEntry(Parser &p, const Line &line, modwriter::Instrument &ins)
{
    // Checked before the index, so the 256th entry gets this message even when it is numbered
    // correctly.
    if (ins.plist.size() == 255)
        throw ParseError(line.number, "at most 255 performance-list entries");
    expectIndex(line, ins.plist.size(), "entry");
    if (line.tokens.size() != 6)
        throw ParseError(
            line.number,
            "an entry is: <entry> <note> <* fixed or - relative> <waveform> <command> <command>");
    modwriter::PListEntry e;
    auto note = parseNote(line.tokens[1].text);
    if (!note || *note > 63)
        throw ParseError(line.number,
                         "bad performance-list note " + quoted(line.tokens[1].text) + " (at most 063)");
    e.note = uint8_t(*note);
    const std::string &fixed = line.tokens[2].text;
    if (fixed != "*" && fixed != "-")
        throw ParseError(line.number, "expected * (fixed note) or - (relative note), found " + quoted(fixed));
    e.fixed = fixed == "*";
    e.waveform = uint8_t(decimal(line, line.tokens[3], 0, 7, "waveform"));
    for (int i = 0; i < 2; ++i) {
        unsigned param = 0;
        unsigned command = effectField(line, line.tokens[4 + i], param);
        if (!orv(p) && !ahxCommand(command))
            throw ParseError(line.number, "AHX performance lists have commands 0-5, C and F only");
        e.fx[i] = uint8_t(command);
        e.fxParam[i] = uint8_t(param);
    }
    ins.plist.push_back(e);
}

// Stores one named setting in the instrument. Settings may come in any order and mix with
// performance-list entries; those left out keep the value a fresh modwriter::Instrument has.
void parseInstrumentField(const Line &line, modwriter::Instrument &ins, std::map<std::string, int> &seen)
{
    const auto &t = line.tokens;
    const std::string &key = t[0].text;
    // The list of maxima fixes both how many numbers the line must have and the limit of each,
    // with 0 as the lower bound. It returns as many values as there are maxima, so the indexes
    // used below must stay under that count: three maxima allow v[0] to v[2].
    auto numbers = [&](std::string_view usage, std::initializer_list<long> maxima) {
        expectCount(line, maxima.size() + 1, key + " " + std::string(usage));
        std::vector<uint8_t> values;
        size_t i = 1;
        for (long max : maxima)
            values.push_back(uint8_t(decimal(line, t[i++], 0, max, key)));
        return values;
    };
    if (key == "volume") {
        ins.volume = numbers("<volume>", {255})[0];
    } else if (key == "wave-length") {
        ins.waveLength = numbers("<code 0..7>", {7})[0];
    } else if (key == "envelope") {
        auto v = numbers("<a-frames> <a-volume> <d-frames> <d-volume> <s-frames> <r-frames> <r-volume>",
                         {255, 255, 255, 255, 255, 255, 255});
        ins.envelope = {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    } else if (key == "filter") {
        auto v = numbers("<lower> <upper> <speed>", {127, 63, 63});
        ins.filterLowerLimit = v[0], ins.filterUpperLimit = v[1], ins.filterSpeed = v[2];
    } else if (key == "square") {
        auto v = numbers("<lower> <upper> <speed>", {255, 255, 255});
        ins.squareLowerLimit = v[0], ins.squareUpperLimit = v[1], ins.squareSpeed = v[2];
    } else if (key == "vibrato") {
        auto v = numbers("<delay> <speed> <depth>", {255, 255, 15});
        ins.vibratoDelay = v[0], ins.vibratoSpeed = v[1], ins.vibratoDepth = v[2];
    } else if (key == "hard-cut") {
        if (t.size() != 3 || (t[2].text != "fade" && t[2].text != "stop"))
            throw ParseError(line.number, "expected \"hard-cut <frames 0..7> fade\" or \"... stop\"");
        ins.hardCutReleaseFrames = uint8_t(decimal(line, t[1], 0, 7, key));
        ins.hardCutRelease = t[2].text == "fade";
    } else if (key == "plist-speed") {
        ins.plistSpeed = numbers("<ticks>", {255})[0];
    } else {
        throw ParseError(line.number, "unknown instrument setting " + quoted(key));
    }
    // Comes last, so an unknown key is reported as unknown and never enters the map. A repeated
    // setting has already overwritten the first one here, but the exception abandons the
    // instrument.
    expectOnce(seen, line);
}

void parseInstrument(Parser &p, const Line &head)
{
    const auto &t = head.tokens;
    // The name may be left out, but if a third token is there it must be quoted.
    if (t.size() < 2 || t.size() > 3 || (t.size() == 3 && !t[2].quoted))
        throw ParseError(head.number, "expected instrument <number in hex> \"<name>\"");
    auto number = parseHex(t[1].text, 2);
    if (!number || *number == 0)
        throw ParseError(head.number,
                         "instrument number " + quoted(t[1].text) + " is not two hex digits 01..FF");
    if (p.instruments.count(*number))
        throw ParseError(head.number, "instrument " + t[1].text + " is defined twice");
    // The limit is decimal 64, shown in hex like the instrument numbers of the text: 40 is the
    // last to pass and 41 is refused.
    expectPlayable(p, head.number, *number <= playable_instruments,
                   "instrument " + t[1].text + " is beyond the last one that plays, " +
                       hexText(playable_instruments, 2));
    modwriter::Instrument ins;
    if (t.size() == 3)
        ins.name = t[2].text;
    std::map<std::string, int> seen;
    for (const Line *line : blockBody(p, head)) {
        // Entries of the performance list begin with their index and settings with a word, so the
        // first character tells them apart; a new setting must not start with a digit. For an
        // empty quoted name, text[0] is '\0' and the line is refused as an unknown setting.
        char first = line->tokens[0].text[0];
        if (first >= '0' && first <= '9')
            parsePListEntry(p, *line, ins);
        else
            parseInstrumentField(*line, ins, seen);
    }
    p.instruments[*number] = std::move(ins);
    p.lastBlockLine = head.number;
}

// The numbered blocks must form an unbroken run from their first number.
template <class T>
std::vector<T> gapless(std::map<unsigned, T> &blocks, unsigned first, int line, std::string_view what,
                       int width)
{
    std::vector<T> out;
    unsigned expected = first;
    // std::map iterates in ascending order, so the first number that differs from the expected one
    // marks the lowest gap. With tracks 0, 1 and 3 the loop stops at 3 and reports 2. The values
    // are moved out, which leaves the map's entries hollow.
    for (auto &[number, value] : blocks) {
        if (number != expected) {
            std::string missing =
                width == 2 ? hexText(expected, 2) : std::to_string(1000 + expected).substr(1);
            throw ParseError(line, std::string(what) + " " + missing + " is missing");
        }
        out.push_back(std::move(value));
        ++expected;
    }
    return out;
}

// Runs the grammar over the collected lines: the format line, then settings, then blocks in any
// order. Settings end at the first block because parsePositions() relies on the channel count and
// parseTrack() on the track length and the track0 choice.
void parseAll(Parser &p)
{
    if (p.lines.empty())
        throw ParseError(1, "empty text; a module text begins with \"format ORV <version>\"");
    parseFormat(p, p.lines[p.next++]);
    while (p.next < p.lines.size()) {
        const Line &line = p.lines[p.next++];
        const std::string &key = line.tokens[0].text;
        if (key == "positions")
            parsePositions(p, line);
        else if (key == "track")
            parseTrack(p, line);
        else if (key == "instrument")
            parseInstrument(p, line);
        else if (!p.sawPositions && p.tracks.empty() && p.instruments.empty())
            parseSetting(p, line);
        else if (isSetting(key))
            throw ParseError(line.number, "settings belong before the first block; found " + quoted(key));
        else
            throw ParseError(line.number,
                             "expected \"positions\", \"track <number>\" or \"instrument <number>\", found " +
                                 quoted(key));
    }
    int lastLine = p.lines.back().number;
    if (!p.sawPositions)
        throw ParseError(lastLine, "the module has no positions block");
    // Supplies the omitted track as rows of default steps, so the numbering still starts at 0. It
    // has to come before the check for no tracks, since a module with nothing but the omitted
    // track is accepted.
    if (p.module.track0Omitted)
        p.tracks[0] = modwriter::Track(p.module.trackLength);
    if (p.tracks.empty())
        throw ParseError(lastLine, "the module has no tracks (give track 000 or write \"track0 omitted\")");
    // Tracks count from 0 and instruments from 1, so instrument 01 ends up at index 0 of its
    // vector. Having no instruments at all is not an error.
    p.module.tracks = gapless(p.tracks, 0, p.lastBlockLine, "track", 3);
    p.module.instruments = gapless(p.instruments, 1, p.lastBlockLine, "instrument", 2);
}

} // namespace

// Works in two passes: the text is first split into numbered token lines, then parseAll() reads
// those. A bad name or escape is therefore reported before any mistake of grammar, even one on an
// earlier line.
bool parse(std::string_view text, modwriter::Module &module, std::string &error, Check check)
{
    Parser p;
    p.playable = check == Check::Playable;
    try {
        int number = 0;
        size_t start = 0;
        // The <= gives empty text one pass and ends after the last line, when start becomes size +
        // 1. A text that ends in a newline gets one extra empty line, which yields no tokens and
        // is dropped.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            ++number;
            auto tokens = tokenize(text.substr(start, end - start), number);
            if (!tokens.empty())
                p.lines.push_back(Line{number, std::move(tokens)});
            start = end + 1;
        }
        parseAll(p);
    } catch (const ParseError &e) {
        error = e.what();
        return false;
    }
    // Reached only after complete success, so a failed parse leaves the caller's module as it was.
    module = std::move(p.module);
    return true;
}

} // namespace modtext
