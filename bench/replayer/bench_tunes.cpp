#include "bench_tunes.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace bench
{
namespace
{

using modwriter::Format;
using modwriter::Instrument;
using modwriter::Module;
using modwriter::PListEntry;
using modwriter::Step;

// Attack to full volume at once, then a sustain that outlasts every note.
Instrument held(const char *name, uint8_t wave_length)
{
    Instrument ins;
    ins.name = name;
    ins.volume = 64;
    ins.waveLength = wave_length;
    ins.envelope = {1, 64, 4, 56, 255, 8, 40};
    ins.plistSpeed = 2;
    return ins;
}

PListEntry entry(uint8_t waveform, uint8_t fx0, uint8_t p0, uint8_t fx1 = 0, uint8_t p1 = 0)
{
    PListEntry e;
    e.waveform = waveform;
    e.fx = {fx0, fx1};
    e.fxParam = {p0, p1};
    return e;
}

// Instruments 1 to 5 (ring modulation only where the format has it).
std::vector<Instrument> palette(bool ring)
{
    Instrument filter_saw = held("filter saw", 5);
    filter_saw.filterLowerLimit = 4;
    filter_saw.filterUpperLimit = 60;
    filter_saw.filterSpeed = 1;
    filter_saw.plist = {entry(2, 4, 0x10)}; // sawtooth, filter sweep on

    Instrument pulse = held("pulse sweep", 4);
    pulse.squareLowerLimit = 0x10;
    pulse.squareUpperLimit = 0x70;
    pulse.squareSpeed = 1;
    pulse.filterLowerLimit = 10;
    pulse.filterUpperLimit = 40;
    pulse.filterSpeed = 4;
    pulse.plist = {entry(3, 3, 0x20, 4, 0x11)}; // square, width, both sweeps on

    Instrument lead = held("vibrato lead", 3);
    lead.vibratoDelay = 4;
    lead.vibratoSpeed = 6;
    lead.vibratoDepth = 5;
    // Triangle (ringing an octave up where it can), then a slow wobble forever.
    lead.plist = {entry(1, ring ? 7 : 0, ring ? 0x8C : 0x18), entry(0, 1, 3), entry(0, 2, 3), entry(0, 5, 1)};

    Instrument noise = held("noise", 2);
    noise.envelope = {1, 64, 10, 30, 255, 4, 10};
    noise.plist = {entry(4, 12, 0x30)};

    Instrument bass = held("bass", 4);
    bass.plist = {entry(2, ring ? 8 : 0, ring ? 0x05 : 0x20)}; // sawtooth, ringing a fixed low note
    return {filter_saw, pulse, lead, noise, bass};
}

Module busy(Format format, uint8_t channels)
{
    Module m;
    m.format = format;
    m.version = 1;
    m.name = "busy";
    m.channels = channels;
    m.trackLength = 16;
    m.stereo = 2;
    m.gainPercent = static_cast<uint8_t>(240 / channels); // loud, but short of clipping
    m.instruments = palette(format == Format::ORV);
    // Track t + 1 plays instrument t + 1: a note every four rows, the notes
    // of a short figure, so every voice sounds from the first tick on.
    m.tracks.assign(6, modwriter::Track(16));
    for (uint8_t t = 0; t < 5; ++t)
        for (int r = 0; r < 16; r += 4) {
            Step &s = m.tracks[t + 1][r];
            s.note = static_cast<uint8_t>(13 + 7 * t + 2 * (r / 4));
            s.instrument = static_cast<uint8_t>(t + 1);
        }
    for (int p = 0; p < 4; ++p) {
        modwriter::Position pos;
        for (int c = 0; c < channels; ++c) {
            pos.track[c] = static_cast<uint8_t>(1 + (c + p) % 5);
            pos.transpose[c] = static_cast<int8_t>((c % 3) * 5 - p);
        }
        m.positions.push_back(pos);
    }
    return m;
}

} // namespace

Module busy_tune(const std::string &name)
{
    if (name == "ahx4")
        return busy(Format::AHX, 4);
    if (name == "orv8")
        return busy(Format::ORV, 8);
    if (name == "orv16")
        return busy(Format::ORV, 16);
    throw std::invalid_argument("no benchmark tune " + name);
}

orv_tune *load_busy_tune(const std::string &name)
{
    static const bool tables = (orv_InitReplayer(), true);
    (void)tables;
    const std::vector<uint8_t> bytes = modwriter::write(busy_tune(name));
    orv_tune *ht = orv_LoadTuneMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 48000, 2);
    if (!ht) {
        std::fprintf(stderr, "benchmark tune %s did not load\n", name.c_str());
        std::exit(1);
    }
    return ht;
}

} // namespace bench
