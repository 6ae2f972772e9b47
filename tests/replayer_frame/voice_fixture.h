// A tune built by hand in a zeroed block, with one instrument, started at
// subsong 0 so that its voices hold their reset values.
#ifndef KELVRA_TESTS_VOICE_FIXTURE_H
#define KELVRA_TESTS_VOICE_FIXTURE_H

#include "loaded_tune.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// Offsets inside the waveform memory of the unfiltered set's blocks.
constexpr int unfiltered = UNFILTERED_SET * WAVE_SET_SIZE;
constexpr int unfiltered_triangles = unfiltered + SET_TRIANGLES;
constexpr int unfiltered_sawtooths = unfiltered + SET_SAWTOOTHS;
constexpr int unfiltered_noise = unfiltered + SET_WHITENOISE;

// Each test gets a fresh tune whose raw pointers lead back into this fixture's own members, so
// those members must stay in place for as long as the tune is in use.
class VoiceTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { orv_InitReplayer(); }

    void SetUp() override
    {
        // calloc leaves every byte zero and pairs with the free in block's deleter, so the
        // allocation and the deleter have to change together.
        block.reset(static_cast<orv_tune *>(std::calloc(1, sizeof(orv_tune))));
        ASSERT_NE(block, nullptr);
        ht = block.get();
        tunes::as_loaded(*ht);
        ht->ht_PositionNr = 1;
        ht->ht_Positions = &position;
        // One instrument but two records: the tests use instruments[1], and record 0 stays zeroed.
        ht->ht_InstrumentNr = 1;
        ht->ht_Instruments = instruments.data();
        ASSERT_TRUE(orv_InitSubsong(ht, 0));
        voice = &ht->ht_Voices[0];
        instrument = &instruments[1];
        voice->vc_Instrument = instrument;
    }

    void frame() { orv_process_frame(ht, voice); }

    // Runs n frames and records value() after each.
    std::vector<int> frames(int n, const std::function<int()> &value)
    {
        std::vector<int> seen;
        for (int i = 0; i < n; ++i) {
            frame();
            // Read after the frame, so seen[0] is the state the first frame leaves; the value
            // before it is not recorded.
            seen.push_back(value());
        }
        return seen;
    }

    // Gives the voice a performance list that runs from its first entry.
    void start_list(int speed, std::vector<orv_plsentry> list)
    {
        // The member keeps the list alive, because pls_Entries is a bare pointer into it. The
        // argument is moved from here, so the length has to come from entries.
        entries = std::move(list);
        instrument->ins_PList.pls_Speed = static_cast<int16_t>(speed);
        instrument->ins_PList.pls_Length = static_cast<int16_t>(entries.size());
        instrument->ins_PList.pls_Entries = entries.data();
        voice->vc_PerfList = &instrument->ins_PList;
        voice->vc_PerfSpeed = static_cast<int16_t>(speed);
        // With the position and the wait both 0, the first entry is due on the next frame().
        voice->vc_PerfCurrent = 0;
        voice->vc_PerfWait = 0;
    }

    std::unique_ptr<orv_tune, decltype(&std::free)> block{nullptr, &std::free};
    orv_tune *ht = nullptr;
    orv_voice *voice = nullptr;
    orv_position position{};
    std::array<orv_instrument, 2> instruments{};
    orv_instrument *instrument = nullptr;
    std::vector<orv_plsentry> entries;
};

inline orv_plsentry entry(int note, int waveform = 0, int fixed = 0, std::array<int, 2> fx = {0, 0},
                          std::array<int, 2> param = {0, 0})
{
    orv_plsentry e{};
    e.ple_Note = static_cast<uint8_t>(note);
    e.ple_Waveform = static_cast<uint8_t>(waveform);
    e.ple_Fixed = static_cast<int16_t>(fixed);
    for (int i = 0; i < 2; ++i) {
        // The casts narrow silently: a parameter of 200 becomes -56.
        e.ple_FX[i] = static_cast<int8_t>(fx[i]);
        e.ple_FXParam[i] = static_cast<int8_t>(param[i]);
    }
    return e;
}

#endif
