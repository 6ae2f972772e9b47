// Section by section, the first place where a module cannot be read.
#include "module_layout.h"

#include <cstring>

namespace orv_load
{
namespace
{

constexpr Finding ok{ORV_CHECK_OK, 0};

// Walks the stored ORV tracks from at, one byte per empty step and five
// per full one; the offset behind them, or 0 when they run past the end.
uint64_t skip_orv_tracks(const File &file, uint64_t at, uint32_t firstTrack, uint32_t lastTrack,
                         uint32_t steps)
{
    // The last track is included. With track 0 omitted and lastTrack 0 the loop does not run, and
    // the offset comes back unchanged.
    for (uint32_t t = firstTrack; t <= lastTrack; ++t)
        for (uint32_t s = 0; s < steps; ++s) {
            // The first byte must exist before it can tell the step's size; the second test
            // catches a five-byte step cut short. Returning 0 for failure is unambiguous, because
            // tracks lie behind the header.
            if (!file.has(at, 1))
                return 0;
            at += file.u8(at) == OrvEmptyStep ? 1 : 5;
            if (!file.has(at, 0))
                return 0;
        }
    return at;
}

// Only the first breach is returned, in this order. The bounds themselves are allowed: 1000
// positions pass, 1001 do not.
Finding limits(const Counts &counts, uint32_t trackLength)
{
    if (counts.positions > 1000)
        return {ORV_CHECK_TOO_MANY_POSITIONS, counts.positions};
    if (trackLength > ORV_MAX_STEPS)
        return {ORV_CHECK_TRACK_TOO_LONG, trackLength};
    if (counts.instruments > 64)
        return {ORV_CHECK_TOO_MANY_INSTRUMENTS, counts.instruments};
    return ok;
}

// Bytes 6, 10 and 11 mean the same in both formats.
Header shared_header(const File &file)
{
    Header h{};
    h.track0Omitted = (file.u8(6) & 0x80) != 0;
    // Bits 5 and 6 hold the multiplier less one, giving 1 to 4: for 0x40 the field is 2 and the
    // multiplier 3. It is therefore never zero, which orv_DecodeFrame needs as it divides by it.
    h.speedMultiplier = static_cast<uint8_t>((file.u8(6) >> 5 & 3) + 1);
    h.trackLength = file.u8(10);
    h.trackNr = file.u8(11);
    return h;
}

Counts header_counts(const File &file)
{
    // The position count has 12 bits, the high four from the low half of byte 6: bytes 0x81 and
    // 0x2C give 0x12C, or 300. The last count is not in the header and starts at zero.
    return Counts{(file.u8(6) & 15u) << 8 | file.u8(7), file.u8(12), file.u8(13), 0};
}

} // namespace

Header orv_header(const File &file)
{
    Header h = shared_header(file);
    // Byte 8 is split: its low two bits extend the restart position to 10 bits, the upper six hold
    // the channels beyond four. 0x09 means 6 channels and a restart of 256 plus byte 9. Up to 67
    // channels can be expressed, so measure_orv checks the number.
    h.restart = static_cast<uint16_t>((file.u8(8) & 3) << 8 | file.u8(9));
    h.channels = (file.u8(8) >> 2) + 4u;
    h.gainPercent = file.u8(14);
    h.stereo = file.u8(15);
    return h;
}

Header ahx_header(const File &file)
{
    Header h = shared_header(file);
    h.restart = file.u16(8);
    h.channels = AhxChannels;
    return h;
}

int probe(const uint8_t *data, uint32_t length)
{
    // The tag compares three bytes, but four are required so that callers may read the version at
    // data[3] once a format is found.
    if (!data || length < 4)
        return ORV_FORMAT_NONE;
    if (std::memcmp(data, "THX", 3) == 0)
        return ORV_FORMAT_AHX;
    if (std::memcmp(data, "ORV", 3) == 0)
        return ORV_FORMAT_ORV;
    return ORV_FORMAT_NONE;
}

bool supported_version(int format, uint8_t version)
{
    return format == ORV_FORMAT_AHX ? version <= 2 : format == ORV_FORMAT_ORV && version <= 1;
}

Finding measure_orv(const File &file, Layout &layout)
{
    // Must come first, as the header readers below do not check the length themselves.
    if (!file.has(0, OrvHeaderSize))
        return {ORV_CHECK_TRUNCATED_HEADER, 0};
    layout.header = orv_header(file);
    const Header &h = layout.header;
    layout.counts = header_counts(file);
    // The tune model holds 16 voices, five separation settings and needs
    // one position to play.
    if (h.channels > ORV_VOICES)
        return {ORV_CHECK_TOO_MANY_CHANNELS, h.channels};
    if (h.stereo > 4)
        return {ORV_CHECK_BAD_STEREO, h.stereo};
    if (layout.counts.positions == 0)
        return {ORV_CHECK_NO_POSITIONS, 0};

    // Each subsong takes two bytes, and each position two bytes per channel. With 2 subsongs, 10
    // positions and 4 channels, positions start at 20 and tracks at 100.
    layout.positionsAt = OrvHeaderSize + layout.counts.subsongs * 2u;
    if (!file.has(layout.positionsAt, 0))
        return {ORV_CHECK_TRUNCATED_SUBSONGS, 0};
    const uint64_t tracksAt = layout.positionsAt + uint64_t{layout.counts.positions} * h.channels * 2;
    if (!file.has(tracksAt, 0))
        return {ORV_CHECK_TRUNCATED_POSITIONS, 0};
    // Steps vary in size, so the end of the tracks can only be found by walking them.
    const uint64_t instrumentsAt =
        skip_orv_tracks(file, tracksAt, h.track0Omitted ? 1 : 0, h.trackNr, h.trackLength);
    if (instrumentsAt == 0)
        return {ORV_CHECK_TRUNCATED_TRACKS, 0};
    if (!walk_instruments(file, instrumentsAt, OrvEntrySize, layout.counts))
        return {ORV_CHECK_TRUNCATED_INSTRUMENTS, 0};
    return limits(layout.counts, h.trackLength);
}

Finding measure_ahx(const File &file, Layout &layout)
{
    if (!file.has(0, AhxHeaderSize))
        return {ORV_CHECK_TRUNCATED_HEADER, 0};
    layout.header = ahx_header(file);
    const Header &h = layout.header;
    layout.counts = header_counts(file);
    if (layout.counts.positions == 0)
        return {ORV_CHECK_NO_POSITIONS, 0};

    layout.positionsAt = AhxHeaderSize + layout.counts.subsongs * 2u;
    if (!file.has(layout.positionsAt, 0))
        return {ORV_CHECK_TRUNCATED_SUBSONGS, 0};
    const uint64_t tracksAt = layout.positionsAt + uint64_t{layout.counts.positions} * AhxChannels * 2;
    if (!file.has(tracksAt, 0))
        return {ORV_CHECK_TRUNCATED_POSITIONS, 0};
    // Here steps have a fixed size, so a product replaces the walk. trackNr is the highest track
    // number: 10 means 11 stored tracks, or 10 if track 0 is omitted. Eleven tracks of 64 steps
    // take 2112 bytes.
    const uint64_t storedTracks = h.trackNr + (h.track0Omitted ? 0u : 1u);
    const uint64_t instrumentsAt = tracksAt + storedTracks * h.trackLength * AhxStepSize;
    if (!file.has(instrumentsAt, 0))
        return {ORV_CHECK_TRUNCATED_TRACKS, 0};
    if (!walk_instruments(file, instrumentsAt, AhxEntrySize, layout.counts))
        return {ORV_CHECK_TRUNCATED_INSTRUMENTS, 0};
    return limits(layout.counts, h.trackLength);
}

// Must name every reason that limits can return; load_orv would refuse one left out here before
// reaching within_limits.
bool is_limit(const Finding &finding)
{
    return finding.reason == ORV_CHECK_TOO_MANY_POSITIONS || finding.reason == ORV_CHECK_TRACK_TOO_LONG ||
           finding.reason == ORV_CHECK_TOO_MANY_INSTRUMENTS;
}

Finding check_module(const uint8_t *data, uint64_t length)
{
    // Tested on the 64-bit length, before the cast below could cut a huge one down to a small
    // number.
    if (length > ORV_MAX_MODULE_SIZE)
        return {ORV_CHECK_TOO_LARGE, 0};
    const File file{data, static_cast<uint32_t>(length)};
    const int format = probe(data, file.length);
    if (format == ORV_FORMAT_NONE)
        return {ORV_CHECK_NOT_A_MODULE, 0};
    if (!supported_version(format, data[3]))
        return {ORV_CHECK_UNSUPPORTED_VERSION, data[3]};
    // The caller wants only the finding, so the layout is dropped.
    Layout layout;
    return format == ORV_FORMAT_ORV ? measure_orv(file, layout) : measure_ahx(file, layout);
}

} // namespace orv_load
