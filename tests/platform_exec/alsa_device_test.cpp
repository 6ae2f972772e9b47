// The ALSA "ahi.device" on PCMs of ALSA's own: a file (behind the null PCM)
// to see what reaches ALSA, and a PCM that does not exist.
#include "exec.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// 960 stereo frames of 4 bytes, which last 20 ms at 48000 frames a second.
constexpr uint32_t buffer_bytes = 3840;

// Plays through two requests that share one port and one opened device, as a double-buffering
// program does. A test fills data[n], calls send(n), and must collect io[n] with WaitIO before it
// touches that buffer or request again.
struct Stream {
    MsgPort *port = CreateMsgPort();
    std::array<AHIRequest *, 2> io{};
    std::array<std::vector<int16_t>, 2> data{std::vector<int16_t>(buffer_bytes / 2),
                                             std::vector<int16_t>(buffer_bytes / 2)};
    // The request sent last, which the next one links to; null before the first send.
    AHIRequest *prev = nullptr;
    int32_t opened = -1;

    Stream()
    {
        io[0] = reinterpret_cast<AHIRequest *>(CreateIORequest(port, sizeof(AHIRequest)));
        io[0]->ahir_Version = 4;
        opened = OpenDevice("ahi.device", 0, &io[0]->ahir_Std, 0);
        io[1] = static_cast<AHIRequest *>(AllocVec(sizeof(AHIRequest), MEMF_ANY));
        // Copied only after OpenDevice, so that the second request carries the same device and
        // reply port without an open of its own.
        CopyMem(io[0], io[1], sizeof(AHIRequest));
    }
    // Both requests are aborted and collected before anything is freed, since the device could
    // still be using one of them or its buffer. The device is closed only if it opened, and once,
    // through the request that opened it.
    ~Stream()
    {
        for (AHIRequest *r : io) {
            AbortIO(&r->ahir_Std);
            WaitIO(&r->ahir_Std);
        }
        if (opened == 0)
            CloseDevice(&io[0]->ahir_Std);
        FreeVec(io[1]);
        DeleteIORequest(&io[0]->ahir_Std);
        DeleteMsgPort(port);
    }

    // Sets every field again for each write, then queues it behind the previous one through
    // ahir_Link.
    void send(int n)
    {
        AHIRequest *r = io[n];
        r->ahir_Std.io_Command = CMD_WRITE;
        r->ahir_Std.io_Data = data[n].data();
        r->ahir_Std.io_Length = buffer_bytes;
        r->ahir_Std.io_Offset = 0;
        r->ahir_Type = AHIST_S16S;
        r->ahir_Frequency = 48000;
        r->ahir_Volume = 0x10000;
        r->ahir_Position = 0x8000;
        r->ahir_Link = prev;
        SendIO(&r->ahir_Std);
        prev = r;
    }
};

// The process id keeps test runs going on at the same time from sharing a file.
std::string temp_path(const char *what)
{
    return std::string(::testing::TempDir()) + "kelvra_" + what + "_" + std::to_string(getpid()) + ".raw";
}

// Selects the PCM for one scope and clears the choice at its end. Declare it before the Stream:
// the name is then set when the device opens, and is reset only after the stream has closed.
struct PcmName {
    explicit PcmName(const std::string &name) { AHI_SetPCMName(name.c_str()); }
    ~PcmName() { AHI_SetPCMName(nullptr); }
};

TEST(AlsaDevice, OpenDeviceFailsWhenThePcmDoesNotExist)
{
    for (const char *name : {"kelvra_no_such_pcm", "hw:99,0"}) {
        PcmName pcm(name);
        Stream s;
        EXPECT_EQ(s.opened, -1) << name;
        // A failed open must leave no device in the request, and the destructor then still has to
        // get through its aborts and waits.
        EXPECT_EQ(s.io[0]->ahir_Std.io_Device, nullptr) << name;
    }
}

// Every write reaches ALSA whole, in the order sent, each announced by one
// reply; the alternating buffers are refilled only after their reply.
TEST(AlsaDevice, WritesReachAlsaInOrderOnePerReply)
{
    const std::string path = temp_path("order");
    std::vector<int16_t> expected;
    int finished = 0;
    {
        // This scope ends before the file is read, so the device is closed by then and the file
        // can be compared whole.
        PcmName pcm("file:'" + path + "',raw");
        Stream s;
        ASSERT_EQ(s.opened, 0);
        constexpr int writes = 40;
        // Write k starts at k * 1000 and counts up, wrapping in 16 bits, so a lost, repeated or
        // swapped buffer changes the bytes.
        auto fill = [&](int n, int k) {
            for (size_t i = 0; i < s.data[n].size(); ++i)
                s.data[n][i] = int16_t(k * 1000 + int(i));
            expected.insert(expected.end(), s.data[n].begin(), s.data[n].end());
        };
        fill(0, 0);
        s.send(0);
        fill(1, 1);
        s.send(1);
        // Runs two steps past the last write to collect the two still out: k = 2 to 41 gives 40
        // waits, and at 40 and 41 nothing more is sent. The low bit of k picks the older request
        // each time.
        for (int k = 2; k < writes + 2; ++k) {
            int n = k & 1;
            ASSERT_EQ(WaitIO(&s.io[n]->ahir_Std), 0);
            ++finished;
            if (k < writes) {
                fill(n, k);
                s.send(n);
            }
        }
        EXPECT_EQ(finished, writes);
        EXPECT_EQ(s.io[0]->ahir_Std.io_Actual, buffer_bytes);
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    // Stops here on a wrong length, since the comparison below would otherwise read past the
    // shorter side. 40 writes of 3840 bytes make 153600.
    ASSERT_EQ(bytes.size(), expected.size() * 2);
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), bytes.size()), 0);
}

// The null and file PCMs take data as fast as it comes; the device still
// finishes writes no faster than they play, so a program paced by its
// replies keeps to 50 buffers a second on them too.
TEST(AlsaDevice, WritesToPcmsWithoutAClockFinishAtThePaceTheyPlay)
{
    const std::string path = temp_path("pace");
    for (const std::string &name : {std::string("null"), "file:'" + path + "',raw"}) {
        PcmName pcm(name);
        Stream s;
        ASSERT_EQ(s.opened, 0) << name;
        constexpr int writes = 15;
        const auto start = std::chrono::steady_clock::now();
        s.send(0);
        s.send(1);
        for (int k = 2; k < writes + 2; ++k) {
            int n = k & 1;
            ASSERT_EQ(WaitIO(&s.io[n]->ahir_Std), 0) << name;
            if (k < writes)
                s.send(n);
        }
        // Only the lower bound is checked: 15 writes of 20 ms must take at least 300 ms, while a
        // slow machine may take longer.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(writes * 20)) << name;
    }
    std::remove(path.c_str());
}

// Either write may finish before its abort arrives, so both outcomes are accepted; what matters is
// that each WaitIO returns. The Stream destructor then aborts and collects the same requests
// again, and repeated rounds show that the device can be reopened afterwards.
TEST(AlsaDevice, AbortedWritesAreRepliedAndCloseReturns)
{
    PcmName pcm("null");
    for (int round = 0; round < 3; ++round) {
        Stream s;
        ASSERT_EQ(s.opened, 0);
        s.send(0);
        s.send(1);
        AbortIO(&s.io[1]->ahir_Std);
        AbortIO(&s.io[0]->ahir_Std);
        int32_t e0 = WaitIO(&s.io[0]->ahir_Std), e1 = WaitIO(&s.io[1]->ahir_Std);
        EXPECT_TRUE(e0 == 0 || e0 == IOERR_ABORTED);
        EXPECT_TRUE(e1 == 0 || e1 == IOERR_ABORTED);
    }
}

TEST(AlsaDevice, RefusesWritesItCannotPlay)
{
    PcmName pcm("null");
    Stream s;
    ASSERT_EQ(s.opened, 0);
    s.io[0]->ahir_Std.io_Command = 99;
    SendIO(&s.io[0]->ahir_Std);
    EXPECT_EQ(WaitIO(&s.io[0]->ahir_Std), -1);
    // Blocks unless the port's signal is still raised, so the test also shows that the refusal's
    // reply announced itself and that WaitIO left the signal in place.
    Wait(1u << s.port->mp_SigBit);
}

} // namespace
