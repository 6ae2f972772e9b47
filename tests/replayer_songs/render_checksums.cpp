#include "render_checksums.h"
#include "replace_file.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace songs
{

uint64_t render_checksum(const Fixture &f)
{
    TunePtr ht = load(f);
    // 50 frames a second for 60 s make 3000 frames; a fixture that fails to load gives 0.
    return ht ? checksum(render(ht.get(), 60 * 50)) : 0;
}

std::string format_checksums(const std::map<std::string, uint64_t> &sums)
{
    std::string text = "# FNV-1a of the 16-bit samples of each song fixture's first 60 s\n";
    char hex[17];
    for (const auto &[name, sum] : sums) {
        std::snprintf(hex, sizeof hex, "%016" PRIx64, sum);
        text += name + " " + hex + "\n";
    }
    return text;
}

std::optional<std::map<std::string, uint64_t>> parse_checksums(const std::string &text)
{
    std::map<std::string, uint64_t> sums;
    for (const std::string &line : data_lines(text)) {
        std::istringstream words(line);
        std::string name, hex, more;
        uint64_t sum = 0;
        if (!(words >> name >> hex) || words >> more || hex.size() != 16)
            return std::nullopt;
        const auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), sum, 16);
        if (ec != std::errc() || ptr != hex.data() + hex.size() || !sums.emplace(name, sum).second)
            return std::nullopt;
    }
    return sums;
}

} // namespace songs
