/*
 * Rebuilds the two panning gain tables and checks them at fixed indexes, then as curves over all
 * 256 pan positions, where 0 is hard left.
 */
#include <gtest/gtest.h>

#include "orv_replay.h"

namespace
{

TEST(Panning, KnownEntries)
{
    // The centre, 128, gives 180 on both sides rather than half of the 254 found at the ends.
    orv_GenPanningTables();
    struct Entry {
        const uint32_t *table;
        int index;
        uint32_t value;
    };
    const Entry cases[] = {
        {panning_left, 0, 254}, {panning_left, 128, 180},  {panning_left, 255, 0},    {panning_right, 0, 0},
        {panning_right, 1, 1},  {panning_right, 128, 180}, {panning_right, 255, 254},
    };
    for (const Entry &e : cases)
        EXPECT_EQ(e.table[e.index], e.value) << (e.table == panning_left ? "left " : "right ") << e.index;
}

TEST(Panning, GainsMoveMonotonicallyAcrossTheField)
{
    orv_GenPanningTables();
    for (int i = 1; i < 256; i++) {
        EXPECT_LE(panning_left[i], panning_left[i - 1]) << i;
        EXPECT_GE(panning_right[i], panning_right[i - 1]) << i;
        EXPECT_LE(panning_left[i], 255u);
        EXPECT_LE(panning_right[i], 255u);
    }
}

} // namespace
