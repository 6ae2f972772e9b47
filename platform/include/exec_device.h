/*
 * exec_device.h - for writers of devices.
 *
 * A device is a named record of operations. OpenDevice finds it by name,
 * SendIO hands it requests, and it calls ReplyIO once for every request it
 * was handed, when the request has finished or was aborted; ReplyIO may be
 * called from any thread. A device added with AddDevice is found before the
 * built-in ones of the same name, so a test can stand in for "ahi.device".
 */
#ifndef KELVRA_EXEC_DEVICE_H
#define KELVRA_EXEC_DEVICE_H

#include "exec.h"

#ifdef __cplusplus
extern "C" {
#endif

struct Device {
    const char *dd_Name;
    /* 0 when the request may use the device, -1 when not. */
    int32_t (*dd_Open)(struct Device *device, struct IORequest *request, uint32_t unit, uint32_t flags);
    void (*dd_Close)(struct Device *device, struct IORequest *request);
    /* Starts a request SendIO was given; it must not wait for the work. */
    void (*dd_BeginIO)(struct Device *device, struct IORequest *request);
    /* Ends a request early if the device still holds it (it may not). */
    void (*dd_AbortIO)(struct Device *device, struct IORequest *request);
    /* Optional; without them every GetInterface succeeds. */
    struct Interface *(*dd_GetInterface)(struct Device *device, const char *name, uint32_t version);
    void (*dd_DropInterface)(struct Device *device, struct Interface *iface);
    void *dd_UserData;
};

struct Interface {
    struct Device *if_Device;
};

void AddDevice(struct Device *device);
void RemDevice(struct Device *device);

/* The device has finished with the request: it goes to its reply port and
 * the port's signal is raised. */
void ReplyIO(struct IORequest *request);

#ifdef __cplusplus
}
#endif

#endif
