// The step through a voice buffer for a planted period.
#include <memory>

#include <gtest/gtest.h>

#include "orv_replay.h"

namespace
{

// 232449441792 / 150 rounds to 1549662976 in single precision; divided by
// 11025 that is just above 140559. The exact quotient stays just below it,
// so computing in double precision throughout would give 140558.
TEST(PeriodStep, QuotientIsRoundedToSinglePrecisionFirst)
{
    auto voice = std::make_unique<orv_voice>();
    voice->vc_TrackOn = 1;
    voice->vc_AudioPeriod = 150;
    voice->vc_PlantPeriod = 1;
    orv_set_audio(voice.get(), 11025.0);
    EXPECT_EQ(voice->vc_Delta, 140559u);
}

} // namespace
