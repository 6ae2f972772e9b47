// Module -> text, in the canonical layout that parse() reads back.
#include "modtext.h"
#include "notation.h"

#include <cstdio>

namespace modtext
{
namespace
{

using modwriter::Format;

// Output stops at 127 characters, because snprintf truncates to buf. That is enough for the
// numbers and short words passed here; names can be any length, so callers append them with +
// instead.
std::string format(const char *fmt, auto... args)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

std::string effect(unsigned command, unsigned param)
{
    return hexText(command, 1) + hexText(param, 2);
}

void printHeader(const modwriter::Module &m, std::string &out)
{
    const bool orv = m.format == Format::ORV;
    out += format("format %s %u\n", orv ? "ORV" : "AHX", unsigned(m.version));
    out += "name " + quote(m.name) + "\n";
    out += format("speed-multiplier %u\n", unsigned(m.speedMultiplier));
    if (orv)
        out += format("channels %u\n", unsigned(m.channels));
    out += format("track-length %u\n", unsigned(m.trackLength));
    out += format("restart %u\n", unsigned(m.restart));
    if (orv) {
        out += format("gain %u\n", unsigned(m.gainPercent));
        out += format("stereo %u\n", unsigned(m.stereo));
    }
    // The flag has to be in the text because print() then leaves track 0 out altogether.
    out += m.track0Omitted ? "track0 omitted\n" : "track0 stored\n";
    out += "subsongs";
    // With no subsongs the line still appears, holding just the keyword.
    for (uint16_t start : m.subsongs)
        out += format(" %u", unsigned(start));
    out += "\n";
}

void printPositions(const modwriter::Module &m, std::string &out)
{
    // For AHX the channels field is ignored and four columns are printed.
    const unsigned channels = m.format == Format::ORV ? m.channels : 4;
    out += "\npositions\n";
    for (size_t p = 0; p < m.positions.size(); ++p) {
        out += format("  %03zu ", p);
        // The track and transpose arrays hold 16 entries, so an ORV module with 20 channels still
        // prints 16 pairs. The forced sign separates the two numbers: track 5 with transpose -2
        // gives " 005-02", and transpose 0 gives "+00".
        for (unsigned c = 0; c < channels && c < 16; ++c)
            out += format(" %03u%+03d", unsigned(m.positions[p].track[c]), int(m.positions[p].transpose[c]));
        out += "\n";
    }
    out += "end\n";
}

// Indexes m.tracks unchecked, so number must be below its size; the loop in print() ensures that.
void printTrack(const modwriter::Module &m, size_t number, std::string &out)
{
    out += format("\ntrack %03zu\n", number);
    const modwriter::Track &track = m.tracks[number];
    // Follows the steps the track really has, not m.trackLength.
    for (size_t row = 0; row < track.size(); ++row) {
        const modwriter::Step &s = track[row];
        out += format("  %02zu ", row) + noteText(s.note) + " " + hexText(s.instrument, 2) + " " +
               effect(s.fx, s.fxParam);
        if (m.format == Format::ORV)
            out += " " + effect(s.fxb, s.fxbParam);
        out += "\n";
    }
    out += "end\n";
}

void printInstrument(const modwriter::Instrument &ins, size_t number, std::string &out)
{
    const modwriter::Envelope &e = ins.envelope;
    out += "\ninstrument " + hexText(unsigned(number), 2) + " " + quote(ins.name) + "\n";
    out += format("  volume %u\n", unsigned(ins.volume));
    out += format("  wave-length %u\n", unsigned(ins.waveLength));
    // sFrames has no volume beside it, so the line carries seven numbers, not four pairs.
    out += format("  envelope %u %u %u %u %u %u %u\n", unsigned(e.aFrames), unsigned(e.aVolume),
                  unsigned(e.dFrames), unsigned(e.dVolume), unsigned(e.sFrames), unsigned(e.rFrames),
                  unsigned(e.rVolume));
    out += format("  filter %u %u %u\n", unsigned(ins.filterLowerLimit), unsigned(ins.filterUpperLimit),
                  unsigned(ins.filterSpeed));
    out += format("  square %u %u %u\n", unsigned(ins.squareLowerLimit), unsigned(ins.squareUpperLimit),
                  unsigned(ins.squareSpeed));
    out += format("  vibrato %u %u %u\n", unsigned(ins.vibratoDelay), unsigned(ins.vibratoSpeed),
                  unsigned(ins.vibratoDepth));
    out += format("  hard-cut %u %s\n", unsigned(ins.hardCutReleaseFrames),
                  ins.hardCutRelease ? "fade" : "stop");
    out += format("  plist-speed %u\n", unsigned(ins.plistSpeed));
    for (size_t i = 0; i < ins.plist.size(); ++i) {
        const modwriter::PListEntry &pe = ins.plist[i];
        // The mark after the note carries the fixed flag: "*" when set, "-" when clear.
        out += format("  %02zu ", i) + noteText(pe.note) + (pe.fixed ? " * " : " - ") +
               format("%u ", unsigned(pe.waveform)) + effect(pe.fx[0], pe.fxParam[0]) + " " +
               effect(pe.fx[1], pe.fxParam[1]) + "\n";
    }
    out += "end\n";
}

} // namespace

// Nothing is range-checked here; values are printed as the module holds them.
std::string print(const modwriter::Module &m)
{
    std::string out;
    printHeader(m, out);
    printPositions(m, out);
    // Numbers stay true indexes: when track 0 is omitted, the first heading is "track 001".
    for (size_t t = m.track0Omitted ? 1 : 0; t < m.tracks.size(); ++t)
        printTrack(m, t, out);
    // Instruments count from 1, so instruments[0] is printed as number 1.
    for (size_t i = 0; i < m.instruments.size(); ++i)
        printInstrument(m.instruments[i], i + 1, out);
    return out;
}

} // namespace modtext
