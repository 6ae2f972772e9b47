// What the ORV and AHX loaders share: bounds-checked reading of the file,
// the tune block, instrument headers, names and the limits check.
#pragma once

#include <cstddef>
#include <cstdint>

#include "load_report.h"
#include "orv_replay.h"

namespace orv_load
{

// The whole module file. The sizing walk checks with has() that every
// section lies inside it; the filling pass reads only what was checked.
struct File {
    const uint8_t *data;
    uint32_t length;

    bool has(uint64_t at, uint64_t count) const { return at <= length && count <= length - at; }
    uint8_t u8(uint64_t at) const { return data[at]; }
    uint16_t u16(uint64_t at) const { return static_cast<uint16_t>(data[at] << 8 | data[at + 1]); }
};

// What the sizing walk learns before the block is allocated.
struct Counts {
    uint32_t positions;
    uint32_t instruments;
    uint32_t subsongs;
    uint32_t entries; // performance-list entries of all instruments
};

// The header fields the sizing walk and the loaders read, decoded once.
struct Header {
    bool track0Omitted;      // byte 6, bit 7: track 0 is not stored
    uint8_t speedMultiplier; // byte 6, bits 5-6, plus 1
    uint16_t restart;
    uint32_t channels;    // ORV: byte 8, bits 2-7, plus 4; AHX: 4
    uint32_t trackLength; // byte 10
    uint32_t trackNr;     // byte 11, the highest track number
    uint32_t gainPercent; // ORV: byte 14
    uint32_t stereo;      // ORV: byte 15, the separation index
};

constexpr uint32_t InstrumentHeaderSize = 22;

// Walks the instruments from at (each a header and entrySize bytes per
// entry), adding their entries to counts; false when one runs past the end.
bool walk_instruments(const File &file, uint64_t at, uint32_t entrySize, Counts &counts);

// The zero-filled tune block with its pointers laid out, or null.
orv_tune *alloc_tune(const Counts &counts);

// Output settings both formats share: rate, wave pointers, stereo pans.
void set_output(orv_tune *ht, uint32_t freq, uint32_t defstereo);

// Clamps the restart position, then checks the tune model's limits. On a
// breach reports the counts, releases block and file, reports "Invalid
// file." and returns false.
bool within_limits(orv_tune *ht, uint8_t *buf, const Sink *sink);

// The song's shape as the header and the walk give it, alike in both
// formats: positions, restart, channels, speed, tracks, instruments, subsongs.
void set_song(orv_tune *ht, const Header &header, const Counts &counts);

// The sections behind the header, in both formats in this order: the song
// and instrument names (wherever they lie), the subsong starts from
// subsongsAt (a start beyond the song starts at position 0) and the
// position list from positionsAt, a track and transpose byte per channel;
// returns where the track data begins.
uint64_t read_song(orv_tune *ht, const File &file, uint64_t subsongsAt, uint64_t positionsAt);

// The stored tracks from at, each step decoded by decode(step, at), which
// returns where the next step begins; returns where the tracks end.
template <class Decode> uint64_t read_tracks(orv_tune *ht, const Header &header, uint64_t at, Decode decode)
{
    // An omitted track 0 stays as the zero-filled block has it: all empty.
    for (uint32_t t = header.track0Omitted ? 1 : 0; t <= header.trackNr; ++t)
        for (uint32_t s = 0; s < header.trackLength; ++s)
            at = decode(ht->ht_Tracks[t][s], at);
    return at;
}

// The 22-byte instrument header shared by both formats.
void read_instrument_header(orv_instrument *ins, const uint8_t *header);

// A performance-list waveform the model cannot hold keeps the waveform.
inline uint8_t plist_waveform(unsigned waveform)
{
    return static_cast<uint8_t>(waveform <= 4 ? waveform : 0);
}

// Instruments 1..N from at, each a header and its performance-list entries
// of entrySize bytes, decoded by decode(entry, bytes) into the entry pool
// behind the subsong list. The sizing walk has checked that all lie inside.
template <class Decode>
void read_instruments(orv_tune *ht, const File &file, uint64_t at, uint32_t entrySize, Decode decode)
{
    orv_plsentry *pool = reinterpret_cast<orv_plsentry *>(ht->ht_Subsongs + ht->ht_SubsongNr);
    for (uint32_t i = 1; i <= ht->ht_InstrumentNr; ++i) {
        orv_instrument *ins = &ht->ht_Instruments[i];
        read_instrument_header(ins, file.data + at);
        at += InstrumentHeaderSize;
        ins->ins_PList.pls_Entries = pool;
        for (int e = 0; e < ins->ins_PList.pls_Length; ++e, at += entrySize)
            decode(*pool++, file.data + at);
    }
}

// Starts subsong 0 and releases the file: the last step of a load.
orv_tune *finish(orv_tune *ht, uint8_t *buf);

// Releases the file and reports it as not a module.
orv_tune *refuse(uint8_t *buf, const Sink *sink);

// Releases the file and reports the tune block's allocation failure.
orv_tune *out_of_memory(uint8_t *buf, const Sink *sink);

} // namespace orv_load
