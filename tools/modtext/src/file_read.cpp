// File bytes -> module: the exact inverse of modwriter::write. Anything the
// writer would not produce byte for byte is refused, so a module read here
// writes back to the same file.
#include "modtext.h"

#include <stdexcept>

namespace modtext
{
namespace
{

using modwriter::Format;

// Carries a message out of the nested readers to read(), which turns it into a false result; no
// helper has to pass a status back.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Reader {
    std::span<const uint8_t> bytes;
    size_t pos = 0;
};

[[noreturn]] void fail(const Reader &r, const std::string &what)
{
    throw ReadError(what + " (at byte " + std::to_string(r.pos) + ")");
}

// Must run before bytes are taken. As pos moves only over bytes checked here, it never passes the
// end and the subtraction cannot wrap.
void need(const Reader &r, size_t count, const char *what)
{
    if (r.bytes.size() - r.pos < count)
        fail(r, std::string("file ends inside ") + what);
}

uint8_t byte(Reader &r, const char *what)
{
    need(r, 1, what);
    return r.bytes[r.pos++];
}

// High byte first: 0x01 0x2C is 300.
uint16_t word(Reader &r, const char *what)
{
    need(r, 2, what);
    uint16_t v = uint16_t(r.bytes[r.pos] << 8 | r.bytes[r.pos + 1]);
    r.pos += 2;
    return v;
}

// Bits the loaders do not read are always written as 0.
void unusedZero(const Reader &r, uint8_t value, uint8_t mask, const char *what)
{
    // Expects the value to be consumed already, hence the offset one before r.pos.
    if (value & mask)
        throw ReadError(std::string("unused bits set in ") + what + " (at byte " + std::to_string(r.pos - 1) +
                        ")");
}

// An empty step is the single byte 63; any other step takes five bytes. This is why the parser
// refuses note 63 in ORV tracks.
modwriter::Step orvStep(Reader &r)
{
    modwriter::Step s;
    if (byte(r, "a track") == 63)
        return s;
    // The first byte is a note after all, so step back and check the full five bytes from there.
    --r.pos;
    need(r, 5, "a track");
    const uint8_t *b = &r.bytes[r.pos];
    s = {b[0], b[1], uint8_t(b[2] >> 4), b[3], uint8_t(b[2] & 15), b[4]};
    // The writer has the one-byte form for this step, so the long form would not write back to the
    // same bytes. Failing before pos moves reports where the step starts.
    if (s == modwriter::Step{})
        fail(r, "an empty step stored in full");
    r.pos += 5;
    return s;
}

modwriter::Step ahxStep(Reader &r)
{
    need(r, 3, "a track");
    const uint8_t *b = &r.bytes[r.pos];
    r.pos += 3;
    // 24 bits hold a 6-bit note, a 6-bit instrument, a 4-bit command and an 8-bit parameter. Bytes
    // 05 23 40 give note 1, instrument 18, command 3, parameter 0x40.
    return {uint8_t(b[0] >> 2), uint8_t((b[0] & 3) << 4 | b[1] >> 4), uint8_t(b[1] & 15), b[2], 0, 0};
}

modwriter::PListEntry orvEntry(Reader &r)
{
    need(r, 5, "a performance list");
    const uint8_t *b = &r.bytes[r.pos];
    r.pos += 5;
    unusedZero(r, b[0], 0xF0, "a performance-list entry");
    unusedZero(r, b[1] | b[2], 0x80, "a performance-list entry");
    modwriter::PListEntry e;
    // The first command is in b[0], the second in bits 3-6 of b[1] above the waveform: b[1] = 0x7A
    // means command 15, waveform 2.
    e.fx = {uint8_t(b[0] & 15), uint8_t(b[1] >> 3 & 15)};
    e.waveform = b[1] & 7;
    e.fixed = b[2] & 0x40;
    e.note = b[2] & 63;
    e.fxParam = {b[3], b[4]};
    return e;
}

modwriter::PListEntry ahxEntry(Reader &r)
{
    // AHX packs a command into three bits, so codes 6 and 7 stand for commands 12 and 15. The
    // parser's ahxCommand accepts exactly these eight values.
    static constexpr uint8_t commandOfCode[8] = {0, 1, 2, 3, 4, 5, 12, 15};
    need(r, 4, "a performance list");
    const uint8_t *b = &r.bytes[r.pos];
    r.pos += 4;
    modwriter::PListEntry e;
    // The first command sits in the middle bits, the second in the top three: 0xDD gives commands
    // 15 and 12. Its last two bits are the upper part of the waveform. No bit is spare, so there
    // is no unusedZero here.
    e.fx = {commandOfCode[b[0] >> 2 & 7], commandOfCode[b[0] >> 5]};
    e.waveform = uint8_t((b[0] & 3) << 1 | b[1] >> 7);
    e.fixed = b[1] & 0x40;
    e.note = b[1] & 63;
    e.fxParam = {b[2], b[3]};
    return e;
}

modwriter::Instrument instrument(Reader &r, Format format)
{
    need(r, 22, "an instrument");
    const uint8_t *b = &r.bytes[r.pos];
    modwriter::Instrument ins;
    ins.volume = b[0];
    // The speed has six bits: five from b[1] and the sixth from the top bit of b[12], moved down
    // to 32. With b[1] = 0x1A and b[12] = 0x85 the speed is 35, the wave length 2 and the lower
    // limit 5.
    ins.filterSpeed = uint8_t(b[1] >> 3 | (b[12] & 0x80) >> 2);
    ins.waveLength = b[1] & 7;
    ins.envelope = {b[2], b[3], b[4], b[5], b[6], b[7], b[8]};
    ins.filterLowerLimit = b[12] & 0x7F;
    ins.vibratoDelay = b[13];
    ins.hardCutRelease = b[14] & 0x80;
    ins.hardCutReleaseFrames = b[14] >> 4 & 7;
    ins.vibratoDepth = b[14] & 15;
    ins.vibratoSpeed = b[15];
    ins.squareLowerLimit = b[16];
    ins.squareUpperLimit = b[17];
    ins.squareSpeed = b[18];
    ins.filterUpperLimit = b[19] & 63;
    ins.plistSpeed = b[20];
    const unsigned entries = b[21];
    // The fields were taken through b; pos now walks the same 22 bytes (9, then 3 checked, 7, 1
    // checked, 2) so that a complaint names the exact offset of bytes 9-11 or 19.
    r.pos += 9;
    for (int i = 0; i < 3; ++i)
        unusedZero(r, byte(r, "an instrument"), 0xFF, "an instrument header");
    r.pos += 7;
    unusedZero(r, byte(r, "an instrument"), 0xC0, "an instrument header");
    r.pos += 2;
    for (unsigned i = 0; i < entries; ++i)
        ins.plist.push_back(format == Format::ORV ? orvEntry(r) : ahxEntry(r));
    return ins;
}

// Reads up to a zero byte, which is consumed but not kept; a missing terminator fails in byte().
std::string name(Reader &r)
{
    std::string out;
    for (;;) {
        char c = char(byte(r, "the names block"));
        if (c == 0)
            return out;
        out += c;
    }
}

modwriter::Module readModule(std::span<const uint8_t> bytes)
{
    Reader r{bytes};
    modwriter::Module m;
    need(r, 4, "the header");
    const bool orv = bytes[0] == 'O' && bytes[1] == 'R' && bytes[2] == 'V';
    const bool ahx = bytes[0] == 'T' && bytes[1] == 'H' && bytes[2] == 'X';
    if (!orv && !ahx)
        fail(r, "not an ORV or AHX module");
    m.format = orv ? Format::ORV : Format::AHX;
    m.version = bytes[3];
    if (m.version > (orv ? 1 : 2))
        fail(r, "unknown format version " + std::to_string(m.version));
    r.pos = 4;
    need(r, orv ? 12 : 10, "the header");
    const uint16_t namesOffset = word(r, "the header");
    const uint8_t flags = byte(r, "the header");
    unusedZero(r, flags, 0x10, "the header");
    m.track0Omitted = flags & 0x80;
    // Flags 0xA1 followed by 0x05 mean track 0 omitted, multiplier 2 and 0x105 = 261 positions.
    // Twelve bits allow at most 4095.
    m.speedMultiplier = uint8_t((flags >> 5 & 3) + 1);
    const unsigned positions = (flags & 15) << 8 | byte(r, "the header");
    if (orv) {
        const uint8_t b8 = byte(r, "the header");
        // Six bits could say up to 67 channels, hence the check. The two low bits extend restart
        // to ten bits, at most 1023.
        m.channels = uint8_t((b8 >> 2) + 4);
        if (m.channels > 16)
            fail(r, "more than 16 channels");
        m.restart = uint16_t((b8 & 3) << 8 | byte(r, "the header"));
    } else {
        m.channels = 4;
        m.restart = word(r, "the header");
    }
    m.trackLength = byte(r, "the header");
    // The byte holds the highest track number, not a count, so there are 1 to 256 tracks.
    const unsigned tracks = byte(r, "the header") + 1u;
    const unsigned instruments = byte(r, "the header");
    const unsigned subsongs = byte(r, "the header");
    if (orv) {
        m.gainPercent = byte(r, "the header");
        m.stereo = byte(r, "the header");
    }
    for (unsigned i = 0; i < subsongs; ++i)
        m.subsongs.push_back(word(r, "the subsong list"));
    for (unsigned p = 0; p < positions; ++p) {
        modwriter::Position pos;
        for (unsigned c = 0; c < m.channels; ++c) {
            pos.track[c] = byte(r, "the position list");
            pos.transpose[c] = int8_t(byte(r, "the position list"));
        }
        m.positions.push_back(pos);
    }
    for (unsigned t = 0; t < tracks; ++t) {
        // An omitted track 0 takes no bytes but still gets a blank track, so that index and track
        // number stay equal.
        modwriter::Track track(m.trackLength);
        if (t > 0 || !m.track0Omitted) {
            for (auto &step : track)
                step = orv ? orvStep(r) : ahxStep(r);
        }
        m.tracks.push_back(std::move(track));
    }
    for (unsigned i = 0; i < instruments; ++i)
        m.instruments.push_back(instrument(r, m.format));
    // pos counts from the start of the file, as the stored offset does. A names block before,
    // inside or beyond this point is refused.
    if (namesOffset != r.pos)
        fail(r, "the names block (at byte " + std::to_string(namesOffset) +
                    ") does not follow the last instrument");
    // The song name comes first, then one name per instrument in order.
    m.name = name(r);
    for (auto &ins : m.instruments)
        ins.name = name(r);
    if (r.pos != bytes.size())
        fail(r, std::to_string(bytes.size() - r.pos) + " bytes after the names block");
    return m;
}

} // namespace

bool read(std::span<const uint8_t> bytes, modwriter::Module &module, std::string &error)
{
    try {
        // The assignment happens after a complete read, so a ReadError leaves the caller's module
        // as it was.
        module = readModule(bytes);
    } catch (const ReadError &e) {
        error = e.what();
        return false;
    }
    return true;
}

} // namespace modtext
