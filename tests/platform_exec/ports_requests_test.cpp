// Ports, requests and the device registry, against a device whose writes the
// test finishes by hand.
#include "exec_private.h"
#include "test_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{

// A test device with one port and two requests opened on it. The device member comes first, so it
// is registered before the constructor opens it and is destroyed last.
struct Opened {
    TestDevice device;
    MsgPort *port = CreateMsgPort();
    IORequest *a = CreateIORequest(port, sizeof(AHIRequest));
    IORequest *b = CreateIORequest(port, sizeof(AHIRequest));
    uint32_t sig = 1u << port->mp_SigBit;

    Opened()
    {
        EXPECT_EQ(OpenDevice("ahi.device", 0, a, 0), 0);
        // Copying after the open gives b the device and reply port that a holds.
        CopyMem(a, b, sizeof(AHIRequest));
    }
    ~Opened()
    {
        // Finishes whatever the test left held; without this the two waits below would never
        // return.
        while (device.finish_next()) {
        }
        WaitIO(a);
        WaitIO(b);
        CloseDevice(a);
        DeleteIORequest(a);
        DeleteIORequest(b);
        // Takes any signal still raised before the port gives up its bit, because a later port can
        // get the same bit and would start with a false wake-up.
        raised_now(sig);
        DeleteMsgPort(port);
    }
};

TEST(Ports, EachPortOwnsASignalBitUntilDeleted)
{
    MsgPort *p = CreateMsgPort();
    MsgPort *q = CreateMsgPort();
    ASSERT_TRUE(p && q);
    EXPECT_GE(p->mp_SigBit, 16);
    EXPECT_NE(p->mp_SigBit, q->mp_SigBit);
    EXPECT_NE(1u << p->mp_SigBit, SIGBREAKF_CTRL_C);
    int8_t bit = q->mp_SigBit;
    DeleteMsgPort(q);
    MsgPort *r = CreateMsgPort();
    // The bit freed with q goes to the next port, so a leaked port would cost a signal bit for
    // good.
    EXPECT_EQ(r->mp_SigBit, bit);
    DeleteMsgPort(r);
    DeleteMsgPort(p);
}

// Takes bits until none are left instead of expecting a fixed number, since raised_now keeps a
// spare one for the life of the process. The bits must go back before the test ends, or later
// ports could not be created.
TEST(Ports, NoPortWithoutAFreeSignalBit)
{
    std::vector<int8_t> taken;
    for (int8_t bit; (bit = AllocSignal()) >= 0;)
        taken.push_back(bit);
    EXPECT_EQ(CreateMsgPort(), nullptr);
    for (int8_t bit : taken)
        FreeSignal(bit);
    MsgPort *p = CreateMsgPort();
    EXPECT_NE(p, nullptr);
    DeleteMsgPort(p);
}

// A request needs a port and room for at least a whole IORequest. One byte less is refused, and so
// is a null port. A new request has no device until it is opened.
TEST(Requests, CreatedForTheirPortAndRefusedWhenTooSmall)
{
    MsgPort *port = CreateMsgPort();
    EXPECT_EQ(CreateIORequest(port, sizeof(IORequest) - 1), nullptr);
    EXPECT_EQ(CreateIORequest(nullptr, 80), nullptr);
    IORequest *r = CreateIORequest(port, 80);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->io_ReplyPort, port);
    EXPECT_EQ(r->io_Device, nullptr);
    DeleteIORequest(r);
    DeleteMsgPort(port);
}

// Sends two writes and finishes them one at a time, checking after each step which request is done
// and whether the signal was raised. raised_now takes the signal it reports, so asking again shows
// whether there was a second one.
TEST(Requests, RepliesFollowTheDeviceAndRaiseThePortSignalOncePerReply)
{
    Opened o;
    SendIO(o.a);
    SendIO(o.b);
    EXPECT_EQ(CheckIO(o.a), 0);
    EXPECT_EQ(CheckIO(o.b), 0);
    EXPECT_EQ(raised_now(o.sig), 0u);

    ASSERT_TRUE(o.device.finish_next());
    EXPECT_NE(CheckIO(o.a), 0);
    EXPECT_EQ(CheckIO(o.b), 0);
    EXPECT_EQ(raised_now(o.sig), o.sig);
    EXPECT_EQ(raised_now(o.sig), 0u) << "one reply raises the signal once";

    // A device replying twice does not announce a second finished write.
    ReplyIO(o.a);
    EXPECT_EQ(raised_now(o.sig), 0u);

    ASSERT_TRUE(o.device.finish_next());
    EXPECT_NE(CheckIO(o.b), 0);
    EXPECT_EQ(raised_now(o.sig), o.sig);
    // The signals are already taken, yet both waits return, because the request's own state
    // decides and not the signal. Collecting them also empties the port's reply list.
    EXPECT_EQ(WaitIO(o.a), 0);
    EXPECT_EQ(WaitIO(o.b), 0);
    EXPECT_EQ(o.port->mp_State->replies.size(), 0u);
}

TEST(Requests, WaitIOOfAFinishedRequestReturnsAtOnceAndLeavesTheWakeUp)
{
    Opened o;
    SendIO(o.a);
    o.device.finish_next();
    EXPECT_EQ(WaitIO(o.a), 0);
    EXPECT_EQ(WaitIO(o.a), 0) << "collecting twice must not wait";
    EXPECT_EQ(raised_now(o.sig), o.sig) << "the reply's signal is still there for the frame loop";
    // Never sent: nothing to wait for.
    EXPECT_NE(CheckIO(o.b), 0);
    EXPECT_EQ(WaitIO(o.b), 0);
}

// Counterpart of the test above: a WaitIO that really sleeps uses up the reply's signal, so none
// is left afterwards. The 30 ms delay gives it time to fall asleep first. b stays held to show
// that only a was finished.
TEST(Requests, WaitIOSleepsUntilTheDeviceRepliesAndTakesItsSignal)
{
    Opened o;
    SendIO(o.a);
    SendIO(o.b);
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        o.device.finish_next();
    });
    EXPECT_EQ(WaitIO(o.a), 0);
    later.join();
    EXPECT_EQ(CheckIO(o.b), 0);
    EXPECT_EQ(raised_now(o.sig), 0u);
    EXPECT_EQ(o.port->mp_State->replies.size(), 0u);
}

// Aborts the newer request while the older one stays held, so the count drops from 2 to 1. An
// abort only replies the request with IOERR_ABORTED; the sender still has to collect it.
TEST(Requests, AbortIOEndsAHeldRequestWhichIsStillCollected)
{
    Opened o;
    SendIO(o.a);
    SendIO(o.b);
    AbortIO(o.b);
    EXPECT_NE(CheckIO(o.b), 0);
    EXPECT_EQ(WaitIO(o.b), IOERR_ABORTED);
    EXPECT_EQ(o.device.held_count(), 1u);
    // Aborting what has finished changes nothing.
    o.device.finish_next();
    AbortIO(o.a);
    // Still 0 and not IOERR_ABORTED, as the write had finished before the abort.
    EXPECT_EQ(WaitIO(o.a), 0);
}

// The request was never opened, so there is no device to reply it. SendIO must do so itself with
// an error, or the WaitIO would hang.
TEST(Requests, SendIOWithoutADeviceRepliesAnError)
{
    MsgPort *port = CreateMsgPort();
    IORequest *r = CreateIORequest(port, 80);
    SendIO(r);
    EXPECT_NE(CheckIO(r), 0);
    EXPECT_EQ(WaitIO(r), -1);
    raised_now(1u << port->mp_SigBit);
    DeleteIORequest(r);
    DeleteMsgPort(port);
}

TEST(Devices, OpenDeviceFindsAddedDevicesFirstAndFailsWithMinusOne)
{
    MsgPort *port = CreateMsgPort();
    IORequest *r = CreateIORequest(port, 80);
    {
        TestDevice device;
        EXPECT_EQ(OpenDevice("ahi.device", 0, r, 0), 0);
        // Shows that the device added here answered to the name. Closing must clear io_Device
        // again, and an open that the device refuses must leave it null.
        EXPECT_EQ(r->io_Device, &device.device);
        CloseDevice(r);
        EXPECT_EQ(device.closes, 1);
        EXPECT_EQ(r->io_Device, nullptr);

        device.fail_open = true;
        EXPECT_EQ(OpenDevice("ahi.device", 0, r, 0), -1);
        EXPECT_EQ(r->io_Device, nullptr);
    }
    EXPECT_EQ(OpenDevice("nosuch.device", 0, r, 0), -1);
    EXPECT_EQ(r->io_Device, nullptr);
    EXPECT_EQ(OpenDevice("ahi.device", 0, nullptr, 0), -1);
    DeleteIORequest(r);
    DeleteMsgPort(port);
}

// Each interface handed out must be dropped through the same device, which the two counters check.
// A device may refuse, and a null device yields null.
TEST(Devices, InterfacesComeFromTheDevice)
{
    TestDevice device;
    Interface *i = GetInterface(&device.device, "main", 1, nullptr);
    ASSERT_NE(i, nullptr);
    DropInterface(i);
    EXPECT_EQ(device.interfaces, 1);
    EXPECT_EQ(device.drops, 1);
    device.no_interface = true;
    EXPECT_EQ(GetInterface(&device.device, "main", 1, nullptr), nullptr);
    EXPECT_EQ(GetInterface(nullptr, "main", 1, nullptr), nullptr);

    // A device without its own hooks hands out "main" version 1.
    Device plain{"plain.device", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    Interface *p = GetInterface(&plain, "main", 1, nullptr);
    EXPECT_NE(p, nullptr);
    DropInterface(p);
    // The default interface exists only as version 1, so asking for 2 is refused.
    EXPECT_EQ(GetInterface(&plain, "main", 2, nullptr), nullptr);
}

} // namespace
