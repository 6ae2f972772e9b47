// Writes a handful of small modules of both formats, as files and as text:
// the fuzzers' starting points, together covering subsongs, positions with
// transposes, full and empty steps, every effect, and instruments with
// envelopes, modulation and performance lists.
#include "modtext.h"
#include "modwriter.h"

#include <cstdio>
#include <string>

using namespace modwriter;

namespace
{

// Everything derives from n, with no randomness, so each run yields the same instruments; module()
// passes 1 to 5.
Instrument instrument(int n)
{
    Instrument ins;
    ins.name = "seed " + std::to_string(n);
    ins.volume = 64;
    ins.waveLength = static_cast<uint8_t>(n % 6);
    ins.filterLowerLimit = 10;
    ins.filterUpperLimit = 40;
    ins.filterSpeed = static_cast<uint8_t>(n * 7 % 64);
    ins.squareLowerLimit = 0x20;
    ins.squareUpperLimit = 0x3f;
    ins.squareSpeed = static_cast<uint8_t>(n);
    ins.vibratoDelay = 4;
    ins.vibratoSpeed = 6;
    ins.vibratoDepth = static_cast<uint8_t>(n % 16);
    ins.hardCutRelease = n % 2;
    ins.hardCutReleaseFrames = static_cast<uint8_t>(n % 8);
    ins.envelope = {2, 64, 6, 40, 10, 12, 0};
    ins.plistSpeed = static_cast<uint8_t>(1 + n % 3);
    for (int e = 0; e < 6; ++e) {
        PListEntry pe;
        pe.note = static_cast<uint8_t>(e ? 12 + e * 3 : 0);
        pe.waveform = static_cast<uint8_t>(1 + (n + e) % 4);
        pe.fixed = e == 3;
        // Over six entries the first command takes each value from 0 to 5 once, whatever n is: n =
        // 2 gives 2, 3, 4, 5, 0, 1. The second is 12 with parameter 40, except in the last entry,
        // which has 5 with 0.
        pe.fx = {static_cast<uint8_t>((n + e) % 6), static_cast<uint8_t>(e == 5 ? 5 : 12)};
        pe.fxParam = {static_cast<uint8_t>(e * 17), static_cast<uint8_t>(e == 5 ? 0 : 40)};
        ins.plist.push_back(pe);
    }
    return ins;
}

Module module(Format format, int channels, int variant)
{
    Module m;
    m.format = format;
    m.version = format == Format::ORV ? 1 : static_cast<uint8_t>(variant % 3);
    m.name = "seed module " + std::to_string(variant);
    m.speedMultiplier = static_cast<uint8_t>(1 + variant % 4);
    m.channels = static_cast<uint8_t>(channels);
    m.trackLength = 16;
    m.stereo = static_cast<uint8_t>(variant % 5);
    m.gainPercent = 80;
    m.subsongs = {1};
    const int tracks = 4;
    for (int t = 0; t < tracks; ++t) {
        Track track(m.trackLength);
        // Only even steps are filled; the odd ones keep the defaults of Step, so each track mixes
        // full and empty steps.
        for (int s = 0; s < m.trackLength; s += 2) {
            Step &st = track[s];
            st.note = static_cast<uint8_t>(1 + (t * 7 + s) % 60);
            // Stays within 1 to 3, matching the three instruments added below.
            st.instrument = static_cast<uint8_t>(1 + s % 3);
            // As s is even, track 0 gets the even effects 0 to 14 and track 1 the odd ones 1 to
            // 15, so two tracks already reach all sixteen.
            st.fx = static_cast<uint8_t>((s + t) % 16);
            st.fxParam = static_cast<uint8_t>(s * 9);
            if (format == Format::ORV) {
                st.fxb = static_cast<uint8_t>((s * 3 + t) % 16);
                st.fxbParam = static_cast<uint8_t>(s * 5);
            }
        }
        m.tracks.push_back(track);
    }
    for (int p = 0; p < 3; ++p) {
        Position pos;
        // The second bound keeps the index below 16 whatever channel count is passed; main() goes
        // up to exactly 16.
        for (int c = 0; c < channels && c < 16; ++c) {
            pos.track[c] = static_cast<uint8_t>((p + c) % tracks);
            // Gives both signs: channel 0 of position 2 gets -4, channel 15 of position 0 gets 30.
            pos.transpose[c] = static_cast<int8_t>((c - p) * 2);
        }
        m.positions.push_back(pos);
    }
    for (int i = 1; i <= 3; ++i)
        m.instruments.push_back(instrument(i + variant));
    return m;
}

bool save_bytes(const std::string &path, const void *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may only fail to reach the disk there.
    return std::fclose(f) == 0 && ok;
}

bool save(const std::string &modules, const std::string &texts, const std::string &name, const Module &m)
{
    std::vector<uint8_t> bytes;
    std::string error;
    // Serialising comes before any file is opened, so a module the writer rejects leaves neither
    // file behind.
    if (!write(m, bytes, error)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    const std::string text = modtext::print(m);
    return save_bytes(modules + "/" + name, bytes.data(), bytes.size()) &&
           save_bytes(texts + "/" + name + ".txt", text.data(), text.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds MODULE-FOLDER TEXT-FOLDER\n");
        return 2;
    }
    bool ok = true;
    for (int v = 0; v < 3; ++v) {
        // &= does not short-circuit, so after one failure the remaining seeds are still written
        // and only the exit status tells.
        ok &= save(argv[1], argv[2], "ahx" + std::to_string(v), module(Format::AHX, 4, v));
        // 4, 10 and 16 channels.
        ok &= save(argv[1], argv[2], "orv" + std::to_string(v), module(Format::ORV, 4 + v * 6, v));
    }
    return ok ? 0 : 1;
}
