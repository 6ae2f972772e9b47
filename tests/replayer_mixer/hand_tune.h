// A tune built directly in memory, laid out as a loader would leave it, for
// driving the sequencer without a module file.
#pragma once

#include "loaded_tune.h"

#include <memory>
#include <vector>

namespace mixtest
{

struct HandTune {
    std::unique_ptr<orv_tune> ht = std::make_unique<orv_tune>();
    std::vector<orv_position> positions;
    std::vector<orv_instrument> instruments{1}; // record 0 is never started
    std::vector<orv_plsentry> entries;

    HandTune(uint16_t channels, uint16_t position_count, uint8_t track_length, uint16_t restart = 0,
             uint8_t multiplier = 1)
        : positions(position_count)
    {
        tunes::as_loaded(*ht, channels);
        ht->ht_Restart = restart;
        ht->ht_PositionNr = position_count;
        ht->ht_SpeedMultiplier = multiplier;
        ht->ht_TrackLength = track_length;
        ht->ht_TrackNr = 255;
    }

    orv_step &step(int track, int row) { return ht->ht_Tracks[track][row]; }

    // One plain instrument: a sawtooth of wave length code 3 whose volume
    // rises over the given number of ticks.
    void add_rising_saw(int attack_ticks)
    {
        entries.push_back(orv_plsentry{0, 2, 0, {0, 0}, {0, 0}});
        orv_instrument ins{};
        ins.ins_Volume = 64;
        ins.ins_WaveLength = 3;
        ins.ins_FilterLowerLimit = 1;
        ins.ins_FilterUpperLimit = 63;
        ins.ins_Envelope = orv_envelope{static_cast<int16_t>(attack_ticks), 64, 1, 64, 255, 1, 64, 0};
        ins.ins_PList = orv_plist{1, 1, nullptr};
        instruments.push_back(ins);
    }

    // Points the tables at their storage and starts subsong 0.
    void start()
    {
        ht->ht_Positions = positions.data();
        ht->ht_InstrumentNr = static_cast<uint8_t>(instruments.size() - 1);
        ht->ht_Instruments = instruments.data();
        for (size_t i = 1; i < instruments.size(); ++i)
            instruments[i].ins_PList.pls_Entries = entries.data() + (i - 1);
        orv_InitSubsong(ht.get(), 0);
    }
};

} // namespace mixtest
