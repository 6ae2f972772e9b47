// Small modules whose lengths follow from their layout, built with the
// module writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modwriter.h"

namespace fixtures
{

struct Song {
    modwriter::Format format = modwriter::Format::ORV;
    uint8_t channels = 4;
    uint8_t trackLength = 16;
    uint8_t positions = 3;
    uint8_t speed = 3; // set by F on row 0 of every track
    uint8_t speedMultiplier = 1;
    uint16_t restart = 0;
    std::vector<uint16_t> subsongs = {};
    // A break (D) or a jump (B) on channel 0 of one position.
    struct Jump {
        uint8_t position, row, fx, param;
    };
    std::vector<Jump> jumps = {};
};

// Notes on every channel, so that every tick is heard; every position has
// tracks of its own, so a jump only affects its position.
modwriter::Module module(const Song &song);
std::vector<uint8_t> bytes(const Song &song);

// Writes the module under dir and returns its path.
std::string write_file(const std::string &dir, const std::string &name, const std::vector<uint8_t> &bytes);

// A fresh empty directory for one test, removed with all it holds when the
// test ends (also after a failed assertion).
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path;
};

} // namespace fixtures
