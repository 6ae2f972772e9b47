// A tune laid out in memory as a loader leaves it: one position, voice c
// playing track c + 1, and instruments with their own performance lists.
#pragma once

#include <memory>
#include <vector>

#include "loaded_tune.h"

namespace conformance
{

struct SmallTune {
    std::unique_ptr<orv_tune> ht = std::make_unique<orv_tune>();
    orv_position position{};
    std::vector<orv_instrument> instruments{1}; // record 0 is never started
    std::vector<std::vector<orv_plsentry>> lists{1};

    explicit SmallTune(int32_t stereo = 4)
    {
        tunes::as_loaded(*ht, 4, stereo);
        ht->ht_PositionNr = 1;
        ht->ht_TrackNr = 4;
        for (int c = 0; c < ORV_VOICES; ++c)
            position.pos_Track[c] = static_cast<uint8_t>(c + 1);
    }

    // The same offset by one as in pos_Track: step(1, 0) is row 0 of track 2.
    orv_step &step(int voice, int row) { return ht->ht_Tracks[voice + 1][row]; }
    orv_voice &voice(int i) { return ht->ht_Voices[i]; }

    // Full volume from the first tick on, wave length code 2 (16 samples).
    int add_instrument(std::vector<orv_plsentry> list, int16_t attack_frames = 1)
    {
        orv_instrument ins{};
        ins.ins_Volume = 64;
        ins.ins_WaveLength = 2;
        ins.ins_Envelope.aFrames = attack_frames;
        ins.ins_Envelope.aVolume = 64;
        ins.ins_PList.pls_Speed = 1;
        ins.ins_PList.pls_Length = static_cast<int16_t>(list.size());
        // Both vectors grow together from one placeholder each, so an index means the same
        // instrument in either; the first one added gets number 1.
        instruments.push_back(ins);
        lists.push_back(std::move(list));
        return static_cast<int>(instruments.size() - 1);
    }

    void start()
    {
        for (size_t i = 1; i < instruments.size(); ++i)
            instruments[i].ins_PList.pls_Entries = lists[i].data();
        ht->ht_Positions = &position;
        // Taken only now because push_back may move the records.
        ht->ht_Instruments = instruments.data();
        ht->ht_InstrumentNr = static_cast<uint8_t>(instruments.size() - 1);
        orv_InitSubsong(ht.get(), 0);
    }
};

} // namespace conformance
