// The native ORV module format.
#include "exec.h"
#include "load_common.h"
#include "loaders.h"
#include "module_layout.h"

using namespace orv_load;

namespace
{

// Unpacks the five bytes of one entry; the high half of byte 0 and bit 7 of bytes 1 and 2 are
// ignored.
void read_entry(orv_plsentry &e, const uint8_t *b)
{
    e.ple_FX[0] = static_cast<int8_t>(b[0] & 15);
    // Byte 1 is shared: 0x2A gives 5 for the effect from bits 3 to 6 and 2 for the waveform from
    // bits 0 to 2.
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
    // A limit breach goes on to within_limits below; the walk has found every section present by
    // then.
    if (found.reason != ORV_CHECK_OK && !is_limit(found))
        return refuse(buf, sink);
    const Header &header = layout.header;

    orv_tune *ht = alloc_tune(layout.counts);
    if (!ht)
        return out_of_memory(buf, sink);
    ht->ht_Version = file.u8(3);
    set_output(ht, freq, header.stereo);
    set_song(ht, header, layout.counts);
    // Percent becomes fixed point with 8 fraction bits, which the mixer shifts out again: 100
    // gives 256, 50 gives 128.
    ht->ht_mixgain = static_cast<int32_t>(header.gainPercent * 256 / 100);
    if (!within_limits(ht, buf, sink))
        return nullptr;

    uint64_t at = read_song(ht, file, OrvHeaderSize, layout.positionsAt);
    at = read_tracks(ht, header, at, [&file](orv_step &step, uint64_t at) {
        // measure_orv has walked these same steps, so the reads stay inside the file. The returned
        // offset is where the next step starts.
        if (file.u8(at) == OrvEmptyStep)
            return at + 1;
        step.stp_Note = file.u8(at);
        step.stp_Instrument = file.u8(at + 1);
        step.stp_FX = file.u8(at + 2) >> 4;
        step.stp_FXb = file.u8(at + 2) & 15;
        step.stp_FXParam = file.u8(at + 3);
        step.stp_FXbParam = file.u8(at + 4);
        return at + 5;
    });

    read_instruments(ht, file, at, OrvEntrySize, read_entry);
    return finish(ht, buf);
}

} // namespace orv_load
