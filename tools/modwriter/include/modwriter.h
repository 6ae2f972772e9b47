// modwriter.h - a module described field by field, and its serialisation
// into ORV or AHX bytes (the exact inverse of the replayer's loaders).
//
// Values are the file's own: notes, commands and parameters as stored, the
// AHX performance-list command as its command number (0..5, 12 or 15; the
// writer turns it into the 3-bit code). Bits the loaders do not read are
// written as 0. The names block follows the last instrument.
// Position channels from 16 on (ORV allows up to 67) are written as zero
// pairs; an AHX file carries no gain or stereo setting, so those two fields
// are not written for it. A module needs at least track 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace modwriter
{

enum class Format { ORV, AHX };

struct Step {
    uint8_t note = 0;       // ORV: never 63; AHX: 6 bits
    uint8_t instrument = 0; // AHX: 6 bits
    uint8_t fx = 0;         // 4 bits
    uint8_t fxParam = 0;
    uint8_t fxb = 0; // ORV only
    uint8_t fxbParam = 0;
    bool operator==(const Step &) const = default;
};

using Track = std::vector<Step>; // trackLength steps

struct Position {
    std::array<uint8_t, 16> track{};
    std::array<int8_t, 16> transpose{};
    bool operator==(const Position &) const = default;
};

struct PListEntry {
    uint8_t note = 0;     // 6 bits
    uint8_t waveform = 0; // 3 bits
    bool fixed = false;
    std::array<uint8_t, 2> fx{}; // command numbers
    std::array<uint8_t, 2> fxParam{};
    bool operator==(const PListEntry &) const = default;
};

struct Envelope {
    uint8_t aFrames = 0, aVolume = 0, dFrames = 0, dVolume = 0, sFrames = 0, rFrames = 0, rVolume = 0;
    bool operator==(const Envelope &) const = default;
};

struct Instrument {
    std::string name;
    uint8_t volume = 0;
    uint8_t waveLength = 0;       // 3 bits
    uint8_t filterLowerLimit = 0; // 7 bits
    uint8_t filterUpperLimit = 0; // 6 bits
    uint8_t filterSpeed = 0;      // 6 bits
    uint8_t squareLowerLimit = 0;
    uint8_t squareUpperLimit = 0;
    uint8_t squareSpeed = 0;
    uint8_t vibratoDelay = 0;
    uint8_t vibratoSpeed = 0;
    uint8_t vibratoDepth = 0; // 4 bits
    bool hardCutRelease = false;
    uint8_t hardCutReleaseFrames = 0; // 3 bits
    Envelope envelope;
    uint8_t plistSpeed = 0;
    std::vector<PListEntry> plist; // at most 255 entries
    bool operator==(const Instrument &) const = default;
};

struct Module {
    Format format = Format::ORV;
    uint8_t version = 1; // ORV 0..1, AHX 0..2
    std::string name;
    uint8_t speedMultiplier = 1; // 1..4
    uint16_t restart = 0;        // ORV: 10 bits
    uint8_t channels = 4;        // ORV 4..67 as stored; AHX always 4
    uint8_t trackLength = 64;
    bool track0Omitted = false; // header flag: track 0 not stored (all empty)
    uint8_t gainPercent = 100;  // ORV only
    uint8_t stereo = 0;         // ORV only: separation index
    std::vector<uint16_t> subsongs;
    std::vector<Position> positions;     // 12-bit count
    std::vector<Track> tracks;           // tracks 0..n-1; highest track number n-1
    std::vector<Instrument> instruments; // instrument 1 is instruments[0]
    bool operator==(const Module &) const = default;
};

// Serialises the module. Returns false and sets error (a short English
// sentence) when a value does not fit its field in the chosen format.
bool write(const Module &module, std::vector<uint8_t> &out, std::string &error);

// Convenience for tests: throws std::invalid_argument on error.
std::vector<uint8_t> write(const Module &module);

} // namespace modwriter
