// I/O requests: sent to a device, replied to their port, polled and
// collected. A request is "at the device" from SendIO until the device
// replies it; collecting takes it off its port's list.
#include "exec_private.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// Requests sent and not yet replied; a handful at most.
std::vector<IORequest *> at_device;

bool is_at_device(const IORequest *request)
{
    return std::find(at_device.begin(), at_device.end(), request) != at_device.end();
}

} // namespace

std::mutex &exec_lock()
{
    static std::mutex lock;
    return lock;
}

extern "C" IORequest *CreateIORequest(MsgPort *port, uint32_t size)
{
    if (!port || size < sizeof(IORequest))
        return nullptr;
    auto *request = static_cast<IORequest *>(AllocVec(size, MEMF_ANY));
    if (!request)
        return nullptr;
    std::memset(request, 0, size);
    request->io_ReplyPort = port;
    return request;
}

extern "C" void DeleteIORequest(IORequest *request)
{
    FreeVec(request);
}

extern "C" void SendIO(IORequest *request)
{
    {
        std::lock_guard lock(exec_lock());
        at_device.push_back(request);
    }
    request->io_Error = 0;
    request->io_Actual = 0;
    if (request->io_Device) {
        request->io_Device->dd_BeginIO(request->io_Device, request);
    } else {
        request->io_Error = -1;
        ReplyIO(request);
    }
}

extern "C" void ReplyIO(IORequest *request)
{
    uint32_t mask = 0;
    {
        std::lock_guard lock(exec_lock());
        auto it = std::find(at_device.begin(), at_device.end(), request);
        if (it == at_device.end())
            return; // replied twice: the second one is not a finished write
        at_device.erase(it);
        MsgPort *port = request->io_ReplyPort;
        if (port && port->mp_State) {
            port->mp_State->replies.push_back(request);
            mask = 1u << port->mp_SigBit;
        }
    }
    if (mask)
        Signal(mask);
}

extern "C" int32_t CheckIO(IORequest *request)
{
    std::lock_guard lock(exec_lock());
    return is_at_device(request) ? 0 : 1;
}

extern "C" int32_t WaitIO(IORequest *request)
{
    for (;;) {
        uint32_t mask;
        {
            std::lock_guard lock(exec_lock());
            if (!is_at_device(request)) {
                if (MsgPort *port = request->io_ReplyPort; port && port->mp_State)
                    std::erase(port->mp_State->replies, request);
                return request->io_Error;
            }
            mask = 1u << request->io_ReplyPort->mp_SigBit;
        }
        // Sleeping on the port's signal takes it, as the reply we wait for
        // is the one it announces.
        Wait(mask);
    }
}

extern "C" void AbortIO(IORequest *request)
{
    Device *device;
    {
        std::lock_guard lock(exec_lock());
        if (!is_at_device(request))
            return;
        device = request->io_Device;
    }
    if (device && device->dd_AbortIO)
        device->dd_AbortIO(device, request);
}
