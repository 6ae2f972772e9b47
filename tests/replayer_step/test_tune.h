// A tune laid out by hand in one zeroed block: the record, a few positions
// and instruments, each instrument with a short performance list.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "loaded_tune.h"

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

class TestTune
{
  public:
    static constexpr int kPositions = 4;
    static constexpr int kInstruments = 3;
    static constexpr int kEntries = 2;

    TestTune()
        : size_(sizeof(orv_tune) + kPositions * sizeof(orv_position) +
                (kInstruments + 1) * sizeof(orv_instrument) + kInstruments * kEntries * sizeof(orv_plsentry)),
          block_(static_cast<std::byte *>(std::calloc(1, size_)))
    {
        ht = reinterpret_cast<orv_tune *>(block_.get());
        tunes::as_loaded(*ht);
        ht->ht_Positions = reinterpret_cast<orv_position *>(ht + 1);
        ht->ht_Instruments = reinterpret_cast<orv_instrument *>(ht->ht_Positions + kPositions);
        auto *entries = reinterpret_cast<orv_plsentry *>(ht->ht_Instruments + kInstruments + 1);
        for (int i = 1; i <= kInstruments; ++i) {
            ht->ht_Instruments[i].ins_PList.pls_Length = kEntries;
            ht->ht_Instruments[i].ins_PList.pls_Entries = entries + (i - 1) * kEntries;
        }
        ht->ht_PositionNr = kPositions;
        ht->ht_InstrumentNr = kInstruments;
        // Voice c plays track c + 1 at every position, so track 0 stays empty.
        for (int p = 0; p < kPositions; ++p)
            for (int c = 0; c < ORV_VOICES; ++c)
                ht->ht_Positions[p].pos_Track[c] = static_cast<uint8_t>(c + 1);
        orv_InitSubsong(ht, 0);
    }

    orv_voice *voice(int i) { return &ht->ht_Voices[i]; }
    orv_instrument &instrument(int i) { return ht->ht_Instruments[i]; }
    // The step voice `v` reads at position ht_PosNr, row `row`.
    orv_step &step(int v, int row) { return ht->ht_Tracks[ht->ht_Positions[ht->ht_PosNr].pos_Track[v]][row]; }
    orv_step &current_step(int v) { return step(v, ht->ht_NoteNr); }

    // The whole block, to show that an operation changed nothing at all.
    std::vector<std::byte> snapshot() const { return {block_.get(), block_.get() + size_}; }
    bool unchanged_since(const std::vector<std::byte> &before) const
    {
        return std::memcmp(before.data(), block_.get(), size_) == 0;
    }

    orv_tune *ht;

  private:
    size_t size_;
    std::unique_ptr<std::byte, FreeDeleter> block_;
};
