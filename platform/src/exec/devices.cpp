// The device registry and the calls that open, close and look into devices.
#include "exec_private.h"

#include <cstring>
#include <new>
#include <vector>

namespace
{

// Keeps a list of added devices and routes open, close and interface calls to the hooks a device
// supplies. OpenDevice looks the name up through find_device, runs the device's open hook and, on
// success, ties the device to the request. CloseDevice and the I/O calls then reach the device
// through that request. The list takes no lock and holds bare pointers, so a device must outlive
// its registration.
std::vector<Device *> &added_devices()
{
    static std::vector<Device *> devices;
    return devices;
}

} // namespace

Device *find_device(const char *name)
{
    if (!name)
        return nullptr;
    auto &added = added_devices();
    // Newest first: a device added later hides an earlier one of the same name, and an added one
    // hides the built-in.
    for (auto it = added.rbegin(); it != added.rend(); ++it)
        if (std::strcmp((*it)->dd_Name, name) == 0)
            return *it;
    if (std::strcmp(name, builtin_ahi_device.dd_Name) == 0)
        return &builtin_ahi_device;
    return nullptr;
}

extern "C" void AddDevice(Device *device)
{
    added_devices().push_back(device);
}

extern "C" void RemDevice(Device *device)
{
    std::erase(added_devices(), device);
}

extern "C" int32_t OpenDevice(const char *name, uint32_t unit, IORequest *request, uint32_t flags)
{
    Device *device = find_device(name);
    if (!request)
        return -1;
    if (!device || device->dd_Open(device, request, unit, flags) != 0) {
        // With no device set, a later SendIO replies the request with error -1 and CloseDevice
        // does nothing.
        request->io_Device = nullptr;
        request->io_Error = -1;
        return -1;
    }
    request->io_Device = device;
    request->io_Unit = nullptr;
    request->io_Error = 0;
    return 0;
}

extern "C" void CloseDevice(IORequest *request)
{
    if (!request || !request->io_Device)
        return;
    request->io_Device->dd_Close(request->io_Device, request);
    request->io_Device = nullptr;
}

extern "C" Interface *GetInterface(Device *base, const char *name, uint32_t version, const void * /*tags*/)
{
    if (!base || !name)
        return nullptr;
    if (base->dd_GetInterface)
        return base->dd_GetInterface(base, name, version);
    // Nothing is ever called through an interface; it only has to exist.
    if (std::strcmp(name, "main") != 0 || version > 1)
        return nullptr;
    // The caller owns this object until DropInterface, which deletes it when the device has no
    // drop hook.
    return new (std::nothrow) Interface{base};
}

extern "C" void DropInterface(Interface *iface)
{
    if (!iface)
        return;
    Device *device = iface->if_Device;
    if (device->dd_DropInterface)
        device->dd_DropInterface(device, iface);
    else
        delete iface;
}
