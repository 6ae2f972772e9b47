// The silent intro's pacing timer and its share of the signal word.
#include "exec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace
{

TEST(Timer, RaisesItsOwnSignalNoFasterThanItsPeriod)
{
    // Ticks keep to a schedule from the timer's start: tick n comes no
    // earlier than n periods after it, however late the ones before were.
    const auto start = std::chrono::steady_clock::now();
    Timer *timer = CreateTimer(20000);
    ASSERT_NE(timer, nullptr);
    const uint32_t mask = TimerSignal(timer);
    ASSERT_NE(mask, 0u);
    EXPECT_EQ(mask & (mask - 1), 0u); // one bit
    EXPECT_EQ(mask & SIGBREAKF_CTRL_C, 0u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Wait(mask | SIGBREAKF_CTRL_C), mask);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10 * 20));
    DeleteTimer(timer);
}

TEST(Timer, BreakSignalEndsTheWaitToo)
{
    Timer *timer = CreateTimer(1000000); // a tick far off
    ASSERT_NE(timer, nullptr);
    Signal(SIGBREAKF_CTRL_C);
    EXPECT_EQ(Wait(TimerSignal(timer) | SIGBREAKF_CTRL_C), SIGBREAKF_CTRL_C);
    DeleteTimer(timer); // returns at once although the tick is far off
}

TEST(Timer, DeletingGivesItsSignalBack)
{
    // More timers one after another than there are signal bits.
    for (int i = 0; i < 40; ++i) {
        Timer *timer = CreateTimer(20000);
        ASSERT_NE(timer, nullptr) << i;
        DeleteTimer(timer);
    }
    std::vector<Timer *> timers;
    for (Timer *t; (t = CreateTimer(20000)) != nullptr;)
        timers.push_back(t);
    EXPECT_GE(timers.size(), 1u);
    EXPECT_LE(timers.size(), 16u); // the upper half of the signal word
    for (Timer *t : timers)
        DeleteTimer(t);
    DeleteTimer(nullptr);
    EXPECT_EQ(CreateTimer(0), nullptr);
}

} // namespace
