// Random but valid modules of both formats survive every conversion:
// module -> file -> module, module -> text -> module, and
// file -> text -> file byte for byte.
#include "modtext.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

using modwriter::Format;

// Random modules drawn from one seeded engine go through the writer, reader, printer and parser,
// and the results are compared with the module or bytes they started from. A call takes an
// inclusive upper bound, so r(3) gives 0 to 3. The helpers share one Random by reference, so
// adding, dropping or reordering a draw shifts what later draws return. The fixed seed repeats a
// run with the same standard library, but the distribution's algorithm is left to the
// implementation, so another library may yield other modules.
struct Random {
    std::mt19937 engine;
    unsigned operator()(unsigned max) { return std::uniform_int_distribution<unsigned>(0, max)(engine); }
    bool coin() { return (*this)(1) == 1; }
};

std::string randomName(Random &r)
{
    std::string name;
    // The bound is drawn first, then the length from 0 up to it, so empty names occur as well as
    // long ones.
    for (unsigned n = r(r.coin() ? 12 : 140); n > 0; --n)
        name += char(1 + r(254)); // any byte but the terminating zero
    return name;
}

modwriter::Module randomModule(Random &r, Format format)
{
    const bool orv = format == Format::ORV;
    modwriter::Module m;
    m.format = format;
    m.version = uint8_t(r(orv ? 1 : 2));
    m.name = randomName(r);
    m.speedMultiplier = uint8_t(1 + r(3));
    m.channels = uint8_t(orv ? 4 + r(12) : 4);
    m.trackLength = uint8_t(r(64));
    m.restart = uint16_t(r(orv ? 1023 : 65535));
    m.track0Omitted = r.coin();
    if (orv) {
        m.gainPercent = uint8_t(r(255));
        m.stereo = uint8_t(r(4));
    }
    for (unsigned n = r(3); n > 0; --n)
        m.subsongs.push_back(uint16_t(r(65535)));

    // At most 256 tracks, numbered 0 to 255, because a position names its track in one byte.
    const unsigned tracks = 1 + r(r.coin() ? 8 : 255);
    for (unsigned p = 1 + r(30); p > 0; --p) {
        modwriter::Position pos;
        for (unsigned c = 0; c < m.channels; ++c) {
            // With 9 tracks, 9 to 11 name tracks that do not exist; with 256 the draw reaches 258,
            // which the cast wraps to 2.
            pos.track[c] = uint8_t(r(tracks + 2)); // now and then beyond the last track
            pos.transpose[c] = int8_t(r(255));
        }
        m.positions.push_back(pos);
    }
    for (unsigned t = 0; t < tracks; ++t) {
        modwriter::Track track(m.trackLength);
        // The writer refuses an omitted track 0 that holds a non-empty step, so such a track keeps
        // its default steps.
        if (t > 0 || !m.track0Omitted) {
            for (auto &s : track) {
                if (r(2) == 0)
                    continue; // empty steps are common in real tracks
                // In an ORV track the byte 63 stands for an empty step, so it is drawn again; AHX
                // may use 63 and draws once.
                do
                    s.note = uint8_t(r(orv ? 255 : 63));
                while (orv && s.note == 63);
                s.instrument = uint8_t(r(orv ? 255 : 63));
                s.fx = uint8_t(r(15));
                s.fxParam = uint8_t(r(255));
                // The writer refuses a second command in an AHX step, so those fields keep their
                // defaults.
                if (orv) {
                    s.fxb = uint8_t(r(15));
                    s.fxbParam = uint8_t(r(255));
                }
            }
        }
        m.tracks.push_back(std::move(track));
    }
    static constexpr uint8_t ahxCommands[] = {0, 1, 2, 3, 4, 5, 12, 15};
    for (unsigned i = r(12); i > 0; --i) {
        modwriter::Instrument ins;
        ins.name = randomName(r);
        ins.volume = uint8_t(r(255));
        ins.waveLength = uint8_t(r(7));
        ins.filterLowerLimit = uint8_t(r(127));
        ins.filterUpperLimit = uint8_t(r(63));
        ins.filterSpeed = uint8_t(r(63));
        ins.squareLowerLimit = uint8_t(r(255));
        ins.squareUpperLimit = uint8_t(r(255));
        ins.squareSpeed = uint8_t(r(255));
        ins.vibratoDelay = uint8_t(r(255));
        ins.vibratoSpeed = uint8_t(r(255));
        ins.vibratoDepth = uint8_t(r(15));
        ins.hardCutRelease = r.coin();
        ins.hardCutReleaseFrames = uint8_t(r(7));
        ins.envelope = {uint8_t(r(255)), uint8_t(r(255)), uint8_t(r(255)), uint8_t(r(255)),
                        uint8_t(r(255)), uint8_t(r(255)), uint8_t(r(255))};
        ins.plistSpeed = uint8_t(r(255));
        for (unsigned e = r(r.coin() ? 8 : 255); e > 0; --e) {
            modwriter::PListEntry pe;
            pe.note = uint8_t(r(63));
            pe.waveform = uint8_t(r(7));
            pe.fixed = r.coin();
            for (int k = 0; k < 2; ++k) {
                // ORV takes any four-bit command here, while the writer refuses AHX commands
                // outside the table; r(7) reaches all eight of its entries.
                pe.fx[k] = orv ? uint8_t(r(15)) : ahxCommands[r(7)];
                pe.fxParam[k] = uint8_t(r(255));
            }
            ins.plist.push_back(pe);
        }
        m.instruments.push_back(std::move(ins));
    }
    return m;
}

TEST(ModuleRoundTrip, RandomModulesOfBothFormats)
{
    Random r{std::mt19937(20261220)};
    int written = 0;
    for (int i = 0; i < 400; ++i) {
        const modwriter::Module module = randomModule(r, i % 2 ? Format::AHX : Format::ORV);
        std::vector<uint8_t> bytes;
        std::string error;
        if (!modwriter::write(module, bytes, error)) {
            // Only a names offset beyond 16 bits is out of reach of a valid module.
            ASSERT_NE(error.find("names offset"), std::string::npos) << error;
            continue;
        }
        ++written;
        modwriter::Module fromFile;
        ASSERT_TRUE(modtext::read(bytes, fromFile, error)) << "module " << i << ": " << error;
        ASSERT_EQ(fromFile, module) << "module " << i;

        const std::string text = modtext::print(fromFile);
        modwriter::Module fromText;
        ASSERT_TRUE(modtext::parse(text, fromText, error)) << "module " << i << ": " << error;
        ASSERT_EQ(fromText, module) << "module " << i;
        ASSERT_EQ(modwriter::write(fromText), bytes) << "module " << i;
    }
    // Modules skipped for their names offset do not fail the test, so this makes sure that enough
    // of the 400 were really compared.
    EXPECT_GT(written, 300);
}

} // namespace
