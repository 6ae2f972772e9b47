// A stand-in "ahi.device" whose writes finish only when the test says so.
#pragma once

#include "exec_device.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

struct TestDevice {
    Device device{};
    std::mutex lock;
    std::deque<IORequest *> held; // begun, not yet replied, oldest first
    std::vector<IORequest *> begun;
    int opens = 0, closes = 0, interfaces = 0, drops = 0;
    bool fail_open = false, no_interface = false;

    explicit TestDevice(const char *name = "ahi.device")
    {
        device.dd_Name = name;
        device.dd_Open = [](Device *d, IORequest *, uint32_t, uint32_t) -> int32_t {
            TestDevice &self = of(d);
            if (self.fail_open)
                return -1;
            ++self.opens;
            return 0;
        };
        device.dd_Close = [](Device *d, IORequest *) { ++of(d).closes; };
        device.dd_BeginIO = [](Device *d, IORequest *r) {
            TestDevice &self = of(d);
            std::lock_guard g(self.lock);
            self.held.push_back(r);
            self.begun.push_back(r);
        };
        device.dd_AbortIO = [](Device *d, IORequest *r) {
            TestDevice &self = of(d);
            {
                std::lock_guard g(self.lock);
                auto it = std::find(self.held.begin(), self.held.end(), r);
                if (it == self.held.end())
                    return;
                self.held.erase(it);
            }
            r->io_Error = IOERR_ABORTED;
            ReplyIO(r);
        };
        device.dd_GetInterface = [](Device *d, const char *, uint32_t) -> Interface * {
            TestDevice &self = of(d);
            if (self.no_interface)
                return nullptr;
            ++self.interfaces;
            return new Interface{d};
        };
        device.dd_DropInterface = [](Device *d, Interface *i) {
            ++of(d).drops;
            delete i;
        };
        device.dd_UserData = this;
        AddDevice(&device);
    }
    ~TestDevice()
    {
        // Nothing may stay at the device past a test.
        while (finish_next()) {
        }
        RemDevice(&device);
    }
    TestDevice(const TestDevice &) = delete;
    TestDevice &operator=(const TestDevice &) = delete;

    static TestDevice &of(Device *d) { return *static_cast<TestDevice *>(d->dd_UserData); }

    // Finishes the oldest write still held; false when there is none.
    bool finish_next()
    {
        IORequest *r;
        {
            std::lock_guard g(lock);
            if (held.empty())
                return false;
            r = held.front();
            held.pop_front();
        }
        r->io_Actual = r->io_Length;
        ReplyIO(r);
        return true;
    }

    size_t held_count()
    {
        std::lock_guard g(lock);
        return held.size();
    }

    bool holds(const void *block)
    {
        std::lock_guard g(lock);
        for (IORequest *r : held)
            if (r == block || r->io_Data == block || r->io_ReplyPort == block)
                return true;
        return false;
    }
};

// The signals of mask that are raised now, taken as Wait takes them, without
// sleeping: a spare bit is raised so the Wait returns at once.
inline uint32_t raised_now(uint32_t mask)
{
    static const int8_t spare = AllocSignal();
    const uint32_t spare_mask = 1u << spare;
    Signal(spare_mask);
    return Wait(mask | spare_mask) & mask;
}
