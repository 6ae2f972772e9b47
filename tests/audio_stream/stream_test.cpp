// The intro's audio stream against a device whose writes finish when the
// test says so, through the intro module's own state (intro.h). The
// replayer is replaced by a renderer that records which buffer it filled,
// and memory by a ledger that can refuse the nth block and sees whether a
// block is freed while the device holds it.
#include "intro.h"

#include "test_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace kelvra;

namespace
{

TestDevice *device; // the device of the running test
std::map<void *, uint32_t> live_blocks;
int alloc_calls, fail_alloc_at;
std::vector<std::string> freed_while_held;

std::vector<int8_t *> rendered;
std::function<void()> while_rendering;

} // namespace

extern "C" void *AllocVec(uint32_t size, uint32_t)
{
    if (++alloc_calls == fail_alloc_at)
        return nullptr;
    void *block = std::malloc(size ? size : 1);
    live_blocks[block] = size;
    return block;
}

extern "C" void FreeVec(void *block)
{
    if (!block)
        return;
    if (device && device->holds(block))
        freed_while_held.push_back("block of " + std::to_string(live_blocks[block]) + " bytes");
    if (live_blocks.erase(block) == 0)
        ADD_FAILURE() << "FreeVec of a block AllocVec did not hand out";
    std::free(block);
}

extern "C" void CopyMem(const void *source, void *dest, uint32_t size)
{
    std::memcpy(dest, source, size);
}

extern "C" void orv_InitReplayer(void) {}
extern "C" orv_tune *orv_LoadTune(const char *, uint32_t, uint32_t)
{
    return nullptr;
}
extern "C" bool orv_InitSubsong(orv_tune *, uint32_t)
{
    return true;
}
extern "C" void orv_FreeTune(orv_tune *) {}

// Stamps each buffer with the number of its render.
extern "C" void orv_DecodeFrame(orv_tune *, int8_t *buf1, int8_t *buf2, int32_t bufmod)
{
    EXPECT_EQ(buf2, buf1 + 2);
    EXPECT_EQ(bufmod, 4);
    EXPECT_FALSE(device->holds(buf1)) << "a buffer is rendered while the device holds it";
    rendered.push_back(buf1);
    std::memset(buf1, int(rendered.size()), 3840);
    if (while_rendering)
        while_rendering();
}

namespace
{

orv_tune *const tune = reinterpret_cast<orv_tune *>(&rendered); // never looked into

AHIRequest *held_at(size_t i)
{
    std::lock_guard g(device->lock);
    return i < device->held.size() ? reinterpret_cast<AHIRequest *>(device->held[i]) : nullptr;
}

class Stream : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        device = &dev;
        live_blocks.clear();
        alloc_calls = fail_alloc_at = 0;
        freed_while_held.clear();
        rendered.clear();
        while_rendering = nullptr;
        need_wait[0] = need_wait[1] = 0;
        nextbuf = 0;
        prev_req = nullptr;
    }
    void TearDown() override
    {
        shut();
        raised_now(~0u & ~SIGBREAKF_CTRL_C);
        EXPECT_TRUE(live_blocks.empty()) << live_blocks.size() << " blocks left after shut";
        EXPECT_TRUE(freed_while_held.empty())
            << freed_while_held.front() << " freed while the device held it";
        EXPECT_EQ(dev.held_count(), 0u);
        device = nullptr;
    }

    void start()
    {
        ASSERT_EQ(init(), 1);
        nextbuf = 0;
        mix_and_play(tune);
        rendered.clear();
    }

    TestDevice dev;
};

TEST_F(Stream, FirstCallQueuesBothBuffersTheSecondLinkedToTheFirst)
{
    ASSERT_EQ(init(), 1);
    nextbuf = 0;
    mix_and_play(tune);

    ASSERT_EQ(rendered, (std::vector<int8_t *>{audiobuffer[0], audiobuffer[1]}));
    ASSERT_EQ(dev.held_count(), 2u);
    AHIRequest *first = held_at(0), *second = held_at(1);
    EXPECT_EQ(first, ahi_io[0]);
    EXPECT_EQ(second, ahi_io[1]);
    EXPECT_EQ(first->ahir_Link, nullptr);
    EXPECT_EQ(second->ahir_Link, first);
    EXPECT_EQ(nextbuf, 0);
    for (int n = 0; n < 2; ++n) {
        const AHIRequest *r = ahi_io[n];
        EXPECT_EQ(r->ahir_Std.io_Command, CMD_WRITE);
        EXPECT_EQ(r->ahir_Std.io_Data, audiobuffer[n]);
        EXPECT_EQ(r->ahir_Std.io_Length, 3840u);
        EXPECT_EQ(r->ahir_Std.io_Offset, 0u);
        EXPECT_EQ(r->ahir_Type, uint32_t(AHIST_S16S));
        EXPECT_EQ(r->ahir_Frequency, 48000u);
        EXPECT_EQ(r->ahir_Volume, 0x10000);
        EXPECT_EQ(r->ahir_Position, 0x8000);
        // Request 1 is a copy made after the device opened.
        EXPECT_EQ(r->ahir_Version, 4);
        EXPECT_EQ(r->ahir_Std.io_Device, &dev.device);
        EXPECT_EQ(r->ahir_Std.io_ReplyPort, ahi_mp);
    }
    EXPECT_EQ(audiobuffer[1], audiobuffer[0] + 3840);
    EXPECT_EQ(ahisig, 1u << ahi_mp->mp_SigBit);
}

// Steady play: each wake-up collects the buffer that ended, refills it and
// queues it behind the one still playing; the two alternate.
TEST_F(Stream, CallWhileTheOtherBufferPlaysRendersExactlyOne)
{
    start();
    for (int k = 0; k < 6; ++k) {
        const int n = k & 1;
        ASSERT_TRUE(dev.finish_next());
        ASSERT_EQ(Wait(ahisig | SIGBREAKF_CTRL_C), ahisig);
        mix_and_play(tune);
        ASSERT_EQ(rendered.size(), size_t(k + 1));
        EXPECT_EQ(rendered.back(), audiobuffer[n]);
        ASSERT_EQ(dev.held_count(), 2u);
        EXPECT_EQ(held_at(0), ahi_io[n ^ 1]);
        EXPECT_EQ(held_at(1), ahi_io[n]);
        EXPECT_EQ(ahi_io[n]->ahir_Link, ahi_io[n ^ 1]);
        EXPECT_EQ(nextbuf, n ^ 1);
    }
}

TEST_F(Stream, LateCallRendersTwoAndLeavesBothQueued)
{
    start();
    ASSERT_TRUE(dev.finish_next());
    ASSERT_TRUE(dev.finish_next());
    // Both replies announce themselves by one raised signal.
    ASSERT_EQ(Wait(ahisig | SIGBREAKF_CTRL_C), ahisig);
    mix_and_play(tune);
    EXPECT_EQ(rendered, (std::vector<int8_t *>{audiobuffer[0], audiobuffer[1]}));
    ASSERT_EQ(dev.held_count(), 2u);
    EXPECT_EQ(held_at(0), ahi_io[0]);
    EXPECT_EQ(held_at(1), ahi_io[1]);
    EXPECT_EQ(ahi_io[0]->ahir_Link, ahi_io[1]) << "queued behind the last write sent";
    EXPECT_EQ(ahi_io[1]->ahir_Link, ahi_io[0]);
    EXPECT_EQ(nextbuf, 0);
    EXPECT_EQ(raised_now(ahisig), 0u);
}

// The other buffer ends while a call is busy with the first: the call
// refills it too, but its reply leaves one more wake-up. The call that wake-up
// brings waits in WaitIO until the buffer it names has really finished.
TEST_F(Stream, ExtraWakeUpWaitsForTheBufferItNames)
{
    start();
    ASSERT_TRUE(dev.finish_next()); // buffer 0 ends
    while_rendering = [] {
        while_rendering = nullptr;
        device->finish_next(); // buffer 1 ends during the render of buffer 0
    };
    ASSERT_EQ(Wait(ahisig | SIGBREAKF_CTRL_C), ahisig);
    mix_and_play(tune);
    EXPECT_EQ(rendered, (std::vector<int8_t *>{audiobuffer[0], audiobuffer[1]}));
    ASSERT_EQ(dev.held_count(), 2u);

    ASSERT_EQ(raised_now(ahisig), ahisig) << "the second reply's wake-up is still pending";
    Signal(ahisig); // give it back to the frame loop
    ASSERT_EQ(Wait(ahisig | SIGBREAKF_CTRL_C), ahisig);

    std::atomic<bool> buffer0_finished{false};
    std::thread player([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        buffer0_finished = true;
        device->finish_next();
    });
    while_rendering = [&] { EXPECT_TRUE(buffer0_finished) << "rendered before its write had finished"; };
    mix_and_play(tune);
    player.join();
    EXPECT_EQ(rendered.size(), 3u);
    EXPECT_EQ(rendered.back(), audiobuffer[0]);
    EXPECT_EQ(dev.held_count(), 2u) << "still two buffers ahead";
    EXPECT_EQ(raised_now(ahisig), 0u) << "the wait in WaitIO took the reply's signal";
}

// The break signal during the pacing wait ends the loop, after the refill
// of a buffer that finished at the same moment.
TEST_F(Stream, BreakDuringThePacingWaitStopsAfterTheRefill)
{
    start();
    sound_ok = 1;
    ASSERT_TRUE(dev.finish_next());
    Signal(SIGBREAKF_CTRL_C);
    EXPECT_FALSE(pace(tune, nullptr));
    EXPECT_EQ(rendered.size(), 1u);
    Signal(SIGBREAKF_CTRL_C);
    EXPECT_FALSE(pace(tune, nullptr));
    EXPECT_EQ(rendered.size(), 1u);
    ASSERT_TRUE(dev.finish_next());
    EXPECT_TRUE(pace(tune, nullptr));
    EXPECT_EQ(rendered.size(), 2u);
    sound_ok = 0;
}

// Shut ends the writes the device still holds before anything they use is
// released (the ledger and the device check it in TearDown).
TEST_F(Stream, ShutWhileTheDeviceHoldsWrites)
{
    for (int finished = 0; finished <= 2; ++finished) {
        start();
        for (int k = 0; k < finished; ++k)
            dev.finish_next();
        shut();
        EXPECT_EQ(dev.held_count(), 0u) << finished;
        EXPECT_EQ(dev.closes, finished + 1);
        EXPECT_EQ(ahi_mp, nullptr);
        raised_now(~0u & ~SIGBREAKF_CTRL_C);
    }
}

struct FailurePoint {
    const char *what;
    int fail_alloc_at; // the nth AllocVec of init returns null
    bool open_fails, interface_fails;
    const char *output;
    int opens, closes, drops;
};

class InitFailure : public Stream, public ::testing::WithParamInterface<FailurePoint>
{
};

// Init stops at its first failure, keeps what it made, and shut releases
// exactly that: every block, the device only if it opened, the interface
// only if it was got.
TEST_P(InitFailure, ShutReleasesExactlyWhatInitMade)
{
    const FailurePoint &f = GetParam();
    fail_alloc_at = f.fail_alloc_at;
    dev.fail_open = f.open_fails;
    dev.no_interface = f.interface_fails;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(init(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), f.output);
    EXPECT_EQ(ahisig, 0u);
    shut();
    EXPECT_EQ(dev.opens, f.opens);
    EXPECT_EQ(dev.closes, f.closes);
    EXPECT_EQ(dev.interfaces, f.drops);
    EXPECT_EQ(dev.drops, f.drops);
    EXPECT_TRUE(live_blocks.empty());
    // A second shut finds nothing left to release.
    shut();
    EXPECT_EQ(dev.closes, f.closes);
    EXPECT_EQ(dev.drops, f.drops);
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, InitFailure,
    ::testing::Values(FailurePoint{"buffers", 1, false, false, "Out of memory!\n", 0, 0, 0},
                      FailurePoint{"port", 2, false, false, "Unable to create message port!\n", 0, 0, 0},
                      FailurePoint{"request", 3, false, false, "", 0, 0, 0},
                      FailurePoint{"device", 0, true, false, "", 0, 0, 0},
                      FailurePoint{"interface", 0, false, true, "", 1, 1, 0},
                      FailurePoint{"second_request", 4, false, false, "", 1, 1, 1}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(StreamPort, NoFreeSignalBitMeansNoStream)
{
    TestDevice dev;
    device = &dev;
    live_blocks.clear();
    std::vector<int8_t> taken;
    for (int8_t bit; (bit = AllocSignal()) >= 0;)
        taken.push_back(bit);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(init(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unable to create message port!\n");
    for (int8_t bit : taken)
        FreeSignal(bit);
    shut();
    EXPECT_TRUE(live_blocks.empty());
    device = nullptr;
}

} // namespace
