// The checksums of the song fixtures' 60 s renders, recorded beside their
// traces (traces/render_checksums) by the same target.
#pragma once

#include "song_test_support.h"

#include <map>
#include <optional>
#include <string>

namespace songs
{

constexpr const char *checksums_file = "render_checksums";

// Subsong 0 for 60 s through orv_DecodeFrame, as an embedder plays it.
uint64_t render_checksum(const Fixture &f);

// A comment line, then a line per fixture: its name and the checksum in hex.
std::string format_checksums(const std::map<std::string, uint64_t> &sums);
// Null when the text is not in that form.
std::optional<std::map<std::string, uint64_t>> parse_checksums(const std::string &text);

} // namespace songs
