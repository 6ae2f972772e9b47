/*
 * Turns a seed into a whole module for tests. random_module draws the song's shape and its steps
 * from a single generator, with one plain instrument; sounding_module takes that module and swaps
 * in random instruments from a second generator. Each draw moves its generator on, so adding,
 * dropping or reordering a pick changes everything drawn after it for every seed.
 */
#include "random_modules.h"

#include <random>

namespace songs
{

namespace
{

using modwriter::Format;
using modwriter::Module;

// Effects that steer the course, and some that only sound, at random.
modwriter::Step random_step(std::mt19937 &rng, bool second_column)
{
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    modwriter::Step s;
    if (pick(3) == 0) {
        s.note = static_cast<uint8_t>(1 + pick(60));
        s.instrument = 1;
    }
    uint8_t fx = 0, param = 0;
    // Cases 0 to 8 set an effect and the rest leave the column blank, so 9 of 12 draws steer or
    // sound in the first column but only 9 of 14 in the second.
    switch (pick(second_column ? 14 : 12)) {
    case 0:
        // Both digits stay at 9 or below, giving 0x00 to 0x29. With at most 24 positions, some
        // jumps point past the last one.
        fx = 0xB, param = static_cast<uint8_t>(pick(3) << 4 | pick(10));
        break;
    case 1:
        fx = 0xD, param = static_cast<uint8_t>(pick(7) << 4 | pick(10));
        break;
    case 2:
        // Speed 0 comes up once in 40 draws of this case; otherwise the speed is 1 to 8.
        fx = 0xF, param = static_cast<uint8_t>(pick(40) == 0 ? 0 : 1 + pick(8));
        break;
    case 3:
        fx = 0xF, param = static_cast<uint8_t>(pick(3) == 0 ? 0xFF : 1 + pick(4));
        break;
    case 4:
        fx = 0xE, param = static_cast<uint8_t>(0xD0 | pick(16));
        break;
    case 5:
        // Delays of 0 to 3 again, as case 4's range of 0 to 15 often exceeds the small speeds
        // drawn above.
        fx = 0xE, param = static_cast<uint8_t>(0xD0 | pick(4));
        break;
    case 6:
        fx = 0xE, param = static_cast<uint8_t>(0xC0 | pick(16));
        break;
    case 7:
        fx = 0x0, param = static_cast<uint8_t>(pick(16));
        break;
    case 8:
        fx = 0xC, param = static_cast<uint8_t>(pick(0x40));
        break;
    default:
        break;
    }
    (second_column ? s.fxb : s.fx) = fx;
    (second_column ? s.fxbParam : s.fxParam) = param;
    return s;
}

// A performance-list command and a parameter it takes.
void random_command(std::mt19937 &rng, bool ahx, size_t entries, uint8_t &fx, uint8_t &param)
{
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const uint8_t orv_commands[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x7, 0x8, 0x9, 0xC, 0xF};
    static const uint8_t ahx_commands[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0xC, 0xF};
    // The counts 8 and 11 are the array sizes and must change with them.
    fx = ahx ? ahx_commands[pick(8)] : orv_commands[pick(11)];
    switch (fx) {
    case 0x5:
        // Stays below the number of entries, which must be at least 1 as pick divides by it.
        param = static_cast<uint8_t>(pick(static_cast<int>(entries)));
        break;
    case 0x7:
    case 0x8: {
        // Fixed, relative or off.
        const int kind = pick(3);
        // Gives 1 to 0x3C, 0x81 to 0xBC, or 0.
        param = static_cast<uint8_t>(kind == 0 ? 1 + pick(0x3C) : kind == 1 ? 0x81 + pick(0x3C) : 0);
        break;
    }
    case 0xC:
        // Three bands with gaps between them: 0x00 to 0x40, 0x50 to 0x90 and 0xA0 to 0xE0. Draws
        // of 2 and 0x40 give 0xE0.
        param = static_cast<uint8_t>(pick(3) * 0x50 + pick(0x41));
        break;
    case 0xF:
        param = static_cast<uint8_t>(1 + pick(4));
        break;
    default:
        param = static_cast<uint8_t>(pick(256));
        break;
    }
}

modwriter::Instrument random_instrument(std::mt19937 &rng, bool ahx)
{
    // Returns a byte, so n may be at most 256.
    auto pick = [&](int n) { return static_cast<uint8_t>(rng() % static_cast<unsigned>(n)); };
    modwriter::Instrument ins;
    ins.name = "r";
    ins.volume = static_cast<uint8_t>(16 + pick(49));
    ins.waveLength = pick(6);
    // The limits are drawn independently, so the lower may exceed the upper; the square limits
    // below are the same.
    ins.filterLowerLimit = pick(64);
    ins.filterUpperLimit = pick(64);
    ins.filterSpeed = pick(8);
    ins.squareLowerLimit = pick(256);
    ins.squareUpperLimit = pick(256);
    ins.squareSpeed = pick(8);
    ins.vibratoDelay = pick(8);
    ins.vibratoSpeed = pick(16);
    ins.vibratoDepth = pick(16);
    ins.hardCutRelease = pick(2);
    ins.hardCutReleaseFrames = pick(8);
    ins.envelope = {
        static_cast<uint8_t>(1 + pick(8)),  64, static_cast<uint8_t>(1 + pick(8)), pick(65), pick(16),
        static_cast<uint8_t>(1 + pick(16)), 0};
    ins.plistSpeed = static_cast<uint8_t>(1 + pick(4));
    // Sized before the loop, because random_command needs the final length to bound its 0x5
    // parameter.
    ins.plist.resize(1 + pick(6));
    for (modwriter::PListEntry &e : ins.plist) {
        e.note = pick(3) == 0 ? static_cast<uint8_t>(1 + pick(50)) : 0;
        e.waveform = pick(5); // 0: as it was, then triangle, sawtooth, square, noise
        e.fixed = pick(4) == 0;
        for (size_t k = 0; k < 2; ++k)
            if (pick(3) == 0)
                random_command(rng, ahx, ins.plist.size(), e.fx[k], e.fxParam[k]);
    }
    return ins;
}

} // namespace

modwriter::Module random_module(uint32_t seed)
{
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Module m;
    m.format = pick(4) == 0 ? Format::AHX : Format::ORV;
    m.version = m.format == Format::AHX ? 2 : 1;
    m.channels = m.format == Format::AHX ? 4 : static_cast<uint8_t>(4 + pick(13));
    m.speedMultiplier = static_cast<uint8_t>(1 + pick(4));
    const int lengths[] = {1, 2, 3, 4, 16, 64};
    m.trackLength = static_cast<uint8_t>(lengths[pick(6)]);
    const int positions = 1 + pick(24);
    m.restart = static_cast<uint16_t>(pick(positions));
    // Often many subsongs, which meet each other's courses.
    for (int s = pick(3) == 0 ? 6 + pick(10) : pick(4); s > 0; --s)
        m.subsongs.push_back(static_cast<uint16_t>(pick(positions)));
    const int tracks = 1 + pick(12);
    // Track 0 stays blank, since the filling loop starts at 1; a module with one track therefore
    // has no notes or effects.
    m.tracks.assign(static_cast<size_t>(tracks), modwriter::Track(m.trackLength));
    for (int t = 1; t < tracks; ++t)
        for (modwriter::Step &step : m.tracks[static_cast<size_t>(t)]) {
            // Most rows steer nothing; the rest, one column or both.
            if (pick(4) != 0)
                continue;
            step = random_step(rng, false);
            // Only ORV modules get a second effect column.
            if (m.format == Format::ORV && pick(3) == 0) {
                const modwriter::Step b = random_step(rng, true);
                step.fxb = b.fxb;
                step.fxbParam = b.fxbParam;
            }
        }
    for (int p = 0; p < positions; ++p) {
        modwriter::Position pos;
        for (int c = 0; c < m.channels; ++c)
            pos.track[static_cast<size_t>(c)] = static_cast<uint8_t>(pick(tracks));
        m.positions.push_back(pos);
    }
    // random_step always writes instrument 1, so this single entry serves every note.
    modwriter::Instrument ins;
    ins.name = "i";
    ins.volume = 64;
    ins.waveLength = 3;
    ins.envelope = {1, 64, 4, 48, 8, 6, 0};
    ins.plistSpeed = 1;
    ins.plist = {modwriter::PListEntry{0, 2, false, {0, 0}, {0, 0}}};
    m.instruments = {ins};
    return m;
}

modwriter::Module sounding_module(uint32_t seed)
{
    Module m = random_module(seed);
    // A separate generator leaves random_module's draws alone, so the song keeps the positions,
    // notes and effects it has for the same seed. The unsigned product simply wraps for large
    // seeds.
    std::mt19937 rng(seed * 7919u + 1);
    const bool ahx = m.format == Format::AHX;
    m.instruments.clear();
    for (int i = 1 + static_cast<int>(rng() % 4); i > 0; --i)
        m.instruments.push_back(random_instrument(rng, ahx));
    // Instruments count from 1, and steps without a note keep 0.
    for (modwriter::Track &t : m.tracks)
        for (modwriter::Step &step : t)
            if (step.note)
                step.instrument = static_cast<uint8_t>(1 + rng() % m.instruments.size());
    return m;
}

} // namespace songs
