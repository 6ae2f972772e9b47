/*
 * Turns a short Song description into a complete module, and gives tests a place on disk to put
 * it. module() lays out tracks, positions, jumps and two instruments in that order, since a jump
 * edits a step of a track already filled. bytes() serializes the result with the module writer,
 * and write_file() stores such bytes, usually under a TempDir path.
 */
#include "fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fixtures
{

using namespace modwriter;

Module module(const Song &song)
{
    Module m;
    m.format = song.format;
    m.version = song.format == Format::AHX ? 2 : 1;
    m.name = "Fixture";
    m.speedMultiplier = song.speedMultiplier;
    m.restart = song.restart;
    m.channels = song.format == Format::AHX ? 4 : song.channels;
    m.trackLength = song.trackLength;
    m.subsongs = song.subsongs;

    // Track 0 stays empty; position p, channel c plays track 1 + p * channels + c.
    m.tracks.assign(1 + song.positions * m.channels, Track(song.trackLength));
    for (uint8_t p = 0; p < song.positions; p++) {
        Position pos;
        for (uint8_t c = 0; c < m.channels; c++) {
            // The number has to fit in a byte, so positions times channels may be at most 255.
            // With 4 channels, position 2 and channel 1 get track 10.
            const uint8_t t = static_cast<uint8_t>(1 + p * m.channels + c);
            pos.track[c] = t;
            Track &track = m.tracks[t];
            // Notes fall on even rows and stay within 13 to 48: row 4 of channel 2 in position 1
            // gives 13 + 21 = 34.
            for (uint8_t r = 0; r < song.trackLength; r += 2)
                track[r] = Step{static_cast<uint8_t>(13 + (r + 5 * c + 7 * p) % 36), 1, 0, 0, 0, 0};
            track[0].fx = 0xF;
            track[0].fxParam = song.speed;
        }
        m.positions.push_back(pos);
    }
    for (const Song::Jump &j : song.jumps) {
        Step &step = m.tracks[1 + j.position * m.channels][j.row];
        // Row 0 carries the speed; a jump there goes to the second command.
        if (step.fx == 0) {
            step.fx = j.fx;
            step.fxParam = j.param;
        } else if (song.format == Format::ORV) {
            step.fxb = j.fx;
            step.fxbParam = j.param;
        } else {
            // Every row 0 already holds the speed command, so an AHX song can't have a jump there.
            throw std::invalid_argument("an AHX step holds one command");
        }
    }

    Instrument ins;
    ins.name = "Lead";
    // Four voices at this volume stay below full scale at a gain of 100 %.
    ins.volume = 40;
    ins.waveLength = 3;
    ins.envelope = Envelope{1, 64, 4, 48, 8, 6, 0};
    ins.plistSpeed = 1;
    ins.plist.push_back(PListEntry{0, 2, false, {0, 0}, {0, 0}});
    m.instruments.push_back(ins);
    Instrument bass = ins;
    bass.name = "Bass";
    bass.waveLength = 5;
    m.instruments.push_back(bass);
    return m;
}

std::vector<uint8_t> bytes(const Song &song)
{
    return write(module(song));
}

std::string write_file(const std::string &dir, const std::string &name, const std::vector<uint8_t> &bytes)
{
    const std::string path = dir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        throw std::runtime_error("cannot write " + path);
    std::fclose(f);
    return path;
}

TempDir::TempDir()
{
    // mkdtemp overwrites the six X's in place, so this must be a writable array.
    char name[] = "/tmp/orvplay_testXXXXXX";
    if (!mkdtemp(name))
        throw std::runtime_error("no temporary directory");
    path = name;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports a failed removal instead of throwing, which a
    // destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

} // namespace fixtures
