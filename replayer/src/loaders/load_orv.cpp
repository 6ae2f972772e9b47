// The native ORV module format.
#include "exec.h"
#include "load_common.h"
#include "loaders.h"
#include "module_layout.h"

using namespace orv_load;

namespace
{

void read_entry(orv_plsentry &e, const uint8_t *b)
{
    e.ple_FX[0] = static_cast<int8_t>(b[0] & 15);
    e.ple_FX[1] = static_cast<int8_t>(b[1] >> 3 & 15);
    e.ple_Waveform = plist_waveform(b[1] & 7);
    e.ple_Fixed = b[2] >> 6 & 1;
    e.ple_Note = b[2] & 0x3f;
    e.ple_FXParam[0] = static_cast<int8_t>(b[3]);
    e.ple_FXParam[1] = static_cast<int8_t>(b[4]);
}

} // namespace

namespace orv_load
{

orv_tune *load_orv(uint8_t *buf, uint32_t buflen, uint32_t freq, const Sink *sink)
{
    const File file{buf, buflen};
    Layout layout;
    const Finding found = measure_orv(file, layout);
    if (found.reason != ORV_CHECK_OK && !is_limit(found))
        return refuse(buf, sink);
    const Counts &counts = layout.counts;
    const bool track0Omitted = file.u8(6) & 0x80;
    const uint32_t channels = (file.u8(8) >> 2) + 4u;
    const uint32_t stereo = file.u8(15);
    const uint32_t trackLength = file.u8(10);
    const uint32_t trackNr = file.u8(11);

    orv_tune *ht = alloc_tune(counts);
    if (!ht)
        return out_of_memory(buf, sink);
    ht->ht_Version = file.u8(3);
    set_output(ht, freq, stereo);
    ht->ht_PositionNr = static_cast<uint16_t>(counts.positions);
    ht->ht_Channels = static_cast<uint16_t>(channels);
    ht->ht_Restart = static_cast<uint16_t>((file.u8(8) & 3) << 8 | file.u8(9));
    ht->ht_SpeedMultiplier = static_cast<uint8_t>((file.u8(6) >> 5 & 3) + 1);
    ht->ht_TrackLength = static_cast<uint8_t>(trackLength);
    ht->ht_TrackNr = static_cast<uint8_t>(trackNr);
    ht->ht_InstrumentNr = static_cast<uint8_t>(counts.instruments);
    ht->ht_SubsongNr = static_cast<uint8_t>(counts.subsongs);
    ht->ht_mixgain = file.u8(14) * 256 / 100;
    if (!within_limits(ht, buf, sink))
        return nullptr;

    read_names(ht, file, file.u16(4));
    read_subsongs(ht, file, OrvHeaderSize);

    uint64_t at = read_positions(ht, file, layout.positionsAt, channels);

    // An omitted track 0 stays as the zero-filled block has it: all empty.
    for (uint32_t t = track0Omitted ? 1 : 0; t <= trackNr; ++t)
        for (uint32_t s = 0; s < trackLength; ++s) {
            orv_step &step = ht->ht_Tracks[t][s];
            if (file.u8(at) == OrvEmptyStep) {
                ++at;
                continue;
            }
            step.stp_Note = file.u8(at);
            step.stp_Instrument = file.u8(at + 1);
            step.stp_FX = file.u8(at + 2) >> 4;
            step.stp_FXb = file.u8(at + 2) & 15;
            step.stp_FXParam = file.u8(at + 3);
            step.stp_FXbParam = file.u8(at + 4);
            at += 5;
        }

    read_instruments(ht, file, at, OrvEntrySize, read_entry);
    return finish(ht, buf);
}

} // namespace orv_load
