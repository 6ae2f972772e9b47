// The four-channel AHX module format.
#include "exec.h"
#include "load_common.h"
#include "loaders.h"
#include "module_layout.h"

using namespace orv_load;

// Turns an AHX module held in memory into a playable tune in two passes: the file is measured into
// a layout first, then a single tune block is allocated and filled from it. Tracks are read from
// where the positions end and instruments from where the tracks end, so the reads must keep their
// order. The file buffer is released on every path, success included.
int32_t defgain[5] = {71, 72, 76, 85, 100};

namespace
{

// Three-bit performance-list command codes: 6 and 7 stand for 12 and 15.
int8_t command(unsigned code)
{
    return static_cast<int8_t>(code == 6 ? 12 : code == 7 ? 15 : code);
}

template <bool Version0> void read_entry(orv_plsentry &e, const uint8_t *b)
{
    e.ple_FX[1] = command(b[0] >> 5);
    e.ple_FX[0] = command(b[0] >> 2 & 7);
    // The waveform's three bits straddle two bytes: 0xC6 0x58 gives waveform 4, fixed 1, note 24,
    // FX[0] 1 and FX[1] 12 (code 6).
    e.ple_Waveform = plist_waveform((b[0] & 3u) << 1 | b[1] >> 7);
    e.ple_Fixed = b[1] >> 6 & 1;
    e.ple_Note = b[1] & 0x3f;
    e.ple_FXParam[0] = static_cast<int8_t>(b[2]);
    e.ple_FXParam[1] = static_cast<int8_t>(b[3]);
    // Version-0 files stored command 4's parameter with junk in its upper half.
    if (Version0)
        for (int k = 0; k < 2; ++k)
            if (e.ple_FX[k] == 4 && (e.ple_FXParam[k] & 0xf0))
                e.ple_FXParam[k] = static_cast<int8_t>(e.ple_FXParam[k] & 0x0f);
}

} // namespace

namespace orv_load
{

orv_tune *load_ahx(uint8_t *buf, uint32_t buflen, uint32_t defstereo, uint32_t freq, const Sink *sink)
{
    const File file{buf, buflen};
    Layout layout;
    const Finding found = measure_ahx(file, layout);
    // A finding that is only a limit passes here, so that within_limits can report the counts.
    if (found.reason != ORV_CHECK_OK && !is_limit(found))
        return refuse(buf, sink);

    orv_tune *ht = alloc_tune(layout.counts);
    if (!ht)
        return out_of_memory(buf, sink);
    const uint32_t stereo = defstereo <= 4 ? defstereo : 4;
    set_output(ht, freq, stereo);
    // Percent becomes a gain where 256 is unity: separation 2 gives 76 * 256 / 100 = 194.
    ht->ht_mixgain = defgain[stereo] * 256 / 100;
    set_song(ht, layout.header, layout.counts);
    // On failure within_limits has already released both ht and buf, so neither may be touched
    // here.
    if (!within_limits(ht, buf, sink))
        return nullptr;

    uint64_t at = read_song(ht, file, AhxHeaderSize, layout.positionsAt);
    at = read_tracks(ht, layout.header, at, [&file](orv_step &step, uint64_t at) {
        step.stp_Note = file.u8(at) >> 2;
        // The instrument number is split 2 + 4 bits: bytes 0x65 0x3C give note 25, instrument 19,
        // effect 12.
        step.stp_Instrument = static_cast<uint8_t>((file.u8(at) & 3) << 4 | file.u8(at + 1) >> 4);
        step.stp_FX = file.u8(at + 1) & 15;
        step.stp_FXParam = file.u8(at + 2);
        return at + AhxStepSize;
    });

    if (file.u8(3) == 0)
        read_instruments(ht, file, at, AhxEntrySize, read_entry<true>);
    else
        read_instruments(ht, file, at, AhxEntrySize, read_entry<false>);
    return finish(ht, buf);
}

} // namespace orv_load

extern "C" orv_tune *orv_load_ahx(uint8_t *buf, uint32_t buflen, uint32_t defstereo, uint32_t freq)
{
    return orv_load::load_ahx(buf, buflen, defstereo, freq, nullptr);
}
