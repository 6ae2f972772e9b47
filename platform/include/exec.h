/*
 * exec.h - the kernel services Kelvra relies on, on POSIX.
 *
 * Memory, message ports with their own signal bit, I/O requests sent to a
 * device and replied to a port, and a per-process signal word that Wait
 * sleeps on. The break signal (SIGBREAKF_CTRL_C) is raised by SIGINT.
 * All calls but the device's own work come from the program's one thread.
 */
#ifndef KELVRA_EXEC_H
#define KELVRA_EXEC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- memory ---- */

enum { MEMF_ANY = 0 };

/* A block of at least size bytes, not cleared, or null. */
void *AllocVec(uint32_t size, uint32_t attributes);
/* Releases a block from AllocVec; null does nothing. */
void FreeVec(void *block);
/* Copies size bytes; the ranges never overlap. */
void CopyMem(const void *source, void *dest, uint32_t size);

/* ---- signals ---- */

enum { SIGBREAKB_CTRL_C = 12 };
#define SIGBREAKF_CTRL_C (1u << SIGBREAKB_CTRL_C)

/* Sleeps until a signal of mask is raised; clears and returns the raised
 * signals of mask. */
uint32_t Wait(uint32_t mask);
/* Raises signals (safe from any thread). */
void Signal(uint32_t mask);
/* Reserves a free signal bit: its number, or -1. */
int8_t AllocSignal(void);
void FreeSignal(int8_t bit);

/* A periodic timer that raises its own signal every period_us microseconds;
 * null when none could be made. */
struct Timer;
struct Timer *CreateTimer(uint32_t period_us);
uint32_t TimerSignal(const struct Timer *timer);
void DeleteTimer(struct Timer *timer);

/* ---- message ports and I/O requests ---- */

struct MsgPortState;
struct MsgPort {
    int8_t mp_SigBit;              /* raised when a request is replied here */
    struct MsgPortState *mp_State; /* private */
};

struct Device;
struct Unit;

struct IORequest {
    struct MsgPort *io_ReplyPort;
    struct Device *io_Device;
    struct Unit *io_Unit;
    uint16_t io_Command;
    uint8_t io_Flags;
    int8_t io_Error;
    uint32_t io_Actual;
    uint32_t io_Length;
    uint32_t io_Offset; /* before io_Data so that an AHIRequest fits in 80 bytes */
    void *io_Data;
};

enum { CMD_WRITE = 3 };
/* io_Error of a request ended by AbortIO. */
enum { IOERR_ABORTED = -2 };

struct MsgPort *CreateMsgPort(void);
void DeleteMsgPort(struct MsgPort *port);
struct IORequest *CreateIORequest(struct MsgPort *port, uint32_t size);
void DeleteIORequest(struct IORequest *request);

/* 0 when opened, -1 when not. */
int32_t OpenDevice(const char *name, uint32_t unit, struct IORequest *request, uint32_t flags);
void CloseDevice(struct IORequest *request);

/* An interface of a device (no call goes through it), or null. */
struct Interface;
struct Interface *GetInterface(struct Device *base, const char *name, uint32_t version, const void *tags);
void DropInterface(struct Interface *iface);

void SendIO(struct IORequest *request);
/* Nonzero when the request has finished; never waits. */
int32_t CheckIO(struct IORequest *request);
/* Waits until the request has finished and takes its reply off the port. */
int32_t WaitIO(struct IORequest *request);
/* Ends a queued request early; it still has to be collected with WaitIO. */
void AbortIO(struct IORequest *request);

/* ---- the audio device "ahi.device" ---- */

enum { AHIST_S16S = 3 };

struct AHIRequest {
    struct IORequest ahir_Std;
    uint16_t ahir_Version;
    uint32_t ahir_Type;
    uint32_t ahir_Frequency;
    int32_t ahir_Volume;   /* 16.16, 0x10000 = 1.0 */
    int32_t ahir_Position; /* 16.16, 0x8000 = centre */
    struct AHIRequest *ahir_Link;
};

/* The ALSA PCM that "ahi.device" plays on from its next opening ("default"
 * unless set); the name is copied. Null restores the default. */
void AHI_SetPCMName(const char *name);
/* Underruns the device has recovered from since the program started. */
uint32_t AHI_Underruns(void);
/* Nonzero once the open device has failed in a way ALSA cannot recover from
 * and plays on silently (its writes still finish on the audio clock); text
 * then gets the reason ("Input/output error", "it took no sound for 5 s"). */
int AHI_Failure(char *text, size_t size);

#ifdef __cplusplus
}
static_assert(sizeof(struct AHIRequest) <= 80, "an AHIRequest fits in the 80 bytes its callers allocate");
#endif

#endif
