#include "song_fixtures.h"

namespace songs
{
namespace
{

using modwriter::Envelope;
using modwriter::Format;
using modwriter::Instrument;
using modwriter::Module;
using modwriter::PListEntry;
using modwriter::Position;
using modwriter::Step;
using modwriter::Track;

// The first effect column comes before the second, and trailing arguments left out stay 0. s(13,
// 5) is note 13 on instrument 5 with both columns empty.
Step s(uint8_t note, uint8_t ins = 0, uint8_t fx = 0, uint8_t p = 0, uint8_t fxb = 0, uint8_t pb = 0)
{
    return Step{note, ins, fx, p, fxb, pb};
}

// A row of effects alone: note 0 and instrument 0 start nothing new, so the effects act on
// whatever the channel is already playing.
Step fx(uint8_t fx, uint8_t p, uint8_t fxb = 0, uint8_t pb = 0)
{
    return Step{0, 0, fx, p, fxb, pb};
}

// The note comes after both commands because few entries set one. e(3, 0, 0, 0, 0, 30, true) has
// to spell out four zeros to reach fixed note 30.
PListEntry e(uint8_t waveform, uint8_t fx0 = 0, uint8_t p0 = 0, uint8_t fx1 = 0, uint8_t p1 = 0,
             uint8_t note = 0, bool fixed = false)
{
    PListEntry entry;
    entry.note = note;
    entry.waveform = waveform;
    entry.fixed = fixed;
    entry.fx = {fx0, fx1};
    entry.fxParam = {p0, p1};
    return entry;
}

// Takes what every instrument here needs. Vibrato, hard cut and the square and filter ranges keep
// the defaults of Instrument unless the caller sets them afterwards.
Instrument instrument(const char *name, uint8_t volume, uint8_t wave_length, Envelope env, uint8_t speed,
                      std::vector<PListEntry> plist)
{
    Instrument ins;
    ins.name = name;
    ins.volume = volume;
    ins.waveLength = wave_length;
    ins.envelope = env;
    ins.plistSpeed = speed;
    ins.plist = std::move(plist);
    return ins;
}

// The two lists may differ in length. A channel beyond the end of either keeps the default of
// Position, so a song without transposes can leave the second list out.
Position position(std::vector<uint8_t> tracks, std::vector<int8_t> transposes = {})
{
    Position p;
    for (size_t c = 0; c < tracks.size(); ++c)
        p.track[c] = tracks[c];
    for (size_t c = 0; c < transposes.size(); ++c)
        p.transpose[c] = transposes[c];
    return p;
}

// A track of the module's length with the given rows set.
Track track(uint8_t length, std::vector<std::pair<int, Step>> rows)
{
    Track t(length);
    // Rows not listed stay as Track made them, and a row listed twice keeps its last step. The
    // index is not checked, so each row must be below length.
    for (const auto &[row, step] : rows)
        t[row] = step;
    return t;
}

} // namespace

Module ahx_tour()
{
    Module m;
    m.format = Format::AHX;
    m.version = 2;
    m.name = "ahx tour";
    m.trackLength = 16;
    m.restart = 2;
    m.track0Omitted = true;
    m.subsongs = {3};

    Instrument pluck =
        instrument("pluck", 60, 3, {1, 64, 8, 32, 20, 10, 0}, 3, {e(2), e(0, 1, 4), e(0, 2, 2)});
    pluck.vibratoDelay = 2;
    pluck.vibratoSpeed = 8;
    pluck.vibratoDepth = 3;
    pluck.hardCutRelease = true;
    pluck.hardCutReleaseFrames = 2;
    Instrument pulse = instrument("pulse", 48, 5, {4, 64, 4, 48, 60, 20, 10}, 2,
                                  {e(3, 4, 0x01, 3, 0x40), e(0, 12, 0x38), e(0, 15, 4), e(0, 5, 1)});
    pulse.squareLowerLimit = 0x08;
    pulse.squareUpperLimit = 0x78;
    pulse.squareSpeed = 2;
    Instrument filter_tri = instrument("filter tri", 64, 4, {2, 64, 10, 40, 40, 30, 0}, 1,
                                       {e(1, 4, 0xF0, 0, 0x10), e(0, 3, 0x10), e(0, 4, 0x0F)});
    filter_tri.filterLowerLimit = 5;
    filter_tri.filterUpperLimit = 0x30;
    filter_tri.filterSpeed = 0x22; // the speed's high bits travel in the limits
    // The list's 0x10 is not the 32 every instrument start sets.
    Instrument snare = instrument("snare", 64, 1, {1, 64, 4, 20, 2, 6, 0}, 1,
                                  {e(4), e(3, 0, 0, 0, 0, 30, true), e(4, 15, 2)});
    Instrument bass =
        instrument("bass", 64, 2, {1, 64, 20, 50, 100, 10, 20}, 4, {e(2, 2, 1), e(0, 12, 0x30)});
    bass.hardCutReleaseFrames = 3;
    m.instruments = {pluck, pulse, filter_tri, snare, bass};

    const uint8_t L = m.trackLength;
    m.tracks = {
        Track(L),
        track(L, {{0, s(13, 5)},
                  {2, s(13)},
                  {4, s(20, 5, 3, 8)},
                  {6, s(15, 5, 0xE, 0xC2)},
                  {8, s(13, 5)},
                  {10, s(25, 0, 3, 0)},
                  {12, s(18, 5, 0xE, 0xD2)},
                  {14, s(13, 5, 0xA, 0x03)}}),
        track(L, {{0, s(37, 1, 1, 2)},
                  {3, s(39, 1, 0xE, 0x13)},
                  {5, fx(0xE, 0x24)},
                  {6, s(41, 1, 2, 5)},
                  {8, s(44, 1, 4, 0x50)},
                  {10, s(42, 1, 4, 0x10)},
                  {11, fx(0xE, 0x22)},
                  {12, s(37, 1, 0xE, 0xD3)},
                  {14, s(46, 1, 5, 0x21)}}),
        track(L, {{0, s(25, 2, 9, 0x30)},
                  {4, s(28, 2, 0xC, 0x20)},
                  {6, fx(0xE, 0xA8)},
                  {8, s(32, 3, 0xA, 0x20)},
                  {10, fx(0xE, 0xB4)},
                  {12, s(30, 2, 9, 0x7F)},
                  {15, fx(0xC, 0x9A)}}),
        track(L, {{0, s(30, 4)},
                  {4, s(30, 4, 7, 0x90)},
                  {8, s(30, 4, 7, 0x70)},
                  {12, s(30, 4, 0xC, 0xD0)},
                  {14, s(36, 4)}}),
        track(L, {{0, s(25, 5, 0xF, 3)}, {6, s(27, 5)}, {12, s(13, 5, 0xD, 0x02)}}),
        track(L, {{0, s(49, 3, 0xF, 8)}, {8, s(44, 3)}, {15, fx(0xB, 0x05)}}),
    };
    m.positions = {
        position({1, 2, 3, 4}),
        position({1, 2, 3, 5}, {0, 2, -3, 0}),
        position({1, 3, 2, 4}, {5, 0, 7, 0}),
        position({6, 2, 3, 4}, {0, -12, 0, 0}),
        position({0, 0, 0, 0}),
        position({1, 2, 3, 5}, {-2, 3, 0, 0}),
    };
    return m;
}

Module ring_16()
{
    Module m;
    m.format = Format::ORV;
    m.version = 1;
    m.name = "ring sixteen";
    m.speedMultiplier = 2;
    m.channels = 16;
    m.trackLength = 32;
    m.restart = 1;
    m.gainPercent = 35;
    m.stereo = 4;

    Instrument bell = instrument("ring bell", 64, 4, {1, 64, 30, 40, 80, 40, 0}, 2,
                                 {e(1, 7, 0x8C, 9, 0xC0), e(0, 1, 2), e(0, 7, 0x93), e(0, 5, 1)});
    Instrument saw_ring =
        instrument("fixed ring saw", 56, 5, {8, 64, 8, 50, 120, 8, 30}, 3,
                   {e(2, 8, 0x19, 12, 0x80), e(0, 0, 0x28, 9, 0x40), e(0, 8, 0x00), e(0, 8, 0x24)});
    Instrument pad =
        instrument("swept pad", 40, 5, {20, 64, 20, 48, 255, 30, 0}, 4,
                   {e(3, 4, 0x11, 3, 0x60), e(0, 12, 0xB0), e(0, 0, 0x18), e(0, 15, 6), e(0, 12, 0x20)});
    pad.squareLowerLimit = 0x20;
    pad.squareUpperLimit = 0x3F;
    pad.squareSpeed = 1;
    pad.filterLowerLimit = 8;
    pad.filterUpperLimit = 50;
    pad.filterSpeed = 0;
    // Its vibrato depth comes from the step (E4x); the list's speed command
    // has an entry behind it, whose time it moves.
    pad.vibratoSpeed = 4;
    Instrument hat =
        instrument("hat", 50, 0, {1, 64, 3, 10, 1, 3, 0}, 1, {e(4), e(0, 9, 0x7F), e(4, 9, 0x80)});
    Instrument arp = instrument("arp", 64, 3, {1, 64, 4, 56, 255, 4, 0}, 1,
                                {e(2, 0, 0, 0, 0, 1), e(0, 0, 0, 0, 0, 5), e(0, 0, 0, 0, 0, 8), e(0, 5, 0)});
    arp.vibratoSpeed = 12;
    arp.vibratoDepth = 15;
    m.instruments = {bell, saw_ring, pad, hat, arp};

    const uint8_t L = m.trackLength;
    m.tracks = {
        Track(L),
        track(L, {{0, s(25, 1)},
                  {8, s(32, 1, 0xE, 0xF1)},
                  {16, s(27, 1, 7, 0x80)},
                  {24, s(30, 1, 0, 0, 7, 0x40)}}),
        track(L, {{0, s(13, 2)},
                  {4, s(13, 2, 3, 4)},
                  {6, s(20, 0, 3, 0)},
                  {12, s(15, 2, 1, 1, 0xC, 0x30)},
                  {20, s(13, 2, 0xE, 0xC4, 0xE, 0xA3)},
                  {28, s(18, 2, 2, 2)}}),
        track(L, {{0, s(37, 3, 0, 0, 9, 0x50)}, {16, s(40, 3, 4, 0x70)}, {24, fx(0xC, 0xC0, 0xE, 0x41)}}),
        track(L, {{0, s(49, 4)},
                  {2, s(49, 4, 0xE, 0xD1)},
                  {4, s(51, 4, 7, 0x00)},
                  {6, s(49, 4, 0, 0, 0xE, 0xD2)},
                  {8, s(49, 4)},
                  {12, s(53, 4, 0xA, 0x01)},
                  {16, s(49, 4)},
                  {20, s(49, 4)},
                  {24, s(49, 4, 0xE, 0xC1)},
                  {28, s(55, 4)}}),
        // Row 0 is empty, so the last note goes on into the next position;
        // EF1 keeps its transpose there.
        track(L, {{4, s(28, 5, 0xE, 0xF1)},
                  {8, s(32, 5)},
                  {12, s(25, 5, 0xE, 0x14)},
                  {16, s(30, 5, 5, 0x01)},
                  {24, s(37, 5, 0xE, 0x2F, 0xE, 0xF1)}}),
        track(L, {{0, s(49, 4, 0xF, 4)},
                  {8, s(51, 4)},
                  {16, s(49, 4, 0xC, 0x80, 0xF, 5)},
                  {24, s(53, 4)},
                  {31, s(49, 4, 0xC, 0x90)}}),
    };
    for (int p = 0; p < 4; ++p) {
        std::vector<uint8_t> tracks;
        std::vector<int8_t> transposes;
        for (int c = 0; c < 16; ++c) {
            tracks.push_back(c == 15 ? (p == 0 ? 6 : 5) : static_cast<uint8_t>(1 + (c + p) % 5));
            transposes.push_back(static_cast<int8_t>(((c * 7 + p * 3) % 13) - 6));
        }
        m.positions.push_back(position(tracks, transposes));
    }
    return m;
}

Module short_loop()
{
    Module m;
    m.format = Format::ORV;
    m.version = 0;
    m.name = "short loop";
    m.speedMultiplier = 4;
    m.channels = 8;
    m.trackLength = 10;
    m.restart = 1;
    m.gainPercent = 50;
    m.stereo = 1;

    std::vector<Instrument> ins;
    // One instrument per wave length code, alternating triangle and sawtooth.
    for (uint8_t w = 0; w < 6; ++w) {
        Instrument i = instrument("len", 50, w, {2, 64, 6, 40, 10, 10, 0}, 2,
                                  {e(static_cast<uint8_t>(1 + w % 2), 2, 1), e(0, 1, 2), e(0, 5, 0)});
        i.hardCutRelease = w % 2;
        i.hardCutReleaseFrames = static_cast<uint8_t>(w + 1);
        ins.push_back(i);
    }
    Instrument sq = instrument("square", 60, 1, {1, 64, 1, 64, 30, 5, 0}, 1, {e(3, 3, 0x80), e(0, 4, 0x0F)});
    sq.squareLowerLimit = 0x10;
    sq.squareUpperLimit = 0x70;
    sq.vibratoSpeed = 6; // its depth comes from the step (E4x)
    ins.push_back(sq);
    m.instruments = ins;

    const uint8_t L = m.trackLength;
    m.tracks = {
        Track(L),
        track(L, {{0, s(13, 1, 0xF, 3)}, {3, s(20, 2)}, {6, s(27, 3, 0xE, 0xF1)}, {9, s(30, 4)}}),
        track(L, {{0, s(25, 5)}, {2, s(29, 6, 9, 0x28)}, {5, s(32, 7, 0xE, 0x43)}, {7, s(25, 0, 9, 0x05)}}),
        // EF1 does nothing in version 0: the note goes on into position 3,
        // which transposes channel 5, with the new transpose.
        track(L, {{0, s(37, 7)}, {4, s(40, 1, 0xE, 0xD2, 0xE, 0xF1)}}),
        track(L, {{0, s(44, 3)}, {5, s(46, 3)}}),
        track(L, {{0, s(20, 4, 0xF, 2)},
                  {1, s(22, 5)},
                  {2, s(24, 6, 0xE, 0xC1)},
                  {8, s(20, 0, 0xF, 1)},
                  {9, s(22, 7, 0xF, 3, 0x0, 0x01)}}),
        // The breaks and the jump sit on last rows, in tracks of one
        // position each, so every other row of every position plays.
        track(L, {{0, s(37, 7)}, {4, s(40, 1, 0xE, 0xD2)}, {9, fx(0xD, 0x04)}}),
        track(L, {{0, s(25, 5)},
                  {2, s(29, 6, 9, 0x28)},
                  {5, s(32, 7)},
                  {7, s(25, 0, 9, 0x05)},
                  {9, fx(0xD, 0x15)}}),
        // With the hundreds digit the channel before gives, B02 jumps to 102:
        // past the end, so the song restarts at position 1 instead of going to
        // 2, and position 4 after it never plays.
        track(L, {{9, fx(0xB, 0x02)}}),
    };
    // Position 0 breaks to row 4 of position 1; position 1 breaks past the
    // track's length, to row 0 of position 2; position 3 jumps back, over
    // position 4.
    m.positions = {
        position({1, 2, 3, 4, 1, 2, 6, 4}, {0, 0, 0, 0, 12, -12, 5, -5}),
        position({2, 3, 4, 1, 3, 4, 1, 7}, {1, 2, 3, 4, 5, 6, 7, 8}),
        position({1, 1, 2, 2, 3, 3, 4, 4}, {-1, -2, -3, -4, 0, 0, 0, 0}),
        position({4, 3, 2, 1, 5, 8, 0, 0}, {0, 0, 0, 0, 0, 3}),
        position({5, 5, 5, 5, 4, 4, 4, 4}),
    };
    return m;
}

Module flow_rows()
{
    Module m;
    m.format = Format::ORV;
    m.version = 1;
    m.name = "flow rows";
    m.speedMultiplier = 3;
    m.channels = 4;
    m.trackLength = 8;
    m.restart = 0;
    m.gainPercent = 50;
    m.stereo = 2;
    m.instruments = {instrument("beep", 48, 3, {1, 64, 4, 40, 20, 10, 0}, 1, {e(1), e(0, 2, 1)}),
                     instrument("buzz", 40, 4, {2, 64, 6, 30, 10, 12, 0}, 2, {e(2), e(0, 1, 2)})};

    const uint8_t L = m.trackLength;
    m.tracks = {
        Track(L),
        // Row 2 holds its speed back two ticks, so that row still lasts
        // four; then a break to row 3 of the next position.
        track(L, {{0, s(25, 1, 0xF, 4)},
                  {2, s(27, 1, 0xE, 0xD2, 0xF, 2)},
                  {4, s(29, 2)},
                  {7, s(32, 1, 0xD, 0x03)}}),
        track(L, {{0, s(37, 2)}, {3, s(40, 2)}, {6, s(44, 1)}}),
        // 0 gives B02 its hundreds: 102, past the end, ends the song there
        // instead of going on to position 2.
        track(L, {{3, s(30, 2)}, {4, s(34, 1)}, {5, s(33, 1, 0x0, 0x01, 0xB, 0x02)}}),
        track(L, {{0, s(25, 1)}, {4, s(20, 2)}, {7, fx(0xB, 0x00)}}),
    };
    m.positions = {
        position({1, 2, 0, 2}, {0, 0, 0, 12}),
        position({3, 2, 2, 0}, {0, 5, -7, 0}),
        position({4, 2, 0, 0}),
    };
    return m;
}

const std::vector<Fixture> &all_fixtures()
{
    static const std::vector<Fixture> fixtures = {
        {"ahx_tour", ahx_tour},
        {"ring_16", ring_16},
        {"short_loop", short_loop},
        {"flow_rows", flow_rows},
    };
    return fixtures;
}

} // namespace songs
