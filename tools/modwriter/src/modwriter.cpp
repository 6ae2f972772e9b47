// Module writer: the byte layout the replayer's loaders read, written back.
#include "modwriter.h"

#include <stdexcept>
#include <string_view>

namespace modwriter
{
namespace
{

// Collects bytes and the first range error; later checks become no-ops so
// each writer below can be written straight through.
struct Out {
    // Both references belong to the caller and must outlive this object.
    std::vector<uint8_t> &bytes;
    std::string &error;

    // An empty error string is the success state, so it must be cleared before use and every
    // message must be non-empty.
    bool ok() const { return error.empty(); }

    // Once an error is recorded this returns false even for a condition that holds, and the first
    // message is kept.
    bool check(bool condition, const std::string &what)
    {
        if (ok() && !condition)
            error = what;
        return ok() && condition;
    }

    // Keeps only the low 8 bits without complaint, which is why checkModule has to run before
    // anything is written.
    void u8(unsigned value) { bytes.push_back(static_cast<uint8_t>(value)); }
    // High byte first: 1000 (0x03E8) becomes 03 E8.
    void u16(unsigned value)
    {
        u8(value >> 8);
        u8(value & 0xff);
    }
};

// "<field> is N, at most M fits": one wording for every range error.
bool fits(Out &out, unsigned value, unsigned max, const std::string &field)
{
    return out.check(value <= max,
                     field + " is " + std::to_string(value) + ", at most " + std::to_string(max) + " fits");
}

std::string instrumentName(size_t index)
{
    return "instrument " + std::to_string(index + 1);
}

// Runs every check without stopping early; the caller looks at out.ok() afterwards. The limits
// mirror the bit widths used by write() and writeBody(), so a change to the packing there needs
// the matching change here.
void checkModule(Out &out, const Module &m)
{
    bool orv = m.format == Format::ORV;
    fits(out, m.version, orv ? 1 : 2, "version");
    out.check(m.speedMultiplier >= 1 && m.speedMultiplier <= 4,
              "speed multiplier is " + std::to_string(m.speedMultiplier) + ", it must be 1 to 4");
    fits(out, static_cast<unsigned>(m.positions.size()), 4095, "position count");
    // In ORV the restart's top two bits share a byte with the channel count, leaving 10 bits; AHX
    // gives it a full 16.
    fits(out, m.restart, orv ? 1023 : 65535, "restart position");
    // The count is stored minus 4 in six bits, hence 4 + 63 = 67 as the upper end.
    if (orv)
        out.check(m.channels >= 4 && m.channels <= 67,
                  "channel count is " + std::to_string(m.channels) + ", it must be 4 to 67");
    else
        out.check(m.channels == 4, "an AHX module has 4 channels, not " + std::to_string(m.channels));
    fits(out, static_cast<unsigned>(m.subsongs.size()), 255, "subsong count");
    out.check(!m.tracks.empty(), "a module needs at least track 0");
    // 256 fits because the file stores the highest track number, not the count.
    fits(out, static_cast<unsigned>(m.tracks.size()), 256, "track count");
    fits(out, static_cast<unsigned>(m.instruments.size()), 255, "instrument count");

    // Channels past the count are never written, so data there would be lost silently. With 4
    // channels, entries 4 to 15 must be zero; with 16 or more there is nothing to check.
    unsigned stored = m.channels < 16 ? m.channels : 16;
    for (size_t p = 0; p < m.positions.size(); ++p)
        for (unsigned c = stored; c < 16; ++c)
            out.check(m.positions[p].track[c] == 0 && m.positions[p].transpose[c] == 0,
                      "position " + std::to_string(p) + " uses channel " + std::to_string(c) +
                          " beyond the channel count");

    for (size_t t = 0; t < m.tracks.size(); ++t) {
        const Track &track = m.tracks[t];
        std::string where = "track " + std::to_string(t);
        // The file holds one length for all tracks, so a track of another size would shift
        // everything stored after it.
        out.check(track.size() == m.trackLength, where + " has " + std::to_string(track.size()) +
                                                     " steps, the track length is " +
                                                     std::to_string(m.trackLength));
        for (size_t s = 0; s < track.size(); ++s) {
            const Step &st = track[s];
            std::string at = where + " step " + std::to_string(s);
            // writeBody skips an omitted track 0, so any content in it would vanish.
            if (t == 0 && m.track0Omitted)
                out.check(st == Step{}, at + " is not empty but track 0 is omitted");
            if (orv) {
                out.check(st.note != 63, at + ": note 63 would read as an empty step");
                fits(out, st.fx, 15, at + " command");
                fits(out, st.fxb, 15, at + " second command");
            } else {
                // An AHX step is 24 bits: 6 for the note, 6 for the instrument, 4 for the command
                // and 8 for the parameter.
                fits(out, st.note, 63, at + " note");
                fits(out, st.instrument, 63, at + " instrument");
                fits(out, st.fx, 15, at + " command");
                out.check(st.fxb == 0 && st.fxbParam == 0, at + ": an AHX step has no second command");
            }
        }
    }

    for (size_t i = 0; i < m.instruments.size(); ++i) {
        const Instrument &ins = m.instruments[i];
        std::string where = instrumentName(i);
        fits(out, ins.waveLength, 7, where + " wave length");
        fits(out, ins.filterLowerLimit, 127, where + " filter lower limit");
        fits(out, ins.filterUpperLimit, 63, where + " filter upper limit");
        fits(out, ins.filterSpeed, 63, where + " filter speed");
        fits(out, ins.vibratoDepth, 15, where + " vibrato depth");
        fits(out, ins.hardCutReleaseFrames, 7, where + " hard cut release frames");
        fits(out, static_cast<unsigned>(ins.plist.size()), 255, where + " performance list length");
        for (size_t e = 0; e < ins.plist.size(); ++e) {
            const PListEntry &pe = ins.plist[e];
            std::string at = where + " entry " + std::to_string(e);
            fits(out, pe.note, 63, at + " note");
            fits(out, pe.waveform, 7, at + " waveform");
            for (int k = 0; k < 2; ++k) {
                unsigned fx = pe.fx[k];
                std::string slot = at + (k ? " second" : " first") + " command";
                if (orv)
                    fits(out, fx, 15, slot);
                else
                    out.check(fx <= 5 || fx == 12 || fx == 15,
                              slot + " is " + std::to_string(fx) + ", AHX holds only 0 to 5, 12 and 15");
            }
        }
    }

    auto nameOk = [&](const std::string &name, const std::string &whose) {
        // Names are stored zero-terminated, so an embedded zero would end one early and misalign
        // the names after it.
        out.check(name.find('\0') == std::string::npos, whose + " name contains a zero byte");
    };
    nameOk(m.name, "the song");
    for (size_t i = 0; i < m.instruments.size(); ++i)
        nameOk(m.instruments[i].name, instrumentName(i));
}

// Squeezes the command into 3 bits. An input of 6 or 7 would collide with the codes for 12 and 15;
// checkModule rejects those for AHX beforehand.
unsigned ahxCode(unsigned fx)
{
    return fx == 12 ? 6 : fx == 15 ? 7 : fx;
}

void writeInstrumentHeader(Out &out, const Instrument &ins)
{
    const Envelope &env = ins.envelope;
    out.u8(ins.volume);
    // filterSpeed has six bits and is split: the low five go here, the sixth into bit 7 of the
    // filterLowerLimit byte. Speed 37 with wave length 3 gives 0x2B here and sets 0x80 there.
    out.u8(((ins.filterSpeed & 0x1f) << 3) | ins.waveLength);
    for (uint8_t v :
         {env.aFrames, env.aVolume, env.dFrames, env.dVolume, env.sFrames, env.rFrames, env.rVolume})
        out.u8(v);
    // Three filler bytes keep the later fields at their offsets in the 22-byte header.
    out.u8(0);
    out.u8(0);
    out.u8(0);
    out.u8(((ins.filterSpeed & 0x20) << 2) | ins.filterLowerLimit);
    out.u8(ins.vibratoDelay);
    // Flag in bit 7, frames in bits 4 to 6, depth below: true, 5 and 3 give 0xD3.
    out.u8((ins.hardCutRelease ? 0x80 : 0) | (ins.hardCutReleaseFrames << 4) | ins.vibratoDepth);
    out.u8(ins.vibratoSpeed);
    out.u8(ins.squareLowerLimit);
    out.u8(ins.squareUpperLimit);
    out.u8(ins.squareSpeed);
    out.u8(ins.filterUpperLimit);
    out.u8(ins.plistSpeed);
    out.u8(static_cast<unsigned>(ins.plist.size()));
}

// The sections follow one another with no markers or lengths between them, so their order and the
// counts in the header are all that locates them.
void writeBody(Out &out, const Module &m)
{
    bool orv = m.format == Format::ORV;
    for (uint16_t start : m.subsongs)
        out.u16(start);

    // Limits array access to the 16 entries a Position has. With 20 channels, the last four pairs
    // are written as zeros.
    unsigned stored = m.channels < 16 ? m.channels : 16;
    for (const Position &pos : m.positions)
        for (unsigned c = 0; c < m.channels; ++c) {
            out.u8(c < stored ? pos.track[c] : 0);
            out.u8(c < stored ? static_cast<uint8_t>(pos.transpose[c]) : 0);
        }

    // An omitted track 0 produces no bytes here, yet it still counts in the track number stored in
    // the header.
    for (size_t t = m.track0Omitted ? 1 : 0; t < m.tracks.size(); ++t)
        for (const Step &st : m.tracks[t]) {
            if (!orv) {
                // The instrument straddles two bytes: note 25 with instrument 18 gives 0x65, then
                // 2 in the high half of the next byte.
                out.u8((st.note << 2) | (st.instrument >> 4));
                out.u8(((st.instrument & 0x0f) << 4) | st.fx);
                out.u8(st.fxParam);
            } else if (st == Step{}) {
                // An entirely empty ORV step shrinks to this single byte; any other step takes
                // five. A real note 63 would be mistaken for it, so checkModule refuses that
                // value.
                out.u8(63);
            } else {
                out.u8(st.note);
                out.u8(st.instrument);
                out.u8((st.fx << 4) | st.fxb);
                out.u8(st.fxParam);
                out.u8(st.fxbParam);
            }
        }

    for (const Instrument &ins : m.instruments) {
        writeInstrumentHeader(out, ins);
        for (const PListEntry &pe : ins.plist) {
            // The note uses six bits, which leaves bit 6 free for the fixed flag.
            unsigned note = (pe.fixed ? 0x40 : 0) | pe.note;
            if (orv) {
                out.u8(pe.fx[0]);
                out.u8((pe.fx[1] << 3) | pe.waveform);
                out.u8(note);
            } else {
                // The second command comes first, and the waveform's lowest bit spills into the
                // next byte. Commands 3 and 12 with waveform 5 give 0xCE, then 0x80 combined with
                // the note.
                out.u8((ahxCode(pe.fx[1]) << 5) | (ahxCode(pe.fx[0]) << 2) | (pe.waveform >> 1));
                out.u8(((pe.waveform & 1) << 7) | note);
            }
            out.u8(pe.fxParam[0]);
            out.u8(pe.fxParam[1]);
        }
    }
}

void writeName(Out &out, std::string_view name)
{
    // An empty name still writes its zero byte, so later names keep their place.
    out.bytes.insert(out.bytes.end(), name.begin(), name.end());
    out.u8(0);
}

} // namespace

// Earlier contents of bytes and error are discarded. On failure bytes is left empty and error
// holds the first problem found.
bool write(const Module &m, std::vector<uint8_t> &bytes, std::string &error)
{
    bytes.clear();
    error.clear();
    Out out{bytes, error};
    checkModule(out, m);
    if (!out.ok())
        return false;

    bool orv = m.format == Format::ORV;
    unsigned positions = static_cast<unsigned>(m.positions.size());
    out.u8(orv ? 'O' : 'T');
    out.u8(orv ? 'R' : 'H');
    out.u8(orv ? 'V' : 'X');
    out.u8(m.version);
    out.u16(0); // names offset, patched below
    // Three fields share this byte: multiplier 3 with 300 positions and track 0 stored gives 0x41,
    // then 0x2C.
    out.u8((m.track0Omitted ? 0x80 : 0) | ((m.speedMultiplier - 1u) << 5) | (positions >> 8));
    out.u8(positions & 0xff);
    if (orv) {
        out.u8(((m.channels - 4u) << 2) | (m.restart >> 8));
        out.u8(m.restart & 0xff);
    } else {
        out.u16(m.restart);
    }
    out.u8(m.trackLength);
    // Cannot wrap below zero, since checkModule requires at least one track.
    out.u8(static_cast<unsigned>(m.tracks.size() - 1));
    out.u8(static_cast<unsigned>(m.instruments.size()));
    out.u8(static_cast<unsigned>(m.subsongs.size()));
    if (orv) {
        out.u8(m.gainPercent);
        out.u8(m.stereo);
    }

    writeBody(out, m);

    size_t namesOffset = bytes.size();
    // Only known once the body is written: a module can pass checkModule and still be too long for
    // the 16-bit offset. The partial output is then dropped.
    if (!fits(out, static_cast<unsigned>(namesOffset), 65535, "names offset")) {
        bytes.clear();
        return false;
    }
    bytes[4] = static_cast<uint8_t>(namesOffset >> 8);
    bytes[5] = static_cast<uint8_t>(namesOffset & 0xff);
    writeName(out, m.name);
    // Same order as the instrument records, because names are matched to them by position alone.
    for (const Instrument &ins : m.instruments)
        writeName(out, ins.name);
    return true;
}

std::vector<uint8_t> write(const Module &module)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!write(module, bytes, error))
        throw std::invalid_argument(error);
    return bytes;
}

} // namespace modwriter
