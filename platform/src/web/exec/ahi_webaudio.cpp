// "ahi.device" in the browser: writes of signed 16-bit stereo at 48000 Hz,
// handed in order to the page's audio worklet, which plays them back to
// back on the Web Audio clock. The worklet reports a write finished when
// its last frame has gone into its own six-period buffer, as ALSA's buffer
// takes a write natively, so completions follow the audio clock. Writes
// are known to the page by a serial number, so that a late report for an
// aborted write cannot finish the next write of the same request.
#include "exec_private.h"

#include <deque>
#include <emscripten.h>

extern "C" {
int kelvra_audio_open(void);
void kelvra_audio_write(uint32_t serial, const void *data, uint32_t length);
void kelvra_audio_abort(uint32_t serial);
void kelvra_audio_close(void);
}

namespace
{

constexpr uint32_t frame_bytes = 4; // two 16-bit channels

struct Queued {
    uint32_t serial;
    IORequest *request;
};

std::deque<Queued> queue; // writes at the page, oldest first
uint32_t next_serial = 1;
int opens;
uint32_t underruns;

void finish(std::deque<Queued>::iterator at, int8_t error)
{
    IORequest *request = at->request;
    queue.erase(at);
    request->io_Error = error;
    if (error == 0)
        request->io_Actual = request->io_Length;
    ReplyIO(request);
}

int32_t web_open(Device *, IORequest *, uint32_t, uint32_t)
{
    if (opens == 0 && kelvra_audio_open() != 0)
        return -1;
    ++opens;
    return 0;
}

void web_close(Device *, IORequest *)
{
    if (opens == 0 || --opens > 0)
        return;
    // Writes still at the page end as aborted, so nobody waits for them.
    while (!queue.empty()) {
        kelvra_audio_abort(queue.front().serial);
        finish(queue.begin(), IOERR_ABORTED);
    }
    kelvra_audio_close();
}

void web_begin_io(Device *, IORequest *request)
{
    if (request->io_Command != CMD_WRITE || !request->io_Data || request->io_Length % frame_bytes != 0) {
        request->io_Error = -1;
        ReplyIO(request);
        return;
    }
    const uint32_t serial = next_serial++;
    queue.push_back({serial, request});
    kelvra_audio_write(serial, request->io_Data, request->io_Length);
}

void web_abort_io(Device *, IORequest *request)
{
    for (auto it = queue.begin(); it != queue.end(); ++it)
        if (it->request == request) {
            kelvra_audio_abort(it->serial);
            finish(it, IOERR_ABORTED);
            return;
        }
}

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void kelvra_audio_finished(uint32_t serial)
{
    for (auto it = queue.begin(); it != queue.end(); ++it)
        if (it->serial == serial) {
            finish(it, 0);
            return;
        }
}

extern "C" EMSCRIPTEN_KEEPALIVE void kelvra_audio_underrun(void)
{
    ++underruns;
}

Device builtin_ahi_device = {"ahi.device", web_open, web_close, web_begin_io,
                             web_abort_io, nullptr,  nullptr,   nullptr};

// The browser has one audio output: the page's.
extern "C" void AHI_SetPCMName(const char *) {}

extern "C" uint32_t AHI_Underruns(void)
{
    return underruns;
}

// The page's audio only ever stops with the page.
extern "C" int AHI_Failure(char *, size_t)
{
    return 0;
}
