// Loader pieces shared by both module formats.
#include "load_common.h"

#include <cstring>

#include "exec.h"

namespace orv_load
{

// The block's parts follow each other without padding.
static_assert(sizeof(orv_tune) % alignof(orv_position) == 0);
// alloc_tune places these arrays back to back by pointer arithmetic alone; a type change that
// breaks a divisibility here would misalign the array that follows.
static_assert(sizeof(orv_position) % alignof(orv_instrument) == 0);
static_assert(sizeof(orv_instrument) % alignof(uint16_t) == 0);
static_assert(alignof(orv_plsentry) <= alignof(uint16_t));

bool walk_instruments(const File &file, uint64_t at, uint32_t entrySize, Counts &counts)
{
    for (uint32_t i = 0; i < counts.instruments; ++i) {
        // The header must be known to lie inside the file before its entry count at byte 21 is
        // read.
        if (!file.has(at, InstrumentHeaderSize))
            return false;
        uint32_t entries = file.u8(at + 21);
        at += InstrumentHeaderSize;
        // The count is widened to 64 bits before multiplying, and has() subtracts instead of
        // adding, so neither step can wrap.
        if (!file.has(at, uint64_t{entries} * entrySize))
            return false;
        at += uint64_t{entries} * entrySize;
        // This sum sizes the entry pool that read_instruments later fills without a bounds check
        // of its own.
        counts.entries += entries;
    }
    return true;
}

// Lays the tune out as one block: orv_tune, positions, instruments, subsong starts, then the
// performance-list entries. A single FreeVec therefore releases everything. Instruments get one
// slot more than the count because they are numbered from 1, which leaves slot 0 zero-filled.
orv_tune *alloc_tune(const Counts &c)
{
    // Counts are bounded by their byte widths (4095 positions, 255
    // instruments and subsongs, 255 * 255 entries), so this fits 32 bits.
    uint32_t size = static_cast<uint32_t>(sizeof(orv_tune) + c.positions * sizeof(orv_position) +
                                          (c.instruments + 1) * sizeof(orv_instrument) +
                                          c.subsongs * sizeof(uint16_t) + c.entries * sizeof(orv_plsentry));
    auto *block = static_cast<uint8_t *>(AllocVec(size, MEMF_ANY));
    if (!block)
        return nullptr;
    // Later code relies on the zero fill: omitted tracks, missing names and unused channels are
    // never written.
    std::memset(block, 0, size);
    auto *ht = reinterpret_cast<orv_tune *>(block);
    ht->ht_Positions = reinterpret_cast<orv_position *>(ht + 1);
    ht->ht_Instruments = reinterpret_cast<orv_instrument *>(ht->ht_Positions + c.positions);
    // The entry pool behind this list has no pointer of its own; read_instruments finds it by
    // adding ht_SubsongNr, so set_song must run first.
    ht->ht_Subsongs = reinterpret_cast<uint16_t *>(ht->ht_Instruments + c.instruments + 1);
    return ht;
}

// defstereo indexes five-element tables, so the caller must have brought it into 0..4.
void set_output(orv_tune *ht, uint32_t freq, uint32_t defstereo)
{
    ht->ht_Frequency = freq;
    ht->ht_FreqF = freq;
    // The fixed waveforms come from the unfiltered set; entry 2 of the table is not set here and
    // stays null.
    int8_t *set = waves + UNFILTERED_SET * WAVE_SET_SIZE;
    ht->ht_WaveformTab[0] = set + SET_TRIANGLES;
    ht->ht_WaveformTab[1] = set + SET_SAWTOOTHS;
    ht->ht_WaveformTab[3] = set + SET_WHITENOISE;
    ht->ht_defstereo = static_cast<int32_t>(defstereo);
    ht->ht_defpanleft = stereopan_left[defstereo];
    ht->ht_defpanright = stereopan_right[defstereo];
}

void set_song(orv_tune *ht, const Header &header, const Counts &counts)
{
    ht->ht_PositionNr = static_cast<uint16_t>(counts.positions);
    ht->ht_Restart = header.restart;
    ht->ht_Channels = static_cast<uint16_t>(header.channels);
    ht->ht_SpeedMultiplier = header.speedMultiplier;
    ht->ht_TrackLength = static_cast<uint8_t>(header.trackLength);
    ht->ht_TrackNr = static_cast<uint8_t>(header.trackNr);
    ht->ht_InstrumentNr = static_cast<uint8_t>(counts.instruments);
    ht->ht_SubsongNr = static_cast<uint8_t>(counts.subsongs);
}

bool within_limits(orv_tune *ht, uint8_t *buf, const Sink *sink)
{
    // A restart beyond the song moves to its last position: with 10 positions, 12 becomes 9.
    if (ht->ht_Restart >= ht->ht_PositionNr)
        ht->ht_Restart = static_cast<uint16_t>(ht->ht_PositionNr - 1);
    // ht_Tracks has room for ORV_MAX_STEPS steps per track, so this check has to pass before any
    // track is read.
    if (ht->ht_PositionNr <= 1000 && ht->ht_TrackLength <= ORV_MAX_STEPS && ht->ht_InstrumentNr <= 64)
        return true;
    // The counts are read from ht, so this report must come before the block is released.
    report(sink, Failure::invalid, "%d,%d,%d", ht->ht_PositionNr, ht->ht_TrackLength, ht->ht_InstrumentNr);
    FreeVec(ht);
    FreeVec(buf);
    report(sink, Failure::invalid, "Invalid file.");
    return false;
}

namespace
{

// Copies the name at *at into field (at most 127 characters, zero-padded)
// and moves *at behind its terminating zero, or to the end of the file
// when the name runs into it.
void take_name(char (&field)[128], const File &file, uint64_t &at)
{
    uint64_t length = 0;
    while (at + length < file.length && file.data[at + length] != 0)
        ++length;
    // A 200-character name keeps its first 127, while *at still moves past all 200 and the
    // terminator, so the next name starts in the right place.
    uint64_t kept = length < sizeof field - 1 ? length : sizeof field - 1;
    std::memcpy(field, file.data + at, kept);
    std::memset(field + kept, 0, sizeof field - kept);
    at += length;
    if (at < file.length)
        ++at; // the terminating zero
}

} // namespace

namespace
{

void read_names(orv_tune *ht, const File &file, uint16_t namesOffset)
{
    uint64_t at = namesOffset;
    if (at >= file.length)
        return; // no names block: the zero-filled block leaves every name empty
    take_name(ht->ht_Name, file, at);
    // Names are stored in instrument order, starting at slot 1; if the file ends early, the
    // remaining instruments keep empty names.
    for (uint32_t i = 1; i <= ht->ht_InstrumentNr && at < file.length; ++i)
        take_name(ht->ht_Instruments[i].ins_Name, file, at);
}

void read_subsongs(orv_tune *ht, const File &file, uint64_t at)
{
    for (uint32_t i = 0; i < ht->ht_SubsongNr; ++i, at += 2) {
        uint16_t start = file.u16(at);
        // Clamping to 0 keeps each stored start a valid index into ht_Positions.
        ht->ht_Subsongs[i] = start < ht->ht_PositionNr ? start : 0;
    }
}

uint64_t read_positions(orv_tune *ht, const File &file, uint64_t at, uint32_t channels)
{
    for (uint32_t p = 0; p < ht->ht_PositionNr; ++p) {
        orv_position &pos = ht->ht_Positions[p];
        // Only the module's own channels are stored; the rest of the 16 columns stay zero.
        for (uint32_t c = 0; c < channels; ++c, at += 2) {
            pos.pos_Track[c] = file.u8(at);
            pos.pos_Transpose[c] = static_cast<int8_t>(file.u8(at + 1));
        }
    }
    return at;
}

} // namespace

uint64_t read_song(orv_tune *ht, const File &file, uint64_t subsongsAt, uint64_t positionsAt)
{
    // The big-endian word at byte 4 is the names' offset from the start of the file. The names are
    // read apart from the other sections and do not move the offset returned for the tracks.
    read_names(ht, file, file.u16(4));
    read_subsongs(ht, file, subsongsAt);
    return read_positions(ht, file, positionsAt, ht->ht_Channels);
}

void read_instrument_header(orv_instrument *ins, const uint8_t *h)
{
    ins->ins_Volume = h[0];
    // The filter speed has six bits, the top one taken from bit 7 of byte 12: h[1] = 0x1A and
    // h[12] = 0x85 give 3 | 0x20 = 35, with wave length 2 from the low bits of h[1].
    ins->ins_FilterSpeed = static_cast<uint8_t>(h[1] >> 3 | (h[12] >> 2 & 0x20));
    // Codes 6 and 7 would make waves longer than the 128-sample buffers.
    ins->ins_WaveLength = static_cast<uint8_t>((h[1] & 7) <= 5 ? h[1] & 7 : 5);
    orv_envelope &env = ins->ins_Envelope;
    env.aFrames = h[2];
    env.aVolume = h[3];
    env.dFrames = h[4];
    env.dVolume = h[5];
    env.sFrames = h[6];
    env.rFrames = h[7];
    env.rVolume = h[8];
    // Bit 7 is masked off because it belongs to the filter speed above.
    ins->ins_FilterLowerLimit = h[12] & 0x7f;
    ins->ins_VibratoDelay = h[13];
    // Byte 14 packs three fields: 0xB4 gives release 1, release frames 3 and vibrato depth 4.
    ins->ins_HardCutRelease = h[14] >> 7;
    ins->ins_HardCutReleaseFrames = h[14] >> 4 & 7;
    ins->ins_VibratoDepth = h[14] & 15;
    ins->ins_VibratoSpeed = h[15];
    ins->ins_SquareLowerLimit = h[16];
    ins->ins_SquareUpperLimit = h[17];
    ins->ins_SquareSpeed = h[18];
    ins->ins_FilterUpperLimit = h[19] & 0x3f;
    ins->ins_PList.pls_Speed = h[20];
    // This is the same byte walk_instruments counted, so the entries decoded per instrument match
    // the space reserved for them.
    ins->ins_PList.pls_Length = h[21];
}

orv_tune *finish(orv_tune *ht, uint8_t *buf)
{
    // The subsong is started only once the whole tune is filled in. The file can go afterwards,
    // since names, steps and entries were all copied or decoded into the tune block.
    orv_InitSubsong(ht, 0);
    FreeVec(buf);
    return ht;
}

orv_tune *refuse(uint8_t *buf, const Sink *sink)
{
    // Used before a tune block exists, so the file is all there is to release.
    FreeVec(buf);
    report(sink, Failure::invalid, "Invalid file.");
    return nullptr;
}

orv_tune *out_of_memory(uint8_t *buf, const Sink *sink)
{
    FreeVec(buf);
    report(sink, Failure::no_memory, "Out of memory!");
    return nullptr;
}

} // namespace orv_load
